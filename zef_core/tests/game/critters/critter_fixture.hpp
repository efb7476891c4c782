// Small critter sets and games for the critter tests.
#pragma once

// The field structs are filled with designated initializers that leave fields out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "zef/core/game/critters/linking.hpp"
#include "zef/core/game/critters/spawning.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/critter_set_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::critter_test {

// Offsets of the current level record that the critter code reads.
inline constexpr std::size_t kLevelLetter = 8;
inline constexpr std::size_t kHealthFactor = 172;

// The tree of the boss below: ROOT with ARM (and its HAND) and HEAD.
inline testkit::AnimTreeFields ogre_tree() {
  return {.name = "OGREBOSS",
          .caption = "",
          .sequences = {{.name = "IDLE", .frame_count = 10, .ticks_per_frame = 2, .looping = 1}},
          .nodes = {{.name = "ROOT", .translation = {0, 1, 0}},
                    {.name = "ARM", .translation = {1, 0, 0}, .parent = 0},
                    {.name = "HAND", .translation = {0.5F, 0, 0}, .parent = 1},
                    {.name = "HEAD", .translation = {0, 2, 0}, .parent = 0}},
          .delta_tables = {}};
}

// One DESC "OGRE" of `kind` and one TYPE "BOSS" linked to the tree
// "OGREBOSS" by its composite name.
inline testkit::CritterSetBuilder ogre_set(std::uint16_t kind = 4) {
  testkit::CritterSetBuilder set;
  set.name("OGRE").tree(ogre_tree()).desc({.name = "OGRE", .kind = kind, .patches = {}});
  return set;
}

// A game in play on a level of letter `letter` (health factor 1), holding
// the given sets as its critter types, with 218 effect headers.
inline Game game_with(const std::vector<CritterSource>& sources, char letter = 'D') {
  Game game = testkit::make_game();
  game.level_record.set_u8(kLevelLetter, static_cast<std::uint8_t>(letter));
  game.level_record.set_f32(kHealthFactor, 1.0F);
  game.effects.tables.headers.resize(218);
  game.effects.tables.header_words.resize(218);
  for (const CritterSource& s : sources)
    game.critters.types.push_back(critters::make_critter_type(s));
  return game;
}

// A game holding the set, linked.
inline Game linked_game(const testkit::CritterSetBuilder& set) {
  Game game = game_with({set.source()});
  EXPECT_EQ(critters::link_critter_types(game), std::nullopt);
  return game;
}

// A linked game whose spawn row `row` made its critter in slot 0 at
// `placement`.
inline Game spawned_game(const testkit::CritterSetBuilder& set, std::size_t row = 4,
                         const Mat4& placement = kIdentity4) {
  Game game = linked_game(set);
  auto slot = critters::spawn_child_critter(game, row, placement);
  EXPECT_TRUE(slot && *slot == 0U) << (slot ? "" : slot.error());
  return game;
}

}  // namespace zef::core::critter_test
