// Synthetic monster data for the importer's configuration tests and the
// sample disc: the console executable's monster type table and critter
// description archives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zef::testkit {

// Where the executable keeps its monster type table, and its shape.
inline constexpr std::uint32_t kMonsterTypeTableAddress = 0x22C7A0;
inline constexpr std::size_t kMonsterTypeTableRows = 44;
inline constexpr std::size_t kMonsterTypeRowSize = 36;

struct MonsterTypeRow {
  std::int32_t code = 0;
  std::string name;    // 16-byte field at 4
  std::string prefix;  // 16-byte field at 20
};

// The whole table: the given rows first, every further row with code -1 and
// empty names. At most 44 rows.
std::vector<std::uint8_t> monster_type_table(std::span<const MonsterTypeRow> rows);

// A critter archive (a chunk file) with one TYPE record and, when a name is
// given, one DESC record describing the critter (16-byte name at 0, u16 kind
// at 32).
std::vector<std::uint8_t> critter_archive(const std::optional<std::string>& description_name,
                                          std::uint16_t kind = 0);

}  // namespace zef::testkit
