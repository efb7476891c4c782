/*
 * Checks that a disc's files read the same from a folder as from a disc image: lookup, size, whole
 * reads, head reads and chunked reads with progress. Folder tests put real files in a TempDir. The
 * DiscSourceImage tests build an ISO tree in memory behind a reader that logs its reads, so they
 * can also check which bytes were asked for. Chunks go to a Sink, and progress lines go to a
 * captured stream driven by a fake clock. Error texts and progress lines are compared in full, so
 * rewording one breaks a test.
 */
#include "zef/install/source.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/captured_stream.hpp"
#include "zef/testkit/iso_builder.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using formats::IsoImage;
using testkit::TempDir;
using testkit::text_bytes;
using Buffer = std::vector<std::uint8_t>;
using Reads = std::vector<std::pair<std::uint64_t, std::size_t>>;
using namespace std::chrono_literals;

// The i / 2048 term tells sectors apart: i * 7 alone repeats every 256 bytes, so each sector would
// look the same. With it, byte 0 gives 0 ^ seed and byte 2048 gives 1 ^ seed, because 14336 + 1
// leaves 1 in the low eight bits. A skipped or swapped sector then shows up in a comparison.
Buffer pattern(std::size_t n, std::uint8_t seed) {
  Buffer out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + i / 2048) ^ seed);
  return out;
}

// An image in memory that logs every read (offset, length).
class RecordingReader final : public formats::ImageReader {
 public:
  // The log is borrowed, not owned, and must outlive the reader and the DiscSource that holds it.
  RecordingReader(Buffer bytes, Reads* log) : inner_(std::move(bytes)), log_(log) {}
  std::expected<void, std::string> read_exact_at(std::uint64_t offset,
                                                 std::span<std::uint8_t> out) override {
    // The entry is made before the read is tried, so a read that fails is logged too.
    log_->emplace_back(offset, out.size());
    return inner_.read_exact_at(offset, out);
  }

 private:
  formats::MemoryImageReader inner_;
  Reads* log_;
};

// Opening the image already reads its volume structures. Clearing the log afterwards leaves only
// the reads that a test causes itself, which is why tests can compare the whole log.
DiscSource image_source(Buffer bytes, Reads* log) {
  auto image = formats::iso::read_image(std::make_unique<RecordingReader>(std::move(bytes), log));
  EXPECT_TRUE(image) << image.error().display();
  log->clear();
  return DiscSource{std::move(*image)};
}

// Progress lines written by a reporter whose clock moves 200 ms per call.
class ProgressLog {
 public:
  // The clock callback holds `this`, so a ProgressLog must stay where it was built. The callback
  // changes now_ and the reporter writes to stream_; both are declared before reporter_, so they
  // are built before it and destroyed after it.
  ProgressLog() : reporter_(stream_.get(), [this] { return now_ += 200ms; }) {}
  ProgressReporter& reporter() { return reporter_; }
  std::string text() { return stream_.text(); }

 private:
  testkit::CapturedStream stream_;
  std::chrono::steady_clock::time_point now_{};
  ProgressReporter reporter_;
};

