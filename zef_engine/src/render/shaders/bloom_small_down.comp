#version 450
#extension GL_GOOGLE_include_directive : require
// The first small level, down from the level above: one thread a texel.
layout(local_size_x = 8, local_size_y = 8) in;
#include "bloom_small_common.glsl"

void main() {
  const Level level = level_at(0);
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(p, level.size))) return;
  store(level, p, down_from_source((vec2(p) + 0.5) / vec2(level.size)));
}
