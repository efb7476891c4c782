// Checks of the player records a level starts from.

#include <string>

#include "zef/core/game/players/record.hpp"

namespace zef::core::players {

namespace {

// Refused values are read unsigned, so a negative word is refused too.
struct Limit {
  std::size_t offset;
  std::uint32_t max;
  const char* text;
};

constexpr Limit kLimits[] = {
    {player_field::kNumber, 3, "player slot number above 3"},
    {player_field::kCharacter, player_field::kCharacters - 1, "character index above 15"},
    {player_field::kPartner, 4, "partner word above 4"},
    {player_field::kPotions, player_field::kPotionSlotCount, "potion count above 8"},
};

}  // namespace

std::optional<std::string> check_start_record(const PlayerRecord& record, std::size_t row) {
  for (const Limit& l : kLimits) {
    if (record.u32_at(l.offset) > l.max) return "player " + std::to_string(row) + " " + l.text;
  }
  return std::nullopt;
}

}  // namespace zef::core::players
