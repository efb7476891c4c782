// The point lights and the enhancement values, set 2 binding 7.
layout(set = 2, binding = 7) readonly buffer PointLights {
  vec4 pos[32];
  vec4 col[32];
  vec4 enhance;
  vec4 enhance2;
} lights;
