/*
 * Reads one mip level back as RGBA8 and writes it as a PNG. If the read fails nothing is written,
 * and a PNG error is returned as a GpuError.
 */
#include "zef/engine/gpu/png_output.hpp"

#include "zef/base/png.hpp"

namespace zef::engine::gpu {

GpuResult<void> save_png(Device& device, const Image& image, const std::filesystem::path& path,
                         std::uint32_t mip) {
  auto pixels = device.read_rgba8(image, mip);
  if (!pixels) return std::unexpected(pixels.error());
  if (auto written = png::write_file(path, *pixels); !written) {
    return std::unexpected(GpuError{written.error().display()});
  }
  return {};
}

}  // namespace zef::engine::gpu
