#version 450
#extension GL_GOOGLE_include_directive : require
// SMAA blending weights. For a pixel's top edge (g) the run along the row
// is followed left and right, two pixels a bilinear fetch, to its ends; the
// crossing edges there and the two distances pick the pixel's weights in
// the area table: r, what the pixel takes from the one above; g, what the
// one above takes from it. The left edge (r) likewise along the column: b,
// what the pixel takes from its left neighbour; a, the reverse. An end
// whose crossing edge goes on for a second pixel is a corner: the weights
// it gives are scaled by the corner rounding. Top edges in 45-degree
// staircases of two pairs or more take their weights from the diagonal
// area table instead, and the left edges of those pairs take none (see
// smaa.hpp).

layout(set = 0, binding = 0) uniform texture2D edge_texture;
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 0, binding = 2) readonly buffer Smaa {
  // x: threshold, y: search steps, z: diagonal search steps, w: the share
  // of the weights kept at a corner.
  vec4 params;
} smaa;
layout(set = 0, binding = 3) uniform texture2D area_texture;
layout(set = 0, binding = 4) uniform texture2D search_texture;
layout(set = 0, binding = 5) uniform texture2D diagonal_texture;

layout(set = 0, binding = 6) uniform sampler point_sampler;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_weights;

const int kMaxDistance = 64;
const int kAreaCell = kMaxDistance + 1;
const int kSearchCodes = 33;
const int kMaxDiagonal = 16;
const int kDiagonalCell = kMaxDiagonal + 1;

ivec2 size;
// The inverse sizes of the edge texture and of the search, area and
// diagonal tables.
vec2 inverse_size, search_inverse, area_inverse, diagonal_inverse;

#include "nearest_texel.glsl"

vec4 texel(texture2D image, ivec2 p, vec2 inverse) {
  return nearest_texel(image, point_sampler, p, inverse);
}

// The edges of a pixel; none outside the image.
vec2 edges(ivec2 p) {
  vec2 e = texel(edge_texture, p, inverse_size).rg;
  return any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, size)) ? vec2(0.0) : e;
}

// The bilinear fetch at a point in pixels.
vec2 between(vec2 at) {
  return textureLod(sampler2D(edge_texture, linear_sampler), at / vec2(size), 0.0).rg;
}

// A pair fetch as {crossing, run} goes on with the run's edge at both
// pixels (21 + 7 thirty-seconds at least) and no crossing at all.
bool goes_on(vec2 pair) { return pair.y > 26.5 / 32.0 && pair.x < 0.5 / 32.0; }

// Where the run ends past the pair's nearer pixel: -1, 0 or 1.
int run_end(vec2 pair, int forward) {
  ivec2 at = ivec2(forward * kSearchCodes + int(round(pair.x * 32.0)), int(round(pair.y * 32.0)));
  return int(round(texel(search_texture, at, search_inverse).r * 255.0)) - 1;
}

// The run of the top edge of pixel p: its first and last pixel's x.
ivec2 row_run(ivec2 p, int steps) {
  int a = p.x;
  vec2 pair = between(vec2(a + 0.25, p.y + 0.375)).rg;
  for (int i = 1; i < steps && goes_on(pair); ++i) {
    a -= 2;
    pair = between(vec2(a + 0.25, p.y + 0.375)).rg;
  }
  int first = a - run_end(pair, 0);
  a = p.x + 1;
  pair = between(vec2(a + 0.75, p.y + 0.375)).rg;
  for (int i = 1; i < steps && goes_on(pair); ++i) {
    a += 2;
    pair = between(vec2(a + 0.75, p.y + 0.375)).rg;
  }
  int last = a + run_end(pair, 1);
  return ivec2(max(first, 0), min(last, size.x - 1));
}

// The run of the left edge of pixel p: its first and last pixel's y.
ivec2 column_run(ivec2 p, int steps) {
  int b = p.y;
  vec2 pair = between(vec2(p.x + 0.375, b + 0.25)).gr;
  for (int i = 1; i < steps && goes_on(pair); ++i) {
    b -= 2;
    pair = between(vec2(p.x + 0.375, b + 0.25)).gr;
  }
  int first = b - run_end(pair, 0);
  b = p.y + 1;
  pair = between(vec2(p.x + 0.375, b + 0.75)).gr;
  for (int i = 1; i < steps && goes_on(pair); ++i) {
    b += 2;
    pair = between(vec2(p.x + 0.375, b + 0.75)).gr;
  }
  int last = b + run_end(pair, 1);
  return ivec2(max(first, 0), min(last, size.y - 1));
}

// 0 none, 1 on the first side, 2 on the second, 3 both.
int crossing(float first_side, float second_side) {
  return int(first_side > 0.5) + 2 * int(second_side > 0.5);
}

vec2 area(int start, int end, int before, int after) {
  ivec2 at = ivec2(start * kAreaCell + min(before, kMaxDistance),
                   end * kAreaCell + min(after, kMaxDistance));
  return texel(area_texture, at, area_inverse).rg;
}

// The share of an end's weights kept: the corner rounding where the
// crossing edge on its one side goes on past the pixel beside the run.
float corner(int crossing, float first_goes_on, float second_goes_on, float rounding) {
  bool sharp = (crossing == 1 && first_goes_on > 0.5) || (crossing == 2 && second_goes_on > 0.5);
  return sharp ? rounding : 1.0;
}

