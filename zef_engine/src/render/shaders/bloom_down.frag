#version 450
#extension GL_GOOGLE_include_directive : require
// Bloom downsample from one level of the chain to the next.
#include "bloom_down_body.glsl"
