#version 450
#extension GL_GOOGLE_include_directive : require
// The upsample and spatial denoise: each viewport pixel's occlusion is the
// mean of the 3 x 3 half-resolution samples around it, weighted by their
// distance (a tent over three pixels) and by how close each sample's view
// depth is to the pixel's, so occlusion does not bleed across depth edges.
// One thread per 2 x 2 block of pixels: the block's pixels share the same
// 3 x 3 samples, read once.
#include "ao_common.glsl"
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 1, r16f) uniform readonly image2D raw_ao;
layout(set = 0, binding = 2, r32f) uniform readonly image2D level0;
layout(set = 0, binding = 3, r16f) uniform writeonly image2D out_ao;

void main() {
  load_ao();
  ivec2 block = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = ivec2(ao.viewport.zw);
  ivec2 blocks = (size + 1) / 2;
  if (any(greaterThanEqual(block, blocks))) return;
  float sample_ao[9];
  float sample_depth[9];
  ivec2 sample_at[9];
  for (int i = 0; i < 9; ++i) {
    ivec2 b = clamp(block + ivec2(i % 3 - 1, i / 3 - 1), ivec2(0), blocks - 1);
    sample_at[i] = b;
    // The sample was computed at the block's top-left pixel.
    sample_depth[i] = imageLoad(level0, 2 * b).r;
    sample_ao[i] = imageLoad(raw_ao, b).r;
  }
  for (int k = 0; k < 4; ++k) {
    ivec2 pix = 2 * block + ivec2(k & 1, k >> 1);
    if (any(greaterThanEqual(pix, size))) continue;
    float depth = imageLoad(level0, pix).r;
    float sum = 0.0;
    float weights = 0.0;
    for (int i = 0; i < 9; ++i) {
      vec2 d = vec2(2 * sample_at[i] - pix);
      float spatial = max(3.0 - length(d), 0.0);
      float w = spatial * max(exp(-abs(sample_depth[i] - depth) / (0.02 * depth + 1e-4)), 1e-6);
      sum += w * sample_ao[i];
      weights += w;
    }
    imageStore(out_ao, pix, vec4(sum / weights));
  }
}
