#version 450
#extension GL_GOOGLE_include_directive : require
// The spatial denoise: each pixel's occlusion becomes the mean of its 3 x 3
// neighbourhood, weighted by how close each neighbour's view depth is.
#include "ao_common.glsl"
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 1, r16f) uniform readonly image2D raw_ao;
layout(set = 0, binding = 2, r32f) uniform readonly image2D level0;
layout(set = 0, binding = 3, r16f) uniform writeonly image2D out_ao;

void main() {
  ivec2 pix = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = ivec2(ao.viewport.zw);
  if (any(greaterThanEqual(pix, size))) return;
  float depth = imageLoad(level0, pix).r;
  float sum = 0.0;
  float weights = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      ivec2 q = clamp(pix + ivec2(x, y), ivec2(0), size - 1);
      float w = exp(-abs(imageLoad(level0, q).r - depth) / (0.02 * depth + 1e-4));
      sum += w * imageLoad(raw_ao, q).r;
      weights += w;
    }
  }
  imageStore(out_ao, pix, vec4(sum / weights));
}
