/*
 * Keeps screenshot requests from the moment they are made until their callbacks have run. Requests
 * wait in pending_ until the presenting code asks wanted(), removes them with take() and hands the
 * image to deliver(). run_delivered() later calls the callbacks with the world.
 */
#include "zef/engine/platform/screenshot.hpp"

#include <utility>

#include <fmt/format.h>

#include "zef/base/png.hpp"

namespace zef::engine {

void Screenshots::capture(Entity window, ScreenshotCallback on_captured) {
  pending_.push_back(Request{window, std::move(on_captured)});
}

void Screenshots::capture_primary_window(ScreenshotCallback on_captured) {
  // A null entity stands for the primary window, whichever entity that is when the frame is
  // presented.
  pending_.push_back(Request{Entity{}, std::move(on_captured)});
}

bool Screenshots::wanted(Entity window, bool primary) const {
  for (const Request& r : pending_) {
    if (r.window == window || (primary && r.window.is_null())) return true;
  }
  return false;
}

std::vector<ScreenshotCallback> Screenshots::take(Entity window, bool primary) {
  std::vector<ScreenshotCallback> taken;
  // Uses the same test as wanted(). The callback is moved out just before its request is erased,
  // and requests for other windows stay pending.
  std::erase_if(pending_, [&](Request& r) {
    if (r.window != window && !(primary && r.window.is_null())) return false;
    taken.push_back(std::move(r.callback));
    return true;
  });
  return taken;
}

void Screenshots::deliver(std::vector<ScreenshotCallback> callbacks, Rgba8Image image) {
  if (callbacks.empty()) return;
  delivered_.push_back(Delivery{std::move(callbacks), std::move(image)});
}

void Screenshots::run_delivered(World& world) {
  ResourceBox<Screenshots>* box = world.find_resource<Screenshots>();
  if (box == nullptr || box->value.delivered_.empty()) return;
  Screenshots* self = &box->value;
  // Taken out first: a callback may reach this resource through the world.
  std::vector<Delivery> deliveries = std::move(self->delivered_);
  self->delivered_.clear();
  // Works on the local list only, so an image delivered by a callback waits for the next run.
  for (Delivery& d : deliveries) {
    for (ScreenshotCallback& callback : d.callbacks) callback(world, d.image);
  }
}

namespace screenshot {

ScreenshotCallback save_to_disk(std::filesystem::path path) {
  // The path is moved into the callback, which runs long after this function has returned. A
  // failed write only warns.
  return [path = std::move(path)](World& world, const Rgba8Image& image) {
    if (auto written = png::write_file(path, image); !written) {
      world.warn(
          fmt::format("screenshot not saved to {}: {}", path.string(), written.error().display()));
    }
  };
}

}  // namespace screenshot
}  // namespace zef::engine
