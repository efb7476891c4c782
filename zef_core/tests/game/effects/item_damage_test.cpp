/*
 * Exercises damage to items: a blow is reduced by armour, rounded and taken off the hit points,
 * and the item's kind decides what else happens, from spoiled food to a burst barrel or a
 * generator losing a stage. Most tests build a game around item 0 with one_item(), strike it
 * through hit() and read back the record, effects, names and events. Where an error is expected,
 * damage_item is called directly, since hit() treats one as a test failure. The last tests cover
 * the look update and the model name lookup behind it.
 */
#include "zef/core/game/effects/item_damage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;
namespace ef = effect_field;

// Byte offsets into an item record. kValue is read as 32 bits, so it spans bytes 244 to 247 and
// overlaps kStage at 246; the tests use kStage for generators and kValue for pickups and barrels.
constexpr std::size_t kArmour = 227;
constexpr std::size_t kHp = 228;
constexpr std::size_t kContent = 240;
constexpr std::size_t kLook = 242;
constexpr std::size_t kValue = 244;
constexpr std::size_t kStage = 246;

// One item of a definition of `kind` and `subtype` (radius 2) with `hp` hit
// points and armour `armour`; every effect header exists.
Game one_item(std::int32_t kind, std::int32_t subtype, std::int16_t hp, std::int8_t armour,
              std::vector<ItemDef> extra = {}) {
  std::vector<ItemDef> defs{
      ItemDefBuilder().kind(kind).subtype(subtype).name("THING").size(2.0F, 1.0F).build()};
  // The item uses definition 0, and `extra` follows from index 1, so a test knows the indices of
  // the definitions it adds.
  defs.insert(defs.end(), extra.begin(), extra.end());
  testkit::GameBuilder b;
  b.item_defs(std::move(defs));
  b.item(0, {1.0F, 0.0F, 3.0F});
  Game game = b.build();
  game.effects = effects::new_effect_state({});
  game.effects.tables.headers.assign(kEffectHeaders, EffectHeader{.frames = 10, .timing = 30});
  game.effects.tables.header_words.assign(kEffectHeaders, {0, 0});
  ItemInstance& it = game.items.instances[0];
  it.set_i16(kHp, hp);
  it.set_i8(kArmour, armour);
  // The position as three floats in a row. The impact effect is later expected at height 2.5, two
  // units above this 0.5.
  it.set_f32(96, 1.0F);
  it.set_f32(100, 0.5F);
  it.set_f32(104, 3.0F);
  return game;
}

// The headers of the live effects, in slot order.
std::vector<std::int32_t> started(const Game& game) {
  std::vector<std::int32_t> out;
  for (std::size_t s = 0; s < game.effects.used_slots; ++s) {
    out.push_back(game.effects.records[s].i32_at(ef::kHeader));
  }
  return out;
}

// The check is an EXPECT because gtest's ASSERT macros need a function returning void. After an
// error the test goes on with -99, an answer that no case expects. An attacker of -1 means no
// player.
std::int32_t hit(Game& game, float amount, std::uint32_t flags = 0, std::int32_t attacker = -1) {
  const std::expected<std::int32_t, std::string> h =
      effects::damage_item(game, amount, 0, flags, attacker);
  EXPECT_TRUE(h.has_value()) << (h ? "" : h.error());
  return h.value_or(-99);
}

TEST(RoundDamage, HalvesGoAwayFromZeroAndNonFiniteFails) {
  struct Case {
    float value;
    std::int32_t want;
  };
  // 3e9 lies beyond the 32-bit range and is held at its maximum, while infinity and NaN below give
  // no value at all.
  for (const Case c : {Case{2.5F, 3}, Case{-2.5F, -3}, Case{0.4F, 0}, Case{1.0F, 1}, Case{-0.4F, 0},
                       Case{3e9F, std::numeric_limits<std::int32_t>::max()}}) {
    EXPECT_EQ(effects::round_damage(c.value), c.want) << c.value;
  }
  EXPECT_FALSE(effects::round_damage(std::numeric_limits<float>::infinity()).has_value());
  EXPECT_FALSE(effects::round_damage(std::nanf("")).has_value());
}

