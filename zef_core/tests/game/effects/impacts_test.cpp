/*
 * Drives the calls that start combat effects, such as impacts, flying bags, explosions and auras,
 * and the check for an item standing across a segment. A case builds a game from its table row,
 * makes the call and compares the records, nodes, flags or events left behind. The record and the
 * node of one slot number describe the same effect, so a returned slot indexes both arrays.
 * Leaving headers out of the tables exercises the paths for absent effects, which differ from call
 * to call.
 */
#include "zef/core/game/effects/impacts.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

namespace ef = effect_field;

// Every header exists except those in `absent`; header word i is 10 x i.
Game impact_game(std::int32_t world = 1, std::vector<std::size_t> absent = {}) {
  Game game = testkit::make_game();
  EffectTables t;
  t.headers.assign(kEffectHeaders, EffectHeader{.frames = 10, .timing = 30});
  // Emptying the entry keeps the table at full length, so the other headers keep their indices.
  // Numbers in `absent` must be below kEffectHeaders, as nothing here checks them.
  for (const std::size_t h : absent) t.headers[h].reset();
  t.header_words.assign(kEffectHeaders, {0, 0});
  for (std::size_t i = 0; i < kEffectHeaders; ++i) t.header_words[i][0] = static_cast<int>(10 * i);
  game.effects = effects::new_effect_state(std::move(t));
  game.globals.cur_world = world;
  return game;
}

std::vector<std::int32_t> started(const Game& game) {
  std::vector<std::int32_t> out;
  for (std::size_t s = 0; s < game.effects.used_slots; ++s) {
    // Slots with an end time of zero are passed over, so the list can be empty even when slots are
    // in use.
    if (game.effects.records[s].f32_at(ef::kEndTime) > 0.0F) {
      out.push_back(game.effects.records[s].i32_at(ef::kHeader));
    }
  }
  return out;
}

// The draw level is cut to a whole number: level 9 at scale 1.5 gives 135.5, stored as 135. Level
// 0x13 gives the same 45 as level 3, so the bit worth 16 does not count towards it. For type 21
// the variant moves to the next header, 84 to 85.
TEST(StartHitEffect, HeaderScaleAndDrawLevelByTypeVariantAndLevel) {
  struct Case {
    std::uint32_t type;
    bool variant;
    std::uint32_t level;
    std::int32_t header;
    float scale;
    std::uint16_t draw_level;
  };
  // Strength 3: scale 1.5 for the scaled types; draw level = scale x 10 x level + 0.5.
  const Case cases[] = {
      {5, false, 0, 2, 1.0F, 0},     {29, true, 1, 12, 1.0F, 10}, {5, true, 4, 21, 1.0F, 40},
      {11, true, 2, 15, 1.5F, 30},   {21, false, 0, 84, 1.5F, 0}, {21, true, 0, 85, 1.5F, 0},
      {11, false, 9, 20, 1.5F, 135}, {7, false, 3, 17, 1.5F, 45}, {7, true, 0x13, 18, 1.5F, 45},
  };
  for (const Case& c : cases) {
    // A new game per row keeps slot 0 free, which the slot check and the fixed index 0 below rely
    // on.
    Game game = impact_game();
    const auto slot = effects::start_hit_effect(game, 3.0F, {1.0F, 2.0F, 3.0F}, std::nullopt,
                                                c.level, c.variant, c.type);
    ASSERT_TRUE(slot.has_value()) << slot.error();
    ASSERT_EQ(*slot, 0) << c.type;
    EXPECT_EQ(game.effects.records[0].i32_at(ef::kHeader), c.header) << c.type << " " << c.level;
    EXPECT_EQ(game.effects.nodes[0].scale, c.scale) << c.type;
    EXPECT_EQ(game.effects.nodes[0].draw_level, c.draw_level) << c.type << " " << c.level;
    EXPECT_EQ(game.effects.nodes[0].world_position, (Vec3{1.0F, 2.0F, 3.0F}));
  }
}

