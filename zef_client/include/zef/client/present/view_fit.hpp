// View fitting: the console's 640 x 448 picture as the largest rectangle of
// that shape in the window (the frame), centred, and the widescreen view
// that lets the 3D view and the HUD reach the window's sides during play.
//
// `fit_views` writes the follow camera's viewport and wide flag, the HUD
// cameras' fixed areas (512 x 384 units on the frame), `HudWidth` and the
// display pass's frame rectangle, each only when its value differs.
#pragma once

#include <cstdint>
#include <optional>

#include "zef/engine/platform/window.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct Frame {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool operator==(const Frame&) const = default;
};

// The primary window when there is exactly one, else null.
const engine::Window* single_primary_window(engine::World& world);

// The frame of a window of `width` x `height` pixels (each taken as at least 1).
Frame fit_frame(std::uint32_t width, std::uint32_t height);

// The camera's screen rows that the 3D view uses: its height A and top and
// bottom margins (their sum B).
struct ViewRows {
  std::int32_t height = 448;
  float margin_top = 0.0f;
  float margin_bottom = 64.0f;
};

// The 3D view's height in pixels for a frame `frame_height` high:
// round((A - B) x FH / A), or round(384 x FH / 448) without a camera, with
// A <= 0 or a result that is not finite; always within 1..FH.
std::uint32_t view_height(std::optional<ViewRows> rows, std::uint32_t frame_height);

// The system (main update chain, after the attract sequence).
void fit_views(engine::World& world);

}  // namespace zef::play
