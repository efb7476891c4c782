// Helpers the select screen's files share.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zef/base/fault.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/sound/play.hpp"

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

// A short menu cue: no position, volume 127, priority 3.
inline void play_menu_sound(Game& game, std::int32_t id) {
  sound::play_centered(game, id, 127, 3);
}

// The refusal of a locked entry or class.
inline void play_refusal(Game& game) {
  sound::play_centered(game, 10, 127, 48);
}

// The upper-case code of a class, clamped to 0-16.
inline std::string upper_code(std::int32_t klass) {
  std::string code(player_class::kClassTags[static_cast<std::size_t>(
      std::clamp(klass, 0, static_cast<std::int32_t>(player_class::kClassTags.size()) - 1))]);
  std::ranges::transform(code, code.begin(),
                         [](char c) { return static_cast<char>(std::toupper(c)); });
  return code;
}

// The colour code of a colour word, clamped to 0-3.
inline std::string_view colour_code(std::int32_t colour) {
  constexpr std::array<std::string_view, 4> kColourCodes = {"YEL", "BLU", "RED", "GRE"};
  return kColourCodes[static_cast<std::size_t>(std::clamp(colour, 0, 3))];
}

// The summoned character: character 2 with the special variant.
inline bool is_summoner(const PlayerRecord& rec) {
  return rec.i32_at(player_field::kCharacter) == 2 &&
         rec.i32_at(player_field::kVariant) == player_field::kSpecialVariant;
}

}  // namespace zef::core::pselect::detail
