// Golden images: a rendered frame against a reviewed PNG. A pixel differs
// when any channel is off by more than the bound; the frame matches when at
// most the given fraction of pixels differs. ZEF_UPDATE_GOLDENS=1 rewrites
// the PNG instead (review the new file by eye before committing it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "zef/base/image.hpp"

namespace zef::client::render::testing {

struct GoldenBounds {
  std::uint8_t channel = 2;
  double fraction = 0.001;
};

// Pixels whose channels differ by more than `channel`; a size mismatch
// counts every pixel.
std::uint64_t differing_pixels(const Rgba8Image& actual, const Rgba8Image& expected,
                               std::uint8_t channel);

::testing::AssertionResult matches_golden(const Rgba8Image& actual, std::string_view name,
                                          GoldenBounds bounds = {});

}  // namespace zef::client::render::testing
