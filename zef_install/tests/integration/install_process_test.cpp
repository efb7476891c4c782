// The built zef_import installing the sample disc: probe, install, config
// and verify of every layout of the disc, and installs killed at random
// points.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sample_disc_setup.hpp"
#include "zef/install/install.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using integration::run_import;
using nlohmann::json;
using testkit::TempDir;

const std::vector<std::string> kSources = {"disc", "disc.iso", "disc-mode1.bin", "disc-mode2.bin"};

std::vector<json> lines_of(const std::string& out) {
  std::vector<json> events;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
  return events;
}

// Every file under the folder, by relative path, with its bytes.
using Tree = std::map<std::string, std::string>;

using testkit::names_in;
const auto& tree = testkit::file_tree;

// The install's events in the order the installer reads them: identify, the
// verdict, each step with its progress, one config progress event, done.
void expect_install_events(const std::vector<json>& events, const fs::path& data,
                           const std::string& name) {
  ASSERT_GE(events.size(), 2u) << name;
  std::vector<std::string> steps;
  std::map<std::string, std::vector<json>> progress;
  double overall = 0.0;
  for (const json& e : events) {
    if (e["event"] == "step") steps.push_back(e["step"]);
    if (e["event"] != "progress") continue;
    EXPECT_EQ(e["step"], steps.back()) << name;
    EXPECT_GE(e["overall"].get<double>(), overall) << name;
    overall = e["overall"];
    progress[e["step"]].push_back(e);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"identify", "copy", "read", "extract", "config"}))
      << name;
  EXPECT_EQ(events[1]["event"], "log") << name;
  for (const std::string step : {"copy", "read", "extract", "config"}) {
    ASSERT_FALSE(progress[step].empty()) << name << " " << step;
    EXPECT_EQ(progress[step].back()["done"], progress[step].back()["total"]) << name << " " << step;
  }
  EXPECT_EQ(progress["config"].size(), 1u) << name;
  EXPECT_EQ(progress["config"][0]["overall"], 1.0) << name;
  EXPECT_EQ(events.back(), (json{{"event", "done"}, {"data", data.string()}})) << name;
}

class SampleDiscInstall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>("zef-install");
    const auto made = integration::make_sample_disc(dir_->path());
    ASSERT_TRUE(made) << made.error();
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string path(std::string_view name) { return (dir_->path() / name).string(); }
  static std::string reference() { return path("import"); }

  static inline std::unique_ptr<TempDir> dir_;
};

TEST_F(SampleDiscInstall, EveryLayoutGivesTheSameDataFolderThatVerifies) {
  const json profile = json::parse(testkit::read_text(path("import/supported-disc.json")));
  const json catalog = json::parse(testkit::read_text(path("import/catalog.json")));
  std::size_t checked = catalog["entries"].size();
  for (const json& file : profile["files"]) checked += file["use"] == "copy" ? 1 : 0;
  const std::string verified =
      "{\"checked\":" + std::to_string(checked) + ",\"differing\":[],\"event\":\"verify\"}\n";

  TempDir dests;
  for (const std::string& name : kSources) {
    const auto probe = run_import({"probe", path(name), "--reference", reference()});
    EXPECT_EQ(probe.exit_code, 0) << name;
    EXPECT_EQ(lines_of(probe.out).at(0)["supported"], true) << name;

    const fs::path dest = dests / name;
    const fs::path data = dest / "data";
    const auto install =
        run_import({"install", path(name), dest.string(), "--reference", reference()});
    ASSERT_EQ(install.exit_code, 0) << name << "\n" << install.out;
    expect_install_events(lines_of(install.out), data, name);
    EXPECT_EQ(names_in(dest), std::vector<std::string>{"data"}) << name;

    const std::string installed_config = testkit::read_text(data / "config.json");
    const auto config = run_import({"config", data.string()});
    EXPECT_EQ(config.exit_code, 0) << name;
    EXPECT_EQ(config.out,
              json({{"event", "done"}, {"config", (data / "config.json").string()}}).dump() + "\n")
        << name;
    EXPECT_EQ(testkit::read_text(data / "config.json"), installed_config) << name;

    const auto verify = run_import({"verify", data.string()});
    EXPECT_EQ(verify.out, verified) << name;
    EXPECT_EQ(verify.exit_code, 0) << name;
  }

  // The layouts agree with each other, and the archive's entries with the
  // sample disc's own.
  const fs::path first = dests / kSources[0] / "data";
  for (const std::string& name : kSources) {
    const auto diff = testkit::run_capture({"diff", "-r", first, dests / name / "data"});
    EXPECT_EQ(diff.exit_code, 0) << name << "\n" << diff.out;
  }
  const auto entries = testkit::run_capture(
      {"diff", "-r", "-x", "manifest.json", first / "wad", path("expected/wad")});
  EXPECT_EQ(entries.exit_code, 0) << entries.out;

  // One changed byte.
  const fs::path damaged = dests / "disc.iso" / "data" / "disc" / "MPEG" / "INTRO.PSS";
  {
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(1000);
    const char c = static_cast<char>(f.get());
    f.seekp(1000);
    f.put(static_cast<char>(c ^ 0x01));
  }
  const auto verify = run_import({"verify", (dests / "disc.iso" / "data").string()});
  EXPECT_EQ(verify.exit_code, 1);
  EXPECT_EQ(verify.out, "{\"checked\":" + std::to_string(checked) +
                            ",\"differing\":[\"disc/MPEG/INTRO.PSS\"],\"event\":\"verify\"}\n"
                            "{\"event\":\"error\",\"message\":\"1 installed files differ\"}\n");
}

