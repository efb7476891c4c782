// The body of smaa_blend.frag and smaa_blend_light.frag. SMAA
// neighbourhood blending: a pixel takes the weights of its own top and left
// edges and of its bottom and right neighbours' edges that face it, and
// mixes in the neighbours across the stronger direction only. With
// SMAA_LIGHT the view's pending light (bloom's, binding 5) is added on: one
// bilinear tap per pixel.

layout(set = 0, binding = 0) uniform texture2D colour_texture;
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 0, binding = 3) uniform texture2D weight_texture;
#ifdef SMAA_LIGHT
layout(set = 0, binding = 5) uniform texture2D light_texture;
#endif

layout(set = 0, binding = 6) uniform sampler point_sampler;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

#include "nearest_texel.glsl"

// Through the clamping sampler: beyond the edge a colour is the edge's.
vec4 colour(ivec2 p, vec2 inverse_size) {
  return nearest_texel(colour_texture, point_sampler, p, inverse_size);
}

vec4 weights(ivec2 p, ivec2 size, vec2 inverse_size) {
  vec4 w = nearest_texel(weight_texture, point_sampler, p, inverse_size);
  return any(greaterThanEqual(p, size)) ? vec4(0.0) : w;
}

void main() {
  ivec2 size = textureSize(sampler2D(colour_texture, linear_sampler), 0);
  vec2 inverse = 1.0 / vec2(size);
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 own = weights(p, size, inverse);
  // From above, below, left and right.
  vec4 w = vec4(own.r, weights(p + ivec2(0, 1), size, inverse).g, own.b,
                weights(p + ivec2(1, 0), size, inverse).a);
  vec4 centre = colour(p, inverse);
  // The two neighbours across the stronger direction, picked before they
  // are read (both sides of a branch would be read).
  bool across = max(w.z, w.w) > max(w.x, w.y);
  vec2 pair = across ? w.zw : w.xy;
  ivec2 step = across ? ivec2(1, 0) : ivec2(0, 1);
  vec3 mixed = centre.rgb * (1.0 - pair.x - pair.y) + colour(p - step, inverse).rgb * pair.x +
               colour(p + step, inverse).rgb * pair.y;
  bool none = max(max(w.x, w.y), max(w.z, w.w)) < 1.0 / 512.0;
  vec4 result = none ? centre : vec4(mixed, centre.a);
#ifdef SMAA_LIGHT
  result.rgb += texture(sampler2D(light_texture, linear_sampler), in_uv).rgb;
#endif
  out_colour = result;
}
