// The level entries of "config.json", one realm at a time.
//
// A realm's levels come from its WDATA file ("WDATA/<REALM>.WAD"): every LEVL
// record whose world entry "LEVELS/LEVEL<name>/WORLDS.PS2" the catalog holds,
// boss levels (the word at byte 68 negative) first, then by the number in the
// level's name. For each level the entry names its data files, its item
// packages, the monster types its enemy slots bring (looked up in the
// executable's monster type table) and its critters (whose animation is found
// through the description chunk of the critter's own archive). The packages
// these need go into the document's "packages" and the monster types into its
// monster set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/formats/binary.hpp"
#include "zef/formats/elf.hpp"
#include "zef/install/error.hpp"
#include "zef/install/package_tables.hpp"

namespace zef::install {

struct Realm {
  char letter = 0;
  std::int32_t world = 0;  // 1 to 13
  std::string_view name;   // "CASTLE": the WDATA file's name
  std::string_view title;  // the fixed title, or empty for a formed one
};

// What a critter's description chunk says.
struct CritterDescription {
  std::string name;
  std::uint16_t kind = 0;
  bool operator==(const CritterDescription&) const = default;
};

namespace config {

// Virtual address and shape of the executable's monster type table.
inline constexpr std::uint32_t kMonsterTableAddress = 0x22C7A0;
inline constexpr std::uint32_t kMonsterTableRows = 44;
inline constexpr std::uint32_t kMonsterRowSize = 36;

// The realm of a letter (A to L, S), or nullptr.
const Realm* find_realm(char letter);

// "The Tower", "Treasure room", "The Poison Fields", or "Castle realm (A)".
std::string realm_title(const Realm& realm);

// The sort number of a level name: the name without its first character read
// as a signed 32-bit decimal, or 0 when it does not read as one.
std::int32_t level_number(std::string_view name);

// The monster type table; rows are found by their code, a later row replacing
// an earlier one with the same code. Errors are the executable's read errors.
ImportResult<MonsterTable> read_monster_table(const formats::ElfFile& executable);

// The last description chunk with a non-zero size in a critter archive, or
// none. Errors: "chunk directory", "chunk count", "DESC", "DESC kind".
ImportResult<std::optional<CritterDescription>> critter_description(formats::Bytes archive);

// The level entries of the realm with that letter, in order. Fails with
// "realm" for a letter outside A-L and S; other errors pass through.
ImportResult<std::vector<nlohmann::json>> build_level_tables(ConfigContext& context, char letter);

}  // namespace config
}  // namespace zef::install
