// Helpers the select screen's files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/base/fault.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::pselect::detail {

inline PlayerRecord& player_record(Game& game, std::size_t player) {
  ZEF_ASSERT(player < game.players.size(), "pselect: player index above 3");
  return game.players[player];
}

inline const PlayerRecord& player_record(const Game& game, std::size_t player) {
  ZEF_ASSERT(player < game.players.size(), "pselect: player index above 3");
  return game.players[player];
}

inline std::int32_t play_state(const Game& game, std::size_t player) {
  return player_record(game, player).i32_at(player_field::kPlayState);
}

// The player's entry of `sel_xpos`; 0 without the HUD tables or the entry.
inline std::int32_t panel_x(const Game& game, std::size_t player) {
  if (!game.hud.tables || player >= game.hud.tables->sel_xpos.size()) return 0;
  return static_cast<std::int32_t>(game.hud.tables->sel_xpos[player]);
}

// Whether the class is locked by the unlock mask: 8 and above without bit
// (class mod 16) XOR 8, so the summoner (16) needs bit 8.
inline bool class_locked(const PlayerRecord& record, std::int32_t klass) {
  if (klass < 8) return false;
  const auto bit = static_cast<std::uint32_t>(klass & 15) ^ 8U;
  return ((record.u16_at(word::kUnlockMask) >> bit) & 1U) == 0;
}

inline SelectSprite& sprite(SelectState& state, std::size_t player, std::size_t k) {
  ZEF_ASSERT(player < 4 && k < kSpritesPerPlayer, "pselect: sprite index out of range");
  return state.sprites[player * kSpritesPerPlayer + k];
}

}  // namespace zef::core::pselect::detail
