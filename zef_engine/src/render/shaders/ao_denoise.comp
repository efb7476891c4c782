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

// The 3 x 3 samples, row by row, at the block's neighbours clamped to the
// viewport: a clamped one is the sample in its row or column next to the
// border, so that one stands for both (`columns` and `rows` count them).
float sample_ao[9];
float sample_depth[9];
vec3 columns, rows;

// The pixel being filtered: its view depth, the depth weight's rate and
// the sums of weighted occlusion and of the weights.
float depth, rate;
vec2 sums;

void start(ivec2 pix) {
  depth = view_depth(imageLoad(level0, ivec2(ao.viewport.xy) + pix).r);
  // exp(-x / s) as exp2(x rate).
  rate = -1.44269504 / (0.02 * depth + 1e-4);
  sums = vec2(0.0);
}

// Sample i at a tent weight `spatial`, that of its offset from the pixel.
// Samples three pixels away or more weigh nothing and are left out.
void tap(int i, float spatial) {
  float w = spatial * columns[i % 3] * rows[i / 3] *
            max(exp2(abs(sample_depth[i] - depth) * rate), 1e-6);
  sums += vec2(w * sample_ao[i], w);
}

void finish(ivec2 pix, ivec2 size) {
  if (all(lessThan(pix, size))) imageStore(out_ao, pix, vec4(sums.x / sums.y));
}

void main() {
  load_ao();
  ivec2 block = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = ivec2(ao.viewport.zw);
  ivec2 blocks = (size + 1) / 2;
  if (any(greaterThanEqual(block, blocks))) return;
  for (int i = 0; i < 9; ++i) {
    ivec2 b = clamp(block + ivec2(i % 3 - 1, i / 3 - 1), ivec2(0), blocks - 1);
    // The sample was computed at the block's top-left pixel.
    sample_depth[i] = view_depth(imageLoad(level0, ivec2(ao.viewport.xy) + 2 * b).r);
    sample_ao[i] = imageLoad(raw_ao, b).r;
  }
  bvec2 first = equal(block, ivec2(0)), last = equal(block, blocks - 1);
  columns = vec3(float(!first.x), 1.0 + float(first.x) + float(last.x), float(!last.x));
  rows = vec3(float(!first.y), 1.0 + float(first.y) + float(last.y), float(!last.y));

  // The tent is 3 - |d| for a sample d pixels away: 3 - 0, 3 - 2 and
  // 3 - 2 sqrt(2) for the block's top-left pixel, 3 - 1 and 3 - sqrt(5) for
  // its top-right and bottom-left ones, 3 - sqrt(2) for its bottom-right one.
  ivec2 pix = 2 * block;
  start(pix);
  tap(4, 3.0);
  tap(1, 1.0), tap(3, 1.0), tap(5, 1.0), tap(7, 1.0);
  tap(0, 0.17157288), tap(2, 0.17157288), tap(6, 0.17157288), tap(8, 0.17157288);
  finish(pix, size);

  start(pix + ivec2(1, 0));
  tap(4, 2.0), tap(5, 2.0);
  tap(1, 0.76393202), tap(2, 0.76393202), tap(7, 0.76393202), tap(8, 0.76393202);
  finish(pix + ivec2(1, 0), size);

  start(pix + ivec2(0, 1));
  tap(4, 2.0), tap(7, 2.0);
  tap(3, 0.76393202), tap(5, 0.76393202), tap(6, 0.76393202), tap(8, 0.76393202);
  finish(pix + ivec2(0, 1), size);

  start(pix + ivec2(1, 1));
  tap(4, 1.58578644), tap(5, 1.58578644), tap(7, 1.58578644), tap(8, 1.58578644);
  finish(pix + ivec2(1, 1), size);
}
