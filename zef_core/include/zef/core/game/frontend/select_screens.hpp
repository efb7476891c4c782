// The character select columns and the inventory and continue screen: the
// quads of four per-player columns, rebuilt every frame from the caller's
// stages, clocks and player records. Nothing is stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::select {

// A column of texts and a menu of entries.
struct StageList {
  std::vector<std::string> texts{};
  std::vector<std::string> entries{};
  std::size_t cursor = 0;
  bool compact = false;
  bool operator==(const StageList&) const = default;
};
// The class and colour choice.
struct StageChoice {
  std::size_t klass = 0;
  std::size_t colour = 0;
  bool operator==(const StageChoice&) const = default;
};
// The name entry.
struct StageName {
  std::string name{};
  std::size_t klass = 0;
  std::size_t colour = 0;
  bool operator==(const StageName&) const = default;
};
// What one player's column shows besides its panel sprites.
using SelectStage = std::variant<std::monostate, StageList, StageChoice, StageName>;

// Rows of `sel_bg_pos` for the pieces of a column.
namespace row {
inline constexpr std::size_t kPanel1 = 0;
inline constexpr std::size_t kPanel2 = 1;
inline constexpr std::size_t kWeapon = 2;
inline constexpr std::size_t kCharacter = 3;
inline constexpr std::size_t kNamePlate = 8;
inline constexpr std::size_t kBorder1 = 9;
inline constexpr std::size_t kBorder2 = 10;
}  // namespace row

// The four columns in player order; `menu` is the "sel_def_menu" layout.
std::vector<HudItem> select_columns(const HudState& hud, const MenuStyle& style,
                                    const MenuLayout& menu,
                                    const std::array<SelectStage, 4>& stages, std::int32_t clock);
// The weapon, the character and the class's name plate.
void choice_sprites(std::size_t player, const HudState& hud, std::vector<HudItem>& out,
                    std::size_t klass, std::size_t colour);
// The sprite at row `row` of `sel_bg_pos`, moved by the player's column
// offset: natural width, `height` high (natural when negative).
void place_sprite(const HudState& hud, std::vector<HudItem>& out, std::size_t player,
                  std::size_t row, std::string_view name, std::int32_t height);
// A plain text; a negative x centres it on -x.
void text_into(const HudState& hud, std::vector<HudItem>& out, float scale, std::uint32_t font,
               std::int32_t x, std::int32_t y, std::string text);

// The pieces' animation: 0 swirling in, 1 open, 2 flying apart.
struct SwirlContext {
  std::int32_t mode = 1;
  float t = 1.0F;
  std::int32_t fade = 0;  // 0 opaque .. 255
  bool operator==(const SwirlContext&) const = default;
};
// Closing runs over 15 clock units, opening over 120.
SwirlContext swirl_context(std::int32_t clock, bool closing, std::int32_t closing_clock);

// What the counts of one column share.
struct CountContext {
  std::int32_t column_x = 0;
  std::int32_t fade = 0;
  std::uint32_t font = 0;
};

// The inventory of the four players, each in a 128-wide column.
std::vector<HudItem> continue_items(const HudState& hud, std::span<const PlayerRecord, 4> players,
                                    std::span<const std::int32_t> limits, std::int32_t clock,
                                    bool closing, std::int32_t closing_clock);
// One piece as the swirl places it; nothing for a missing sprite.
void inventory_piece(const SwirlContext& swirl, const HudState& hud, std::vector<HudItem>& out,
                     std::string_view name, std::int32_t x, std::int32_t y, std::int32_t column_x);
// "value/limit" at inventory piece `slot`; a value outside 0..limit shows the limit.
void inventory_count(const CountContext& context, const HudState& hud, std::vector<HudItem>& out,
                     std::size_t slot, std::int32_t value, std::int32_t limit);

}  // namespace zef::core::select
