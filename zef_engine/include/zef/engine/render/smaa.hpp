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
//
// Corners. An end whose crossing edge goes on past the pixel beside the run
// (two pixels long on its side) is taken for a shape's corner rather than a
// step: the weights it gives are scaled by the preset's corner rounding. A
// pixel takes the nearer end's scale, the mean of both halfway.
//
// Diagonal runs. A staircase of 45 degrees is a run of pairs, each a
// pixel's left edge with a top edge: "/" the top edge of the same pixel,
// the next pair one right and one up; "\" the top edge of the pixel below,
// the next pair one right and one down. Runs of two pairs or more are
// followed pair by pair and blended across the top edges only; the edges of
// their pairs get no row or column weights. Mirrored top to bottom a "\"
// run is a "/" one with the two sides swapped, so one table serves both.
// In the "/" frame (pair k at pixel (k, -k), y down; t = x - y along the
// staircase, the first pair's pixel centre at 0, two a pair) its centre
// line goes through the middles of its edges. What the staircase turns
// into at an end, one more top edge (a flatter line) or one more left edge
// (a steeper one), moves the line half a step that way at the end, back to
// the centre line at the middle between the ends: at the start a top edge
// to the first side (up and left) at t = -2, a left edge to the second at
// t = -1; at the end a left edge to the first side at t = 2n, a top edge
// to the second at t = 2n - 1 (each halfway between the last pixel centre
// on the run's level and the first on the next); an end that turns no way
// or both lies at t = -1.5 or 2n - 0.5. Each pair's weights are the parts
// of its pixel beyond the line (taken from the pixel above) and of the
// pixel above on the other side (taken from it).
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

// The longest diagonal distance the diagonal table holds, in pairs.
inline constexpr std::uint32_t kMaxDiagonalDistance = 16;
inline constexpr std::uint32_t kDiagonalCell = kMaxDiagonalDistance + 1;

// The weights of the pair `before` pairs after a diagonal run's start and
// `after` before its end, in the "/" frame: {the pair's pixel takes from the
// one above, the one above takes from it}. First side: the line's end moves
// up and left; second: down and right.
std::array<float, 2> diagonal_area(Crossing start, Crossing end, std::uint32_t before,
                                   std::uint32_t after);

// RG8: 4 x 4 cells of kDiagonalCell x kDiagonalCell texels laid out as in
// area_texture().
gpu::ImageData diagonal_area_texture();

// A preset's edge threshold (luma), search steps along a run (two pixels
// a step), diagonal search steps (a pair a step; 0: no diagonal runs) and
// corner rounding in percent (100: corners blend as any step does).
struct PresetValues {
  float threshold = 0.1f;
  std::uint32_t search_steps = 16;
  std::uint32_t diagonal_steps = 8;
  std::uint32_t corner_rounding = 25;
  bool operator==(const PresetValues&) const = default;
};
PresetValues preset_values(SmaaPreset preset);

}  // namespace zef::engine::smaa
