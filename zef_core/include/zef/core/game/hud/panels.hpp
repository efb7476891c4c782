// The player panels: 40 persistent slots per player in the HUD's slot table
// and the status block that says who the player is (background, colour plate
// or portrait, frame, coin and heart icons, rune pieces, level marker).
//
// Every operation does nothing while the HUD has no tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sheets.hpp"

namespace zef::core::hud {

// Roles of a panel's slots (indices into PanelRecord::slots).
namespace panel_slot {
inline constexpr std::size_t kFirstKey = 0;   // 0..7 key icons
inline constexpr std::size_t kFirstRune = 8;  // 8..19 rune pieces
inline constexpr std::size_t kBackground = 24;
inline constexpr std::size_t kPlate = 25;  // colour plate or portrait
inline constexpr std::size_t kFrame = 26;
inline constexpr std::size_t kCoin = 28;
inline constexpr std::size_t kHeart = 29;
inline constexpr std::size_t kFirstMeter = 30;  // 30..36 stage-meter pieces
inline constexpr std::size_t kLevelMarker = 37;
inline constexpr std::size_t kRune13 = 38;
inline constexpr std::size_t kQuest = 39;
inline constexpr std::size_t kMeterPieces = 7;
inline constexpr std::size_t kRunePieces = 12;
inline constexpr std::size_t kKeyIcons = 8;
}  // namespace panel_slot

// Rebuilds the slot table and the four panel records.
void build_panels(Game& game);

// The panel state of `player` (0..3) from its play state and join step.
std::int32_t panel_state(const Game& game, std::size_t player);

// Refreshes the status block of one player and stores its panel state.
void player_panel(Game& game, std::size_t player);

// Shows rune piece k of the panel exactly when bit k of `bits` is set.
void show_rune_pieces(HudState& hud, const PanelRecord& panel, std::uint16_t bits);

// Undims every panel slot.
void restore_panels(Game& game);

// The client's entry for a game state outside a level: the missing-sprite
// set emptied, the text tables replaced, the images and fonts installed.
void install_front_assets(Game& game, std::vector<HudImage> images,
                          std::vector<formats::FntFont> fonts,
                          std::optional<formats::TextRom> text);

// The client's entry once a level's HUD images are loaded: as
// install_front_assets, then the panels built, refreshed and undimmed.
void install_assets(Game& game, std::vector<HudImage> images, std::vector<formats::FntFont> fonts,
                    std::optional<formats::TextRom> text);

}  // namespace zef::core::hud
