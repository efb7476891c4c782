/*
 * Builds the description of the main window from the saved settings and an optional size text. A
 * size that does not parse is ignored as a whole, leaving the default width and height.
 */
#include "zef/client/app/window.hpp"

#include <limits>

#include "zef/client/start/entry.hpp"
#include "zef/client/hd/hd_check.hpp"

namespace zef::play {
namespace {

// Zero and values above 32 bits are refused, so the cast below cannot cut a number short.
std::optional<std::uint32_t> dimension(std::string_view text) {
  const auto value = parse_limit(text);
  if (!value || *value == 0 || *value > std::numeric_limits<std::uint32_t>::max()) return {};
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

// "1280x720" gives {1280, 720}, while "1280" and "0x720" give nothing. The split is at the first
// lower-case 'x'.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_window_size(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return {};
  const auto width = dimension(text.substr(0, x));
  const auto height = dimension(text.substr(x + 1));
  if (!width || !height) return {};
  return std::pair{*width, *height};
}

engine::Window primary_window(const client::Settings& settings,
                              const std::optional<std::string>& zef_window) {
  engine::Window window;
  window.title = std::string(kGameTitle);
  window.width = kDefaultWindowWidth;
  window.height = kDefaultWindowHeight;
  if (zef_window) {
    if (const auto size = parse_window_size(*zef_window)) {
      window.width = size->first;
      window.height = size->second;
    }
  }
  window.scale_factor = 1.0f;
  window.present_mode =
      settings.vsync ? engine::PresentMode::kAutoVsync : engine::PresentMode::kAutoNoVsync;
  window.mode = settings.fullscreen
                    ? engine::WindowMode::borderless_fullscreen(engine::MonitorSelection::current())
                    : engine::WindowMode::windowed();
  // The frame queue setting passes through unchanged, without a range check here.
  window.desired_maximum_frame_latency = settings.frame_queue;
  return window;
}

}  // namespace zef::play
