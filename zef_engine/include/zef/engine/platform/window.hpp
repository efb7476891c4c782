// Windows: a window is an entity with a Window component; the application's
// main window also carries PrimaryWindow.
//
// The Window component is both the request and the live state: the platform
// opens a native window for it, applies later changes of title, size and
// mode, and writes back the size when the user resizes the window. The
// present mode and the frame latency are read by the GPU layer when it
// builds the window's swapchain. A close request (the window's close button,
// or the system asking the program to quit) arrives as a WindowCloseRequested
// message; the window stays open until its Window component is removed or
// its entity despawned.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "zef/engine/entity.hpp"

namespace zef::engine {

// How frames are shown: with vertical sync (no tearing; the GPU layer picks
// the best synchronised mode the surface has) or without (lowest latency).
enum class PresentMode : std::uint8_t { kAutoVsync, kAutoNoVsync };

// The monitor that a full-screen window covers.
struct MonitorSelection {
  enum class Kind : std::uint8_t { kCurrent, kPrimary, kIndex };

  // The monitor the window is on now.
  static constexpr MonitorSelection current() { return {Kind::kCurrent, 0}; }
  static constexpr MonitorSelection primary() { return {Kind::kPrimary, 0}; }
  // The monitor of that number (0 is the system's first); one that does not
  // exist gives the current monitor.
  static constexpr MonitorSelection at(std::uint32_t index) { return {Kind::kIndex, index}; }

  Kind kind = Kind::kCurrent;
  std::uint32_t index = 0;

  bool operator==(const MonitorSelection&) const = default;
};

struct WindowMode {
  enum class Kind : std::uint8_t {
    kWindowed,
    // A borderless window covering the monitor at the desktop's resolution.
    kBorderlessFullscreen,
    // Exclusive full screen at the monitor's desktop resolution.
    kFullscreen,
  };

  static constexpr WindowMode windowed() { return {Kind::kWindowed, {}}; }
  static constexpr WindowMode borderless_fullscreen(
      MonitorSelection monitor = MonitorSelection::current()) {
    return {Kind::kBorderlessFullscreen, monitor};
  }
  static constexpr WindowMode fullscreen(MonitorSelection monitor = MonitorSelection::current()) {
    return {Kind::kFullscreen, monitor};
  }

  Kind kind = Kind::kWindowed;
  // Ignored for windowed mode.
  MonitorSelection monitor{};

  bool operator==(const WindowMode&) const = default;
};

// A window (component).
struct Window {
  std::string title = "zef";
  // The drawable area in logical pixels; the native window has
  // width x scale_factor by height x scale_factor physical pixels.
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  float scale_factor = 1.0f;
  WindowMode mode{};
  PresentMode present_mode = PresentMode::kAutoVsync;
  // How many frames the presentation may queue ahead of the screen; none
  // leaves it to the GPU layer.
  std::optional<std::uint32_t> desired_maximum_frame_latency;
  bool resizable = true;

  std::uint32_t physical_width() const { return physical(width); }
  std::uint32_t physical_height() const { return physical(height); }

  bool operator==(const Window&) const = default;

 private:
  std::uint32_t physical(std::uint32_t logical) const {
    double pixels = std::round(static_cast<double>(logical) * static_cast<double>(scale_factor));
    if (!(pixels >= 1.0)) return 1;  // also for a scale that is not a number
    return pixels > 16384.0 ? 16384u : static_cast<std::uint32_t>(pixels);
  }
};

// A rectangle of the desktop in its own pixels (x right, y down).
struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const ScreenRect&) const = default;
};

// Where a windowed window of `width` x `height` pixels opens on a display
// whose usable area (the desktop less its panels) is `usable`: at that size
// when it fits, else at the largest size of the same shape that does (never
// below 1 x 1); centred in the area either way. An empty area leaves the size
// as asked and the window at the area's corner.
ScreenRect fit_window(std::uint32_t width, std::uint32_t height, ScreenRect usable);

// Marks the application's main window (component).
struct PrimaryWindow {};

// The user or the system asked to close a window (message).
struct WindowCloseRequested {
  Entity window;

  bool operator==(const WindowCloseRequested&) const = default;
};

}  // namespace zef::engine
