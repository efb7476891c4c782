#include "zef/install/install.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zef/base/file_io.hpp"
#include "zef/base/sha256.hpp"
#include "zef/base/text.hpp"
#include "zef/testkit/captured_stream.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/wad_writer.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::TempDir;
using Buffer = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

Buffer bytes(std::string_view s) {
  return Buffer(s.begin(), s.end());
}

std::string text(const Buffer& b) {
  return std::string(b.begin(), b.end());
}

json record(std::string_view path, const Buffer& content, std::string_view use) {
  return {{"path", path}, {"sha256", sha256_hex(content)}, {"size", content.size()}, {"use", use}};
}

// Every file under the folder, by relative path, with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = testkit::read_text(entry.path());
    }
  }
  return files;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kPid = std::to_string(::getpid());

// A disc folder, the reference files describing it, and DEST.
struct Fixture {
  TempDir dir;
  Buffer executable = bytes("executable bytes");
  Buffer movie = bytes(std::string(3000, 'm'));
  std::vector<Buffer> entries = {bytes(std::string(5000, 'e') + "tail"), bytes("stored entry")};
  Buffer archive;
  json profile;
  json catalog;

  testkit::CapturedStream events;
  std::chrono::steady_clock::time_point now{};
  InstallEnv env{events.get(), [this] { return now += 200ms; }, InstallFileSystem::system()};

  Fixture() {
    archive = testkit::WadWriter().compressed(0x10, entries[0]).stored(0x2f, entries[1]).build();
    dir.write_text("disc/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_391.58;1\r\n");
    dir.write("disc/SLUS_391.58", executable);
    dir.write("disc/MOVIE/A.PSS", movie);
    dir.write("disc/WAD.BIN", archive);
    dir.write_text("disc/NOTE.TXT", "presence only");
    profile = {{"title", "Sample"},
               {"files",
                {record("SLUS_391.58", executable, "copy"), record("MOVIE/A.PSS", movie, "copy"),
                 record("WAD.BIN", archive, "extract"),
                 record("NOTE.TXT", bytes("presence only"), "check")}}};
    json list = json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      list.push_back({{"index", i}, {"decoded_sha256", sha256_hex(entries[i])}});
    }
    catalog = {{"source_sha256", sha256_hex(archive)}, {"entries", list}};
  }

  fs::path dest() const { return dir / "dest"; }
  fs::path data() const { return dest() / "data"; }
  fs::path staging() const { return dest() / (".zef-import-" + kPid); }

  void write_reference() const {
    dir.write_text("import/supported-disc.json", profile.dump(2));
    dir.write_text("import/catalog.json", catalog.dump());
  }

  ImportResult<> install() {
    auto source = source::open_source(dir / "disc");
    EXPECT_TRUE(source);
    return install::run_install(*source, dest(), dir / "import", env);
  }

  ImportResult<> run() {
    write_reference();
    return install();
  }

  std::vector<json> event_list() const {
    std::vector<json> list;
    std::istringstream lines(events.text());
    for (std::string line; std::getline(lines, line);) list.push_back(json::parse(line));
    return list;
  }

  // A data folder from an earlier install.
  void previous_data() const { dir.write_text("dest/data/old.txt", "previous data"); }
};

