#version 450
// The console-style material's vertex stage: the mesh vertex stage's outputs
// (the same position), and in the main pass the draw's constants that
// gs.frag reads, as flat outputs: a fragment shader on a CPU driver reads a
// storage buffer one pixel at a time.
#extension GL_GOOGLE_include_directive : require

layout(constant_id = 14) const bool FLAT_CONSTANTS = false;

#include "gs_view.glsl"

layout(set = 1, binding = 0) uniform DrawUniform {
  mat4 world_from_local;
  mat4 normal_from_local;
} draw;

#include "gs_params.glsl"
#include "gs_lights.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_uv0;
layout(location = 3) in vec2 in_uv1;
layout(location = 4) in vec4 in_colour;

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_world_normal;
layout(location = 2) out vec2 out_uv0;
layout(location = 3) out vec2 out_uv1;
layout(location = 4) out vec4 out_colour;
#include "gs_flat.glsl"

void main() {
  vec4 world = draw.world_from_local * vec4(in_position, 1.0);
  out_world_position = world.xyz;
  out_world_normal = mat3(draw.normal_from_local) * in_normal;
  out_uv0 = in_uv0;
  out_uv1 = in_uv1;
  out_colour = in_colour;
  gl_Position = view.clip_from_world * world;
  if (FLAT_CONSTANTS) {
    flat_tint = params.tint;
    flat_options = params.options;
    flat_light_dir = params.light_dir;
    flat_light = params.light;
    flat_scale = params.scale;
    flat_uv_xform = params.uv_xform;
    flat_chrome_u = params.chrome_u;
    flat_chrome_v = params.chrome_v;
    flat_misc = vec4(params.depth.x, lights.enhance.w, 0.0, 0.0);
    flat_viewport = view.viewport;
    flat_shadow = view.shadow;
    flat_view_depth_row = view.view_depth_row;
    flat_shadow_rows[0] = view.shadow_rows[0];
    flat_shadow_rows[1] = view.shadow_rows[1];
    flat_shadow_rows[2] = view.shadow_rows[2];
  }
}