TEST(DamageItem, ArmourRoundingAndTheImpactEffect) {
  struct Case {
    const char* what;
    std::int8_t armour;
    std::int16_t hp;
    float amount;
    std::uint32_t flags;
    std::int32_t want_h;
    std::vector<std::int32_t> effects;
  };
  // A plain answer is the hit points left, stopping at 0 where 3 - 7 would give -4. Armour -1
  // answers -1, while -2 keeps the 10 points but still starts the effect. Flag 0x800 makes the
  // blow a touch, answered by -1 at 2.0 and by -2 at 2.5.
  const Case cases[] = {
      {"armour 3 against 3.5: 0.5 dealt as 1", 3, 10, 3.5F, 0, 9, {2}},
      {"armour above the amount still deals 1", 5, 10, 2.0F, 0, 9, {2}},
      {"2.5 rounds to 3", 0, 10, 2.5F, 0, 7, {2}},
      {"damage type 2 picks its column", 0, 10, 1.0F, 2, 9, {14}},
      {"type 9 takes the last column", 0, 10, 1.0F, 9, 9, {0}},
      {"broken: the broken row", 0, 3, 7.0F, 1, 0, {12}},
      {"unbreakable: -1, no effect", -1, 10, 50.0F, 0, -1, {}},
      {"armour -2: unharmed but shown", -2, 10, 50.0F, 3, 10, {17}},
      {"light touch", 0, 10, 2.0F, 0x800, -1, {}},
      {"heavy touch", 0, 10, 2.5F, 0x800, -2, {}},
  };
  for (const Case& c : cases) {
    Game game = one_item(6, 0, c.hp, c.armour);
    EXPECT_EQ(hit(game, c.amount, c.flags), c.want_h) << c.what;
    EXPECT_EQ(started(game), c.effects) << c.what;
    if (!c.effects.empty()) {
      EXPECT_EQ(game.effects.nodes[0].world_position, (Vec3{1.0F, 2.5F, 3.0F})) << c.what;
      // The draw level is an unsigned 16-bit number, so -128 is compared in its wrapped form,
      // 65408.
      EXPECT_EQ(game.effects.nodes[0].draw_level, static_cast<std::uint16_t>(-128)) << c.what;
    }
  }
}

TEST(DamageItem, GeneratorLevelScalesAPlayersHit) {
  struct Case {
    std::int32_t player_level;
    float amount;
    std::int16_t want_hp;
  };
  // Generator level 20: level 10 deals 90 %, never below 1; level 30 double.
  for (const Case c :
       {Case{10, 10.0F, 91}, Case{10, 1.0F, 99}, Case{20, 10.0F, 90}, Case{30, 10.0F, 80}}) {
    Game game = one_item(3, 0, 100, 0);
    // An empty map means names are loaded but none are in it. With no map, a generator's model
    // lookup is an error.
    game.config_map = ConfigMap{};
    game.level_record.set_f32(156, 20.0F);
    game.players[1].set_i32(player_field::kLevel, c.player_level);
    // The attacker is player 1, whose level was just set. At level 10 a blow of 1 becomes 0.9 and
    // is raised to 1, leaving 99; at level 30 a blow of 10 becomes 20, leaving 80.
    hit(game, c.amount, 0, 1);
    EXPECT_EQ(game.items.instances[0].i16_at(kHp), c.want_hp) << c.player_level << " " << c.amount;
  }
  // Without a player the level does not scale.
  Game game = one_item(3, 0, 100, 0);
  game.config_map = ConfigMap{};
  game.level_record.set_f32(156, 20.0F);
  hit(game, 10.0F);
  EXPECT_EQ(game.items.instances[0].i16_at(kHp), 90);
}

