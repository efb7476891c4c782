/*
 * Builds small ISO 9660 images in memory and checks what the reader lists from them and the exact
 * text of the errors it gives. IsoBuilder places directories and data in sectors, so a child must
 * be placed before the parent record that names its extent, and the root record is set before
 * build. The bytes then go through a MemoryImageReader into iso::read_image, and tests compare
 * either the resulting entries or the displayed error. The limits on depth, directory size and
 * entry count are tested on both sides of the boundary. The last test calls iso::parse_dir_record
 * directly on single records.
 */
#include "zef/formats/iso.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/iso_builder.hpp"

namespace zef::formats {
namespace {

using testkit::IsoBuilder;
using testkit::IsoExtent;
using testkit::IsoFile;
using testkit::IsoRecord;
using testkit::kIsoBlock;
using testkit::kIsoDirectoryFlag;
using testkit::text_bytes;
using Buffer = std::vector<std::uint8_t>;

// Repeatable test bytes: with seed 3 the run starts 3, 134, 9. As 131 is odd, 256 consecutive
// bytes are all different, and then the run repeats. Different seeds keep the contents of two
// files apart.
Buffer pattern(std::size_t n, std::uint8_t seed) {
  Buffer out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 131 + seed);
  return out;
}

// Hands the bytes over to the reader, so a test that needs them afterwards must pass a copy.
std::expected<IsoImage, IsoError> open(Buffer bytes) {
  return iso::read_image(std::make_unique<MemoryImageReader>(std::move(bytes)));
}

// An image that opens gives "(no error)", which matches no expected message, so a missing refusal
// shows up as a plain string difference.
std::string error_of(Buffer bytes) {
  const auto image = open(std::move(bytes));
  if (image) return "(no error)";
  return image.error().display();
}

// The bytes of an entry, read straight from the image buffer by its blocks.
Buffer content(const Buffer& image, SectorLayout layout, const IsoEntry& e) {
  Buffer out;
  for (std::uint64_t k = 0; k < iso::blocks_for(e.size); ++k) {
    const std::uint64_t at = iso::block_position(layout, e.first_sector + k);
    // The last block is cut to the bytes that remain: a size of 5000 takes 2048, 2048 and 904. The
    // block position is worked out anew for each block because in raw layouts the data of
    // neighbouring sectors is not contiguous.
    const std::size_t n = std::min<std::size_t>(kIsoBlock, e.size - k * kIsoBlock);
    out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
               image.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  return out;
}

// A record with the fields after the flags changed.
IsoRecord odd(IsoRecord r, std::uint8_t unit_size, std::uint8_t gap_size,
              std::optional<std::uint8_t> length = std::nullopt) {
  // These values are set without regard to the rest of the record, so a length given here can
  // contradict the name that follows it.
  r.unit_size = unit_size;
  r.gap_size = gap_size;
  r.length = length;
  return r;
}

// The root's own record is made with an empty name. Other directories get the name without a
// version suffix.
IsoRecord dir_record(std::string name, IsoExtent e) {
  return {std::move(name), e.sector, e.size, kIsoDirectoryFlag};
}

// "." and ".." ahead of the given records (the reader skips both).
std::vector<IsoRecord> with_dots(std::vector<IsoRecord> records) {
  // The two names are the single bytes 0 and 1. They need the count constructor, since a plain
  // "\0" literal would convert to an empty string. Their extents can stay 0 because the reader
  // does not follow them.
  records.insert(records.begin(), {{std::string(1, '\0'), 0, 0, kIsoDirectoryFlag},
                                   {std::string(1, '\1'), 0, 0, kIsoDirectoryFlag}});
  return records;
}

// An image whose root directory holds the records; `before` may place data first.
Buffer image_with_root(std::vector<IsoRecord> records,
                       const std::function<void(IsoBuilder&)>& adjust = {}) {
  IsoBuilder b;
  const IsoExtent root = b.directory(with_dots(std::move(records)));
  b.root(dir_record("", root));
  // Runs after the root is placed and its record set, just before build, so it can override
  // descriptor fields or patch finished bytes.
  if (adjust) adjust(b);
  return b.build();
}

// Listed out of order so that sorting is visible. A trailing slash makes an empty directory, and
// the names cover a version suffix, a dot with no extension, no version at all and an empty file.
const std::vector<IsoFile> kTree = {
    {"SYSTEM.CNF;1", text_bytes("BOOT2 = cdrom0:\\SLUS_391.58;1\r\n")},
    {"B/C.TXT;1", pattern(2048, 2)},
    {"A.TXT;1", pattern(5000, 3)},
    {"Z;1", {}},
    {"a/README.TXT;1", text_bytes("lower-case directory")},
    {"a/NOEXT.;1", text_bytes("x")},
    {"a/PLAIN", text_bytes("no version")},
    {"EMPTY/", {}},
};

TEST(Iso, ThreeLayoutsGiveTheSameSortedEntriesAndContent) {
  const Buffer plain = testkit::build_iso_tree(kTree, "GAME");
  const std::vector<std::pair<SectorLayout, Buffer>> images = {
      {SectorLayout::Plain, plain},
      {SectorLayout::RawMode1, testkit::raw_sectors(plain, testkit::RawMode::Mode1)},
      {SectorLayout::RawMode2Form1, testkit::raw_sectors(plain, testkit::RawMode::Mode2Form1)},
  };
  // Entries from the plain image, the first in the list, serve as the reference for the two raw
  // ones. They can be equal because first_sector counts logical sectors and does not depend on the
  // layout.
  std::vector<IsoEntry> first;
  for (const auto& [layout, bytes] : images) {
    auto image = open(bytes);
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_EQ(image->layout, layout);
    EXPECT_EQ(image->volume_label, "GAME");
    // Counts 2048-byte logical blocks, so the raw images must report the same number although
    // their files are larger.
    EXPECT_EQ(image->volume_blocks, plain.size() / kIsoBlock);

    std::vector<std::pair<std::string, bool>> listed;
    for (const IsoEntry& e : image->entries) listed.emplace_back(e.path, e.directory);
    // The order is by byte value, so upper-case names come before "a", and a directory comes
    // directly before its contents.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"A.TXT", false},      {"B", true},
        {"B/C.TXT", false},    {"EMPTY", true},
        {"SYSTEM.CNF", false}, {"Z", false},
        {"a", true},           {"a/NOEXT", false},
        {"a/PLAIN", false},    {"a/README.TXT", false},
    };
    EXPECT_EQ(listed, expected);

    for (const IsoFile& f : kTree) {
      if (f.path.back() == '/') continue;
      // Repeats the reader's name clean-up: "a/NOEXT.;1" loses its version and then its final dot,
      // giving "a/NOEXT". Without a semicolon, find returns npos and the whole path is kept.
      std::string path = f.path.substr(0, f.path.find(';'));
      while (path.back() == '.') path.pop_back();
      const auto it = std::find_if(image->entries.begin(), image->entries.end(),
                                   [&](const IsoEntry& e) { return e.path == path; });
      ASSERT_NE(it, image->entries.end()) << path;
      EXPECT_EQ(it->size, f.content.size()) << path;
      EXPECT_EQ(content(bytes, layout, *it), f.content) << path;
    }
    if (first.empty()) {
      first = image->entries;
    } else {
      EXPECT_EQ(image->entries, first);
    }
  }
}

TEST(Iso, LabelDropsTrailingSpacesAndNuls) {
  // Leading and inner spaces belong to the label. The NUL case passes its length of 5, as the
  // string would otherwise end at the first NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GAME", "GAME"},           {"", ""},
      {"  LEAD", "  LEAD"},       {std::string("NUL\0\0", 5), "NUL"},
      {"TWO WORDS", "TWO WORDS"},
  };
  for (const auto& [stored, label] : cases) {
    IsoBuilder b;
    const IsoExtent root = b.directory(with_dots({}));
    b.root(dir_record("", root)).label(stored);
    const auto image = open(b.build());
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_EQ(image->volume_label, label);
    EXPECT_TRUE(image->entries.empty());
  }
}

