/*
 * Tests how a player's pad input and surroundings become one numbered motion request. two_players
 * sets up a scene in which a team move is possible, each test changes the pad words or player
 * fields that matter to it, and request asks for player 0. The call also writes to the game: it
 * stores the wanted partner, erases pad buttons and counts frames. Cases that must not affect each
 * other therefore build a new game, while the frame-count test reuses one on purpose.
 */
#include "zef/core/game/players/control_request.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::pcontact {
namespace {

namespace pf = player_field;

// Button n is bit 8 + n of the pad word, so button 9 is bit 17. In the same way 0x100 below is
// button 0 and 0x800 is button 3.
constexpr std::uint32_t kButton9 = 0x20000;

// Players 0 and 1 in play, on floor node 0 (still), player 0 facing +z.
Game two_players() {
  Game game =
      testkit::GameBuilder().player(0, play_state::kInPlay).player(1, play_state::kInPlay).build();
  CollisionNode floor;
  game.collision.world.nodes =
      SharedConst<std::vector<CollisionNode>>(std::vector<CollisionNode>{floor});
  game.globals.boss_type = -1;
  for (std::size_t row = 0; row < 2; ++row) {
    PlayerRecord& p = game.players[row];
    p.set_i32(pf::kNumber, static_cast<std::int32_t>(row));
    // Object numbers in the player record count from 1, so 1 means floor node 0 and 0 means none.
    // The partner fields work the same way.
    p.set_i32(pf::kFloorObject, 1);
    p.set_i32(pf::kPartner, 0);
    p.set_i32(pf::kWantedPartner, 0);
    p.set_i32(pf::kMotion, 0);
  }
  game.players[0].set_i32(pf::kAttachNode, 1);
  record::write_vec3(game.players[0], pf::kForward, {0.0F, 0.0F, 1.0F});
  record::write_vec3(game.players[0], pf::kTranslation, {0.0F, 0.0F, 0.0F});
  // Four units straight ahead of player 0: near enough and inside the cone, so by default the
  // position never rules out a team move.
  record::write_vec3(game.players[1], pf::kTranslation, {0.0F, 0.0F, 4.0F});
  return game;
}

std::int32_t request(Game& game) {
  return control_request(game, 0, 0.0F).value();
}

TEST(ControlRequest, StickMagnitudeChoosesStandWalkOrRun) {
  struct Case {
    float magnitude;
    std::int32_t request;
  };
  // The limit of 0.75 belongs to walking; only a value above it asks for a run.
  for (const Case c : {Case{0.0F, 1}, Case{0.1F, 8}, Case{0.75F, 8}, Case{0.7500001F, 13}}) {
    Game game = two_players();
    game.player_state.pads.records[0].set_f32(pad_word::kMoveMagnitude, c.magnitude);
    EXPECT_EQ(request(game), c.request) << c.magnitude;
  }
}

TEST(ControlRequest, TeamMoveNeedsTurboAndAPartnerInFront) {
  struct Case {
    float turbo;
    Vec3 partner;
    std::int32_t request;
  };
  // Turbo of exactly 50 is enough. The two cone cases lie at the same distance, the root of 13 or
  // about 3.6, so only the direction decides: (3, 2) is about 56 degrees off the facing and fails,
  // (2, 3) is about 34 and passes.
  const std::vector<Case> cases = {
      {49.9F, {0.0F, 0.0F, 4.0F}, 1},  {50.0F, {0.0F, 0.0F, 4.0F}, 22},
      {50.0F, {0.0F, 0.0F, 5.5F}, 1},   // too far
      {50.0F, {0.0F, 3.5F, 4.0F}, 1},   // too high
      {50.0F, {3.0F, 0.0F, 2.0F}, 1},   // outside the cone
      {50.0F, {2.0F, 0.0F, 3.0F}, 22},  // inside the cone
      {50.0F, {0.0F, 0.0F, -4.0F}, 1},  // behind
  };
  for (const Case& c : cases) {
    Game game = two_players();
    game.players[0].set_f32(pf::kTurbo, c.turbo);
    record::write_vec3(game.players[1], pf::kTranslation, c.partner);
    game.player_state.pads.records[0].set_u32(pad_word::kCurrent, kButton9);
    EXPECT_EQ(request(game), c.request)
        << c.turbo << " " << c.partner[0] << "," << c.partner[1] << "," << c.partner[2];
    // Partner row 1 is stored as 2. A refused team move must leave the field at 0.
    EXPECT_EQ(game.players[0].i32_at(pf::kWantedPartner), c.request == 22 ? 2 : 0);
  }
}

TEST(ControlRequest, MovingFloorOrBusyPartnerIsNoPartner) {
  Game game = two_players();
  game.players[0].set_f32(pf::kTurbo, 60.0F);
  EXPECT_EQ(find_team_partner(game, 0), 1);
  game.players[1].set_i32(pf::kMotion, 85);
  EXPECT_EQ(find_team_partner(game, 0), -1);
  // Freed again, so that the next refusal can only come from the floor flag.
  game.players[1].set_i32(pf::kMotion, 0);
  CollisionNode moving;
  moving.flags = 0x1000;
  // The node list is shared and const, so it is replaced as a whole instead of being edited.
  game.collision.world.nodes =
      SharedConst<std::vector<CollisionNode>>(std::vector<CollisionNode>{moving});
  EXPECT_EQ(find_team_partner(game, 0), -1);
}

TEST(ControlRequest, BossFightErasesButtonsOfALegend) {
  Game game = two_players();
  game.globals.boss_type = 0;
  game.players[0].set_i32(pf::kQuestItem, 1);
  PadRecord& pad = game.player_state.pads.records[0];
  // Buttons 0 and 3 plus bit 0x4, which lies below the button bits. The erasing changes the pad
  // record itself, in both the held and the newly pressed word, and must leave 0x4 alone.
  pad.set_u32(pad_word::kCurrent, 0x100 | 0x800 | 0x4);
  pad.set_u32(pad_word::kNewlyPressed, 0x800);
  EXPECT_EQ(request(game), 1);  // no button 0 request 24, no button 3 request 21
  EXPECT_EQ(pad.u32_at(pad_word::kCurrent), 0x4U);
  EXPECT_EQ(pad.u32_at(pad_word::kNewlyPressed), 0U);

  // The same button 0 with the same quest item, but no boss: request 24 comes back, so the item
  // alone erases nothing.
  game.globals.boss_type = -1;
  pad.set_u32(pad_word::kCurrent, 0x100);
  EXPECT_EQ(request(game), 24);
}

TEST(ControlRequest, TriangleNeedsTheOptions) {
  Game game = two_players();
  // Bit 27 alone is ignored and gives the standing request until options_18 is set.
  game.player_state.pads.records[0].set_u32(pad_word::kCurrent, 0x800'0000);
  EXPECT_EQ(request(game), 1);
  game.globals.options_18 = 1;
  EXPECT_EQ(request(game), 29);
}

TEST(ControlRequest, SecondDirectionRelativeToMovement) {
  struct Case {
    float angle2;
    std::int32_t request;
  };
  // The sign of the angle picks the side, 20 for +1.0 and 19 for -1.0. Near half a turn the sign
  // no longer matters and both give 18, while a small angle such as 0.5 gives 17.
  for (const Case c :
       {Case{3.0F, 18}, Case{-3.0F, 18}, Case{1.0F, 20}, Case{-1.0F, 19}, Case{0.5F, 17}}) {
    Game game = two_players();
    PadRecord& pad = game.player_state.pads.records[0];
    pad.set_f32(pad_word::kMoveMagnitude, 0.5F);
    pad.set_f32(pad_word::kMagnitude2, 0.6F);
    pad.set_f32(pad_word::kAngle2, c.angle2);
    EXPECT_EQ(request(game), c.request) << c.angle2;
  }
}

TEST(ControlRequest, MotionCode117CountsFramesOfAButtonRequest) {
  Game game = two_players();
  game.players[0].set_i32(pf::kMotion, 117);
  game.globals.vb_elapsed = 2;
  PadRecord& pad = game.player_state.pads.records[0];
  pad.set_u32(pad_word::kCurrent, 0x100);
  EXPECT_EQ(request(game), 24);
  // Two calls with vb_elapsed 2 bring the counter at offset 2352 to 4: it counts elapsed frames,
  // not calls.
  EXPECT_EQ(request(game), 24);
  EXPECT_EQ(game.players[0].u16_at(2352), 4);
  pad.set_u32(pad_word::kCurrent, 0);
  EXPECT_EQ(request(game), 1);
  // Letting go sets bit 0x8 at offset 2350. After that, pressing again still gives request 24, but
  // the counter stays at 4.
  EXPECT_EQ(game.players[0].u16_at(2350) & 0x8, 0x8);
  pad.set_u32(pad_word::kCurrent, 0x100);
  EXPECT_EQ(request(game), 24);
  EXPECT_EQ(game.players[0].u16_at(2352), 4);
}

}  // namespace
}  // namespace zef::core::pcontact
