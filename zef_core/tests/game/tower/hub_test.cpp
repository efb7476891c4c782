/*
 * Drives the tower hub's state machine and checks where it lands, either frame by frame through
 * do_tower or one step at a time through hub_state_step. Each test writes a state into a Game,
 * steps it, then reads back the state and what the step left behind, such as node fade pairs,
 * queued sounds or message fields. hub_game sets vb_elapsed to 1, so the state timer falls by one
 * per call.
 */
#include <gtest/gtest.h>

#include "tower_fixture.hpp"
#include "zef/core/game/tower/tower.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using namespace tower_test;

// Keeps the ids in queue order and skips other events, so an expected list of {} means that no
// sound was raised.
std::vector<std::int32_t> sounds(const Game& game) {
  std::vector<std::int32_t> out;
  for (const GameEvent& e : game.events) {
    if (const auto* s = std::get_if<event::Sound>(&e)) out.push_back(s->id);
  }
  return out;
}

Game hub_game(bool sound) {
  testkit::GameBuilder b = tower_builder();
  if (sound) b.sound_on();
  Game game = b.build();
  game.globals.vb_elapsed = 1;
  return game;
}

TEST(TowerHub, FadeCountsDownToItsStateAndShowsTheNode) {
  Game game = hub_game(false);
  const std::size_t ray = node_of("L1XPLIGHTRAY01");
  game.tower.hub_state = 116;
  game.tower.hub_state_timer = 180;
  game.tower.fade_node_on = 1;
  game.tower.fade_node = ray;
  // These 179 passes leave the timer at 1, so the state must still be 116. The fade is integer
  // division: frame 1 gives 179 * 255 / 180 = 253. The call after the loop brings the timer to 0
  // and takes 100 off the state, leaving 16.
  for (int frame = 1; frame < 180; ++frame) {
    ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
    ASSERT_EQ(game.tower.hub_state, 116) << frame;
    EXPECT_EQ(game.collision.nodes.pairs[ray][1], (180 - frame) * 255 / 180) << frame;
  }
  ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
  EXPECT_EQ(game.tower.hub_state, 16);
  EXPECT_EQ(game.collision.nodes.pairs[ray], (std::array<std::uint8_t, 2>{1, 0}));
  ASSERT_EQ(tower::do_tower(game, false), std::nullopt);  // 16 starts "AllShards"
  EXPECT_EQ(game.tower.hub_state, 0);
  EXPECT_EQ(game.tower.message_kind, 16);
  EXPECT_EQ(game.tower.message_timer, 2.0F);
}

TEST(TowerHub, StateTable) {
  struct Case {
    std::int32_t state;
    std::int32_t timer;
    std::int32_t run;    // the camera's run frames left
    std::int32_t delay;  // trig_cam_delay
    bool sound_tables;
    std::int32_t next;
    std::vector<std::int32_t> sounds;
  };
  // Rows sit on both sides of a threshold: state 10 waits with 250 run frames left and moves on at
  // 249. State 21 is held by 10 run frames or by a delay of 5, but 4 and 4 let it through to 126.
  const Case cases[] = {
      {5, 0, 0, 0, true, -95, {}},
      {-95, 0, 0, 0, true, 0, {}},
      {10, 0, 250, 0, true, 10, {}},
      {10, 0, 249, 0, true, 11, {22}},
      {14, 0, 0, 0, false, 15, {}},  // no sound tables: still advances
      {22, 0, 0, 0, true, 23, {0xE00A3}},
      {30, 0, 220, 0, true, 30, {}},
      {32, 0, 219, 0, false, 33, {}},
      {21, 0, 10, 0, true, 21, {}},  // a busy camera holds 21 and 31
      {21, 0, 0, 5, true, 21, {}},
      {31, 0, 10, 0, true, 31, {}},
      {21, 0, 4, 4, true, 126, {}},
      {31, 0, 0, 0, true, 136, {}},
      {23, 0, 0, 0, true, 0, {}},
  };
  for (const Case& c : cases) {
    Game game = hub_game(c.sound_tables);
    game.tower.hub_state = c.state;
    game.tower.hub_state_timer = c.timer;
    game.trigger_cam.hold_time = c.run;
    game.globals.trig_cam_delay = c.delay;
    ASSERT_EQ(tower::hub_state_step(game), std::nullopt);
    EXPECT_EQ(game.tower.hub_state, c.next) << c.state << " run " << c.run;
    EXPECT_EQ(sounds(game), c.sounds) << c.state;
  }
}

TEST(TowerHub, BusyState21StillRefreshesItsPortal) {
  testkit::GameBuilder b = tower_builder();
  const std::size_t portal = add_portal(b, 0x600);
  Game game = b.build();
  game.tower.hub_state = 21;
  game.trigger_cam.hold_time = 100;
  // Holding the state must not skip the portal: the one with code 0x600 still becomes the fade
  // item.
  ASSERT_EQ(tower::hub_state_step(game), std::nullopt);
  EXPECT_EQ(game.tower.fade_item_on, 1U);
  EXPECT_EQ(game.tower.fade_item, portal);
  EXPECT_EQ(game.items.fade_map[portal], 255);
}

TEST(TowerHub, OtherWorldsAndStageStartsDoNothing) {
  for (const int which : {0, 1, 2}) {
    Game game = hub_game(true);
    if (which == 0) game.globals.cur_world = 1;
    if (which == 1) game.globals.start_of_stage = 1;
    if (which == 2) game.globals.cam_wait = 1;
    // A nonzero start value makes a step visible, since 0 is where finished states end.
    game.tower.hub_state = -3;
    ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
    EXPECT_EQ(game.tower.hub_state, -3) << which;
  }
}

}  // namespace
}  // namespace zef::core
