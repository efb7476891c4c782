#version 450
#extension GL_GOOGLE_include_directive : require
// The last pass of a frame, with the console's dithered frame.
#define DITHER
#include "display_to_linear_body.glsl"
