// The view's values, set 0 binding 0, as the renderer lays them out.
layout(set = 0, binding = 0) readonly buffer ViewUniform {
  mat4 clip_from_world;
  mat4 view_from_world;
  mat4 clip_from_view;
  vec4 position;
  vec4 viewport;
  mat4 shadow_clip_from_world;
  vec4 shadow;  // x: present, y: far bound, z: depth bias, w: normal bias
  vec4 passes;  // x: occlusion, y: normal prepass, z: depth prepass
  // Row 2 of view_from_world and rows 0 to 2 of shadow_clip_from_world: one
  // read each instead of a read per column.
  vec4 view_depth_row;
  vec4 shadow_rows[3];
} view;
