/*
 * Checks the debug keys: the lines about the game's state that F2 prints, and the toggle that F1
 * flips. The first two tests call debug_state_lines on a hand-made PlayState and look for lines by
 * their prefix. The others press keys in a running level through front_end_input, then read what
 * the frame wrote to standard error or the flag in MenuFlags. KeyRun holds the world for those.
 */
#include "zef/client/app/debug_keys.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../session/request_fixture.hpp"
#include "zef/client/app/front_end_input.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/engine/platform/keyboard.hpp"

namespace zef::play {
namespace {

using engine::KeyCode;

// The name is copied without its closing zero, so the end of the name relies on what the default
// record holds behind it. The name has to fit in the field.
core::ItemDef item_def(const char* name) {
  core::ItemDef def;
  def.set_i32(core::def_field::kKind, core::item_kind::kPickup);
  std::memcpy(def.range_mut(core::def_field::kName, std::strlen(name)).data(), name,
              std::strlen(name));
  return def;
}

// Makes an item in use, with status 1. Just x is set, so from a player at the origin the printed
// distance is x itself: 3.0 shows as "d 3.00".
core::ItemInstance item_at(std::uint32_t def, float x) {
  core::ItemInstance item;
  item.set_u32(core::item_field::kDefIndex, def);
  item.set_u16(core::item_field::kStatus, 1);
  item.set_f32(core::item_field::kPosition, x);
  return item;
}

std::size_t count_prefix(const std::vector<std::string>& lines, std::string_view prefix) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& l) { return l.starts_with(prefix); }));
}

TEST(DebugKeys, ItemLinesListNearItemsAndEveryGem) {
  PlayState play;
  play.game.items.defs = core::ItemDefs(std::vector{item_def("ROCK"), item_def("GEMBLUE")});
  // The rock at 3 is near enough to be listed and the one at 10 is not, while the gem at 500 is
  // listed in spite of its distance. The freed gem added below lies at distance 1 and would show
  // up if the status were not looked at.
  play.game.items.instances = {item_at(0, 3.0F), item_at(0, 10.0F), item_at(1, 500.0F)};
  auto freed = item_at(1, 1.0F);
  freed.set_u16(core::item_field::kStatus, core::item_field::kFree);
  play.game.items.instances.push_back(freed);

  const auto lines = debug_state_lines(play, nullptr, false, false);
  std::vector<std::string> items;
  std::ranges::copy_if(lines, std::back_inserter(items),
                       [](const std::string& l) { return l.starts_with("DEBUG F2 item "); });
  ASSERT_EQ(items.size(), 2u);
  // The number after "item" is the place in instances, not a running count: the gem stays number 2
  // although the rock before it is left out.
  EXPECT_TRUE(items[0].starts_with("DEBUG F2 item 0 \"ROCK\" kind 1 sub 0 d 3.00 ")) << items[0];
  EXPECT_TRUE(items[1].starts_with("DEBUG F2 item 2 \"GEMBLUE\" kind 1 sub 0 d 500.00 "))
      << items[1];
  EXPECT_EQ(count_prefix(lines, "DEBUG F2 all "), 0u);
  // The last argument asks for the full list. It has 3 lines for 4 instances, as the freed one is
  // left out there too.
  EXPECT_EQ(count_prefix(debug_state_lines(play, nullptr, false, true), "DEBUG F2 all "), 3u);
}

// World and mode are printed in hexadecimal, so 13 shows as 0xd. Optional values show as Some(...)
// or None, texts in quotes, and the step errors as a list of name and count pairs.
TEST(DebugKeys, StateLineShowsTheGameAndThePlayState) {
  PlayState play;
  play.game.globals.cur_world = 13;
  play.game.globals.game_mode = 0x4010;
  play.error_line = "boom";
  play.game.step_errors["enemies"] = 2;
  LevelSession session;
  session.pending_load = 4;
  const auto lines = debug_state_lines(play, &session, true, false);
  const auto state = std::ranges::find_if(
      lines, [](const std::string& l) { return l.starts_with("DEBUG F2 state "); });
  ASSERT_NE(state, lines.end());
  EXPECT_NE(state->find("world 0xd level 0"), std::string::npos) << *state;
  EXPECT_NE(state->find("game_mode 0x4010"), std::string::npos) << *state;
  EXPECT_NE(state->find("error Some(\"boom\") unsupported [(\"enemies\", 2)]"), std::string::npos)
      << *state;
  // The pending load of 4 appears as "next Some(4)", and the third argument of the call as
  // ui_paused.
  EXPECT_EQ(count_prefix(lines,
                         "DEBUG F2 session banner None finished None next Some(4) "
                         "ui_paused true"),
            1u);
}

