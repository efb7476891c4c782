// What every ambient-occlusion pass reads: the view and the viewport.
struct AoValues {
  mat4 clip_from_view;
  mat4 view_from_world;
  // x, y: viewport origin in the target; z, w: its size.
  vec4 viewport;
  // x, y: the target's size; z: radius in world units; w: object thickness.
  vec4 params;
};
layout(set = 0, binding = 0) readonly buffer AoUniform { AoValues values; } ao_buffer;

// The values, copied by load_ao() first thing in main: Mesa's CPU driver
// reads a storage buffer one invocation at a time inside control flow, and
// once for all of them outside it.
AoValues ao;
void load_ao() { ao = ao_buffer.values; }

// The depth chain lies in one image, its levels side by side: level 0 (the
// target's size) at the origin, levels 1 to 4 stacked in a column to its
// right. Level l has the size of the target's mip level l. Level 0 holds the
// depths the normal prepass drew there (its second target), at the
// viewport's place in the target; levels 1 to 4 hold view depths (see
// level_depth()).
ivec2 chain_size(int level) { return max(ivec2(ao.params.xy) >> level, ivec2(1)); }
ivec2 chain_origin(int level) {
  ivec2 size = ivec2(ao.params.xy);
  int y = (level >= 2 ? max(size.y >> 1, 1) : 0) + (level >= 3 ? max(size.y >> 2, 1) : 0) +
          (level >= 4 ? max(size.y >> 3, 1) : 0);
  return level >= 1 ? ivec2(size.x, y) : ivec2(ao.viewport.xy);
}

// The view depth (distance along the view axis) of a reverse depth value;
// nothing drawn (0) is far away.
float view_depth(float depth) {
  mat4 p = ao.clip_from_view;
  // One division for both projections: p32 / (depth + p22) for a
  // perspective one, (p32 - depth) / p22 for an orthographic one.
  bool perspective = p[2][3] != 0.0;
  float d = perspective ? depth + p[2][2] : p[2][2];
  float v = (perspective ? p[3][2] : p[3][2] - depth) / d;
  return perspective ? (d <= 0.0 ? 1.0e6 : min(v, 1.0e6)) : v;
}

// The view depth of a chain texel read on a level.
float level_depth(float texel, int level) { return level == 0 ? view_depth(texel) : texel; }

// The view-space position of a viewport pixel centre (y down) at a view depth.
vec3 view_position(vec2 pixel, float depth) {
  vec2 ndc = vec2(pixel.x / ao.viewport.z * 2.0 - 1.0, 1.0 - pixel.y / ao.viewport.w * 2.0);
  mat4 p = ao.clip_from_view;
  // One expression for both projections: a perspective one scales by the
  // depth, an orthographic one does not.
  bool perspective = p[2][3] != 0.0;
  vec2 shift = perspective ? vec2(p[2][0], p[2][1]) : -vec2(p[3][0], p[3][1]);
  float scale = perspective ? depth : 1.0;
  vec2 xy = (ndc + shift) * scale / vec2(p[0][0], p[1][1]);
  return vec3(xy, -depth);
}
