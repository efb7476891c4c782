#version 450
#extension GL_GOOGLE_include_directive : require
// The small levels after the first, in one group: down from the first
// (which bloom_small_down.comp made) to the last level, then up again to
// the second, whose final value goes to `second` for bloom_small_up.comp.
layout(local_size_x = 256) in;
#define BLOOM_SHARED_LEVELS
#include "bloom_small_common.glsl"

void sync() {
  memoryBarrierShared();
  memoryBarrierImage();
  barrier();
}

void main() {
  const int count = int(bloom.pass.z);
  const int n = int(gl_LocalInvocationIndex);
  // Down.
  for (int index = 1; index < count; ++index) {
    const Level level = level_at(index);
    const Level above = level_at(index - 1);
    for (int i = n; i < level.size.x * level.size.y; i += 256) {
      const ivec2 p = ivec2(i % level.size.x, i / level.size.x);
      const vec2 uv = (vec2(p) + 0.5) / vec2(level.size);
      store(level, p, down_from(above, uv));
    }
    sync();
  }
  // Up, to the second level.
  for (int index = count - 2; index >= 1; --index) {
    const Level level = level_at(index);
    const Level below = level_at(index + 1);
    for (int i = n; i < level.size.x * level.size.y; i += 256) {
      const ivec2 p = ivec2(i % level.size.x, i / level.size.x);
      const vec2 uv = (vec2(p) + 0.5) / vec2(level.size);
      store(level, p, fetch(level, p) + up_from(below, uv));
    }
    sync();
  }
  const Level second_level = level_at(1);
  for (int i = n; i < second_level.size.x * second_level.size.y; i += 256) {
    const ivec2 p = ivec2(i % second_level.size.x, i / second_level.size.x);
    imageStore(second, p, vec4(fetch(second_level, p), 1.0));
  }
}
