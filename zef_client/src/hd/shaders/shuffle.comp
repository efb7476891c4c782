#version 450

// Pixel shuffle by 4 of the last layer's 48 channels (channel 16c + 4dy + dx
// is colour c at sub-pixel (dx, dy)) plus the input repeated over each 4 x 4
// block, without the 4 pad outermost pixels on every side, clamped to 0..1.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform Shuffle {
  uint n;
  uint h;
  uint w;
  uint pad;
  uint oh;
  uint ow;
  uint p0;
  uint p1;
} s;
layout(set = 0, binding = 1) readonly buffer Last { float last[]; };
layout(set = 0, binding = 2) readonly buffer Input { float input_planes[]; };
layout(set = 0, binding = 3) buffer Out { float out_planes[]; };

void main() {
  uint X = gl_GlobalInvocationID.x;
  uint Y = gl_GlobalInvocationID.y;
  uint Z = gl_GlobalInvocationID.z;
  if (X >= s.ow || Y >= s.oh) {
    return;
  }
  uint n = Z / 3u;
  uint c = Z % 3u;
  uint py = Y + 4u * s.pad;
  uint px = X + 4u * s.pad;
  uint hy = py / 4u;
  uint wx = px / 4u;
  uint plane = s.h * s.w;
  uint ch = 16u * c + 4u * (py % 4u) + px % 4u;
  float v = last[(48u * n + ch) * plane + hy * s.w + wx] + input_planes[(3u * n + c) * plane + hy * s.w + wx];
  out_planes[((3u * n + c) * s.oh + Y) * s.ow + X] = clamp(v, 0.0, 1.0);
}
