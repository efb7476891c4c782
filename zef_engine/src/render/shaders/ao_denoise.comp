#version 450
#extension GL_GOOGLE_include_directive : require
// The upsample and spatial denoise: each viewport pixel's occlusion is the
// mean of the 3 x 3 half-resolution samples around it, weighted by their
// distance (a tent over three pixels) and by how close each sample's view
// depth is to the pixel's, so occlusion does not bleed across depth edges.
#include "ao_common.glsl"
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 1, r16f) uniform readonly image2D raw_ao;
layout(set = 0, binding = 2, r32f) uniform readonly image2D level0;
layout(set = 0, binding = 3, r16f) uniform writeonly image2D out_ao;

void main() {
  ivec2 pix = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = ivec2(ao.viewport.zw);
  if (any(greaterThanEqual(pix, size))) return;
  ivec2 blocks = (size + 1) / 2;
  float depth = imageLoad(level0, pix).r;
  float sum = 0.0;
  float weights = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      ivec2 b = clamp(pix / 2 + ivec2(x, y), ivec2(0), blocks - 1);
      // The sample was computed at the block's top-left pixel.
      vec2 d = vec2(2 * b - pix);
      float spatial = max(3.0 - length(d), 0.0);
      float w = spatial * max(exp(-abs(imageLoad(level0, 2 * b).r - depth) / (0.02 * depth + 1e-4)), 1e-6);
      sum += w * imageLoad(raw_ao, b).r;
      weights += w;
    }
  }
  imageStore(out_ao, pix, vec4(sum / weights));
}
