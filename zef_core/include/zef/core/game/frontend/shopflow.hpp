// The screen between levels: each player works through a tally of what the
// level earned (three growing bars), a statistics panel of the level-up, the
// shop, a statistics panel of the purchases and the continue page; after the
// last level a final statistics page takes the shop's place. A shop visit
// (mode 1) shows the shop and its statistics only, mode 2 the continue page
// alone.
//
// The client owns the `ShopState` and calls `shop_screen` once a frame in
// place of the game tick until it reports the end. Per-player progress lives
// in the player records (screen phase, shop cursor, panel timer), so it
// survives a step that ends with an error; what a failing step already wrote
// stays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zef/core/game/frontend/shop_screen.hpp"
#include "zef/core/game/players/shop_item.hpp"

namespace zef::core {

struct Game;

namespace shopflow {

// Player record words of the screen.
namespace shop_word {
inline constexpr std::size_t kPhase = 2432;         // i32: the player's screen phase
inline constexpr std::size_t kCursor = 2436;        // i32: the shop entry under the cursor
inline constexpr std::size_t kPanelTimer = 2440;    // i32: frames in the panel, low 16 bits
inline constexpr std::size_t kBoughtRaises = 2444;  // f32 x4: strength, armour, magic, speed
}  // namespace shop_word

// Kinds of the tally bars.
inline constexpr std::int64_t kGoldBar = 0;
inline constexpr std::int64_t kKillsBar = 1;
inline constexpr std::int64_t kExperienceBar = 2;

// Phases of the per-player machine.
inline constexpr std::int32_t kPhaseTallyStart = 0;
inline constexpr std::int32_t kPhaseTally = 1;
inline constexpr std::int32_t kPhaseLevelStats = 4;
inline constexpr std::int32_t kPhaseGoldBar = 5;
inline constexpr std::int32_t kPhaseShopEntry = 6;
inline constexpr std::int32_t kPhaseShop = 7;
inline constexpr std::int32_t kPhaseShopStats = 8;
inline constexpr std::int32_t kPhaseContinueEntry = 9;
inline constexpr std::int32_t kPhaseContinue = 10;
inline constexpr std::int32_t kPhaseContinueClosing = 11;
inline constexpr std::int32_t kPhaseContinueDone = 12;
inline constexpr std::int32_t kPhaseFinalStats = 20;
inline constexpr std::int32_t kPhaseFinalDone = 21;
inline constexpr std::int32_t kPhaseThrough = 100;

// One player's tally bars and shop counters.
struct TallyRecord {
  std::array<std::int64_t, 3> order{};   // per slot the bar kind; slot 0 holds the tallest
  std::array<std::int32_t, 3> height{};  // drawn height per slot
  std::array<std::int32_t, 3> target{};  // height each slot grows to
  std::array<std::int32_t, 3> amount{};  // number printed beside each slot
  std::int32_t cleared = 0;
  std::int32_t limit = 0;  // shop entries the cursor cycles through
  std::int32_t purchases = 0;
  std::int32_t continue_timer = 0;
  bool tally_done = false;
  bool gold_bar = false;
  bool continue_confirmed = false;
  bool operator==(const TallyRecord&) const = default;
};

// Screen modes.
inline constexpr std::int32_t kEndOfLevel = 0;
inline constexpr std::int32_t kShopVisit = 1;
inline constexpr std::int32_t kContinueOnly = 2;

struct ShopState {
  std::array<select::ShopScroll, 4> lists{};  // flash counters and eligibility bytes
  std::array<TallyRecord, 4> tallies{};
  // The shop list's scroll speed in the player's last shop frame, 0 once
  // settled; a purchase is taken only at 0.
  std::array<std::int32_t, 4> busy{};
  std::int32_t mode = kEndOfLevel;
  std::int32_t timer = 0;  // frames since the screen opened
  bool leaving = false;    // nothing to show: wait for the speech and end
  bool operator==(const ShopState&) const = default;
};

// Results of `shop_screen`.
inline constexpr std::int32_t kScreenGoesOn = 0;
inline constexpr std::int32_t kScreenEndedVisit = 1;  // modes 1 and 2
inline constexpr std::int32_t kScreenEndedLevel = 2;  // mode 0

// Enters the screen (game mode 0x4012): a mode other than 0 restores every
// player's health; a skipped wave (skip_wave 2 or more, not 12) or nobody in
// play leaves at once. Otherwise the shop sound starts, the HUD is reset with
// the backdrop shown and the panels rebuilt, and each player in play gets as
// limit the entries it can pay for.
ShopState init_shop(Game& game, std::int32_t mode, std::span<const ShopItem> entries);

// One frame of the screen for every player in play (state 1 or 5). Errors
// come from the statistics panel and the purchase.
std::expected<std::int32_t, std::string> shop_screen(Game& game, ShopState& state,
                                                     std::span<const ShopItem> entries);

// A tally bar's height: gain x 208 / (reference + 1) in wrapping 32-bit
// arithmetic, held to 64..208; 64 for reference -1.
std::int32_t tally_height(std::int32_t gain, std::int32_t reference);
// The bar kinds by slot for the heights of gold, kills and experience.
std::array<std::int64_t, 3> tally_order(const std::array<std::int32_t, 3>& heights);
// The shop's gold bar: gold x 188 / (target + 1) + 20 in wrapping 32-bit
// arithmetic; 20 for target -1.
std::int32_t gold_bar_height(std::int32_t gold, std::int32_t target);

// The statistics panel of player `player` for one frame: the level-up
// (`after_shopping` false) or the purchases. True once the player confirmed,
// or at once when there is nothing to show.
std::expected<bool, std::string> stats_panel(Game& game, std::int32_t screen_timer,
                                             std::size_t player, bool after_shopping);

// A playtime in frames as days, hours and minutes.
struct Playtime {
  std::int32_t days = 0;
  std::int32_t hours = 0;
  std::int32_t minutes = 0;
  bool operator==(const Playtime&) const = default;
};
Playtime split_playtime(float frames);

}  // namespace shopflow
}  // namespace zef::core
