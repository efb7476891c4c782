// The executable reader against a real MIPS executable made by the cross
// toolchain from tests/data/mips_tables.c, with readelf's listing of the same
// file as the reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zef/base/text.hpp"
#include "zef/formats/elf.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::formats {
namespace {

const std::filesystem::path kDir = ZEF_MIPS_FIXTURE_DIR;

struct ListedSymbol {
  std::uint32_t value = 0;
  std::uint32_t size = 0;
  std::string type;
  std::string name;
};

// Symbol lines of `readelf -sW`: "Num: Value Size Type Bind Vis Ndx Name".
std::vector<ListedSymbol> listed_symbols(const std::string& text) {
  std::vector<ListedSymbol> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(in >> num >> value >> size >> type >> bind >> vis >> ndx)) continue;
    if (num.empty() || num.back() != ':' || num == "Num:") continue;
    in >> name;  // absent for unnamed symbols
    out.push_back(ListedSymbol{static_cast<std::uint32_t>(std::stoul(value, nullptr, 16)),
                               static_cast<std::uint32_t>(std::stoul(size, nullptr, 0)), type,
                               name});
  }
  return out;
}

// LOAD lines of `readelf -lW`: "LOAD Offset VirtAddr PhysAddr FileSiz MemSiz ...".
std::vector<LoadSegment> listed_loads(const std::string& text) {
  std::vector<LoadSegment> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string type, offset, vaddr, paddr, filesz;
    if (!(in >> type >> offset >> vaddr >> paddr >> filesz) || type != "LOAD") continue;
    out.push_back(LoadSegment{static_cast<std::uint32_t>(std::stoul(offset, nullptr, 16)),
                              static_cast<std::uint32_t>(std::stoul(vaddr, nullptr, 16)),
                              static_cast<std::uint32_t>(std::stoul(filesz, nullptr, 16))});
  }
  return out;
}

// What reading each data object of mips_tables.c gives: its bytes, or the
// reason it fails. A function-local static is listed under its name up to the dot.
struct Expected {
  std::vector<std::uint8_t> bytes;
  std::string failure;  // "" when the read succeeds
};

std::map<std::string, Expected> expected_objects() {
  return {
      {"word_table", {testkit::le_words({0x11223344, 0xDEADBEEF, 0, 0xFFFFFFFF}), ""}},
      {"speed_table", {testkit::le_floats({1.0f, -2.5f, 0.125f}), ""}},
      {"odd_bytes", {{1, 2, 3, 4, 5}, ""}},
      {"greeting", {{'z', 'e', 'f', 0}, ""}},
      {"flag_word", {{0xFE, 0xFF}, ""}},
      {"angles", {{0xFF, 0xFF, 2, 0, 0xFD, 0xFF}, ""}},
      {"diff_mul_tab", {testkit::le_words({100, 110, 120, 130, 140, 150}), ""}},
      {"counters", {{}, "not file-backed"}},
      {"small_counter", {{}, "not file-backed"}},
      {"no_items", {{}, "no_items is not a sized data object"}},
  };
}

class ElfToolchain : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = testkit::read_file(kDir / "mips_tables.elf");
    auto parsed = elf::parse(bytes_);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().display();
    file_ = std::move(*parsed);
  }
  std::vector<std::uint8_t> bytes_;
  ElfFile file_;
};

TEST_F(ElfToolchain, SegmentsMatchReadelf) {
  const auto loads = listed_loads(testkit::read_text(kDir / "mips_tables.segments.txt"));
  ASSERT_EQ(loads.size(), 2U);  // text and data; the other program headers are skipped
  EXPECT_EQ(file_.segments, loads);
}

TEST_F(ElfToolchain, EveryObjectMatchesReadelfAndItsInitialiser) {
  const auto symbols = listed_symbols(testkit::read_text(kDir / "mips_tables.symbols.txt"));
  auto expected = expected_objects();
  std::string dotted;
  for (const ListedSymbol& s : symbols) {
    if (s.type == "FUNC") {
      EXPECT_EQ(elf::find_symbol(file_, s.name), (SymbolInfo{s.value, s.size, 2})) << s.name;
      EXPECT_EQ(elf::read_symbol(file_, s.name).error().reason,
                "ELF: " + s.name + " is not a sized data object");
    }
    if (s.type != "OBJECT") continue;
    EXPECT_EQ(elf::find_symbol(file_, s.name), (SymbolInfo{s.value, s.size, 1})) << s.name;

    std::string key = s.name.substr(0, s.name.find('.'));
    if (key != s.name) dotted = s.name;
    auto it = expected.find(key);
    ASSERT_NE(it, expected.end()) << "no expectation for " << s.name;
    auto read = elf::read_symbol(file_, s.name);
    if (it->second.failure.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().display();
      EXPECT_EQ(std::vector<std::uint8_t>(read->begin(), read->end()), it->second.bytes)
          << s.name;
    } else {
      ASSERT_FALSE(read.has_value()) << s.name;
      const std::string reason = it->second.failure == "not file-backed"
                                     ? "ELF: address " + hex(s.value) + " is not file-backed"
                                     : "ELF: " + it->second.failure;
      EXPECT_EQ(read.error(), (ParseError{std::nullopt, 0, reason}));
    }
    expected.erase(it);
  }
  EXPECT_TRUE(expected.empty()) << expected.begin()->first << " not listed by readelf";

  // The dotted static is found under its full name only; its second row is
  // read the way game code reads table rows.
  ASSERT_TRUE(dotted.starts_with("diff_mul_tab.")) << dotted;
  EXPECT_FALSE(elf::find_symbol(file_, "diff_mul_tab").has_value());
  const SymbolInfo table = *elf::find_symbol(file_, dotted);
  auto row = elf::read_at(file_, table.value + 1 * 8, 8);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(row->begin(), row->end()), testkit::le_words({120, 130}));
}

TEST_F(ElfToolchain, DamagedCopiesGiveTheFormatErrors) {
  struct Case {
    const char* what;
    std::size_t keep;       // bytes kept from the file (0: all)
    std::size_t patch_at;   // byte to overwrite
    std::uint8_t value;
    std::uint64_t offset;
    const char* message;
  };
  const Case cases[] = {
      {"cut inside the header", 40, 0, 0x7F, 0, "range exceeds input"},
      {"big-endian", 0, 5, 2, 0, "not a supported little-endian ELF32 file"},
      {"65 program headers", 0, 44, 65, 42, "ELF header table sizes outside policy"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> copy = bytes_;
    if (c.keep != 0) copy.resize(c.keep);
    copy[c.patch_at] = c.value;
    auto parsed = elf::parse(copy);
    ASSERT_FALSE(parsed.has_value()) << c.what;
    EXPECT_EQ(parsed.error(), (ParseError{std::nullopt, c.offset, std::string("ELF: ") + c.message}))
        << c.what;
  }
  // Cut in the middle of the data segment: the loadable header now runs past the end.
  std::vector<std::uint8_t> cut = bytes_;
  cut.resize(file_.segments[1].p_offset + file_.segments[1].p_filesz - 1);
  EXPECT_EQ(elf::parse(cut).error(),
            (ParseError{std::nullopt, file_.segments[1].p_offset, "ELF: range exceeds input"}));
}

}  // namespace
}  // namespace zef::formats
