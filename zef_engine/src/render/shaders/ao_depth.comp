#version 450
#extension GL_GOOGLE_include_directive : require
// The view-depth chain's first two levels: each thread reads the 2 x 2
// prepass depths of its block (the viewport's, placed inside the target),
// writes their view depths to level 0 and their mean to level 1.
#include "ao_common.glsl"
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 1) uniform texture2D prepass_depth;
layout(set = 0, binding = 2) uniform sampler point_sampler;
layout(set = 0, binding = 3, r32f) uniform writeonly image2D level0;
layout(set = 0, binding = 4, r32f) uniform writeonly image2D level1;

void main() {
  ivec2 t = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = ivec2(ao.viewport.zw);
  if (any(greaterThanEqual(2 * t, size))) return;
  vec2 at = (ao.viewport.xy + 2.0 * vec2(t) + 1.0) / ao.params.xy;
  vec4 g = textureGather(sampler2D(prepass_depth, point_sampler), at, 0);
  // Gather order: (0, 1), (1, 1), (1, 0), (0, 0).
  float d00 = view_depth(g.w), d10 = view_depth(g.z), d01 = view_depth(g.x),
        d11 = view_depth(g.y);
  ivec2 p = 2 * t;
  imageStore(level0, p, vec4(d00));
  if (p.x + 1 < size.x) imageStore(level0, p + ivec2(1, 0), vec4(d10));
  if (p.y + 1 < size.y) imageStore(level0, p + ivec2(0, 1), vec4(d01));
  if (p.x + 1 < size.x && p.y + 1 < size.y) imageStore(level0, p + ivec2(1, 1), vec4(d11));
  imageStore(level1, t, vec4(0.25 * (d00 + d10 + d01 + d11)));
}