TEST(StartHitEffect, PlainImpactsAlternateAndAMissingHeaderAnswersMinusOne) {
  Game game = impact_game();
  const Mat3 turned{0, 0, 1, 0, 1, 0, -1, 0, 0};
  std::vector<std::int32_t> headers;
  // The five calls share one game because the alternation carries over between calls: 6, 7 and
  // later 6 again without the variant, 8 and 9 with it.
  for (const bool variant : {false, false, true, true, false}) {
    const auto slot = effects::start_hit_effect(game, 2.0F, {}, turned, 0, variant, 3);
    ASSERT_TRUE(slot.has_value());
    headers.push_back(game.effects.records[static_cast<std::size_t>(*slot)].i32_at(ef::kHeader));
    EXPECT_EQ(game.effects.nodes[static_cast<std::size_t>(*slot)].world_rotation, turned);
  }
  EXPECT_EQ(headers, (std::vector<std::int32_t>{6, 7, 8, 9, 6}));

  // Type 11 with the variant at level 2 resolves to header 15 in the previous test's table, so
  // removing 15 makes this very call come up empty. The -1 is a value, not an error.
  Game missing = impact_game(1, {15});
  EXPECT_EQ(effects::start_hit_effect(missing, 1.0F, {}, std::nullopt, 2, true, 11), -1);
  EXPECT_TRUE(started(missing).empty());
}

TEST(StartBagEffect, FliesTowardTheNearestPlayerWithinThirtyUnits) {
  struct Case {
    std::vector<std::pair<std::size_t, Vec3>> players;  // in play
    Vec3 velocity;
  };
  // The horizontal speed is 10 whether the player is 10 or 5 units away, so distance sets the
  // direction's choice of player but not the speed. At exactly 30 units a player is already out of
  // range, and the bag goes straight up at 20, as with nobody in play. In the last row distance 5
  // wins over distance 20.
  const Case cases[] = {
      {{{2, {10.0F, 5.0F, 0.0F}}}, {10.0F, 7.07F, 0.0F}},
      {{{0, {0.0F, 0.0F, 30.0F}}}, {0.0F, 20.0F, 0.0F}},
      {{}, {0.0F, 20.0F, 0.0F}},
      {{{0, {0.0F, 0.0F, -20.0F}}, {3, {0.0F, 0.0F, 5.0F}}}, {0.0F, 7.07F, 10.0F}},
  };
  for (const Case& c : cases) {
    testkit::GameBuilder b;
    for (const auto& [row, at] : c.players) b.player(row, 1, at);
    Game game = b.build();
    game.effects = impact_game().effects;
    const auto slot = effects::start_bag_effect(game, {}, 6);
    ASSERT_TRUE(slot.has_value()) << slot.error();
    const EffectSlot& r = game.effects.records[static_cast<std::size_t>(*slot)];
    EXPECT_EQ(record::read_vec3(r, ef::kVelocity), c.velocity);
    EXPECT_EQ(r.i32_at(ef::kHeader), 68);
    EXPECT_EQ(r.i16_at(ef::kFollowUp), 69);
    // The 6 passed in is stored one higher.
    EXPECT_EQ(r.i32_at(ef::kCarriedItem), 7);
    EXPECT_EQ(r.f32_at(ef::kFall), 50.0F);
    EXPECT_EQ(r.f32_at(ef::kBaseRadius), 1.0F);
    // The spin is checked as a range: 0.2617994 is 15 degrees in radians and 1.0471976 is 60, so
    // it lies between 15 and 75 degrees.
    const float tumble = r.f32_at(ef::kSpin);
    EXPECT_GE(tumble, 0.2617994F);
    EXPECT_LE(tumble, 0.2617994F + 1.0471976F);
  }
  // Here an absent header is an error, unlike the -1 of start_hit_effect. The message gives the
  // number in hex: 0x44 is 68.
  Game none = impact_game(1, {68});
  EXPECT_EQ(effects::start_bag_effect(none, {}, 0).error(), "effect header 0x44 (bag)");
}

