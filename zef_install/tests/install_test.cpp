/*
 * Runs installs from a small sample disc into temporary folders and checks the files left behind,
 * the event stream and the exact error text. A test builds a Fixture, alters the disc on disk, the
 * in-memory profile and catalog, or the file operations in `env`, and then calls run(), which
 * writes the reference files and installs. New data is built in `.zef-import-<pid>`, an existing
 * `data` is parked as `.zef-old-<pid>`, and renames put the new folder in place. The flush and
 * rename hooks in `env` let tests watch those moves or make them fail, and clean_up deals with
 * folders that an earlier run left.
 */
#include "zef/install/install.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "zef/base/file_io.hpp"
#include "zef/base/sha256.hpp"
#include "zef/base/text.hpp"
#include "zef/formats/elf.hpp"
#include "zef/formats/wad.hpp"
#include "zef/install/maintenance.hpp"
#include "zef/testkit/captured_stream.hpp"
#include "zef/testkit/sample_disc.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/iso_builder.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::TempDir;
using Buffer = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Turns raw bytes into a string so they compare directly with the file contents that tree()
// yields.
std::string text(const Buffer& b) {
  return std::string(b.begin(), b.end());
}

// Digest and size both come from `content`, so a record always agrees with the bytes passed in.
// Tests get a mismatch by changing the disc file or the record afterwards, but not both.
json record(std::string_view path, const Buffer& content, std::string_view use) {
  return {{"path", path}, {"sha256", sha256_hex(content)}, {"size", content.size()}, {"use", use}};
}

using testkit::names_in;
// Maps paths relative to the given folder, such as "data/old.txt", to file contents, so one
// comparison covers names, contents and unexpected extra files.
const auto& tree = testkit::file_tree;

// The install runs inside the test process, so this id is also the suffix of the working folders
// it makes.
const std::string kPid = std::to_string(::getpid());

// The sample disc as a folder, reference files describing it, and DEST.
struct Fixture {
  TempDir dir;
  testkit::SampleDisc disc = testkit::sample_disc();
  // Reference data stays in memory until write_reference() runs, so a test can edit it as JSON
  // first. Edits made after that call don't reach the install.
  json profile;
  json catalog;

  testkit::CapturedStream events;
  std::chrono::steady_clock::time_point now{};
  // The clock moves on 200 ms at each reading, so event timing doesn't depend on the machine's
  // speed. The callback holds `this`, so a copied Fixture would still advance the first one's
  // clock; `events` and `now` are declared earlier because `env` uses them.
  InstallEnv env{events.get(), [this] { return now += 200ms; }, InstallFileSystem::system()};

  Fixture() {
    testkit::write_disc_folder(disc, dir / "disc");
    json files = json::array();
    // The order matters: the copy step is expected to report files in this sequence, and
    // CopyStopsOneBytePastTheDeclaredSize relies on MPEG2/END.PSS being the last "copy" entry.
    // "extract" marks the archive, which is unpacked and not copied; a "check" file is not
    // installed.
    for (const auto& [path, use] :
         std::vector<std::pair<std::string, std::string>>{{"SLUS_391.58", "copy"},
                                                          {"WAD.BIN", "extract"},
                                                          {"IRX/ZRQ.IRX", "copy"},
                                                          {"MPEG/INTRO.PSS", "copy"},
                                                          {"MPEG2/END.PSS", "copy"},
                                                          {"SYSTEM.CNF", "check"}}) {
      files.push_back(record(path, disc.file(path).bytes, use));
    }
    profile = {{"title", "Sample"}, {"files", files}};
    catalog = *main::archive_catalog(json::parse(testkit::catalog_input_json(disc)));
  }

  // Returns a reference into `profile`, so assigning to it changes what write_reference() saves.
  // Adding to the files array can invalidate that reference.
  json& profile_record(std::string_view path) {
    for (json& r : profile["files"]) {
      if (r["path"] == path) return r;
    }
    // A mistyped path stops the test here; otherwise it would go on with an unchanged profile and
    // test nothing.
    throw std::logic_error("no profile record " + std::string(path));
  }
  const Buffer& content(std::string_view path) const { return disc.file(path).bytes; }