TEST(DamageItem, FoodGoldAndTouches) {
  struct Case {
    const char* what;
    std::int32_t subtype;
    std::int16_t hp;
    float amount;
    std::uint32_t flags;
    std::int32_t want_h;
    const char* want_name;  // nullptr: none stored
    std::int32_t want_value;
    bool removed;
  };
  // With flag 0x400 a blow of 5 turns gold into junk worth 10, while 4 merely costs hit points.
  // Food with 2 hit points becomes bad meat, with 5 a bad apple. The pickup that breaks still
  // answers 50 - 6 = 44, although it is removed.
  const Case cases[] = {
      {"light touch leaves food", 3, 2, 2.0F, 0x800, -1, nullptr, 0, false},
      {"heavy touch on hp 2: bad meat", 3, 2, 3.0F, 0x800, -2, "BADMEAT", -100, false},
      {"heavy touch otherwise: a bad apple", 3, 5, 3.0F, 0x800, -2, "GAPPLE", -50, false},
      {"strong hit on gold leaves junk", 1, 50, 5.0F, 0x400, 45, "TREAS_JUNK", 10, false},
      {"a weak hit on gold does not", 1, 50, 4.0F, 0x400, 46, nullptr, 0, false},
      {"a strong hit breaks other pickups", 7, 50, 6.0F, 0x400, 44, nullptr, 0, true},
  };
  for (const Case& c : cases) {
    Game game = one_item(1, c.subtype, c.hp, 0);
    EXPECT_EQ(hit(game, c.amount, c.flags), c.want_h) << c.what;
    // New names are stored by item index, apart from the item record, so an item that was not
    // renamed has no entry.
    const auto name = game.effects.item_names.find(0);
    if (c.want_name == nullptr) {
      EXPECT_EQ(name, game.effects.item_names.end()) << c.what;
    } else {
      ASSERT_NE(name, game.effects.item_names.end()) << c.what;
      EXPECT_EQ(name->second, c.want_name) << c.what;
      EXPECT_EQ(game.items.instances[0].i32_at(kValue), c.want_value) << c.what;
    }
    EXPECT_EQ(items::instance_is_live(game.items.instances[0]), !c.removed) << c.what;
  }
  // The junk and the broken pickup start the flash pair before the impact.
  Game game = one_item(1, 1, 50, 0);
  hit(game, 5.0F, 0x400);
  EXPECT_EQ(started(game), (std::vector<std::int32_t>{32, 33, 2}));
  Game other = one_item(1, 7, 50, 0);
  hit(other, 6.0F, 0x400);
  ASSERT_EQ(other.effects.named_item_effects.size(), 1U);
  EXPECT_EQ(other.effects.named_item_effects[0].name, "ITEMEXP0");
  // Element 9 of the transform holds the item's x of 1, which shows that the effect was placed at
  // the item.
  EXPECT_EQ(other.effects.named_item_effects[0].transform[9], 1.0F);
}

TEST(DamageItem, BarrelsGoOffWithoutAnImpact) {
  struct Case {
    std::int32_t subtype;
    const char* named;
  };
  for (const Case c : {Case{44, "BAREXP0"}, Case{45, "BARPOI0"}}) {
    Game game = one_item(10, c.subtype, 3, 0);
    // A burst answers -2 instead of 0 hit points left. Its header follows the subtype: 44 - 20 =
    // 24 and 45 - 20 = 25.
    EXPECT_EQ(hit(game, 9.0F), -2) << c.subtype;
    EXPECT_EQ(started(game), std::vector<std::int32_t>{c.subtype - 20}) << "the firework only";
    ASSERT_EQ(game.effects.named_item_effects.size(), 1U) << c.subtype;
    EXPECT_EQ(game.effects.named_item_effects[0].name, c.named);
    EXPECT_EQ(game.items.instances[0].u16_at(item_field::kStatus) & 1U, 1U) << c.subtype;
    // Used up, it takes a later hit without a second blast.
    hit(game, 9.0F);
    EXPECT_EQ(started(game), std::vector<std::int32_t>{c.subtype - 20}) << "burst again";
    EXPECT_EQ(game.effects.named_item_effects.size(), 1U) << c.subtype;
  }
  // Not broken: the hit counts on the barrel's value.
  Game game = one_item(10, 44, 30, 0);
  EXPECT_EQ(hit(game, 9.0F), 21);
  // The value counts the hit as 1, not the 9 points dealt.
  EXPECT_EQ(game.items.instances[0].i32_at(kValue), 1);
}

// A generator of stage size 10 (level factor 1.0) with enemies 0 and 1
// spawned by it and a loaded model.
Game generator(std::int16_t hp, std::uint8_t stage) {
  Game game = one_item(3, 0, hp, 0);
  ItemDef& def = game.items.defs.write()[0];
  def.set_i16(68, 10);
  game.level_record.set_f32(204, 1.0F);
  // The model names carry the stage: one loaded for each.
  game.config_map = ConfigMap{};
  // The object name depends on the stage in the record, so the loop steps the item through stages
  // 0 to 3 to collect four names. The wanted stage has to be set afterwards, because the loop
  // leaves 3 behind.
  for (std::uint8_t s = 0; s < 4; ++s) {
    game.items.instances[0].set_u8(kStage, s);
    game.config_map->emplace(effects::item_object_name(game, 0) + "L1", "");
  }
  game.items.instances[0].set_u8(kStage, stage);
  game.items.instances[0].set_u16(item_field::kStatus, 1);
  game.enemies.records.resize(2);
  // The link is the item index plus one: 1 means item 0, and 0 means no generator.
  for (EnemyRecord& e : game.enemies.records) e.set_i32(enemy_field::kGenerator, 1);
  return game;
}

