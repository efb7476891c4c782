// The message box and the circle wipe: one page of text centred in a
// parchment box with a prompt under it, or the box revealed through a
// growing green ring. Both only build quads; nothing is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/hud/hud.hpp"

namespace zef::core::hud {

// A screen rectangle in HUD units.
struct HudRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const HudRect&) const = default;
};

// A message the client shows while its play state holds one.
struct MessageBox {
  std::vector<std::string> pages{};
  bool ring = false;           // the ring reveal instead of the plain box and prompt
  std::int32_t ring_time = 0;  // the reveal's clock, in fields
  std::uint32_t font = 0;
  std::size_t page = 0;  // past the last page shows the last
  float scale = 1.0F;
  float spacing = 1.0F;  // advance factor relative to the scale
  std::int32_t pulse = 0;
  bool no_prompt = false;  // leaves out the button and the prompt
  bool operator==(const MessageBox&) const = default;
};

// Lines a page is cut into at most; the last keeps the rest of the page.
inline constexpr std::size_t kMessageLines = 16;

// The box with its lines, and the button and prompt or the ring; empty
// without pages.
std::vector<HudItem> message_box_items(const HudState& hud, const MessageBox& box);

// The row of the box's button and prompt; none for a box without them
// (no pages, the ring reveal, or no prompt).
std::optional<std::int32_t> message_box_prompt_y(const HudState& hud, const MessageBox& box);

// The items revealed through the ring at time `t` (a ring frame every two
// fields, the last at 40), followed by the ring quad. Without the mask frame
// the items are dropped; the ring is masked by `frame_sprite` when that
// packed reference is valid.
std::vector<HudItem> circle_wipe(const HudState& hud, std::uint64_t frame_sprite, HudRect rect,
                                 std::int32_t t, std::vector<HudItem> items);

}  // namespace zef::core::hud