TEST(Iso, ZeroLengthRecordSkipsToTheNextBlock) {
  // Block 0: ".", "..", a zero length byte, then bytes that would be a
  // malformed record if read. Block 1: a good record.
  Buffer dir;
  for (const IsoRecord& r : with_dots({})) {
    const Buffer b = testkit::iso_record_bytes(r);
    dir.insert(dir.end(), b.begin(), b.end());
  }
  dir.push_back(0);
  // The filler would read as a record of length 7, under the 34-byte minimum, so a reader that
  // moved on by one byte instead of to the next block would fail.
  dir.resize(kIsoBlock, 7);
  const Buffer good = testkit::iso_record_bytes({"NEXT.TXT;1", 0, 0, 0});
  dir.insert(dir.end(), good.begin(), good.end());
  dir.resize(2 * kIsoBlock, 0);

  IsoBuilder b;
  // The extent covers both blocks, 4096 bytes. If it covered only the first, NEXT.TXT would lie
  // outside the directory.
  const IsoExtent root = b.place(dir);
  b.root(dir_record("", root));
  const auto image = open(b.build());
  ASSERT_TRUE(image) << image.error().display();
  ASSERT_EQ(image->entries.size(), 1U);
  EXPECT_EQ(image->entries[0].path, "NEXT.TXT");
}

