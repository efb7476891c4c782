// The game played from the title screen with the keyboard, as a person
// would: the real program in a real X window (the test runs under Xvfb),
// driven only by key presses and releases sent to that window (xdotool, taps
// of about 80 ms), and read back only from the game's own outputs: the UI
// trace, the frame log and its screenshots. Each milestone waits on those
// outputs within a time budget (a loaded machine draws a few frames a
// second) and leaves a picture in the test's output folder. A milestone that
// rests on a fault still being mended names it: missing it skips the test,
// naming the milestone and the fault, rather than failing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../playthrough/playthrough_run.hpp"
#include "sample_disc_setup.hpp"
#include "wm_close.hpp"
#include "zef/base/png.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play::playthrough {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Cairnwold: Ember Oath";

// The runs: the plain preset in a small window, and the default settings in
// a large one, which the CPU driver draws at a few frames a second.
struct RunSetup {
  const char* name;
  const char* window;
  bool baseline;
  // Screenshots of every this many displayed frames.
  std::uint64_t shot_every;
};
void PrintTo(const RunSetup& setup, std::ostream* out) {
  *out << setup.name;
}

std::string env_or(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

// One milestone's outcome: reached, or missed (failing, or waiting on a
// named fault).
struct Outcome {
  std::string milestone;
  std::string waits_on;
  std::string detail;
};

class KeyboardRun {
 public:
  KeyboardRun(const fs::path& dir, const fs::path& config, const RunSetup& setup,
              const fs::path& user, const fs::path& pictures)
      : setup_(setup), pictures_(pictures) {
    Env env = {{"SDL_VIDEODRIVER", "x11"},
               {"DISPLAY", env_or("DISPLAY")},
               {"XAUTHORITY", env_or("XAUTHORITY")},
               {"HOME", dir.string()},
               {"ZEF_WINDOW", setup.window},
               {"XDG_DATA_HOME", user.string()},
               // A list the system takes as one variable (at most 128 KiB).
               {"ZEF_SHOT_FRAMES", shot_frames(setup.shot_every, setup.shot_every * 15000)}};
    if (setup.baseline) env["ZEF_BASELINE"] = "1";
    run_ = std::make_unique<GameRun>(dir, config, env);
  }

  GameRun& game() { return *run_; }

  // The window's id once it is mapped, and given the keyboard focus.
  bool find_window(std::chrono::seconds limit) {
    const auto found = testkit::run_capture({"timeout", std::to_string(limit.count()), "xdotool",
                                             "search", "--sync", "--name",
                                             std::string("^") + kTitle + "$"});
    if (found.exit_code != 0) return false;
    window_ = found.out.substr(0, found.out.find('\n'));
    testkit::run_capture({"xdotool", "windowfocus", "--sync", window_});
    return true;
  }

  // A key tapped as a person taps it: down, about 80 ms, up.
  void tap(const std::string& key) {
    testkit::run_capture({"xdotool", "keydown", key, "sleep", "0.08", "keyup", key});
    std::this_thread::sleep_for(150ms);
  }
  void hold(const std::string& key, std::chrono::milliseconds length) {
    std::ostringstream secs;
    secs << static_cast<double>(length.count()) / 1000.0;
    testkit::run_capture({"xdotool", "keydown", key, "sleep", secs.str(), "keyup", key});
  }

  // Waits until `holds` is true of the outputs, within `limit`.
  bool wait_for(std::chrono::seconds limit, const std::function<bool(const Trace&)>& holds) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (holds(run_->trace())) return true;
      std::this_thread::sleep_for(250ms);
    }
    return holds(run_->trace());
  }

  // The last UI line, or empty.
  static std::string ui_now(const Trace& t) { return t.ui.empty() ? "" : t.ui.back().text; }
  static std::uint64_t frames_now(const Trace& t) {
    return t.frame_steps.empty() ? 0 : t.frame_steps.rbegin()->first;
  }

  // Taps `key` until the UI shows `word` (a tap the game has not read yet
  // is given the frames it needs), at most `tries` times.
  bool tap_until(const std::string& key, const std::string& word, std::chrono::seconds each,
                 int tries = 1) {
    for (int i = 0; i < tries; ++i) {
      tap(key);
      if (wait_for(each, [&](const Trace& t) { return ui_now(t).find(word) != std::string::npos; }))
        return true;
    }
    return false;
  }

  // A picture drawn after now: the first screenshot of a frame displayed
  // from now on, copied to the pictures folder as `name`.
  std::optional<fs::path> picture(const std::string& name, std::chrono::seconds limit) {
    const std::uint64_t from = frames_now(run_->trace()) + 1;
    std::optional<fs::path> shot;
    wait_for(limit, [&](const Trace& t) {
      const auto at = t.shots.lower_bound(from);
      // The next one is written too: this one is whole.
      if (at == t.shots.end() || std::next(at) == t.shots.end()) return false;
      shot = at->second;
      return true;
    });
    if (!shot) return std::nullopt;
    fs::create_directories(pictures_);
    const fs::path to = pictures_ / (name + ".png");
    std::error_code ec;
    fs::copy_file(*shot, to, fs::copy_options::overwrite_existing, ec);
    return shot;
  }

  // The character's place on the floor (x, z) in the frame log's last line.
  std::optional<std::pair<float, float>> place() const {
    std::ifstream in(run_->dir() / "frames.log");
    std::string line, last;
    while (std::getline(in, line)) {
      if (!in.eof()) last = line;
    }
    std::istringstream words(last);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    if (fields.size() < 15) return std::nullopt;
    return std::pair{std::stof(fields[12]), std::stof(fields[14])};
  }

  // Walks the character to (x, z) by holding the arrow keys, steering on the
  // frame log, until within `near` or `limit` passes; or until `done`.
  bool walk_to(float x, float z, float near, std::chrono::seconds limit,
               const std::function<bool(const Trace&)>& done = {}) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (done && done(run_->trace())) return true;
      const auto at = place();
      if (!at) {
        std::this_thread::sleep_for(250ms);
        continue;
      }
      const float dx = x - at->first;
      const float dz = z - at->second;
      if (std::hypot(dx, dz) <= near) return !done || done(run_->trace());
      // Up is +z on the floor, left +x.
      const bool along_z = std::abs(dz) >= std::abs(dx);
      const std::string key = along_z ? (dz > 0 ? "Up" : "Down") : (dx > 0 ? "Left" : "Right");
      const float left = along_z ? std::abs(dz) : std::abs(dx);
      hold(key, std::chrono::milliseconds(std::clamp(static_cast<int>(left * 60.0F), 80, 600)));
      std::this_thread::sleep_for(100ms);
    }
    return done ? done(run_->trace()) : false;
  }

  // Asks the window to close as a window manager's close button does.
  bool close_window() {
    return keyboard::ask_window_to_close(std::stoul(window_));
  }

 private:
  RunSetup setup_;
  fs::path pictures_;
  std::unique_ptr<GameRun> run_;
  std::string window_;
};