  fs::path dest() const { return dir / "dest"; }
  fs::path data() const { return dest() / "data"; }
  // Needed for messages that name a file in the working folder, since those contain the temporary
  // folder and the process id.
  fs::path staging() const { return dest() / (".zef-import-" + kPid); }

  void write_reference() const {
    // The first test compares the installed copies with these same dump(2) and dump() strings, so
    // the formatting here and there must stay equal.
    dir.write_text("import/supported-disc.json", profile.dump(2));
    dir.write_text("import/catalog.json", catalog.dump());
  }

  ImportResult<> install(const fs::path& disc_path) {
    auto source = source::open_source(disc_path);
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a result cannot do.
    EXPECT_TRUE(source);
    return install::run_install(*source, dest(), dir / "import", env);
  }
  ImportResult<> install() { return install(dir / "disc"); }

  // The disc file's bytes replaced, in the folder and for write_image.
  void replace_file(std::string_view path, const Buffer& bytes) {
    // Both copies change so that a folder install and an image install see the same bytes. The
    // profile record keeps the old digest and size unless the test replaces it too.
    for (auto& file : disc.files) {
      if (file.path == path) file.bytes = bytes;
    }
    dir.write("disc/" + std::string(path), bytes);
  }

  // The disc as a plain image file.
  fs::path write_image() const {
    std::vector<testkit::IsoFile> files;
    // The ";1" is the ISO 9660 file version suffix. The image is built from `disc.files`, so a
    // change written straight into the disc folder does not appear in it.
    for (const auto& file : disc.files) files.push_back({file.path + ";1", file.bytes});
    return dir.write("disc.iso", testkit::build_iso_tree(files));
  }

  ImportResult<> run() {
    // Saves the current profile and catalog again, so a test that removes or damages a reference
    // file on disk must call install() instead.
    write_reference();
    return install();
  }

  std::vector<json> event_list() const {
    std::vector<json> list;
    std::istringstream lines(events.text());
    // One JSON object is expected per line; a malformed line makes parse throw and so fails the
    // test.
    for (std::string line; std::getline(lines, line);) list.push_back(json::parse(line));
    return list;
  }

  // A data folder from an earlier install.
  void previous_data() const { dir.write_text("dest/data/old.txt", "previous data"); }
};

json progress(std::string_view step, std::uint64_t done, std::uint64_t total, double overall) {
  return {{"event", "progress"},
          {"step", step},
          {"done", done},
          {"total", total},
          {"overall", overall}};
}

// Where a step's progress bar stands after `done` of `total`.
double share(double low, double high, std::uint64_t done, std::uint64_t total) {
  // Maps a step's own progress onto its slice of the whole bar: 50 of 200 in the slice 0.15 to
  // 0.40 gives 0.15 + 0.25 * 0.25 = 0.2125. Results are compared exactly, so reordering the
  // arithmetic can break the match in the last bit. `total` must not be zero.
  return low + (high - low) * static_cast<double>(done) / static_cast<double>(total);
}

json step(std::string_view id, std::string_view title) {
  return {{"event", "step"}, {"step", id}, {"title", title}};
}

