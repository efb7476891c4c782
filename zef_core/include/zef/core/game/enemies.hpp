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

// Byte offsets of the enemy record used by the enemy code itself.
namespace enemy_field {
inline constexpr std::size_t kType = 0;        // i32
inline constexpr std::size_t kPos = 64;        // f32 x3
inline constexpr std::size_t kGridNext = 528;  // i16: next slot in the same grid cell, -1 last
}  // namespace enemy_field

// One record of the executable's "enemy_table": an identifier and its name.
struct EnemyTableEntry {
  std::int32_t id = 0;
  std::string name;
  bool operator==(const EnemyTableEntry&) const = default;
};

// The enemy tuning tables of the console executable, one entry per enemy type
// (the rand tables hold four types or logics, the entry table at most 44).
struct EnemyTables {
  std::vector<float> height;
  std::vector<float> width;
  std::vector<float> attn;
  std::vector<float> coll;
  std::vector<float> speed;
  std::vector<float> fight;
  std::vector<float> armor;
  std::vector<float> health;
  std::vector<std::int32_t> logic_num;
  std::vector<std::int32_t> damage_type;
  std::vector<std::int32_t> armor_type;
  std::vector<float> turnval;
  std::vector<std::int32_t> cathedral_rand_enemy;
  std::vector<std::int32_t> cathedral_rand_ai;
  std::vector<std::int32_t> hell_rand_enemy;
  std::vector<std::int32_t> hell_rand_ai;
  std::vector<EnemyTableEntry> entries;
  bool operator==(const EnemyTables&) const = default;
};

inline constexpr std::size_t kTunedEnemyTypes = 34;
inline constexpr std::size_t kEnemyTableRecord = 36;
inline constexpr std::size_t kEnemyTableMax = 44;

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

// The seventeen tuning arrays, in their fixed order; the first failing symbol
// ends the load. "enemy table size" unless "ene_height" and "enemy_logic_num"
// both have 34 entries.
std::expected<EnemyTables, std::string> load_enemy_tables(const formats::ElfFile& exe);

// The slots the enemy steps look at: the first `num_enemies` when positive,
// else the whole table.
std::size_t processed_slots(const Game& game);

// Candidate enemies of the grid cells around `point`: r above 0 is widened by
// the enemy margin, r of 0 or below covers |r|. Rows of increasing z, then
// columns, then chain order; "enemy grid cycle" on a looping chain.
std::expected<std::vector<std::size_t>, std::string> find_enemies_near(const Game& game,
                                                                       float radius,
                                                                       const Vec3& point);

// The "dyn_grid" step: rebuilds the enemy grid and the collision world's
// dynamic object grid.
StepError dyn_grid(Game& game);

}  // namespace enemies

namespace enemy_ai {

// Whether the enemy in `slot` is of `type`.
bool enemy_type_is(const Game& game, std::size_t slot, std::int32_t type);

// The "do_enemies" step: the critters, then every active enemy.
StepError do_enemies(Game& game, const EnemyVisibilityTest* visibility);

}  // namespace enemy_ai

namespace boss {

StepError update_good_wizard(Game& game);
StepError update_quest_item(Game& game);

}  // namespace boss

}  // namespace zef::core
