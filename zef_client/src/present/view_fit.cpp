/*
 * Fits the follow camera, the HUD and the display pass to the primary window. fit_views centres
 * the largest 640 by 448 frame in the window, decides whether the follow camera may spread over
 * the side bars, and derives the viewport, the HUD's orthographic size and the pass's frame
 * rectangle from those results. Targets are compared before they are written, so a run with
 * nothing new leaves them unmarked.
 */
#include "zef/client/present/view_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zef/client/app/resources.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/platform/window.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr std::uint64_t kConsoleWidth = 640;
constexpr std::uint64_t kConsoleHeight = 448;
constexpr float kHudWidth = 512.0f;
constexpr float kHudHeight = 384.0f;

// The console's view rows without a camera: 448 high, 64 below.
constexpr float kDefaultViewShare = 384.0f / 448.0f;

// Rounded half away from zero, at least 1 (also for what is not a number).
std::uint32_t rounded_rows(float value) {
  const float rounded = std::round(value);
  // Written as a negated test because NaN fails the comparison and so lands here.
  if (!(rounded >= 1.0f)) return 1;
  // 4294967296 is 2^32; casting a float that large to 32 bits is undefined, so the result is
  // capped.
  if (!(rounded < 4294967296.0f)) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

bool wide_view(engine::World& world, const Frame& frame, std::uint32_t width) {
  // The wide view needs InLevel set, the widescreen setting on and a frame narrower than the
  // window, with no shop, level map, select screen, paused inventory page or visible movie. A
  // missing InLevel or Settings means no; a missing PlayState, MenuFlags or FrontEnd just skips
  // its test.
  const InLevel* in_level = world.get_resource<InLevel>();
  if (in_level == nullptr || !in_level->value) return false;
  if (const PlayState* play = world.get_resource<PlayState>()) {
    if (play->shop || play->level_map || play->select) return false;
  }
  const MenuFlags* flags = world.get_resource<MenuFlags>();
  const FrontEnd* front = world.get_resource<FrontEnd>();
  if (flags != nullptr && flags->paused && front != nullptr) {
    const auto& kind = front->menu.screen.kind;
    if (std::holds_alternative<client::menu::page::Inventory>(kind) ||
        std::holds_alternative<client::menu::page::InventoryClose>(kind)) {
      return false;
    }
  }
  for (auto [visibility] : world.query<const engine::Visibility&, engine::With<MovieQuad>>()) {
    if (visibility == engine::Visibility::kVisible) return false;
  }
  const client::Settings* settings = world.get_resource<client::Settings>();
  if (settings == nullptr || !settings->widescreen) return false;
  return frame.width < width;
}

std::optional<ViewRows> camera_rows(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  if (play == nullptr || !play->game.camera.state) return std::nullopt;
  const auto& window = play->game.camera.state->window;
  return ViewRows{window.height, window.margin_top, window.margin_bottom};
}

void fit_follow_camera(engine::World& world, const engine::ViewportRect& viewport, bool wide) {
  std::size_t count = 0;
  engine::Entity follow{};
  for (auto [entity] : world.query<engine::Entity, engine::With<FollowCamera>>()) {
    ++count;
    follow = entity;
  }
  // With no follow camera or several, none is touched.
  if (count != 1) return;
  if (const engine::Camera* camera = world.get<engine::Camera>(follow);
      camera != nullptr && camera->viewport != viewport) {
    world.get_mut<engine::Camera>(follow)->viewport = viewport;
  }
  if (const engine::Projection* projection = world.get<engine::Projection>(follow)) {
    // The projection is shared: look at its flag before stamping it changed.
    const auto* custom = std::get_if<std::shared_ptr<engine::CustomProjection>>(&projection->kind);
    auto* console = custom == nullptr ? nullptr : dynamic_cast<ConsoleProjection*>(custom->get());
    if (console != nullptr && console->follow_aspect != wide) {
      // The flag sits behind a shared pointer, so writing it does not touch the component; this
      // call, whose result is dropped, is what marks the projection as changed.
      world.get_mut<engine::Projection>(follow);
      console->follow_aspect = wide;
    }
  }
}

}  // namespace

const engine::Window* single_primary_window(engine::World& world) {
  const engine::Window* found = nullptr;
  std::size_t count = 0;
  for (auto [window] : world.query<const engine::Window&, engine::With<engine::PrimaryWindow>>()) {
    ++count;
    found = &window;
  }
  // Several primary windows count as none, and fit_views then does nothing.
  return count == 1 ? found : nullptr;
}