TEST(Install, WritesTheDataFolderAndReportsEachStep) {
  Fixture f;
  const ImportResult<> result = f.run();
  ASSERT_TRUE(result) << result.error().display();

  const std::map<std::string, std::string> files = tree(f.data());
  const std::vector<std::string> copied = {"SLUS_391.58", "IRX/ZRQ.IRX", "MPEG/INTRO.PSS",
                                           "MPEG2/END.PSS"};
  for (const std::string& path : copied) {
    EXPECT_EQ(files.at("disc/" + path), text(f.content(path))) << path;
  }
  for (std::size_t i = 0; i < f.disc.wad_entries.size(); ++i) {
    // The file name is worked out from the index and path hash alone; the other fields keep their
    // defaults.
    formats::WadEntry entry;
    entry.index = static_cast<std::uint32_t>(i);
    entry.path_hash = f.disc.wad_entries[i].path_hash;
    EXPECT_EQ(files.at("wad/" + formats::wad::entry_file_name(entry)),
              text(f.disc.wad_entries[i].content));
  }
  EXPECT_EQ(files.at("supported-disc.json"), f.profile.dump(2));
  EXPECT_EQ(files.at("catalog.json"), f.catalog.dump());
  EXPECT_TRUE(files.contains("wad/manifest.json"));
  EXPECT_TRUE(files.contains("config.json"));
  EXPECT_FALSE(files.contains("disc/WAD.BIN"));
  EXPECT_FALSE(files.contains("disc/SYSTEM.CNF"));
  // The four extra files are the two reference files, the archive manifest and config.json. An
  // exact count also catches stray files not named above.
  EXPECT_EQ(files.size(), copied.size() + f.disc.wad_entries.size() + 4);
  // Only `data` may remain, so neither the staging folder nor a backup outlives a successful run.
  EXPECT_EQ(names_in(f.dest()), std::vector<std::string>{"data"});

  // The clock lets every progress event through.
  std::vector<json> expected = {
      step("identify", "Checking the disc"),
      {{"event", "log"}, {"message", "Sample (SLUS_391.58, NTSC-U) \u2014 supported"}},
      step("copy", "Copying the game's files")};
  // Counts the copied files only; the archive has its own step and the checked file adds nothing
  // to the bar.
  std::uint64_t copy_total = 0;
  for (const std::string& path : copied) copy_total += f.content(path).size();
  std::uint64_t done = 0;
  for (const std::string& path : copied) {
    // The count runs on across files, and each sample file is expected to give a single event.
    done += f.content(path).size();
    expected.push_back(progress("copy", done, copy_total, share(0.0, 0.15, done, copy_total)));
  }
  expected.push_back(step("read", "Reading the game archive"));
  const std::uint64_t archive = f.content("WAD.BIN").size();
  for (std::uint64_t read = 0; read < archive;) {
    // The archive is read in 1 MiB pieces with a shorter last one: 2,500,000 bytes would give
    // 1,048,576, then 2,097,152, then 2,500,000. An exact multiple brings no extra event at the
    // end.
    read = std::min<std::uint64_t>(read + 1'048'576, archive);
    expected.push_back(progress("read", read, archive, share(0.15, 0.40, read, archive)));
  }
  expected.push_back(step("extract", "Extracting the game data"));
  const std::uint64_t count = f.disc.wad_entries.size();
  for (std::uint64_t k = 1; k <= count; ++k) {
    expected.push_back(progress("extract", k, count, share(0.40, 0.95, k, count)));
  }
  expected.push_back(step("config", "Configuring the game"));
  expected.push_back(progress("config", 1, 1, 1.0));
  expected.push_back({{"event", "done"}, {"data", f.data().string()}});
  EXPECT_EQ(f.event_list(), expected);
}

TEST(Install, ReinstallReplacesThePreviousData) {
  Fixture f;
  f.previous_data();
  ASSERT_TRUE(f.run());
  // The old file must be gone because the folder is replaced as a whole, not merged with the new
  // data.
  EXPECT_FALSE(fs::exists(f.data() / "old.txt"));
  EXPECT_TRUE(fs::exists(f.data() / "disc" / "SLUS_391.58"));
  EXPECT_EQ(names_in(f.dest()), std::vector<std::string>{"data"});
}

