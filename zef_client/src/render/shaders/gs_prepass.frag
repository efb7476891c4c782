#version 450
#extension GL_GOOGLE_include_directive : require
// The console-style material in the shadow map and the depth prepass.
#include "gs_prepass_body.glsl"
