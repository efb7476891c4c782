#version 450
// Bloom upsample: a 3 x 3 tent filter over the smaller level, scaled by the
// level's blend factor and added onto the larger one (additive blending).

layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(set = 0, binding = 2) readonly buffer Bloom {
  // xy: the source's texel size; z: the blend factor.
  vec4 pass;
  vec4 threshold;
} bloom;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

vec3 tap(float x, float y) {
  return texture(sampler2D(source_texture, source_sampler), in_uv + vec2(x, y) * bloom.pass.xy)
      .rgb;
}

void main() {
  vec3 sum = (tap(-1.0, -1.0) + tap(1.0, -1.0) + tap(-1.0, 1.0) + tap(1.0, 1.0)) +
             2.0 * (tap(0.0, -1.0) + tap(-1.0, 0.0) + tap(1.0, 0.0) + tap(0.0, 1.0)) +
             4.0 * tap(0.0, 0.0);
  out_colour = vec4(sum / 16.0 * bloom.pass.z, 0.0);
}
