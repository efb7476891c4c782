/*
 * Reads facts straight from the bytes of a stored profile: a summary for display, the control
 * options and the sum of the class levels. summarize also acts as the validity check that loaders
 * rely on before a stored class is used as an index.
 */
#include <algorithm>

#include "zef/base/text.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/players.hpp"

namespace zef::core::profile {

// Both headers must place the progress records at the same bytes of the player record.
static_assert(player_field::kProgress == player_field::kWorkingProfile + kProgress);

std::optional<ProfileSummary> summarize(std::span<const std::uint8_t> bytes) {
  const auto record = ProfileRecord::from_bytes(bytes);
  if (!record) return std::nullopt;
  const std::uint16_t class_id = record->u16_at(kClass);
  // The class is read unsigned, so a stored -1 arrives as 65535 and is refused by this single
  // comparison.
  if (class_id >= kClasses) return std::nullopt;

  const auto name_field = record->range(kName, kNameLength);
  // A name that fills the field has no zero byte; find then returns the end and the whole field is
  // used.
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

ControlOptions profile_options(const ByteRecord& record, std::size_t profile) {
  ControlOptions options{};
  for (std::size_t i = 0; i < options.size(); ++i)
    options[i] = record.u8_at(profile + kOptions + i);
  return options;
}

std::uint16_t total_level(const ByteRecord& record, std::size_t profile) {
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < kClasses; ++k) {
    const std::size_t block = profile + kClassBlocks + kClassBlockSize * k;
    sum += static_cast<std::uint32_t>(
        player_class::level_from_exp(record.i32_at(block + kBlockExperience)));
  }
  return static_cast<std::uint16_t>(sum);
}

}  // namespace zef::core::profile