// nested(2) gives the single file D1/D2/F.TXT, so the argument is the number of directories below
// the root.
Buffer nested(int levels) {
  std::string path;
  for (int i = 1; i <= levels; ++i) path += "D" + std::to_string(i) + "/";
  return testkit::build_iso_tree({{path + "F.TXT;1", text_bytes("deep")}});
}

TEST(Iso, DepthLimit) {
  const auto eight = open(nested(8));
  ASSERT_TRUE(eight) << eight.error().display();
  // Each path here is a prefix of the next, so the deepest one sorts last.
  EXPECT_EQ(eight->entries.back().path, "D1/D2/D3/D4/D5/D6/D7/D8/F.TXT");
  EXPECT_EQ(error_of(nested(9)), "ISO 9660: directory depth over 8 at D1/D2/D3/D4/D5/D6/D7/D8/D9/");
}

TEST(Iso, DirectoryPointingBackToTheRootIsMalformed) {
  IsoBuilder b;
  // Taken before the directory is placed, because the record inside it must already name the
  // sector where the directory is about to land.
  const std::uint32_t root_sector = b.next_sector();
  const IsoExtent root = b.directory(with_dots({dir_record("LOOP", {root_sector, kIsoBlock})}));
  b.root(dir_record("", root));
  EXPECT_EQ(error_of(b.build()),
            fmt::format("ISO 9660: malformed directory LOOP/: its extent at sector {} is read already",
                        root_sector));
}

