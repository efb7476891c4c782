// The conversion of decoded pictures to RGBA, on the movie thread. This file
// is built with -O3 so that the pixel loop is vectorised.
#include "zef/client/movie/movie.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zef/base/fault.hpp"

namespace zef::client::movie {
namespace {

static_assert(std::endian::native == std::endian::little, "packed pixels are stored as in memory");

// The colour terms of one row of chroma samples, each written for both
// pixels it covers: ((cr * 204) >> 6) + 1 and so on, the + 1 being the
// half-step rounding of the final halving.
struct ChromaTerms {
  std::vector<std::int32_t> red, green, blue;

  explicit ChromaTerms(std::size_t width) : red(width), green(width), blue(width) {}

  void fill(const std::uint8_t* cb, const std::uint8_t* cr, std::size_t chroma_width) {
    for (std::size_t c = 0; c < chroma_width; ++c) {
      const std::int32_t c_r = cr[c] - 128;
      const std::int32_t c_b = cb[c] - 128;
      const std::int32_t r = ((c_r * 204) >> 6) + 1;
      const std::int32_t g = ((c_r * -104) >> 6) + ((c_b * -50) >> 6) + 1;
      const std::int32_t b = ((c_b * 258) >> 6) + 1;
      red[2 * c] = red[2 * c + 1] = r;
      green[2 * c] = green[2 * c + 1] = g;
      blue[2 * c] = blue[2 * c + 1] = b;
    }
  }
};

// One row of pixels, packed R, G, B, A from the lowest byte up; written so
// that the compiler vectorises it.
void convert_row(const std::uint8_t* luma, const ChromaTerms& t, std::size_t width,
                 std::uint32_t* out) {
  const std::int32_t* red = t.red.data();
  const std::int32_t* green = t.green.data();
  const std::int32_t* blue = t.blue.data();
  for (std::size_t x = 0; x < width; ++x) {
    const std::int32_t yy = (std::max<std::int32_t>(luma[x], 16) * 149 - 2384) >> 6;
    const std::int32_t r = std::clamp((yy + red[x]) >> 1, 0, 255);
    const std::int32_t g = std::clamp((yy + green[x]) >> 1, 0, 255);
    const std::int32_t b = std::clamp((yy + blue[x]) >> 1, 0, 255);
    out[x] = static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
             static_cast<std::uint32_t>(b) << 16 | 0xFF000000U;
  }
}

}  // namespace

Picture picture_to_rgba(const formats::VideoFrame& f) {
  const std::uint64_t chroma_width = f.width / 2;
  ZEF_ASSERT(f.width % 2 == 0 && f.height % 2 == 0 && f.y.size() == f.width * f.height &&
                 f.cb.size() == chroma_width * (f.height / 2) && f.cr.size() == f.cb.size(),
             "a picture to convert has even sizes and whole planes");
  const auto width = static_cast<std::size_t>(f.width);
  ChromaTerms terms(width);
  std::vector<std::uint32_t> row(width);
  Picture out{f.width, f.height, std::vector<std::uint8_t>(width * f.height * 4)};
  for (std::uint64_t y = 0; y < f.height; ++y) {
    if (y % 2 == 0) {
      const std::uint64_t c = (y / 2) * chroma_width;
      terms.fill(f.cb.data() + c, f.cr.data() + c, chroma_width);
    }
    convert_row(f.y.data() + y * width, terms, width, row.data());
    std::memcpy(out.rgba.data() + y * width * 4, row.data(), width * 4);
  }
  return out;
}

}  // namespace zef::client::movie
