// What collecting and touching items share: the player number of a row and
// the pickup sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zef/base/fault.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::pickups::detail {

// The player number P of row `row`: the record that gold, health, sounds and
// help go to.
inline std::size_t number_of(const Game& game, std::size_t row) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  const std::uint32_t p = game.players[row].u32_at(player_field::kNumber);
  ZEF_ASSERT(p < game.players.size(), "player number " + std::to_string(p));
  return p;
}

// The pan of `player`, `beyond` past the pan table; the sound tables are loaded.
inline std::int32_t pan_of(const Game& game, std::size_t player, std::int32_t beyond) {
  const HandleTable& pans = game.sound.tables->player_pan;
  return player < pans.size() ? pans[player] : beyond;
}

// The pickup sound `id` for `player`, while the sound tables are loaded.
inline void pickup_sound(Game& game, std::size_t player, std::int32_t id) {
  if (!game.sound.tables) return;
  game.events.emplace_back(event::Sound{.id = id,
                                        .position = std::nullopt,
                                        .volume = 127,
                                        .priority = 66,
                                        .pan = pan_of(game, player, -1)});
}

inline void add_gold_statistic(PlayerRecord& r, std::int32_t value) {
  constexpr std::size_t kGoldStat = 2880;  // u32 + 28 per class
  constexpr std::size_t kStatStride = 28;
  const std::int32_t c = r.i32_at(player_field::kCharacter);
  const std::size_t at = kGoldStat + kStatStride * static_cast<std::size_t>(c < 0 ? 0 : c);
  r.set_u32(at, r.u32_at(at) + static_cast<std::uint32_t>(value));
}

}  // namespace zef::core::pickups::detail
