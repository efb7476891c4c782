#version 450
#extension GL_GOOGLE_include_directive : require
// The view-depth chain: each thread reads the prepass depths of its 4 x 4
// block (the viewport's, placed inside the target) and writes their view
// depths to level 0 and the means of each 2 x 2 to level 1. Levels 2 to 4
// follow from level 1 in shared memory: each texel is the mean of 2 x 2 of
// the level above (the last row and column repeated at an odd size). A
// group makes 16 x 16 texels of level 1 and the 8 x 8, 4 x 4 and 2 x 2 of
// levels 2, 3 and 4 under them.
#include "ao_common.glsl"
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 1) uniform texture2D prepass_depth;
layout(set = 0, binding = 2) uniform sampler point_sampler;
layout(set = 0, binding = 3, r32f) uniform writeonly image2D chain;

shared float tile1[16][16];
shared float tile2[8][8];
shared float tile3[4][4];

// A texel of a level; none past the level's size in the chain.
void store(int level, ivec2 p, float value) {
  if (all(lessThan(p, chain_size(level)))) imageStore(chain, chain_origin(level) + p, vec4(value));
}

ivec2 level_size(int level) {
  ivec2 size = ivec2(ao.viewport.zw);
  return (size + (1 << level) - 1) >> level;
}

// Level 1's texel t from the 2 x 2 depths under it, which go to level 0.
float first_levels(ivec2 t) {
  ivec2 size = level_size(0);
  vec2 at = (ao.viewport.xy + 2.0 * vec2(t) + 1.0) / ao.params.xy;
  vec4 g = textureGather(sampler2D(prepass_depth, point_sampler), at, 0);
  // Gather order: (0, 1), (1, 1), (1, 0), (0, 0).
  float d00 = view_depth(g.w), d10 = view_depth(g.z), d01 = view_depth(g.x),
        d11 = view_depth(g.y);
  ivec2 p = 2 * t;
  store(0, p, d00);
  if (p.x + 1 < size.x) store(0, p + ivec2(1, 0), d10);
  if (p.y + 1 < size.y) store(0, p + ivec2(0, 1), d01);
  if (p.x + 1 < size.x && p.y + 1 < size.y) store(0, p + ivec2(1, 1), d11);
  float mean = 0.25 * (d00 + d10 + d01 + d11);
  store(1, t, mean);
  return mean;
}

void main() {
  load_ao();
  ivec2 l = ivec2(gl_LocalInvocationID.xy);
  ivec2 group = ivec2(gl_WorkGroupID.xy);

  ivec2 size1 = level_size(1);
  for (int j = 0; j < 4; ++j) {
    ivec2 at = 2 * l + ivec2(j & 1, j >> 1);
    ivec2 t1 = group * 16 + at;
    tile1[at.y][at.x] = all(lessThan(t1, size1)) ? first_levels(t1) : 0.0;
  }
  barrier();

  ivec2 t2 = group * 8 + l;
  if (all(lessThan(t2, level_size(2)))) {
    ivec2 hi = size1 - 1 - group * 16;
    ivec2 a = min(2 * l, hi), b = min(2 * l + ivec2(1, 0), hi), c = min(2 * l + ivec2(0, 1), hi),
          d = min(2 * l + 1, hi);
    float v2 = 0.25 * (tile1[a.y][a.x] + tile1[b.y][b.x] + tile1[c.y][c.x] + tile1[d.y][d.x]);
    store(2, t2, v2);
    tile2[l.y][l.x] = v2;
  }
  barrier();

  ivec2 t3 = group * 4 + l;
  if (all(lessThan(l, ivec2(4))) && all(lessThan(t3, level_size(3)))) {
    ivec2 hi = level_size(2) - 1 - group * 8;
    ivec2 a = min(2 * l, hi), b = min(2 * l + ivec2(1, 0), hi), c = min(2 * l + ivec2(0, 1), hi),
          d = min(2 * l + 1, hi);
    float v3 = 0.25 * (tile2[a.y][a.x] + tile2[b.y][b.x] + tile2[c.y][c.x] + tile2[d.y][d.x]);
    store(3, t3, v3);
    tile3[l.y][l.x] = v3;
  }
  barrier();

  ivec2 t4 = group * 2 + l;
  if (all(lessThan(l, ivec2(2))) && all(lessThan(t4, level_size(4)))) {
    ivec2 hi = level_size(3) - 1 - group * 4;
    ivec2 a = min(2 * l, hi), b = min(2 * l + ivec2(1, 0), hi), c = min(2 * l + ivec2(0, 1), hi),
          d = min(2 * l + 1, hi);
    float v4 = 0.25 * (tile3[a.y][a.x] + tile3[b.y][b.x] + tile3[c.y][c.x] + tile3[d.y][d.x]);
    store(4, t4, v4);
  }
}
