// An 8-bit RGBA image: the form in which decoded textures, screenshots and
// PNG files are passed between the libraries.
#pragma once

#include <cstdint>
#include <vector>

namespace zef {

struct Rgba8Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // width x height pixels of four bytes R, G, B, A; rows from top to bottom.
  std::vector<std::uint8_t> pixels;

  bool operator==(const Rgba8Image&) const = default;
};

}  // namespace zef
