/*
 * Builds a short summary of a saved profile from its raw bytes, or nothing when the record cannot
 * be read or names an unknown class.
 */
#include <algorithm>

#include "zef/base/text.hpp"
#include "zef/core/game/hud.hpp"
#include "zef/core/game/players.hpp"

namespace zef::core::profile {

std::optional<ProfileSummary> summarize(std::span<const std::uint8_t> bytes) {
  const auto record = ProfileRecord::from_bytes(bytes);
  if (!record) return std::nullopt;
  const std::uint16_t class_id = record->u16_at(kClass);
  // The id scales the block offsets below, so it is bounded before any of them is computed.
  if (class_id >= kClasses) return std::nullopt;

  const auto name_field = record->range(kName, 8);
  // A name filling all 8 bytes has no zero, and then the whole field is used.
  const auto name_end = std::find(name_field.begin(), name_field.end(), std::uint8_t{0});
  ProfileSummary s;
  s.name = utf8_lossy(std::span<const std::uint8_t>(name_field.begin(), name_end));
  s.level = player_class::level_from_exp(record->i32_at(kClassBlocks + kClassBlockSize * class_id));
  s.gold = record->i32_at(kProgress + kProgressSize * class_id + kProgressGold);
  s.class_id = class_id;
  s.total_level = record->u16_at(kTotalLevel);
  s.colour = record->u8_at(kColour);
  return s;
}

}  // namespace zef::core::profile
