// The game window under Xvfb: zef_play opens it with the game's title at
// its size, and closing it ends the program with exit code 0. Runs with
// Mesa's CPU Vulkan driver and the validation layer, whose messages fail
// the test.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sample_disc_setup.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zef::testkit::read_text;
using zef::testkit::TempDir;

constexpr const char* kTitle = "Cairnwold: Ember Oath";

// Starts zef_play on the configuration with these variables added to the
// environment; its standard output and error go to files in `dir`.
pid_t start_game(const TempDir& dir, const fs::path& config,
                 const std::vector<std::string>& variables) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "SDL_VIDEODRIVER" || name == "ZEF_WINDOW" || name == "ZEF_EXIT_AFTER") continue;
    environment.push_back(entry);
  }
  environment.push_back("APPDATA=" + (dir / "user").string());
  environment.push_back("VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation");
  environment.insert(environment.end(), variables.begin(), variables.end());
  std::vector<std::string> args{ZEF_PLAY_EXE, config.string()};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : environment) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const std::string out = (dir / "out.txt").string();
  const std::string err = (dir / "err.txt").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
      ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "WIDTHxHEIGHT" of the game's window, as xdotool reports it, and with
// `position` its place as "X,Y" before it.
std::optional<std::string> window_geometry(bool position = false) {
  const auto found = zef::testkit::run_capture(
      {"timeout", "60", "xdotool", "search", "--sync", "--name", std::string("^") + kTitle + "$"});
  if (found.exit_code != 0) return std::nullopt;
  const std::string id = found.out.substr(0, found.out.find('\n'));
  const auto geometry = zef::testkit::run_capture({"xdotool", "getwindowgeometry", id});
  const auto at = geometry.out.find("Geometry: ");
  if (at == std::string::npos) return std::nullopt;
  const auto start = at + 10;
  std::string size = geometry.out.substr(start, geometry.out.find('\n', start) - start);
  if (!position) return size;
  const auto place = geometry.out.find("Position: ");
  if (place == std::string::npos) return std::nullopt;
  const auto from = place + 10;
  return geometry.out.substr(from, geometry.out.find(' ', from) - from) + " " + size;
}

