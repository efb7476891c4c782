/*
 * Adds short forms on top of the device's full calls. The mip-only write builds a region with its
 * other fields at their defaults, and read_rgba8 converts what read_image returns, passing on an
 * error from either step.
 */
#include "zef/engine/gpu/device.hpp"

namespace zef::engine::gpu {

GpuResult<void> Device::write_image(const Image& image, std::uint32_t mip,
                                    std::span<const std::uint8_t> bytes) {
  return write_image(image, ImageRegion{.mip = mip}, bytes);
}

GpuResult<Rgba8Image> Device::read_rgba8(const Image& image, std::uint32_t mip,
                                         std::uint32_t layer) {
  auto data = read_image(image, mip, layer);
  if (!data) return std::unexpected(data.error());
  return format::to_rgba8(*data);
}

}  // namespace zef::engine::gpu
