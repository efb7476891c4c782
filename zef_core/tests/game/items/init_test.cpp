/*
 * Checks how items::init_instance turns an item definition and an optional byte record from the
 * world into an item instance. Tests build both with the testkit builders, state_with puts the
 * definitions into an ItemState, and init grows one slot and fills it. Results are read at raw
 * offsets of the instance and in arrays beside it. The meaning of an offset depends on the item
 * kind: 240 holds an enemy type for a generator, an object number for a trigger and a strength for
 * a hazard. An empty StepError means success; otherwise it holds the error text.
 */
#include "zef/core/game/items/init.hpp"

#include <gtest/gtest.h>

#include "zef/core/game/items/records.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;
using testkit::WorldItemRecordBuilder;

constexpr Mat3 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// An item state with these definitions, level values 1.0, four players and
// four world objects.
ItemState state_with(std::vector<ItemDef> defs) {
  ItemState s;
  s.defs = ItemDefs(std::move(defs));
  // Scales of 1.0 change nothing, so a test that checks scaling raises just the entries it is
  // about.
  s.setup.level_values = {1.0F, 1.0F, 1.0F, 1.0F, 1.0F};
  s.setup.num_virtual_players = 4;
  s.object_words.assign(4, 0);
  s.node_offsets.assign(4, Vec3{0.0F, 2.5F, 0.0F});
  s.world_tables.gen_maxenemies = {4, 6, 8};
  s.world_tables.gen_mininterval = {30, 20, 10};
  return s;
}

// Slot 0 made from definition `def` and the record (none when empty).
StepError init(ItemState& s, std::uint32_t def, const std::vector<std::uint8_t>& rec,
               const Vec3& position = {}) {
  // The slot must exist before init_instance is given its index.
  items::grow_instances(s, 1);
  items::WorldItemRecord r;
  // An empty vector leaves r without a record, which is a valid call: the item is then made from
  // the definition alone. Otherwise r only views the bytes, so rec must outlive the call.
  if (!rec.empty()) r = std::span<const std::uint8_t>(rec);
  return items::init_instance(s, 0, r, def, kIdentity, position);
}

TEST(ItemInit, GeneratorScalesForPlayersAndLevel) {
  struct Case {
    std::uint8_t players;  // record byte 48
    std::uint8_t maximum;  // record byte 52 (0 = the table's)
    std::uint16_t want_hits;
    std::uint8_t want_max;
    std::uint8_t want_interval;
  };
  // Hit points are players * 10 * 2.0, so five players give 100. The table index is players - 1,
  // held at 2: one player reads entry 0, two read entry 1 and five read entry 2. The maximum is
  // then tripled, 8 becoming 24 and the record's own 7 becoming 21, while the interval is used
  // unscaled.
  const Case cases[] = {
      {5, 0, 5 * 10 * 2, 8 * 3, 10},  // K = 2: the third entries
      {1, 0, 1 * 10 * 2, 4 * 3, 30},
      {0, 0, 1 * 10 * 2, 4 * 3, 30},  // below 2 counts as 1
      {2, 7, 2 * 10 * 2, 7 * 3, 20},  // the record's maximum
  };
  for (const Case& c : cases) {
    ItemState s = state_with(
        {ItemDefBuilder().kind(3).name("ENEMY2").hit_points(10).size(1.0F, 0.5F).build()});
    // The name leads to id 3, and that id is replaced by type3_enemy, which is why 21 and not 3 is
    // expected below.
    s.world_tables.enemy_table = {{.id = 3, .name = "enemy2"}};
    s.setup.type3_enemy = 21;
    s.setup.level_values = {2.0F, 1.0F, 3.0F, 1.0F, 1.0F};
    const auto rec = WorldItemRecordBuilder().u8(48, c.players).u8(52, c.maximum).build();
    ASSERT_EQ(init(s, 0, rec), std::nullopt);
    const ItemInstance& it = s.instances[0];
    EXPECT_EQ(it.u16_at(228), c.want_hits) << int{c.players};
    EXPECT_EQ(it.u8_at(243), c.want_max) << int{c.players};
    EXPECT_EQ(it.u8_at(251), c.want_interval) << int{c.players};
    EXPECT_EQ(it.i16_at(240), 21) << "type 3 is the level's";
    EXPECT_EQ(it.f32_at(232), 8.0F);
    EXPECT_EQ(it.i16_at(218), 40);
  }
}