TEST(DamageItem, GeneratorStagesLooksAndDeath) {
  struct Case {
    const char* what;
    std::int16_t hp;
    std::uint8_t stage;
    float amount;
    std::uint8_t want_stage;
    std::vector<GameEvent> events;
    std::int32_t links;
  };
  // The stage is the hit points divided by the stage size, rounded up: 15 / 10 gives 2, and 24 /
  // 10 still gives 3, so no event is raised. Breaking clears the enemies' links even when the
  // generator was already at stage 0 and raises no event.
  const Case cases[] = {
      {"25 -> 15: stage 2",
       25,
       3,
       10.0F,
       2,
       {event::ItemModel{0, 2}, event::GeneratorHit{0, false}},
       1},
      {"same stage: only the sound", 25, 3, 1.0F, 3, {}, 1},
      {"broken", 5, 1, 10.0F, 0, {event::ItemModel{0, 0}, event::GeneratorHit{0, true}}, 0},
      {"broken at stage 0: only the death", 5, 0, 10.0F, 0, {}, 0},
  };
  for (const Case& c : cases) {
    Game game = generator(c.hp, c.stage);
    hit(game, c.amount);
    const ItemInstance& it = game.items.instances[0];
    EXPECT_EQ(it.u8_at(kStage), c.want_stage) << c.what;
    EXPECT_EQ(game.events, c.events) << c.what;
    EXPECT_EQ(game.enemies.records[0].i32_at(enemy_field::kGenerator), c.links) << c.what;
    // A generator that has just dropped to stage 0 gets armour -1, which makes it unbreakable, and
    // loses the status bit that generator() had set.
    if (c.want_stage == 0 && c.stage != 0) {
      EXPECT_EQ(it.i8_at(kArmour), -1) << c.what;
      EXPECT_EQ(it.u16_at(item_field::kStatus) & 1U, 0U) << c.what;
    }
  }
  // No model under any name: the generator goes away.
  Game game = generator(25, 3);
  // An empty map and an absent one differ: here the item is removed, below the call returns an
  // error.
  game.config_map = ConfigMap{};
  hit(game, 10.0F);
  EXPECT_FALSE(items::instance_is_live(game.items.instances[0]));
  // Without the level's names the lookup fails.
  Game early = generator(25, 3);
  early.config_map.reset();
  EXPECT_EQ(effects::damage_item(early, 10.0F, 0, 0, -1),
            std::unexpected(std::string("MBOX object lookup without loaded object names")));
}

TEST(DamageItem, MagicTurnsAMonsterChestIntoAnAppleChestOnACopy) {
  const std::vector<ItemDef> extra{ItemDefBuilder().kind(4).name("IMP").build(),
                                   ItemDefBuilder().kind(1).subtype(3).name("APPLE").build()};
  Game game = one_item(2, 40, 50, 0, extra);
  game.items.world_tables.enemy_table = {{.id = 30, .name = "IMP"}};
  // The content is a definition index: 0 is the chest, 1 the imp and 2 the apple. The magic hit
  // moves it from 1 to 2.
  game.items.instances[0].set_i16(kContent, 1);
  // The copy is taken before the hit, so a subtype change written into definitions shared by both
  // games would show up in it.
  const Game before = game;
  EXPECT_EQ(hit(game, 4.0F, 0x200), 46);
  EXPECT_EQ(items::def_subtype((*game.items.defs)[0]), 1);
  EXPECT_EQ(items::def_subtype((*before.items.defs)[0]), 40) << "a copy's definitions are spared";
  EXPECT_EQ(game.items.instances[0].i16_at(kContent), 2);
  EXPECT_EQ(game.items.instances[0].i16_at(kLook), 12);

  Game no_apple = one_item(2, 40, 50, 0, {extra[0]});
  no_apple.items.world_tables.enemy_table = {{.id = 30, .name = "IMP"}};
  no_apple.items.instances[0].set_i16(kContent, 1);
  EXPECT_EQ(effects::damage_item(no_apple, 4.0F, 0, 0x200, -1),
            std::unexpected(std::string("APPLE item")));
}

