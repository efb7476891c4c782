// What a critter's death pays out to the players.

#include "ai_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/players/progress.hpp"

namespace zef::core::critter_ai {

using namespace detail;

StepError award_kill_experience(Game& game, float amount, std::size_t row) {
  ZEF_ASSERT(row <= 3, "critter experience for player " + std::to_string(row));
  if (!player_in_play(game, row)) return std::nullopt;
  constexpr std::int32_t kWholeExperience = 0;
  const auto awarded =
      progress::award_progress(game, row, saturating_cast<std::int32_t>(amount), kWholeExperience);
  if (!awarded) return awarded.error();
  return std::nullopt;
}

}  // namespace zef::core::critter_ai
