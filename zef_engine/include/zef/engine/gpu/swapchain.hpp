// Presenting to a window: the swapchain of a device created with a window.
//
// Each frame: acquire (which also starts the device's next frame), record
// into the frame's image, then present the command list. The swapchain is
// rebuilt when the window's size changes or the surface reports it out of
// date. A present mode the surface lacks falls back as choose_present_mode
// says.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "zef/base/image.hpp"
#include "zef/engine/gpu/command_list.hpp"
#include "zef/engine/gpu/error.hpp"
#include "zef/engine/gpu/format.hpp"
#include "zef/engine/gpu/resources.hpp"

namespace zef::engine::gpu {

enum class PresentMode : std::uint8_t { Fifo, Mailbox, Immediate };

// The mode used on a surface that offers `available`: `wanted` when offered;
// for Immediate, else Mailbox, the other mode without vertical sync; else
// Fifo, which every surface has.
PresentMode choose_present_mode(PresentMode wanted, std::span<const PresentMode> available);

struct SwapchainDesc {
  PresentMode present_mode = PresentMode::Fifo;
  // An sRGB surface encodes the linear values written to it.
  bool srgb = true;
};

struct SwapchainFrame {
  // A colour attachment of the surface's format and size.
  std::shared_ptr<Image> image{};
};

class Swapchain {
 public:
  virtual ~Swapchain() = default;
  Swapchain(const Swapchain&) = delete;
  Swapchain& operator=(const Swapchain&) = delete;

  // No frame (nullopt) while the window has no drawable area (minimised).
  virtual GpuResult<std::optional<SwapchainFrame>> acquire() = 0;
  // Submits the commands and shows the acquired image.
  virtual GpuResult<void> present(std::unique_ptr<CommandList> commands) = 0;
  // As present, and returns the image's pixels as they were shown.
  virtual GpuResult<Rgba8Image> present_and_capture(std::unique_ptr<CommandList> commands) = 0;

  virtual PresentMode present_mode() const = 0;
  virtual Format format() const = 0;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;

 protected:
  Swapchain() = default;
};

}  // namespace zef::engine::gpu
