#version 450

// One colour from push constants; its alpha scaled by a specialisation constant.
layout(constant_id = 0) const float kAlphaScale = 1.0;
layout(push_constant) uniform Fill { vec4 colour; } fill;
layout(location = 0) out vec4 out_colour;

void main() { out_colour = vec4(fill.colour.rgb, fill.colour.a * kAlphaScale); }
