/*
 * Tests firing from a player's hand. launch_missile takes class, speed, damage and hand position
 * from the player record, looks in front of the hand for a wall or an item, and then starts one,
 * three or five missiles whose slots it leaves in launched_missiles. It returns the number
 * started, or -1 when something in front took the shot; bad data gives an error text instead.
 * Aiming and the tree lookup are also tested alone, and the last test runs two equal games side by
 * side to show that firing is repeatable.
 */
#include "zef/core/game/effects/missile_launch.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "../enemies/movement_fixture.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/effects/missiles.hpp"
#include "zef/core/game/effects/update.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/effect_scene.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = effect_field;
namespace lf = effects::launch_flag;

// Byte offsets in the player record. kDamage here is the player's damage; the effect slot has a
// field of its own, written ef::kDamage.
constexpr std::size_t kHand = 112;
constexpr std::size_t kSpeed = 300;
constexpr std::size_t kDamage = 296;
constexpr std::size_t kLevel = 10944;
constexpr std::size_t kPitch = 2196;

// A game whose player 0 (class 0, speed 10, damage 4) holds its hand at
// (0, 2, 2.5) and faces +z; with `wall`, a wall across z = 4 facing -z.
Game shooting_game(bool wall = false) {
  testkit::CollisionWorldBuilder b;
  if (wall) b.wall(b.node(), {8, 0, 4}, {-8, 0, 4}, 6.0F);
  Game game = testkit::make_game();
  game.collision.world = b.world();
  game.enemies.grid = *item_collision::new_grid({-32, -10, -32}, {32, 10, 32}, 2.0F, 2.0F);
  EffectTables t;
  t.headers.resize(kEffectHeaders);
  t.headers[5] = EffectHeader{.tree = 5, .frames = 10, .timing = 30};
  t.wall_hits = {5};
  // Words of a row are raw 32-bit values, so floats go in by their bits: word 3 is the radius,
  // word 8 the fall.
  MissileRow row{};
  row[3] = std::bit_cast<std::uint32_t>(0.25F);
  row[8] = std::bit_cast<std::uint32_t>(9.8F);
  // Eight rows cover classes 0 to 7, so class 8 is the first unknown one.
  t.player_missiles.assign(8, row);
  // Volley table: straight, then +-30 and +-60 degrees.
  t.missile_tuning = {1.0F, 0.866F, 0.866F, 0.5F, 0.5F, 0.0F, 0.5F, -0.5F, 0.866F, -0.866F};
  game.effects = effects::new_effect_state(t);
  // -1 stands for no missile and, below, for no trail; a plain 0 would look like a missile in slot
  // 0.
  game.effects.launched_missiles.fill(-1);
  for (auto& row_headers : game.effects.trail_headers) row_headers.fill(-1);
  PlayerRecord& p = game.players[0];
  p.set_u32(0, 0);
  p.set_u32(8, 0);
  // Ones 20 bytes apart form the diagonal of a matrix with four floats per row, so the player is
  // not turned and faces +z.
  p.set_f32(32, 1.0F);
  p.set_f32(52, 1.0F);
  p.set_f32(72, 1.0F);
  record::write_vec3(p, kHand, {0.0F, 2.0F, 2.5F});
  p.set_f32(kSpeed, 10.0F);
  p.set_f32(kDamage, 4.0F);
  return game;
}

std::expected<std::int32_t, std::string> shoot(Game& game, std::uint32_t flags,
                                               float factor = 1.0F) {
  Vec3 dir = {0.0F, 0.0F, 1.0F};
  return effects::launch_missile(game, 0.0F, factor, 0, dir, flags, 0);
}

