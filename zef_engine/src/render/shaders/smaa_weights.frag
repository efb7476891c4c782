#version 450
// SMAA blending weights. For a pixel's top edge (g) the run along the row
// is followed left and right, two pixels a bilinear fetch, to its ends; the
// crossing edges there and the two distances pick the pixel's weights in
// the area table: r, what the pixel takes from the one above; g, what the
// one above takes from it. The left edge (r) likewise along the column: b,
// what the pixel takes from its left neighbour; a, the reverse.

layout(set = 0, binding = 0) uniform texture2D edge_texture;
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 0, binding = 2) uniform Smaa {
  // x: threshold, y: search steps.
  vec4 params;
} smaa;
layout(set = 0, binding = 3) uniform texture2D area_texture;
layout(set = 0, binding = 4) uniform texture2D search_texture;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_weights;

const int kMaxDistance = 64;
const int kAreaCell = kMaxDistance + 1;
const int kSearchCodes = 33;

ivec2 size;

// The edges of a pixel; none outside the image.
vec2 edges(ivec2 p) {
  if (any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, size))) return vec2(0.0);
  return texelFetch(sampler2D(edge_texture, linear_sampler), p, 0).rg;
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
  return int(round(texelFetch(sampler2D(search_texture, linear_sampler), at, 0).r * 255.0)) - 1;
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
  return texelFetch(sampler2D(area_texture, linear_sampler), at, 0).rg;
}

void main() {
  size = textureSize(sampler2D(edge_texture, linear_sampler), 0);
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec2 e = edges(p);
  int steps = int(smaa.params.y);
  vec4 weights = vec4(0.0);
  if (e.g > 0.5) {
    ivec2 run = row_run(p, steps);
    // Crossing edges are left edges: above the row's edge and below it.
    int start = crossing(edges(ivec2(run.x, p.y - 1)).r, edges(ivec2(run.x, p.y)).r);
    int end = crossing(edges(ivec2(run.y + 1, p.y - 1)).r, edges(ivec2(run.y + 1, p.y)).r);
    weights.rg = area(start, end, p.x - run.x, run.y - p.x);
  }
  if (e.r > 0.5) {
    ivec2 run = column_run(p, steps);
    // Crossing edges are top edges: left of the column's edge and right.
    int start = crossing(edges(ivec2(p.x - 1, run.x)).g, edges(ivec2(p.x, run.x)).g);
    int end = crossing(edges(ivec2(p.x - 1, run.y + 1)).g, edges(ivec2(p.x, run.y + 1)).g);
    weights.ba = area(start, end, p.y - run.x, run.y - p.y);
  }
  out_weights = weights;
}
