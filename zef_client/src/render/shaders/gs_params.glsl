// The material's parameters and base texture, set 2 bindings 0 to 2.
layout(set = 2, binding = 0) readonly buffer GsParams {
  vec4 tint;
  vec4 options;
  vec4 light_dir;
  vec4 light;
  vec4 scale;
  vec4 extra;
  vec4 uv_xform;
  vec4 chrome_u;
  vec4 chrome_v;
  vec4 depth;
} params;
layout(set = 2, binding = 1) uniform texture2D base_texture;
layout(set = 2, binding = 2) uniform sampler base_sampler;
