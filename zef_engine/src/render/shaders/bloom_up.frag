#version 450
// Bloom upsample: a 3 x 3 tent filter of bilinear taps over the smaller
// level, scaled by the level's blend factor and added onto the larger one
// (additive blending). The nine taps share one fraction f, so per axis they
// weigh four texels (1 - f, 2 - f, 1 + f, f) / 4: two bilinear taps, one
// over each pair, at the pair's weighted centre.

layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(set = 0, binding = 2) readonly buffer Bloom {
  // xy: the source's texel size; z: the blend factor.
  vec4 pass;
  vec4 threshold;
} bloom;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

vec3 tap(vec2 at) {
  return textureLod(sampler2D(source_texture, source_sampler), at * bloom.pass.xy, 0.0).rgb;
}

void main() {
  vec2 t = bloom.pass.xy;
  // In texels: the first texel's centre at 0.5.
  vec2 s = in_uv / t - 0.5;
  vec2 base = floor(s);
  vec2 f = s - base;
  // The pairs (base - 1, base) and (base + 1, base + 2): their weights and
  // where a bilinear tap weighs them so.
  vec2 low_weight = (3.0 - 2.0 * f) * 0.25;
  vec2 high_weight = (1.0 + 2.0 * f) * 0.25;
  vec2 low = base - 0.5 + (2.0 - f) / (3.0 - 2.0 * f);
  vec2 high = base + 1.5 + f / (1.0 + 2.0 * f);
  vec3 sum = (tap(vec2(low.x, low.y)) * low_weight.x + tap(vec2(high.x, low.y)) * high_weight.x) *
                 low_weight.y +
             (tap(vec2(low.x, high.y)) * low_weight.x + tap(vec2(high.x, high.y)) * high_weight.x) *
                 high_weight.y;
  out_colour = vec4(sum * bloom.pass.z, 0.0);
}
