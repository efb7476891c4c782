#version 450
#extension GL_GOOGLE_include_directive : require
// The first small level's final value: the light of the second (in
// `second`, from bloom_small.comp) added on. One thread a texel.
layout(local_size_x = 8, local_size_y = 8) in;
#include "bloom_small_common.glsl"

void main() {
  const Level level = level_at(0);
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(p, level.size))) return;
  const vec2 uv = (vec2(p) + 0.5) / vec2(level.size);
  store(level, p, fetch(level, p) + up_from(level_at(1), uv));
}
