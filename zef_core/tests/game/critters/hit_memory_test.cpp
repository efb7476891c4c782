/*
 * Checks how a critter's record remembers and reacts to hits: how armour and element flags change
 * an amount, which of four timed slots stores an attacker, and how moves and nodes are looked up
 * by node index. The damage and parent-list checks pass plain values, while the others spawn one
 * critter and read or write its record by byte offset. Where a call must be refused, a copy of the
 * record taken beforehand proves that nothing was written.
 */
#include "zef/core/game/critters/hit_memory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "critter_fixture.hpp"

namespace zef::core {
namespace {

using critter_test::ogre_set;
using critter_test::spawned_game;
using testkit::CritterSetBuilder;
namespace cf = critter_field;

Game one_critter() {
  CritterSetBuilder set = ogre_set();
  // The name matters: a TYPE for which no tree is found spawns no critter.
  set.type({.name = "BOSS"});
  return spawned_game(set);
}

TEST(CritterDamage, AdjustDamage) {
  struct Case {
    const char* what;
    float amount;
    std::uint32_t flags;
    std::uint32_t armour_flags;
    float armour;
    std::int32_t boss_type;
    float want;
  };
  // The factors can be read from the wanted values: in the boss row 2 becomes 3, a factor of 1.5,
  // and resisting twice gives 4 x 0.75 x 0.75 = 2.25.
  const Case cases[] = {
      {"absorbing, large", 10, 0, 0x100000, 0, 0, -1.0F},
      {"absorbing, small", 0.5F, 0, 0x100000, 0, 0, 0.0F},
      {"armour equal", 3, 0, 0, 3, 0, 0.0F},
      {"armour below", 5, 0, 0, 3, 0, 2.0F},
      {"negative plain hit", -4, 0, 0, 0, 0, 4.0F},
      {"element 1, no relation, boss row", 2, 1, 0, 0, -1, 3.0F},
      {"element 1, very weak", 2, 1, 0x200, 0, -1, 4.0F},
      {"element 1, immune", 2, 1, 0x100, 0, -1, 0.0F},
      {"0x200 resisted twice", 4, 0x202, 0x12, 0, 0, 2.25F},
      {"invulnerable", 9, 0, 0x10000, 0, 0, 0.0F},
  };
  for (const Case& c : cases) {
    // The amount is changed in place, so the const row is copied to locals first.
    float amount = c.amount;
    std::uint32_t flags = c.flags;
    ASSERT_EQ(critter_hits::adjust_damage(amount, flags, c.armour_flags, c.armour, c.boss_type),
              std::nullopt)
        << c.what;
    EXPECT_EQ(amount, c.want) << c.what;
  }
}

TEST(CritterHitMemory, RememberAttacker) {
  struct Case {
    float now;
    std::array<float, 4> until;
    float duration;
    std::optional<std::size_t> slot;  // none: nothing stored
  };
  const Case cases[] = {
      {1.0F, {5, 3, 2, 4}, 2.0F, 2},    // none passed: the earliest
      {2.5F, {5, 3, 2, 4}, 2.0F, 2},    // slot 2 has passed
      {3.0F, {5, 3, 2, 4}, 2.0F, 2},    // slot 1 at exactly the time has not passed
      {-5.0F, {5, -1, 2, 4}, 2.0F, 2},  // a negative chosen time gives way
      {1.0F, {5, 3, 2, 4}, 0.0F, std::nullopt},
      {1.0F, {5, 3, 2, 4}, -1.0F, std::nullopt},
  };
  for (const Case& c : cases) {
    Game game = one_critter();
    game.globals.time = c.now;
    CritterRecord& rec = critters::live_record(game, 0);
    // End times are four bytes apart and attacker ids two, hence 4 * i here and 2 * slot below.
    for (std::size_t i = 0; i < 4; ++i) rec.set_f32(cf::kAttackerUntil + 4 * i, c.until[i]);
    const CritterRecord before = rec;
    ASSERT_EQ(critter_hits::remember_attacker(game, 0, c.duration, 77), std::nullopt);
    if (!c.slot) {
      EXPECT_EQ(rec, before);
      continue;
    }
    EXPECT_EQ(rec.i16_at(cf::kAttackerIds + 2 * *c.slot), 77) << c.now;
    EXPECT_EQ(rec.f32_at(cf::kAttackerUntil + 4 * *c.slot), c.now + c.duration) << c.now;
  }
}

TEST(CritterHitMemory, RememberAttackerNaNDuration) {
  Game game = one_critter();
  const CritterRecord before = critters::live_record(game, 0);
  // NaN fails every ordered comparison, so a test for durations of zero or less would not catch
  // it; it has to come back as an error.
  const StepError e = critter_hits::remember_attacker(game, 0, NAN, 3);
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->starts_with("numeric domain: "));
  EXPECT_EQ(critters::live_record(game, 0), before);
}

TEST(CritterHitMemory, UnlinkMovesToNode) {
  CritterSetBuilder set = ogre_set();
  // The TYPE owns moves 1 to 3, which leaves move 0 outside although it links to node 2 as well.
  set.type({.name = "BOSS", .move_count = 3, .first_move = 1});
  for (int i = 0; i < 4; ++i) set.move({});
  Game game = spawned_game(set);
  auto& moves = game.critters.types[0].moves;
  const std::int16_t links[] = {2, 2, 5, 2};
  for (std::size_t i = 0; i < 4; ++i) moves[i].set_i16(14, links[i]);
  critter_hits::unlink_moves_to_node(game, 0, 2);
  EXPECT_EQ(moves[0].i16_at(14), 2);  // before the TYPE's moves
  EXPECT_EQ(moves[1].i16_at(14), -1);
  EXPECT_EQ(moves[2].i16_at(14), 5);
  EXPECT_EQ(moves[3].i16_at(14), -1);
  // Moves past the list are skipped.
  game.critters.types[0].types[0].set_i16(274, 2);
  // The first call cleared this link, so it is set again.
  moves[3].set_i16(14, 2);
  critter_hits::unlink_moves_to_node(game, 0, 2);
  EXPECT_EQ(moves[3].i16_at(14), -1);
}

TEST(CritterHitMemory, NodeChildrenAndRotation) {
  // The last two arguments form a half-open range: 2 to 4 finds node 3 but leaves out node 4, also
  // a child of node 0.
  const std::vector<std::int32_t> parents{-1, 0, 1, 0, 0};
  EXPECT_EQ(critter_hits::node_children(parents, 0, 0, 5), (std::vector<std::size_t>{1, 3, 4}));
  EXPECT_EQ(critter_hits::node_children(parents, 0, 2, 4), (std::vector<std::size_t>{3}));
  EXPECT_TRUE(critter_hits::node_children(parents, 4, 0, 5).empty());

  Game game = one_critter();
  CritterRecord& rec = critters::live_record(game, 0);
  // Entry k holds k, so the result shows which entries were taken: 3, 7, 11 and the last row are
  // dropped.
  for (std::size_t k = 0; k < 16; ++k) rec.set_f32(cf::kHitMatrix + 4 * k, static_cast<float>(k));
  EXPECT_EQ(critter_hits::record_rotation(game.critters.table, 0, cf::kHitMatrix),
            (Mat3{0, 1, 2, 4, 5, 6, 8, 9, 10}));
}

}  // namespace
}  // namespace zef::core
