// The body of gs_prepass.frag (depth passes) and gs_prepass_normal.frag
// (the depth prepass with normals, which only the light-baked world enters):
// the main shader's alpha and its test. The normal prepass writes the depth
// to a second target as well.

layout(constant_id = 0) const bool HAS_UV0 = false;
layout(constant_id = 2) const bool HAS_COLOUR = false;
layout(constant_id = 6) const bool MAY_DISCARD = false;

#include "gs_params.glsl"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec2 in_uv0;
layout(location = 3) in vec2 in_uv1;
layout(location = 4) in vec4 in_colour;

#ifdef NORMAL_PREPASS
layout(location = 0) out vec4 out_normal;
layout(location = 1) out float out_depth;
#endif

void main() {
  float alpha = params.tint.a;
  if (HAS_COLOUR) alpha *= in_colour.a;
  if (HAS_UV0) {
    vec2 uv = in_uv0;
    if (params.extra.z > 0.5) uv = uv * params.uv_xform.xz + params.uv_xform.yw;
    uv += params.options.zw;
    vec4 texel = texture(sampler2D(base_texture, base_sampler), uv);
    if (params.options.x > 0.5) alpha *= texel.a * 255.0 / 128.0;
  }
  if (MAY_DISCARD && floor(alpha * 128.0) <= 1.0) discard;
#ifdef NORMAL_PREPASS
  vec3 normal = dot(in_world_normal, in_world_normal) <= 1e-12 ? vec3(0.0, 1.0, 0.0)
                                                                : normalize(in_world_normal);
  out_normal = vec4(normal * 0.5 + 0.5, 1.0);
  out_depth = gl_FragCoord.z;
#endif
}