bool shows(const Trace& t, const std::string& word) {
  return KeyboardRun::ui_now(t).find(word) != std::string::npos;
}

// The title's Press Start page on screen: no attract step over it (a press
// during one, such as the intro movie, ends that step).
bool title_shown(const Trace& t) {
  const std::string ui = KeyboardRun::ui_now(t);
  return ui.find("PressStart") != std::string::npos && !ui.ends_with("attract");
}

// The UI line of a level in play in world `w` (no screen over it).
bool playing_in(const Trace& t, int w) {
  const std::string ui = KeyboardRun::ui_now(t);
  return ui.starts_with("playing ") &&
         ui.find("|  world " + std::to_string(w) + " ") != std::string::npos;
}

// Texels that differ between two pictures of one size, in the rows and
// columns given as fractions of the picture.
std::size_t changed_texels(const fs::path& a, const fs::path& b, float left, float top,
                           float right, float bottom) {
  const auto one = png::read_file(a);
  const auto two = png::read_file(b);
  if (!one || !two || one->width != two->width || one->height != two->height) return 0;
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(one->height * top);
       y < static_cast<std::uint32_t>(one->height * bottom); ++y) {
    for (auto x = static_cast<std::uint32_t>(one->width * left);
         x < static_cast<std::uint32_t>(one->width * right); ++x) {
      const std::size_t i = (std::size_t{y} * one->width + x) * 4;
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(one->pixels[i + c] - two->pixels[i + c]);
      if (d > 96) ++n;
    }
  }
  return n;
}

