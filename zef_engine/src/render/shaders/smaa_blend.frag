#version 450
#extension GL_GOOGLE_include_directive : require
// SMAA neighbourhood blending.
#include "smaa_blend_body.glsl"
