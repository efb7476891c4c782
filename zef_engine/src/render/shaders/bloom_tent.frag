#version 450
// Bloom's last upsample, first half: the 3 x 3 tent filter over the chain's
// first level at that level's own texels, scaled by the blend factor. A
// bilinear tap of this at any point equals the tent of bilinear taps there
// (both are linear and the taps sit whole texels apart), so one tap per
// pixel of the main texture adds the same light as nine. The tent is the
// mean of the four 2 x 2 boxes around the texel: four bilinear taps at its
// corners (beyond the edge the edge's texels, as a clamping sampler gives).

layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(set = 0, binding = 2) readonly buffer Bloom {
  // xy: half the source's texel size; z: the blend factor.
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
  vec3 sum = tap(-1.0, -1.0) + tap(1.0, -1.0) + tap(-1.0, 1.0) + tap(1.0, 1.0);
  out_colour = vec4(sum * 0.25 * bloom.pass.z, 0.0);
}
