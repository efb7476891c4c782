/*
 * Reads single entries of a configuration from JSON that is already parsed. Each reader checks the
 * value's shape step by step and gives back nothing at the first required member that is absent or
 * of the wrong type, so a caller gets a whole entry or none.
 */
#include "zef/client/config/config_entries.hpp"

#include <limits>
#include <string_view>

namespace zef::play {
namespace {

using nlohmann::json;

const std::string* string_member(const json& object, std::string_view key) {
  // The returned pointer refers to the string inside the object, so it holds only while that
  // object lives unchanged.
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace

// Keeps the low 32 bits instead of rejecting wide integers: 4294967295 becomes -1 and 4294967297
// becomes 1. Unsigned values above the signed 64-bit maximum, and floats, give nothing.
std::optional<std::int32_t> json_low_i32(const json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  }
  if (value.is_number_integer()) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
  }
  return std::nullopt;
}

std::optional<CritterEntry> read_critter_entry(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const std::string* wad = string_member(value, "wad");
  if (wad == nullptr) return std::nullopt;
  CritterEntry entry{*wad, {}, {}};
  if (const std::string* anim = string_member(value, "anim")) entry.anim = *anim;
  if (const std::string* lib = string_member(value, "lib")) entry.lib = *lib;
  return entry;
}

std::optional<MonsterTypeEntry> read_monster_type_entry(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto type_it = value.find("type");
  if (type_it == value.end()) return std::nullopt;
  const auto type = json_low_i32(*type_it);
  if (!type) return std::nullopt;
  const std::string* package = string_member(value, "package");
  if (package == nullptr) return std::nullopt;
  const std::string* prefix = string_member(value, "prefix");
  if (prefix == nullptr) return std::nullopt;
  return MonsterTypeEntry{*type, *package, *prefix};
}

}  // namespace zef::play
