/*
 * Runs find_fx_headers on small made-up levels and checks which effect headers it fills and from
 * where. FxLevel's chained calls register enemy types with their named trees, or add entries to
 * the level's own tree list, and must all come before the search. The search writes fixed header
 * slots from 80 up, slot 30, and dynamic slots from 97 whose numbers are kept per enemy type in
 * hit_headers and death_headers. Tests compare those headers, their header words and the per-type
 * genfx marks.
 */
#include <gtest/gtest.h>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

// A level with enemy types and their effect trees, no boss, on world 1.
struct FxLevel {
  Game game = testkit::make_game();

  FxLevel() {
    game.effects = effects::new_effect_state({});
    game.effects.tables.headers.resize(kEffectHeaders);
    // The words start at 7 and the genfx marks below at 5, values the search is not expected to
    // leave, so a 0 or -512 afterwards proves that it wrote the entry.
    game.effects.tables.header_words.assign(kEffectHeaders, {7, 7});
    game.enemies.load.genfx.assign(kFxEnemyTypes, 5);
    game.enemies.load.loaded.assign(kFxEnemyTypes, 0);
    game.globals.boss_type = -1;
    game.globals.cur_world = 1;
  }
  // Enemy type t is loaded; tree `name` (index `tree`, `frames` frames).
  FxLevel& type(std::int32_t t) {
    game.enemy_models.variants[{t, 1}] = EnemyVariant{};
    return *this;
  }
  FxLevel& tree(std::int32_t t, const std::string& name, std::uint32_t tree,
                std::int16_t frames = 4) {
    // Adding a tree also registers its type. Calling type alone gives a type that is present but
    // has no trees, which is a case of its own in the tests.
    type(t);
    game.enemy_models.tree_index[{t, name}] = tree;
    // These values reappear in the header built from the tree: frame_count as frames,
    // ticks_per_frame as timing and looping as repeat, which is what enemy_fx expects.
    game.enemy_models.first_words[{t, name}] =
        SequenceWord{.frame_count = frames, .ticks_per_frame = 3, .looping = 1};
    return *this;
  }
  FxLevel& list_tree(const std::string& name, std::uint64_t tree, std::uint8_t source) {
    game.effects.tables.trees.push_back(
        {.name = name, .tree = tree, .frames = 1, .timing = 1, .source = source});
    return *this;
  }
  const std::optional<EffectHeader>& header(std::size_t h) const {
    return game.effects.tables.headers[h];
  }
  std::array<std::int32_t, 2> words(std::size_t h) const {
    return game.effects.tables.header_words[h];
  }
};

// The header expected for a tree owned by enemy type t. The source byte carries the type, so type
// 3 gives 0xC3 and a header taken from the wrong type fails the comparison.
EffectHeader enemy_fx(std::int32_t t, std::uint64_t tree, std::uint16_t frames = 4) {
  return {.tree = tree,
          .frames = frames,
          .timing = 3,
          .repeat = 1,
          .source = static_cast<std::uint8_t>(0xC0 + t)};
}

TEST(FxHeaders, GenFxFromTheFirstTypeAndCopiesOf81) {
  FxLevel l;
  // Type 8 also has a GENFX1, tree 20, but slot 81 is already filled by then and keeps tree 10
  // from type 3.
  l.tree(3, "GENFX1", 10).tree(8, "GENFX1", 20).tree(8, "GENFX2", 21);
  effects::find_fx_headers(l.game);
  EXPECT_EQ(l.header(81), enemy_fx(3, 10));
  // Type 3 filled 81-83 at its turn (82 and 83 absent then), type 8 found 82 absent again.
  EXPECT_EQ(l.header(82), enemy_fx(8, 21));
  EXPECT_EQ(l.header(83), enemy_fx(3, 10));  // copy of 81
  EXPECT_EQ(l.words(83), (std::array<std::int32_t, 2>{-512, 0}));
  EXPECT_EQ(l.game.enemies.load.genfx[3], 1);
  EXPECT_EQ(l.game.enemies.load.genfx[8], 1);
  EXPECT_EQ(l.game.enemies.load.genfx[9], 0);  // cleared for every type

  // Once 81-83 are present at its turn, a later type's entry stays 0.
  FxLevel m;
  // Type 3 supplies all three trees here, so nothing is left open for type 8 and its GENFX1 goes
  // unused.
  m.tree(3, "GENFX1", 10).tree(3, "GENFX2", 11).tree(3, "GENFX3", 12).tree(8, "GENFX1", 20);
  effects::find_fx_headers(m.game);
  EXPECT_EQ(m.game.enemies.load.genfx[8], 0);
  EXPECT_EQ(m.header(83), enemy_fx(3, 12));
}

