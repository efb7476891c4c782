// What the between-level screen's files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/frontend/shopflow.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::core::shopflow::detail {

inline constexpr std::uint32_t kFont = 6;
inline constexpr HudColour kPlainColour = {0x80, 0x80, 0x80, 0x80};
inline constexpr HudColour kTitleColour = {0x01, 0x01, 0x01, 0x80};  // 0x80010101
inline constexpr float kTitleScale = 0.45F;
inline constexpr std::int32_t kTitleY = 8;
inline constexpr float kPromptScale = 0.5F;
inline constexpr std::int32_t kPromptY = 280;
inline constexpr std::int32_t kPromptButtonSize = 16;
inline constexpr float kBarDepth = 63990.0F;
inline constexpr std::int32_t kBarFloor = 320;
inline constexpr float kBarTexelRows = 256.0F;
// A panel timer stops counting here; its low 16 bits are the panel's clock.
inline constexpr std::int32_t kTimerStop = 0xF000;

inline PlayerRecord& record(Game& game, std::size_t player) {
  ZEF_ASSERT(player < game.players.size(), "shopflow: player index above 3");
  return game.players[player];
}

// Players in play (1) or through the screen (5) take part.
inline bool in_play(const PlayerRecord& p) {
  const std::int32_t state = p.i32_at(player_field::kPlayState);
  return state == 1 || state == 5;
}

inline std::uint32_t newly_pressed(const Game& game, std::size_t player) {
  return game.player_state.pads.records[player].u32_at(pad_word::kNewlyPressed);
}

inline bool cross_pressed(const Game& game, std::size_t player) {
  return (newly_pressed(game, player) & pselect::button::kCross) != 0;
}

// The player's entry of a HUD table of x positions; 0 without it.
inline std::int32_t table_x(const Game& game, std::vector<std::uint32_t> HudTables::*table,
                            std::size_t player) {
  if (!game.hud.tables) return 0;
  const std::vector<std::uint32_t>& xs = *game.hud.tables.*table;
  return player < xs.size() ? static_cast<std::int32_t>(xs[player]) : 0;
}

// The player's shop panel x and title x.
inline std::int32_t panel_x(const Game& game, std::size_t player) {
  return table_x(game, &HudTables::shop_lx, player);
}
inline std::int32_t title_x(const Game& game, std::size_t player) {
  return table_x(game, &HudTables::shop_cx, player);
}

// A font-6 text request on the per-frame text list.
inline void plain_text(HudState& hud, float scale, std::int32_t x, std::int32_t y, std::string text,
                       HudColour colour = kPlainColour) {
  std::optional<TextItem> item = hud::make_text(hud.fonts, scale, scale, x, y, kFont, colour,
                                                hud.text_depth, 0, std::move(text));
  if (item) hud.texts.push_back(std::move(*item));
}

// Glowing text on the per-frame sprite list.
inline void glow_text(HudState& hud, float scale, std::int32_t x, std::int32_t y,
                      std::string_view text, std::int32_t timer) {
  std::vector<HudItem> quads =
      hud::glow_text(hud, scale, x, y, text, static_cast<std::uint32_t>(timer));
  hud.overlay.insert(hud.overlay.end(), quads.begin(), quads.end());
}

// Glowing or plain text.
inline void text(HudState& hud, bool glowing, float scale, std::int32_t x, std::int32_t y,
                 std::string value, std::int32_t timer) {
  if (glowing) {
    glow_text(hud, scale, x, y, value, timer);
  } else {
    plain_text(hud, scale, x, y, std::move(value));
  }
}

// "Stats" or "Shop" over the player's column.
inline void column_title(HudState& hud, std::int32_t title_x, std::string title) {
  plain_text(hud, kTitleScale, -title_x, kTitleY, std::move(title), kTitleColour);
}

// The "BUTTON_X" prompt with "Continue".
inline void continue_prompt(HudState& hud, std::int32_t panel_x, std::int32_t timer) {
  if (hud.button_x.valid != 0) {
    hud.overlay.push_back(hud::make_quad(hud, hud.button_x, panel_x + 16, kPromptY,
                                         kPromptButtonSize, kPromptButtonSize));
  }
  glow_text(hud, kPromptScale, panel_x + 40, kPromptY, "Continue", timer);
}

// A bar of kind `kind` (gold, kills, experience) standing on the floor line;
// nothing when the HUD lacks the sprite.
void push_bar(HudState& hud, std::int64_t kind, std::int32_t x, std::int32_t height);

// Phase 7 of player `player`: the answer of this frame's purchase.
std::expected<void, std::string> shop_phase(Game& game, ShopState& state,
                                            std::span<const ShopItem> entries, std::size_t player);

// Phase 20 of player `player`.
void final_stats_phase(Game& game, std::int32_t screen_timer, std::size_t player);

}  // namespace zef::core::shopflow::detail
