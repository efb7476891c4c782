#version 450
// Levels 2 to 4 of the view-depth chain in one pass: each level's texel is
// the mean of 2 x 2 of the level above (the last row and column repeated at
// an odd size). A group makes 8 x 8 texels of level 2 and, from them in
// shared memory, the 4 x 4 of level 3 and the 2 x 2 of level 4 under them.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D level1;
layout(set = 0, binding = 1, r32f) uniform writeonly image2D level2;
layout(set = 0, binding = 2, r32f) uniform writeonly image2D level3;
layout(set = 0, binding = 3, r32f) uniform writeonly image2D level4;
layout(push_constant) uniform Sizes {
  // The sizes of levels 1 to 4.
  ivec2 size1;
  ivec2 size2;
  ivec2 size3;
  ivec2 size4;
} sizes;

shared float tile2[8][8];
shared float tile3[4][4];

void main() {
  ivec2 t = ivec2(gl_GlobalInvocationID.xy);
  ivec2 l = ivec2(gl_LocalInvocationID.xy);
  ivec2 group = ivec2(gl_WorkGroupID.xy);

  float v2 = 0.0;
  if (all(lessThan(t, sizes.size2))) {
    ivec2 hi = sizes.size1 - 1;
    v2 = 0.25 * (imageLoad(level1, min(2 * t, hi)).r + imageLoad(level1, min(2 * t + ivec2(1, 0), hi)).r +
                 imageLoad(level1, min(2 * t + ivec2(0, 1), hi)).r + imageLoad(level1, min(2 * t + 1, hi)).r);
    imageStore(level2, t, vec4(v2));
  }
  tile2[l.y][l.x] = v2;
  barrier();

  ivec2 t3 = group * 4 + l;
  if (all(lessThan(l, ivec2(4))) && all(lessThan(t3, sizes.size3))) {
    ivec2 hi = sizes.size2 - 1 - group * 8;
    ivec2 a = min(2 * l, hi), b = min(2 * l + ivec2(1, 0), hi), c = min(2 * l + ivec2(0, 1), hi),
          d = min(2 * l + 1, hi);
    float v3 = 0.25 * (tile2[a.y][a.x] + tile2[b.y][b.x] + tile2[c.y][c.x] + tile2[d.y][d.x]);
    imageStore(level3, t3, vec4(v3));
    tile3[l.y][l.x] = v3;
  }
  barrier();

  ivec2 t4 = group * 2 + l;
  if (all(lessThan(l, ivec2(2))) && all(lessThan(t4, sizes.size4))) {
    ivec2 hi = sizes.size3 - 1 - group * 4;
    ivec2 a = min(2 * l, hi), b = min(2 * l + ivec2(1, 0), hi), c = min(2 * l + ivec2(0, 1), hi),
          d = min(2 * l + 1, hi);
    float v4 = 0.25 * (tile3[a.y][a.x] + tile3[b.y][b.x] + tile3[c.y][c.x] + tile3[d.y][d.x]);
    imageStore(level4, t4, vec4(v4));
  }
}
