// The 2D material of the console's blit sprites and the final
// display-to-linear pass: their data and uniform layouts.
#pragma once

#include <array>
#include <optional>

#include "zef/client/render/gs_material.hpp"

namespace zef::client::render {

// The uniform of binding 0 of a blit sprite.
struct BlitParams {
  Vec4 rgba{};       // console vertex colour / 128; top-left corner with corners on
  Vec4 crop{};       // u0, u1, v0, v1 in texture fractions
  Vec4 mask_rect{};  // x, y, w, h in blit-screen units; w 0: no mask
  // [0] top-right, [1] bottom-left, [2] bottom-right; [3].x > 0.5: corners on
  std::array<Vec4, 4> corners{};
  bool operator==(const BlitParams&) const = default;
};
static_assert(sizeof(BlitParams) == 112);
static_assert(offsetof(BlitParams, corners) == 48);

// Drawn on Mesh2d quads (engine::rectangle_mesh: UV (0, 0) top-left) by 2D
// cameras, source-alpha blended in their transparent phase by z.
struct BlitMaterial {
  BlitParams params{};
  std::optional<engine::ImageHandle> base_texture{};
  std::optional<engine::ImageHandle> mask_texture{};
  bool operator==(const BlitMaterial&) const = default;
};

// The uniform of the display-to-linear pass (binding 2): 40 bytes of data
// rounded up to 48.
struct DisplayToLinear {
  float enabled = 0.0f;  // for the owner; not read by the shader
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float dither = 0.0f;  // > 0.5: the 16-bit dithered frame
  Vec4 frame{};         // x, y, width, height as window fractions
  float wide = 0.0f;    // > 0.5: the view continues outside the frame
  float mean_level = 0.0f;
  std::array<float, 2> padding{};
  bool operator==(const DisplayToLinear&) const = default;
};
static_assert(sizeof(DisplayToLinear) == 48);
static_assert(offsetof(DisplayToLinear, frame) == 16);
static_assert(offsetof(DisplayToLinear, mean_level) == 36);

}  // namespace zef::client::render
