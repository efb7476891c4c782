/*
 * Starts the game as a child process in a directory of its own, without a screen, sound or pads,
 * and reads what it did back from the files it writes there. A GameRun holds the process id until
 * the child is reaped, and its destructor stops a child that still runs. While waiting, the whole
 * trace is read again from disk at each poll, so no state is kept between reads. A network game is
 * several such runs, the host first, since the others need the port it reports.
 */
#include "playthrough_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "zef/testkit/process.hpp"

namespace zef::play::playthrough {

namespace {

using namespace std::chrono_literals;

// How long a program asked to end may take before it is killed.
constexpr std::chrono::seconds kEndGrace = 20s;

// Variables of the test's own environment a run keeps.
constexpr const char* kKept[] = {"PATH", "LD_LIBRARY_PATH", "TMPDIR", "LSAN_OPTIONS",
                                 "UBSAN_OPTIONS"};

std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The lines of a log the game appends to: a last line without its line
// feed is still being written, and is left for the next read.
std::vector<std::string> written_lines_of(const fs::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // The stream is at its end here only if no line feed closed the line, so a finished last line
    // is still kept.
    if (in.eof()) break;
    out.push_back(line);
  }
  return out;
}

// The file's text; empty when it is not there (yet).
std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes digits only: an empty text, a sign or a space gives nothing, and leading zeros do no harm
// ("00120" is 120).
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t n = 0;
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

}  // namespace

std::uint64_t Trace::last_step() const {
  // Zero also stands for a run that has no dump yet.
  return dumps.empty() ? 0 : dumps.back().value("update", std::uint64_t{0});
}

std::uint64_t Trace::last_frame() const {
  return frame_steps.empty() ? 0 : frame_steps.rbegin()->first;
}

// The first shot whose frame had reached the step, else the last one looked at. A shot whose frame
// is not in the log can only be that fallback; nothing comes back only when there are no shots.
std::optional<fs::path> Trace::shot_at(std::uint64_t step) const {
  std::optional<fs::path> last;
  for (const auto& [frame, path] : shots) {
    last = path;
    const auto at = frame_steps.find(frame);
    if (at != frame_steps.end() && at->second >= step) return path;
  }
  return last;
}

