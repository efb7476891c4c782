#version 450
#extension GL_GOOGLE_include_directive : require
// Ground-truth-style ambient occlusion at half resolution: one thread per
// 2 x 2 block of viewport pixels, computed at the block's top-left pixel.
// Per slice direction a horizon search on both sides over the view-depth
// chain (far steps read coarser levels), the horizon's elevation above the
// surface's tangent plane, and the cosine-weighted visible part of each half
// slice (cos of the elevation), averaged. Pixels without a prepass normal
// (parts outside the normal prepass) are unoccluded.
#include "ao_common.glsl"
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 1) uniform texture2D prepass_normal;
layout(set = 0, binding = 2) uniform sampler point_sampler;
layout(set = 0, binding = 3, r32f) uniform readonly image2D depth_chain;
layout(set = 0, binding = 4, r16f) uniform writeonly image2D raw_ao;

layout(constant_id = 0) const int SLICES = 3;
layout(constant_id = 1) const int STEPS = 3;

const float kPi = 3.14159265;

// The chain's view depth at a viewport pixel on a level; `pixel` moves to the
// centre of the level's texel, where that depth belongs. The levels lie in
// one image, so a step's level picks a place in it rather than a mip level
// (Mesa's CPU driver looks a mip level up one invocation at a time).
float chain_depth(inout vec2 pixel, int l) {
  ivec2 p = clamp(ivec2(floor(pixel)) >> l, ivec2(0), chain_size(l) - 1);
  pixel = (vec2(p) + 0.5) * float(1 << l);
  return level_depth(imageLoad(depth_chain, chain_origin(l) + p).r, l);
}

void main() {
  load_ao();
  ivec2 block = ivec2(gl_GlobalInvocationID.xy);
  ivec2 pix = 2 * block;
  if (any(greaterThanEqual(pix, ivec2(ao.viewport.zw)))) return;
  vec2 centre = vec2(pix) + 0.5;
  float depth = chain_depth(centre, 0);
  vec2 at = (ao.viewport.xy + centre) / ao.params.xy;
  vec4 stored = textureLod(sampler2D(prepass_normal, point_sampler), at, 0.0);
  // Unoccluded: one store at the end for both cases, as a branch's store
  // would run as well.
  bool unoccluded = stored.a < 0.5 || depth >= 1.0e5;
  vec3 n = normalize(mat3(ao.view_from_world) * (stored.xyz * 2.0 - 1.0));
  vec3 p = view_position(centre, depth);
  float radius = ao.params.z;
  // view_position() as xy = (pixel a + b) scale, a and b the same for every
  // step, scale the depth in a perspective projection and 1 otherwise.
  mat4 proj = ao.clip_from_view;
  bool perspective = proj[2][3] != 0.0;
  vec2 diag = vec2(proj[0][0], proj[1][1]);
  vec2 shift = perspective ? vec2(proj[2][0], proj[2][1]) : -vec2(proj[3][0], proj[3][1]);
  vec2 a = vec2(2.0, -2.0) / (ao.viewport.zw * diag);
  vec2 b = (vec2(-1.0, 1.0) + shift) / diag;
  // The radius in pixels at this depth.
  float pixels = perspective ? radius * proj[1][1] / depth * 0.5 * ao.viewport.w
                             : radius * proj[1][1] * 0.5 * ao.viewport.w;
  float falloff = 1.0 / (0.615 * radius);
  // Thinner occluders than the constant thickness let the horizon sink back.
  float relax = clamp(0.25 - ao.params.w, 0.0, 0.25);
  // Interleaved gradient noise turns the slices per pixel.
  float noise = fract(52.9829189 * fract(dot(vec2(block), vec2(0.06711056, 0.00583715))));
  float visible = 0.0;
  // The slice directions at angles (s + noise) pi / SLICES: the first one
  // turned by pi / SLICES per slice.
  float phi0 = noise * kPi / float(SLICES);
  vec2 dir = vec2(cos(phi0), -sin(phi0));
  const float turn = kPi / float(SLICES);
  const mat2 next_slice = mat2(cos(turn), -sin(turn), sin(turn), cos(turn));
  for (int s = 0; s < SLICES; ++s) {
    if (s > 0) dir = next_slice * dir;
    for (int side = 0; side < 2; ++side) {
      vec2 step_dir = side == 0 ? dir : -dir;
      float horizon = 0.0;
      // Steps past the viewport's edge and those after them leave the
      // horizon as it is; a select rather than a branch, as Mesa's CPU
      // driver runs both sides of a branch anyway.
      bool inside = true;
      for (int j = 0; j < STEPS; ++j) {
        float t = (float(j) + 0.5 + 0.5 * noise) / float(STEPS);
        float offset = max(t * t * pixels, 1.0 + float(j));
        // floor(log2(offset) - 3.3) within 0 to 4.
        int level = int(offset >= 19.698311) + int(offset >= 39.396622) + int(offset >= 78.793243) +
                    int(offset >= 157.586485);
        vec2 sp = centre + step_dir * offset;
        inside = inside && all(greaterThanEqual(sp, vec2(0.0))) &&
                 all(lessThan(sp, ao.viewport.zw));
        float sample_depth = chain_depth(sp, level);
        vec3 q = vec3((sp * a + b) * (perspective ? sample_depth : 1.0), -sample_depth);
        vec3 delta = q - p;
        float dist = length(delta);
        float elevation = dot(delta, n) / dist;
        float weight = clamp((radius - dist) * falloff, 0.0, 1.0);
        float h = max(elevation, 0.0) * weight;
        float next = h > horizon ? h : mix(horizon, h, relax);
        // A sample at the pixel itself leaves it too.
        horizon = inside && dist >= 1e-4 ? next : horizon;
      }
      // sin of the horizon elevation -> the cosine-weighted visible part.
      visible += sqrt(max(1.0 - horizon * horizon, 0.0));
    }
  }
  imageStore(raw_ao, block, vec4(unoccluded ? 1.0 : visible / float(2 * SLICES)));
}
