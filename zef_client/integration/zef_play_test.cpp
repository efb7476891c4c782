// The game program as a process: exit codes, standard error, the log files
// and "last-error.txt" in the per-user folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sample_disc_setup.hpp"
#include "zef/testkit/game_config.hpp"
#include "zef/testkit/temp_dir.hpp"

// Each test runs a real executable as a child process and compares what it leaves behind. run()
// rebuilds the environment, forks, drains the child's standard error through a pipe and returns an
// Outcome; the tests then read the files under the folder that APPDATA or XDG_DATA_HOME named. A
// TempDir per test is both the child's working directory and the parent of that user folder, so
// successive runs in one test share its files and their order matters. Tests about the default
// configuration path run a copy of the program, the others the built one.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using zef::testkit::read_text;
using zef::testkit::TempDir;

struct Outcome {
  // Stays -1 when the pipe cannot be made or a signal ends the child, so it matches none of the
  // codes the tests expect.
  int exit_code = -1;
  std::string err;
};

// Runs the program in `cwd` with the per-user variables of `env` only (no
// display, SDL's dummy video driver), standard error captured or closed.
Outcome run(const fs::path& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, const fs::path& cwd,
            bool close_stderr = false) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Inherited values would lead the child to the real user folder or display. With HOME dropped
    // too, an empty `env` leaves it no per-user variable at all, which one test relies on.
    if (name == "APPDATA" || name == "XDG_DATA_HOME" || name == "HOME" || name == "DISPLAY" ||
        name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER") {
      continue;
    }
    environment.push_back(entry);
  }
  environment.push_back("SDL_VIDEODRIVER=dummy");
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers refer into argv_text and environment, so neither may change from here until
  // execve.
  std::vector<char*> argv, envp;
  for (std::string& a : argv_text) argv.push_back(a.data());
  for (std::string& e : environment) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec drops the child's copies of both pipe ends at execve; the one dup2 puts on
  // standard error lacks the flag and survives.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // _exit skips the parent's exit handlers and the copied stdio buffers, which exit would run
    // and flush a second time.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    if (close_stderr) {
      ::close(STDERR_FILENO);
    } else {
      ::dup2(pipe_fds[1], STDERR_FILENO);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  Outcome out;
  char buffer[4096];
  // Reading to end of file comes before waitpid: a child that fills the pipe would otherwise block
  // in its write while the parent waits for it. The end is seen only because the parent closed its
  // own write end first.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.err.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  return out;
}

// A copy of zef_play in a folder of its own, so "data/config.json" beside it
// is under the test's control.
fs::path copy_of_program(const TempDir& dir) {
  fs::create_directories(dir / "bin");
  // copy_file throws if the target exists, so call this once per TempDir.
  fs::copy_file(ZEF_PLAY_EXE, dir / "bin" / "zef_play");
  return dir / "bin" / "zef_play";
}

TEST(ZefPlay, StartFailuresReportTheBareErrorAndTheReport) {
  TempDir dir;
  const fs::path program = copy_of_program(dir);
  // The expected path is under bin, while the child runs in the folder above it: the default
  // configuration is found from the program's place, not the working directory.
  const std::string missing =
      (dir / "bin" / "data" / "config.json").string() +
      " is missing: run the installer (or zef_import install) to import the game from its disc";
  const std::string usage = "Usage: zef_play [CONFIG.json]";
  const struct {
    std::vector<std::string> args;
    // The error without a line end: standard error adds one, last-error.txt does not. A lone
    // "--hd-census" counts as a configuration path, made absolute against the working directory,
    // so it is reported as missing and not as wrong usage.
    std::string error;
  } cases[] = {
      {{"a", "b"}, usage},
      {{"config.json", "--hd-census", "out"}, usage},
      {{"--hd-census", "config.json"}, usage},
      {{"--hd-check", "w", "d"}, usage},
      {{"--hd-census"},
       (dir / "--hd-census").string() +
           " is missing: run the installer (or zef_import install) to import the game from its "
           "disc"},
      {{}, missing},
      {{""}, "cannot make an empty path absolute"},
  };
  // The per-user folder from APPDATA, from XDG_DATA_HOME, and none at all.
  for (const char* variable : {"APPDATA", "XDG_DATA_HOME", ""}) {
    for (const auto& c : cases) {
      const fs::path user = dir / "user";
      // Without this, a report left by the case before could satisfy the checks below.
      fs::remove_all(user);
      std::map<std::string, std::string> env;
      if (*variable != '\0') env[variable] = user.string();
      const Outcome outcome = run(program, c.args, env, dir.path());
      EXPECT_EQ(outcome.exit_code, 1) << c.error;
      EXPECT_EQ(outcome.err, c.error + "\n");
      if (*variable != '\0') {
        EXPECT_EQ(read_text(user / "zef-native" / "last-error.txt"),
                  "The game could not start:\n" + c.error);
      } else {
        // With no per-user variable the error still reaches standard error, but no folder is made
        // for it.
        EXPECT_FALSE(fs::exists(user));
      }
    }
  }
}

