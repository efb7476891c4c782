#version 450
// Copies a camera target's main texture into the target.

layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

void main() { out_colour = texture(sampler2D(source_texture, source_sampler), in_uv); }