TEST(SuicideExplosion, PoisonWorldsAndOthers) {
  struct Case {
    std::int32_t world;
    std::vector<std::size_t> absent;
    std::vector<std::int32_t> headers;
    bool fails;
  };
  // Worlds 7 and 11 take the poison path, which fails when header 25 is absent. In world 3 an
  // absent 22 quietly starts nothing, not even 28 and 80, while without those two 22 still starts.
  const Case cases[] = {
      {7, {}, {25, 80}, false},     {11, {}, {25, 80}, false}, {7, {25}, {}, true},
      {3, {}, {22, 28, 80}, false}, {3, {22}, {}, false},      {3, {28, 80}, {22}, false},
  };
  for (const Case& c : cases) {
    Game game = impact_game(c.world, c.absent);
    const StepError e = effects::suicide_explosion(game, 40.0F, {0.0F, 5.0F, 0.0F});
    EXPECT_EQ(e.has_value(), c.fails) << c.world;
    if (c.fails) {
      EXPECT_EQ(*e, "SuicideExplosion without POISONEXP1 (the original writes through effect -1)");
    }
    EXPECT_EQ(started(game), c.headers) << c.world;
    // With nothing started there is no record to inspect, and size() - 1 below would wrap round on
    // an empty list.
    if (c.headers.empty()) continue;
    const EffectSlot& r = game.effects.records[0];
    EXPECT_EQ(r.f32_at(ef::kDamage), 40.0F);
    if (c.world == 3) {
      EXPECT_EQ(r.f32_at(ef::kBlastRadius), 6.0F);
      EXPECT_EQ(r.u32_at(ef::kDamageFlags), 1057U);
      EXPECT_EQ(r.f32_at(ef::kLightRadius), 20.0F);
      EXPECT_EQ(r.f32_at(0), 2.0F) << "red light";
    } else {
      EXPECT_EQ(r.f32_at(ef::kBlastRadius), 7.5F);
      EXPECT_EQ(r.u32_at(ef::kDamageFlags), 2048U);
      EXPECT_EQ(r.i16_at(ef::kSequence + 2), 27);
      // The explosion was asked for at height 5; the poison effect sits one unit lower.
      EXPECT_EQ(game.effects.nodes[0].world_position[1], 4.0F);
      EXPECT_EQ(game.effects.nodes[0].axis_scales, (Vec3{2.5F, 1.0F, 2.5F}));
    }
    // The flash, header 80, comes last when present, so its slot is the list length minus one:
    // slot 2 for {22, 28, 80}.
    const std::size_t flash = c.headers.size() - 1;
    if (c.headers.back() == 80) {
      EXPECT_EQ(game.effects.records[flash].f32_at(ef::kFadeOut), 0.5F);
    }
  }
}

// Nodes 0-3 with the given parents; object words and node flags for each.
Game world_game(std::int32_t world, const std::vector<std::optional<std::uint32_t>>& parents) {
  Game game = impact_game(world);
  std::vector<CollisionNode> nodes(parents.size());
  for (std::size_t k = 0; k < parents.size(); ++k) nodes[k].parent = parents[k];
  game.collision.world.nodes = SharedConst<std::vector<CollisionNode>>(std::move(nodes));
  // Flags and object words get one entry per node because a node's index also picks its entry in
  // both.
  game.collision.world.node_flags.assign(parents.size(), 0);
  game.items.object_words.assign(parents.size(), 0);
  return game;
}

std::vector<std::uint64_t> hidden(const Game& game) {
  std::vector<std::uint64_t> out;
  for (const GameEvent& e : game.events) {
    if (const auto* h = std::get_if<event::ObjectHidden>(&e)) out.push_back(h->object);
  }
  return out;
}