// Each case breaks one thing on top of an existing installation. Whatever step fails, from the
// disc check to the configuration, the old data must survive unchanged, the staging folder must be
// gone and the last event must not be "done".
TEST(Install, FailuresLeaveThePreviousDataAndNoWorkingFolder) {
  struct Case {
    std::string name;
    std::function<void(Fixture&)> change;
    // A function rather than a string, because some messages contain the temporary path of the
    // case's own Fixture.
    std::function<std::string(const Fixture&)> message;
  };
  const auto fixed = [](std::string m) { return [m](const Fixture&) { return m; }; };
  const std::string differs = " differs from the supported disc's (a damaged disc or image?)";
  // The size limit case raises only the declared size, to 1 GiB plus one byte, while the real
  // archive stays small, so the refusal must come from the declared figure. The catalog cases
  // leave the disc intact, yet a wrong or absent source digest gives the same message as a damaged
  // archive.
  const std::vector<Case> cases = {
      {"another game",
       [](Fixture& f) { f.dir.write_text("disc/SYSTEM.CNF", "BOOT2 = cdrom0:\\OTHER.ELF;1\n"); },
       fixed("This is a different PlayStation 2 game (OTHER.ELF), not Sample (SLUS_391.58).")},
      {"damaged copy file",
       [](Fixture& f) {
         Buffer movie = f.content("MPEG2/END.PSS");
         // One flipped bit leaves the size right, so only the digest can reveal the damage. The
         // record still describes the original bytes.
         movie[100] ^= 1;
         f.dir.write("disc/MPEG2/END.PSS", movie);
       },
       fixed("MPEG2/END.PSS" + differs)},
      {"copy path listed twice",
       [](Fixture& f) {
         // The repeated record is correct in itself; the failure comes from writing the same
         // staging file twice, which must not overwrite the first copy.
         f.profile["files"].push_back(
             record("MPEG/INTRO.PSS", f.content("MPEG/INTRO.PSS"), "copy"));
       },
       [](const Fixture& f) {
         return "cannot write " + (f.staging() / "disc" / "MPEG" / "INTRO.PSS").string() +
                ": File exists";
       }},
      {"no archive", [](Fixture& f) { f.profile_record("WAD.BIN")["use"] = "check"; },
       fixed("supported-disc.json lists no archive")},
      {"damaged archive",
       [](Fixture& f) {
         Buffer archive = f.content("WAD.BIN");
         archive.back() ^= 1;
         f.dir.write("disc/WAD.BIN", archive);
       },
       fixed("WAD.BIN" + differs)},
      {"catalog of another archive",
       [](Fixture& f) { f.catalog["source_sha256"] = sha256_hex(testkit::text_bytes("other")); },
       fixed("WAD.BIN" + differs)},
      {"catalog without source digest", [](Fixture& f) { f.catalog.erase("source_sha256"); },
       fixed("WAD.BIN" + differs)},
      {"catalog one entry short", [](Fixture& f) { f.catalog["entries"].erase(1); },
       fixed("the catalog does not describe this archive")},
      {"entry decodes differently",
       [](Fixture& f) { f.catalog["entries"][1]["decoded_sha256"] = sha256_hex(testkit::text_bytes("x")); },
       fixed("archive entry 1 decodes differently from the supported disc's")},
      {"archive above the size limit",
       [](Fixture& f) { f.profile_record("WAD.BIN")["size"] = 0x4000'0001; },
       fixed("WAD.BIN: archive size limit exceeded")},
      {"configuration fails",
       [](Fixture& f) {
         f.dir.write_text("disc/SLUS_391.58", "not an executable");
         // The record is changed along with the file so that the copy step accepts it and the
         // failure comes later, when the executable is parsed. The expected text is taken from the
         // parser itself.
         f.profile_record("SLUS_391.58") =
             record("SLUS_391.58", testkit::text_bytes("not an executable"), "copy");
       },
       fixed(formats::elf::parse(testkit::text_bytes("not an executable")).error().display())},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.previous_data();
    // Must come before run(), which is what saves the profile and catalog to disk.
    c.change(f);
    const ImportResult<> result = f.run();
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().display(), c.message(f)) << c.name;
    EXPECT_EQ(names_in(f.dest()), std::vector<std::string>{"data"}) << c.name;
    EXPECT_EQ(tree(f.data()), (std::map<std::string, std::string>{{"old.txt", "previous data"}}))
        << c.name;
    EXPECT_NE(f.event_list().back()["event"], "done") << c.name;
  }
}