TEST(Install, WritesTheDataFolderAndReportsEachStep) {
  Fixture f;
  const ImportResult<> result = f.run();
  ASSERT_TRUE(result) << result.error().display();

  const std::map<std::string, std::string> files = tree(f.data());
  EXPECT_EQ(files.at("disc/SLUS_391.58"), text(f.executable));
  EXPECT_EQ(files.at("disc/MOVIE/A.PSS"), text(f.movie));
  EXPECT_EQ(files.at("wad/000000-00000010.dat"), text(f.entries[0]));
  EXPECT_EQ(files.at("wad/000001-0000002f.dat"), text(f.entries[1]));
  EXPECT_EQ(files.at("supported-disc.json"), f.profile.dump(2));
  EXPECT_EQ(files.at("catalog.json"), f.catalog.dump());
  EXPECT_TRUE(files.contains("wad/manifest.json"));
  EXPECT_FALSE(files.contains("disc/WAD.BIN"));
  EXPECT_FALSE(files.contains("disc/NOTE.TXT"));
  EXPECT_EQ(names_in(f.dest()), std::vector<std::string>{"data"});

  const std::uint64_t copy_total = f.executable.size() + f.movie.size();
  const std::vector<json> expected = {
      {{"event", "step"}, {"step", "identify"}, {"title", "Checking the disc"}},
      {{"event", "log"}, {"message", "Sample (SLUS_391.58, NTSC-U) \u2014 supported"}},
      {{"event", "step"}, {"step", "copy"}, {"title", "Copying the game's files"}},
      {{"event", "progress"},
       {"step", "copy"},
       {"done", f.executable.size()},
       {"total", copy_total},
       {"overall", 0.15 * static_cast<double>(f.executable.size()) / copy_total}},
      {{"event", "progress"},
       {"step", "copy"},
       {"done", copy_total},
       {"total", copy_total},
       {"overall", 0.15}},
      {{"event", "step"}, {"step", "read"}, {"title", "Reading the game archive"}},
      {{"event", "progress"},
       {"step", "read"},
       {"done", f.archive.size()},
       {"total", f.archive.size()},
       {"overall", 0.4}},
      {{"event", "step"}, {"step", "extract"}, {"title", "Extracting the game data"}},
      {{"event", "progress"},
       {"step", "extract"},
       {"done", 1},
       {"total", 2},
       {"overall", 0.4 + 0.55 / 2}},
      {{"event", "progress"}, {"step", "extract"}, {"done", 2}, {"total", 2}, {"overall", 0.95}},
      {{"event", "step"}, {"step", "config"}, {"title", "Configuring the game"}},
      {{"event", "progress"}, {"step", "config"}, {"done", 1}, {"total", 1}, {"overall", 1.0}},
      {{"event", "done"}, {"data", f.data().string()}},
  };
  EXPECT_EQ(f.event_list(), expected);
}

TEST(Install, ReinstallReplacesThePreviousData) {
  Fixture f;
  f.previous_data();
  ASSERT_TRUE(f.run());
  EXPECT_FALSE(fs::exists(f.data() / "old.txt"));
  EXPECT_TRUE(fs::exists(f.data() / "disc" / "SLUS_391.58"));
  EXPECT_EQ(names_in(f.dest()), std::vector<std::string>{"data"});
}

