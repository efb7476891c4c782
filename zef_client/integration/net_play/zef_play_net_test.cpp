// Network games between game program processes on 127.0.0.1, headless (SDL's
// dummy drivers) on the installed sample data: the two machines of a pair
// run write the same state lines, with and without prediction; the host's
// end ends the joiner's run; a killed machine leaves the host in its game; a
// peer that sends garbage is dropped.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "raw_peer.hpp"
#include "sample_disc_setup.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zef::testkit::read_text;
using zef::testkit::TempDir;

// Generous waits: the machine may be busy with many other tests.
constexpr auto kLineWait = 60s;
constexpr auto kExitWait = 240s;

// One zef_play process; its standard error goes to a file that is read as
// it grows. Dropping it kills the process.
class Play {
 public:
  Play(const fs::path& dir, const fs::path& config, const std::map<std::string, std::string>& env)
      : err_(dir / "err.txt") {
    fs::create_directories(dir);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "APPDATA" || name == "XDG_DATA_HOME" || name == "HOME" || name == "DISPLAY" ||
          name == "WAYLAND_DISPLAY" || name.starts_with("SDL_") || name.starts_with("ZEF_")) {
        continue;
      }
      environment.push_back(entry);
    }
    environment.push_back("SDL_VIDEODRIVER=dummy");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("APPDATA=" + (dir / "user").string());
    environment.push_back("ZEF_NO_GAMEPADS=1");
    // A tiny window: the level is drawn offscreen on the CPU's Vulkan driver
    // every frame, and the select screen takes one network step a frame.
    environment.push_back("ZEF_WINDOW=64x48");
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    pid_ = zef::testkit::start_process({ZEF_PLAY_EXE, config.string()}, environment, dir, {},
                                       err_);
  }
  Play(const Play&) = delete;
  Play& operator=(const Play&) = delete;
  ~Play() { kill(); }

  std::string err() const { return read_text(err_); }

  // The first standard-error line that starts with the prefix, once written.
  std::optional<std::string> wait_for(const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + kLineWait;
    while (std::chrono::steady_clock::now() < deadline) {
      const bool running = !exited();
      std::istringstream lines(err());
      for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix) && !lines.eof()) return line;
      }
      if (!running) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  // The exit code; -1 when it did not exit normally in time (it is then
  // killed).
  int wait() {
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    while (!exited() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    if (!exited()) kill();
    return code_;
  }

  bool running() { return !exited(); }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // Reaps the process once it has ended, keeping its exit code.
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }

  fs::path err_;
  pid_t pid_ = -1;
  int code_ = -1;
};

// The port a hosting process chose.
std::optional<std::uint16_t> hosted_port(Play& host) {
  const auto line = host.wait_for("network game: hosting on port ");
  if (!line) return std::nullopt;
  return static_cast<std::uint16_t>(std::stoul(line->substr(line->rfind(' ') + 1)));
}

// The file's lines; none when it was not written.
std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> out;
  if (!fs::exists(path)) return out;
  std::istringstream in(read_text(path));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ZefPlayNet : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    auto data = zef::install::integration::install_sample_data(*dir_ / "disc", *dir_ / "bin");
    ASSERT_TRUE(data) << data.error();
    // Cross every 20 steps takes the host's player through the select
    // screen (new, a default name, the first class); then the play input.
    script_ = dir_->write_text("script.json",
                               "[[10, 10, [13]], [30, 30, [13]], [50, 50, [13]], [70, 70, [13]], "
                               "[90, 90, [13]], [110, 110, [13]], [300, 320, [13]], "
                               "[340, 390, [2, 300]], [420, 500, [0]]]");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // The common switches of a machine of a two-machine game.
  static std::map<std::string, std::string> machine(const fs::path& state_out) {
    return {{"ZEF_NET_MACHINES", "2"},
            {"ZEF_NET_SCRIPT", script_.string()},
            {"ZEF_STATE_OUT", state_out.string()}};
  }

  static fs::path config() { return *dir_ / "bin" / "data" / "config.json"; }

  // A pair run: a host that exits after 400 ticks and a joiner that exits
  // after 300, running while the test waits for other pairs.
  struct Pair {
    fs::path root;
    std::unique_ptr<Play> host;
    std::unique_ptr<Play> joiner;
  };

  static Pair start_pair(const std::string& name, const char* predict) {
    Pair pair{.root = *dir_ / name, .host = nullptr, .joiner = nullptr};
    auto host_env = machine(pair.root / "host" / "state.txt");
    host_env["ZEF_NET_HOST"] = "0";
    host_env["ZEF_EXIT_AFTER"] = "400";
    host_env["ZEF_NET_PREDICT"] = predict;
    pair.host = std::make_unique<Play>(pair.root / "host", config(), host_env);
    const auto port = hosted_port(*pair.host);
    if (!port) {
      ADD_FAILURE() << "no port: " << pair.host->err();
      return pair;
    }
    auto join_env = machine(pair.root / "join" / "state.txt");
    join_env["ZEF_NET_JOIN"] = "127.0.0.1:" + std::to_string(*port);
    join_env["ZEF_EXIT_AFTER"] = "300";
    join_env["ZEF_NET_PREDICT"] = predict;
    pair.joiner = std::make_unique<Play>(pair.root / "join", config(), join_env);
    return pair;
  }

  // The joiner's 300 state lines after checking them against the host's
  // first 300.
  static std::vector<std::string> finish_pair(Pair& pair) {
    if (!pair.joiner) return {};
    EXPECT_EQ(pair.joiner->wait(), 0) << pair.joiner->err();
    EXPECT_EQ(pair.host->wait(), 0) << pair.host->err();
    const auto host_lines = lines_of(pair.root / "host" / "state.txt");
    const auto join_lines = lines_of(pair.root / "join" / "state.txt");
    EXPECT_EQ(host_lines.size(), 400u);
    EXPECT_EQ(join_lines.size(), 300u);
    if (host_lines.size() >= join_lines.size()) {
      EXPECT_TRUE(std::equal(join_lines.begin(), join_lines.end(), host_lines.begin()));
    }
    return join_lines;
  }

  static inline TempDir* dir_ = nullptr;
  static inline fs::path script_;
};