// An X server of its own with one screen of that size, for as long as it lives.
class SmallDesktop {
 public:
  explicit SmallDesktop(const std::string& screen) {
    for (int n = 300 + ::getpid() % 300; n < 900 && pid_ <= 0; n += 7) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
      display_ = ":" + std::to_string(n);
      pid_ = zef::testkit::start_process({"/usr/bin/Xvfb", display_, "-screen", "0", screen,
                                          "-nolisten", "tcp"},
                                         {}, fs::temp_directory_path(), {}, {});
      for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    if (const char* was = std::getenv("DISPLAY")) old_display_ = was;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  ~SmallDesktop() {
    if (old_display_) ::setenv("DISPLAY", old_display_->c_str(), 1);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }

 private:
  std::string display_;
  std::optional<std::string> old_display_;
  int pid_ = -1;
};

TEST(ZefPlayWindow, OpensWithTheTitleAtItsSizeAndClosesWithExitZero) {
  const struct {
    std::vector<std::string> variables;
    std::string geometry;
  } cases[] = {
      {{}, "1280x896"},
      {{"ZEF_WINDOW=800x600"}, "800x600"},
      {{"ZEF_WINDOW=800 x 600"}, "1280x896"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto data = zef::install::integration::install_sample_data(dir / "disc", dir / "dest");
    ASSERT_TRUE(data) << data.error();
    const fs::path config = *data / "config.json";
    const pid_t pid = start_game(dir, config, c.variables);
    ASSERT_GT(pid, 0);
    const auto geometry = window_geometry();
    // Closing the window: the system asks the program to quit.
    ::kill(pid, SIGTERM);
    const int code = wait_exit(pid);
    ASSERT_TRUE(geometry.has_value()) << read_text(dir / "err.txt");
    EXPECT_EQ(*geometry, c.geometry);
    EXPECT_EQ(code, 0) << read_text(dir / "err.txt");
    const std::string output = read_text(dir / "out.txt") + read_text(dir / "err.txt");
    EXPECT_EQ(output.find("Validation"), std::string::npos) << output;
  }
}

// On a desktop smaller than the window the game asks for, the window takes
// the largest size of its shape that fits and opens inside the screen.
TEST(ZefPlayWindow, OpensSmallerThanAskedOnADesktopThatCannotHoldIt) {
  const struct {
    std::string screen;
    std::vector<std::string> variables;
    std::string placed;  // "X,Y WIDTHxHEIGHT"
  } cases[] = {
      {"1280x720x24", {}, "126,0 1028x720"},
      {"1280x720x24", {"ZEF_WINDOW=1920x1080"}, "0,0 1280x720"},
      {"1280x720x24", {"ZEF_WINDOW=640x448"}, "320,136 640x448"},
  };
  TempDir dir;
  const auto data = zef::install::integration::install_sample_data(dir / "disc", dir / "dest");
  ASSERT_TRUE(data) << data.error();
  for (const auto& c : cases) {
    SmallDesktop desktop(c.screen);
    ASSERT_TRUE(desktop.running());
    const pid_t pid = start_game(dir, *data / "config.json", c.variables);
    ASSERT_GT(pid, 0);
    const auto placed = window_geometry(true);
    ::kill(pid, SIGTERM);
    const int code = wait_exit(pid);
    ASSERT_TRUE(placed.has_value()) << read_text(dir / "err.txt");
    EXPECT_EQ(*placed, c.placed) << c.screen;
    EXPECT_EQ(code, 0) << read_text(dir / "err.txt");
  }
}

// The test start (a new character, then the tower) run for a number of
// fixed steps: the program then quits by itself, tearing the window and the
// renderer down, and ends with exit code 0.
TEST(ZefPlayWindow, QuitsTheSampleLevelWithExitZeroAfterTheHarnessSteps) {
  for (const std::string steps : {"30", "2000"}) {
    TempDir dir;
    const auto data = zef::install::integration::install_sample_data(dir / "disc", dir / "dest");
    ASSERT_TRUE(data) << data.error();
    const pid_t pid = start_game(dir, *data / "config.json",
                                 {"ZEF_TEST_AUTOSTART=1", "ZEF_EXIT_AFTER=" + steps});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit(pid), 0) << steps << " steps\n" << read_text(dir / "err.txt");
    const std::string output = read_text(dir / "out.txt") + read_text(dir / "err.txt");
    EXPECT_EQ(output.find("Validation"), std::string::npos) << output;
  }
}

// Screenshots and a scene dump at listed displayed frames, in the front end.
TEST(ZefPlayWindow, SavesTheListedFramesAndTheSameSceneDumpTwice) {
  TempDir dir;
  const auto data = zef::install::integration::install_sample_data(dir / "disc", dir / "dest");
  ASSERT_TRUE(data) << data.error();
  std::vector<std::string> dumps;
  for (const std::string run : {"first", "second"}) {
    const fs::path shots = dir / run;
    fs::create_directories(shots);
    const pid_t pid = start_game(dir, *data / "config.json",
                                 {"ZEF_SHOT_FRAMES=1,3", "ZEF_SCENE_DUMP=2",
                                  "ZEF_SHOT_DIR=" + shots.string(), "ZEF_EXIT_AFTER=30"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_exit(pid), 0) << read_text(dir / "err.txt");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(shots)) {
      files.push_back(entry.path().filename().string());
    }
    std::ranges::sort(files);
    EXPECT_EQ(files,
              (std::vector<std::string>{"frame-00001.png", "frame-00003.png", "scene-00002.txt"}))
        << run;
    dumps.push_back(read_text(shots / "scene-00002.txt"));
    const std::string output = read_text(dir / "out.txt") + read_text(dir / "err.txt");
    EXPECT_EQ(output.find("Validation"), std::string::npos) << output;
  }
  EXPECT_EQ(dumps[0], dumps[1]);
}

}  // namespace
