#version 450
#extension GL_GOOGLE_include_directive : require
// SMAA neighbourhood blending with the view's pending light added on.
#define SMAA_LIGHT
#include "smaa_blend_body.glsl"
