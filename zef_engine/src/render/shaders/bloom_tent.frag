#version 450
// Bloom's last upsample, first half: the 3 x 3 tent filter over the chain's
// first level at that level's own texels, scaled by the blend factor. A
// bilinear tap of this at any point equals the tent of bilinear taps there
// (both are linear and the taps sit whole texels apart), so one tap per
// pixel of the main texture adds the same light as nine.

layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(set = 0, binding = 2) readonly buffer Bloom {
  // z: the blend factor.
  vec4 pass;
  vec4 threshold;
} bloom;

layout(location = 0) out vec4 out_colour;

vec3 tap(ivec2 p) {
  ivec2 size = textureSize(sampler2D(source_texture, source_sampler), 0);
  return texelFetch(sampler2D(source_texture, source_sampler), clamp(p, ivec2(0), size - 1), 0)
      .rgb;
}

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec3 sum = (tap(p + ivec2(-1, -1)) + tap(p + ivec2(1, -1)) + tap(p + ivec2(-1, 1)) +
              tap(p + ivec2(1, 1))) +
             2.0 * (tap(p + ivec2(0, -1)) + tap(p + ivec2(-1, 0)) + tap(p + ivec2(1, 0)) +
                    tap(p + ivec2(0, 1))) +
             4.0 * tap(p);
  out_colour = vec4(sum / 16.0 * bloom.pass.z, 0.0);
}
