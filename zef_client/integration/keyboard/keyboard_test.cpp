// The game played from the title screen with the keyboard, as a person
// would: the real program in a real X window (the test runs under Xvfb),
// driven only by key presses and releases sent to that window (xdotool, taps
// of about 80 ms), and read back only from the game's own outputs: the UI
// trace, the frame log and its screenshots. Each milestone waits on those
// outputs within a time budget (a loaded machine draws a few frames a
// second) and leaves a picture in the test's output folder.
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
#include "x_keys.hpp"
#include "zef/base/png.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play::playthrough {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Cairnwold: Ember Oath";

// The state dump: every this many steps, up to a run's longest.
constexpr std::uint64_t kDumpEvery = 10;
constexpr std::uint64_t kDumpSteps = 60000;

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
    // The state dump the game writes for diagnosis, one file rewritten every
    // few steps: it changes nothing in the game.
    fs::create_directories(dir);
    nlohmann::json dumps = nlohmann::json::array();
    for (std::uint64_t at = 0; at <= kDumpSteps; at += kDumpEvery) {
      dumps.push_back({{"at", at}, {"dump", "snow"}});
    }
    std::ofstream(dir / "dumps.json") << dumps.dump();
    env["ZEF_TEST_ACTIONS"] = (dir / "dumps.json").string();
    run_ = std::make_unique<GameRun>(dir, config, env);
  }

  GameRun& game() { return *run_; }

  // The game's last whole state dump, or null before the first.
  const nlohmann::json& state() {
    const Trace t = run_->trace();
    if (!t.dumps.empty()) state_ = t.dumps.back();
    return state_;
  }

  // The window's id once it is mapped, and given the keyboard focus.
  bool find_window(std::chrono::seconds limit) {
    const auto found = xkeys::focus_window(kTitle, limit);
    if (found) window_ = *found;
    return found.has_value();
  }

  void tap(const std::string& key) { xkeys::tap(key); }
  void hold(const std::string& key, std::chrono::milliseconds length) { xkeys::hold(key, length); }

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

  // Taps `key` until the UI shows `word` (a tap the game has not read yet
  // is given the frames it needs), at most `tries` times.
  bool tap_until(const std::string& key, const std::string& word, std::chrono::seconds each,
                 int tries = 1) {
    return tap_until(key, each, tries,
                     [&](const Trace& t) { return ui_now(t).find(word) != std::string::npos; });
  }
  bool tap_until(const std::string& key, std::chrono::seconds each, int tries,
                 const std::function<bool(const Trace&)>& holds) {
    for (int i = 0; i < tries; ++i) {
      tap(key);
      if (wait_for(each, holds)) return true;
    }
    return false;
  }

  // A picture drawn after now: the first screenshot of a frame displayed
  // from now on, copied to the pictures folder as `name`.
  std::optional<fs::path> picture(const std::string& name, std::chrono::seconds limit) {
    const std::uint64_t from = run_->trace().last_frame() + 1;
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

  // The frame log's last frame, and the first frame from `from` on whose
  // player motion code `holds`, with its screenshot copied to the pictures
  // folder as `name`.
  std::uint64_t last_frame() const { return run_->trace().last_frame(); }
  bool picture_of_motion(const std::string& name, std::uint64_t from,
                         const std::function<bool(int)>& holds) {
    const Trace t = run_->trace();
    std::ifstream in(run_->dir() / "frames.log");
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::uint64_t frame = 0;
      std::string since, entities, step;
      int motion = 0;
      if (!(words >> frame >> since >> entities >> step >> motion) || frame < from ||
          !holds(motion)) {
        continue;
      }
      // The log's count starts a frame after the screenshots' one: the
      // frame's picture, or else the one before it.
      auto shot = t.shots.find(frame + 1);
      if (shot == t.shots.end()) shot = t.shots.find(frame);
      if (shot == t.shots.end() || std::next(shot) == t.shots.end()) continue;
      fs::create_directories(pictures_);
      std::error_code ec;
      fs::copy_file(shot->second, pictures_ / (name + ".png"), fs::copy_options::overwrite_existing,
                    ec);
      return !ec;
    }
    return false;
  }

  // The character's figure on the floor (x, z) in the frame log's last line,
  // in the game's coordinates: the scene mirrors the game's x axis.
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
    return std::pair{-std::stof(fields[12]), std::stof(fields[14])};
  }

  // Walks the character to (x, z) by holding the arrow keys, steering on the
  // figure's place, until within `near` or `limit` passes; or until `done`.
  // Within `slow_within` of the place it only taps the keys: a loaded
  // machine reads a long hold late and walks past.
  bool walk_to(float x, float z, float near, std::chrono::seconds limit,
               const std::function<bool(const Trace&)>& done = {}, float slow_within = 0.0F) {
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
      const bool along_z = std::abs(dz) >= std::abs(dx);
      const float left = along_z ? std::abs(dz) : std::abs(dx);
      const int length = std::hypot(dx, dz) < slow_within
                             ? 80
                             : std::clamp(static_cast<int>(left * 60.0F), 80, 600);
      hold(arrow_toward(dx, dz), std::chrono::milliseconds(length));
      std::this_thread::sleep_for(100ms);
    }
    return done ? done(run_->trace()) : false;
  }

  // The arrow key that walks along (dx, dz) on the floor's larger axis: up
  // is +z, right +x.
  static std::string arrow_toward(float dx, float dz) {
    if (std::abs(dz) >= std::abs(dx)) return dz > 0 ? "Up" : "Down";
    return dx > 0 ? "Right" : "Left";
  }
  // A short walk toward (dx, dz); a tap only turns the character.
  void step_toward(float dx, float dz, std::chrono::milliseconds length) {
    hold(arrow_toward(dx, dz), length);
    std::this_thread::sleep_for(100ms);
  }

  // Asks the window to close as a window manager's close button does.
  bool close_window() { return keyboard::ask_window_to_close(std::stoul(window_)); }

 private:
  RunSetup setup_;
  fs::path pictures_;
  std::unique_ptr<GameRun> run_;
  std::string window_;
  nlohmann::json state_;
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
std::size_t changed_texels(const fs::path& a, const fs::path& b, float left, float top, float right,
                           float bottom) {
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

// What the state dump holds of A1's things.
std::vector<nlohmann::json> items_named(const nlohmann::json& d, std::string_view prefix) {
  std::vector<nlohmann::json> out;
  if (!d.is_object()) return out;
  for (const nlohmann::json& item : d.value("items", nlohmann::json::array())) {
    const nlohmann::json& name = item["name"];
    if (name.is_string() && name.get<std::string>().starts_with(prefix)) out.push_back(item);
  }
  return out;
}
std::vector<nlohmann::json> enemies_of(const nlohmann::json& d, std::int64_t type) {
  std::vector<nlohmann::json> out;
  if (!d.is_object()) return out;
  for (const nlohmann::json& e : d.value("enemies", nlohmann::json::array())) {
    if (e.value("type", std::int64_t{-1}) == type) out.push_back(e);
  }
  return out;
}
std::int64_t number_of(const nlohmann::json& d, const char* key) {
  return d.is_object() && d.contains(key) && d[key].is_number_integer() ? d[key].get<std::int64_t>()
                                                                        : 0;
}
// A player's swings: the motion codes of the attack moves and their
// follow-ups.
bool is_swing(int motion) {
  return motion >= 32 && motion <= 85;
}

// The gold player 1 holds.
std::int64_t held_gold(const nlohmann::json& d) {
  return d.is_object() ? d["players"][0].value("gold", std::int64_t{0}) : 0;
}
std::pair<float, float> floor_of(const nlohmann::json& thing) {
  const nlohmann::json& pos = thing["pos"];
  return {pos[0].get<float>(), pos[2].get<float>()};
}

// The distance from `p` to the segment from `a` to `b` on the floor.
float distance_to_segment(std::pair<float, float> p, std::pair<float, float> a,
                          std::pair<float, float> b) {
  const float vx = b.first - a.first, vz = b.second - a.second;
  const float length = vx * vx + vz * vz;
  const float t =
      length > 0.0F
          ? std::clamp(((p.first - a.first) * vx + (p.second - a.second) * vz) / length, 0.0F, 1.0F)
          : 0.0F;
  return std::hypot(p.first - (a.first + t * vx), p.second - (a.second + t * vz));
}

// A coin's outcome for a milestone's detail: where it lay, whether it was
// taken, and how near the player's walk passed it then.
std::string coin_outcome(std::pair<float, float> spot, bool taken, std::optional<float> pass) {
  char text[128];
  std::snprintf(text, sizeof text, " (%.1f, %.1f) %s, passed at %s", spot.first, spot.second,
                taken ? "taken" : "lying", pass ? std::to_string(*pass).c_str() : "none");
  return text;
}

// A1's grunt (its monster type), the attack key, and how near a player
// comes to strike it; how near the figure comes to what it takes.
constexpr std::int64_t kGrunt = 1;
constexpr const char* kAttackKey = "space";
constexpr float kReach = 3.0F;
constexpr float kInView = 6.0F;
constexpr float kTouch = 1.5F;
// Where a player stands to strike a chest: against its front.
constexpr float kChestFront = 1.2F;
// How far south of the chests the walk to the gold's goes round.
constexpr float kChestDetour = 5.0F;
// The key that turns the message box's page: its prompt names it.
constexpr const char* kBoxKey = "Shift_L";

class KeyboardPlay : public ::testing::TestWithParam<RunSetup> {
 protected:
  // Records a milestone: true when reached; a miss fails the test.
  bool milestone(const std::string& name, bool reached, const std::string& detail = "") {
    std::printf("milestone %s: %s%s\n", name.c_str(), reached ? "reached" : "MISSED",
                reached || detail.empty() ? "" : (" (" + detail + ")").c_str());
    std::fflush(stdout);
    if (!reached) {
      ADD_FAILURE() << "milestone " << name << " missed" << (detail.empty() ? "" : ": ") << detail;
    }
    return reached;
  }

  // 2. A1's things, each walked to with the arrow keys and met with the
  // keys a player uses there, checked on the game's state dump.
  void play_a1(KeyboardRun& run) {
    namespace c = testkit::campaign;
    const auto budget = 240s;
    const auto menu = 60s;
    const auto near = [](std::pair<float, float> a, std::pair<float, float> b) {
      return std::hypot(a.first - b.first, a.second - b.second);
    };

    // 2.2 The grunt, released from its post as the player comes near, comes
    // at the player; blows of the attack key kill it.
    const std::int64_t exp = number_of(run.state(), "exp");
    run.walk_to(c::kA1Grunt.x, c::kA1Grunt.z + 10.0F, 1.5F, budget,
                [&](const Trace&) { return !enemies_of(run.state(), kGrunt).empty(); });
    std::vector<std::pair<float, float>> track;
    bool seen = false, pictured = false, killed = false;
    std::optional<std::uint64_t> fight_from;
    for (const auto end = Clock::now() + budget; Clock::now() < end;) {
      const nlohmann::json d = run.state();
      const auto grunts = enemies_of(d, kGrunt);
      if (seen && grunts.empty() && number_of(d, "exp") > exp) {
        killed = true;
        break;
      }
      const auto at = run.place();
      if (grunts.empty() || !at) {
        if (at) run.step_toward(c::kA1Grunt.x - at->first, c::kA1Grunt.z - at->second, 200ms);
        continue;
      }
      const auto grunt = floor_of(grunts.front());
      track.push_back(grunt);
      seen = true;
      if (!fight_from) fight_from = run.last_frame();
      if (!pictured && near(grunt, *at) < kInView) {
        pictured = run.picture("2.2-enemy", menu).has_value();
      }
      const float dx = grunt.first - at->first, dz = grunt.second - at->second;
      if (std::hypot(dx, dz) > kReach) {
        run.step_toward(dx, dz,
                        std::chrono::milliseconds(
                            std::clamp(static_cast<int>(std::hypot(dx, dz) * 40.0F), 80, 300)));
        continue;
      }
      run.tap(KeyboardRun::arrow_toward(dx, dz));
      run.tap(kAttackKey);
    }
    // A frame drawn during a swing: the frame log gives its motion.
    const bool swung = fight_from && run.picture_of_motion("2.2-swing", *fight_from, is_swing);
    const bool moved = std::ranges::any_of(
        track, [&](const auto& p) { return !track.empty() && near(p, track.front()) > 1.0F; });
    milestone("2.2a the grunt comes at the player", moved,
              std::to_string(track.size()) + " places seen");
    milestone("2.2 the grunt seen and killed by the attack key, a swing in a picture",
              killed && swung,
              "seen " + std::to_string(seen) + ", swing pictured " + std::to_string(swung) +
                  ", experience " + std::to_string(exp) + " to " +
                  std::to_string(number_of(run.state(), "exp")));
    run.picture("2.2-killed", menu);

    // 2.3 The chest of the gold: blows break it open, then a walk into it
    // takes the gold into the player's hand.
    const std::pair<float, float> chest{c::kA1GoldChest.x, c::kA1GoldChest.z};
    const auto chest_shut = [&](const nlohmann::json& d) {
      return std::ranges::any_of(items_named(d, "CHEST"), [&](const nlohmann::json& item) {
        return near(floor_of(item), chest) < 0.1F && item.value("state", 0) == 0;
      });
    };
    const std::int64_t gold = held_gold(run.state());
    const std::uint64_t chest_from = run.last_frame();
    // Up against its front, facing it, by way of the open floor south of
    // the chests: the fight may end on their far side, where a straight walk
    // would run into the potion's chest.
    if (const auto at = run.place(); at && at->second > chest.second - kChestDetour) {
      run.walk_to(at->first, chest.second - kChestDetour, 0.5F, budget);
    }
    run.walk_to(chest.first, chest.second - kChestDetour, 0.5F, budget);
    run.walk_to(chest.first, chest.second - kChestFront, 0.3F, budget);
    run.hold("Up", 300ms);
    run.picture("2.3-chest", menu);
    bool struck = false, open_seen = false, taken = false;
    for (const auto end = Clock::now() + budget; Clock::now() < end && !taken;) {
      const nlohmann::json d = run.state();
      taken = held_gold(d) > gold;
      if (taken) break;
      if (!items_named(d, "GOLD").empty() && !open_seen) {
        open_seen = run.picture("2.3-chest-open", menu).has_value();
      }
      if (chest_shut(d)) {
        run.tap(kAttackKey);
        struck = true;
        std::this_thread::sleep_for(300ms);
        const auto at = run.place();
        if (at && near(*at, chest) > kChestFront + 0.3F) run.hold("Up", 150ms);
      } else {
        run.hold("Up", 300ms);
      }
    }
    // The blows: those of the attack key, or of the walk into it, which
    // strikes what stands in the way.
    const bool blows = run.picture_of_motion("2.3-blow", chest_from, is_swing);
    milestone("2.3 the chest opened by blows and its gold taken", blows && taken,
              "struck " + std::to_string(struck) + ", swing pictured " + std::to_string(blows) +
                  ", gold " + std::to_string(gold) + " to " +
                  std::to_string(held_gold(run.state())) +
                  (chest_shut(run.state()) ? ", the chest shut" : "") +
                  (items_named(run.state(), "GOLD").empty() ? "" : ", gold lying"));
    run.picture("2.3-gold-taken", menu);

    // 2.4 The coins, each taken where the player's figure meets it.
    auto coins = items_named(run.state(), "COIN");
    std::ranges::sort(
        coins, [](const auto& a, const auto& b) { return floor_of(a).first < floor_of(b).first; });
    std::size_t coins_taken = 0;
    std::string coin_detail;
    if (!coins.empty()) {
      const auto first = floor_of(coins.front());
      run.walk_to(first.first - 4.0F, first.second, 0.5F, budget);
      run.picture("2.4-coins", menu);
    }
    for (const nlohmann::json& coin : coins) {
      const auto spot = floor_of(coin);
      // The player's place in the dumps, each read whole with the coin in it
      // or not: the last one with the coin lying, the first without. The
      // touch lies between them, however many steps a slow frame ran.
      std::optional<std::pair<float, float>> lying_at, gone_at;
      const auto gone = [&] {
        const nlohmann::json& d = run.state();
        if (!d.is_object()) return false;
        const auto player = floor_of(d["players"][0]);
        if (std::ranges::any_of(items_named(d, "COIN"),
                                [&](const auto& c2) { return near(floor_of(c2), spot) < 0.1F; })) {
          lying_at = player;
          return false;
        }
        if (!gone_at) gone_at = player;
        return true;
      };
      const std::int64_t before = held_gold(run.state());
      run.walk_to(
          spot.first, spot.second, 0.2F, 60s, [&](const Trace&) { return gone(); }, kTouch + 1.5F);
      // The dump comes a few steps after the touch.
      run.wait_for(5s, [&](const Trace&) { return gone(); });
      const bool taken = gone() && held_gold(run.state()) > before;
      const std::optional<float> pass =
          lying_at && gone_at ? std::optional(distance_to_segment(spot, *lying_at, *gone_at))
                              : std::nullopt;
      if (taken && pass && *pass < kTouch) ++coins_taken;
      coin_detail += coin_outcome(spot, taken, pass);
    }
    milestone(
        "2.4 the coins taken where they are drawn", !coins.empty() && coins_taken == coins.size(),
        std::to_string(coins_taken) + " of " + std::to_string(coins.size()) + ":" + coin_detail);
    run.picture("2.4-coins-taken", menu);

    // 2.5 The key, then its door, which the key opens.
    const auto has_key = [&](const Trace&) { return number_of(run.state(), "keys") > 0; };
    const bool key =
        run.walk_to(c::kA1Key.x, c::kA1Key.z, 0.2F, budget, has_key) || run.wait_for(5s, has_key);
    run.picture("2.5-key", menu);
    const auto door_open = [&] {
      const auto doors = items_named(run.state(), "DOOR");
      return !doors.empty() && doors.front().value("state", 0) != 0 &&
             number_of(run.state(), "keys") == 0;
    };
    const bool door =
        key && (run.walk_to(c::kA1Door.x, c::kA1Door.z, 0.2F, budget, [&](const Trace&) {
          return door_open();
        }) || run.wait_for(5s, [&](const Trace&) { return door_open(); }));
    std::this_thread::sleep_for(2s);
    run.picture("2.5-door", menu);
    milestone("2.5 the key taken and its door opened", key && door,
              key ? "the door stayed shut" : "no key taken");

    // 2.6 The scroll: its message box read, and closed with the key its
    // prompt names.
    const auto box_up = [](const Trace& t) { return shows(t, "message_box"); };
    const bool box = run.walk_to(c::kA1Scroll.x, c::kA1Scroll.z, 0.2F, budget, box_up) ||
                     run.wait_for(5s, box_up);
    std::this_thread::sleep_for(3s);
    if (box) run.picture("2.6-message-box", menu);
    const bool closed = box && run.tap_until(kBoxKey, 20s, 3, [](const Trace& t) {
      return !shows(t, "message_box") && playing_in(t, 1);
    });
    milestone("2.6 the scroll's message box read and closed with the key its prompt names",
              box && closed, box ? KeyboardRun::ui_now(run.game().trace()) : "no box");
    run.picture("2.6-closed", menu);
  }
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
    ASSERT_TRUE(milestone("1.1 the title screen", run.wait_for(load, title_shown), trace().err));
    run.picture("1.1-title", menu);
    // The first press in a new window counts.
    ASSERT_TRUE(milestone("1.2 Press Start opens the title menu",
                          run.tap_until("Return", "Title { at: 0 }", menu)));
    run.picture("1.2-title-menu", menu);
    milestone("1.3a Down moves the title menu's cursor",
              run.tap_until("Down", "Title { at: 1 }", menu));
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
    ASSERT_TRUE(
        milestone("1.3f back on the first row", run.tap_until("Up", "Title { at: 0 }", 20s, 4)));

    // A new character: the select screen, its name typed letter by letter,
    // accepted, class and colour chosen, then the tower.
    ASSERT_TRUE(
        milestone("1.4 the character select", run.tap_until("Return", "select world 13", load)));
    run.picture("1.4-select", menu);
    run.tap("space");  // NEW
    std::this_thread::sleep_for(2s);
    auto before = run.picture("1.5-name-entry", menu);
    std::size_t shown = 0;
    for (const char* letter : {"k", "e", "y"}) {
      run.tap(letter);
      // The letter shows in the name field (the picture's bottom left, below
      // the panels' frames) in one of the next frames: a slow machine may draw
      // a frame or two before its step reads the key.
      std::optional<fs::path> after;
      const auto until = Clock::now() + 20s;
      bool changed = false;
      while (!changed && Clock::now() < until) {
        after = run.picture(std::string("1.5-name-") + letter, menu);
        changed = before && after && changed_texels(*before, *after, 0.0F, 0.85F, 0.5F, 1.0F) > 8;
        if (!after) break;
      }
      if (changed) ++shown;
      before = after;
    }
    milestone("1.5 the name typed letter by letter, each visible", shown == 3,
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
                          KeyboardRun::ui_now(trace())));
    run.picture("1.6-tower", menu);
    const bool saved = run.wait_for(20s, [&](const Trace&) { return !slot_files(user).empty(); });
    milestone("1.7 the new character saved in its slot file", saved);

    // 3a. Pause with the key the keys page calls Start; CONTINUE resumes;
    // Escape backs out of every page it opens.
    // The stage start's camera run and the welcome message keep a level
    // from pausing: a loaded machine takes long over them. A box over the
    // tower is closed with the key its prompt names.
    const auto pausable = [&](const Trace& t) {
      const nlohmann::json& d = run.state();
      return playing_in(t, 13) && d.is_object() && d.value("world", -1) == 13 &&
             number_of(d, "start_of_stage") == 0 && number_of(d, "welcome_flag") < 0;
    };
    for (const auto end = Clock::now() + load; Clock::now() < end && !pausable(trace());) {
      if (shows(trace(), "message_box")) run.tap(kBoxKey);
      std::this_thread::sleep_for(500ms);
    }
    const bool paused = run.tap_until("Return", "paused=true", 30s, 4);
    milestone("3.1 Start (Enter) pauses the game", paused,
              KeyboardRun::ui_now(trace()) + ", start_of_stage " +
                  std::to_string(number_of(run.state(), "start_of_stage")) + ", welcome_flag " +
                  std::to_string(number_of(run.state(), "welcome_flag")));
    if (paused) {
      run.picture("3.1-paused", menu);
      milestone("3.2 CONTINUE resumes",
                run.tap_until("Return", "paused=false", menu) &&
                    run.wait_for(menu, [](const Trace& t) { return playing_in(t, 13); }),
                KeyboardRun::ui_now(trace()));
    }
    if (!playing_in(trace(), 13)) run.tap_until("Escape", "paused=false", menu, 2);
    const bool pause_escape = run.tap_until("Escape", "paused=true", menu, 2);
    milestone("3.3a Escape pauses too", pause_escape);
    if (pause_escape) {
      milestone("3.3b Escape backs out of the pause menu",
                run.tap_until("Escape", "paused=false", menu, 2) &&
                    run.wait_for(menu, [](const Trace& t) { return playing_in(t, 13); }),
                KeyboardRun::ui_now(trace()));
    }

    // 2. The portal into A1, walked to with the arrow keys.
    const bool in_a1 =
        run.walk_to(0.0F, 12.0F, 0.5F, load, [](const Trace& t) { return playing_in(t, 1); }) ||
        run.wait_for(load, [](const Trace& t) { return playing_in(t, 1); });
    ASSERT_TRUE(milestone("2.1 the portal into A1", in_a1, KeyboardRun::ui_now(trace())));
    run.picture("2.1-a1", menu);
    // The figure stands where the game has the player.
    milestone("2.1a the figure stands where the game has the player",
              run.wait_for(menu, [&](const Trace&) {
                const auto at = run.place();
                const nlohmann::json& d = run.state();
                if (!at || !d.is_object() || d.value("world", -1) != 1) return false;
                const auto p = floor_of(d["players"][0]);
                return std::hypot(p.first - at->first, p.second - at->second) < 0.25F;
              }));
    play_a1(run);

    // 3b. The team gate, the tally and the shop by keys; the tower again.
    const bool left_a1 =
        run.walk_to(0.0F, 50.0F, 0.5F, load, [](const Trace& t) { return !playing_in(t, 1); }) ||
        run.wait_for(load, [](const Trace& t) { return !playing_in(t, 1); });
    milestone("3.4 the team gate ends A1", left_a1, KeyboardRun::ui_now(trace()));
    run.picture("3.4-gate", menu);
    // The tally's pages and the shop, tapped through at a person's pace for
    // as long as a loaded machine takes.
    bool shop = false;
    for (const auto end = Clock::now() + load; Clock::now() < end && !shop;) {
      shop = shows(trace(), "shop world 1");
      if (!shop) {
        run.tap("space");
        std::this_thread::sleep_for(1s);
      }
    }
    milestone("3.5 the tally leads to the shop", shop, KeyboardRun::ui_now(trace()));
    run.picture("3.5-shop", menu);
    const auto shop_end = Clock::now() + load;
    bool tower = false;
    for (int i = 0; Clock::now() < shop_end && !tower; ++i) {
      tower = playing_in(trace(), 13);
      if (!tower) {
        run.tap(i % 2 == 0 ? "Escape" : "space");
        std::this_thread::sleep_for(1s);
      }
    }
    milestone("3.6 the shop left for the tower",
              tower || run.wait_for(load, [](const Trace& t) { return playing_in(t, 13); }),
              KeyboardRun::ui_now(trace()));
    run.picture("3.6-tower", menu);

    // 4. The window closed: exit code 0.
    ASSERT_TRUE(run.close_window());
    const int code = run.game().wait(120s, 120s, [](const Trace&) { return false; });
    milestone("4.1 closing the window ends the game with exit code 0", code == 0,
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
    const auto load_end = Clock::now() + load;
    // The card, the file and the character, each confirmed: a tap that comes
    // while a dialog is still opening is lost, and tapped again.
    for (int i = 0; Clock::now() < load_end && !playing_in(run.game().trace(), 13); ++i) {
      if (i < 8) run.picture("4.2-step-" + std::to_string(i), menu);
      run.tap("space");
      run.wait_for(10s, [](const Trace& t) { return playing_in(t, 13); });
    }
    milestone("4.2 the saved character loaded through the title menus into the tower",
              run.wait_for(load, [](const Trace& t) { return playing_in(t, 13); }),
              KeyboardRun::ui_now(run.game().trace()));
    run.picture("4.2-tower", menu);
  } else {
    milestone("4.2 the saved character loaded through the title menus into the tower", false,
              "no slot file");
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, KeyboardPlay,
                         ::testing::Values(RunSetup{"plain_640x448", "640x448", true, 2},
                                           RunSetup{"default_1280x720", "1280x720", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef::play::playthrough