TEST(DamageItem, TriggerChainsAreMarkedAndLoopsFail) {
  // Links are item index plus one, with 0 ending the chain: {2, 3, 0} runs from item 0 to 1 to 2.
  // {2, 1} leads back to item 0 and is reported as an error. The items have armour -1, yet the hit
  // answers 1 and the marks are still made.
  const auto chain = [](std::vector<std::int32_t> links) {
    Game game = one_item(5, 31, 10, -1);
    for (std::size_t i = 1; i < links.size(); ++i)
      game.items.instances.push_back(game.items.instances[0]);
    for (std::size_t i = 0; i < links.size(); ++i) game.items.instances[i].set_i32(248, links[i]);
    return game;
  };
  Game game = chain({2, 3, 0});
  EXPECT_EQ(hit(game, 1.0F), 1);
  for (const ItemInstance& it : game.items.instances) EXPECT_EQ(it.u8_at(226), 0xF);
  Game loop = chain({2, 1});
  EXPECT_EQ(effects::damage_item(loop, 1.0F, 0, 0, -1),
            std::unexpected(std::string("DamageItem kind 5 chain cycle")));
}

TEST(ItemDamageLook, StagesBySizeAndMissingModels) {
  struct Case {
    std::int16_t hp;
    std::int16_t want_stage;
    std::uint8_t event_level;
    std::vector<std::int32_t> effects;
  };
  // Both sides of a stage boundary are covered: with a size of 10, 21 hit points round up to stage
  // 3 and 20 give stage 2.
  for (const Case& c :
       {Case{21, 3, 3, {}}, Case{20, 2, 2, {}}, Case{10, 1, 1, {}}, Case{0, 0, 0, {30}}}) {
    Game game = one_item(10, 41, c.hp, 0);
    game.items.defs.write()[0].set_i16(68, 10);
    // 7 is none of the expected stages, so the look changes in all four cases and the event is
    // raised.
    game.items.instances[0].set_i16(kLook, 7);
    game.items.instances[0].set_u16(item_field::kStatus, 1);
    // The names end in three ways, bare, L1 and L1ROOT, and a model is found under each of them.
    game.config_map =
        ConfigMap{{"THING0L1ROOT", ""}, {"THING1", ""}, {"THING2L1", ""}, {"THING3", ""}};
    ASSERT_EQ(effects::update_item_damage_look(game, 0), std::nullopt) << c.hp;
    EXPECT_EQ(game.items.instances[0].i16_at(kLook), c.want_stage) << c.hp;
    EXPECT_EQ(game.events, (std::vector<GameEvent>{event::ItemModel{0, c.event_level}})) << c.hp;
    EXPECT_EQ(started(game), c.effects) << c.hp;
    // 0xFF is armour -1 read as an unsigned byte: at 0 hit points the item becomes unbreakable.
    EXPECT_EQ(game.items.instances[0].u8_at(kArmour), c.hp == 0 ? 0xFF : 0) << c.hp;
  }
  // Without a model the stage is forgotten, so the next call tries again.
  Game game = one_item(10, 41, 15, 0);
  game.items.defs.write()[0].set_i16(68, 10);
  game.config_map = ConfigMap{};
  ASSERT_EQ(effects::update_item_damage_look(game, 0), std::nullopt);
  // 15 hit points would give stage 2, but with no model -1 is stored, and the event carries it as
  // 0xFF.
  EXPECT_EQ(game.items.instances[0].i16_at(kLook), -1);
  EXPECT_EQ(game.events, (std::vector<GameEvent>{event::ItemModel{0, 0xFF}}));
}

TEST(ObjectNameLoaded, ComparesFifteenCharacters) {
  Game game = testkit::make_game();
  // With no names loaded the answer is an error, which is distinct from false.
  EXPECT_FALSE(effects::object_name_loaded(game, "A").has_value());
  game.config_map = ConfigMap{{"ABCDEFGHIJKLMNOPQ", ""}, {"SHORT", ""}};
  struct Case {
    const char* name;
    bool want;
  };
  // The first name matches because both share the fifteen characters A to O and the rest is
  // ignored. Within those fifteen the end of a name counts too, so SHORT matches neither SHOR nor
  // SHORTER.
  for (const Case c : {Case{"ABCDEFGHIJKLMNOxx", true}, Case{"ABCDEFGHIJKLMNO", true},
                       Case{"ABCDEFGHIJKLMN", false}, Case{"SHORT", true}, Case{"SHOR", false},
                       Case{"SHORTER", false}}) {
    EXPECT_EQ(effects::object_name_loaded(game, c.name), c.want) << c.name;
  }
}

}  // namespace
}  // namespace zef::core
