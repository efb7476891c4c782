#version 450
// The vertex stage of every mesh material: world position, world normal,
// both UVs and the vertex colour. Missing attributes arrive as constants.

layout(set = 0, binding = 0) readonly buffer ViewUniform {
  mat4 clip_from_world;
  mat4 view_from_world;
  mat4 clip_from_view;
  vec4 position;
  vec4 viewport;
} view;

layout(set = 1, binding = 0) uniform DrawUniform {
  mat4 world_from_local;
  mat4 normal_from_local;
} draw;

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

void main() {
  vec4 world = draw.world_from_local * vec4(in_position, 1.0);
  out_world_position = world.xyz;
  out_world_normal = mat3(draw.normal_from_local) * in_normal;
  out_uv0 = in_uv0;
  out_uv1 = in_uv1;
  out_colour = in_colour;
  gl_Position = view.clip_from_world * world;
}
