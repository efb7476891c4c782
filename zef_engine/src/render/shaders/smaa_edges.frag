#version 450
#extension GL_GOOGLE_include_directive : require
// SMAA edge detection by luma: a pixel marks an edge on its left side (r)
// and its top side (g) where the luma step to that neighbour reaches the
// threshold and is at least half of the largest step around it (local
// contrast adaptation), so a weak edge beside a strong one is left alone.
// A pixel without edges is discarded: the target was cleared to none, and
// the depth attachment keeps its clear value there, so that the weight pass
// shades the pixels with edges only.

layout(set = 0, binding = 0) uniform texture2D colour_texture;
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 0, binding = 2) readonly buffer Smaa {
  // x: threshold (the rest is the weight pass's).
  vec4 params;
} smaa;

layout(set = 0, binding = 6) uniform sampler point_sampler;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_edges;

#include "nearest_texel.glsl"

// The luma of the texel at p, the edge's beyond it (a clamping sampler).
float luma(ivec2 p, vec2 inverse_size) {
  vec3 c = nearest_texel(colour_texture, point_sampler, p, inverse_size).rgb;
  return dot(clamp(c, 0.0, 1.0), vec3(0.2126, 0.7152, 0.0722));
}

void main() {
  vec2 inverse = 1.0 / vec2(textureSize(sampler2D(colour_texture, linear_sampler), 0));
  ivec2 p = ivec2(gl_FragCoord.xy);
  float centre = luma(p, inverse);
  float left = luma(p + ivec2(-1, 0), inverse);
  float top = luma(p + ivec2(0, -1), inverse);
  vec2 steps = abs(vec2(centre - left, centre - top));
  vec2 edges = step(vec2(smaa.params.x), steps);
  if (edges.x + edges.y == 0.0) discard;
  float largest = max(steps.x, steps.y);
  largest = max(largest, abs(centre - luma(p + ivec2(1, 0), inverse)));
  largest = max(largest, abs(centre - luma(p + ivec2(0, 1), inverse)));
  largest = max(largest, abs(left - luma(p + ivec2(-2, 0), inverse)));
  largest = max(largest, abs(top - luma(p + ivec2(0, -2), inverse)));
  edges *= step(vec2(largest), 2.0 * steps);
  if (edges.x + edges.y == 0.0) discard;
  out_edges = vec4(edges, 0.0, 0.0);
}
