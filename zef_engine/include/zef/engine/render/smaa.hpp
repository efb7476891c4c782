// The lookup tables of the SMAA passes, made by code at start-up.
//
// Edge runs. The blending-weight pass follows a pixel's edge (its top edge
// along the row, its left edge along the column) in both directions to the
// ends of the run, two pixels a step: one bilinear fetch of the edge texture
// between a pixel pair (3/4 on the nearer pixel, 7/8 on the edge's own side)
// gives each of the four edge bits of the pair a weight of 21, 7, 3 or 1
// thirty-seconds, for the run's channel and for the crossing one. The search
// table turns the fetch that stopped the walk into where the run ends.
//
// Areas. A run from pixel 0 to pixel n - 1 whose end has a crossing edge on
// one side only is revectorised as a line from half a pixel on that side of
// the edge at the end to the edge itself at the run's middle (no crossing,
// or crossing edges on both sides: the line stays on the edge). Each pixel's
// weights are the parts of its length-one stretch on the two sides of the
// edge: how much of the pixel on the edge's second side (below, right) lies
// beyond the line and takes the first side's colour, and the reverse.
#pragma once

#include <array>
#include <cstdint>

#include "zef/engine/gpu/format.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::engine::smaa {

// The longest run distance the area table holds: 32 steps of two pixels.
inline constexpr std::uint32_t kMaxDistance = 64;
inline constexpr std::uint32_t kAreaCell = kMaxDistance + 1;

// What lies at a run's end: crossing edges on the edge's first side (above
// a row's edge, left of a column's), on its second side, on both.
enum class Crossing : std::uint8_t { None, First, Second, Both };

// The weights of the pixel `before` pixels after the run's start and `after`
// pixels before its end: {second side takes from first, first side takes
// from second}, each 0..0.5.
std::array<float, 2> area(Crossing start, Crossing end, std::uint32_t before, std::uint32_t after);

// RG8: 4 x 4 cells of kAreaCell x kAreaCell texels, the cell of (start,
// end) at (start x kAreaCell, end x kAreaCell), texel (before, after) in it.
gpu::ImageData area_texture();

// Bits of a pixel pair as the search fetch sees them. A crossing edge lies
// on the pixel's boundary the search's way: back, the far side of the pixel;
// forward, its near side. "Before": in the row above (the column left of)
// the pair's own.
struct PairBits {
  // The run's edge at the nearer and the farther pixel.
  bool near_edge = false, far_edge = false;
  bool near_crossing = false, far_crossing = false;
  bool near_crossing_before = false, far_crossing_before = false;
  // The run's channel in the row before: it has no say.
  bool near_edge_before = false, far_edge_before = false;
};
// The two channels of the bilinear fetch of a pair, in thirty-seconds:
// {crossing, edge}.
std::array<std::uint32_t, 2> pair_codes(const PairBits& bits);
// The walk goes on past a pair with the edge at both pixels and no crossing.
bool run_goes_on(const PairBits& bits);
// Where the run ends, in pixels past the pair's nearer pixel the search's
// way (-1: at the pixel before it), searching back (left, up) or forward.
int run_end(const PairBits& bits, bool forward);

inline constexpr std::uint32_t kSearchCodes = 33;
// R8: two halves of kSearchCodes x kSearchCodes (back, then forward), texel
// (crossing code, edge code) holding run_end + 1.
gpu::ImageData search_texture();

// A preset's edge threshold (luma) and search steps along a run.
struct PresetValues {
  float threshold = 0.1f;
  std::uint32_t search_steps = 16;
  bool operator==(const PresetValues&) const = default;
};
PresetValues preset_values(SmaaPreset preset);

}  // namespace zef::engine::smaa