const std::vector<testkit::IsoFile> kFiles = {
    {"IRX/ZRQ.IRX;1", text_bytes("module bytes")},
    {"EMPTY.DAT;1", {}},
    {"TWO.DAT;1", pattern(3000, 1)},
    {"BIG.DAT;1", pattern(600'000, 2)},
};

// The last spelling asks for version 2 although the image holds only version 1: the number is
// dropped, not matched.
const std::vector<std::string> kSameFile = {"IRX/ZRQ.IRX", "irx\\zrq.irx", "/IRX/ZRQ.IRX",
                                            "IRX/ZRQ.IRX;1", "\\Irx\\Zrq.Irx;2"};

TEST(DiscSourceFolder, PathsIgnoreCaseSeparatorsAndVersions) {
  TempDir dir;
  dir.write_text("IRX/ZRQ.IRX", "module bytes");
  auto source = source::open_source(dir.path());
  ASSERT_TRUE(source);
  EXPECT_FALSE(source->is_image());
  EXPECT_EQ(source::volume_label(*source), std::nullopt);
  std::vector<std::string> paths = kSameFile;
  paths.push_back("IRX//ZRQ.IRX/");  // empty components are dropped in a folder
  for (const std::string& path : paths) {
    EXPECT_EQ(source::find_entry(dir.path(), path), dir / "IRX/ZRQ.IRX") << path;
    EXPECT_EQ(source::file_size(*source, path), 12U) << path;
    EXPECT_EQ(source::read_file(*source, path), text_bytes("module bytes")) << path;
  }
  // A name must match whole, extension included, and a file cannot serve as a folder on the way to
  // something else.
  EXPECT_EQ(source::find_entry(dir.path(), "IRX/ZRQ"), std::nullopt);
  EXPECT_EQ(source::find_entry(dir.path(), "NOPE/ZRQ.IRX"), std::nullopt);
  EXPECT_EQ(source::find_entry(dir.path(), "IRX/ZRQ.IRX/MORE"), std::nullopt);
  // The message repeats the path as the caller spelled it, not in upper case.
  EXPECT_EQ(source::read_file(*source, "irx/missing.irx").error().display(),
            "irx/missing.irx is not on the disc");
}

// The sharp s becomes two letters in upper case, so the names match only under full case mapping.
// A mapping of one character to one character could not make them equal.
TEST(DiscSourceFolder, FullUnicodeUpperCase) {
  TempDir dir;
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, \x9Fe would be read as a single escape.
  dir.write_text(
      "stra\xC3\x9F"
      "e.txt",
      "x");
  EXPECT_EQ(source::find_entry(dir.path(), "STRASSE.TXT"), dir /
                                                               "stra\xC3\x9F"
                                                               "e.txt");
}

TEST(DiscSourceFolder, FirstListedOfTwoNamesThatDifferInCase) {
  TempDir dir;
  dir.write_text("wad.bin", "lower");
  dir.write_text("WAD.BIN", "upper");
  // The order of a directory listing is unspecified, so the test asks the file system which name
  // comes first instead of assuming one. This relies on the unchanged folder being listed in the
  // same order again.
  const fs::path first = fs::directory_iterator(dir.path())->path();
  auto source = source::open_source(dir.path());
  ASSERT_TRUE(source);
  EXPECT_EQ(source::find_entry(dir.path(), "Wad.Bin"), first);
  // Even a request that spells one of the names exactly gets the first listed file; an exact match
  // has no priority.
  EXPECT_EQ(source::read_file(*source, "WAD.BIN"), testkit::read_file(first));
}

TEST(DiscSourceFolder, ReadsInMegabyteChunksWithProgress) {
  TempDir dir;
  // The size is one full chunk of 1,048,576 bytes plus 524,293, so the last chunk is a short one.
  const Buffer big = pattern(1'572'864 + 5, 3);
  dir.write("A/BIG.DAT", big);
  auto source = source::open_source(dir.path());
  ASSERT_TRUE(source);

  std::vector<std::size_t> chunks;
  Buffer copied;
  const Sink sink = [&](std::span<const std::uint8_t> chunk) -> ImportResult<> {
    chunks.push_back(chunk.size());
    copied.insert(copied.end(), chunk.begin(), chunk.end());
    return {};
  };
  ProgressLog log;
  ASSERT_TRUE(
      source::copy_with_progress(*source, "a/big.dat", sink, log.reporter(), 1000, 10'000'000));
  EXPECT_EQ(chunks, (std::vector<std::size_t>{1'048'576, 524'293}));
  EXPECT_EQ(copied, big);
  // The 1000 bytes counted before this file are part of "done": 1000 + 1,048,576 = 1,049,576. A
  // copy fills the first 0.15 of the overall bar, so 1,049,576 / 10,000,000 * 0.15 = 0.01574364.
  // The long fraction in the second line is plain double rounding, and regrouping the arithmetic
  // may change its last digits.
  EXPECT_EQ(log.text(),
            "{\"done\":1049576,\"event\":\"progress\",\"overall\":0.01574364,\"step\":\"copy\","
            "\"total\":10000000}\n"
            "{\"done\":1573869,\"event\":\"progress\",\"overall\":0.023608034999999996,"
            "\"step\":\"copy\",\"total\":10000000}\n");
}

TEST(DiscSourceFolder, ReadProgressCountsThisFileOnly) {
  TempDir dir;
  dir.write("WAD.BIN", pattern(100, 4));
  auto source = source::open_source(dir.path());
  ASSERT_TRUE(source);
  ProgressLog log;
  const Sink ignore = [](std::span<const std::uint8_t>) -> ImportResult<> { return {}; };
  // Unlike the copy call, this one takes no count of earlier bytes, so "done" starts from zero. A
  // finished read stands at 0.4 overall, where a finished copy stands at 0.15.
  ASSERT_TRUE(source::read_with_progress(*source, "WAD.BIN", ignore, log.reporter(), 100));
  EXPECT_EQ(log.text(),
            "{\"done\":100,\"event\":\"progress\",\"overall\":0.4,\"step\":\"read\","
            "\"total\":100}\n");
}

TEST(DiscSourceFolder, Failures) {
  TempDir dir;
  dir.write_text("DIR/FILE", "x");
  fs::create_symlink(dir / "gone", dir / "LINK");
  auto source = source::open_source(dir.path());
  ASSERT_TRUE(source);

  // A dangling link is still listed, so the lookup succeeds and the failure comes from opening it.
  // Hence the system's reason and the real path on disk, not "is not on the disc".
  EXPECT_EQ(source::read_file(*source, "link").error().display(),
            "cannot read " + (dir / "LINK").string() + ": No such file or directory");
  EXPECT_EQ(source::file_size(*source, "LINK"), std::nullopt);
  // A folder is found by name as well, but fails only when it is read; this message carries the
  // path as asked.
  EXPECT_EQ(source::read_file(*source, "dir").error().display(),
            "read error in dir: Is a directory");

  ProgressLog log;
  const Sink refuse = [](std::span<const std::uint8_t>) -> ImportResult<> {
    return import_error("disk full");
  };
  EXPECT_EQ(source::copy_with_progress(*source, "DIR/FILE", refuse, log.reporter(), 0, 1)
                .error()
                .display(),
            "disk full");
  // The progress line for a chunk comes after the sink has accepted it, so a refused first chunk
  // leaves no output.
  EXPECT_EQ(log.text(), "");
  // The source stays usable after a failure.
  EXPECT_EQ(source::read_file(*source, "DIR/FILE"), text_bytes("x"));
}

TEST(DiscSourceFolder, EmptyFileAndEmptyFolder) {
  TempDir dir;
  dir.write("EMPTY", {});
  auto source = source::open_source(dir.path());
  ASSERT_TRUE(source);
  ProgressLog log;
  // Starting with one byte in the buffer shows that the read adds nothing and leaves earlier
  // content alone.
  Buffer got = {1};
  const Sink sink = [&](std::span<const std::uint8_t> c) -> ImportResult<> {
    got.insert(got.end(), c.begin(), c.end());
    return {};
  };
  // The total is 0 here, and no progress line may be written for it.
  ASSERT_TRUE(source::read_with_progress(*source, "EMPTY", sink, log.reporter(), 0));
  EXPECT_EQ(got, Buffer{1});
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(source::file_size(*source, "EMPTY"), 0U);

  TempDir empty;
  auto nothing = source::open_source(empty.path());
  ASSERT_TRUE(nothing);
  // An empty folder opens without error; what is absent shows only when a file is asked for.
  EXPECT_EQ(source::file_size(*nothing, "SYSTEM.CNF"), std::nullopt);
}

TEST(DiscSourceFolder, HeadReadsStopAtTheLimit) {
  TempDir dir;
  const Buffer big = pattern(1'048'576 + 3000, 5);
  dir.write("BIG.DAT", big);
  auto source = source::open_source(dir.path());
  ASSERT_TRUE(source);
  // The limits are nothing, one byte, one byte past a full chunk, the exact file size (1,048,576 +
  // 3000 = 1,051,576) and far past the end, where the result is simply the whole file.
  for (const std::uint64_t limit : {0ULL, 1ULL, 1'048'577ULL, 1'051'576ULL, 5'000'000ULL}) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(limit, big.size()));
    EXPECT_EQ(source::read_head(*source, "big.dat", limit),
              Buffer(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(n)))
        << limit;
  }
}

TEST(DiscSourceFolder, SpecialFilesAreNeverReadFrom) {
  TempDir dir;
  fs::create_directories(dir / "IRX");
  // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never ends.
  // If the type were not checked first, this test would hang instead of failing.
  ASSERT_EQ(::mkfifo((dir / "IRX/ZRQ.IRX").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "ZERO.DAT");
  auto source = source::open_source(dir.path());
  ASSERT_TRUE(source);
  EXPECT_EQ(source::read_file(*source, "IRX/ZRQ.IRX").error().display(),
            "cannot read " + (dir / "IRX/ZRQ.IRX").string() + ": not a regular file");
  // The link is followed to judge the type, but the message names the link and not its target.
  EXPECT_EQ(source::read_file(*source, "ZERO.DAT").error().display(),
            "cannot read " + (dir / "ZERO.DAT").string() + ": not a regular file");
}

TEST(FolderListing, AnEntryThatCannotBeReadIsSkipped) {
  using source::ListStep;
  using Kind = ListStep::Kind;
  // Replays the given steps and then answers End however often it is asked, so list_names cannot
  // run past the vector.
  const auto listing = [](std::vector<ListStep> steps) {
    std::size_t at = 0;
    return source::list_names([&]() -> ListStep {
      return at < steps.size() ? steps[at++] : ListStep{Kind::End, {}};
    });
  };
  const ListStep failed{Kind::Failed, {}};
  EXPECT_EQ(listing({{Kind::Name, "A"}, failed, {Kind::Name, "B"}}),
            (std::vector<std::string>{"A", "B"}));
  // A listing that keeps failing ends instead of running on.
  std::vector<ListStep> many(source::kListFailuresInARow - 1, failed);
  // One failure fewer than the limit still lets the listing reach "C". The extra failure inserted
  // below meets the limit, so the listing ends before "C" is seen.
  many.push_back({Kind::Name, "C"});
  EXPECT_EQ(listing(many), std::vector<std::string>{"C"});
  many.insert(many.begin(), failed);
  EXPECT_EQ(listing(many), std::vector<std::string>{});

  TempDir dir;
  dir.write_text("b.txt", "");
  dir.write_text("a.txt", "");
  fs::create_directory(dir / "SUB");
  auto names = source::list_folder(dir.path());
  ASSERT_TRUE(names);
  // Sorted because the file system may list names in any order. Upper case sorts before lower
  // case, which puts SUB first.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"SUB", "a.txt", "b.txt"}));
  // A folder that cannot be listed gives nullopt, which differs from an empty list of names.
  EXPECT_EQ(source::list_folder(dir / "missing"), std::nullopt);
}

TEST(DiscSourceImage, HeadReadsStopAtTheLimit) {
  Reads reads;
  DiscSource plain = image_source(testkit::build_iso_tree(kFiles), &reads);
  const auto* entry = source::find_image_file(std::get<IsoImage>(plain.kind), "BIG.DAT");
  ASSERT_NE(entry, nullptr);
  // In a plain image sector n starts at byte n * 2048, with no framing around the data.
  const std::uint64_t at = std::uint64_t{entry->first_sector} * 2048;
  const Buffer big = pattern(600'000, 2);
  const auto head = [&](std::size_t n) { return Buffer(big.begin(), big.begin() + n); };

  EXPECT_EQ(source::read_head(plain, "BIG.DAT", 10), head(10));
  EXPECT_EQ(reads, (Reads{{at, 10}}));
  reads.clear();
  EXPECT_EQ(source::read_head(plain, "BIG.DAT", 524'289), head(524'289));
  // One byte more than 256 sectors costs a second read of exactly one byte: the limit cuts the
  // read itself, not just the result.
  EXPECT_EQ(reads, (Reads{{at, 524'288}, {at + 524'288, 1}}));
  reads.clear();
  EXPECT_EQ(source::read_head(plain, "BIG.DAT", 1'000'000), big);

  Reads raw_reads;
  DiscSource raw = image_source(
      testkit::raw_sectors(testkit::build_iso_tree(kFiles), testkit::RawMode::Mode1), &raw_reads);
  EXPECT_EQ(source::read_head(raw, "BIG.DAT", 10), head(10));
  // A raw image is read in whole 2048-byte blocks, so even 10 bytes cost a full block, which is
  // then cut. The entry found in the plain image serves here too, since wrapping the sectors does
  // not renumber them.
  EXPECT_EQ(raw_reads, (Reads{{entry->first_sector * 2352ULL + 16, 2048}}));
}

TEST(DiscSourceImage, PathsIgnoreCaseSeparatorsAndVersions) {
  Reads reads;
  DiscSource source = image_source(testkit::build_iso_tree(kFiles, "LABEL"), &reads);
  EXPECT_TRUE(source.is_image());
  EXPECT_EQ(source::volume_label(source), "LABEL");
  for (const std::string& path : kSameFile) {
    const auto* entry = source::find_image_file(std::get<IsoImage>(source.kind), path);
    ASSERT_NE(entry, nullptr) << path;
    // The stored path has lost its ";1" but keeps the disc's own case, whatever spelling was asked
    // for.
    EXPECT_EQ(entry->path, "IRX/ZRQ.IRX");
    EXPECT_EQ(source::file_size(source, path), 12U) << path;
    EXPECT_EQ(source::read_file(source, path), text_bytes("module bytes")) << path;
  }
  // A directory is not a file.
  EXPECT_EQ(source::find_image_file(std::get<IsoImage>(source.kind), "IRX"), nullptr);
  EXPECT_EQ(source::file_size(source, "IRX"), std::nullopt);
  // An image lookup finds files only, so a directory counts as absent. A folder source finds the
  // directory and reports a read error instead.
  EXPECT_EQ(source::read_file(source, "irx").error().display(), "irx is not on the disc");
}

TEST(DiscSourceImage, RawSectorsAreReadOneBlockAtATime) {
  const Buffer plain = testkit::build_iso_tree(kFiles);
  // A raw sector takes 2352 bytes. In Mode 1 the user data follows 12 sync and 4 header bytes, at
  // 16; Mode 2 Form 1 adds an 8-byte subheader, which moves it to 24.
  for (const auto& [mode, offset] :
       {std::pair{testkit::RawMode::Mode1, 16U}, std::pair{testkit::RawMode::Mode2Form1, 24U}}) {
    Reads reads;
    DiscSource source = image_source(testkit::raw_sectors(plain, mode), &reads);
    const auto* entry = source::find_image_file(std::get<IsoImage>(source.kind), "TWO.DAT");
    ASSERT_NE(entry, nullptr);
    const std::uint64_t s = entry->first_sector;
    EXPECT_EQ(source::read_file(source, "TWO.DAT"), pattern(3000, 1));
    // 3000 bytes need two blocks. The second read still asks for 2048 bytes although only 952
    // belong to the file, and the comparison above shows that the rest is dropped.
    EXPECT_EQ(reads, (Reads{{s * 2352 + offset, 2048}, {(s + 1) * 2352 + offset, 2048}}));
  }
}

TEST(DiscSourceImage, PlainChunksOf256SectorsWithProgress) {
  Reads reads;
  DiscSource source = image_source(testkit::build_iso_tree(kFiles), &reads);
  const auto* entry = source::find_image_file(std::get<IsoImage>(source.kind), "BIG.DAT");
  ASSERT_NE(entry, nullptr);
  const std::uint64_t at = std::uint64_t{entry->first_sector} * 2048;

  Buffer got;
  const Sink sink = [&](std::span<const std::uint8_t> c) -> ImportResult<> {
    got.insert(got.end(), c.begin(), c.end());
    return {};
  };
  ProgressLog log;
  ASSERT_TRUE(
      source::copy_with_progress(source, "BIG.DAT", sink, log.reporter(), 400'000, 1'000'000));
  EXPECT_EQ(got, pattern(600'000, 2));
  // The second read asks for just the remaining 600,000 - 524,288 = 75,712 bytes and is not
  // rounded up to a full sector.
  EXPECT_EQ(reads, (Reads{{at, 524'288}, {at + 524'288, 75'712}}));
  EXPECT_EQ(log.text(),
            "{\"done\":924288,\"event\":\"progress\",\"overall\":0.1386432,\"step\":\"copy\","
            "\"total\":1000000}\n"
            "{\"done\":1000000,\"event\":\"progress\",\"overall\":0.15,\"step\":\"copy\","
            "\"total\":1000000}\n");
}

TEST(DiscSourceImage, EmptyFileReadsNothing) {
  Reads reads;
  DiscSource source = image_source(testkit::build_iso_tree(kFiles), &reads);
  ProgressLog log;
  // Stricter than the folder test, which only looks at the bytes received: here the sink must not
  // be called at all, not even with an empty chunk.
  bool called = false;
  const Sink sink = [&](std::span<const std::uint8_t>) -> ImportResult<> {
    called = true;
    return {};
  };
  ASSERT_TRUE(source::read_with_progress(source, "EMPTY.DAT", sink, log.reporter(), 0));
  EXPECT_FALSE(called);
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(source::read_file(source, "EMPTY.DAT"), Buffer{});
}

// Failures of the image are ISO errors; a refused chunk is the sink's own.
TEST(DiscSourceImage, ReadFailuresAreIsoErrors) {
  // The image file ends inside BIG.DAT although the volume claims more.
  Buffer bytes = testkit::build_iso_tree(kFiles);
  // Two sectors are cut off the end. Opening must still succeed, so the shortage shows only when
  // BIG.DAT is read up to its recorded size.
  bytes.erase(bytes.end() - 4096, bytes.end());
  Reads reads;
  DiscSource source = image_source(bytes, &reads);
  EXPECT_EQ(source::read_file(source, "BIG.DAT").error().display(),
            "ISO 9660: read failed: failed to fill whole buffer");

  ProgressLog log;
  const Sink refuse = [](std::span<const std::uint8_t>) -> ImportResult<> {
    return import_error("No space left on device");
  };
  // The sink's error comes back without the "ISO 9660: " prefix, so a full target disk is not
  // reported as a bad image.
  EXPECT_EQ(
      source::read_with_progress(source, "TWO.DAT", refuse, log.reporter(), 3000).error().display(),
      "No space left on device");
  EXPECT_EQ(source::read_file(source, "TWO.DAT"), pattern(3000, 1));
}

TEST(OpenSource, ImageFilesOfEveryLayoutFromDisk) {
  TempDir dir;
  const Buffer plain = testkit::build_iso_tree(kFiles, "ON DISK");
  const std::vector<std::pair<std::string, Buffer>> images = {
      {"plain.iso", plain},
      {"mode1.bin", testkit::raw_sectors(plain, testkit::RawMode::Mode1)},
      {"mode2.img", testkit::raw_sectors(plain, testkit::RawMode::Mode2Form1)},
  };
  for (const auto& [name, bytes] : images) {
    auto source = source::open_source(dir.write(name, bytes));
    ASSERT_TRUE(source) << name << ": " << source.error().display();
    EXPECT_EQ(source::volume_label(*source), "ON DISK");
    // These paths still carry ";1", so each lookup also goes through the dropping of versions.
    for (const testkit::IsoFile& f : kFiles) {
      EXPECT_EQ(source::read_file(*source, f.path), f.content) << name << " " << f.path;
    }
  }
}

TEST(OpenSource, Failures) {
  TempDir dir;
  EXPECT_EQ(source::open_source(dir / "missing.iso").error().display(),
            "cannot open " + (dir / "missing.iso").string() + ": No such file or directory");
  const std::string no_pvd =
      "ISO 9660: no primary volume descriptor at sector 16 (not an ISO 9660 image or disc)";
  // Any regular file is tried as an image, whatever its extension, so a text file fails on its
  // content.
  EXPECT_EQ(source::open_source(dir.write_text("notes.txt", "just text\n")).error().display(),
            no_pvd);
  // 37,000 bytes reach past sector 16 of a plain image (32,768 to 34,815), so here the sector
  // exists but holds no descriptor. The text file above ends long before it; both give the same
  // message.
  EXPECT_EQ(source::open_source(dir.write("zeros.iso", Buffer(37'000, 0))).error().display(),
            no_pvd);
  // Neither a FIFO, a character device nor a socket is opened for reading as
  // an image (a block device is: a disc in its drive).
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(source::open_source(dir / "fifo").error().display(),
            "cannot open " + (dir / "fifo").string() + ": not a regular file");
  EXPECT_EQ(source::open_source("/dev/zero").error().display(),
            "cannot open /dev/zero: not a regular file");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "socket").string();
  // sun_path is a small fixed array. Strictly less leaves room for the closing zero, which copy()
  // does not write and the zeroed struct supplies. A very long temporary folder path stops the
  // test here.
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  socket_path.copy(address.sun_path, socket_path.size());
  // Binding is what creates the socket file in the folder; the test never listens or connects.
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_EQ(source::open_source(dir / "socket").error().display(),
            "cannot open " + socket_path + ": not a regular file");
  ::close(listening);
}

}  // namespace
}  // namespace zef::install