TEST(LaunchMissile, VolleysOfOneThreeAndFive) {
  struct Case {
    std::uint32_t flags;
    std::int32_t count;
  };
  // With both volley flags set, five wins.
  for (const Case c : {Case{0, 1}, Case{lf::kVolley3, 3}, Case{lf::kVolley5, 5},
                       Case{lf::kVolley3 | lf::kVolley5, 5}}) {
    Game game = shooting_game();
    const auto n = shoot(game, c.flags);
    ASSERT_TRUE(n.has_value()) << n.error();
    EXPECT_EQ(*n, c.count) << c.flags;
    for (std::int32_t i = 0; i < 5; ++i) {
      const std::int32_t slot = game.effects.launched_missiles[static_cast<std::size_t>(i)];
      EXPECT_EQ(slot >= 0, i < c.count) << c.flags << " missile " << i;
    }
    // The second missile turns by the table's second cosine and sine.
    if (c.count >= 3) {
      // Table places 1 and 6 give cosine 0.866 and sine 0.5, which turn (0, 0, 1) to about (0.5,
      // 0, 0.866): both parts stay positive.
      const auto s = static_cast<std::size_t>(game.effects.launched_missiles[1]);
      const Vec3 v = record::read_vec3(game.effects.records[s], ef::kVelocity);
      EXPECT_GT(v[0], 0.0F);
      EXPECT_GT(v[2], 0.0F);
    }
  }
}

TEST(LaunchMissile, AWallInFrontStopsTheShotUnlessItPassesWalls) {
  Game game = shooting_game(true);
  const auto stopped = shoot(game, 0);
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  // The hand is at z = 2.5 and the wall at 4. The shot ends there: no missile, but a wall-hit
  // effect in slot 0.
  EXPECT_EQ(*stopped, -1);
  ASSERT_EQ(game.effects.records[0].i32_at(ef::kHeader), 5);  // the wall-hit effect
  EXPECT_EQ(game.effects.launched_missiles[0], -1);

  Game through = shooting_game(true);
  const auto passed = shoot(through, lf::kThroughWall);
  ASSERT_TRUE(passed.has_value()) << passed.error();
  EXPECT_EQ(*passed, 1);
  // The missile starts from the back point, 3 units behind the hand.
  const auto s = static_cast<std::size_t>(through.effects.launched_missiles[0]);
  EXPECT_EQ(through.effects.nodes[s].world_position[2], -0.5F);

  Game straight = shooting_game(true);
  // A straight shot draws this tree and fails without it, so it has to be listed even though the
  // test is about walls.
  straight.effects.tables.trees = {{.name = "SUPERARROW", .tree = 3, .source = 0}};
  const auto skipped = shoot(straight, lf::kStraight);
  ASSERT_TRUE(skipped.has_value()) << skipped.error();
  EXPECT_EQ(*skipped, 1);
}

TEST(LaunchMissile, AnItemInFrontTakesTheShotUnlessItIsStraight) {
  struct Case {
    std::uint32_t flags;
    std::int32_t result;
  };
  for (const Case c : {Case{0, -1}, Case{lf::kStraight, 1}}) {
    Game game = shooting_game();
    game.effects.tables.trees = {{.name = "SUPERARROW", .tree = 3, .source = 0}};
    movement_fixture::add_cylinder_item(game, 2, {0.0F, 1.0F, 4.0F});
    // The item is found through the grid, so the grid must be rebuilt after adding it.
    ASSERT_TRUE(item_collision::rebuild_item_grid(game.enemies.grid, game.items).has_value());
    const auto n = shoot(game, c.flags);
    ASSERT_TRUE(n.has_value()) << n.error();
    EXPECT_EQ(*n, c.result) << c.flags;
    EXPECT_EQ(game.effects.launched_missiles[0] >= 0, c.result == 1) << c.flags;
  }
  // Without the item both shots go.
  for (const std::uint32_t flags : {0U, lf::kStraight}) {
    Game game = shooting_game();
    game.effects.tables.trees = {{.name = "SUPERARROW", .tree = 3, .source = 0}};
    EXPECT_EQ(shoot(game, flags), 1) << flags;
  }
}

