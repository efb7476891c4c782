#version 450
#extension GL_GOOGLE_include_directive : require
// The last pass of a frame without dithering (its mean level or the full
// colours).
#include "display_to_linear_body.glsl"
