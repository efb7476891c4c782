/*
 * Passes the menu's screen position setting to the display passes as fractions of a 640 by 448
 * screen, writing a pass only when its offsets differ.
 */
#include "zef/client/present/screen_adjust.hpp"

#include "zef/client/app/front_end.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {

// A horizontal step is a quarter unit of 640, a vertical step two units of 448: 64 and 7 give
// 0.025 and 0.03125.
std::array<float, 2> screen_offsets(std::int32_t horizontal, std::int32_t vertical) {
  return {static_cast<float>(horizontal) * 0.25f / 640.0f,
          static_cast<float>(vertical) * 2.0f / 448.0f};
}

void apply_screen_adjust(engine::World& world) {
  const FrontEnd* front = world.get_resource<FrontEnd>();
  if (front == nullptr) return;
  const auto [x, y] = screen_offsets(front->menu.offset_x, front->menu.offset_y);
  for (auto [pass] : world.query<engine::Mut<client::render::DisplayToLinear>>()) {
    if (pass.read().offset_x == x && pass.read().offset_y == y) continue;
    pass->offset_x = x;
    pass->offset_y = y;
  }
}

}  // namespace zef::play
