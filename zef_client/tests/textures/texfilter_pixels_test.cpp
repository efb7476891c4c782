/*
 * Checks the pixel side of mip generation against values worked out by hand and against a NumPy
 * script. filter_pixels takes the levels an image already has and returns just the missing ones,
 * each made from the level before it by averaging 2 x 2 texels in linear light, weighted by alpha.
 * For cut-out images a coverage step, also tested alone through dither_coverage, sets alpha to 0
 * or 0x80 so that the opaque share survives. The NumPy comparison covers the path without that
 * step and is skipped where NumPy cannot be imported.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "zef/client/textures/texfilter.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::texfilter {
namespace {

using Texel = std::array<std::uint8_t, 4>;

Level texels(const std::vector<Texel>& list) {
  Level bytes;
  for (const Texel& t : list) bytes.insert(bytes.end(), t.begin(), t.end());
  return bytes;
}

TEST(client_texfilter_pixels, NothingToAdd) {
  // No missing level means an empty result: no input at all, a 1 x 1 image, and a 2 x 1 image that
  // already has both of its levels.
  EXPECT_TRUE(filter_pixels(4, 4, {}).empty());
  const std::vector<Level> one = {texels({{1, 2, 3, 0x80}})};
  EXPECT_TRUE(filter_pixels(1, 1, one).empty());
  const std::vector<Level> full = {Level(2 * 1 * 4, 0x80), Level(4, 0x80)};
  EXPECT_TRUE(filter_pixels(2, 1, full).empty());
  EXPECT_EQ(apply_filter(1, 1, one, true), one);
  // With the filter off the one level passes through alone; with it on, a 2 x 1 image would gain a
  // second.
  EXPECT_EQ(apply_filter(2, 1, {Level(8, 0x80)}, false).size(), 1U);
}

TEST(client_texfilter_pixels, ThreeByThreeReadsOnlyTheTopLeftFootprint) {
  const auto level1 = [](std::uint8_t outer) {
    std::vector<Texel> grid(9, Texel{outer, outer, outer, 0x20});
    // Indices 0, 1, 3 and 4 are columns 0 and 1 of rows 0 and 1, the block behind the single texel
    // of level 1. The last column and row fall outside it, so their colour and alpha must have no
    // effect.
    for (const std::size_t i : {0, 1, 3, 4}) grid[i] = {100, 100, 100, 0x80};
    const auto out = filter_pixels(3, 3, std::vector<Level>{texels(grid)});
    EXPECT_EQ(out.size(), 1U);
    // ASSERT needs a void function, so at() does the guarding here: it throws if no level came
    // back.
    return out.at(0);
  };
  EXPECT_EQ(level1(0), texels({{100, 100, 100, 0x80}}));
  EXPECT_EQ(level1(255), texels({{100, 100, 100, 0x80}}));
}

TEST(client_texfilter_pixels, FourByOneRepeatsTheOnlyRow) {
  const std::vector<Level> given = {
      texels({{0, 0, 0, 0x80}, {0, 0, 0, 0x80}, {255, 255, 255, 0x80}, {255, 255, 255, 0x80}})};
  // With a height of 1, row 0 serves as both rows of each 2 x 2 block. The levels returned are 2 x
  // 1 and 1 x 1. The last one averages black and white: 0.5 in linear light maps back to about
  // 187.5 and rounds to 188, where a mean of the stored bytes would give 128.
  const auto out = filter_pixels(4, 1, given);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0], texels({{0, 0, 0, 0x80}, {255, 255, 255, 0x80}}));
  // Half of full intensity in linear light.
  EXPECT_EQ(out[1], texels({{188, 188, 188, 0x80}}));
}

TEST(client_texfilter_pixels, WeightsAndZeroWeightMeans) {
  // Not cut-out (one alpha of 0x40): the alpha-0 green texel adds no colour.
  const auto weighted = filter_pixels(
      2, 2,
      std::vector<Level>{
          texels({{255, 0, 0, 0x80}, {255, 0, 0, 0x80}, {255, 0, 0, 0x40}, {0, 255, 0, 0}})});
  ASSERT_EQ(weighted.size(), 1U);
  // The alphas 128, 128, 64 and 0 sum to 320 and average to 80. The colour is divided by that same
  // sum, so red stays at 255.
  EXPECT_EQ(weighted[0], texels({{255, 0, 0, 80}}));
  // All transparent: the plain mean of the colours, then no opaque texel.
  const auto transparent = filter_pixels(
      2, 2,
      std::vector<Level>{
          texels({{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}, {255, 255, 255, 1}})});
  ASSERT_EQ(transparent.size(), 1U);
  // The alpha of 1 counts as transparent too: as a weight it would stand alone and turn the result
  // white. With no weight left, two black and two white texels average to 188.
  EXPECT_EQ(transparent[0], texels({{188, 188, 188, 0}}));
}

std::size_t opaque_count(const Level& level) {
  std::size_t count = 0;
  for (std::size_t i = 3; i < level.size(); i += 4) count += level[i] == 0x80 ? 1 : 0;
  return count;
}

TEST(client_texfilter_pixels, CutoutKeepsTheOpaqueShare) {
  // Left half opaque: the left half of level 1 stays opaque.
  std::vector<Texel> half(256);
  for (std::size_t i = 0; i < half.size(); ++i) {
    half[i] = {50, 60, 70, static_cast<std::uint8_t>(i % 16 < 8 ? 0x80 : 0)};
  }
  const auto halves = filter_pixels(16, 16, std::vector<Level>{texels(half)});
  ASSERT_EQ(halves.size(), 4U);
  // Half of the 64 texels, and further down half of 16. The last level has a single texel, for
  // which the share gives 0.5.
  EXPECT_EQ(opaque_count(halves[0]), 32U);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(halves[0][i * 4 + 3], i % 8 < 4 ? 0x80 : 0);
  EXPECT_EQ(opaque_count(halves[1]), 8U);
  EXPECT_EQ(opaque_count(halves[3]), 1U);  // round(0.5) away from zero

  // A checkerboard: every texel of level 1 is half covered, the ranks decide.
  std::vector<Texel> checker(256);
  for (std::size_t i = 0; i < checker.size(); ++i) {
    // Each 2 x 2 block holds two opaque and two clear texels, so the averages tie all over level
    // 1.
    checker[i] = {50, 60, 70, static_cast<std::uint8_t>((i % 16 + i / 16) % 2 == 0 ? 0x80 : 0)};
  }
  const auto ranked = filter_pixels(16, 16, std::vector<Level>{texels(checker)});
  ASSERT_FALSE(ranked.empty());
  EXPECT_EQ(opaque_count(ranked[0]), 32U);
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      // Half of the 64 texels may be opaque, and with equal averages those with a rank below 32
      // are chosen.
      EXPECT_EQ(ranked[0][(y * 8 + x) * 4 + 3], kBayer8[y][x] < 32 ? 0x80 : 0) << x << "," << y;
    }
  }
  // Nothing opaque: every level transparent.
  const auto none = filter_pixels(4, 4, std::vector<Level>{Level(64, 0)});
  for (const Level& level : none) EXPECT_EQ(opaque_count(level), 0U);
}

TEST(client_texfilter_pixels, CoverageTiesInTheSameCellGoByIndex) {
  // A 16 x 1 level: texels 0 and 8 share the rank of cell (0, 0).
  std::vector<std::uint8_t> pixels(16 * 4, 0x80);
  std::vector<float> means(16, 0.0f);
  means[8] = 10.0f;
  means[0] = 10.0f;
  means[3] = 99.0f;
  // A share of 2/16 allows two opaque texels. Texel 3 has the highest mean and takes one; 0 and 8
  // tie at 10 with the same rank, and the lower index takes the other.
  dither_coverage(pixels, 16, means, 2.0 / 16.0);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(pixels[i * 4 + 3], i == 3 || i == 0 ? 0x80 : 0) << i;
  }
}

// The generated levels, recomputed by NumPy in float32 from the same rules.
constexpr const char* kReference = R"(
import sys, numpy as np
w, h, src, dst = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
px = np.fromfile(src, dtype=np.uint8).reshape(h, w, 4)
c = np.arange(256, dtype=np.float64) / 255.0
lin = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4).astype(np.float32)
chain = max(w, h, 1).bit_length()
out, level = [], 1
while level < chain:
    ph, pw = px.shape[0], px.shape[1]
    lw, lh = max(1, w >> level), max(1, h >> level)
    cs = [np.minimum(2 * np.arange(lw) + d, pw - 1) for d in (0, 1)]
    rs = [np.minimum(2 * np.arange(lh) + d, ph - 1) for d in (0, 1)]
    quad = [px[rs[r]][:, cs[q]] for r in (0, 1) for q in (0, 1)]
    wts = [t[:, :, 3].astype(np.float32) for t in quad]
    total = wts[0] + wts[1] + wts[2] + wts[3]
    res = np.zeros((lh, lw, 4), dtype=np.uint8)
    for ch in range(3):
        ws = sum(wts[i] * lin[quad[i][:, :, ch]] for i in range(4))
        plain = sum(lin[quad[i][:, :, ch]] for i in range(4)) / np.float32(4)
        m = np.where(total > 0, ws / np.where(total > 0, total, 1), plain)
        v = np.clip(m, 0, 1).astype(np.float32)
        e = np.where(v <= 0.0031308, 12.92 * v, 1.055 * v ** np.float32(1 / 2.4) - 0.055)
        res[:, :, ch] = np.clip(np.floor(e * 255 + 0.5), 0, 255).astype(np.uint8)
    a = sum(t[:, :, 3].astype(np.float32) for t in quad) * np.float32(0.25)
    res[:, :, 3] = np.clip(np.floor(a + 0.5), 0, 255).astype(np.uint8)
    out.append(res.tobytes())
    px, level = res, level + 1
open(dst, "wb").write(b"".join(out))
)";

TEST(client_texfilter_pixels, AgreesWithNumPy) {
  // Debian's interpreter first: python3-numpy belongs to it.
  std::string python;
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(candidate) + " -c 'import numpy' 2>/dev/null";
    // The probe succeeds only if the interpreter starts and imports numpy, so a Python without it
    // falls through to the next candidate.
    if (std::system(probe.c_str()) == 0) {
      python = candidate;
      break;
    }
  }
  if (python.empty()) GTEST_SKIP() << "python3-numpy is missing (scripts/setup installs it)";
  const testkit::TempDir dir;
  const auto script = dir.write_text("reference.py", kReference);
  std::mt19937 random(89);
  // The distribution is over int because the standard does not allow uint8_t as its type. The
  // fixed seed above gives the same bytes on each run.
  std::uniform_int_distribution<int> byte(0, 255);
  // An odd size, a power of two and a single column. 13 x 7 goes through 6 x 3 and 3 x 1 to 1 x 1,
  // so uneven edges and the repeated row both occur.
  for (const auto& [width, height] : {std::pair{13U, 7U}, std::pair{32U, 32U}, std::pair{1U, 9U}}) {
    Level level0(std::size_t{width} * height * 4);
    for (auto& b : level0) b = static_cast<std::uint8_t>(byte(random));
    // One alpha between clear and solid is enough to rule out cut-out, whose coverage step the
    // script does not have.
    level0[3] = 0x40;  // never cut-out
    const auto input = dir.write("in.bin", level0);
    const auto output = dir / "out.bin";
    const std::string command = python + " " + script.string() + " " + std::to_string(width) + " " +
                                std::to_string(height) + " " + input.string() + " " +
                                output.string();
    // A failed script has to end the test here. The file names are reused for each size, so the
    // output of the size before could otherwise be read as this one's.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(output, std::ios::binary);
    // Stream buffer iterators deliver the raw bytes, without the whitespace skipping of
    // operator>>.
    const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(file), {}};
    Level ours;
    // The levels are joined in order without gaps, the way the script writes them. For 13 x 7 that
    // is 18 + 3 + 1 texels, or 88 bytes.
    for (const Level& level : filter_pixels(width, height, std::vector<Level>{level0})) {
      ours.insert(ours.end(), level.begin(), level.end());
    }
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      // A difference of one is allowed, because two float computations of the same value may round
      // to neighbouring bytes.
      EXPECT_LE(std::abs(int{ours[i]} - int{expected[i]}), 1)
          << width << "x" << height << " @" << i;
    }
  }
}

}  // namespace
}  // namespace zef::client::texfilter
