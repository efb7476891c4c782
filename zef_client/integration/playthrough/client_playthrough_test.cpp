// The front end as a player meets it, on the installed sample data: the game
// program in a small window of an X server of the test's own, driven by key
// taps sent to that window (xdotool), and read back from the game's own
// outputs: the UI trace, the attract trace, standard error and the stored
// settings. The title left alone plays the attract demo, a key brings the
// title back; then the title's menu pages, the settings panel's pages and
// the HD textures switched on there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "../keyboard/x_keys.hpp"
#include "playthrough_script.hpp"
#include "zef/testkit/process.hpp"

namespace zef::play::playthrough {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Cairnwold: Ember Oath";

// What a player waits for at most, generous for a loaded machine.
constexpr auto kMenu = 60s;
constexpr auto kLoad = 240s;
// The title's idle time before the attract goes on is 30 s of frames.
constexpr auto kIdleTitle = 300s;
// Displayed frames of the demo's fly-by before the key.
constexpr std::uint64_t kFlybyFrames = 60;
// The HD texture generator's run on the CPU driver beside the game.
constexpr auto kGenerator = 900s;

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An X server of the test's own, for as long as it lives; DISPLAY names it.
class Desktop {
 public:
  Desktop() {
    for (int n = 300 + ::getpid() % 300; n < 900 && pid_ <= 0; n += 7) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
      display_ = ":" + std::to_string(n);
      pid_ = testkit::start_process(
          {"/usr/bin/Xvfb", display_, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {},
          fs::temp_directory_path(), {}, {});
      for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i) {
        std::this_thread::sleep_for(100ms);
      }
    }
    if (const char* was = std::getenv("DISPLAY")) old_display_ = was;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  ~Desktop() {
    if (old_display_) {
      ::setenv("DISPLAY", old_display_->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  std::optional<std::string> old_display_;
  int pid_ = -1;
};

// The game in its window, and a player's keys.
class KeyRun {
 public:
  // The per-user folder is dir/user unless `user` names another.
  KeyRun(const fs::path& dir, const fs::path& config, const Desktop& desktop,
         std::optional<fs::path> user = std::nullopt)
      : dir_(dir), user_(user ? *user : dir / "user") {
    fs::create_directories(dir);
    run_ = std::make_unique<GameRun>(dir, config,
                                     Env{{"SDL_VIDEODRIVER", "x11"},
                                         {"DISPLAY", desktop.display()},
                                         {"HOME", dir.string()},
                                         {"XDG_DATA_HOME", user_.string()},
                                         {"ZEF_DEBUG_ATTRACT", (dir / "attract.txt").string()}});
  }

  GameRun& game() { return *run_; }
  Trace trace() const { return run_->trace(); }
  std::string err() const { return run_->trace().err; }
  std::string attract_log() const { return text_of(dir_ / "attract.txt"); }

  // The window's id once it is mapped, and given the keyboard focus.
  bool find_window(std::chrono::seconds limit) {
    const auto found = xkeys::focus_window(kTitle, limit);
    if (found) window_ = *found;
    return found.has_value();
  }

  // A tap, then a wait for the game to draw two frames more: two taps in one
  // frame's key sample would count as one, however slow the frames are.
  void tap(const std::string& key) {
    const std::uint64_t before = run_->trace().last_frame();
    xkeys::tap(key);
    const auto end = Clock::now() + kMenu;
    while (Clock::now() < end && run_->trace().last_frame() < before + 2) {
      std::this_thread::sleep_for(50ms);
    }
  }
  void hold(const std::string& key, std::chrono::milliseconds length) { xkeys::hold(key, length); }

  bool wait_for(std::chrono::seconds limit, const std::function<bool(const Trace&)>& holds) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (holds(run_->trace())) return true;
      std::this_thread::sleep_for(250ms);
    }
    return holds(run_->trace());
  }

  static std::string ui_now(const Trace& t) { return t.ui.empty() ? "" : t.ui.back().text; }
  // The menu page of the last UI line: what follows its pause flag.
  static std::string page_now(const Trace& t) {
    const std::string ui = ui_now(t);
    const auto at = ui.find("paused=");
    const auto space = at == std::string::npos ? std::string::npos : ui.find(' ', at);
    return space == std::string::npos ? "" : ui.substr(space + 1);
  }

  // Taps `key` until the UI shows `word`, at most `tries` times: a tap the
  // game has not read yet is given the time it needs.
  bool tap_until(const std::string& key, const std::string& word, std::chrono::seconds each,
                 int tries = 1) {
    return tap_until(key, each, tries,
                     [&](const Trace& t) { return ui_now(t).find(word) != std::string::npos; });
  }
  // Taps `key` until the menu page's text starts with `page`.
  bool tap_to(const std::string& key, const std::string& page, std::chrono::seconds each = kMenu,
              int tries = 1) {
    return tap_until(key, each, tries,
                     [&](const Trace& t) { return page_now(t).starts_with(page); });
  }
  bool tap_until(const std::string& key, std::chrono::seconds each, int tries,
                 const std::function<bool(const Trace&)>& holds) {
    for (int i = 0; i < tries; ++i) {
      tap(key);
      if (wait_for(each, holds)) return true;
    }
    return false;
  }

  // Escape, page by page, until the UI shows `word`.
  bool back_to(const std::string& word, int pages = 4) {
    for (int i = 0; i < pages; ++i) {
      if (tap_to("Escape", word, 10s)) return true;
    }
    return false;
  }

  // Taps on a page whose place the UI trace does not show.
  void taps(const std::string& key, int n) {
    for (int i = 0; i < n; ++i) tap(key);
    std::this_thread::sleep_for(1s);
  }

  // A stored setting, null before the settings are written.
  nlohmann::json setting(const char* name) const {
    const nlohmann::json doc = stored_settings();
    return doc.is_object() && doc.contains(name) ? doc[name] : nlohmann::json();
  }

  // The stored settings, once written.
  nlohmann::json stored_settings() const {
    if (!fs::exists(user_)) return {};
    for (const auto& e : fs::recursive_directory_iterator(user_)) {
      if (e.path().filename() != "settings.json") continue;
      auto doc = nlohmann::json::parse(text_of(e.path()), nullptr, false);
      if (!doc.is_discarded()) return doc;
    }
    return {};
  }

 private:
  fs::path dir_;
  fs::path user_;
  std::unique_ptr<GameRun> run_;
  std::string window_;
};

bool shows(const Trace& t, const std::string& word) {
  return KeyRun::ui_now(t).find(word) != std::string::npos;
}

// The title's Press Start page with no attract step and no demo over it.
bool title_shown(const Trace& t) {
  const std::string ui = KeyRun::ui_now(t);
  return ui.find("PressStart") != std::string::npos && !ui.ends_with("attract") &&
         ui.find("flyby") == std::string::npos;
}

// A milestone: its name on the test's output, and a failure when not reached.
bool milestone(const char* name, bool reached, const std::string& why = "") {
  std::cout << "milestone \"" << name << "\" " << (reached ? "reached" : "MISSED") << "\n";
  EXPECT_TRUE(reached) << name << (why.empty() ? "" : "\n" + why.substr(0, 4000));
  return reached;
}

// The attract: the boot screen and the intro movie's step lead to the title;
// left alone, the title gives way to a demo level's fly-by, and a key brings
// the title back.
TEST_F(Playthrough, TheTitleLeftAloneShowsTheDemoAndAKeyBringsItBack) {
  const Desktop desktop;
  ASSERT_TRUE(desktop.running()) << "no X server";
  KeyRun run(dir_ / "run", config_, desktop);
  ASSERT_TRUE(run.find_window(120s)) << "no game window: " << run.err();
  const auto ui = [&] { return KeyRun::ui_now(run.trace()); };
  ASSERT_TRUE(milestone("1.1 the title after the attract's first steps",
                        run.wait_for(kLoad, title_shown), run.err()));
  milestone("1.2 the attract tried the intro movie",
            run.attract_log().find("ATTRACT movie") != std::string::npos, run.attract_log());
  ASSERT_TRUE(milestone("1.3 the idle title plays the demo level's fly-by",
                        run.wait_for(kIdleTitle, [](const Trace& t) { return shows(t, "flyby"); }),
                        ui()));
  // The camera flies on for a while before the key.
  const std::uint64_t from = run.trace().last_frame();
  milestone("1.4 the fly-by flies on",
            run.wait_for(kMenu,
                         [&](const Trace& t) {
                           return shows(t, "flyby") && t.last_frame() >= from + kFlybyFrames;
                         }),
            ui());
  ASSERT_TRUE(milestone(
      "1.5 a key during the demo brings the title back",
      run.tap_until("Return", "PressStart", kMenu, 3) && run.wait_for(kMenu, title_shown), ui()));
}

// The title menu's pages, the settings panel's and the HD textures switched
// on there, from the title that a key brings over the attract.
TEST_F(Playthrough, TheMenusAndTheSettingsPanelWithTheKeyboard) {
  const Desktop desktop;
  ASSERT_TRUE(desktop.running()) << "no X server";
  KeyRun run(dir_ / "run", config_, desktop);
  ASSERT_TRUE(run.find_window(120s)) << "no game window: " << run.err();
  const auto ui = [&] { return KeyRun::ui_now(run.trace()); };
  // A key ends the attract's step; the trace read may lag the game by a
  // frame, so a key meant for the step may open the title menu instead.
  const auto on_title_menu = [](const Trace& t) {
    return KeyRun::page_now(t).starts_with("Title { at: 0 }");
  };
  auto last_tap = Clock::now() - 1h;
  ASSERT_TRUE(milestone("1 the title",
                        run.wait_for(kLoad,
                                     [&](const Trace& t) {
                                       if (title_shown(t) || on_title_menu(t)) return true;
                                       if (shows(t, "attract") && Clock::now() - last_tap > 3s) {
                                         run.tap("Return");
                                         last_tap = Clock::now();
                                       }
                                       return false;
                                     }),
                        ui() + "\n" + run.err()));
  // A key sent just before may still be on its way.
  std::this_thread::sleep_for(3s);

  // 2. The title menu and its pages.
  ASSERT_TRUE(milestone(
      "2.1 Press Start opens the title menu",
      on_title_menu(run.trace()) || run.tap_to("Return", "Title { at: 0 }", kMenu, 2), ui()));
  run.tap_to("Down", "Title { at: 1 }");
  milestone("2.2 the network page", run.tap_to("Return", "Network {"), ui());
  milestone("2.3 the host page", run.tap_to("Return", "NetHost {"), ui());
  run.back_to("Title { at: 1 }");
  run.tap_to("Down", "Title { at: 2 }");
  ASSERT_TRUE(milestone("2.4 the options page", run.tap_to("Return", "Options {"), ui()));

  // Audio: the volumes held up and down.
  milestone("2.4b the sound volumes page", run.tap_to("Return", "Audio {"), ui());
  run.hold("Right", 600ms);
  run.tap_to("Down", "Audio { at: 1");
  run.hold("Left", 600ms);
  run.tap_to("Escape", "Options { at: 0");

  // Game options: a difficulty chosen.
  run.tap_to("Down", "Options { at: 1");
  milestone("2.5 the game options page",
            run.tap_to("Return", "Submenu { key: \"gameoption_options\""), ui());
  milestone("2.6 the difficulty choice", run.tap_to("Return", "Choice {"), ui());
  run.tap("Down");
  run.tap("Return");
  run.back_to("Options { at: 1");

  // Compass.
  run.tap_to("Down", "Options { at: 2");
  milestone("2.7 the compass choice", run.tap_to("Return", "Choice { key: \"compass_options\""),
            ui());
  run.back_to("Options { at: 2");

  // Controls: the control style changed, then the vibration.
  run.tap_to("Down", "Options { at: 3");
  milestone("2.8 the controls page", run.tap_to("Return", "Submenu { key: \"controls_options\""),
            ui());
  milestone("2.9 the control style page", run.tap_to("Return", "ControlStyle {"), ui());
  run.tap("Right");
  run.tap_to("Return", "Submenu { key: \"controls_options\"");
  run.tap_to("Down", "Submenu { key: \"controls_options\", at: 1");
  milestone("2.10 the vibration choice",
            run.tap_to("Return", "Choice { key: \"control_rumble_options\""), ui());
  run.back_to("Options { at: 3");

  // The screen offset, moved and kept.
  run.tap_to("Down", "Options { at: 4");
  milestone("2.11 the screen position page", run.tap_to("Return", "Screen {"), ui());
  run.tap("Right");
  run.tap("Down");
  run.tap_to("Return", "Options { at: 4");

  // 3. Display opens the settings panel: its graphics page switches the HD
  // textures on, its keys page binds a key; each change is stored.
  run.tap_to("Down", "Options { at: 5");
  ASSERT_TRUE(milestone("3.1 Display opens the settings panel",
                        run.tap_until("Return", "overlay", kMenu), ui()));
  // SETTINGS: row 10 is "Graphics...", row 11 "Player 1 keys...".
  run.taps("Down", 10);
  run.taps("Return", 1);
  // GRAPHICS: row 10 is "HD textures".
  run.taps("Down", 10);
  run.taps("Right", 1);
  milestone("3.2 the graphics page switched the HD textures on",
            run.wait_for(kMenu, [&](const Trace&) { return run.setting("hd_textures") == true; }),
            run.stored_settings().dump());
  // Back to SETTINGS on its "Graphics..." row, then the keys page: the first
  // action bound to K.
  const nlohmann::json keys_before = run.setting("keys");
  run.taps("Escape", 1);
  run.taps("Down", 1);
  run.taps("Return", 1);
  run.taps("Return", 1);
  run.taps("k", 1);
  milestone("3.3 the keys page bound a key",
            run.wait_for(kMenu,
                         [&](const Trace&) {
                           const nlohmann::json keys = run.setting("keys");
                           return !keys.is_null() && keys != keys_before;
                         }),
            run.stored_settings().dump());
  // Escape: the keys page back to SETTINGS, then the panel closed.
  run.taps("Escape", 1);
  run.taps("Escape", 1);
  milestone("3.4 Escape closes the panel",
            run.wait_for(kMenu, [](const Trace& t) { return !shows(t, "overlay"); }), ui());
  // F10 opens it over the menu too, and closes it.
  milestone("3.5 F10 opens the panel", run.tap_until("F10", "overlay", kMenu), ui());
  run.tap("F10");
  milestone("3.6 F10 closes it",
            run.wait_for(kMenu, [](const Trace& t) { return !shows(t, "overlay"); }), ui());

  // 4. The HD textures: the game starts its generator and uses its cache.
  milestone("4.1 the HD texture generator started",
            run.wait_for(kMenu,
                         [](const Trace& t) {
                           return t.err.find("HD textures: generator started") != std::string::npos;
                         }),
            run.err());
  milestone("4.2 the HD textures in use",
            run.wait_for(kGenerator,
                         [](const Trace& t) {
                           return t.err.find("HD textures: in use") != std::string::npos;
                         }),
            run.err());
  run.tap_to("Escape", "Title {");
  run.game().wait(kMenu, kMenu, [](const Trace&) { return true; });

  // 5. A new run on the same per-user folder reads the stored settings and
  // takes the HD textures from the cache at once.
  KeyRun again(dir_ / "again", config_, desktop, dir_ / "run" / "user");
  milestone("5.1 the next run uses the cached HD textures without the generator",
            again.wait_for(kLoad,
                           [](const Trace& t) {
                             return t.err.find("HD textures: in use") != std::string::npos;
                           }) &&
                again.err().find("generator started") == std::string::npos,
            again.err());
}

}  // namespace
}  // namespace zef::play::playthrough