TEST(Install, ArchiveReadStopsWhenMoreArrivesThanDeclared) {
  Fixture f;
  constexpr std::size_t kRead = 1'048'576;
  f.dir.write("disc/WAD.BIN", Buffer(3 * kRead, 7));
  // The file holds 3 MiB but 1,048,577 bytes are declared. The first 1 MiB fits and is reported;
  // the next data passes the declared size, so the read ends without a second progress event.
  f.profile_record("WAD.BIN")["size"] = kRead + 1;
  const ImportResult<> result = f.run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(),
            "WAD.BIN differs from the supported disc's (a damaged disc or image?)");
  std::vector<std::uint64_t> read;
  for (const json& e : f.event_list()) {
    if (e["event"] == "progress" && e["step"] == "read") read.push_back(e["done"]);
  }
  EXPECT_EQ(read, std::vector<std::uint64_t>{kRead});
}

// Cleaning up or replacing these folders would delete the disc being read, so the install must
// refuse first. The unchanged tree and empty event stream show that it does so before cleaning up
// and before the first step.
TEST(Install, SourceInsideAFolderThatTheRunReplacesFailsBeforeDestChanges) {
  struct Case {
    std::string name;
    fs::path disc;         // where the disc's files are, under dest
    fs::path opened;       // the path given as SOURCE, under the test folder
    fs::path guarded;      // the folder named in the error, under dest
  };
  const std::vector<Case> cases = {
      {"copy in data", "data/copy", "dest/data/copy", "data"},
      {"data itself", "data", "dest/data", "data"},
      {"parked copy", ".zef-old-77/copy", "dest/.zef-old-77/copy", ".zef-old-77"},
      {"staging of an earlier run", ".zef-import-77/copy", "dest/.zef-import-77/copy",
       ".zef-import-77"},
      {"link to the copy in data", "data/copy", "link", "data"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.previous_data();
    testkit::write_disc_folder(f.disc, f.dest() / c.disc);
    // Made in each case, though only the last one opens it; in others its target may not exist.
    // The link lies outside dest, so only resolving it shows that the disc is inside `data`, while
    // the message still shows the path as given.
    fs::create_directory_symlink(f.dest() / "data" / "copy", f.dir / "link");
    f.write_reference();
    const auto before = tree(f.dest());
    auto source = source::open_source(f.dir.path() / c.opened);
    ASSERT_TRUE(source) << c.name;
    const ImportResult<> result = install::run_install(*source, f.dest(), f.dir / "import", f.env);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().display(),
              "the disc " + (f.dir.path() / c.opened).string() + " lies inside " +
                  (f.dest() / c.guarded).string() +
                  ", which the install replaces; move or copy it elsewhere first")
        << c.name;
    EXPECT_EQ(tree(f.dest()), before) << c.name;
    EXPECT_EQ(f.events.text(), "") << c.name;
  }
}

TEST(Install, SourceBesideTheDataFolderInstalls) {
  Fixture f;
  // "database" begins with "data", so a plain text prefix test would wrongly refuse this source;
  // whole path components have to be compared.
  testkit::write_disc_folder(f.disc, f.dest() / "database");
  f.write_reference();
  auto source = source::open_source(f.dest() / "database");
  ASSERT_TRUE(source);
  ASSERT_TRUE(install::run_install(*source, f.dest(), f.dir / "import", f.env));
  EXPECT_TRUE(fs::exists(f.dest() / "database" / "WAD.BIN"));
}

// The largest "done" of the copy step's progress events.
std::uint64_t copied_at_most(const std::vector<json>& events) {
  std::uint64_t most = 0;
  for (const json& e : events) {
    if (e["event"] == "progress" && e["step"] == "copy") most = std::max<std::uint64_t>(most, e["done"]);
  }
  return most;
}