TEST(FxHeaders, NamedTreesOfTypesAndTheLaterTypeWins) {
  FxLevel l;
  l.tree(11, "TREEHIT", 5).type(21).tree(27, "ATK2FX", 6).tree(30, "DEATH_EXP", 7);
  l.tree(2, "SUICIDEEXP", 8).tree(4, "SUICIDEEXP", 9);
  l.game.enemies.load.loaded[2] = 4;  // type 2 never supplies it
  effects::find_fx_headers(l.game);
  EXPECT_FALSE(l.header(84).has_value());  // type 21 has none and came later
  // The words are written even though the header itself ended up empty.
  EXPECT_EQ(l.words(84), (std::array<std::int32_t, 2>{-512, 0}));
  EXPECT_EQ(l.header(87), enemy_fx(27, 6));
  // Type 27 has ATK2FX alone, so slot 87 is filled while 86 stays empty.
  EXPECT_FALSE(l.header(86).has_value());
  EXPECT_EQ(l.header(96), enemy_fx(30, 7));
  EXPECT_EQ(l.header(80), enemy_fx(4, 9));
  EXPECT_EQ(l.words(97), (std::array<std::int32_t, 2>{0, 0}));  // slots 80 on cleared
}

TEST(FxHeaders, HitAndDeathHeadersTakeDynamicSlots) {
  FxLevel l;
  // Type 2 owns a GENHIT, type 5 owns nothing, and GENDIE exists only in the tree list, where both
  // types can find it.
  l.tree(2, "GENHIT", 3).type(5).list_tree("GENDIE", 40, 1);
  effects::find_fx_headers(l.game);
  const EffectState& s = l.game.effects;
  EXPECT_EQ(s.hit_headers[2], 97);
  EXPECT_EQ(l.header(97), enemy_fx(2, 3));
  EXPECT_EQ(s.death_headers[2], 98);  // from the tree list
  EXPECT_EQ(l.header(98)->tree, 40U);
  EXPECT_EQ(s.hit_headers[5], -1);
  // Slots are handed out as they are needed: 97 and 98 go to type 2's hit and death, and 99 to
  // type 5's death. Type 5's absent hit header uses up no slot, so the count ends at 3.
  EXPECT_EQ(s.death_headers[5], 99);
  EXPECT_EQ(s.hit_headers[6], -1);  // not loaded
  EXPECT_EQ(s.dynamic_header_count, 3U);

  // With 121 dynamic headers handed out, a further one is -1.
  FxLevel full;
  full.tree(2, "GENHIT", 3);
  // The count is carried into the search and not reset by it, so presetting it reaches the limit
  // without building 121 trees.
  full.game.effects.dynamic_header_count = 121;
  effects::find_fx_headers(full.game);
  EXPECT_EQ(full.game.effects.hit_headers[2], -1);
}

TEST(FxHeaders, WorldsFiveAndSixTakeType0FromTheTreeList) {
  FxLevel l;
  l.game.globals.cur_world = 5;
  // Type 0 has its own GENHIT, tree 3, yet on world 5 the answer is tree 50 from the list, whose
  // source matches level set 0. Neither tree 3 nor the list's tree 51 is taken.
  l.tree(0, "GENHIT", 3).list_tree("GENHIT", 50, 0x80).list_tree("GENHIT", 51, 0);
  l.game.effects.tables.level_sets[0] = {1, 0x80};
  effects::find_fx_headers(l.game);
  const EffectState& s = l.game.effects;
  EXPECT_EQ(l.header(static_cast<std::size_t>(s.hit_headers[0]))->tree, 50U);
  // The list holds no GENDIE, so there is no death header.
  EXPECT_EQ(s.death_headers[0], -1);
}

TEST(FxHeaders, LevelSetHeaders) {
  struct Case {
    std::array<std::uint8_t, 4> code;
    bool safer;
  };
  const Case cases[] = {{{'I', '5', 0, 0}, true},  {{'I', 0, 0, 0}, true},
                        {{'B', '6', 0, 0}, true},  {{'B', 0, 0, 0}, true},
                        {{'I', '6', 0, 0}, false}, {{'I', '5', 'X', 0}, false}};
  for (const Case& c : cases) {
    FxLevel l;
    // The level code is read from bytes 8 to 11 of the level record.
    for (std::size_t i = 0; i < 4; ++i) l.game.level_record.set_u8(8 + i, c.code[i]);
    l.game.globals.boss_type = 2;
    l.list_tree("SAFEREXP", 1, 0x81)
        .list_tree("LEGENDHLD", 2, 0x81)
        .list_tree("WORLD_EXP", 3, 0x81);
    l.list_tree("LEGENDFX", 4, 0x80);  // set 0: not looked at for the boss
    // The source byte ties a tree to a set: 0x80 belongs to set 0 and 0x81 to set 1, so the first
    // three trees are found only through set 1.
    l.game.effects.tables.level_sets = {LevelEffectSet{1, 0x80}, LevelEffectSet{1, 0x81}};
    effects::find_fx_headers(l.game);
    EXPECT_EQ(l.header(30).has_value(), c.safer) << c.code[0] << c.code[1];
    EXPECT_EQ(l.header(92)->tree, 2U);
    EXPECT_FALSE(l.header(90).has_value());
    EXPECT_EQ(l.header(94)->tree, 3U);  // set 1 when set 0 lacks it
    EXPECT_EQ(l.words(94), (std::array<std::int32_t, 2>{-512, 0}));
    EXPECT_EQ(l.words(92), (std::array<std::int32_t, 2>{0, 0}));
  }
}

}  // namespace
}  // namespace zef::core
