/*
 * Checks how the good wizard picks and faces a player, how the next coin is found, and what
 * killing an empty critter slot returns. wizard_game places the wizard at the origin with players
 * on two sides, so the expected yaws are simple angles. calc_good_wiz_attn takes two switches: one
 * lets it turn the whole way at once, the other moves its target on to the next player in play.
 * Target and yaw live in the game's good_wizard record, and the matrix is checked against the yaw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

namespace zef::core {
namespace {

// The wizard at the origin facing yaw 0; players 1 and 2 in play at +x and -z.
Game wizard_game() {
  // Player 0 is in state 11 rather than in play, so the search for the next target has to pass
  // over that row.
  Game game = testkit::GameBuilder()
                  .player(0, 11, {0.0F, 0.0F, 5.0F})
                  .player(1, play_state::kInPlay, {5.0F, 0.0F, 0.0F})
                  .player(2, play_state::kInPlay, {0.0F, 0.0F, -5.0F})
                  .build();
  game.globals.spf = 1.0F / 30.0F;
  GoodWizard& wiz = game.player_state.good_wizard;
  wiz.present = 1;
  wiz.target = 1;
  return game;
}

// Yaw is 0 along +z and grows towards +x, hence x as the first argument: (5, 0) gives pi/2 and (0,
// -5) gives pi.
float toward(float x, float z) {
  return libm::atan2f(x, z).value();
}

TEST(GoodWizard, Turning) {
  struct Case {
    const char* what;
    bool unlimited;
    bool advance;
    std::int32_t target_after;
    float yaw_after;
  };
  // A quarter turn per second over a thirtieth of a second, about 0.052 radians. It is multiplied
  // with ps2fpu so that the exact comparison of yaws below holds.
  const float step = ps2fpu::mul(1.0F / 30.0F, 1.5707964F).value();
  const Case cases[] = {
      {"keeps turning toward the target", false, false, 1, step},
      {"faces the target at once", true, false, 1, toward(5.0F, 0.0F)},
      // Past pi in one step: no wrap.
      {"on to the next player at once", true, true, 2, toward(0.0F, -5.0F)},
      {"starts turning toward the next", false, true, 2, step},
  };
  for (const Case& c : cases) {
    Game game = wizard_game();
    ASSERT_EQ(goodwiz::calc_good_wiz_attn(game, c.unlimited, c.advance), std::nullopt) << c.what;
    const GoodWizard& wiz = game.player_state.good_wizard;
    EXPECT_EQ(wiz.target, c.target_after) << c.what;
    EXPECT_EQ(wiz.yaw, c.yaw_after) << c.what;
    // std::cos may differ from the game's own cosine in the last bits, so this check has a
    // tolerance where the yaw has none.
    EXPECT_NEAR(wiz.matrix[0], std::cos(c.yaw_after), 1e-4) << c.what;
    EXPECT_EQ(wiz.matrix[3], 0.0F) << c.what;
  }
}

TEST(GoodWizard, NobodyInPlayOrNoWizard) {
  Game game = wizard_game();
  game.players[1].set_i32(player_field::kPlayState, 11);
  game.players[2].set_i32(player_field::kPlayState, 4);
  game.player_state.good_wizard.yaw = 0.5F;
  ASSERT_EQ(goodwiz::calc_good_wiz_attn(game, true, true), std::nullopt);
  // The search goes 1, 2, 3, 0, 1 and gives up where it began, leaving the yaw alone.
  EXPECT_EQ(game.player_state.good_wizard.target, 1);  // four steps round
  EXPECT_EQ(game.player_state.good_wizard.yaw, 0.5F);

  // Only 4 wraps to 0: a target beyond the rows counts on past them, and
  // one below them counts up into them.
  const std::pair<std::int32_t, std::int32_t> starts[] = {{6, 10}, {4, 8}, {3, 1}, {-1, 1}, {-3, 1}};
  for (const auto& [start, after] : starts) {
    Game far = wizard_game();
    far.player_state.good_wizard.target = start;
    far.player_state.good_wizard.yaw = 0.5F;
    ASSERT_EQ(goodwiz::calc_good_wiz_attn(far, true, true), std::nullopt);
    EXPECT_EQ(far.player_state.good_wizard.target, after) << start;
    // Compares two truth values: the yaw must stay at 0.5 for starts of 4 and above, and must
    // change for the others.
    EXPECT_EQ(far.player_state.good_wizard.yaw == 0.5F, start >= 4) << start;
  }

  Game absent = wizard_game();
  absent.player_state.good_wizard.present = 0;
  const Game before = absent;
  ASSERT_EQ(goodwiz::calc_good_wiz_attn(absent, true, true), std::nullopt);
  EXPECT_EQ(absent, before);
}

TEST(GoodWizard, NextCoinPosition) {
  struct Case {
    const char* what;
    std::int32_t step;
    std::int32_t all_steps;
    std::int32_t override_step;
    std::optional<float> x;  // the coin found, by its x
  };
  // Items (sequence byte, x): one whose definition is past the table (1, 6),
  // a non-coin (1, 1), coins (3, 2), (12, 3), (1, 4) and a free coin (1, 5).
  const Case cases[] = {
      {"step 1: byte 1 at most", 1, 0, 0, 4.0F},
      {"step 2: byte 12 exactly", 2, 0, 0, 3.0F},
      {"all steps is step 2", 0, 1, 0, 3.0F},
      {"step 3: byte 3", 3, 0, 0, 2.0F},
      {"step 0: none", 0, 0, 0, std::nullopt},
      {"override 3", 9, 0, 3, 2.0F},
      {"override 2", 0, 0, 2, 3.0F},
      {"override 5: none", 0, 0, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    testkit::GameBuilder b;
    // Definition 0 is the non-coin and definition 1 the coin. Each item's x is unique, so x alone
    // tells which item was found.
    b.item_defs({testkit::ItemDefBuilder().kind(1).subtype(2).build(),
                 testkit::ItemDefBuilder().kind(1).subtype(1).build()});
    b.item(1, {6, 0, 0}).item(0, {1, 0, 0}).item(1, {2, 0, 0}).item(1, {3, 0, 0});
    b.item(1, {4, 0, 0}).item(1, {5, 0, 0});
    Game game = b.build();
    const std::uint8_t bytes[] = {1, 1, 3, 12, 1, 1};
    for (std::size_t i = 0; i < 6; ++i) game.items.instances[i].set_u8(224, bytes[i]);
    // Index 70 lies far past the two definitions, so the search must skip this item rather than
    // look its definition up.
    game.items.instances[0].set_u32(item_field::kDefIndex, 70);
    game.items.instances[5].set_u16(item_field::kStatus, item_field::kFree);
    game.items.coin_step = c.step;
    game.items.coin_all_steps = c.all_steps;
    game.items.coin_override = c.override_step;
    const std::optional<Vec3> at = goodwiz::next_coin_pos(game);
    ASSERT_EQ(at.has_value(), c.x.has_value()) << c.what;
    if (at) {
      EXPECT_EQ((*at)[0], *c.x) << c.what;
    }
  }
  EXPECT_EQ(goodwiz::next_coin_pos(testkit::make_game()), std::nullopt);
}

TEST(GoodWizard, KillCritterOnAnEmptySlot) {
  Game game = testkit::make_game();
  game.critters.table.resize(4);
  EXPECT_EQ(goodwiz::kill_critter(game, 2), -1);
  // Slot 40 is past the four-entry table and gives the same -1 as the empty slot 2.
  EXPECT_EQ(goodwiz::kill_critter(game, 40), -1);
}

}  // namespace
}  // namespace zef::core