// The level of a network game opens on the player-select screen, which the
// script's cross presses take the host's player through; then the level
// reloads and both machines play their ticks.
TEST_F(ZefPlayNet, APairWritesTheSameStateLinesWithAndWithoutPrediction) {
  Pair predicting = start_pair("predicted", "1");
  Pair waiting = start_pair("confirmed", "0");
  const auto predicted = finish_pair(predicting);
  const auto confirmed = finish_pair(waiting);
  EXPECT_EQ(predicted.size(), 300u);
  EXPECT_EQ(predicted, confirmed);
}

// Under lag and jitter the host ends after 300 ticks; the joiner, whose own
// limit is far away, plays what the host released, is told the game is over
// and ends its run with its fingerprints.
TEST_F(ZefPlayNet, TheHostsEndIsTheJoinersEnd) {
  const fs::path root = *dir_ / "over";
  auto host_env = machine(root / "host" / "state.txt");
  host_env["ZEF_NET_HOST"] = "0";
  host_env["ZEF_EXIT_AFTER"] = "300";
  host_env["ZEF_NET_LAG_MS"] = "40";
  host_env["ZEF_NET_JITTER_MS"] = "20";
  Play host(root / "host", config(), host_env);
  const auto port = hosted_port(host);
  ASSERT_TRUE(port) << host.err();
  auto join_env = machine(root / "join" / "state.txt");
  join_env["ZEF_NET_JOIN"] = "127.0.0.1:" + std::to_string(*port);
  join_env["ZEF_EXIT_AFTER"] = "100000";
  join_env["ZEF_NET_LAG_MS"] = "40";
  join_env["ZEF_NET_JITTER_MS"] = "20";
  Play joiner(root / "join", config(), join_env);
  EXPECT_EQ(host.wait(), 0) << host.err();
  EXPECT_EQ(joiner.wait(), 0) << joiner.err();
  EXPECT_NE(joiner.err().find("network game: the game is over\n"), std::string::npos)
      << joiner.err();
  EXPECT_EQ(joiner.err().find("connection to the host was lost"), std::string::npos)
      << joiner.err();
  const auto host_lines = lines_of(root / "host" / "state.txt");
  const auto join_lines = lines_of(root / "join" / "state.txt");
  ASSERT_EQ(host_lines.size(), 300u);
  ASSERT_GE(join_lines.size(), host_lines.size());
  EXPECT_TRUE(std::equal(host_lines.begin(), host_lines.end(), join_lines.begin()));
}

TEST_F(ZefPlayNet, AKilledJoinerLeavesTheHostPlaying) {
  const fs::path root = *dir_ / "killed";
  auto host_env = machine(root / "host" / "state.txt");
  host_env["ZEF_NET_HOST"] = "0";
  Play host(root / "host", config(), host_env);
  const auto port = hosted_port(host);
  ASSERT_TRUE(port) << host.err();
  auto join_env = machine(root / "join" / "state.txt");
  join_env["ZEF_NET_JOIN"] = "127.0.0.1:" + std::to_string(*port);
  Play joiner(root / "join", config(), join_env);
  ASSERT_TRUE(joiner.wait_for("network game: machine 2 of 2")) << joiner.err();
  ASSERT_TRUE(host.wait_for("network game: machine 1 of 2")) << host.err();
  joiner.kill();
  EXPECT_TRUE(host.wait_for("network game: machine 2 left")) << host.err();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(host.running()) << host.err();
  EXPECT_EQ(host.err().find("network game: the"), std::string::npos) << host.err();
}

TEST_F(ZefPlayNet, APeerSendingGarbageIsDropped) {
  using zef::client::net::testing::RawPeer;
  const fs::path root = *dir_ / "garbage";
  Play host(root, config(), {{"ZEF_NET_HOST", "0"}, {"ZEF_EXIT_AFTER", "300"}});
  const auto port = hosted_port(host);
  ASSERT_TRUE(port) << host.err();
  RawPeer peer = RawPeer::connect(*port);
  ASSERT_TRUE(peer.valid());
  // A frame of 5 bytes that is no message, then more bytes.
  ASSERT_TRUE(peer.send_bytes({5, 0, 0, 0, 0xEE, 1, 2, 3, 4, 0xFF, 0xFF}));
  bool dropped = false;
  const auto deadline = std::chrono::steady_clock::now() + kLineWait;
  while (!dropped && std::chrono::steady_clock::now() < deadline) {
    const auto received = peer.read({}, 1000ms);
    dropped = std::holds_alternative<zef::client::net::testing::StreamEnded>(received);
  }
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(host.running()) << "dropped only by the host's exit";
  EXPECT_EQ(host.wait(), 0) << host.err();
}

}  // namespace
