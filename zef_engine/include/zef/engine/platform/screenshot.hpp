// Screenshots of windows.
//
// A program asks the Screenshots resource for a capture of a window (usually
// the primary one) with a callback. Whoever presents that window's frames
// hands over the next image it presents (screenshot::present does this for
// the GPU layer's swapchain); the callback runs with the pixels at the start
// of a later frame, in the First stage after the platform's events. A capture
// whose presentation fails is dropped. WindowPlugin inserts the resource and
// runs the callbacks.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "zef/base/image.hpp"
#include "zef/engine/entity.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

using ScreenshotCallback = std::move_only_function<void(World&, const Rgba8Image&)>;

class Screenshots {
 public:
  // Captures the next frame presented to the window.
  void capture(Entity window, ScreenshotCallback on_captured);
  // Captures the next frame presented to the primary window, whichever
  // entity that is when it is presented.
  void capture_primary_window(ScreenshotCallback on_captured);

  // For the presenter of `window` (primary or not): whether a capture waits.
  bool wanted(Entity window, bool primary) const;
  // For the presenter: takes the callbacks that wait for this window.
  std::vector<ScreenshotCallback> take(Entity window, bool primary);
  // For the presenter: the image captured for the callbacks it took.
  void deliver(std::vector<ScreenshotCallback> callbacks, Rgba8Image image);

  // Runs the callbacks of the delivered images, oldest first; callbacks may
  // ask for further captures.
  static void run_delivered(World& world);

 private:
  struct Request {
    Entity window;  // null: the primary window
    ScreenshotCallback callback;
  };
  struct Delivery {
    std::vector<ScreenshotCallback> callbacks;
    Rgba8Image image;
  };

  std::vector<Request> pending_;
  std::vector<Delivery> delivered_;
};

namespace screenshot {

// A callback that writes the image as a PNG file, replacing any file there.
// A failed write is reported as a warning of the world.
ScreenshotCallback save_to_disk(std::filesystem::path path);

}  // namespace screenshot
}  // namespace zef::engine
