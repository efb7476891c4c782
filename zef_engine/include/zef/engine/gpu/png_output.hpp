// Writing a GPU image to a PNG file: the image is read back, converted to
// 8-bit RGBA (see format.hpp) and encoded by the shared PNG module.
#pragma once

#include <cstdint>
#include <filesystem>

#include "zef/engine/gpu/device.hpp"

namespace zef::engine::gpu {

GpuResult<void> save_png(Device& device, const Image& image, const std::filesystem::path& path,
                         std::uint32_t mip = 0);

}  // namespace zef::engine::gpu
