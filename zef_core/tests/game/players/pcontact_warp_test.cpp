/*
 * Exercises warp_check on a world with one linked pad: standing on the pad starts a countdown, a
 * later tick answers 2 with the displacement to the floor under the arrival item, and a rearm flag
 * then holds the pad off until the player has left it. warp_game builds the same start state for
 * each test. warp_ops swaps some engine calls for recorders, so that the tests can compare the
 * answers, the player's fields and the order of calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
namespace cf = contact_field;

constexpr std::size_t kPad = 0;
constexpr std::size_t kArrival = 1;
const Vec3 kTarget{10, 2, 10};

ItemDef def_of_kind(std::int32_t kind) {
  ItemDef d;
  d.set_i32(item_field::kDefKind, kind);
  return d;
}

// A warp pad (item 0, kind 11) linked to an arrival item (1) above a floor
// at height 0, a camera and player 0 standing on the pad.
Game warp_game() {
  testkit::CollisionWorldBuilder b;
  b.floor(b.node(), -16, -16, 16, 16, 0.0F);
  testkit::GameBuilder builder;
  builder.item_defs({def_of_kind(11), def_of_kind(5)}).item(0, {0, 0, 0}).item(1, kTarget);
  Game game = builder.build();
  game.collision.world = b.world();
  game.globals.vb_elapsed = 1;
  game.camera.state = CameraState{};
  // The link holds the item index plus one, which leaves 0 free to mean no link. kTouchedExit
  // below counts the same way.
  game.items.instances[kPad].set_u32(248, kArrival + 1);
  game.items.instances[kArrival].set_u16(item_field::kStatus, 0x4000);
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kPlayState, 1);
  p.set_i32(pf::kTouchedExit, kPad + 1);
  record::write_vec3(p, pf::kTranslation, {0, 0.5F, 0});
  return game;
}

struct WarpLog {
  std::int32_t side = 0;  // what the view test answers
  std::vector<std::string> calls;
};

ContactOps warp_ops(WarpLog& log) {
  // Calls that are not replaced below keep their default behaviour. The replaced ones hold log by
  // reference, so it must outlive the returned ops.
  ContactOps ops = pcontact::default_contact_ops();
  ops.view_volume_test = [&log](const ViewVolume&, float margin,
                                const Vec3&) -> std::expected<std::int32_t, std::string> {
    log.calls.push_back("view " + std::to_string(margin).substr(0, 4));
    return log.side;
  };
  ops.play_world_contact = [&log](Game&, std::int32_t kind, const Vec3&) -> StepError {
    log.calls.push_back("sound " + std::to_string(kind));
    return {};
  };
  ops.new_help_at_player = [&log](Game&, std::uint32_t help, std::uint64_t) {
    log.calls.push_back("help " + std::to_string(help));
  };
  return ops;
}

TEST(WarpCheck, CountdownJumpsOnTheSixteenthTick) {
  Game game = warp_game();
  WarpLog log;
  const ContactOps ops = warp_ops(log);
  Vec3 d{};
  ASSERT_EQ(*pcontact::warp_check(game, 1.0F, 0, 0, 0, d, ops), 1);
  EXPECT_EQ(game.players[0].i32_at(cf::kWarpCountdown), 60);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"view -1.0", "sound 0"}));

  std::vector<std::int32_t> answers;
  for (int tick = 1; tick <= 17; ++tick) {
    const auto r = pcontact::warp_check(game, 1.0F, 0, 0.5F, -0.5F, d, ops);
    ASSERT_TRUE(r.has_value()) << r.error();
    answers.push_back(*r);
  }
  std::vector<std::int32_t> expected(17, 1);
  // Index 15 is tick 16. Tick 17 answers 1 again, so the jump is reported for a single tick.
  expected[15] = 2;
  EXPECT_EQ(answers, expected);
  // The x and z passed in come off the target: 10 - 0.5 = 9.5 and 10 + 0.5 = 10.5. In y the player
  // goes from 0.5 to the floor at 0, not to the item's own height of 2.
  EXPECT_EQ(d, (Vec3{9.5F, -0.5F, 10.5F}));  // to the floor under the target
  EXPECT_EQ(game.player_state.one_shot_floor, (OneShotFloor{.set = 1, .height = 0.0F}));
  EXPECT_EQ(game.players[0].i32_at(cf::kWarpRearm), 1);
  EXPECT_EQ(log.calls.back(), "help 9");
}

TEST(WarpCheck, RearmsAfterOneTickOffAPad) {
  Game game = warp_game();
  WarpLog log;
  const ContactOps ops = warp_ops(log);
  PlayerRecord& p = game.players[0];
  // The flag is set as a finished jump leaves it; while it stays set, the pad under the player
  // must not start another countdown.
  p.set_i32(cf::kWarpRearm, 1);
  Vec3 d{};
  EXPECT_EQ(*pcontact::warp_check(game, 1.0F, 0, 0, 0, d, ops), 0);  // arrived on a pad
  EXPECT_EQ(*pcontact::warp_check(game, 1.0F, 0, 0, 0, d, ops), 0);
  EXPECT_EQ(p.i32_at(cf::kWarpRearm), 1);
  p.set_i32(pf::kTouchedExit, 0);  // one tick off the pad
  EXPECT_EQ(*pcontact::warp_check(game, 1.0F, 0, 0, 0, d, ops), 0);
  EXPECT_EQ(p.i32_at(cf::kWarpRearm), 0);
  p.set_i32(pf::kTouchedExit, kPad + 1);
  EXPECT_EQ(*pcontact::warp_check(game, 1.0F, 0, 0, 0, d, ops), 1);
  EXPECT_EQ(p.i32_at(cf::kWarpCountdown), 60);
}

TEST(WarpCheck, TargetsThatTakeNoWarp) {
  struct Case {
    const char* what;
    std::int32_t side;
    bool camera;
    float floor_y;  // the target's height above the floor
    std::uint32_t link;
    std::expected<std::int32_t, std::string> answer;
    std::int32_t countdown;
  };
  const std::vector<Case> cases = {
      {"outside the view", 3, true, 2, kArrival + 1, 0, 0},
      {"no floor within 10 below", 0, true, 20, kArrival + 1, 1, 0},
      {"no camera view", 0, false, 2, kArrival + 1,
       std::unexpected(std::string("PointVisible without a camera view")), 0},
      {"a link that names no item", 0, true, 2, 99, std::unexpected(std::string("warp pad link")),
       0},
      {"no link", 0, true, 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Game game = warp_game();
    WarpLog log{.side = c.side, .calls = {}};
    if (!c.camera) game.camera.state.reset();
    game.items.instances[kPad].set_u32(248, c.link);
    // Offset 4 is the y of the position. With the floor at 0, it equals the height above the
    // floor.
    game.items.instances[kArrival].set_f32(item_field::kPosition + 4, c.floor_y);
    Vec3 d{};
    // Each case makes a single call on a fresh game, so a countdown of 0 means that the call
    // started none; the unchanged setup would leave 60.
    EXPECT_EQ(pcontact::warp_check(game, 1.0F, 0, 0, 0, d, warp_ops(log)), c.answer) << c.what;
    EXPECT_EQ(game.players[0].i32_at(cf::kWarpCountdown), c.countdown) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