TEST(Install, CopyStopsOneBytePastTheDeclaredSize) {
  for (const bool image : {false, true}) {
    Fixture f;
    // Read before replace_file(), after which content() returns the longer bytes.
    const std::uint64_t declared = f.content("MPEG2/END.PSS").size();
    std::uint64_t before = 0;
    for (const char* path : {"SLUS_391.58", "IRX/ZRQ.IRX", "MPEG/INTRO.PSS"}) {
      before += f.content(path).size();
    }
    f.replace_file("MPEG2/END.PSS", Buffer(3 * 1'048'576, 7));
    f.write_reference();
    const ImportResult<> result = f.install(image ? f.write_image() : f.dir / "disc");
    ASSERT_FALSE(result) << image;
    EXPECT_EQ(result.error().display(),
              "MPEG2/END.PSS differs from the supported disc's (a damaged disc or image?)")
        << image;
    // One byte beyond the declared size is enough to prove the file too long, so the rest of the 3
    // MiB is not copied. With 300 bytes copied before it and 100 declared, the highest count would
    // be 401.
    EXPECT_EQ(copied_at_most(f.event_list()), before + declared + 1) << image;
  }
}

#ifndef _WIN32
// File size limits are POSIX's.
// Files of this process may grow to `bytes` while it lives; a write past
// that fails with "File too large".
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG instead.
    // This is done before the limit drops so that no write can meet the default action.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    // Restored after the limit, so the signal's old action is not back in force while the low
    // limit still applies.
    std::signal(SIGXFSZ, previous_);
  }
  // The limit and the signal action belong to the whole process, so a copy would restore them a
  // second time, possibly too early.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(Install, WriteFailureNamesTheFileWritten) {
  // 1,052,672 bytes. The loop below checks that the sample files other than the archive are
  // smaller, so only the 3,145,728-byte movie can hit the limit during the copy step.
  constexpr std::size_t kLimit = 1'048'576 + 4096;
  for (const bool image : {false, true}) {
    Fixture f;
    for (const auto& file : f.disc.files) {
      if (file.path != "WAD.BIN") {
        ASSERT_LT(file.bytes.size(), kLimit) << file.path;
      }
    }
    const Buffer movie(3 * 1'048'576, 7);
    f.replace_file("MPEG2/END.PSS", movie);
    // Size and digest match the new movie, which leaves the failed write as the only reason to
    // stop.
    f.profile_record("MPEG2/END.PSS") = record("MPEG2/END.PSS", movie, "copy");
    f.write_reference();
    // The image is larger than the limit, so it has to be written before the limit is set.
    const fs::path disc = image ? f.write_image() : f.dir / "disc";
    ImportResult<> result;
    {
      // The inner scope lifts the limit before the checks run, so it affects only the install.
      const FileSizeLimit limit(kLimit);
      result = f.install(disc);
    }
    ASSERT_FALSE(result) << image;
    EXPECT_EQ(result.error().display(), "cannot write " +
                                            (f.staging() / "disc" / "MPEG2" / "END.PSS").string() +
                                            ": File too large")
        << image;
  }
}
#endif

TEST(Install, ProfilePathsOutsideTheDataFolderFailBeforeAnythingIsWritten) {
  // Covers absolute paths, "..", backslashes, a drive prefix, an embedded NUL, the empty path, and
  // empty or "." components. The NUL case gives its length explicitly because a plain literal
  // would end at "A".
  const std::vector<std::string> paths = {
      "/etc/passwd",          "../escape", "MOVIE/../../escape", "MOVIE\\A.PSS", "C:A.PSS",
      std::string("A\0B", 3), "",          "MOVIE//A.PSS",       "./A.PSS",      "MOVIE/",
  };
  for (const std::string& path : paths) {
    Fixture f;
    // The content matches its digest and size, so the path alone is what makes the record
    // unacceptable.
    f.profile["files"].push_back(record(path, f.content("MPEG2/END.PSS"), "copy"));
    const ImportResult<> result = f.run();
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().display(),
              "supported-disc.json lists a file outside the data folder: " + debug_quoted(path));
    // The whole list is checked before dest is created and before the first event, although the
    // bad record is the last one.
    EXPECT_FALSE(fs::exists(f.dest())) << path;
    EXPECT_EQ(f.events.text(), "") << path;
  }
}