// Directories that share extents would be read once per path to them (2^8
// reads for 8 levels of two records each): every extent is read once, and
// the second path to one is refused.
TEST(Iso, SharedDirectoryExtentIsReadOnce) {
  // Puts the bottom directory at depth 8, the deepest one allowed, so the refusal comes from the
  // shared extent and not from the depth limit.
  constexpr int kLevels = 8;
  IsoBuilder b;
  const IsoExtent bottom = b.directory(with_dots({}));
  IsoExtent shared = bottom;
  for (int level = 0; level < kLevels; ++level) {
    // Both records point at the directory made in the previous round, and the last one made
    // becomes the root. That gives nine extents in total, with the number of paths doubling at
    // each level.
    shared = b.directory(with_dots({dir_record("A", shared), dir_record("B", shared)}));
  }
  b.root(dir_record("", shared));
  class CountingReader final : public ImageReader {
   public:
    // The count lives outside the reader because read_image takes ownership of the reader. The int
    // must outlive it.
    CountingReader(Buffer bytes, int* reads) : inner_(std::move(bytes)), reads_(reads) {}
    std::expected<void, std::string> read_exact_at(std::uint64_t offset,
                                                   std::span<std::uint8_t> out) override {
      ++*reads_;
      return inner_.read_exact_at(offset, out);
    }

   private:
    MemoryImageReader inner_;
    int* reads_;
  };
  int reads = 0;
  const auto image = iso::read_image(std::make_unique<CountingReader>(b.build(), &reads));
  ASSERT_FALSE(image);
  std::string second_path;
  // Seven B steps lead to the directory just above the bottom. The expected message has B followed
  // before A there: the eighth B reads the bottom extent, and the A beside it is the second path
  // to it.
  for (int level = 1; level < kLevels; ++level) second_path += "B/";
  EXPECT_EQ(image.error().display(),
            fmt::format("ISO 9660: malformed directory {}A/: its extent at sector {} is read already",
                        second_path, bottom.sector));
  // The descriptor and each of the nine extents once.
  EXPECT_LE(reads, 1 + kLevels + 1);
}

TEST(Iso, DirectorySizeLimit) {
  // The limit is 1048576 bytes, or 512 blocks, and a directory of exactly that size is still
  // accepted.
  for (const std::uint32_t size : {iso::kMaxDirectorySize, iso::kMaxDirectorySize + 1}) {
    IsoBuilder b;
    // Zero bytes make every block start with a zero length byte, so the whole directory is walked
    // without giving an entry. The one entry expected below is BIG itself.
    const IsoExtent big = b.place(Buffer(size, 0));
    const IsoExtent root = b.directory(with_dots({dir_record("BIG", big)}));
    b.root(dir_record("", root));
    const auto image = open(b.build());
    if (size == iso::kMaxDirectorySize) {
      ASSERT_TRUE(image) << image.error().display();
      EXPECT_EQ(image->entries.size(), 1U);
    } else {
      ASSERT_FALSE(image);
      EXPECT_EQ(image.error().display(), "ISO 9660: directory BIG/ of 1048577 bytes");
    }
  }
}

// "F00042;1"
std::string file_name(std::size_t i) {
  // Works for indexes up to 99999. With more digits the unsigned subtraction would wrap round.
  std::string digits = std::to_string(i);
  return "F" + std::string(5 - digits.size(), '0') + digits + ";1";
}

// An image of `dirs` directories holding `files` empty files in all.
Buffer many_entries(std::size_t dirs, std::size_t files) {
  IsoBuilder b;
  std::vector<IsoRecord> subdirs;
  for (std::size_t d = 0; d < dirs; ++d) {
    std::vector<IsoRecord> records;
    // The remainder goes to the first directories: 12 files in 5 directories become 3, 3, 2, 2, 2.
    // `dirs` must not be 0.
    const std::size_t n = files / dirs + (d < files % dirs ? 1 : 0);
    for (std::size_t i = 0; i < n; ++i) {
      records.push_back({file_name(i), 0, 0, 0});
    }
    subdirs.push_back(dir_record("D" + std::to_string(d), b.directory(with_dots(records))));
  }
  const IsoExtent root = b.directory(with_dots(subdirs));
  b.root(dir_record("", root));
  return b.build();
}

TEST(Iso, EntryCountLimit) {
  // Directories count as entries too, so 5 of them plus kMaxEntries - 5 files reach the limit
  // exactly. One more file goes over it.
  const auto at_limit = open(many_entries(5, iso::kMaxEntries - 5));
  ASSERT_TRUE(at_limit) << at_limit.error().display();
  EXPECT_EQ(at_limit->entries.size(), iso::kMaxEntries);
  EXPECT_EQ(error_of(many_entries(5, iso::kMaxEntries - 4)),
            "ISO 9660: too many directory entries");
}

// The image is a function, so it is built only when its case runs. The message leaves out the "ISO
// 9660: " prefix, which the loop adds.
struct ErrorCase {
  const char* what;
  std::function<Buffer()> image;
  std::string message;
};

