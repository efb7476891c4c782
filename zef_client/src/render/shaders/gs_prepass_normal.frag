#version 450
#extension GL_GOOGLE_include_directive : require
// The console-style material in the depth prepass with normals.
#define NORMAL_PREPASS
#include "gs_prepass_body.glsl"
