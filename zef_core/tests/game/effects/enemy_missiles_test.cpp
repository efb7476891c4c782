/*
 * Exercises enemy missile launches and the search that decides which enemy types have a missile
 * model. A built game puts one enemy at the origin with known missile rows and models; a launch
 * then either starts an effect, which the tests find by its damage, or quietly does nothing. The
 * launch returns an optional error text, so an empty result means that no error occurred and says
 * nothing about whether a shot was fired.
 */
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>
#include <vector>

#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = effect_field;

// Byte offsets into the raw enemy record, for the facing vector and the 16-bit attack variant that
// the launch reads.
constexpr std::size_t kForward = 48;
constexpr std::size_t kVariant = 804;

// Enemy 0 of type `type` with attack variant `variant` at the origin facing
// +z; rows of damage 6 and speed 12 for every type up to 29; the model of
// row t named "ORC_" + "ABC"[t] is loaded for that type.
Game enemy_game(std::int32_t type, std::uint16_t variant) {
  Game game = testkit::make_game();
  game.enemies.grid = *item_collision::new_grid({-32, -10, -32}, {32, 10, 32}, 2.0F, 2.0F);
  EffectTables t;
  t.headers.resize(kEffectHeaders);
  // Rows are raw 32-bit words, so float values go in by their bit pattern. A plain integer 6 here
  // would be read back as a tiny number close to zero.
  MissileRow row{};
  row[1] = std::bit_cast<std::uint32_t>(6.0F);
  row[2] = std::bit_cast<std::uint32_t>(12.0F);
  row[3] = std::bit_cast<std::uint32_t>(0.25F);
  row[8] = std::bit_cast<std::uint32_t>(9.8F);
  // Three rows for each type, one per missile name, make 90 for types 0 to 29. Type 31 would need
  // rows from 93 on, which is what the error test relies on.
  t.enemy_missiles.assign(90, row);
  t.enemy_missile_names = {"A", "B", "C"};
  game.effects = effects::new_effect_state(t);
  game.level_record.set_f32(196, 1.0F);
  game.level_record.set_f32(200, 1.0F);
  game.globals.enemy_shrink = 1.0F;
  game.enemies.type_names = {{type, "ORC"}};
  // Without its (type, name) pair in this set a type does not shoot, so all three models are
  // entered to leave the choice of row open.
  for (const char* s : {"ORC_A", "ORC_B", "ORC_C"}) game.enemies.missile_models.insert({type, s});
  EnemyRecord& e = game.enemies.records[0];
  e.set_i32(enemy_field::kType, type);
  e.set_u16(kVariant, variant);
  record::write_vec3(e, kForward, {0.0F, 0.0F, 1.0F});
  return game;
}

// The one missile started, if any.
const EffectSlot* missile(const Game& game) {
  for (const EffectSlot& r : game.effects.records) {
    if (r.f32_at(ef::kDamage) != 0.0F) return &r;
  }
  return nullptr;
}

TEST(LaunchEnemyMissile, NoShotBehindOrWithoutItsModel) {
  struct Case {
    const char* what;
    Vec3 target;
    bool unload;
    bool shot;
  };
  // The target beside the enemy still has z = 1 and so lies slightly in front, about 84 degrees
  // off the facing direction. It gets no shot, so being in the front half is not enough.
  const Case cases[] = {{"ahead", {0, 0, 10}, false, true},
                        {"behind", {0, 0, -10}, false, false},
                        {"beside", {10, 0, 1}, false, false},
                        {"model not loaded", {0, 0, 10}, true, false}};
  for (const Case& c : cases) {
    Game game = enemy_game(5, 0);
    if (c.unload) game.enemies.missile_models.clear();
    ASSERT_EQ(effects::launch_enemy_missile(game, 0, c.target, {0, 0, 0}), std::nullopt) << c.what;
    EXPECT_EQ(missile(game) != nullptr, c.shot) << c.what;
  }
}

TEST(LaunchEnemyMissile, AimBelowIsFlattened) {
  // The target lies 5 below the enemy, yet the missile must fly level: the y part of the velocity
  // is exactly 0 while z stays positive.
  Game game = enemy_game(5, 0);
  ASSERT_EQ(effects::launch_enemy_missile(game, 0, {0, -5, 10}, {0, 0, 0}), std::nullopt);
  const EffectSlot* m = missile(game);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->f32_at(ef::kVelocity + 4), 0.0F);
  EXPECT_GT(m->f32_at(ef::kVelocity + 8), 0.0F);
}

