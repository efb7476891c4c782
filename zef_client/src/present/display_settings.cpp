/*
 * Carries the player's display settings over to the windows and cameras, and does so just on runs
 * where the Settings resource has changed. Values are compared before they are written, so a
 * window or camera that already matches is left untouched.
 */
#include "zef/client/present/display_settings.hpp"

#include <optional>
#include <variant>

#include "zef/client/settings/settings.hpp"
#include "zef/engine/platform/window.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/camera.hpp"

namespace zef::play {
namespace {

engine::WindowMode window_mode(bool fullscreen) {
  return fullscreen ? engine::WindowMode::borderless_fullscreen(engine::MonitorSelection::current())
                    : engine::WindowMode::windowed();
}

// A windowed window's monitor means nothing: only the kind is compared.
bool same_mode(const engine::WindowMode& a, const engine::WindowMode& b) {
  if (a.kind == engine::WindowMode::Kind::kWindowed) return b.kind == a.kind;
  return a == b;
}

}  // namespace

std::uint32_t camera_samples(const client::Settings& settings) {
  // Ambient occlusion and SMAA each rule out multisampling, whatever msaa asks for.
  if (settings.ambient_occlusion || settings.smaa) return 1;
  // Rounds the request down to a supported count: 6 gives 4, 16 gives 8, and 0 or 1 falls through
  // to 1.
  for (std::uint32_t count : {8u, 4u, 2u}) {
    if (settings.msaa >= count) return count;
  }
  return 1;
}

void apply_display_settings(engine::World& world) {
  if (!world.is_resource_changed<client::Settings>()) return;
  const client::Settings& settings = world.resource<client::Settings>();
  const engine::PresentMode present =
      settings.vsync ? engine::PresentMode::kAutoVsync : engine::PresentMode::kAutoNoVsync;
  const engine::WindowMode mode = window_mode(settings.fullscreen);
  // A frame queue of 0 becomes an empty optional, which leaves the latency unset instead of asking
  // for zero frames.
  const std::optional<std::uint32_t> latency =
      settings.frame_queue == 0 ? std::nullopt : std::optional(settings.frame_queue);
  for (auto [window] : world.query<engine::Mut<engine::Window>>()) {
    const engine::Window& now = window.read();
    if (now.present_mode != present) window->present_mode = present;
    if (!same_mode(mode, now.mode)) window->mode = mode;
    if (now.desired_maximum_frame_latency != latency) {
      window->desired_maximum_frame_latency = latency;
    }
  }

  const std::uint32_t samples = camera_samples(settings);
  for (auto [camera] : world.query<engine::Mut<engine::Camera>>()) {
    // Cameras that render into an image keep their own sample count.
    if (std::holds_alternative<engine::ImageTarget>(camera.read().target)) continue;
    if (camera.read().sample_count != samples) camera->sample_count = samples;
  }
}

}  // namespace zef::play
