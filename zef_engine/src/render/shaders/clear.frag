#version 450
// A camera's clear colour over its viewport only.

layout(push_constant) uniform Clear { vec4 colour; } clear;
layout(location = 0) out vec4 out_colour;

void main() { out_colour = clear.colour; }
