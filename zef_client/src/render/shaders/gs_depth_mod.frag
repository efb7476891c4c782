#version 450
#extension GL_GOOGLE_include_directive : require
// gs.frag with the Z modifier's depth write.
#define DEPTH_MOD
#include "gs_body.glsl"