Frame fit_frame(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t w = std::max(width, 1u);
  const std::uint64_t h = std::max(height, 1u);
  Frame frame;
  // Cross-multiplied in 64 bits to compare shapes without fractions. A 1920 by 1080 window gives
  // 860160 > 691200, so the full height is used, the width is 691424 / 448 = 1543 and x is 188. A
  // 600 by 800 window takes the other branch, with height 269120 / 640 = 420 and y = 190.
  if (w * kConsoleHeight > h * kConsoleWidth) {
    frame.height = static_cast<std::uint32_t>(h);
    frame.width = static_cast<std::uint32_t>(
        std::min(w, (h * kConsoleWidth + kConsoleHeight / 2) / kConsoleHeight));
    frame.x = static_cast<std::uint32_t>((w - frame.width) / 2);
  } else {
    frame.width = static_cast<std::uint32_t>(w);
    frame.height = static_cast<std::uint32_t>(
        std::min(h, (w * kConsoleHeight + kConsoleWidth / 2) / kConsoleWidth));
    frame.y = static_cast<std::uint32_t>((h - frame.height) / 2);
  }
  return frame;
}

std::uint32_t view_height(std::optional<ViewRows> rows, std::uint32_t frame_height) {
  const float fh = static_cast<float>(frame_height);
  if (rows && rows->height > 0) {
    const float a = static_cast<float>(rows->height);
    const float b = rows->margin_top + rows->margin_bottom;
    // The margins take their share of the frame: 448 rows with margins of 64 in total and a frame
    // height of 1080 leave 384 * 1080 / 448, rounded to 926.
    const float v = (a - b) * fh / a;
    if (std::isfinite(v)) return rounded_rows(v);
  }
  return rounded_rows(kDefaultViewShare * fh);
}

void fit_views(engine::World& world) {
  const engine::Window* window = single_primary_window(world);
  if (window == nullptr) return;
  const std::uint32_t w = std::max(window->physical_width(), 1u);
  const std::uint32_t h = std::max(window->physical_height(), 1u);
  const Frame frame = fit_frame(w, h);
  const bool wide = wide_view(world, frame, w);
  const std::uint32_t rows = view_height(camera_rows(world), frame.height);

  fit_follow_camera(
      world, engine::ViewportRect{wide ? 0u : frame.x, frame.y, wide ? w : frame.width, rows},
      wide);

  // The projection spans the whole window while 512 by 384 units keep covering the frame: at 1920
  // by 1080 the width grows to 512 * 1920 / 1543, about 637, and the height stays 384. fit_frame
  // returns sides of at least 1, so neither divisor is zero.
  const float hud_w = kHudWidth * static_cast<float>(w) / static_cast<float>(frame.width);
  const float hud_h = kHudHeight * static_cast<float>(h) / static_cast<float>(frame.height);
  for (auto [projection] : world.query<engine::Mut<engine::Projection>, engine::With<HudCamera>,
                                       engine::Without<FollowCamera>>()) {
    const auto* ortho = std::get_if<engine::FixedOrthographic>(&projection.read().kind);
    // Exact float equality is enough, since the same window size gives the same values. The test
    // goes through read(), and mutable access is taken only after it.
    if (ortho == nullptr || (ortho->width == hud_w && ortho->height == hud_h)) continue;
    auto& fixed = std::get<engine::FixedOrthographic>(projection->kind);
    fixed.width = hud_w;
    fixed.height = hud_h;
  }

  // Outside the wide view this stays 512, even where the projection itself is wider.
  const HudWidth hud_width{wide ? hud_w : kHudWidth};
  if (const HudWidth* current = world.get_resource<HudWidth>();
      current != nullptr && current->width != hud_width.width) {
    world.resource_mut<HudWidth>() = hud_width;
  }

  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  // The frame as fractions of the window: about 0.098, 0, 0.804 and 1 for 1920 by 1080.
  const client::render::Vec4 rect{
      static_cast<float>(frame.x) / fw, static_cast<float>(frame.y) / fh,
      static_cast<float>(frame.width) / fw, static_cast<float>(frame.height) / fh};
  const float wide_flag = wide ? 1.0f : 0.0f;
  for (auto [pass] : world.query<engine::Mut<client::render::DisplayToLinear>>()) {
    if (pass.read().frame == rect && pass.read().wide == wide_flag) continue;
    pass->frame = rect;
    pass->wide = wide_flag;
  }
}

}  // namespace zef::play
