// The game window: its title, size, presentation and mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zef/client/settings/settings.hpp"
#include "zef/engine/platform/window.hpp"

namespace zef::play {

inline constexpr std::uint32_t kDefaultWindowWidth = 1280;
inline constexpr std::uint32_t kDefaultWindowHeight = 896;

// "WIDTHxHEIGHT": split at the first lower-case "x", each side unsigned
// decimal digits (one optional leading "+") that fit in 32 bits. A zero
// dimension is refused too, since no swapchain can be made for it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_window_size(std::string_view text);

// The primary window: the game's title, the size of `zef_window` (the
// ZEF_WINDOW value) when it parses, else 1280 x 896, in logical pixels at
// scale 1; vsync, borderless full screen on the current monitor and the
// frame latency from the settings.
engine::Window primary_window(const client::Settings& settings,
                              const std::optional<std::string>& zef_window);

}  // namespace zef::play
