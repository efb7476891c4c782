/*
 * Checks what removing a dead critter and dropping its carried item leave behind in the game
 * state. Each test builds a one-critter game through dying_game, with the critter in slot 0, sets
 * the globals or records that the case depends on, calls remove_dead_critter or drop_carried_item,
 * and then reads back the critter table, boss state, player flags, effects and queued events. Bag
 * effects go through a DeathOps callback, so those tests record the position and item index
 * instead of starting an effect. Success is an empty optional; a failure is returned as a text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "zef/base/numeric.hpp"
#include "zef/core/game/items/records.hpp"

#include "critter_hits_fixture.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/state/event.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;
using testkit::BytePatch;

// The kind selects the path under test: a fighter leaves without events, a boss ends the fight,
// and a carrier also raises the help event when its item drops.
constexpr std::uint16_t kFighter = 3;
constexpr std::uint16_t kBoss = 4;
constexpr std::uint16_t kCarrier = 7;

// Builds the game with one critter of the given kind in slot 0. The three floats at 208, 212 and
// 216 of the type are an offset from the home position, and the boss key appears at their sum:
// (10, 0, 20) + (1, 2, 3) = (11, 2, 23). The expected key points below rely on both values, so
// change them together.
Game dying_game(std::uint16_t kind) {
  testkit::CritterSetBuilder set;
  set.name("CRAB").tree(beast_tree()).desc({.name = "CRAB", .kind = kind, .patches = {}});
  set.type({.name = "BEAST",
            .move_count = 1,
            .sight = kWideRequest,
            .patches = {BytePatch::f32(208, 1.0F), BytePatch::f32(212, 2.0F),
                        BytePatch::f32(216, 3.0F)}});
  set.move(move_of(17));
  Game game = beast_game(set, kind);
  record::write_vec3(beast(game), cf::kHomePosition, {10, 0, 20});
  return game;
}

// With two members, the chain is slot 0 to 1 to 2. Removing the head must empty the three slots,
// since a member left behind would still name a parent that is gone.
TEST(CritterDeath, AHeadLeavesWithItsMembers) {
  Game game = dying_game(kFighter);
  chain_copies(game, 2);
  ASSERT_EQ(critter_ai::remove_dead_critter(game, 0), std::nullopt);
  for (std::size_t s = 0; s < 3; ++s) EXPECT_FALSE(game.critters.table[s].has_value()) << s;
  EXPECT_TRUE(game.events.empty());

  // A member leaving alone takes the members after it and ends its head's chain there.
  Game member = dying_game(kFighter);
  chain_copies(member, 2);
  ASSERT_EQ(critter_ai::remove_dead_critter(member, 1), std::nullopt);
  EXPECT_FALSE(member.critters.table[1].has_value());
  EXPECT_FALSE(member.critters.table[2].has_value());
  ASSERT_TRUE(member.critters.table[0].has_value());
  // The head must forget its child along with the removal; a stale index would make child_chain
  // walk into an emptied slot.
  EXPECT_FALSE(member.critters.table[0]->child.has_value());
  EXPECT_TRUE(critters::child_chain(member.critters.table, 0).empty());
}

// Removing a boss does several things in one call: it keeps a copy of the record, marks the boss
// dead, sets a world bit on the players in play, places the key and hides the health meters. The
// cases vary the world and the boss type, since the first decides the bit and the second decides
// whether there is a key.
TEST(CritterDeath, ABossEndsTheFight) {
  struct Case {
    const char* what;
    std::int32_t world;
    std::int32_t boss_type;
    std::uint16_t bit;
    bool key;
  };
  // The bit is 1 shifted by the world's index in world_order. World 3 stands at index 2 of {5, 9,
  // 3}, which gives 0x4, while a world missing from the list gives 0x1, the same bit as index 0.
  const Case cases[] = {{"third in the world order", 3, 40, 0x4, true},
                        {"not in the world order", 7, 40, 0x1, true},
                        {"boss type 42: no key", 3, 42, 0x4, false}};
  for (const Case& c : cases) {
    Game game = dying_game(kBoss);
    game.world_order = {5, 9, 3};
    game.globals.cur_world = c.world;
    game.globals.boss_type = c.boss_type;
    place_player(game, 1, {0, 0, 0});
    game.extra.boss_crit_inst = 1;
    game.critters.types[0].types[0].set_f32(120, 6.5F);
    // The record is copied into a vector before the call, because the removal empties slot 0 and
    // the range would then refer to a record that no longer exists.
    const auto bytes = critters::live_record(game, 0).range(0, 2928);
    const std::vector<std::uint8_t> last(bytes.begin(), bytes.end());
    ASSERT_EQ(critter_ai::remove_dead_critter(game, 0), std::nullopt) << c.what;
    EXPECT_EQ(game.critters.boss.kept_record, last) << c.what;
    EXPECT_EQ(game.critters.boss.kept_type_value, 6.5F) << c.what;
    EXPECT_EQ(game.player_state.good_wizard.pending, 1) << c.what;
    EXPECT_EQ(game.critters.boss.key_focus,
              c.key ? std::optional<Vec3>(Vec3{11, 2, 23}) : std::nullopt)
        << c.what;
    EXPECT_FALSE(game.critters.table[0].has_value());
    EXPECT_EQ(game.globals.boss_is_dead, 1) << c.what;
    EXPECT_EQ(game.players[1].u16_at(player_field::kFirstFlags), c.bit) << c.what;
    EXPECT_EQ(game.players[0].u16_at(player_field::kFirstFlags), 0) << c.what;  // not in play
    EXPECT_TRUE(game.critters.health_meters.hidden) << c.what;
    const std::vector<GameEvent> want =
        c.key ? std::vector<GameEvent>{event::BossKey{.position = {11, 2, 23}}}
              : std::vector<GameEvent>{};
    EXPECT_EQ(game.events, want) << c.what;
  }
  // A boss's member leaving does not end the fight.
  Game game = dying_game(kBoss);
  // Slot 2 is a copy of the boss record and has the boss kind too, so the kind alone must not end
  // the fight; being a member of a chain rules it out.
  chain_copies(game, 2);
  game.extra.boss_crit_inst = 1;
  ASSERT_EQ(critter_ai::remove_dead_critter(game, 2), std::nullopt);
  EXPECT_EQ(game.globals.boss_is_dead, 0);
  EXPECT_EQ(game.player_state.good_wizard.pending, 0);
  EXPECT_TRUE(game.critters.boss.kept_record.empty());
  EXPECT_FALSE(game.critters.health_meters.hidden);
}

// The key effect is not one of the fixed headers. Its header is decoded from an item name entry at
// removal time and stored from index 97 on, with the follow-up in the next index, so the test
// checks both the decoded header and the effect started from it.
TEST(CritterDeath, TheBossKeyEffectComesFromTheLevelsDefinitions) {
  // A definition's 16-byte value is the header: tree 3, frames 12 and timing
  // 2 (the halves of the f32 word), repeat 1, source 0x81.
  const ItemNameValue key{.item_index = 3,
                          .collision_value = zef::bits_float(0x0002'000CU),
                          .collision_half = 1,
                          .set = 0x81};
  const EffectHeader key_header{.tree = 3, .frames = 12, .timing = 2, .repeat = 1, .source = 0x81};
  // The second value differs in tree and set, so the tree found in header 97 tells which entry was
  // chosen.
  ItemNameValue other = key;
  other.item_index = 8;
  other.set = 0x80;
  struct Case {
    const char* what;
    std::vector<ItemNameEntry> names;
    bool key;                // an effect starts from header 97
    std::int16_t follow;     // its next sequence
    std::uint32_t headers;   // dynamic headers taken
    std::uint64_t tree = 3;  // of header 97
  };
  // Entries whose set matches the level's come first, whatever their place in the list; if none
  // matches, the whole list is searched. A follow-up takes header 98 and becomes the key effect's
  // next sequence, otherwise that is -1. With BOSSKEY2 alone, the entry still takes header 97, but
  // no effect starts.
  const Case cases[] = {
      {"key and follow-up", {{"BOSSKEY", key}, {"BOSSKEY2", other}}, true, 98, 2},
      {"no follow-up", {{"BOSSKEY", key}}, true, -1, 1},
      {"the set-1 entry first", {{"BOSSKEY", other}, {"BOSSKEY", key}}, true, -1, 1},
      {"else the whole list", {{"BOSSKEY", other}}, true, -1, 1, 8},
      {"no key: no effect", {{"BOSSKEY2", other}}, false, -1, 1, 8},
  };
  for (const Case& c : cases) {
    Game game = dying_game(kBoss);
    game.globals.boss_type = 40;
    game.collision.item_names = c.names;
    // Set 0x81 is the one in use here, so an entry of set 0x80 is chosen just when no 0x81 entry
    // has the name.
    game.collision.world_sets = {std::nullopt, std::uint8_t{0x81}};
    ASSERT_EQ(critter_ai::remove_dead_critter(game, 0), std::nullopt) << c.what;
    EXPECT_EQ(game.effects.dynamic_header_count, c.headers) << c.what;
    EXPECT_EQ(game.effects.tables.headers.at(97)->tree, c.tree) << c.what;
    if (c.tree == 3) {
      EXPECT_EQ(game.effects.tables.headers.at(97), key_header) << c.what;
    }
    // Active records are gathered from the whole table, so the check does not depend on the slot
    // the effect landed in and also notices an extra effect.
    std::vector<const EffectSlot*> started;
    for (const EffectSlot& r : game.effects.records) {
      if (r.i32_at(effect_field::kActive) != 0) started.push_back(&r);
    }
    ASSERT_EQ(started.size(), c.key ? 1U : 0U) << c.what;
    if (c.key) {
      EXPECT_EQ(started[0]->i32_at(effect_field::kHeader), 97) << c.what;
      EXPECT_EQ(started[0]->i16_at(effect_field::kSequence), c.follow) << c.what;
      EXPECT_EQ(started[0]->i16_at(effect_field::kSequence + 2), 0) << c.what;
      EXPECT_EQ(started[0]->f32_at(effect_field::kNextDuration), 30.0F) << c.what;
    }
    // The key event is expected in the case without an effect as well, because the event does not
    // depend on finding a definition.
    const std::vector<GameEvent> want{event::BossKey{.position = {11, 2, 23}}};
    EXPECT_EQ(game.events, want) << c.what;
  }
}

// Fixes the order of the steps when one fails. The dead flag and the player bits are written
// before the key point is computed, while emptying the slot, hiding the meters and queueing the
// event come after it, so an error leaves the first group done and the second undone.
TEST(CritterDeath, AKeyPointOutOfRangeFailsAfterTheBossFlags) {
  Game game = dying_game(kBoss);
  // An infinite offset makes the x of the key point infinite, which the numeric conversion refuses
  // with an error text.
  game.critters.types[0].types[0].set_f32(208, std::numeric_limits<float>::infinity());
  game.world_order = {5};
  game.globals.cur_world = 5;
  place_player(game, 1, {0, 0, 0});
  const StepError e = critter_ai::remove_dead_critter(game, 0);
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->starts_with("numeric domain: UnsupportedNumericDomain at ")) << *e;
  EXPECT_EQ(game.globals.boss_is_dead, 1);
  EXPECT_EQ(game.players[1].u16_at(player_field::kFirstFlags), 1);
  EXPECT_TRUE(game.critters.table[0].has_value()) << "the slot stays";
  EXPECT_FALSE(game.critters.health_meters.hidden);
  EXPECT_TRUE(game.events.empty());
}

// The word at 2900 holds the item index plus one, and zero means nothing carried: the value 3
// names instance 2. The drop clears the word, so a second call cannot drop the same item again.
TEST(CritterDeath, CarriedItemsDrop) {
  struct Case {
    std::uint16_t kind;
    std::vector<GameEvent> events;
  };
  const Case cases[] = {{kFighter, {}}, {kCarrier, {event::Help{.id = 138, .player = ~0ULL}}}};
  for (const Case& c : cases) {
    Game game = dying_game(c.kind);
    game.items.instances.resize(3);
    beast(game).set_i32(2900, 3);
    record::write_vec3(beast(game), cf::kRaisedPoint, {1, 2, 3});
    std::vector<std::pair<Vec3, std::size_t>> bags;
    // The callback stands in for the bag effect and captures the list by reference, so the list
    // must outlive the ops.
    const critter_ai::DeathOps ops{
        .start_bag_effect = [&](Game&, const Vec3& at, std::size_t item) -> StepError {
          bags.emplace_back(at, item);
          return std::nullopt;
        }};
    ASSERT_EQ(critter_ai::drop_carried_item(game, 0, ops), std::nullopt) << c.kind;
    EXPECT_EQ(beast(game).i32_at(2900), 0);
    EXPECT_EQ(game.items.instances[2].u8_at(225), 10);
    EXPECT_EQ(bags, (std::vector<std::pair<Vec3, std::size_t>>{{{1, 2, 3}, 2}})) << c.kind;
    EXPECT_EQ(game.events, c.events) << c.kind;
  }
  // A carried word naming no item is an error, not a fault.
  Game game = dying_game(kFighter);
  // The value 40 would mean instance 39, which this game does not have, so the index has to be
  // checked before the instance is read.
  beast(game).set_i32(2900, 40);
  EXPECT_EQ(critter_ai::drop_carried_item(game, 0, critter_ai::default_death_ops()),
            std::optional<std::string>("critter carried item"));
}

// When the carried word is zero, a carrier creates an item from a definition found by name. The
// name is GARG followed by the level's text in upper case, so both "MiNe" and the world name
// "mine" lead to GARGMINE.
TEST(CritterDeath, ACarrierWithoutAnItemDropsTheLevelsSpecialItem) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int32_t, std::string>> texts;
    bool drops;
  };
  // The first case passes over a text of another kind and an empty one before it reaches "MiNe".
  // The second has no kind-32 text and falls back to the world name. The third looks for GARGCAVE,
  // which no definition carries.
  const Case cases[] = {
      {"first non-empty kind-32 text, upper case", {{31, "tree"}, {32, ""}, {32, "MiNe"}}, true},
      {"the fallback text", {{31, "mine"}}, true},
      {"no definition of that name", {{32, "cave"}}, false},
  };
  for (const Case& c : cases) {
    Game game = dying_game(kCarrier);
    game.level_texts = c.texts;
    game.world_name = "mine";
    // Only the second definition has the name, kind 1 and subtype 16.
    std::vector<ItemDef> defs(2);
    // Both definitions get the same name and kind, so subtype 16 must decide; a search by name
    // alone would return index 0 and fail the check below.
    for (std::size_t d = 0; d < defs.size(); ++d) {
      defs[d].set_i32(def_field::kKind, 1);
      defs[d].set_i32(def_field::kSubtype, d == 0 ? 15 : 16);
      const std::string name = "GARGMINE";
      std::ranges::copy(name, defs[d].range_mut(def_field::kName, name.size()).begin());
    }
    game.items.defs = ItemDefs(std::move(defs));
    std::vector<std::size_t> bags;
    const critter_ai::DeathOps ops{
        .start_bag_effect = [&](Game&, const Vec3&, std::size_t item) -> StepError {
          bags.push_back(item);
          return std::nullopt;
        }};
    ASSERT_EQ(critter_ai::drop_carried_item(game, 0, ops), std::nullopt) << c.what;
    // A missing definition is not an error: the call succeeds but creates nothing, starts no bag
    // and raises no help event.
    if (!c.drops) {
      EXPECT_TRUE(bags.empty()) << c.what;
      EXPECT_TRUE(game.events.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(bags.size(), 1U) << c.what;
    // The bag callback receives the index of the instance just created, which leads back to the
    // definition it was made from.
    const ItemInstance& item = game.items.instances.at(bags[0]);
    EXPECT_EQ(items::instance_def_index(item), 1U) << c.what;
    EXPECT_EQ(item.u8_at(225), 10) << c.what;
    EXPECT_EQ(game.events, (std::vector<GameEvent>{event::Help{.id = 138, .player = ~0ULL}}))
        << c.what;
  }
}

}  // namespace
}  // namespace zef::core::critter_test
