/*
 * Compares a rendered frame with a stored PNG and reports the result as a gtest assertion. The
 * matcher either overwrites the PNG and succeeds without comparing anything, or reads it, has the
 * pixel counter tally the mismatches and weighs that tally against the allowed fraction.
 */
#include "golden_image.hpp"

#include <cstdlib>
#include <filesystem>

#include "zef/base/png.hpp"

namespace zef::client::render::testing {

std::uint64_t differing_pixels(const Rgba8Image& actual, const Rgba8Image& expected,
                               std::uint8_t channel) {
  const std::uint64_t count = std::uint64_t{actual.width} * actual.height;
  if (actual.width != expected.width || actual.height != expected.height ||
      actual.pixels.size() != expected.pixels.size()) {
    // At least 1, so that an empty frame against a non-empty golden still counts as a difference.
    return std::max<std::uint64_t>(count, 1);
  }
  std::uint64_t differing = 0;
  for (std::size_t i = 0; i + 3 < actual.pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) {
      const int delta = std::abs(int{actual.pixels[i + c]} - int{expected.pixels[i + c]});
      if (delta > channel) {
        ++differing;
        // One channel over the bound is enough; stopping here counts the pixel once, however many
        // channels are off.
        break;
      }
    }
  }
  return differing;
}

::testing::AssertionResult matches_golden(const Rgba8Image& actual, std::string_view name,
                                          GoldenBounds bounds) {
  const std::filesystem::path path =
      std::filesystem::path(ZEF_CLIENT_GOLDENS) / (std::string(name) + ".png");
  const char* update = std::getenv("ZEF_UPDATE_GOLDENS");
  // Just the exact text "1" rewrites; "0" or an empty value still compares.
  if (update != nullptr && std::string_view(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    if (auto written = png::write_file(path, actual); !written) {
      return ::testing::AssertionFailure() << "writing " << path << " failed";
    }
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  const auto expected = png::read_file(path);
  if (!expected) {
    return ::testing::AssertionFailure()
           << "no golden " << path << " (run with ZEF_UPDATE_GOLDENS=1 to write it)";
  }
  const std::uint64_t differing = differing_pixels(actual, *expected, bounds.channel);
  const std::uint64_t total =
      std::max<std::uint64_t>(std::uint64_t{actual.width} * actual.height, 1);
  // The bound is inclusive: at the default 0.001 a 640 x 448 frame allows 286.72 pixels, so 286
  // pass and 287 fail.
  if (static_cast<double>(differing) <= bounds.fraction * static_cast<double>(total)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << differing << " of " << total << " pixels of " << name
                                       << " differ by more than " << int{bounds.channel};
}

}  // namespace zef::client::render::testing