TEST(BreakWorldObject, MarksTheParentChainAndStopsAtALoop) {
  struct Case {
    std::vector<std::optional<std::uint32_t>> parents;
    std::uint64_t node;
    std::vector<std::uint64_t> marked;
    bool cycle;
  };
  // Parents are node indices, so node 2 leads to 1 and then to 0. In the second row 0 points back
  // to 2, and with four nodes the walk makes five marks, 2, 1, 0, 2, 1, before it is given up as a
  // cycle. Marks made by then stay in place.
  const Case cases[] = {
      {{std::nullopt, 0U, 1U, std::nullopt}, 2, {2, 1, 0}, false},
      {{2U, 0U, 1U, std::nullopt}, 2, {2, 1, 0, 2, 1}, true},
      {{std::nullopt, 0U, 1U, std::nullopt}, 3, {3}, false},
  };
  for (const Case& c : cases) {
    Game game = world_game(1, c.parents);
    const StepError e = effects::break_world_object(game, c.node, {});
    EXPECT_EQ(e, c.cycle ? StepError("object parent cycle") : std::nullopt);
    EXPECT_EQ(hidden(game), c.marked);
    for (const std::uint64_t k : c.marked) {
      EXPECT_EQ(game.collision.world.node_flags[k], 0x1000'0000U) << k;
      EXPECT_EQ(game.items.object_words[k] & 0xFFFF'FFFFU, 0x1000'0000U) << k;
    }
  }
}

TEST(BreakWorldObject, TheBlastByWorld) {
  struct Case {
    std::int32_t world;
    std::vector<std::size_t> absent;
    std::int32_t header;
    float radius;
    std::uint32_t flags;
  };
  // The last row takes 94 away in world 11: header and flags fall back to 22 and 33, yet the
  // radius stays 6. The radius thus follows the world, and the flags follow the header found.
  const Case cases[] = {
      {1, {}, 22, 5.0F, 33},
      {9, {}, 94, 6.0F, 2048},
      {11, {94}, 22, 6.0F, 33},
  };
  for (const Case& c : cases) {
    Game game = impact_game(c.world, c.absent);
    game.collision.world.nodes =
        SharedConst<std::vector<CollisionNode>>(std::vector<CollisionNode>(1));
    ASSERT_EQ(effects::break_world_object(game, 0, {1.0F, 0.0F, 0.0F}), std::nullopt);
    const EffectSlot& r = game.effects.records[0];
    EXPECT_EQ(r.i32_at(ef::kHeader), c.header) << c.world;
    EXPECT_EQ(r.f32_at(ef::kDamage), 50.0F);
    EXPECT_EQ(r.f32_at(ef::kBlastRadius), c.radius) << c.world;
    EXPECT_EQ(r.u32_at(ef::kDamageFlags), c.flags) << c.world;
  }
}

TEST(Auras, GuardGlowOnAPlayerAndTheEnemyAura) {
  for (const std::int32_t colour : {0, 2, 7}) {
    Game game = impact_game();
    game.players[1].set_i32(player_field::kColourSlot, colour);
    const auto slot = effects::start_header66_effect(game, 1, 0.5F);
    ASSERT_EQ(slot, 0);
    const EffectNode& n = game.effects.nodes[0];
    EXPECT_EQ(game.effects.records[0].i32_at(ef::kHeader), 66);
    EXPECT_EQ(n.tint_present, colour < 4 ? 1U : 0U);
    if (colour == 0) {
      EXPECT_EQ(n.tint, 0xFFFF00U);
    }
    if (colour == 2) {
      EXPECT_EQ(n.tint, 0xFF0000U);
    }
    EXPECT_EQ(n.alpha, 64);
    // parent_kind tells the two parents apart: 0 goes with parent_player here, 1 with parent_enemy
    // further down.
    EXPECT_EQ(n.parent_kind, 0U);
    EXPECT_EQ(n.parent_player, 1U);
    EXPECT_EQ(n.critter_link_kind, 2U);
  }
  Game game = impact_game();
  ASSERT_EQ(effects::start_header87_effect(game, 4), std::nullopt);
  EXPECT_EQ(game.effects.records[0].i32_at(ef::kHeader), 87);
  EXPECT_EQ(game.effects.nodes[0].parent_kind, 1U);
  EXPECT_EQ(game.effects.nodes[0].parent_enemy, 4U);

  // The type-27 enemy's magic: header 86 hangs on the enemy the same way.
  ASSERT_EQ(effects::start_enemy_magic(game, 2, 86), std::nullopt);
  EXPECT_EQ(game.effects.records[1].i32_at(ef::kHeader), 86);
  EXPECT_EQ(game.effects.nodes[1].parent_kind, 1U);
  EXPECT_EQ(game.effects.nodes[1].parent_enemy, 2U);
  EXPECT_EQ(game.effects.nodes[1].critter_link_kind, 2U);

  // An absent header is no failure for auras: the player glow answers -1, and the enemy calls
  // return nullopt, which stands for success.
  Game bare = impact_game(1, {66, 86, 87});
  EXPECT_EQ(effects::start_header66_effect(bare, 0, 1.0F), -1);
  EXPECT_EQ(effects::start_header87_effect(bare, 0), std::nullopt);
  EXPECT_EQ(effects::start_enemy_magic(bare, 0, 86), std::nullopt);
  EXPECT_TRUE(started(bare).empty());
}

// One item of `kind`/`subtype` (radius 1, height 1) at `at`.
Game blocking_game(std::int32_t kind, std::int32_t subtype, const Vec3& at) {
  testkit::GameBuilder b;
  b.item_defs({testkit::ItemDefBuilder().kind(kind).subtype(subtype).size(1.0F, 1.0F).build()});
  b.item(0, at);
  Game game = b.build();
  record::write_vec3(game.items.instances[0], item_field::kCentreCopy, at);
  return game;
}

TEST(SegmentBlockedByItem, CandidatesAndReach) {
  struct Case {
    const char* name;
    std::int32_t kind;
    std::int32_t subtype;
    std::int16_t hp228;
    std::int16_t hp242;
    std::uint8_t state220;
    std::optional<Vec3> reference;
    std::int32_t want;
  };
  const Vec3 at{0.0F, 0.0F, 5.0F};
  // The expected value is the index of the blocking item, or -1. Measured horizontally from the
  // segment's start, the reference (3, 9, 4) is sqrt(9 + 16) = 5 away, just as far as the item,
  // which still blocks. A reference at 4.9 is nearer than the item and rules it out.
  const Case cases[] = {
      {"a wall", 2, 43, 0, 0, 0, std::nullopt, 0},
      {"a broken wall", 2, 43, 0, 0, 2, std::nullopt, -1},
      {"another container", 2, 7, 0, 0, 0, std::nullopt, -1},
      {"debris", 10, 12, 0, 0, 0, std::nullopt, 0},
      {"excluded debris", 10, 49, 0, 0, 0, std::nullopt, -1},
      {"debris beyond 53", 10, 54, 0, 0, 0, std::nullopt, -1},
      {"linked debris with hit points", 10, 41, 1, 1, 0, std::nullopt, 0},
      {"linked debris without", 10, 41, 0, 1, 0, std::nullopt, -1},
      {"a door", 7, 0, 0, 0, 0, std::nullopt, -1},
      {"at the reference's reach", 10, 12, 0, 0, 0, Vec3{3.0F, 9.0F, 4.0F}, 0},
      {"beyond the reference", 10, 12, 0, 0, 0, Vec3{0.0F, 0.0F, 4.9F}, -1},
  };
  for (const Case& c : cases) {
    Game game = blocking_game(c.kind, c.subtype, at);
    ItemInstance& it = game.items.instances[0];
    it.set_i16(228, c.hp228);
    it.set_i16(242, c.hp242);
    it.set_u8(220, c.state220);
    const auto got = effects::segment_blocked_by_item(game, 0.1F, {0.0F, 0.0F, 0.0F},
                                                      {0.0F, 0.0F, 10.0F}, c.reference);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, c.want) << c.name;
  }
  // A segment that passes beside the item is not blocked.
  Game game = blocking_game(10, 12, {3.0F, 0.0F, 5.0F});
  // The item's centre lies 3 units to the side, while its radius of 1 and the 0.1 passed here add
  // up to just 1.1.
  EXPECT_EQ(effects::segment_blocked_by_item(game, 0.1F, {}, {0.0F, 0.0F, 10.0F}, std::nullopt),
            -1);
}

}  // namespace
}  // namespace zef::core
