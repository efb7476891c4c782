#version 450
// A sprite: its image times its colour.

layout(set = 2, binding = 0) uniform SpriteUniform {
  vec4 colour;
} sprite;
layout(set = 2, binding = 1) uniform texture2D sprite_texture;
layout(set = 2, binding = 2) uniform sampler sprite_sampler;

layout(location = 2) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

void main() { out_colour = texture(sampler2D(sprite_texture, sprite_sampler), in_uv) * sprite.colour; }
