#include "zef/engine/render/smaa.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace zef::engine::smaa {
namespace {

TEST(SmaaArea, RevectorisedLineCoverage) {
  using enum Crossing;
  const struct {
    Crossing start, end;
    std::uint32_t before, after;
    float second, first;
  } cases[] = {
      // Straight runs and crossings on both sides: no slope.
      {None, None, 3, 5, 0.0f, 0.0f},
      {Both, Both, 0, 0, 0.0f, 0.0f},
      {Both, None, 0, 4, 0.0f, 0.0f},
      // One-pixel step: the line crosses the edge at the pixel's middle.
      {Second, First, 0, 0, 0.125f, 0.125f},
      {First, Second, 0, 0, 0.125f, 0.125f},
      // L: the half at the crossing end only.
      {First, None, 0, 1, 0.0f, 0.25f},
      {First, None, 1, 0, 0.0f, 0.0f},
      {None, Second, 1, 0, 0.25f, 0.0f},
      // Z over four pixels: a quarter of the slope a pixel.
      {First, Second, 0, 3, 0.0f, 0.375f},
      {First, Second, 1, 2, 0.0f, 0.125f},
      {First, Second, 3, 0, 0.375f, 0.0f},
      // Odd length: the middle pixel has a sliver on each side.
      {First, Second, 1, 1, 1.0f / 24.0f, 1.0f / 24.0f},
      // U: both halves on one side.
      {Second, Second, 0, 0, 0.25f, 0.0f},
      {First, First, 2, 2, 0.0f, 0.05f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.start) << " " << static_cast<int>(c.end)
                                    << " " << c.before << " " << c.after);
    const auto weights = area(c.start, c.end, c.before, c.after);
    EXPECT_NEAR(weights[0], c.second, 1e-6);
    EXPECT_NEAR(weights[1], c.first, 1e-6);
  }
}

TEST(SmaaArea, TextureCellsByStartAndEndCrossing) {
  const gpu::ImageData texture = area_texture();
  ASSERT_EQ(texture.format, gpu::Format::Rg8Unorm);
  ASSERT_EQ(texture.width, 4 * kAreaCell);
  ASSERT_EQ(texture.height, 4 * kAreaCell);
  ASSERT_EQ(texture.bytes.size(), std::size_t{texture.width} * texture.height * 2);
  using Bytes = std::pair<std::uint8_t, std::uint8_t>;
  auto texel = [&](Crossing start, Crossing end, std::uint32_t before, std::uint32_t after) {
    const std::size_t x = static_cast<std::size_t>(start) * kAreaCell + before;
    const std::size_t y = static_cast<std::size_t>(end) * kAreaCell + after;
    const std::size_t at = (y * texture.width + x) * 2;
    return Bytes{texture.bytes[at], texture.bytes[at + 1]};
  };
  EXPECT_EQ(texel(Crossing::First, Crossing::None, 0, 1), Bytes(0, 64));
  EXPECT_EQ(texel(Crossing::None, Crossing::Second, 1, 0), Bytes(64, 0));
  EXPECT_EQ(texel(Crossing::Second, Crossing::First, 0, 0), Bytes(32, 32));
  EXPECT_EQ(texel(Crossing::None, Crossing::None, 7, 9), Bytes(0, 0));
  // The longest run: its first pixel, beside the crossing.
  const auto longest = texel(Crossing::First, Crossing::None, 0, kMaxDistance);
  EXPECT_EQ(longest.first, 0);
  EXPECT_EQ(longest.second, 126);  // (0.5 + 0.5 (1 - 1 / 32.5)) / 2 of 255
}

TEST(SmaaDiagonalArea, StaircaseCoverage) {
  using enum Crossing;
  const struct {
    Crossing start, end;
    std::uint32_t before, after;
    float own, above;
  } cases[] = {
      // The centre line through the edges' middles: a corner of an eighth.
      {None, None, 3, 5, 0.125f, 0.125f},
      {None, None, 4, 0, 0.125f, 0.125f},
      {Both, Both, 0, 1, 0.125f, 0.125f},
      // One pair, flatter before and steeper after: the line bends up from
      // its middle to half a step at two pairs' distance either way.
      {First, First, 0, 0, 0.1f, 0.3f},
      // Steeper at both ends: a straight line a third of a step down per
      // pixel along the staircase, through the middle of the pixel's top.
      {Second, First, 0, 0, 0.25f, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.start) << " " << static_cast<int>(c.end)
                                    << " " << c.before << " " << c.after);
    const auto weights = diagonal_area(c.start, c.end, c.before, c.after);
    EXPECT_NEAR(weights[0], c.own, 1e-6);
    EXPECT_NEAR(weights[1], c.above, 1e-6);
  }
}

// A run that turns flatter at its end has its line moving down towards the
// end: its pixels there take more from above, the pixels above less.
TEST(SmaaDiagonalArea, FlatterEndMovesTheLineDown) {
  constexpr std::uint32_t kPairs = 8;
  std::array<float, 2> last = diagonal_area(Crossing::None, Crossing::Second, 2, kPairs - 3);
  EXPECT_NEAR(last[0], 0.125f, 1e-6);
  EXPECT_NEAR(last[1], 0.125f, 1e-6);
  for (std::uint32_t before = kPairs / 2; before < kPairs; ++before) {
    SCOPED_TRACE(before);
    const auto weights =
        diagonal_area(Crossing::None, Crossing::Second, before, kPairs - 1 - before);
    EXPECT_GT(weights[0], last[0]);
    EXPECT_LT(weights[1], last[1]);
    last = weights;
  }
  EXPECT_GT(last[0], 0.25f);
}