TEST(LaunchEnemyMissile, ShrinkHalvesDamageAndSetsScale) {
  // At 0.5 the row's damage of 6 becomes 3 and the node is drawn at half scale; at 1.0 the damage
  // is unchanged.
  for (const float shrink : {0.5F, 1.0F}) {
    Game game = enemy_game(5, 0);
    game.globals.enemy_shrink = shrink;
    ASSERT_EQ(effects::launch_enemy_missile(game, 0, {0, 0, 10}, {0, 0, 0}), std::nullopt);
    const EffectSlot* m = missile(game);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->f32_at(ef::kDamage), shrink < 1.0F ? 3.0F : 6.0F);
    const auto slot = static_cast<std::size_t>(m - game.effects.records.data());
    if (shrink < 1.0F) {
      EXPECT_EQ(game.effects.nodes[slot].scale, 0.5F);
    }
  }
}

TEST(LaunchEnemyMissile, Type23Variant17StartsBehindTheBase) {
  // Type and variant together select this special start point and its light; the other launches
  // here use variant 0.
  Game game = enemy_game(23, 17);
  ASSERT_EQ(effects::launch_enemy_missile(game, 0, {0, 0, 10}, {0, 0, 0}), std::nullopt);
  const EffectSlot* m = missile(game);
  ASSERT_NE(m, nullptr);
  const auto slot = static_cast<std::size_t>(m - game.effects.records.data());
  const Vec3 at = game.effects.nodes[slot].world_position;
  EXPECT_EQ(at[2], 0.5F);  // 2.5 behind, then 3 ahead along the unit ground aim
  EXPECT_EQ(m->f32_at(ef::kLightRadius), 5.0F);
  EXPECT_EQ(m->f32_at(0), 2.0F);  // red light
}

TEST(LaunchEnemyMissile, TypeWithoutRowsIsAnError) {
  // The type has a name and models and the target is straight ahead, so the absent rows are the
  // one thing that can stop the launch. This is reported as an error text, unlike a missing model.
  Game game = enemy_game(31, 0);
  EXPECT_EQ(effects::launch_enemy_missile(game, 0, {0, 0, 10}, {0, 0, 0}),
            "EnemyMissileInfo type 31");
}

// Enemy 0 of `type` in a level whose enemy table and enemy trees are given;
// the models found from them.
Game level_with_trees(std::int32_t type) {
  Game game = enemy_game(type, 0);
  // Both results are emptied first, so what the tests see afterwards was found by the search and
  // not left over from the basic set-up.
  game.enemies.type_names.clear();
  game.enemies.missile_models.clear();
  // Type 5 appears twice under different names, and trees of either name have to count for it.
  game.enemies.tables.entries = {{5, "ORC"}, {6, "BAT"}, {7, "IMP"}, {5, "OGRE"}};
  // The trees that must be rejected each miss for one reason: ORC1 has no missile name, X is not a
  // missile name, ORC_B is filed under type 7, which is called IMP, and type 8 is not in the enemy
  // table.
  for (const auto& [t, name] : {std::pair{5, "ORC_A"},
                                {5, "ORC_C"},
                                {5, "ORC1"},
                                {5, "OGRE_B"},
                                {6, "BAT_X"},
                                {7, "ORC_B"},
                                {8, "ZOM_A"}}) {
    game.enemy_models.tree_index.emplace(TreeKey{t, name}, 0);
  }
  effects::find_enemy_missile_models(game);
  return game;
}

TEST(FindEnemyMissileModels, TreesNamedAfterTheTypeAndAMissileName) {
  const Game game = level_with_trees(5);
  // The names keep the order of the enemy table, including the second entry for type 5.
  const std::vector<std::pair<std::int32_t, std::string>> names = {
      {5, "ORC"}, {6, "BAT"}, {7, "IMP"}, {5, "OGRE"}};
  EXPECT_EQ(game.enemies.type_names, names);
  const std::set<std::pair<std::int32_t, std::string>> models = {
      {5, "ORC_A"}, {5, "ORC_C"}, {5, "OGRE_B"}};
  EXPECT_EQ(game.enemies.missile_models, models);
}

TEST(FindEnemyMissileModels, OnlyTypesWithTheirMissileModelShoot) {
  // A straight shot takes row 2 ("C"): type 5 has "ORC_C"; types 6 and 7
  // have no tree of that name under their own names.
  for (const auto& [type, shot] : {std::pair{5, true}, {6, false}, {7, false}}) {
    Game game = level_with_trees(type);
    // No error is expected even for the types that cannot shoot; a missing model just means that
    // no missile appears.
    ASSERT_EQ(effects::launch_enemy_missile(game, 0, {0, 0, 10}, {0, 0, 0}), std::nullopt);
    EXPECT_EQ(missile(game) != nullptr, shot) << type;
  }
}

}  // namespace
}  // namespace zef::core
