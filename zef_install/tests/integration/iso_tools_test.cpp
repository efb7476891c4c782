// The ISO 9660 reader against images made by xorriso and genisoimage, with
// their own listing and extraction tools as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "zef/base/sha256.hpp"
#include "zef/install/source.hpp"
#include "zef/testkit/iso_builder.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/sample_disc.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using formats::IsoEntry;
using formats::IsoImage;
using testkit::IsoMaker;
using testkit::TempDir;

// (path, first sector, size, directory)
using Row = std::tuple<std::string, std::uint32_t, std::uint32_t, bool>;

// Rows are sorted, path first, because the tools list entries in their own order and the tests
// compare whole vectors.
std::vector<Row> rows_of(const IsoImage& image) {
  std::vector<Row> rows;
  for (const IsoEntry& e : image.entries)
    rows.emplace_back(e.path, e.first_sector, e.size, e.directory);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Records a failed tool with EXPECT, since a function that returns a value cannot use ASSERT. The
// caller then goes on with whatever output there was.
std::string run_tool(const std::vector<std::string>& argv) {
  const testkit::ProcessOutput run = testkit::run_capture(argv);
  EXPECT_EQ(run.exit_code, 0) << argv[0] << ": " << run.err;
  return run.out;
}

// Brings a name as stored in the image to the reader's form: "ZRQ.IRX;1" becomes "ZRQ.IRX", and
// "README.;1" becomes "README". Without a ';', find gives npos and the whole name is kept.
std::string clean(std::string name) {
  name = name.substr(0, name.find(';'));
  while (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

std::vector<std::string> split_spaces(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string trim(std::string_view text) {
  const std::size_t a = text.find_first_not_of(' ');
  // Text of nothing but spaces ends here; the substr below would otherwise start at npos and
  // throw.
  if (a == std::string_view::npos) return "";
  const std::size_t b = text.find_last_not_of(' ');
  return std::string(text.substr(a, b - a + 1));
}

// Decimal only, and text without a leading number makes stoul throw, so a changed tool format ends
// the test instead of giving a zero.
std::uint32_t number(std::string_view text) {
  return static_cast<std::uint32_t>(std::stoul(trim(text)));
}

// Every file and directory of the primary volume as isoinfo lists it:
//   "Directory listing of /IRX/"
//   "----------   0    0    0            2 Dec 17 2026 [     34 00]  ZRQ.IRX;1 "
std::vector<Row> isoinfo_rows(const fs::path& image) {
  std::istringstream listing(run_tool({"isoinfo", "-i", image.string(), "-l"}));
  constexpr std::string_view kHeader = "Directory listing of /";
  std::vector<Row> rows;
  std::string dir;
  for (std::string text; std::getline(listing, text);) {
    if (text.starts_with(kHeader)) {
      // What follows the header's slash keeps its own trailing slash: "IRX/" for a subfolder and
      // "" for the root. Joined with a name it gives the same relative path as the reader's
      // entries.
      dir = text.substr(kHeader.size());
      continue;
    }
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::vector<std::string> fields = split_spaces(std::string_view(text).substr(0, open));
    const std::vector<std::string> extent =
        split_spaces(std::string_view(text).substr(open + 1, close - open - 1));
    const std::string name = trim(std::string_view(text).substr(close + 1));
    // In the example above the text before '[' splits into eight words with the size, 2, at index
    // 4, and the extent's first word is 34. The "." and ".." records are dropped before clean(),
    // which would turn both into empty names.
    if (fields.size() < 5 || extent.empty() || name == "." || name == "..") continue;
    rows.emplace_back(dir + clean(name), number(extent[0]), number(fields[4]), text[0] == 'd');
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Files (path, start block, size) and directories as xorriso reports them:
//   "File data lba:  0 ,       33 ,        1 ,        2 , '/IRX/ZRQ.IRX'"
//   "'/IRX'"
std::vector<Row> xorriso_rows(const fs::path& image) {
  // The commands run in the order given, so -read_fs has to come before -indev loads the image. It
  // selects the plain ISO 9660 tree, leaving aside names from extensions such as Rock Ridge or
  // Joliet.
  const std::vector<std::string> base = {"xorriso",      "-read_fs", "ecma119", "-indev",
                                         image.string(), "-find",    "/"};
  std::vector<std::string> files = base;
  files.insert(files.end(), {"-type", "f", "-exec", "report_lba"});
  std::vector<std::string> dirs = base;
  // With no -exec, -find prints each path in quotes, which is the form the second loop below
  // parses.
  dirs.insert(dirs.end(), {"-type", "d"});

  std::vector<Row> rows;
  std::istringstream file_report(run_tool(files));
  constexpr std::string_view kFileLine = "File data lba:";
  for (std::string text; std::getline(file_report, text);) {
    if (!text.starts_with(kFileLine)) continue;
    std::vector<std::string> fields;
    std::string_view rest = std::string_view(text).substr(kFileLine.size());
    // Only the first four commas split the line, so a comma inside the path does no harm. The
    // example gives 0, 33, 1 and 2: field 1 is the start block and field 3 the size in bytes.
    for (int i = 0; i < 4; ++i) {
      const std::size_t comma = rest.find(',');
      fields.emplace_back(rest.substr(0, comma));
      rest.remove_prefix(comma + 1);
    }
    const std::string quoted = trim(rest);
    // Drops the opening quote, the slash and the closing quote: "'/IRX/ZRQ.IRX'" has 14
    // characters, and the 11 from index 2 on are "IRX/ZRQ.IRX".
    rows.emplace_back(quoted.substr(2, quoted.size() - 3), number(fields[1]), number(fields[3]),
                      false);
  }
  std::istringstream dir_report(run_tool(dirs));
  for (std::string text; std::getline(dir_report, text);) {
    // The root prints as "'/'", exactly three characters, and is left out because the reader has
    // no entry for it either.
    if (text.size() > 3 && text.starts_with("'/") && text.back() == '\'') {
      rows.emplace_back(text.substr(2, text.size() - 3), 0, 0, true);
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool have_tools() {
  for (const char* tool : {"xorriso", "osirrox", "genisoimage", "isoinfo"}) {
    if (!testkit::find_program(tool)) return false;
  }
  return true;
}

// Extracted folders can lack the write bit, and then nothing inside them can be deleted. The root
// is changed before it is walked, and each subfolder is changed before the iterator steps into it.
// A refused change is put in the error code and does not throw.
void make_writable(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

// Each test runs once per image maker, on an image made anew from the sample disc in a temporary
// folder of its own.
class IsoTools : public ::testing::TestWithParam<IsoMaker> {
 protected:
  void SetUp() override {
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can rely
    // on image_ being there.
    if (!have_tools()) GTEST_SKIP() << "xorriso, osirrox, genisoimage or isoinfo missing";
    disc_ = testkit::sample_disc();
    testkit::write_disc_folder(disc_, dir_ / "disc");
    const auto made = testkit::make_iso(GetParam(), dir_ / "disc", image_, "SAMPLE_DISC");
    ASSERT_TRUE(made) << made.error();
  }

  // Must stay declared ahead of image_, whose initializer uses it.
  TempDir dir_;
  fs::path image_ = dir_ / "disc.iso";
  testkit::SampleDisc disc_;
};

TEST_P(IsoTools, ListingEqualsTheToolsListings) {
  auto source = source::open_source(image_);
  ASSERT_TRUE(source) << source.error().display();
  const IsoImage& image = std::get<IsoImage>(source->kind);
  EXPECT_EQ(image.layout, formats::SectorLayout::Plain);
  EXPECT_EQ(image.volume_label, "SAMPLE_DISC");
  // The file is exactly as long as the volume says. The block count is widened first because
  // 2,097,152 blocks of 2048 bytes already make 4 GiB, one more than 32 bits can hold.
  EXPECT_EQ(std::uint64_t{image.volume_blocks} * 2048, fs::file_size(image_));

  const std::vector<Row> ours = rows_of(image);
  EXPECT_EQ(ours, isoinfo_rows(image_));

  // xorriso names no extents for directories.
  std::vector<Row> without_dir_extents = ours;
  for (Row& r : without_dir_extents) {
    // Same form as the directory rows of xorriso_rows. The path is the first sort key and differs
    // from row to row, so the order still holds.
    if (std::get<3>(r)) r = {std::get<0>(r), 0, 0, true};
  }
  EXPECT_EQ(without_dir_extents, xorriso_rows(image_));

  std::set<std::string> paths;
  for (const Row& r : ours) paths.insert(std::get<0>(r));
  // Written out by hand so that the test does not rest on the tools alone: folders count as
  // entries, and names carry no version suffix.
  const std::set<std::string> expected = {
      "IRX",           "IRX/ZRQ.IRX", "MPEG",       "MPEG/INTRO.PSS", "MPEG2",
      "MPEG2/END.PSS", "SLUS_391.58", "SYSTEM.CNF", "WAD.BIN"};
  EXPECT_EQ(paths, expected);
}

TEST_P(IsoTools, FileBytesEqualTheExtractedFiles) {
  const fs::path extracted = dir_ / "extracted";
  // osirrox is xorriso under the name that permits writing extracted files to disk.
  run_tool({"osirrox", "-read_fs", "ecma119", "-indev", image_.string(), "-extract", "/",
            extracted.string()});
  make_writable(extracted);

  auto source = source::open_source(image_);
  ASSERT_TRUE(source) << source.error().display();
  std::size_t files = 0;
  for (const IsoEntry& e : std::get<IsoImage>(source->kind).entries) {
    if (e.directory) continue;
    ++files;
    const auto bytes = source::read_file(*source, e.path);
    ASSERT_TRUE(bytes) << bytes.error().display();
    // Two independent references: what the tool extracted from this image, and the bytes the image
    // was made from.
    EXPECT_EQ(*bytes, testkit::read_file(extracted / e.path)) << e.path;
    EXPECT_EQ(*bytes, disc_.file(e.path).bytes) << e.path;
  }
  // Without this count, a reader that listed no files would pass the loop above.
  EXPECT_EQ(files, disc_.files.size());
}

TEST_P(IsoTools, RawLayoutsReadTheSameVolume) {
  auto plain = source::open_source(image_);
  ASSERT_TRUE(plain) << plain.error().display();
  const std::vector<std::uint8_t> plain_bytes = testkit::read_file(image_);
  for (const auto& [mode, layout] :
       {std::pair{testkit::RawMode::Mode1, formats::SectorLayout::RawMode1},
        std::pair{testkit::RawMode::Mode2Form1, formats::SectorLayout::RawMode2Form1}}) {
    // Both passes write the same raw.bin. The source opened on it lives only inside the loop body,
    // so it is gone before the file is written again.
    const fs::path raw = dir_.write("raw.bin", testkit::raw_sectors(plain_bytes, mode));
    auto source = source::open_source(raw);
    ASSERT_TRUE(source) << source.error().display();
    const IsoImage& image = std::get<IsoImage>(source->kind);
    EXPECT_EQ(image.layout, layout);
    EXPECT_EQ(image.volume_label, "SAMPLE_DISC");
    // The entries match in full, first sectors included, so those have to be sector numbers of the
    // volume and not depend on the raw sector size.
    EXPECT_EQ(image.entries, std::get<IsoImage>(plain->kind).entries);
    for (const testkit::DiscFileContent& f : disc_.files) {
      EXPECT_EQ(source::read_file(*source, f.path), f.bytes) << f.path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Makers, IsoTools,
                         ::testing::Values(IsoMaker::Xorriso, IsoMaker::Genisoimage),
                         [](const auto& info) {
                           // These become part of the test names, where googletest accepts only
                           // letters, digits and underscores.
                           return info.param == IsoMaker::Xorriso ? "xorriso" : "genisoimage";
                         });

TEST(SampleDiscTool, WritesTheFolderImagesAndInputs) {
  if (!have_tools()) GTEST_SKIP() << "xorriso missing";
  TempDir dir;
  const testkit::ProcessOutput run =
      testkit::run_capture({ZEF_SAMPLE_DISC_EXE, "disc", dir.path().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const testkit::SampleDisc disc = testkit::sample_disc();
  for (const testkit::DiscFileContent& f : disc.files) {
    EXPECT_EQ(testkit::read_file(dir / "disc" / f.path), f.bytes) << f.path;
  }
  // Filled in the order of the names below, so index 0 is the plain image that both raw ones are
  // compared with.
  std::vector<std::vector<formats::IsoEntry>> listings;
  for (const char* name : {"disc.iso", "disc-mode1.bin", "disc-mode2.bin"}) {
    auto source = source::open_source(dir / name);
    ASSERT_TRUE(source) << name << ": " << source.error().display();
    listings.push_back(std::get<IsoImage>(source->kind).entries);
    EXPECT_EQ(source::read_file(*source, "WAD.BIN"), disc.file("WAD.BIN").bytes) << name;
  }
  EXPECT_EQ(listings[1], listings[0]);
  EXPECT_EQ(listings[2], listings[0]);

  const std::string profile = testkit::read_text(dir / "profile-input.json");
  // The hashes are only searched for as text, which leaves the key names and the layout of the
  // JSON open.
  EXPECT_NE(profile.find(sha256_hex(testkit::read_file(dir / "disc.iso"))), std::string::npos);
  EXPECT_NE(profile.find(sha256_hex(disc.file("SLUS_391.58").bytes)), std::string::npos);
  const std::string catalog = testkit::read_text(dir / "catalog-input.json");
  EXPECT_NE(catalog.find(sha256_hex(disc.file("WAD.BIN").bytes)), std::string::npos);
  for (std::size_t i = 0; i < disc.wad_entries.size(); ++i) {
    EXPECT_NE(catalog.find(sha256_hex(disc.wad_entries[i].content)), std::string::npos) << i;
  }
  // The file name starts with the entry's index in six digits, so 000003 goes with wad_entries[3].
  EXPECT_EQ(testkit::read_file(dir / "expected/wad/000003-77770001.dat"),
            disc.wad_entries[3].content);
}

}  // namespace
}  // namespace zef::install
