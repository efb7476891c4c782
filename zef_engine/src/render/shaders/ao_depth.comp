#version 450
#extension GL_GOOGLE_include_directive : require
// The depth chain's levels 1 to 4 from level 0, which the normal prepass
// drew: each thread reads the depths of its 4 x 4 block of the viewport and
// writes the means of the view depths of each 2 x 2 to level 1 and their
// mean to level 2. Levels 3 and 4 follow from level 2 in shared memory:
// each texel is the mean of 2 x 2 of the level above (the last row and
// column repeated at an odd size). A group makes 16 x 16 texels of level 1
// and the 8 x 8, 4 x 4 and 2 x 2 of levels 2, 3 and 4 under them; one
// barrier, as Mesa's CPU driver makes each one costly.
#include "ao_common.glsl"
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 1, r32f) uniform image2D chain;

shared float tile2[8][8];

// A texel of a level; none past the level's size in the chain.
void store(int level, ivec2 p, float value) {
  if (all(lessThan(p, chain_size(level)))) imageStore(chain, chain_origin(level) + p, vec4(value));
}

ivec2 level_size(int level) {
  ivec2 size = ivec2(ao.viewport.zw);
  return (size + (1 << level) - 1) >> level;
}

// The view depth at a pixel of level 0 (a viewport pixel), the target's
// last row or column for those past it.
float depth_at(ivec2 p) {
  ivec2 at = min(ivec2(ao.viewport.xy) + p, ivec2(ao.params.xy) - 1);
  return view_depth(imageLoad(chain, at).r);
}

// Level 1's texel t: the mean of the 2 x 2 view depths under it.
float first_level(ivec2 t) {
  ivec2 p = 2 * t;
  float mean = 0.25 * (depth_at(p) + depth_at(p + ivec2(1, 0)) + depth_at(p + ivec2(0, 1)) +
                       depth_at(p + ivec2(1, 1)));
  store(1, t, mean);
  return mean;
}

// The mean of 2 x 2 texels of the level above, its 0, 1, 2 and 3 the top
// left, top right, bottom left and bottom right: without a right column
// (`right` false) the left one is repeated, without a bottom row the top.
float mean(vec4 v, bool right, bool bottom) {
  float b = right ? v.y : v.x;
  float c = bottom ? v.z : v.x;
  float d = right ? (bottom ? v.w : v.y) : (bottom ? v.z : v.x);
  return 0.25 * (v.x + b + c + d);
}

void main() {
  load_ao();
  ivec2 l = ivec2(gl_LocalInvocationID.xy);
  ivec2 group = ivec2(gl_WorkGroupID.xy);

  // Levels 1 and 2 in the thread: the 2 x 2 of level 1 above its level-2
  // texel are its own.
  ivec2 size1 = level_size(1);
  vec4 v1 = vec4(0.0);
  for (int j = 0; j < 4; ++j) {
    ivec2 t1 = group * 16 + 2 * l + ivec2(j & 1, j >> 1);
    if (all(lessThan(t1, size1))) v1[j] = first_level(t1);
  }
  ivec2 t2 = group * 8 + l;
  if (all(lessThan(t2, level_size(2)))) {
    bvec2 second = lessThan(2 * t2 + 1, size1);
    float v2 = mean(v1, second.x, second.y);
    store(2, t2, v2);
    tile2[l.y][l.x] = v2;
  }
  barrier();

  // Levels 3 and 4 in the threads of level 4: each makes the 2 x 2 of
  // level 3 above its texel.
  if (any(greaterThanEqual(l, ivec2(2)))) return;
  ivec2 size2 = level_size(2), size3 = level_size(3);
  ivec2 hi = size2 - 1 - group * 8;
  vec4 v3 = vec4(0.0);
  for (int j = 0; j < 4; ++j) {
    ivec2 l3 = 2 * l + ivec2(j & 1, j >> 1);
    ivec2 t3 = group * 4 + l3;
    if (any(greaterThanEqual(t3, size3))) continue;
    ivec2 a = min(2 * l3, hi), b = min(2 * l3 + ivec2(1, 0), hi), c = min(2 * l3 + ivec2(0, 1), hi),
          d = min(2 * l3 + 1, hi);
    v3[j] = 0.25 * (tile2[a.y][a.x] + tile2[b.y][b.x] + tile2[c.y][c.x] + tile2[d.y][d.x]);
    store(3, t3, v3[j]);
  }
  ivec2 t4 = group * 2 + l;
  if (all(lessThan(t4, level_size(4)))) {
    bvec2 second = lessThan(2 * t4 + 1, size3);
    store(4, t4, mean(v3, second.x, second.y));
  }
}
