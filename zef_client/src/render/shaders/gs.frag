#version 450
#extension GL_GOOGLE_include_directive : require
// The console-style material: what the console's graphics chip wrote to its
// frame for one draw, in display values (0..1 for the frame's 0..255).
// Pure branches are specialisation constants; the Z modifier's depth write
// is a variant of its own (gs_depth_mod.frag).
#include "gs_body.glsl"