// Starts an install whose events go nowhere; returns its process id.
pid_t start_install(const std::string& source, const fs::path& dest, const std::string& reference) {
  const std::vector<std::string> args = {ZEF_IMPORT_EXE, "install",     source,
                                         dest.string(),  "--reference", reference};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

TEST_F(SampleDiscInstall, KilledInstallLeavesTheOldOrTheNewDataFolder) {
  TempDir work;
  const fs::path dest = work / "dest";
  const fs::path data = dest / "data";
  const std::string source = path("disc.iso");

  // The new data folder.
  ASSERT_EQ(run_import({"install", source, dest.string(), "--reference", reference()}).exit_code,
            0);
  const Tree fresh = tree(data);
  // The old one: the same with a marker, so that the two differ.
  work.write_text("dest/data/old-marker.txt", "old");
  Tree old = fresh;
  old["old-marker.txt"] = "old";
  fs::copy(data, work / "old", fs::copy_options::recursive);
  // How long a run over the old data takes.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run_import({"install", source, dest.string(), "--reference", reference()}).exit_code,
            0);
  using Micros = std::chrono::microseconds;
  // Kills land anywhere up to half a run past its end; a run that outlives its
  // kill time stretches that span.
  std::int64_t span =
      std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - start).count() * 3 / 2;

  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  int kept_old = 0;
  int got_new = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int i = 0; i < 200 && (i < 20 || std::chrono::steady_clock::now() < deadline); ++i) {
    if (!fs::exists(data / "old-marker.txt")) {
      fs::remove_all(data);
      fs::copy(work / "old", data, fs::copy_options::recursive);
    }
    const std::int64_t delay = std::uniform_int_distribution<std::int64_t>(0, span)(random);
    const pid_t pid = start_install(source, dest, reference());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(Micros(delay));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) span = std::max(span, delay * 3 / 2);

    // Right after the kill: the old or the new data, or the old data parked
    // between the two renames of the move into place.
    const std::string context = "seed " + std::to_string(seed) + ", run " + std::to_string(i);
    if (!fs::exists(data)) {
      std::vector<fs::path> parked;
      for (const auto& entry : fs::directory_iterator(dest)) {
        if (entry.path().filename().string().starts_with(".zef-old-"))
          parked.push_back(entry.path());
      }
      ASSERT_EQ(parked.size(), 1u) << context;
      ASSERT_EQ(tree(parked[0]), old) << context;
    } else {
      const Tree now = tree(data);
      ASSERT_TRUE(now == old || now == fresh) << context;
    }
    // What the next run finds once it has cleared DEST.
    install::clean_up(dest, InstallFileSystem::system());
    EXPECT_EQ(names_in(dest), std::vector<std::string>{"data"}) << context;
    const Tree after = tree(data);
    ASSERT_TRUE(after == old || after == fresh) << context;
    (after == old ? kept_old : got_new) += 1;
  }
  // The kills landed both before and after the move into place.
  EXPECT_GT(kept_old, 0) << "seed " << seed;
  EXPECT_GT(got_new, 0) << "seed " << seed;
}

}  // namespace
}  // namespace zef::install
