// Small routines of level setup and of the item update: the
// default HUD state and setup block, the tower wizard's start, the boss
// creation at a boss locator, the level's lighting start, copying a world
// node's state into the collision world, and a game tick without the players.
//
// The routines that call other subsystems take those calls as parameters
// with the real operations as defaults, so that tests can watch and steer them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"

namespace zef::core {

// The critter spawn table, an empty critter type table and the flag byte
// made with it, in their level-start state.
struct SetupBlock {
  CritterSpawnTable spawns{};
  std::vector<CritterType> types;
  std::uint8_t damg6 = 0;  // the critter linking's DAMG kind-6 flag
  bool operator==(const SetupBlock&) const = default;
};

// The spawn-table row of the boss critter.
inline constexpr std::size_t kBossSpawnRow = 4;

using ObjectMatrixFn = std::expected<Mat4, std::string> (*)(const PlacedObject&);
using SpawnCritterFn = std::expected<std::optional<std::size_t>, std::string> (*)(Game&,
                                                                                  std::size_t,
                                                                                  const Mat4&);

namespace setup {

// Every list and map empty, no tables, every counter 0.
HudState default_hud_state();

// No spawn entries, no critter types, flag 0.
SetupBlock default_setup_block();

// Installs the tower hub's two animation channels: the idle channel with the
// GWIZ sequence words, a stopped channel and the pose of the first lookout
// of column 0 (the identity without one); the message channel, not running,
// with the WIZARD words; and the hub's message counters. A pose error
// stores nothing.
StepError init_tower_wizard(Game& game, std::vector<SequenceWord> gwiz,
                            std::optional<std::vector<SequenceWord>> wizard,
                            ObjectMatrixFn object_matrix = enemy_ai::object_matrix);

// The boss at a boss locator: its position is the matrix's translation; when
// the spawn table's boss row is in use, the boss critter is spawned there
// and its slot + 1 becomes `boss_crit_inst`.
StepError add_boss(Game& game, const Mat4& locator,
                   SpawnCritterFn spawn = critters::spawn_child_critter);

// The level's lighting start: the fade scale from the current level record
// (byte 236; 1.0 for a record shorter than 240 bytes), the other fade values
// reset, the lightning list and the light flash cleared, then one fade step.
void init_lighting(Game& game);

// Copies world node `node`'s enable word, flag byte and, when a world
// animation is attached to it, its animated value into the collision world.
// A node outside the tables is a program fault.
void sync_node_collision(Game& game, std::size_t node);

// The same for every node.
void sync_collision_all(Game& game);

// One game tick without the players' update; returns its step profile.
std::vector<ProfileEntry> tick_without_players(Game& game, const EnemyVisibilityTest* view_test);

}  // namespace setup
}  // namespace zef::core
