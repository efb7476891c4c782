// The overlay texts: the settings overlay's options panel, the network
// pages' text and the frame-rate line with the waiting text, drawn by the
// overlay camera over the game. Each value is written only when it differs.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "zef/engine/world.hpp"

namespace zef::play {

inline constexpr std::size_t kFrameTimeCount = 60;
inline constexpr std::size_t kNetPageColumns = 57;  // a wrapped line stays below this

// The overlay's area in logical units: the window's pixels fitted to the
// console's 640 x 448, divided by the scale (at least 0.1).
std::array<float, 2> overlay_area(std::uint32_t width, std::uint32_t height, float scale);

// Greedy word wrap below kNetPageColumns characters; source lines stay apart.
std::string wrap_page_text(std::string_view text);

// The frame-rate line of the frame times (seconds), or "" without them.
std::string frame_rate_line(const std::deque<float>& times);

// The system's state between frames.
struct OverlayClock {
  std::deque<float> frame_times;  // oldest first
};

// One run of the system (last of the update chain) at time `now`.
void update_overlay(engine::World& world, OverlayClock& clock,
                    std::chrono::steady_clock::time_point now);

}  // namespace zef::play