TEST(ItemInit, WorldFiveGeneratorWritesAPrivateDefinitionCopy) {
  ItemState s = state_with({ItemDefBuilder().kind(3).name("GEN").build()});
  s.setup.cur_world = 5;
  s.world_tables.world5_generator_word = 0x1234'5678;
  const ItemState other = s;  // shares the table
  // Init writes into the definition itself here. The table is shared with the copy taken above, so
  // the write has to detach it first; otherwise the other state would see the changed definition
  // too.
  ASSERT_EQ(init(s, 0, WorldItemRecordBuilder().build()), std::nullopt);
  EXPECT_EQ(s.instances[0].i16_at(240), 254);
  EXPECT_EQ(s.instances[0].u8_at(246), 2);
  EXPECT_EQ((*s.defs)[0].u32_at(40), 0x1234'5678U);
  EXPECT_EQ(items::def_name((*other.defs)[0]), "GEN");
  EXPECT_FALSE(s.defs.shares_with(other.defs));
}

TEST(ItemInit, StatueForms) {
  struct Case {
    std::int32_t type;
    std::uint8_t form;   // record byte 48
    std::uint8_t flags;  // gol, gar, death
    std::optional<std::string> name;
    std::uint8_t want_form;
    std::uint32_t want_248;
    std::uint16_t want_status;
  };
  constexpr std::uint8_t gol = 1, gar = 2, death = 4;
  // For type 30 the record's form splits in two: form / 2 + 1 picks the statue and form mod 2 goes
  // to offset 248, so form 3 gives DEATHSTATUE2 with 1. Form 4 has no statue name and is kept as
  // it is. Types 29 and 32 end with form 1 whatever the record says. Without the level's flag the
  // name is absent and status bit 0 stays set.
  const Case cases[] = {
      {29, 0, gol, "GOL_STATUE", 1, 0, 0x40},     {29, 0, 0, std::nullopt, 1, 0, 0x41},
      {32, 5, gar, "GAR_STATUE", 1, 0, 0x40},     {32, 5, 0, std::nullopt, 1, 0, 0x41},
      {30, 0, death, "DEATHSTATUE1", 1, 0, 0x40}, {30, 1, death, "DEATHSTATUE1", 1, 1, 0x40},
      {30, 2, death, "DEATHSTATUE2", 2, 0, 0x40}, {30, 3, death, "DEATHSTATUE2", 2, 1, 0x40},
      {30, 4, death, std::nullopt, 4, 0, 0x40},  // only bit 0 cleared
      {30, 3, 0, std::nullopt, 3, 0, 0x41},
  };
  for (const Case& c : cases) {
    ItemState s = state_with({ItemDefBuilder().kind(4).name("STATUE").status(0x41).build()});
    // The type under test comes from this table: the definition's name STATUE is looked up and
    // yields the id.
    s.world_tables.enemy_table = {{.id = c.type, .name = "STATUE"}};
    s.setup.gol_statue = (c.flags & gol) != 0;
    s.setup.gar_statue = (c.flags & gar) != 0;
    s.setup.death_statue = (c.flags & death) != 0;
    ASSERT_EQ(init(s, 0, WorldItemRecordBuilder().u8(48, c.form).build()), std::nullopt);
    const ItemInstance& it = s.instances[0];
    EXPECT_EQ(s.object_names[0], c.name) << c.type << "/" << int{c.form};
    EXPECT_EQ(it.u8_at(242), c.want_form) << c.type << "/" << int{c.form};
    EXPECT_EQ(it.u32_at(248), c.want_248) << c.type << "/" << int{c.form};
    EXPECT_EQ(it.u16_at(216), c.want_status) << c.type << "/" << int{c.form};
    EXPECT_EQ(s.animate_flags[0], c.name ? 1 : 0) << "posts animate only as statues";
  }
}

TEST(ItemInit, TriggerFlagWords) {
  struct Case {
    std::int32_t subtype;
    std::uint16_t record_50;
    std::uint16_t want;
  };
  // Most subtypes from 20 to 29 have a fixed word. Subtype 20 adds 0x10 to the record's word, and
  // 24 and the plain subtype 5 add bit 3, so 0x0040 becomes 0x48.
  const Case cases[] = {
      {20, 0x1200, 0x1210}, {21, 0, 8},           {22, 0, 18},
      {23, 0, 10},          {24, 0x0301, 0x0309},  // the record's word with bit 3
      {25, 0, 0x804},       {26, 0, 2},           {27, 0, 0x80C},
      {28, 0, 9},           {29, 0, 10},          {5, 0x0040, 0x48},
  };
  for (const Case& c : cases) {
    ItemState s = state_with({ItemDefBuilder().kind(5).subtype(c.subtype).build()});
    const auto rec = WorldItemRecordBuilder().u16(48, 1).u16(50, c.record_50).u8(52, 4).build();
    ASSERT_EQ(init(s, 0, rec), std::nullopt);
    const ItemInstance& it = s.instances[0];
    EXPECT_EQ(it.u16_at(244), c.want) << c.subtype;
    EXPECT_EQ(it.i32_at(240), 2) << "object 1, plus one";
    EXPECT_EQ(it.f32_at(252), 2.0F);
    EXPECT_EQ(it.i16_at(258), -1);
    ASSERT_EQ(s.object_motions.size(), 1U);
    // Mirrors the choice made for the instance word: fixed flags for 20 to 29 except 24, otherwise
    // the record's word with bit 3.
    const std::uint16_t flags = (c.subtype >= 20 && c.subtype <= 29 && c.subtype != 24)
                                    ? c.want & 0xFF
                                    : static_cast<std::uint16_t>(c.record_50 | 8);
    // The object's word holds the flags in its high byte and the subtype in its low byte; for
    // subtype 21 that is 0x0815. Higher flag bits are lost in the 16-bit cast, so 0x0309 leaves
    // 0x09.
    EXPECT_EQ(items::object_type_word(s.object_words[1]),
              static_cast<std::int16_t>((flags << 8) | c.subtype));
    EXPECT_EQ(s.object_motions[0].base_height, 2.5F);
  }
}

TEST(ItemInit, TheHundredFiftiethMovedObjectFails) {
  std::vector<ItemDef> defs{ItemDefBuilder().kind(5).subtype(21).build()};
  ItemState s = state_with(defs);
  s.object_words.assign(200, 0);
  s.node_offsets.assign(200, Vec3{});
  // Objects 0 to 148 each take a motion entry and fill the table to its limit of 149.
  for (std::uint16_t object = 0; object < 149; ++object) {
    items::grow_instances(s, object + 1U);
    const auto rec = WorldItemRecordBuilder().u16(48, object).build();
    ASSERT_EQ(items::init_instance(s, object, std::span<const std::uint8_t>(rec), 0, kIdentity, {}),
              std::nullopt);
  }
  // The same object again updates its entry.
  items::grow_instances(s, 151);
  const auto again = WorldItemRecordBuilder().u16(48, 5).build();
  EXPECT_EQ(items::init_instance(s, 149, std::span<const std::uint8_t>(again), 0, kIdentity, {}),
            std::nullopt);
  const auto rec = WorldItemRecordBuilder().u16(48, 149).build();
  EXPECT_EQ(items::init_instance(s, 150, std::span<const std::uint8_t>(rec), 0, kIdentity, {}),
            "too many item wobjs (FatalErrorC)");
  EXPECT_EQ(s.object_motions.size(), 149U);
  // A zero status shows that the limit is checked before the instance is written.
  EXPECT_EQ(s.instances[150].u16_at(216), 0) << "the record is not stored";
}

TEST(ItemInit, HazardTimer) {
  struct Case {
    std::int16_t def_timer;
    std::uint16_t record_50;
    std::int32_t low;
    std::int32_t high;  // exclusive
  };
  // A negative timer -n is drawn from n up to but not including 3n, so -5 gives 5 to 14 and -6
  // gives 6 to 17. A positive timer is doubled without a draw: 7 gives 14. Zero stays zero.
  const Case cases[] = {
      {-5, 0, 5, 15},  // drawn from [5, 15)
      {0, 0, 0, 1},
      {7, 0, 14, 15},
      {0, 2, 6, 18},  // the record sets the definition's to -6
  };
  for (const Case& c : cases) {
    // Several seeds, among them 0, check the bounds of the draw rather than one lucky value.
    for (std::int32_t seed : {0, 1, 77, 123456}) {
      ItemState s = state_with({ItemDefBuilder().kind(8).timer(c.def_timer).value(3).build()});
      s.seed = seed;
      ASSERT_EQ(init(s, 0, WorldItemRecordBuilder().u16(50, c.record_50).build()), std::nullopt);
      const std::int16_t t = s.instances[0].i16_at(218);
      EXPECT_GE(t, c.low) << c.def_timer << " seed " << seed;
      EXPECT_LT(t, c.high) << c.def_timer << " seed " << seed;
      EXPECT_EQ(s.instances[0].f32_at(240), 3.0F) << "the definition's strength";
      EXPECT_EQ(s.instances[0].u8_at(151) & 4, 4);
    }
  }
  // The level's scale applies after the draw: T = 5 + (12345 mod 10) = 10.
  ItemState s = state_with({ItemDefBuilder().kind(8).timer(-5).build()});
  s.setup.level_values[3] = 1.5F;
  ASSERT_EQ(init(s, 0, {}), std::nullopt);
  EXPECT_EQ(s.instances[0].i16_at(218), 15);
}

TEST(ItemInit, ExitGateLetters) {
  struct Case {
    std::uint8_t letter;
    std::uint8_t level;
    std::int32_t want;
  };
  // The world's code sits above the low byte and the level digit, counted from '1', fills that
  // byte: code 0x300 with level '2' gives 0x30001.
  const Case cases[] = {
      {'c', '2', 0x300 << 8 | 1},  // lower case matches 'C'
      {'C', '1', 0x300 << 8 | 0},
      {'Z', '1', -1},  // no such world
      {'D', '1', -1},  // a negative code
  };
  for (const Case& c : cases) {
    ItemState s = state_with({ItemDefBuilder().kind(9).status(0x41).build()});
    s.world_tables.worlddatas = {{0x100, 'A'}, {0x300, 'C'}, {0xFFFF'FFFFU, 'D'}};
    const auto rec = WorldItemRecordBuilder().u8(52, c.letter).u8(53, c.level).build();
    ASSERT_EQ(init(s, 0, rec), std::nullopt);
    // A gate without a valid world has -1 in the 16-bit field alone, so the full 32 bits are
    // compared only for gates that lead somewhere.
    const std::int32_t got = c.want < 0 ? s.instances[0].i16_at(240) : s.instances[0].i32_at(240);
    EXPECT_EQ(got, c.want) << c.letter;
    EXPECT_EQ(s.instances[0].u16_at(216), 0x40);
  }
}

TEST(ItemInit, KeysAndKeyRing) {
  struct Case {
    std::uint16_t count;  // record u16 48
    std::uint32_t want_def;
    std::int32_t want_value;
  };
  // A count of 2 or more switches the instance to the KEYRING definition and stores the count as
  // its value. Counts 0 and 1 stay a single key worth 1.
  const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 2}, {5, 1, 5}};
  for (const Case& c : cases) {
    ItemState s = state_with({ItemDefBuilder().kind(1).subtype(2).name("KEY").value(1).build(),
                              ItemDefBuilder().kind(1).subtype(2).name("KEYRING").build()});
    ASSERT_EQ(init(s, 0, WorldItemRecordBuilder().u16(48, c.count).build()), std::nullopt);
    EXPECT_EQ(s.instances[0].u32_at(0), c.want_def) << c.count;
    EXPECT_EQ(s.instances[0].i32_at(244), c.want_value) << c.count;
  }
  ItemState s = state_with({ItemDefBuilder().kind(1).subtype(2).name("KEY").build()});
  // The ring is looked up by name, so asking for two keys without such a definition is an error
  // and not a silent single key.
  EXPECT_EQ(init(s, 0, WorldItemRecordBuilder().u16(48, 2).build()), "KEYRING definition missing");
}

TEST(ItemInit, BadDataIsRefused) {
  struct Case {
    std::vector<ItemDef> defs;
    std::uint32_t def;
    std::vector<std::uint8_t> rec;
    std::string want;
  };
  // Each case steps just outside one table or size. Index 1 is past a table of one definition, and
  // object 4 is past the four objects of state_with. In the chain case the two definitions pick
  // each other, so no concrete one is ever reached.
  const Case cases[] = {
      {{ItemDefBuilder().kind(6).build()}, 1, {}, "definition index"},
      {{ItemDefBuilder().alternatives({1}).build()}, 0, {}, "random pick"},
      {{ItemDefBuilder().alternatives({-1}).build()}, 0, {}, "random pick"},
      // 36 alternatives or more lie beyond the definition.
      {{ItemDefBuilder().kind(-1).subtype(40).build()}, 0, {}, "random pick"},
      {{ItemDefBuilder().alternatives({1}).build(), ItemDefBuilder().alternatives({0}).build()},
       0,
       {},
       "random definition chain"},
      {{ItemDefBuilder().kind(5).build()},
       0,
       WorldItemRecordBuilder(59).build(),
       "world record size"},
      {{ItemDefBuilder().kind(6).build()},
       0,
       WorldItemRecordBuilder(20).build(),
       "world record size"},
      {{ItemDefBuilder().kind(1).subtype(15).value(5).build()}, 0, {}, "crystal_order[5]"},
      {{ItemDefBuilder().kind(12).build()},
       0,
       WorldItemRecordBuilder().i32(48, 4).build(),
       "type-12 object index outside the world"},
      {{ItemDefBuilder().kind(3).name("ENEMY9").build()},
       0,
       WorldItemRecordBuilder().u8(50, 0x80).build(),
       "enemy_logic_num[-1] outside the table"},
  };
  for (const Case& c : cases) {
    ItemState s = state_with(c.defs);
    // The pick is the counter divided by 32, modulo the number of alternatives: 38 mod 40 is 38,
    // past the last that fits. With a single alternative the same counter gives pick 0.
    s.setup.random_counter = 38 * 32;  // a pick of 38 from 40 alternatives
    EXPECT_EQ(init(s, c.def, c.rec), c.want);
    // A refused item must leave the slot equal to a fresh instance, with no half-written fields.
    EXPECT_EQ(s.instances[0], [] {
      ItemInstance zero;
      return zero;
    }()) << c.want;
  }
  // A random definition with no alternatives takes the first.
  ItemState s = state_with({ItemDefBuilder().kind(6).build(), ItemDefBuilder().kind(-1).build()});
  // write() gives access to the definitions for changing them; this word names definition 0, which
  // the instance takes below.
  s.defs.write()[1].set_i16(8, 0);
  ASSERT_EQ(init(s, 1, {}), std::nullopt);
  EXPECT_EQ(s.instances[0].u32_at(0), 0U);
  EXPECT_EQ(s.setup.random_counter, 439U);
}

TEST(ItemInit, CollisionCentreAndCommonFields) {
  ItemState s = state_with({ItemDefBuilder()
                                .kind(6)
                                .centre({1.0F, 0.5F, 0.0F})
                                .size(0.5F, 2.0F)
                                .damage_flags(0x81)
                                .hit_points(30)
                                .build()});
  const auto rec =
      WorldItemRecordBuilder().need(12).animated().link(7).second(9).name("box").build();
  ASSERT_EQ(init(s, 0, rec, {10.0F, 0.0F, 0.0F}), std::nullopt);
  const ItemInstance& it = s.instances[0];
  EXPECT_EQ(it.i32_at(116), 0);
  // The x value is position plus offset, 10 + 1 = 11. The y value is 1.0 more than the offset of
  // 0.5, because the item's size raises the centre as well. Both stored copies start out equal.
  EXPECT_EQ(items::instance_vec3(it, 80), (Vec3{11.0F, 1.5F, 0.0F}));
  EXPECT_EQ(items::instance_vec3(it, 96), (Vec3{11.0F, 1.5F, 0.0F}));
  EXPECT_EQ(it.f32_at(232), 4.0F);
  EXPECT_EQ(it.i16_at(212), 7);
  EXPECT_EQ(it.i16_at(214), 9);
  EXPECT_EQ(it.u16_at(216), 0x40);
  EXPECT_EQ(it.i8_at(223), -1);
  EXPECT_EQ(it.u8_at(225), 1) << "12 needs exactly two players";
  EXPECT_EQ(it.u8_at(227), 0x81);
  EXPECT_EQ(it.u16_at(228), 30);
  EXPECT_EQ(it.f32_at(76), 1.0F);
  EXPECT_EQ(s.record_names[0], "box");
}

}  // namespace
}  // namespace zef::core