// The nearer end's share; both ends' mean halfway.
float nearer(float at_start, float at_end, int before, int after) {
  if (before == after) return 0.5 * (at_start + at_end);
  return before < after ? at_start : at_end;
}

// A diagonal pair at q: q's left edge and the top edge of q + (0, below);
// below 0: a "/" staircase, the next pair at q + (1, -1); 1: "\", at
// q + (1, 1).
bool pair_at(ivec2 q, int below) {
  return edges(q).r > 0.5 && edges(q + ivec2(0, below)).g > 0.5;
}

// The weights of the top edge of pair q's run, in the "/" frame; found
// when the run has two pairs or more.
vec2 diagonal(ivec2 q, int below, int steps, out bool found) {
  int dy = 2 * below - 1;
  ivec2 step = ivec2(1, dy);
  int before = 0;
  while (before < steps && pair_at(q - (before + 1) * step, below)) ++before;
  int after = 0;
  while (after < steps && pair_at(q + (after + 1) * step, below)) ++after;
  found = before + after > 0;
  if (!found) return vec2(0.0);
  // What the staircase turns into at its ends; nothing where the search
  // stopped short of an end.
  ivec2 first = q - before * step;
  ivec2 past = q + (after + 1) * step;
  int start = 0;
  int end = 0;
  if (before < steps) {
    start = crossing(edges(first + ivec2(-1, below - dy)).g, edges(first + ivec2(0, -dy)).r);
  }
  if (after < steps) end = crossing(edges(past).r, edges(past + ivec2(0, below - dy)).g);
  ivec2 at = ivec2(start * kDiagonalCell + min(before, kMaxDiagonal),
                   end * kDiagonalCell + min(after, kMaxDiagonal));
  return texel(diagonal_texture, at, diagonal_inverse).rg;
}

void main() {
  size = textureSize(sampler2D(edge_texture, linear_sampler), 0);
  inverse_size = 1.0 / vec2(size);
  search_inverse = 1.0 / vec2(textureSize(sampler2D(search_texture, linear_sampler), 0));
  area_inverse = 1.0 / vec2(textureSize(sampler2D(area_texture, linear_sampler), 0));
  diagonal_inverse = 1.0 / vec2(textureSize(sampler2D(diagonal_texture, linear_sampler), 0));
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec2 e = edges(p);
  // Read once here: Mesa's CPU driver reads a storage buffer one invocation
  // at a time inside control flow.
  vec4 params = smaa.params;
  int steps = int(params.y);
  int diagonal_steps = int(params.z);
  float rounding = params.w;
  bool corners = rounding < 1.0;
  vec4 weights = vec4(0.0);
  // The left edge belongs to a diagonal run.
  bool left_in_diagonal = false;
  if (e.g > 0.5) {
    bool found = false;
    if (diagonal_steps > 0) {
      if (e.r > 0.5) {
        weights.rg += diagonal(p, 0, diagonal_steps, left_in_diagonal);
        found = left_in_diagonal;
      }
      if (edges(p + ivec2(0, -1)).r > 0.5) {
        bool mirrored = false;
        // Mirrored: the pixel here is the frame's pixel above.
        weights.rg += diagonal(p + ivec2(0, -1), 1, diagonal_steps, mirrored).gr;
        found = found || mirrored;
      }
    }
    if (!found) {
      ivec2 run = row_run(p, steps);
      // Crossing edges are left edges: above the row's edge and below it.
      int start = crossing(edges(ivec2(run.x, p.y - 1)).r, edges(ivec2(run.x, p.y)).r);
      int end = crossing(edges(ivec2(run.y + 1, p.y - 1)).r, edges(ivec2(run.y + 1, p.y)).r);
      int before = p.x - run.x;
      int after = run.y - p.x;
      weights.rg = area(start, end, before, after);
      if (corners) {
        float at_start = corner(start, edges(ivec2(run.x, p.y - 2)).r, edges(ivec2(run.x, p.y + 1)).r,
                                rounding);
        float at_end =
            corner(end, edges(ivec2(run.y + 1, p.y - 2)).r, edges(ivec2(run.y + 1, p.y + 1)).r,
                   rounding);
        weights.rg *= nearer(at_start, at_end, before, after);
      }
    }
  }
  if (e.r > 0.5 && diagonal_steps > 0 && !left_in_diagonal && edges(p + ivec2(0, 1)).g > 0.5) {
    // A "\" pair whose top edge, below, takes the run's weights.
    left_in_diagonal = pair_at(p + ivec2(-1, -1), 1) || pair_at(p + ivec2(1, 1), 1);
  }
  if (e.r > 0.5 && !left_in_diagonal) {
    ivec2 run = column_run(p, steps);
    // Crossing edges are top edges: left of the column's edge and right.
    int start = crossing(edges(ivec2(p.x - 1, run.x)).g, edges(ivec2(p.x, run.x)).g);
    int end = crossing(edges(ivec2(p.x - 1, run.y + 1)).g, edges(ivec2(p.x, run.y + 1)).g);
    int before = p.y - run.x;
    int after = run.y - p.y;
    weights.ba = area(start, end, before, after);
    if (corners) {
      float at_start = corner(start, edges(ivec2(p.x - 2, run.x)).g, edges(ivec2(p.x + 1, run.x)).g,
                              rounding);
      float at_end =
          corner(end, edges(ivec2(p.x - 2, run.y + 1)).g, edges(ivec2(p.x + 1, run.y + 1)).g,
                 rounding);
      weights.ba *= nearer(at_start, at_end, before, after);
    }
  }
  out_weights = weights;
}