TEST(ZefPlay, PlayModeReadsTheConfigurationBesideTheProgram) {
  TempDir dir;
  const fs::path program = copy_of_program(dir);
  const auto data = zef::install::integration::install_sample_data(dir / "disc", dir / "bin");
  ASSERT_TRUE(data) << data.error();
  auto document = nlohmann::json::parse(read_text(*data / "config.json"));
  // The game runs for three fixed steps and ends with success (the graphics
  // driver's own leaks are not ours to report).
  const std::map<std::string, std::string> env{{"APPDATA", (dir / "user").string()},
                                               {"ZEF_EXIT_AFTER", "3"},
                                               {"ASAN_OPTIONS", "detect_leaks=0"}};
  Outcome outcome = run(program, {}, env, dir.path());
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  // Checked before the failing run below, which shares this user folder and would leave a report
  // in it.
  EXPECT_FALSE(fs::exists(dir / "user" / "zef-native" / "last-error.txt"));

  // Written out as 2.0, this reads back as a floating-point number, not an integer.
  document["levels"][0]["index"] = 2.0;
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the program reads it.
  std::ofstream(*data / "config.json", std::ios::trunc) << document.dump();
  outcome = run(program, {(dir / "bin" / "data" / "config.json").string()}, env, dir.path());
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "level index\nRun zef_import verify " + (dir / "bin" / "data").string() +
                             " to check the data folder, or the installer to import the game "
                             "again.\n");

  // The census of an archive without texture packages: an empty report.
  zef::testkit::write_config(dir / "tool", zef::testkit::write_game_data(dir / "tool"));
  // Both relative paths resolve against the working directory, so the report lands in `dir`.
  outcome = run(program, {"--hd-census", "tool/config.json", "out.json"}, env, dir.path());
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  const auto report = nlohmann::json::parse(read_text(dir / "out.json"));
  EXPECT_EQ(report["textures"], 0);
  EXPECT_EQ(report["entries"], nlohmann::json::array());
}

TEST(ZefPlay, WithoutAGpuThePlayModeEndsWithTheGraphicsCardReport) {
  TempDir dir;
  const auto data = zef::install::integration::install_sample_data(dir / "disc", dir / "dest");
  ASSERT_TRUE(data) << data.error();
  const fs::path config = *data / "config.json";
  const fs::path user = dir / "user";
  // The Vulkan loader takes its drivers from the file named here instead of the machine's own;
  // nothing creates that file, so no driver is found.
  const std::map<std::string, std::string> env{
      {"APPDATA", user.string()},
      {"VK_ICD_FILENAMES", (dir / "no-driver.json").string()},
      {"ZEF_EXIT_AFTER", "3"}};
  const Outcome outcome = run(ZEF_PLAY_EXE, {config.string()}, env, dir.path());
  // Code 101, as for a crash, and not the 1 of a bad argument or configuration.
  EXPECT_EQ(outcome.exit_code, 101) << outcome.err;
  const std::string report = read_text(user / "zef-native" / "last-error.txt");
  EXPECT_TRUE(report.starts_with("No graphics card with Vulkan or DirectX 12 support was found."))
      << report;
  EXPECT_NE(report.find("(The renderer reported: Unable to find a GPU"), std::string::npos)
      << report;
}

TEST(ZefPlay, WithoutStandardErrorTheLogRotates) {
  TempDir dir;
  const fs::path logs = dir / "user" / "zef-native";
  const std::map<std::string, std::string> env{{"APPDATA", (dir / "user").string()}};
  run(ZEF_PLAY_EXE, {"a", "b"}, env, dir.path());
  // With standard error open, the message goes there and no log is made.
  EXPECT_FALSE(fs::exists(logs / "log.txt"));

  fs::create_directories(logs);
  // The first run below has no log.txt to move, so it takes the second to put a usage line in
  // place of "older".
  dir.write_text("user/zef-native/log-previous.txt", "older");
  for (const char* first : {"one", "two"}) {
    EXPECT_EQ(run(ZEF_PLAY_EXE, {first, "b"}, env, dir.path(), true).exit_code, 1);
  }
  EXPECT_EQ(read_text(logs / "log-previous.txt"), "Usage: zef_play [CONFIG.json]\n");
  EXPECT_EQ(read_text(logs / "log.txt"), "Usage: zef_play [CONFIG.json]\n");
}

TEST(ZefPlay, CrashesEndWithTheirReportAndCode101) {
  TempDir dir;
  const fs::path user = dir / "user";
  const std::map<std::string, std::string> env{{"APPDATA", user.string()}};
  const std::string stopped = "The game stopped unexpectedly:\n";
  const struct {
    const char* kind;
    // Stops at "(at " where a source position follows, so moving code in the fault program does
    // not break the test.
    std::string report_start;
  } cases[] = {
      {"assert", stopped + "program fault: the kind is empty (at "},
      {"exception", stopped + "uncaught exception of type std::runtime_error: boom"},
      {"number", stopped + "uncaught exception of type int"},
      {"segv", stopped + "fatal signal SIGSEGV (invalid memory access)"},
      {"threads", stopped + "program fault: two at once (at "},
      {"gpu",
       "No graphics card with Vulkan or DirectX 12 support was found.\n\nThe game needs one. "
       "Install or update the graphics card's driver, then start the game again.\n\n(The "
       "renderer reported: Unable to find a GPU adapter with Vulkan 1.3)"},
  };
  for (const auto& c : cases) {
    fs::remove_all(user);
    const Outcome outcome = run(ZEF_PLAY_FAULT_EXE, {c.kind}, env, dir.path());
    EXPECT_EQ(outcome.exit_code, 101) << c.kind;
    const std::string report = read_text(user / "zef-native" / "last-error.txt");
    EXPECT_TRUE(report.starts_with(c.report_start)) << c.kind << ": " << report;
    // One report, also when two threads fault at once; none for a signal.
    const auto boxes = [&] {
      std::size_t n = 0;
      // Searching again from at + 1 steps past the match just found; the "threads" case, with one
      // box, gives n = 1.
      for (auto at = outcome.err.find("MESSAGE BOX"); at != std::string::npos;
           at = outcome.err.find("MESSAGE BOX", at + 1)) {
        ++n;
      }
      return n;
    }();
    // `kind` is a char pointer, so it is made a string to compare the text and not the addresses.
    EXPECT_EQ(boxes, std::string(c.kind) == "segv" ? 0U : 1U) << c.kind << ": " << outcome.err;
  }
}

}  // namespace