// The file names here must match those read_trace opens. All outputs lie under the run's own
// directory, so runs side by side do not mix.
Env headless_env(const fs::path& dir) {
  return {
      {"SDL_VIDEODRIVER", "dummy"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
      {"ASAN_OPTIONS", "detect_leaks=0"},
      {"ZEF_WINDOW", "320x240"},
      {"ZEF_NO_GAMEPADS", "1"},
      {"XDG_DATA_HOME", (dir / "user").string()},
      {"ZEF_STATE_OUT", (dir / "state.txt").string()},
      {"ZEF_UI_TRACE", (dir / "ui.txt").string()},
      {"ZEF_FRAME_LOG", (dir / "frames.log").string()},
      {"ZEF_SHOT_DIR", (dir / "shots").string()},
  };
}

// Steps 0, every, 2 * every and so on up to last, so 100 and 250 give 0, 100 and 200; every must
// be above zero. The label is padded with zeros because read_trace puts the dumps in order by file
// name.
nlohmann::json dump_actions(std::uint64_t every, std::uint64_t last) {
  nlohmann::json actions = nlohmann::json::array();
  for (std::uint64_t at = 0; at <= last; at += every) {
    char label[16];
    std::snprintf(label, sizeof label, "s%06llu", static_cast<unsigned long long>(at));
    actions.push_back({{"at", at}, {"dump", label}});
  }
  return actions;
}

// Unlike the dumps, the list starts at the first multiple and not at 0: 50 and 120 give "50,100".
std::string shot_frames(std::uint64_t every, std::uint64_t last) {
  std::string out;
  for (std::uint64_t f = every; f <= last; f += every) {
    if (!out.empty()) out += ',';
    out += std::to_string(f);
  }
  return out;
}

GameRun::GameRun(const fs::path& dir, const fs::path& config, const Env& env) : dir_(dir) {
  fs::create_directories(dir / "shots");
  fs::create_directories(dir / "user");
  std::vector<std::string> environment;
  for (const char* name : kKept) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  Env all = headless_env(dir);
  // The caller's entries go in last, so they replace the headless defaults of the same name.
  for (const auto& [name, value] : env) all[name] = value;
  for (const auto& [name, value] : all) environment.push_back(name + "=" + value);
  pid_ = testkit::start_process({ZEF_PLAY_EXE, config.string()}, environment, dir,
                                dir / "out.txt", dir / "err.txt");
}

GameRun::~GameRun() {
  kill();
}

// A child can be reaped only once, so its code is kept and later calls return that. A death by
// signal counts as -1.
std::optional<int> GameRun::ended() {
  if (pid_ <= 0) return code_;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  pid_ = -1;
  code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return code_;
}

void GameRun::kill() {
  // Needed before any signal is sent: to the system's kill, 0 and -1 mean whole groups of
  // processes, not one child.
  if (pid_ <= 0) return;
  // Asked to end, the program closes its window and exits as a player
  // would have it (a coverage tree's counters are written then); one that
  // does not end soon is killed.
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Returns the program's own exit code if it ends by itself, and -1 whenever it is stopped from
// here, also when stop was satisfied; the caller has to judge success by the trace.
int GameRun::wait(std::chrono::seconds limit, std::chrono::seconds stall,
                  const std::function<bool(const Trace&)>& stop) {
  const auto start = std::chrono::steady_clock::now();
  auto drawn = start;
  std::uint64_t last_step = 0;
  std::uint64_t last_frame = 0;
  std::uint64_t step_frame = 0;
  while (std::chrono::steady_clock::now() - start < limit) {
    if (const auto code = ended()) return *code;
    std::this_thread::sleep_for(500ms);
    const Trace now = trace();
    const std::uint64_t frame = now.last_frame();
    if (frame != last_frame) {
      last_frame = frame;
      drawn = std::chrono::steady_clock::now();
    }
    if (now.last_step() != last_step) {
      last_step = now.last_step();
      step_frame = frame;
    }
    // Two kinds of standstill end the run: no new frame for the stall time, or more than
    // kStallFrames frames drawn since the last new dump was seen.
    if (stop(now) || std::chrono::steady_clock::now() - drawn > stall ||
        frame > step_frame + kStallFrames) {
      break;
    }
  }
  kill();
  return -1;
}

std::optional<std::string> GameRun::wait_line(const std::string& prefix,
                                              std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Asked before the file is read, so that a line written just before the program ended is still
    // found.
    const bool running = !ended();
    std::istringstream lines(text_of(dir_ / "err.txt"));
    for (std::string line; std::getline(lines, line);) {
      // A line not yet closed is left for the next round, or a port could be read with digits
      // missing.
      if (line.starts_with(prefix) && !lines.eof()) return line;
    }
    if (!running) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

Trace GameRun::trace() const {
  return read_trace(dir_);
}

Trace read_trace(const fs::path& dir) {
  Trace t;
  std::vector<fs::path> dumps;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("state.s") && name.ends_with(".json")) dumps.push_back(e.path());
  }
  std::ranges::sort(dumps);
  for (const fs::path& p : dumps) {
    auto doc = nlohmann::json::parse(text_of(p), nullptr, false);
    // A dump being rewritten as it is read is taken on the next read.
    if (!doc.is_discarded()) t.dumps.push_back(std::move(doc));
  }
  // The frame log comes before the UI trace, whose lines get their step from it.
  for (const std::string& line : written_lines_of(dir / "frames.log")) {
    std::istringstream words(line);
    std::string frame, ms, entities, step;
    if (!(words >> frame >> ms >> entities >> step)) continue;
    if (const auto f = number(frame), s = number(step); f && s) t.frame_steps[*f] = *s;
  }
  for (const std::string& line : written_lines_of(dir / "ui.txt")) {
    const auto space = line.find(' ');
    const auto frame = number(std::string_view(line).substr(0, space));
    if (!frame || space == std::string::npos) continue;
    // Takes the step of the latest logged frame at or before this one: with frame 10 at step 4 and
    // 12 at step 5, a line of frame 11 gets step 4, and one of frame 9 gets 0.
    const auto at = t.frame_steps.upper_bound(*frame);
    const std::uint64_t step = at == t.frame_steps.begin() ? 0 : std::prev(at)->second;
    t.ui.push_back({*frame, step, line.substr(space + 1)});
  }
  if (fs::exists(dir / "shots")) {
    for (const auto& e : fs::directory_iterator(dir / "shots")) {
      const std::string name = e.path().stem().string();  // frame-NNNNN
      if (const auto f = number(std::string_view(name).substr(name.find('-') + 1))) {
        t.shots[*f] = e.path();
      }
    }
  }
  t.err = text_of(dir / "err.txt");
  t.fingerprints = lines_of(dir / "state.txt");
  return t;
}

// The count includes the host, so 3 starts m1 as host and m2 and m3 to join; the joining runs are
// not waited for. If the host never names its port, error gets its error output and the list is
// empty.
std::vector<std::unique_ptr<GameRun>> start_network_game(
    const fs::path& dir, const fs::path& config, std::size_t machines,
    const std::function<Env(const fs::path&, bool host)>& env_for, std::string& error) {
  std::vector<std::unique_ptr<GameRun>> runs;
  Env host_env = env_for(dir / "m1", true);
  host_env["ZEF_NET_HOST"] = "0";
  runs.push_back(std::make_unique<GameRun>(dir / "m1", config, host_env));
  const auto line = runs[0]->wait_line("network game: hosting on port ", std::chrono::seconds(60));
  if (!line) {
    error = runs[0]->trace().err;
    return {};
  }
  const std::string port = line->substr(line->rfind(' ') + 1);
  for (std::size_t m = 2; m <= machines; ++m) {
    const fs::path d = dir / ("m" + std::to_string(m));
    Env env = env_for(d, false);
    env["ZEF_NET_JOIN"] = "127.0.0.1:" + port;
    runs.push_back(std::make_unique<GameRun>(d, config, env));
  }
  return runs;
}

}  // namespace zef::play::playthrough
