/*
 * Checks which button prompts a gamepad gets and how PlayStation face-button textures are redrawn
 * with Xbox letters. The texture tests build RGBA buffers in memory, pass them to
 * restyle_button_glyph() and read the returned image pixel by pixel. The green A is judged twice:
 * against distances worked out here from its strokes, then against a stored PNG.
 */
#include "zef/client/settings/glyphs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zef/base/png.hpp"

namespace zef::client::glyphs {
namespace {

namespace fs = std::filesystem;

// True stands for the Xbox prompts. Vendor 0x054C is enough for the PlayStation ones, and so is a
// telling name, even beside vendor 0x045E. "PS4 Controller" counts but "PS 4 pad" does not. With
// neither sign the answer is Xbox.
TEST(PromptStyleForPad, VendorAndNameTable) {
  struct Case {
    std::optional<std::uint16_t> vendor;
    const char* name;
    bool xbox;
  };
  const Case cases[] = {
      {0x054C, "Wireless Controller", false},
      {0x045E, "DUALSENSE Wireless Controller", false},
      {std::nullopt, "PS4 Controller", false},
      {0x2DC8, "8BitDo PlayStation-style pad", false},
      {std::nullopt, "Sony Interactive DualShock", false},
      {0x045E, "Xbox Wireless Controller", true},
      {0x057E, "Pro Controller", true},
      {0x054D, "Generic pad", true},
      {std::nullopt, "", true},
      {std::nullopt, "PS 4 pad", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prompt_style_for_pad(c.vendor, c.name), c.xbox) << c.name;
  }
}

std::vector<std::uint8_t> filled(std::uint32_t width, std::uint32_t height,
                                 std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> pixels;
  // The product is taken in 64 bits because two 32-bit sides can overflow a 32-bit count.
  for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
    pixels.insert(pixels.end(), rgba.begin(), rgba.end());
  }
  return pixels;
}

TEST(RestyleButtonGlyph, NamesAndSizes) {
  const auto face = filled(32, 32, {255, 255, 255, 255});
  const auto x = restyle_button_glyph("BUTTON_X", 32, 32, face);
  ASSERT_TRUE(x);
  EXPECT_EQ(restyle_button_glyph("button_x", 32, 32, face), x);
  EXPECT_TRUE(restyle_button_glyph("Button_Tri", 32, 32, face));
  EXPECT_TRUE(restyle_button_glyph("BUTTON_SQ", 32, 32, face));
  EXPECT_TRUE(restyle_button_glyph("button_o", 32, 32, face));
  // The whole name has to match: a suffix as in BUTTON_X2 or a leading space is refused.
  for (const char* other : {"BUTTON_START", "BUTTON_L1", "BUTTON_X2", " BUTTON_X", ""}) {
    EXPECT_FALSE(restyle_button_glyph(other, 32, 32, face)) << other;
  }
  // A palette image: one byte a pixel.
  const std::vector<std::uint8_t> indexed(32 * 32, 1);
  EXPECT_FALSE(restyle_button_glyph("BUTTON_X", 32, 32, indexed));
  std::vector<std::uint8_t> one_more = face;
  one_more.push_back(0);
  EXPECT_FALSE(restyle_button_glyph("BUTTON_X", 32, 32, one_more));
  // An empty buffer is the right length for a zero side, so the refusal has to come from the size
  // itself.
  EXPECT_FALSE(restyle_button_glyph("BUTTON_X", 0, 32, {}));
  EXPECT_FALSE(restyle_button_glyph("BUTTON_X", 32, 0, {}));
}

// Distance from a point to a segment, in grid units.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  // t is the nearest point as a fraction of the segment, clamped so that points beyond an end
  // measure to that end. For (5, 1) and the segment (0, 0) to (3, 0), t = 15 / 9 becomes 1 and the
  // distance is hypot(2, 1), about 2.24. The ends must differ, or this divides by zero.
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A 32 x 32 button whose face is opaque, framed by a ring of lower alpha and
// a dimmer pixel on the letter's apex.
std::vector<std::uint8_t> button_x_fixture() {
  auto pixels = filled(32, 32, {240, 240, 240, 255});
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      if (x < 2 || y < 2 || x >= 30 || y >= 30) {
        const std::size_t at = (y * 32 + x) * 4;
        pixels[at] = static_cast<std::uint8_t>(x * 8);
        pixels[at + 1] = 20;
        pixels[at + 2] = static_cast<std::uint8_t>(y * 8);
        pixels[at + 3] = static_cast<std::uint8_t>(100 + x);
      }
    }
  }
  // Pixel (16, 9) lies under the letter's strokes, but its alpha of 254 is one short of the face's
  // 255, so it must come back unpainted.
  const std::size_t apex = (9 * 32 + 16) * 4;
  pixels[apex] = 7;
  pixels[apex + 3] = 254;
  return pixels;
}

