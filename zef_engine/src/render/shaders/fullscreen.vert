#version 450
// One triangle over the whole target; uv 0..1 from the top-left corner.

layout(location = 0) out vec2 out_uv;

void main() {
  vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
  out_uv = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
