#version 450

layout(local_size_x = 64) in;

layout(set = 0, binding = 0) uniform Params {
  uint count;
  float scale;
  float bias;
} params;
layout(set = 0, binding = 1) readonly buffer Source { float source[]; };
layout(set = 0, binding = 2) buffer Destination { float destination[]; };

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= params.count) return;
  destination[i] = source[i] * params.scale + params.bias;
}
