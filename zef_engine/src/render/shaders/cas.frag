#version 450
#extension GL_GOOGLE_include_directive : require
// Contrast-adaptive sharpening: each pixel's 3 x 3 neighbourhood gives the
// local minimum and maximum; the cross (up, left, right, down) is weighted
// by a negative lobe that is strongest where the neighbourhood leaves the
// most headroom, so flat and saturated areas stay as they are.

layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(set = 0, binding = 2) readonly buffer Cas {
  // x: strength, 0..1.
  vec4 params;
} cas;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

#include "nearest_texel.glsl"

// The texel at p, the edge's beyond it (a clamping sampler).
vec4 texel(ivec2 p, vec2 inverse_size) {
  return nearest_texel(source_texture, source_sampler, p, inverse_size);
}

vec3 at(ivec2 p, vec2 inverse_size) { return texel(p, inverse_size).rgb; }

void main() {
  vec2 size = vec2(textureSize(sampler2D(source_texture, source_sampler), 0));
  vec2 inverse = 1.0 / size;
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 centre = texel(p, inverse);
  vec3 a = at(p + ivec2(-1, -1), inverse), b = at(p + ivec2(0, -1), inverse),
       c = at(p + ivec2(1, -1), inverse);
  vec3 d = at(p + ivec2(-1, 0), inverse), e = clamp(centre.rgb, 0.0, 1.0),
       f = at(p + ivec2(1, 0), inverse);
  vec3 g = at(p + ivec2(-1, 1), inverse), h = at(p + ivec2(0, 1), inverse),
       i = at(p + ivec2(1, 1), inverse);
  b = clamp(b, 0.0, 1.0);
  d = clamp(d, 0.0, 1.0);
  f = clamp(f, 0.0, 1.0);
  h = clamp(h, 0.0, 1.0);
  // Soft minimum and maximum: the cross's plus the whole square's.
  vec3 mn = min(min(min(d, e), min(f, b)), h);
  vec3 mx = max(max(max(d, e), max(f, b)), h);
  mn += min(mn, min(min(a, c), min(g, i)));
  mx += max(mx, max(max(a, c), max(g, i)));
  vec3 amp = sqrt(clamp(min(mn, 2.0 - mx) / max(mx, vec3(1e-5)), 0.0, 1.0));
  float peak = -1.0 / mix(8.0, 5.0, clamp(cas.params.x, 0.0, 1.0));
  vec3 w = amp * peak;
  vec3 sharpened = (b * w + d * w + f * w + h * w + e) / (1.0 + 4.0 * w);
  out_colour = vec4(clamp(sharpened, 0.0, 1.0), centre.a);
}
