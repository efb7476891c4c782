#version 450
#extension GL_GOOGLE_include_directive : require
// Bloom downsample from the main texture to the chain's first level.
#define FIRST_LEVEL
#include "bloom_down_body.glsl"
