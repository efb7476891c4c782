#include "playthrough_script.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <ranges>

#include "sample_disc_setup.hpp"

namespace zef::play::playthrough {

using nlohmann::json;
using namespace std::chrono_literals;

std::uint64_t step_of(const json& d) {
  return d.value("update", std::uint64_t{0});
}

std::optional<std::uint64_t> first_dump(const std::vector<const json*>& dumps,
                                        const std::function<bool(const json&)>& holds) {
  for (const json* d : dumps) {
    if (holds(*d)) return step_of(*d);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> first_dump(const Trace& t,
                                        const std::function<bool(const json&)>& holds) {
  for (const json& d : t.dumps) {
    if (holds(d)) return step_of(d);
  }
  return std::nullopt;
}

// Live items of a dump whose name starts with `prefix`.
std::size_t count_items(const json& d, std::string_view prefix) {
  std::size_t n = 0;
  for (const json& item : d.value("items", json::array())) {
    const json& name = item["name"];
    if (name.is_string() && name.get<std::string>().starts_with(prefix)) ++n;
  }
  return n;
}

const json* item_named(const json& d, std::string_view name) {
  for (const json& item : d["items"]) {
    if (item["name"].is_string() && item["name"].get<std::string>() == name) return &item;
  }
  return nullptr;
}

// The first UI line at or after `from` that holds `word`, in world `w`.
std::optional<std::uint64_t> ui_shows(const Trace& t, std::string_view word, std::uint64_t from) {
  for (const UiLine& line : t.ui) {
    if (line.step >= from && line.text.find(word) != std::string::npos) return line.step;
  }
  return std::nullopt;
}

// A value of the dumps of a level that rose above its first dump's.
std::optional<std::uint64_t> rose(const std::vector<const json*>& dumps, const char* key) {
  if (dumps.empty()) return std::nullopt;
  const auto base = (*dumps.front())[key].get<std::int64_t>();
  return first_dump(dumps, [&](const json& d) { return d[key].get<std::int64_t>() > base; });
}

// The first dump of a level where fewer items of `prefix` live than in its
// first dump.
std::optional<std::uint64_t> fewer(const std::vector<const json*>& dumps, std::string_view prefix) {
  if (dumps.empty() || count_items(*dumps.front(), prefix) == 0) return std::nullopt;
  const std::size_t base = count_items(*dumps.front(), prefix);
  return first_dump(dumps, [&](const json& d) { return count_items(d, prefix) < base; });
}

json teleport(std::uint64_t at, const testkit::campaign::Spot& s) {
  return {{"at", at}, {"teleport", {s.x, s.y, s.z}}};
}

void ScriptCursor::walk_to(const testkit::campaign::Spot& spot, float approach,
                           std::uint64_t wait) {
  script.actions.push_back(teleport(at, {spot.x, spot.y, spot.z - approach}));
  for (int walk = 0; walk < (wait != 0 ? 2 : 1); ++walk) {
    at += wait;
    script.input.push_back({at + 1, at + walk_steps, {kUp}});
    at += walk_steps + 2;
  }
}

void ScriptCursor::presses(const std::vector<std::uint64_t>& buttons, std::uint64_t hold,
                           std::uint64_t every, std::uint64_t times) {
  for (std::uint64_t k = 0; k < times; ++k, at += every) {
    script.input.push_back({at, at + hold, buttons});
  }
}

json script_json(const std::vector<Hold>& holds) {
  json out = json::array();
  for (const Hold& h : holds) {
    out.push_back(h.port == 0 ? json{h.first, h.last, h.buttons}
                              : json{h.first, h.last, h.buttons, h.port});
  }
  return out;
}

// The menu script: cross every 20 menu steps takes every screen between
// levels on (the map, the tally, the statistics); the triangle between the
// crosses turns a message box's page. In the shop the triangle takes the
// cursor back to the first entry, the way out, and the down a few steps
// before each cross moves it to the first entry the player can take, which
// the cross buys; once nothing more can be taken, down comes back to the
// way out and the cross leaves.
json menu_script() {
  json out = json::array();
  for (std::uint64_t at = 10; at < 6000; at += 20) {
    out.push_back({at - 5, at - 5, {kDown}});
    out.push_back({at, at, {kCross}});
    out.push_back({at + 10, at + 10, {kTriangle}});
  }
  return out;
}

// A picture of the screen that the last UI line at or before `step`
// showing `word` opened: the last shot before the middle of the frames it
// stands, at most this many frames on, so that what it draws over its first
// frames is in it and a box that closes with a ring before the line changes
// is still open.
constexpr std::uint64_t kScreenFrames = 60;
std::optional<fs::path> screen_shot(const Trace& t, std::string_view word, std::uint64_t step) {
  std::uint64_t from = 0, last = 0;
  bool found = false, closed = false;
  for (const UiLine& line : t.ui) {
    if (found && !closed) {
      last = std::min(line.frame, last);
      closed = true;
    }
    if (line.step <= step && line.text.find(word) != std::string::npos) {
      from = line.frame;
      last = from + kScreenFrames;
      found = true;
      closed = false;
    }
  }
  if (!found) return std::nullopt;
  auto shot = t.shots.upper_bound(from + (last - from) / 2);
  if (shot == t.shots.begin()) return std::nullopt;
  --shot;
  if (shot->first <= from) return std::nullopt;
  return shot->second;
}

// Whether every milestone is seen in the trace; the last ones first, as
// they come last.
bool all_seen(const Trace& t, const std::vector<Milestone>& milestones) {
  const Seen seen{t};
  return std::ranges::all_of(milestones | std::views::reverse,
                             [&](const Milestone& m) { return m.reached(seen).has_value(); });
}

// The milestones checked on a run's trace in order: each seen one's
// screenshot is kept and its step noted beside the expected one; the
// first one not seen by the run's end (at most its cap) fails the test (or
// skips it, when a known missing wire explains it) with a screenshot of the
// run's end.
void check_milestones(const Trace& t, const std::vector<Milestone>& milestones, std::uint64_t cap,
                      const fs::path& pictures) {
  fs::create_directories(pictures);
  const Seen seen{t};
  std::size_t n = 0;
  for (const Milestone& m : milestones) {
    ++n;
    const auto step = m.reached(seen);
    if (step) {
      std::cout << "milestone \"" << m.name << "\" seen at step " << *step
                << (*step > m.budget ? ", after" : ", by") << " its expected step " << m.budget
                << "\n";
    }
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02zu-", n);
    std::optional<fs::path> shot;
    if (step && *m.screen != '\0') shot = screen_shot(t, m.screen, *step);
    if (!shot) shot = t.shot_at(step ? *step : t.last_step());
    if (shot) {
      fs::copy_file(
          *shot,
          pictures / (std::string(prefix) + (step ? "" : "missed-") +
                      std::string(m.name).substr(0, std::string(m.name).find(' ')) + ".png"),
          fs::copy_options::overwrite_existing);
    }
    if (step) continue;
    const std::string what =
        std::string("first milestone missed: \"") + m.name + "\", expected by step " +
        std::to_string(m.budget) + "; the run got to step " + std::to_string(t.last_step()) +
        " of its cap " + std::to_string(cap) + "; its picture is in " + pictures.string();
    if (*m.known_missing != '\0') {
      GTEST_SKIP() << what << "; known missing: " << m.known_missing;
    }
    FAIL() << what << "\n" << t.err.substr(0, 4000);
  }
}

void write_json(const fs::path& path, const json& doc) {
  std::ofstream(path) << doc.dump();
}

void play_script(const fs::path& dir, const fs::path& config, const Env& env, const Script& script,
                 const std::vector<Milestone>& milestones, std::uint64_t cap) {
  const fs::path run_dir = dir / "run";
  fs::create_directories(run_dir);
  write_json(run_dir / "input.json", script_json(script.input));
  write_json(run_dir / "menu.json", script.menu ? *script.menu : menu_script());
  write_json(run_dir / "actions.json", script.actions);
  Env all = {{"ZEF_TEST_AUTOSTART", "1"},
             {"ZEF_INPUT_SCRIPT", (run_dir / "input.json").string()},
             {"ZEF_MENU_SCRIPT", (run_dir / "menu.json").string()},
             {"ZEF_TEST_ACTIONS", (run_dir / "actions.json").string()},
             {"ZEF_SHOT_FRAMES", shot_frames(kShotEvery, 2 * cap)},
             {"ZEF_SHOT_BOXES", "1"},
             {"ZEF_EXIT_AFTER", std::to_string(cap)}};
  for (const auto& [name, value] : env) all[name] = value;
  GameRun run(run_dir, config, all);
  // The run stops once every milestone is seen, at its cap, or when it
  // stands still (no frame for two minutes, or a screen between levels that
  // the scripts cannot leave).
  const auto start = std::chrono::steady_clock::now();
  const int code =
      run.wait(kRunLimit, 120s, [&](const Trace& t) { return all_seen(t, milestones); });
  const Trace t = run.trace();
  std::cout << "the run took "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                start)
                   .count()
            << " s to step " << t.last_step() << " of its cap " << cap
            << (code == -1 ? ", and was stopped\n" : ", and ended by itself\n");
  check_milestones(t, milestones, cap, dir / "pictures");
}

void Playthrough::SetUp() {
  dir_ = fs::path(ZEF_PLAYTHROUGH_OUT) /
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  const auto data = install::integration::install_sample_data(dir_ / "disc", dir_ / "install");
  ASSERT_TRUE(data) << data.error();
  config_ = *data / "config.json";
}

}  // namespace zef::play::playthrough