// The keys through the front-end input system, inside a running level.
struct KeyRun {
  Fixture f;
  FrontEndInputSteps steps;

  // Brings the level into a state in which the debug keys are heard, unpaused above all. The step
  // that reads the menu's input is replaced by one that returns an empty FrameInput, so that step
  // adds nothing of its own to a frame.
  KeyRun() {
    f.enter_level();
    f.world.resource_mut<MenuFlags>().paused = false;
    PlayState& play = f.world.resource_mut<PlayState>();
    play.game.globals.welcome_flag = -1;
    play.game.players[0].set_i32(252, 1);
    f.world.insert_resource(engine::KeyboardInput{});
    steps.menu_inputs = [](engine::World&, bool) { return FrameInput{}; };
  }
  // Runs one frame with just these keys down and returns what it wrote to standard error.
  // begin_frame ends the last frame's presses and release_all lets go of the keys still held, so a
  // key named in two calls running counts as a new press.
  std::string frame(const std::vector<KeyCode>& keys) {
    auto& input = f.world.resource_mut<engine::KeyboardInput>();
    input.begin_frame();
    input.release_all();
    for (KeyCode k : keys) input.press(k);
    testing::internal::CaptureStderr();
    front_end_input(f.world, env_of({}), steps);
    return testing::internal::GetCapturedStderr();
  }
};

TEST(DebugKeys, F2PrintsOnlyInPlayAndUnpaused) {
  const struct {
    const char* what;
    bool paused;
    std::vector<KeyCode> keys;
    bool printed;
    bool all_items;
  } cases[] = {
      {"F2", false, {KeyCode::kF2}, true, false},
      {"F2 with shift", false, {KeyCode::kF2, KeyCode::kShiftLeft}, true, true},
      {"shift alone", false, {KeyCode::kShiftLeft}, false, false},
      {"F2 paused", true, {KeyCode::kF2}, false, false},
  };
  for (const auto& c : cases) {
    // A new run for each case, so that no held key, item or pause flag carries over. F2 alone and
    // F2 with shift both print the player line; the "all" line tells the two apart.
    KeyRun run;
    run.f.world.resource_mut<PlayState>().game.items.defs =
        core::ItemDefs(std::vector{item_def("ROCK")});
    run.f.world.resource_mut<PlayState>().game.items.instances = {item_at(0, 50.0F)};
    run.f.world.resource_mut<MenuFlags>().paused = c.paused;
    const std::string out = run.frame(c.keys);
    EXPECT_EQ(out.find("DEBUG F2 player ") != std::string::npos, c.printed) << c.what;
    EXPECT_EQ(out.find("DEBUG F2 all 0 \"ROCK\"") != std::string::npos, c.all_items) << c.what;
    if (c.printed) {
      EXPECT_TRUE(out.ends_with("\n")) << c.what;
    }
  }
}

TEST(DebugKeys, F1FlipsTheDebugToggle) {
  KeyRun run;
  // F1 prints nothing, its whole effect is the flag.
  EXPECT_EQ(run.frame({KeyCode::kF1}), "");
  EXPECT_TRUE(run.f.world.resource<MenuFlags>().debug_toggle);
  // The flag has to outlast the key: a frame without F1 leaves it on, and the next press turns it
  // off. F2 in the same frame does not get in the way of that.
  run.frame({});
  EXPECT_TRUE(run.f.world.resource<MenuFlags>().debug_toggle);
  run.frame({KeyCode::kF1, KeyCode::kF2});
  EXPECT_FALSE(run.f.world.resource<MenuFlags>().debug_toggle);
}

}  // namespace
}  // namespace zef::play