TEST(Install, FailuresLeaveThePreviousDataAndNoWorkingFolder) {
  struct Case {
    std::string name;
    std::function<void(Fixture&)> change;
    std::function<std::string(const Fixture&)> message;
  };
  const auto fixed = [](std::string m) { return [m](const Fixture&) { return m; }; };
  const std::string differs = " differs from the supported disc's (a damaged disc or image?)";
  const std::vector<Case> cases = {
      {"another game",
       [](Fixture& f) { f.dir.write_text("disc/SYSTEM.CNF", "BOOT2 = cdrom0:\\OTHER.ELF;1\n"); },
       fixed("This is a different PlayStation 2 game (OTHER.ELF), not Sample (SLUS_391.58).")},
      {"damaged copy file",
       [](Fixture& f) { f.dir.write_text("disc/MOVIE/A.PSS", std::string(3000, 'x')); },
       fixed("MOVIE/A.PSS" + differs)},
      {"copy path listed twice",
       [](Fixture& f) { f.profile["files"].push_back(record("MOVIE/A.PSS", f.movie, "copy")); },
       [](const Fixture& f) {
         return "cannot write " + (f.staging() / "disc" / "MOVIE" / "A.PSS").string() +
                ": File exists";
       }},
      {"no archive", [](Fixture& f) { f.profile["files"][2]["use"] = "check"; },
       fixed("supported-disc.json lists no archive")},
      {"damaged archive",
       [](Fixture& f) {
         f.archive.back() ^= 1;
         f.dir.write("disc/WAD.BIN", f.archive);
       },
       fixed("WAD.BIN" + differs)},
      {"catalog of another archive",
       [](Fixture& f) { f.catalog["source_sha256"] = sha256_hex(bytes("other")); },
       fixed("WAD.BIN" + differs)},
      {"catalog without source digest", [](Fixture& f) { f.catalog.erase("source_sha256"); },
       fixed("WAD.BIN" + differs)},
      {"catalog one entry short", [](Fixture& f) { f.catalog["entries"].erase(1); },
       fixed("the catalog does not describe this archive")},
      {"entry decodes differently",
       [](Fixture& f) { f.catalog["entries"][1]["decoded_sha256"] = sha256_hex(bytes("x")); },
       fixed("archive entry 1 decodes differently from the supported disc's")},
      {"archive above the size limit",
       [](Fixture& f) { f.profile["files"][2]["size"] = 0x4000'0001; },
       fixed("WAD.BIN: archive size limit exceeded")},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.previous_data();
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
  f.profile["files"][2]["size"] = kRead + 1;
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

TEST(Install, ProfilePathsOutsideTheDataFolderFailBeforeAnythingIsWritten) {
  const std::vector<std::string> paths = {
      "/etc/passwd",          "../escape", "MOVIE/../../escape", "MOVIE\\A.PSS", "C:A.PSS",
      std::string("A\0B", 3), "",          "MOVIE//A.PSS",       "./A.PSS",      "MOVIE/",
  };
  for (const std::string& path : paths) {
    Fixture f;
    f.profile["files"].push_back(record(path, f.movie, "copy"));
    const ImportResult<> result = f.run();
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().display(),
              "supported-disc.json lists a file outside the data folder: " + debug_quoted(path));
    EXPECT_FALSE(fs::exists(f.dest())) << path;
    EXPECT_EQ(f.events.text(), "") << path;
  }
}

TEST(Install, ReferenceFilesThatCannotBeReadFailBeforeDestIsMade) {
  for (const std::string name : {"supported-disc.json", "catalog.json"}) {
    Fixture f;
    f.write_reference();
    fs::remove(f.dir / "import" / name);
    const ImportResult<> result = f.install();
    ASSERT_FALSE(result) << name;
    const std::string shown = name == "catalog.json" ? name : (f.dir / "import" / name).string();
    EXPECT_EQ(result.error().display(), shown + ": No such file or directory");
    EXPECT_FALSE(fs::exists(f.dest())) << name;
  }
}

std::string kind_of(const fs::path& path) {
  const std::string name = path.filename();
  if (name == "data") return "data";
  if (name.starts_with(".zef-import-")) return "staging";
  if (name.starts_with(".zef-old-")) return "backup";
  return name;
}

// A rename that fails with EIO for the listed moves ("staging>data" ...).
InstallFileSystem::Rename failing_rename(std::vector<std::string> moves) {
  return [moves](const fs::path& from, const fs::path& to) -> std::expected<void, std::string> {
    const std::string move = kind_of(from) + ">" + kind_of(to);
    if (std::find(moves.begin(), moves.end(), move) != moves.end()) {
      return std::unexpected(system_text(EIO));
    }
    return rename_path(from, to);
  };
}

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
    EXPECT_EQ(tree(f.dest()), c.dest) << name;
    EXPECT_NE(f.event_list().back()["event"], "done") << name;
  }
}

TEST(Install, EveryFileReachesTheDiskBeforeTheMoveAndDoneComesAfterIt) {
  Fixture f;
  std::vector<fs::path> flushed;
  std::vector<std::string> unflushed_at_move;
  std::string events_at_move;
  f.env.files.flush = [&](const fs::path& file) {
    flushed.push_back(file);
    return InstallFileSystem::system().flush(file);
  };
  f.env.files.rename = [&](const fs::path& from, const fs::path& to) {
    if (kind_of(from) == "staging") {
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
  EXPECT_GE(flushed.size(), 6u);
  EXPECT_EQ(events_at_move.find("\"event\":\"done\""), std::string::npos);
  EXPECT_EQ(f.event_list().back()["event"], "done");
}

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
    f.dir.write_text("disc/SYSTEM.CNF", "no boot line");
    ASSERT_FALSE(f.run());
    EXPECT_EQ(f.event_list().size(), 1u);
    const std::string kept = with_data ? "previous data" : "parked data";
    EXPECT_EQ(tree(f.dest()), (std::map<std::string, std::string>{{"data/old.txt", kept}}));
  }
}

}  // namespace
}  // namespace zef::install