TEST(Install, ReferenceFilesThatCannotBeReadFailBeforeDestIsMade) {
  for (const std::string name : {"supported-disc.json", "catalog.json"}) {
    Fixture f;
    f.write_reference();
    fs::remove(f.dir / "import" / name);
    // install() and not run(), which would write the removed file again.
    const ImportResult<> result = f.install();
    ASSERT_FALSE(result) << name;
    // The message for the catalog shows the bare file name, while the one for the profile shows
    // the full path.
    const std::string shown = name == "catalog.json" ? name : (f.dir / "import" / name).string();
    EXPECT_EQ(result.error().display(), shown + ": No such file or directory");
    EXPECT_FALSE(fs::exists(f.dest())) << name;
  }
}

// Drops the process id so that moves can be named in the tests: ".zef-old-1234" becomes "backup".
// Other names come back unchanged.
std::string kind_of(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name == "data") return "data";
  if (name.starts_with(".zef-import-")) return "staging";
  if (name.starts_with(".zef-old-")) return "backup";
  return name;
}

// A rename that fails with EIO for the listed moves ("staging>data" ...).
InstallFileSystem::Rename failing_rename(std::vector<std::string> moves) {
  // The list is captured by value because the returned function outlives this call. A listed move
  // fails without touching either folder; the rest are real renames.
  return [moves](const fs::path& from, const fs::path& to) -> std::expected<void, std::string> {
    const std::string move = kind_of(from) + ">" + kind_of(to);
    if (std::find(moves.begin(), moves.end(), move) != moves.end()) {
      return std::unexpected(system_text(EIO));
    }
    return rename_path(from, to);
  };
}

// Swapping folders takes up to three renames: data to backup, staging to data, and backup to data
// if the second fails. The cases fail the second, the second and third, and the first, then the
// second with nothing to restore. If even the restore fails, the old data stays in the backup
// folder and the message says where.
TEST(Install, FailedMoveIntoPlaceKeepsThePreviousData) {
  struct Case {
    bool previous;
    std::vector<std::string> failing;
    std::function<std::string(const Fixture&)> message;
    std::map<std::string, std::string> dest;
  };
  const std::string old = "previous data";
  const std::string backup = ".zef-old-" + kPid;
  const auto new_data = [](const Fixture& f) {
    return "cannot move the new data into place (" + f.data().string() + "): Input/output error";
  };
  const std::vector<Case> cases = {
      {true, {"staging>data"}, new_data, {{"data/old.txt", old}}},
      {true,
       {"staging>data", "backup>data"},
       [&](const Fixture& f) {
         return new_data(f) + "; the previous data is kept in " + (f.dest() / backup).string();
       },
       {{backup + "/old.txt", old}}},
      {true,
       {"data>backup"},
       [](const Fixture& f) {
         return "cannot move the previous installation's data aside (" + f.data().string() +
                "): Input/output error";
       },
       {{"data/old.txt", old}}},
      {false, {"staging>data"}, new_data, {}},
  };
  for (const Case& c : cases) {
    const std::string name = ::testing::PrintToString(c.failing) + (c.previous ? " over data" : "");
    Fixture f;
    if (c.previous) f.previous_data();
    f.env.files.rename = failing_rename(c.failing);
    const ImportResult<> result = f.run();
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().display(), c.message(f)) << name;
    // Comparing the whole tree also shows that no staged file is left, whichever move failed.
    EXPECT_EQ(tree(f.dest()), c.dest) << name;
    EXPECT_NE(f.event_list().back()["event"], "done") << name;
  }
}