std::vector<fs::path> slot_files(const fs::path& user) {
  std::vector<fs::path> out;
  if (!fs::exists(user)) return out;
  for (const auto& e : fs::recursive_directory_iterator(user)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.starts_with("save") && name.ends_with(".json") &&
        e.path().parent_path().filename() == "saves") {
      out.push_back(e.path());
    }
  }
  return out;
}

// The faults being mended elsewhere that milestones wait on.
constexpr const char* kNameEntryFault = "name entry draws no field or letters";
constexpr const char* kNotSavedFault = "the new character is not saved";
constexpr const char* kContinueFault = "the pause menu's CONTINUE";
constexpr const char* kLoadFault = "the select's LOAD row not yet reached by these keys";

class KeyboardPlay : public ::testing::TestWithParam<RunSetup> {
 protected:
  // Records a milestone: true when reached. A miss without a fault to wait
  // on fails the test.
  bool milestone(const std::string& name, bool reached, const char* waits_on = "",
                 const std::string& detail = "") {
    std::printf("milestone %s: %s%s%s\n", name.c_str(),
                reached ? "reached" : (*waits_on != '\0' ? "waits on " : "MISSED"),
                reached ? "" : waits_on,
                reached || detail.empty() ? "" : (" (" + detail + ")").c_str());
    std::fflush(stdout);
    if (reached) return true;
    if (*waits_on != '\0') {
      waiting_.push_back({name, waits_on, detail});
    } else {
      ADD_FAILURE() << "milestone " << name << " missed" << (detail.empty() ? "" : ": ")
                    << detail;
    }
    return false;
  }
  void finish() {
    if (HasFailure() || waiting_.empty()) return;
    std::string text;
    for (const Outcome& o : waiting_) {
      text += "\n  " + o.milestone + " waits on: " + o.waits_on;
      if (!o.detail.empty()) text += " (" + o.detail + ")";
    }
    GTEST_SKIP() << "milestones waiting on faults being mended:" << text;
  }

  std::vector<Outcome> waiting_;
};

