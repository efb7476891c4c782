// Enemies and bosses: the enemy records, the enemy grid, the enemy tuning
// tables and the boss state.
//
// An enemy is a 944-byte EnemyRecord; its index in the table is its number.
// The enemy grid chains the active enemies (and, in its other half, the item
// instances) per cell and is rebuilt every tick by the "dyn_grid" step.
// `EnemyState` is this subsystem's part of the Game. The boss critter's
// number (critter slot + 1) is `Game::extra.boss_crit_inst`.
//
// Only the fields that level setup and the tick touch are declared so far;
// the enemy module adds the rest. The operations are stand-ins
// (src/game/standins/enemies.cpp) until the enemy module is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/game/collision.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/record.hpp"
#include "zef/core/game/start_state.hpp"
#include "zef/core/game/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

struct Game;

using EnemyRecord = FixedRecord<944>;

inline constexpr std::size_t kEnemyRecords = 25;

// Byte offsets of the enemy record read outside the enemy code.
namespace enemy_field {
inline constexpr std::size_t kPosition = 80;  // f32 x3
inline constexpr std::size_t kState = 200;    // i32, 0 = inactive
inline constexpr std::size_t kRadius = 588;   // f32
}  // namespace enemy_field

// The enemy tuning tables of the console executable; their contents come with
// the enemy module.
struct EnemyTables {
  bool operator==(const EnemyTables&) const = default;
};

// One record of the "boss1_items" table.
struct BossItemRow {
  std::vector<std::uint8_t> name;  // bytes 0-15 up to the first zero byte, undecoded
  std::uint64_t word = 0;          // bytes 16-23
  std::int32_t value = 0;          // bytes 24-27
  bool operator==(const BossItemRow&) const = default;
};

inline constexpr std::size_t kBossItemRecordSize = 28;

// An enemy slot's type and the name of the WDATA enemy entry it points to.
struct EnemySlotName {
  std::int32_t type = 0;
  std::string name;
  bool operator==(const EnemySlotName&) const = default;
};

// Entries of the per-enemy side tables, one per enemy record.
using EnemyLocalRecord = FixedRecord<68>;   // present flag, then the matrix on its ground object
using EnemyGroundRecord = FixedRecord<16>;  // attached word, ground object index
using EnemyShadowRecord = FixedRecord<52>;  // kind word first: 2 = no shadow

inline constexpr std::int32_t kNoShadow = 2;
inline constexpr std::int32_t kOpaque = 255;

struct BossState {
  Vec3 position{};
  bool operator==(const BossState&) const = default;
};

// A placed object: position and three angles (pitch, yaw, roll).
struct PlacedObject {
  Vec3 position{};
  Vec3 angles{};
  bool operator==(const PlacedObject&) const = default;
};

// Answers, for an enemy number, the two visibility flags of the enemy update.
using EnemyVisibilityTest = std::function<std::pair<bool, bool>(const Game&, std::size_t enemy)>;

// This subsystem's part of the Game.
struct EnemyState {
  std::vector<EnemyRecord> records;
  EnemyGrid grid;
  EnemyTables tables;
  EnemyLoad load;
  BossState boss;
  std::vector<BossItemRow> boss_items;
  std::vector<EnemyLocalRecord> local;
  std::vector<EnemyGroundRecord> ground;
  std::vector<EnemyShadowRecord> shadows;
  std::vector<std::int32_t> alpha;  // opacity 0-255
  bool operator==(const EnemyState&) const = default;
};

namespace enemies {

std::expected<EnemyTables, std::string> load_enemy_tables(const formats::ElfFile& exe);

// The "dyn_grid" step: rebuilds the enemy grid and the collision world's
// dynamic object grid.
StepError dyn_grid(Game& game);

}  // namespace enemies

namespace enemy_ai {

// The "do_enemies" step: the critters, then every active enemy.
StepError do_enemies(Game& game, const EnemyVisibilityTest* visibility);

// The 4 x 4 world matrix of a placed object.
std::expected<Mat4, std::string> object_matrix(const PlacedObject& object);

}  // namespace enemy_ai

namespace boss {

StepError update_good_wizard(Game& game);
StepError update_quest_item(Game& game);

}  // namespace boss

}  // namespace zef::core
