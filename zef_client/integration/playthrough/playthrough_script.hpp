// What a playthrough test is made of: a script of held buttons and test
// actions, the milestones read back from the run's trace, and the run of the
// game program on the installed sample data that checks them. A run goes on
// until every milestone is seen or its step cap, well past the steps the
// milestones are expected by; a scripted run takes one step a frame, so its
// steps do not depend on the machine's load (the audio output's and the
// network's pace still do). The first milestone missed fails the test with
// its name and a screenshot of that moment; every milestone's screenshot is
// copied to the test's output folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_run.hpp"
#include "zef/testkit/sample_game_data.hpp"

namespace zef::play::playthrough {

// Pad buttons of the scripts.
inline constexpr std::uint64_t kLeft = 0;
inline constexpr std::uint64_t kRight = 1;
inline constexpr std::uint64_t kUp = 2;
inline constexpr std::uint64_t kDown = 3;
inline constexpr std::uint64_t kSquare = 10;
inline constexpr std::uint64_t kTriangle = 12;
inline constexpr std::uint64_t kCross = 13;

// A dump every this many steps, a screenshot every this many frames.
inline constexpr std::uint64_t kDumpEvery = 5;
inline constexpr std::uint64_t kShotEvery = 3;

// The time a run may take: a loaded machine takes fewer steps a second (a
// frame runs a quarter second's at most).
inline constexpr std::chrono::seconds kRunLimit{1200};

// What a milestone is checked on: the trace, and where a level began.
struct Seen {
  const Trace& trace;

  // The dumps in world `w`, level `l`.
  std::vector<const nlohmann::json*> in(std::int32_t w, std::int32_t l) const {
    std::vector<const nlohmann::json*> out;
    for (const nlohmann::json& d : trace.dumps) {
      if (d.value("world", -1) == w && d.value("level", -1) == l) out.push_back(&d);
    }
    return out;
  }
};

// The step at which a milestone was first seen, if it was.
using Check = std::function<std::optional<std::uint64_t>(const Seen&)>;

struct Milestone {
  const char* name;
  // The step by which it is expected: one seen later is noted, one not
  // seen by the run's cap fails.
  std::uint64_t budget;
  Check reached;
  // Not empty: the milestone rests on a wire or on content still missing,
  // named here. Missing it skips the test instead of failing it.
  const char* known_missing = "";
  // Not empty: the UI trace's word for the screen the milestone shows, whose
  // frame (not its step, which screens between steps share) gives its picture.
  const char* screen = "";
};

std::uint64_t step_of(const nlohmann::json& d);

// The step of the first dump that `holds`.
std::optional<std::uint64_t> first_dump(const std::vector<const nlohmann::json*>& dumps,
                                        const std::function<bool(const nlohmann::json&)>& holds);
std::optional<std::uint64_t> first_dump(const Trace& t,
                                        const std::function<bool(const nlohmann::json&)>& holds);

// Live items of a dump whose name starts with `prefix`.
std::size_t count_items(const nlohmann::json& d, std::string_view prefix);
const nlohmann::json* item_named(const nlohmann::json& d, std::string_view name);

// The first UI line at or after `from` that holds `word`.
std::optional<std::uint64_t> ui_shows(const Trace& t, std::string_view word,
                                      std::uint64_t from = 0);

// A value of the dumps of a level that rose above its first dump's.
std::optional<std::uint64_t> rose(const std::vector<const nlohmann::json*>& dumps, const char* key);

// The first dump of a level where fewer items of `prefix` live than in its
// first dump.
std::optional<std::uint64_t> fewer(const std::vector<const nlohmann::json*>& dumps,
                                   std::string_view prefix);

// One span of held buttons, and one test action.
struct Hold {
  std::uint64_t first, last;
  std::vector<std::uint64_t> buttons;
  std::uint64_t port = 0;
};

nlohmann::json teleport(std::uint64_t at, const testkit::campaign::Spot& s);

// A run's script: the input script's held buttons and the test actions.
struct Script {
  std::vector<Hold> input;
  nlohmann::json actions = nlohmann::json::array();
  // The menu script, when not menu_script()'s.
  std::optional<nlohmann::json> menu;
};

// A script written part after part from step `at`, which each part moves
// on.
struct ScriptCursor {
  Script& script;
  std::uint64_t at;
  // The steps the stick is held up for a walk.
  std::uint64_t walk_steps;

  // A teleport `approach` short of the spot (south of it), a wait while the
  // camera comes after the player (an item is touched only while the
  // camera sees it), the walk up; with a wait, the walk once more, should
  // the camera have come late.
  void walk_to(const testkit::campaign::Spot& spot, float approach, std::uint64_t wait = 0);
  // `times` presses of `buttons` held `hold` steps, one every `every` steps.
  void presses(const std::vector<std::uint64_t>& buttons, std::uint64_t hold, std::uint64_t every,
               std::uint64_t times);
};

nlohmann::json script_json(const std::vector<Hold>& holds);

// The menu script that takes every screen between levels on (below).
nlohmann::json menu_script();

// A picture of the screen that the last UI line at or before `step`
// showing `word` opened.
std::optional<fs::path> screen_shot(const Trace& t, std::string_view word, std::uint64_t step);

// Whether every milestone is seen in the trace.
bool all_seen(const Trace& t, const std::vector<Milestone>& milestones);

// The milestones checked on a run's trace in order (a gtest failure for the
// first one missed); their pictures go to `pictures`.
void check_milestones(const Trace& t, const std::vector<Milestone>& milestones, std::uint64_t cap,
                      const fs::path& pictures);

void write_json(const fs::path& path, const nlohmann::json& doc);

// The test start's run of `script` in dir/run, with the switches of `env`,
// up to `cap` steps; the milestones checked on its trace.
void play_script(const fs::path& dir, const fs::path& config, const Env& env, const Script& script,
                 const std::vector<Milestone>& milestones, std::uint64_t cap);

// Each test's folder under the output folder, with the sample data
// installed there: ctest runs the tests side by side.
class Playthrough : public ::testing::Test {
 protected:
  void SetUp() override;

  fs::path dir_;
  fs::path config_;
};

}  // namespace zef::play::playthrough
