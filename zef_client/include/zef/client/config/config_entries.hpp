// The critter and monster-type entries of the configuration.
//
// Each reader takes one element of a "critters" or "monster_types" array
// and gives its record, or none for any element of the wrong form; the
// caller keeps the accepted elements in array order and drops the others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zef::play {

struct CritterEntry {
  std::filesystem::path wad;
  std::optional<std::filesystem::path> anim;
  std::optional<std::string> lib;  // the critter's own object library
  bool operator==(const CritterEntry&) const = default;
};

struct MonsterTypeEntry {
  std::int32_t type = 0;
  std::string package;
  std::string prefix;
  bool operator==(const MonsterTypeEntry&) const = default;
};

// A JSON integer in the signed 64-bit range, its low 32 bits as signed;
// none for a float (even 5.0), an integer above the range or any other kind.
std::optional<std::int32_t> json_low_i32(const nlohmann::json& value);

// "wad" must be a string; "anim" and "lib" are taken when they are strings.
std::optional<CritterEntry> read_critter_entry(const nlohmann::json& value);

// "type" must be an integer in the signed 64-bit range (a float such as 5.0
// is refused) and keeps its low 32 bits; "package" and "prefix" must be
// strings.
std::optional<MonsterTypeEntry> read_monster_type_entry(const nlohmann::json& value);

}  // namespace zef::play
