/*
 * Drives update_weapon_trail one frame at a time for player 0 and reads back the ribbon's points
 * and its head index. The Ribbon harness holds a whole Game, so a pose set with move_to is what
 * the next frame samples, and state carries over from frame to frame. The last test leaves the
 * ribbon alone: it fills the effect tables by hand and checks which headers find_weapon_trails
 * assigns to a player's damage types.
 */
#include <gtest/gtest.h>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

constexpr std::size_t kOn = 128;
constexpr std::size_t kHead = 2008;
constexpr std::size_t kSwitch = 2012;

struct Ribbon {
  Game game = testkit::make_game();

  explicit Ribbon(std::int32_t fade_step) {
    game.weaptrail_dalpha = fade_step;
    // Fading is scaled by the blanks elapsed, so a fade step of 8 adds 2 x 8 = 16 to a point's
    // alpha per frame.
    game.globals.vb_elapsed = 2;
    player().set_u32(kOn, 1);
    // A head of -1 means an empty ribbon; the first frame that places a point moves it to 0.
    player().set_i32(kHead, -1);
    player().set_i32(kSwitch, 1);
  }
  PlayerRecord& player() { return game.players[0]; }
  void move_to(float x) {
    Mat4 m = kIdentity4;
    m[12] = x;
    doplayers::set_player_matrix(player(), m);
  }
  void frame() { ASSERT_EQ(weaptrail::update_weapon_trail(game, 0), std::nullopt); }
  std::int32_t head() { return player().i32_at(kHead); }
  const WeaponRibbon& points() const { return game.effects.ribbons[0]; }
};

TEST(WeaponRibbon, AStillWeaponKeepsOnePointAndAMoveAddsOne) {
  Ribbon r(8);
  r.move_to(1.0F);
  r.frame();
  EXPECT_EQ(r.head(), 0);
  EXPECT_EQ(r.points()[0].pose[12], 1.0F);
  for (int i = 0; i < 3; ++i) r.frame();
  EXPECT_EQ(r.head(), 0);
  EXPECT_EQ(r.points()[0].alpha, 48);  // 3 frames x 2 blanks x 8
  EXPECT_EQ(r.points()[0].state, 1);
  // The distance is taken from the stored point at 1.0, not from the last frame: 0.09 adds
  // nothing, while 1.1 adds a point although the weapon moved only 0.01 since the frame before.
  r.move_to(1.09F);
  r.frame();
  EXPECT_EQ(r.head(), 0);
  r.move_to(1.1F);
  r.frame();
  EXPECT_EQ(r.head(), 1);
  EXPECT_EQ(r.points()[1].alpha, 0);
  EXPECT_EQ(r.points()[1].state, 0);
}

TEST(WeaponRibbon, AFullRibbonOverwritesItsOldest) {
  Ribbon r(1);
  // Poses 0 to 7 fill the eight points and bring the head to 7. The ninth wraps round to point 0,
  // yet the head stays at 7, so it does not tell which point was written last.
  for (int i = 0; i < 9; ++i) {
    r.move_to(static_cast<float>(i));
    r.frame();
  }
  EXPECT_EQ(r.head(), 7);
  // Point 0 was the oldest: the ninth pose took its place.
  EXPECT_EQ(r.points()[0].pose[12], 8.0F);
  EXPECT_EQ(r.points()[0].alpha, 0);
  EXPECT_EQ(r.points()[7].pose[12], 7.0F);
}

TEST(WeaponRibbon, FadeStepZeroKeepsPointsForever) {
  Ribbon r(0);
  for (int i = 0; i < 300; ++i) {
    // Alternating between 0 and 1 moves the weapon far enough for a new point in each frame, so
    // only fading could shrink the ribbon.
    r.move_to(static_cast<float>(i % 2));
    r.frame();
  }
  EXPECT_EQ(r.head(), 7);
  for (const TrailPoint& p : r.points()) {
    EXPECT_EQ(p.alpha, 0);
    EXPECT_EQ(p.state, 0);
  }
}

TEST(WeaponRibbon, FadedPointsAndTheSwitchOffEmptyTheRibbon) {
  // Each frame adds 2 x 100 = 200. A point survives 200 and is gone at 400, so it lasts one frame
  // after the one that first fades it.
  Ribbon r(100);
  r.frame();
  r.move_to(5.0F);
  r.frame();
  EXPECT_EQ(r.head(), 1);
  r.player().set_i32(kSwitch, 0);
  r.frame();  // 200 and 400: point 0 gone
  // Point 0 is gone but the head cannot drop while point 1, at 200, is still alive.
  EXPECT_EQ(r.head(), 1);
  r.frame();
  EXPECT_EQ(r.head(), -1);
  EXPECT_EQ(r.points()[1].state, 2);
  // The emptied ribbon keeps its old points, with state 2, in place; a further frame must not
  // touch them.
  const WeaponRibbon before = r.points();
  r.frame();
  EXPECT_EQ(r.points(), before);
  // Without blanks or with the ribbon off nothing changes.
  Ribbon idle(10);
  // The switch is on here, so it is the zero blanks alone that stop the first point from being
  // placed.
  idle.game.globals.vb_elapsed = 0;
  idle.frame();
  EXPECT_EQ(idle.head(), -1);
}

TEST(TrailHeaders, WeaponTrailNamesTakeDynamicHeaders) {
  Game game = testkit::make_game();
  game.effects = effects::new_effect_state({});
  game.effects.tables.headers.resize(kEffectHeaders);
  // Filled with fives so that the zeros expected later prove that assigning a header clears its
  // words.
  game.effects.tables.header_words.assign(kEffectHeaders, {5, 5});
  // Blade pairs with WEAP_TW_B and Ice with WEAP_TW_I. The empty name, Fire and Zap find no tree,
  // get -1 and use up no header, so Ice receives 98 directly after Blade's 97.
  game.effects.tables.damage_type_names = {"Blade", "", "Ice", "Fire", "Zap"};
  game.effects.tables.trees.push_back({.name = "WEAP_TW_B", .tree = 3, .frames = 6, .source = 1});
  game.effects.tables.trees.push_back({.name = "WEAP_TW_I", .tree = 4, .source = 0x80});
  game.class_data[2].sfx_trees = {{"OTHER", 1, 1, 0}, {"WEAP_TW_I", 9, 2, 1}};
  effects::find_weapon_trails(game, 2);
  const std::array<std::int32_t, 5> row = game.effects.trail_headers[2];
  EXPECT_EQ(row, (std::array<std::int32_t, 5>{97, -1, 98, -1, -1}));
  EXPECT_EQ(game.effects.tables.headers[97],
            (EffectHeader{.tree = 3, .frames = 6, .timing = 0, .repeat = 0, .source = 1}));
  // The class tree comes first: index in the class list, source 0x40 | player.
  EXPECT_EQ(game.effects.tables.headers[98],
            (EffectHeader{.tree = 1, .frames = 9, .timing = 2, .repeat = 1, .source = 0x42}));
  EXPECT_EQ(game.effects.tables.header_words[98], (std::array<std::int32_t, 2>{0, 0}));
  EXPECT_EQ(game.effects.trail_headers[0][0], -1);  // other players untouched

  // At this count no further header is handed out, so Blade gets -1 although its tree is still in
  // the table.
  game.effects.dynamic_header_count = 121;
  effects::find_weapon_trails(game, 1);
  EXPECT_EQ(game.effects.trail_headers[1][0], -1);
}

}  // namespace
}  // namespace zef::core
