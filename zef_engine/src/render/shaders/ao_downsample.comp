#version 450
// One more level of the view-depth chain: the mean of 2 x 2 of the level above.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D above;
layout(set = 0, binding = 1, r32f) uniform writeonly image2D below;
layout(push_constant) uniform Size {
  ivec2 below_size;
  ivec2 above_size;
} size;

void main() {
  ivec2 t = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(t, size.below_size))) return;
  ivec2 hi = size.above_size - 1;
  float sum = imageLoad(above, min(2 * t, hi)).r + imageLoad(above, min(2 * t + ivec2(1, 0), hi)).r +
              imageLoad(above, min(2 * t + ivec2(0, 1), hi)).r + imageLoad(above, min(2 * t + 1, hi)).r;
  imageStore(below, t, vec4(0.25 * sum));
}
