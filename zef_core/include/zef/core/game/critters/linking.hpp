// Linking of the level's critter sets. The records of a set refer to each
// other and to their animation file by index and by name; linking resolves
// those references once, at level setup, writing the resolved indices back
// into the records, filling the spawn table, handing out effect headers for
// the sets' effect trees and looking up their sounds. After linking the
// critter code reads only indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/setup/setup_checks.hpp"

namespace zef::core::critters {

// Most moves and patterns a TYPE record may list: the behaviours keep a
// time stamp per move and per pattern.
inline constexpr std::int16_t kMostMoves = 64;
inline constexpr std::int16_t kMostPatterns = 33;

// Deepest SFXX chain link that is followed.
inline constexpr std::int32_t kMostSfxxDepth = 64;

// A critter set made from a level's critter source: its records and
// directory, one unresolved tree link per TYPE record, and its animation file
// (with the texture-modifier table) shared by every copy.
CritterType make_critter_type(const CritterSource& source);

// Two passes over every set: tree links, linked nodes, move and node
// indices, the spawn table, then the moves, DAMG and SFXX chains. Stops at
// the first error and keeps what was written.
StepError link_critter_types(Game& game);

// Resolves the SFXX chain from record `x` of set `set`.
StepError link_sfxx(Game& game, std::size_t set, std::int32_t x, std::int32_t depth);

// Resolves the four SFXX chains of DAMG record `d` (bit 15: none).
StepError link_damg(Game& game, std::size_t set, std::uint16_t d);

// The position of a node of the TYPE's tree by name (the given one, or the
// 16-byte name at `offset` of the TYPE record), compared on 15 characters;
// 0xFFFF without a linked tree, for names shorter than two characters, or
// when none matches.
std::uint16_t tree_node_index(std::span<const CritterType> sets, std::size_t set, std::size_t type,
                              std::optional<std::size_t> offset,
                              std::optional<std::string_view> name);

// The value word of the texture modifier `name` of the animation set.
std::optional<std::int32_t> find_texmod(std::string_view name, const CritterAnimSet* anim);

// "%c" replaced by the level letter, literally; a name with "%" but no "%c"
// is the error "critter sound format <name>".
std::expected<std::string, std::string> sound_name(std::string_view name, char letter);

}  // namespace zef::core::critters