TEST(LaunchMissile, SpeedIsClampedToOneToHundred) {
  struct Case {
    float speed;
    float used;
  };
  for (const Case c : {Case{0.5F, 1.0F}, Case{10.0F, 10.0F}, Case{250.0F, 100.0F}}) {
    Game game = shooting_game();
    game.players[0].set_f32(kSpeed, c.speed);
    ASSERT_EQ(shoot(game, 0), 1);
    const auto s = static_cast<std::size_t>(game.effects.launched_missiles[0]);
    // The direction is +z with length 1, so the z part, 8 bytes in, is the speed itself.
    EXPECT_EQ(game.effects.records[s].f32_at(ef::kVelocity + 8), c.used) << c.speed;
  }
}

TEST(LaunchMissile, DamageFactorAndLevelScaleTheMissile) {
  // A plain shot gives the base scale, so the cases check ratios and not a fixed size.
  Game base = shooting_game();
  ASSERT_EQ(shoot(base, 0), 1);
  const float plain =
      base.effects.nodes[static_cast<std::size_t>(base.effects.launched_missiles[0])].scale;
  struct Case {
    float factor;
    std::uint32_t level;
    float times;
  };
  // The scale follows the factor but not below 1, and level 99 adds a fifth: 2 x 1.2 = 2.4. Damage
  // follows the factor alone, so 0.5 halves it to 2 while the size stays.
  for (const Case c : {Case{1.0F, 98, 1.0F}, Case{2.0F, 0, 2.0F},
                       Case{2.0F, 99, *ps2fpu::mul(2.0F, 1.2F)}, Case{0.5F, 0, 1.0F}}) {
    Game game = shooting_game();
    game.players[0].set_u32(kLevel, c.level);
    ASSERT_EQ(shoot(game, 0, c.factor), 1);
    const auto s = static_cast<std::size_t>(game.effects.launched_missiles[0]);
    // Multiplied with ps2fpu, as the comparison is exact and ordinary float rounding could differ
    // in the last bit.
    EXPECT_EQ(game.effects.nodes[s].scale, *ps2fpu::mul(plain, c.times)) << c.factor;
    EXPECT_EQ(game.effects.records[s].f32_at(ef::kDamage), *ps2fpu::mul(4.0F, c.factor));
  }
}

TEST(LaunchMissile, UnknownClassAndMissingTreeAreErrors) {
  Game game = shooting_game();
  game.players[0].set_u32(8, 8);
  const auto bad = shoot(game, 0);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "missile class 8");

  Game arrow = shooting_game();
  const auto missing = shoot(arrow, lf::kStraight);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "weapon_anim tree SUPERARROW");
}

// Classes 2 and 6 draw a trailed shot as header 0's tree, with its timing.
TEST(LaunchMissile, ATrailedShotOfClassTwoDrawsHeaderZerosTree) {
  Game game = shooting_game();
  game.players[0].set_u32(8, 2);
  game.effects.tables.headers[0] =
      EffectHeader{.tree = 9, .frames = 6, .timing = 20, .repeat = 1, .source = 1};
  // Put in place of the -1, header 5 gives player 0 a trail.
  game.effects.trail_headers[0][0] = 5;
  const auto n = shoot(game, 0);
  ASSERT_TRUE(n.has_value()) << n.error();
  const auto s = static_cast<std::size_t>(game.effects.launched_missiles[0]);
  EXPECT_EQ(game.effects.nodes[s].source,
            EffectSourceRef(effect_source::Tree{
                .tree = 9, .frames = 6, .timing = 20, .repeat = 1, .source = 1}));
}

