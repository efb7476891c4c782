#version 450
// Bloom's last upsample, second half: one bilinear tap of the filtered first
// level, added onto the main texture (additive blending).

layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

void main() {
  out_colour = vec4(texture(sampler2D(source_texture, source_sampler), in_uv).rgb, 0.0);
}
