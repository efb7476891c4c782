// Critters: the level's multi-part creatures, a boss among them.
//
// Each live critter occupies one slot of the critter table (at most 16
// filled); a slot's CritterInstance holds the console critter structure as a
// 2,928-byte byte record. Critters come into the level only through a row of
// the spawn table. `CritterState` is this subsystem's part of the Game.
//
// Only the fields that level setup and the tick touch are declared so far;
// the critter module adds the rest. The operations are stand-ins
// (src/game/standins/critters.cpp) until the critter module is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/record.hpp"
#include "zef/core/game/types.hpp"

namespace zef::core {

struct Game;

// The console critter structure.
using CritterRecord = FixedRecord<2928>;

// Byte positions of the two animation channels inside a critter record.
namespace critter_field {
inline constexpr std::size_t kChannel = 132;
inline constexpr std::size_t kMeterChannel = 1164;
}  // namespace critter_field

// One slot of the critter table.
struct CritterInstance {
  std::optional<std::size_t> child;
  std::optional<std::size_t> parent;
  CritterRecord record;
  std::uint64_t set_index = 0;
  std::uint64_t type_index = 0;
  bool operator==(const CritterInstance&) const = default;
};

// One critter set of the level, made from one critter source record. Its
// contents come with the critter module.
struct CritterType {
  bool operator==(const CritterType&) const = default;
};

// A filled entry of the spawn table: the critter's set and TYPE record.
struct CritterSpawn {
  std::uint64_t set_index = 0;
  std::uint64_t type_index = 0;
  bool operator==(const CritterSpawn&) const = default;
};

// Nine rows (one per DESC kind) of six optional entries; a row is in use when
// its first entry is filled. Row 4 is the boss.
using CritterSpawnTable = std::array<std::array<std::optional<CritterSpawn>, 6>, 9>;

inline constexpr std::size_t kMaxCritters = 16;

// This subsystem's part of the Game.
// A boss or critter health bar as the critter code keeps it.
struct HealthMeter {
  std::string name;  // may be empty
  std::int32_t segments = 0;  // 256-pixel segments
  std::int32_t x = 0;         // left x of the first segment
  std::int32_t left_margin = 0;
  std::int32_t right_margin = 0;
  float maximum = 0.0F;
  float current = 0.0F;
  std::uint8_t background = 0;  // 1: background sprites are drawn
  bool operator==(const HealthMeter&) const = default;
};

struct HealthMeters {
  std::vector<HealthMeter> meters;
  bool hidden = false;  // no meter is drawn while set
  bool operator==(const HealthMeters&) const = default;
};

struct CritterState {
  std::vector<CritterType> types;
  CritterSpawnTable spawns{};
  std::uint8_t types_flag = 0;  // the flag byte made with the type table
  std::vector<std::optional<CritterInstance>> table;
  HealthMeters health_meters;
  bool operator==(const CritterState&) const = default;
};

namespace critters {

// Resolves the critter type table's records; runs once per level.
StepError link_critter_types(Game& game);

// Creates the critters of spawn row `row` at `placement` (a 4 x 4 matrix: row 2
// the facing, row 3 the position). Answers the root critter's slot, if one was made.
std::expected<std::optional<std::size_t>, std::string> spawn_child_critter(Game& game,
                                                                           std::size_t row,
                                                                           const Mat4& placement);

}  // namespace critters

}  // namespace zef::core