TEST(RestyleButtonGlyph, GreenAOnTheOpaqueFace) {
  const auto pixels = button_x_fixture();
  const auto out = restyle_button_glyph("BUTTON_X", 32, 32, pixels);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->width, 32u);
  ASSERT_EQ(out->height, 32u);
  // The pixel lambda below indexes without checks, so a wrong size has to stop the test here.
  ASSERT_EQ(out->pixels.size(), pixels.size());

  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (y * 32 + x) * 4;
    return std::array<std::uint8_t, 4>{out->pixels[at], out->pixels[at + 1], out->pixels[at + 2],
                                       out->pixels[at + 3]};
  };
  using Px = std::array<std::uint8_t, 4>;
  const Px green{48, 200, 48, 255};
  const Px black{0, 0, 0, 255};
  // The strokes' ends and the crossbar.
  EXPECT_EQ(pixel(16, 8), green);
  EXPECT_EQ(pixel(9, 23), green);
  EXPECT_EQ(pixel(22, 23), green);
  EXPECT_EQ(pixel(16, 19), green);

  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const std::size_t at = (y * 32 + x) * 4;
      const Px got = pixel(x, y);
      if (pixels[at + 3] != 255) {
        EXPECT_EQ(got, (Px{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]}))
            << x << "," << y;
        continue;
      }
      // Every repainted pixel is the letter colour scaled by one coverage.
      bool one_coverage = false;
      // n / 16 is the coverage, and adding 8 rounds to the nearest value: n = 8 gives (24, 100,
      // 24).
      for (unsigned n = 0; n <= 16; ++n) {
        one_coverage |= got == Px{std::uint8_t((n * 48 + 8) / 16), std::uint8_t((n * 200 + 8) / 16),
                                  std::uint8_t((n * 48 + 8) / 16), 255};
      }
      EXPECT_TRUE(one_coverage) << x << "," << y;
      // The samples lie within 0.54 of the pixel's centre.
      const double cx = x + 0.5;
      const double cy = y + 0.5;
      const double distance = std::min({segment_distance(cx, cy, 16, 8, 9.75, 24),
                                        segment_distance(cx, cy, 16, 8, 22.25, 24),
                                        segment_distance(cx, cy, 11.6, 19.25, 20.4, 19.25)});
      // A centre within 0.5 keeps the samples within 1.04 of a stroke's centre line, and one at
      // 2.0 or more keeps them at least 1.46 away. In between the pixel may be partly covered, so
      // only the colour rule above applies.
      if (distance <= 0.5) {
        EXPECT_EQ(got, green) << x << "," << y;
      } else if (distance >= 2.0) {
        EXPECT_EQ(got, black) << x << "," << y;
      }
    }
  }

  // The picture itself, for review. ZEF_UPDATE_GOLDEN=1 rewrites it.
  const fs::path golden = fs::path(ZEF_CLIENT_TEST_DATA) / "button_x_restyled.png";
  // Only the variable's presence is tested, so a value of 0 rewrites the picture too.
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(png::write_file(golden, *out));
    GTEST_SKIP() << "rewrote " << golden;
  }
  const auto expected = png::read_file(golden);
  ASSERT_TRUE(expected) << golden;
  EXPECT_EQ(*out, *expected);
}

TEST(RestyleButtonGlyph, ArcsOfTheBCoverOnlyTheirHalfTurn) {
  // 64 x 32: two texels a grid unit across.
  const auto out = restyle_button_glyph("BUTTON_O", 64, 32, filled(64, 32, {1, 2, 3, 200}));
  ASSERT_TRUE(out);
  // Column 40 has its centre at 40.5 / 2 = 20.25 grid units. The input alpha is 200 throughout, so
  // a face need not be at 255 to be repainted, and the result keeps its alpha.
  const auto rgb = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (y * 64 + x) * 4;
    return std::array<std::uint8_t, 4>{out->pixels[at], out->pixels[at + 1], out->pixels[at + 2],
                                       out->pixels[at + 3]};
  };
  const std::array<std::uint8_t, 4> red{224, 48, 32, 200};
  const std::array<std::uint8_t, 4> black{0, 0, 0, 200};
  EXPECT_EQ(rgb(40, 11), red);    // the upper bowl's rightmost point (20.25, 11.75)
  EXPECT_EQ(rgb(33, 11), black);  // its centre
  // On the circle but left of the centre, where the half turn does not go.
  EXPECT_EQ(rgb(27, 11), black);
  EXPECT_EQ(rgb(22, 16), red);  // the upright stroke at x = 11
}

}  // namespace
}  // namespace zef::client::glyphs