TEST(Iso, RefusedImages) {
  const Buffer file = pattern(100, 9);
  // The zero file is long enough to contain sector 16, which ends at byte 34816, while the text
  // file stops far short of it. Both must give the same message.
  const std::vector<ErrorCase> cases = {
      {"zero file", [] { return Buffer(37'000, 0); },
       "no primary volume descriptor at sector 16 (not an ISO 9660 image or disc)"},
      {"text file", [] { return text_bytes("just some text\n"); },
       "no primary volume descriptor at sector 16 (not an ISO 9660 image or disc)"},
      {"block size 512",
       [] {
         IsoBuilder b;
         b.root(dir_record("", b.directory(with_dots({})))).block_size(512);
         return b.build();
       },
       "logical block size 512, only 2048 is supported"},
      {"root record name length 2",
       [] {
         return image_with_root({}, [](IsoBuilder& b) {
           const Buffer two = {2};
           // Byte 156 of the descriptor in sector 16 starts the root directory record, and byte 32
           // of that record is its name length. The root's name is one byte long, so 2 is refused.
           b.patch(16 * kIsoBlock + 156 + 32, two);
         });
       },
       "root directory record"},
      {"file beyond the volume",
       [] {
         // 4097 bytes need three sectors, 30 to 32, but the last one in a volume of 32 is 31. One
         // byte less would fit.
         return image_with_root({{"F;1", 30, 4097, 0}}, [](IsoBuilder& b) { b.volume_blocks(32); });
       },
       "extent at sector 30 (4097 bytes) beyond the volume's 32 sectors"},
      {"sums beyond 32 bits",
       [] {
         // The size takes 2097152 sectors. Added to the start in 32 bits, the end would wrap to
         // 2097151 and seem to lie inside the volume, so the sum needs a wider type.
         return image_with_root({{"F;1", 0xFFFF'FFFF, 0xFFFF'FFFF, 0}},
                                [](IsoBuilder& b) { b.volume_blocks(0xFFFF'FFFF); });
       },
       "extent at sector 4294967295 (4294967295 bytes) beyond the volume's 4294967295 sectors"},
      {"root beyond the volume",
       [] {
         IsoBuilder b;
         // The root directory lands in sector 18, the first one outside a volume of 18 sectors.
         b.root(dir_record("", b.directory(with_dots({})))).volume_blocks(18);
         return b.build();
       },
       "extent at sector 18 (2048 bytes) beyond the volume's 18 sectors"},
      {"directory block missing from the file",
       [] {
         IsoBuilder b;
         // The volume claims 100 sectors, so sector 40 passes the range check and the failure
         // comes from the read itself.
         b.root({"", 40, kIsoBlock, kIsoDirectoryFlag}).volume_blocks(100);
         return b.build();
       },
       "read failed: failed to fill whole buffer"},
      {"record past the directory's size",
       [] {
         // The directory claims 100 bytes; the third record starts at 68
         // and is 40 bytes long, although the block holds its bytes.
         IsoBuilder b;
         const IsoExtent dir = b.directory(with_dots({{"ABCDEF;1", 0, 0, 0}}));
         b.root({"", dir.sector, 100, kIsoDirectoryFlag});
         return b.build();
       },
       "directory record past /"},
      {"short record",
       [] {
         // A length of 20 is under the 34-byte minimum of a record.
         return image_with_root({odd({"A;1", 0, 0}, 0, 0, 20)});
       },
       "malformed directory record in /"},
      {"name longer than the record",
       [] {
         // A length of 36 passes the minimum, but the 10-byte name needs 33 + 10 = 43.
         return image_with_root({odd({"LONGNAME;1", 0, 0}, 0, 0, 36)});
       },
       "malformed directory record in /"},
      {"multi-extent file",
       [] {
         IsoBuilder b;
         const IsoExtent sub =
             b.directory(with_dots({{"PART.DAT;1", 0, 0, testkit::kIsoMultiExtentFlag}}));
         // The file sits one level down so that the message has to show the directory path. The
         // name keeps its version suffix there.
         b.root(dir_record("", b.directory(with_dots({dir_record("SUB", sub)}))));
         return b.build();
       },
       "multi-extent file SUB/PART.DAT;1"},
      {"interleaved file (unit size)",
       [] {
         // A nonzero unit size alone is enough to refuse the file. The next case does the same
         // with only the gap set.
         return image_with_root({odd({"I.DAT;1", 0, 0}, 1, 0)});
       },
       "interleaved file I.DAT;1"},
      {"interleaved file (gap)",
       [] {
         return image_with_root({odd({"I.DAT;1", 0, 0}, 0, 3)});
       },
       "interleaved file I.DAT;1"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(error_of(c.image()), "ISO 9660: " + c.message) << c.what;
  }
}

TEST(Iso, NamesThatCouldLeaveTheFolderAreRefused) {
  // The name is also judged without its version: "..;1" comes down to ".." and ";1" to nothing.
  // Messages quote the stored name with backslashes and NULs escaped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"../X.PSS;1", "\"../X.PSS;1\""},
      {"A/B;1", "\"A/B;1\""},
      {"A\\B;1", "\"A\\\\B;1\""},
      {std::string("A\0B;1", 5), "\"A\\0B;1\""},
      {".", "\".\""},
      {"..", "\"..\""},
      {"..;1", "\"..;1\""},
      {";1", "\";1\""},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(error_of(image_with_root({{name, 0, 0, 0}})), "ISO 9660: unsafe file name " + shown)
        << shown;
  }
  // Inside a directory the message names the directory too.
  IsoBuilder b;
  // Here ".." is two literal dots, not the single byte 1 of the real parent record, so it is
  // refused and not skipped, even with the directory flag.
  const IsoExtent sub = b.directory(with_dots({{"..", 0, 0, kIsoDirectoryFlag}}));
  b.root(dir_record("", b.directory(with_dots({dir_record("MPEG", sub)}))));
  EXPECT_EQ(error_of(b.build()), "ISO 9660: unsafe file name \"MPEG/..\"");
}

TEST(Iso, ParseDirRecord) {
  // Sector and size are made of different bytes, so swapped fields or a wrong byte order would
  // change the result.
  IsoRecord r{"NAME.TXT;1", 0x1234'5678, 0x0A0B'0C0D, kIsoDirectoryFlag};
  const Buffer bytes = testkit::iso_record_bytes(r);
  const auto parsed = iso::parse_dir_record(bytes, bytes.size());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed,
            (IsoDirRecord{"NAME.TXT;1", 0x1234'5678, 0x0A0B'0C0D, kIsoDirectoryFlag, false}));

  // The literal is split because "\xFFA" would be read as one hex escape. The byte 0xFF is not
  // valid UTF-8 and comes back as U+FFFD, while the gap of 9 alone marks the record as
  // interleaved.
  const Buffer invalid = testkit::iso_record_bytes(odd({"\xFF"
                                                        "A",
                                                        1, 2},
                                                       0, 9));
  const auto lossy = iso::parse_dir_record(invalid, invalid.size());
  ASSERT_TRUE(lossy);
  EXPECT_EQ(lossy->name,
            "\xEF\xBF\xBD"
            "A");
  EXPECT_TRUE(lossy->interleaved);

  EXPECT_FALSE(iso::parse_dir_record(bytes, 33));  // under 34
  EXPECT_FALSE(iso::parse_dir_record(bytes, 40));  // under 33 + 10
  // The length is acceptable here, but only 30 bytes are there to read.
  EXPECT_FALSE(iso::parse_dir_record(std::span(bytes).first(30), 34));
  const Buffer one = testkit::iso_record_bytes({"X", 0, 0, 0});
  // A one-byte name gives the smallest valid record, 33 + 1 = 34 bytes.
  EXPECT_TRUE(iso::parse_dir_record(one, 34));
}

}  // namespace
}  // namespace zef::formats