TEST(AimPlayerMissile, PitchCapClassBoostAndLobRange) {
  struct Case {
    float pitch;
    std::uint32_t cls;
    float raised;  // the aim's height before normalising
  };
  // The cap comes before the class bonus: 0.9 drops to 0.707, then class 4 adds 0.2 for 0.907.
  for (const Case c :
       {Case{0.9F, 0, 0.707F}, Case{0.9F, 4, *ps2fpu::add(0.707F, 0.2F)}, Case{0.3F, 0, 0.3F}}) {
    Game game = shooting_game();
    game.players[0].set_f32(kPitch, c.pitch);
    game.players[0].set_u32(8, c.cls);
    const Vec3 facing = {0.0F, 0.0F, 1.0F};
    // 45 degrees to the side of the facing: ignored, the shot goes along it.
    Vec3 aim = {0.7071F, 0.0F, 0.7071F};
    const auto range = effects::aim_player_missile(game, 0.0F, 0, facing, aim, 0, 3, 0);
    ASSERT_TRUE(range.has_value()) << range.error();
    EXPECT_EQ(*range, 15.0F);
    EXPECT_EQ(aim[0], 0.0F);
    // Normalising scales both parts alike, so their ratio still shows the raised height.
    EXPECT_NEAR(aim[1] / aim[2], c.raised, 1e-6F) << c.pitch << " class " << c.cls;
  }
  Game game = shooting_game();
  Vec3 aim = {0.0F, 0.0F, 1.0F};
  // With 1 in place of 0 as second argument, and -1 for the 3, the range is 215, not 15.
  EXPECT_EQ(effects::aim_player_missile(game, 1.0F, 0, {0, 0, 1}, aim, 0, -1, 0), 215.0F);
}

TEST(FindWeaponAnimTree, WeaponsTreesOnlyByTheirWholeName) {
  const std::vector<EffectTree> trees = {
      {.name = "SUPERARROW", .tree = 4, .source = 1},
      {.name = "SUPERARROW", .tree = 7, .frames = 12, .timing = 30, .repeat = 2, .source = 0}};
  // The first entry has the right name but source 1, so the search passes over it to the one with
  // source 0.
  const auto found = effects::find_weapon_anim_tree(trees, "SUPERARROW");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, EffectSourceRef(effect_source::Tree{
                        .tree = 7, .frames = 12, .timing = 30, .repeat = 2, .source = 0}));
  EXPECT_EQ(effects::find_weapon_anim_tree(trees, "BOSSG_ELEC").error(),
            "weapon_anim tree BOSSG_ELEC");
}

TEST(LaunchMissile, FourPlayersFiringVolleysReplayByteEqual) {
  Game start = shooting_game();
  for (std::uint32_t row = 1; row < 4; ++row) {
    PlayerRecord& p = start.players[row];
    p = start.players[0];
    p.set_u32(0, row);
    p.set_u32(8, row);
    record::write_vec3(p, kHand, {4.0F * static_cast<float>(row), 2.0F, 2.5F});
  }
  Game a = start;
  Game b = start;
  std::int32_t launched = 0;
  for (int tick = 0; tick < 300; ++tick) {
    for (Game* g : {&a, &b}) {
      testkit::advance_clocks(*g);
      // Firing on every 15th of 300 ticks makes 20 rounds of four players, at most 400 missiles.
      if (tick % 15 == 0) {
        for (std::size_t row = 0; row < 4; ++row) {
          Vec3 dir = {0.1F * static_cast<float>(row), 0.0F, 1.0F};
          const auto n = effects::launch_missile(*g, 20.0F, 1.5F, row, dir,
                                                 lf::kVolley5 | static_cast<std::uint32_t>(row), 0);
          ASSERT_TRUE(n.has_value()) << n.error();
          if (g == &a) launched += *n;
        }
      }
      ASSERT_EQ(effects::process_effects(*g), std::nullopt) << tick;
    }
  }
  // Without this the comparison could pass on two games in which nothing flew.
  EXPECT_GT(launched, 0);
  EXPECT_TRUE(a == b);
}

}  // namespace
}  // namespace zef::core