TEST(SmaaDiagonalArea, TextureCellsByStartAndEnd) {
  const gpu::ImageData texture = diagonal_area_texture();
  ASSERT_EQ(texture.format, gpu::Format::Rg8Unorm);
  ASSERT_EQ(texture.width, 4 * kDiagonalCell);
  ASSERT_EQ(texture.height, 4 * kDiagonalCell);
  ASSERT_EQ(texture.bytes.size(), std::size_t{texture.width} * texture.height * 2);
  using Bytes = std::pair<std::uint8_t, std::uint8_t>;
  auto texel = [&](Crossing start, Crossing end, std::uint32_t before, std::uint32_t after) {
    const std::size_t x = static_cast<std::size_t>(start) * kDiagonalCell + before;
    const std::size_t y = static_cast<std::size_t>(end) * kDiagonalCell + after;
    const std::size_t at = (y * texture.width + x) * 2;
    return Bytes{texture.bytes[at], texture.bytes[at + 1]};
  };
  EXPECT_EQ(texel(Crossing::None, Crossing::None, 2, 3), Bytes(32, 32));
  EXPECT_EQ(texel(Crossing::Second, Crossing::First, 0, 0), Bytes(64, 64));
  EXPECT_EQ(texel(Crossing::None, Crossing::None, kMaxDiagonalDistance, 0), Bytes(32, 32));
}

TEST(SmaaSearch, RunEndsFromPairBits) {
  const struct {
    const char* name;
    PairBits bits;
    bool goes_on;
    int back, forward;
  } cases[] = {
      {"edge at both, nothing crossing", {true, true}, true, 1, 1},
      {"edge at both, rows before too",
       {true, true, false, false, false, false, true, true},
       true,
       1,
       1},
      {"edge at the near pixel only", {true, false}, false, 0, 0},
      {"no edge at the near pixel", {false, true}, false, -1, -1},
      {"crossing at the near pixel", {true, true, true}, false, 0, -1},
      {"crossing at the near pixel, row before", {true, true, false, false, true}, false, 0, -1},
      {"crossing at the far pixel", {true, true, false, true}, false, 1, 0},
      {"crossing at the far pixel, row before",
       {true, true, false, false, false, true},
       false,
       1,
       0},
      {"crossing at both", {true, true, true, true}, false, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_goes_on(c.bits), c.goes_on);
    EXPECT_EQ(run_end(c.bits, false), c.back);
    EXPECT_EQ(run_end(c.bits, true), c.forward);
  }
}

// Every pair of bits a fetch can see gives codes that the table reads back
// as that pair's run end: no two pairs with different ends share a code.
TEST(SmaaSearch, TableDecodesEveryPair) {
  const gpu::ImageData texture = search_texture();
  ASSERT_EQ(texture.format, gpu::Format::R8Unorm);
  ASSERT_EQ(texture.width, 2 * kSearchCodes);
  ASSERT_EQ(texture.height, kSearchCodes);
  std::map<std::array<std::uint32_t, 2>, std::array<int, 2>> seen;
  for (std::uint32_t bits = 0; bits < 256; ++bits) {
    auto bit = [&](std::uint32_t i) { return ((bits >> i) & 1u) != 0; };
    const PairBits pair{bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7)};
    const auto codes = pair_codes(pair);
    ASSERT_LE(codes[0], 32u);
    ASSERT_LE(codes[1], 32u);
    const std::array<int, 2> ends{run_end(pair, false), run_end(pair, true)};
    const auto [it, fresh] = seen.emplace(codes, ends);
    EXPECT_EQ(it->second, ends) << "bits " << bits;
    // The shader's test of going on: edge code at least 26.5, crossing 0.
    EXPECT_EQ(run_goes_on(pair), codes[1] * 2 > 53 && codes[0] == 0) << "bits " << bits;
    for (const bool forward : {false, true}) {
      const std::size_t at =
          std::size_t{codes[1]} * texture.width + (forward ? kSearchCodes : 0) + codes[0];
      EXPECT_EQ(texture.bytes[at], ends[forward ? 1 : 0] + 1) << "bits " << bits;
    }
  }
}

TEST(SmaaPresets, AreaTableCoversTheLongestSearch) {
  for (const SmaaPreset preset :
       {SmaaPreset::Low, SmaaPreset::Medium, SmaaPreset::High, SmaaPreset::Ultra}) {
    const PresetValues values = preset_values(preset);
    EXPECT_LE(2 * values.search_steps, kMaxDistance) << static_cast<int>(preset);
    EXPECT_GT(values.threshold, 0.0f);
  }
  for (const SmaaPreset preset : {SmaaPreset::High, SmaaPreset::Ultra}) {
    EXPECT_LE(preset_values(preset).diagonal_steps, kMaxDiagonalDistance);
  }
  EXPECT_EQ(preset_values(SmaaPreset::Medium), (PresetValues{0.1f, 8, 0, 100}));
  EXPECT_EQ(preset_values(SmaaPreset::High), (PresetValues{0.1f, 16, 8, 25}));
}

}  // namespace
}  // namespace zef::engine::smaa