TEST(Install, EveryFileReachesTheDiskBeforeTheMoveAndDoneComesAfterIt) {
  Fixture f;
  std::vector<fs::path> flushed;
  std::vector<std::string> unflushed_at_move;
  std::string events_at_move;
  // Records the path and still does the real flush, so the install behaves as usual.
  f.env.files.flush = [&](const fs::path& file) {
    flushed.push_back(file);
    return InstallFileSystem::system().flush(file);
  };
  f.env.files.rename = [&](const fs::path& from, const fs::path& to) {
    if (kind_of(from) == "staging") {
      // At the moment of the move, each file in staging must already have been flushed under its
      // staging path; those that were not are collected by name.
      for (const auto& [file, content] : tree(from)) {
        if (std::find(flushed.begin(), flushed.end(), from / file) == flushed.end()) {
          unflushed_at_move.push_back(file);
        }
      }
      events_at_move = f.events.text();
    }
    return rename_path(from, to);
  };
  ASSERT_TRUE(f.run());
  EXPECT_EQ(unflushed_at_move, std::vector<std::string>{});
  // Guards against an empty pass: the list of unflushed files would also be empty if hardly any
  // files had been there to check.
  EXPECT_GE(flushed.size(), 6u);
  // "done" tells the reader that the data is in place, so it must not appear while the move is
  // still to come.
  EXPECT_EQ(events_at_move.find("\"event\":\"done\""), std::string::npos);
  EXPECT_EQ(f.event_list().back()["event"], "done");
}

// When `data` exists, both kinds of leftover are deleted. Without it the newest parked folder
// becomes `data` and older ones go. Parked data that cannot be renamed back is kept, since it may
// be the only copy.
TEST(CleanUp, RemovesWorkingFoldersAndRestoresParkedData) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> made;  // files, made in order
    bool restore_fails;
    std::map<std::string, std::string> left;
  };
  const std::vector<Case> cases = {
      {"data with leftovers",
       {{"data/a.txt", "data"}, {".zef-import-77/x", "staged"}, {".zef-old-77/y", "parked"}},
       false,
       {{"data/a.txt", "data"}}},
      {"parked data without data",
       {{".zef-old-9/v.txt", "older"}, {".zef-old-10/v.txt", "newer"}, {".zef-import-9/x", "s"}},
       false,
       {{"data/v.txt", "newer"}}},
      {"staging alone", {{".zef-import-5/x", "staged"}}, false, {}},
      {"parked data that cannot be renamed back",
       {{".zef-old-3/v.txt", "only copy"}},
       true,
       {{".zef-old-3/v.txt", "only copy"}}},
  };
  for (const Case& c : cases) {
    TempDir dest;
    for (const auto& [file, content] : c.made) {
      dest.write_text(file, content);
      // Keeps the folders' timestamps apart so that one is clearly newer. In the second case
      // ".zef-old-9" is older but sorts after ".zef-old-10" as text, so taking the last name would
      // restore the wrong data.
      std::this_thread::sleep_for(20ms);
    }
    InstallFileSystem files = InstallFileSystem::system();
    if (c.restore_fails) files.rename = failing_rename({"backup>data"});
    install::clean_up(dest.path(), files);
    EXPECT_EQ(tree(dest.path()), c.left) << c.name;
  }
}

TEST(Install, CleanUpComesBeforeTheDiscCheck) {
  for (const bool with_data : {true, false}) {
    Fixture f;
    if (with_data) f.previous_data();
    f.dir.write_text("dest/.zef-old-77/old.txt", "parked data");
    f.dir.write_text("dest/.zef-import-77/x", "staged");
    // Without a boot line the disc check fails, so whatever happened to the leftovers must have
    // happened before it.
    f.dir.write_text("disc/SYSTEM.CNF", "no boot line");
    ASSERT_FALSE(f.run());
    // Only the opening step event appears; the run ends before the game is reported as supported.
    EXPECT_EQ(f.event_list().size(), 1u);
    // An existing `data` wins and the parked folder is deleted; without one, the parked data is
    // moved back and survives the failed install.
    const std::string kept = with_data ? "previous data" : "parked data";
    EXPECT_EQ(tree(f.dest()), (std::map<std::string, std::string>{{"data/old.txt", kept}}));
  }
}

}  // namespace
}  // namespace zef::install