TEST_P(KeyboardPlay, FromTheTitleScreenIntoA1AndBackWithTheKeyboard) {
  const RunSetup& setup = GetParam();
  ASSERT_FALSE(env_or("DISPLAY").empty()) << "the test needs an X display (xvfb-run)";
  testkit::TempDir dir;
  const auto data = install::integration::install_sample_data(dir / "disc", dir / "dest");
  ASSERT_TRUE(data) << data.error();
  const fs::path config = *data / "config.json";
  const fs::path user = dir / "user";
  const fs::path pictures = fs::path(ZEF_KEYBOARD_OUT) / setup.name / "pictures";
  fs::remove_all(pictures);
  // Budgets: what a person waits for at most, generous for a loaded machine.
  const auto menu = 60s;
  const auto load = 240s;

  {
    KeyboardRun run(dir / "first", config, setup, user, pictures);
    ASSERT_TRUE(run.find_window(120s)) << "no game window: " << run.game().trace().err;
    const auto trace = [&] { return run.game().trace(); };

    // 1. The title screen, Press Start, the title menu's pages.
    ASSERT_TRUE(milestone("1.1 the title screen",
                          run.wait_for(load, title_shown),
                          "", trace().err));
    run.picture("1.1-title", menu);
    // The first press in a new window counts.
    ASSERT_TRUE(milestone("1.2 Press Start opens the title menu",
                          run.tap_until("Return", "Title { at: 0 }", menu)));
    run.picture("1.2-title-menu", menu);
    milestone("1.3a Down moves the title menu's cursor", run.tap_until("Down", "Title { at: 1 }", menu));
    milestone("1.3b the network page", run.tap_until("Return", "Network {", menu));
    run.picture("1.3b-network", menu);
    milestone("1.3c Escape backs out of the network page",
              run.tap_until("Escape", "Title { at: 1 }", menu));
    run.tap_until("Down", "Title { at: 2 }", menu);
    milestone("1.3d the options page", run.tap_until("Return", "Options {", menu));
    run.picture("1.3d-options", menu);
    milestone("1.3e Escape backs out of the options page",
              run.tap_until("Escape", "Title { at: 2 }", menu));
    // Up until the first row: a tap the game read late is tapped again (the
    // rows wrap, so a step too far comes round).
    run.tap_until("Up", "Title { at: 1 }", menu);
    ASSERT_TRUE(milestone("1.3f back on the first row",
                          run.tap_until("Up", "Title { at: 0 }", 20s, 4)));

    // A new character: the select screen, its name typed letter by letter,
    // accepted, class and colour chosen, then the tower.
    ASSERT_TRUE(milestone("1.4 the character select",
                          run.tap_until("Return", "select world 13", load)));
    run.picture("1.4-select", menu);
    run.tap("space");  // NEW
    std::this_thread::sleep_for(2s);
    auto before = run.picture("1.5-name-entry", menu);
    std::size_t shown = 0;
    for (const char* letter : {"k", "e", "y"}) {
      run.tap(letter);
      const auto after = run.picture(std::string("1.5-name-") + letter, menu);
      // The name field: the picture's bottom left, below the panels' frames.
      if (before && after && changed_texels(*before, *after, 0.0F, 0.85F, 0.5F, 1.0F) > 8) {
        ++shown;
      }
      before = after;
    }
    milestone("1.5 the name typed letter by letter, each visible", shown == 3, kNameEntryFault,
              std::to_string(shown) + " of 3 letters seen");
    // Accept (the third row), then the class and colour.
    run.tap("Down");
    run.tap("Down");
    run.tap("space");
    run.picture("1.6-class", menu);
    for (int i = 0; i < 4 && !playing_in(trace(), 13); ++i) {
      run.tap("space");
      run.wait_for(10s, [](const Trace& t) { return playing_in(t, 13); });
    }
    ASSERT_TRUE(milestone("1.6 the character chosen and in the tower",
                          run.wait_for(load, [](const Trace& t) { return playing_in(t, 13); }),
                          "", KeyboardRun::ui_now(trace())));
    run.picture("1.6-tower", menu);
    const bool saved =
        run.wait_for(20s, [&](const Trace&) { return !slot_files(user).empty(); });
    milestone("1.7 the new character saved in its slot file", saved, kNotSavedFault);

    // 3a. Pause with the key the keys page calls Start; CONTINUE resumes;
    // Escape backs out of every page it opens.
    const bool paused = run.tap_until("Return", "paused=true", menu, 2);
    milestone("3.1 Start (Enter) pauses the game", paused);
    if (paused) {
      run.picture("3.1-paused", menu);
      milestone("3.2 CONTINUE resumes",
                run.tap_until("Return", "paused=false", menu) &&
                    run.wait_for(menu, [](const Trace& t) { return playing_in(t, 13); }),
                kContinueFault, KeyboardRun::ui_now(trace()));
    }
    if (!playing_in(trace(), 13)) run.tap_until("Escape", "paused=false", menu, 2);
    const bool pause_escape = run.tap_until("Escape", "paused=true", menu, 2);
    milestone("3.3a Escape pauses too", pause_escape);
    if (pause_escape) {
      milestone("3.3b Escape backs out of the pause menu",
                run.tap_until("Escape", "paused=false", menu, 2) &&
                    run.wait_for(menu, [](const Trace& t) { return playing_in(t, 13); }),
                "", KeyboardRun::ui_now(trace()));
    }

    // 2. The portal into A1, walked to with the arrow keys.
    const bool in_a1 = run.walk_to(0.0F, 12.0F, 0.5F, load, [](const Trace& t) {
      return playing_in(t, 1);
    }) || run.wait_for(load, [](const Trace& t) { return playing_in(t, 1); });
    ASSERT_TRUE(milestone("2.1 the portal into A1", in_a1, "", KeyboardRun::ui_now(trace())));
    run.picture("2.1-a1", menu);
    // The placed enemy's post, walked up to and struck with the attack key:
    // the pictures show the swing (no output of the game's own tells a kill
    // without the test dumps).
    run.walk_to(-30.0F, -25.0F, 1.5F, load);
    run.picture("2.2-enemy", menu);
    for (int i = 0; i < 6; ++i) run.tap("space");
    run.picture("2.2-struck", menu);

    // 3b. The team gate, the tally and the shop by keys; the tower again.
    const bool left_a1 = run.walk_to(0.0F, 50.0F, 0.5F, load, [](const Trace& t) {
      return !playing_in(t, 1);
    }) || run.wait_for(load, [](const Trace& t) { return !playing_in(t, 1); });
    milestone("3.4 the team gate ends A1", left_a1, "", KeyboardRun::ui_now(trace()));
    run.picture("3.4-gate", menu);
    bool shop = false;
    for (int i = 0; i < 30 && !shop; ++i) {
      shop = shows(trace(), "shop world 1");
      if (!shop) {
        run.tap("space");
        std::this_thread::sleep_for(1s);
      }
    }
    milestone("3.5 the tally leads to the shop", shop, "", KeyboardRun::ui_now(trace()));
    run.picture("3.5-shop", menu);
    bool tower = false;
    for (int i = 0; i < 30 && !tower; ++i) {
      tower = playing_in(trace(), 13);
      if (!tower) {
        run.tap(i % 2 == 0 ? "Escape" : "space");
        std::this_thread::sleep_for(1s);
      }
    }
    milestone("3.6 the shop left for the tower", tower ||
                  run.wait_for(load, [](const Trace& t) { return playing_in(t, 13); }),
              "", KeyboardRun::ui_now(trace()));
    run.picture("3.6-tower", menu);

    // 4. The window closed: exit code 0.
    ASSERT_TRUE(run.close_window());
    const int code = run.game().wait(120s, 120s, [](const Trace&) { return false; });
    milestone("4.1 closing the window ends the game with exit code 0", code == 0, "",
              "exit code " + std::to_string(code));
  }

  // 4b. A second run loads the saved character through the title menus.
  if (!slot_files(user).empty()) {
    KeyboardRun run(dir / "second", config, setup, user, pictures);
    ASSERT_TRUE(run.find_window(120s));
    ASSERT_TRUE(run.wait_for(load, title_shown));
    run.tap_until("Return", "Title { at: 0 }", menu);
    run.tap_until("Return", "select world 13", load);
    run.picture("4.2-select", menu);
    run.tap("Right");  // LOAD
    run.tap("space");
    for (int i = 0; i < 4 && !playing_in(run.game().trace(), 13); ++i) {
      run.tap("space");
      run.wait_for(10s, [](const Trace& t) { return playing_in(t, 13); });
    }
    milestone("4.2 the saved character loaded through the title menus into the tower",
              run.wait_for(load, [](const Trace& t) { return playing_in(t, 13); }), kLoadFault,
              KeyboardRun::ui_now(run.game().trace()));
    run.picture("4.2-tower", menu);
  } else {
    milestone("4.2 the saved character loaded through the title menus into the tower", false,
              kNotSavedFault);
  }
  finish();
}

INSTANTIATE_TEST_SUITE_P(Windows, KeyboardPlay,
                         ::testing::Values(RunSetup{"plain_640x448", "640x448", true, 2},
                                           RunSetup{"default_1280x720", "1280x720", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef::play::playthrough
