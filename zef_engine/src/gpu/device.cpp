#include "zef/engine/gpu/device.hpp"

namespace zef::engine::gpu {

GpuResult<Rgba8Image> Device::read_rgba8(const Image& image, std::uint32_t mip) {
  auto data = read_image(image, mip);
  if (!data) return std::unexpected(data.error());
  return format::to_rgba8(*data);
}

}  // namespace zef::engine::gpu
