// Writes the seed files of the executable reader's fuzz target:
//   elf_seeds <folder>
// Small synthetic executables from the test kit's builder: named objects at
// given and default addresses, a function, two symbol tables with a repeated
// name, adjacent segments and a symbol table cut to one entry.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zef/testkit/elf_builder.hpp"

namespace {

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zef::testkit;
  if (argc != 2) {
    std::fprintf(stderr, "usage: elf_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  const ElfImage tables =
      ElfBuilder()
          .segment(0x0010'0000, {0x08, 0x00, 0xE0, 0x03, 0, 0, 0, 0})
          .function("DoFrame", 0x0010'0000, 8)
          .object_words("enemy_table", {1, 2, 3, 4})
          .object_floats("CAM_HIST_SIZE", {30.0f})
          .object("diff_mul_tab.15", le_words({100, 110, 120, 130}), 0x0024'A000)
          .data(0x0021'F6C8, le_words({7}))
          .build();
  const ElfImage two_tables = ElfBuilder()
                                  .segment(0x1000, {1, 2, 3, 4})
                                  .segment(0x1004, {5, 6, 7, 8})
                                  .symbol("twice", 0x1000, 4, 0x11)
                                  .symbol_table()
                                  .symbol("twice", 0x1004, 4, 0x11)
                                  .symbol("label", 0x1002, 0, 0x10)
                                  .build();
  const ElfImage one_entry = ElfBuilder().object_words("t", {9}).symtab_size(20).build();

  const bool ok = write(folder / "tables.elf", tables.bytes) &&
                  write(folder / "two_tables.elf", two_tables.bytes) &&
                  write(folder / "one_entry.elf", one_entry.bytes);
  return ok ? 0 : 1;
}
