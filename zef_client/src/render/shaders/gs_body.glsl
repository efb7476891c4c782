// The body of gs.frag and gs_depth_mod.frag.

layout(constant_id = 0) const bool HAS_UV0 = false;
layout(constant_id = 1) const bool HAS_UV1 = false;
layout(constant_id = 2) const bool HAS_COLOUR = false;
layout(constant_id = 3) const bool GS_OPAQUE = false;
layout(constant_id = 4) const bool ADDITIVE = false;
layout(constant_id = 5) const bool LIGHTMAP_PASS = false;
// The enhancement switches and the occlusion debug view (0 off, 1 to 5).
layout(constant_id = 7) const bool SHARP = false;
layout(constant_id = 8) const bool FULL_COLOUR = false;
layout(constant_id = 9) const bool SMOOTH_LIGHTMAPS = false;
layout(constant_id = 10) const bool SHADOWS = false;
layout(constant_id = 11) const uint DEBUG_VIEW = 0;
// The view has the occlusion texture.
layout(constant_id = 12) const bool VIEW_OCCLUSION = false;
// The material's switches, each the test of one parameter against its
// threshold, so a driver compiles out what the material does not use.
layout(constant_id = 13) const uint MODES = 0;
const bool LIT = (MODES & 1u) != 0u;            // 0.5 < light_dir.w < 1.5
const bool VERTEX_TINT = (MODES & 2u) != 0u;    // light_dir.w < 1.5
const bool NO_LIGHTS = (MODES & 4u) != 0u;      // light_dir.w <= -0.5
const bool UNLIT = (MODES & 8u) != 0u;          // |light_dir.w| < 0.5
const bool TEXTURED = (MODES & 16u) != 0u;      // options.x > 0.5
const bool LIGHTMAPPED = (MODES & 32u) != 0u;   // options.y > 0.5
const bool OVERLAY = (MODES & 64u) != 0u;       // extra.x > 0.5
const bool CHROME = (MODES & 128u) != 0u;       // extra.y > 0.5
const bool UV_XFORM = (MODES & 256u) != 0u;     // extra.z > 0.5
const bool DITHERED = (MODES & 512u) != 0u;     // extra.w > 0.5
const bool LOD_SELECT = (MODES & 1024u) != 0u;  // scale.w > 0.5

#include "gs_view.glsl"
layout(set = 0, binding = 1) uniform texture2D shadow_map;
layout(set = 0, binding = 2) uniform samplerShadow shadow_sampler;
layout(set = 0, binding = 3) uniform texture2D occlusion;
layout(set = 0, binding = 4) uniform texture2D prepass_depth;
layout(set = 0, binding = 5) uniform texture2D prepass_normal;
layout(set = 0, binding = 6) uniform sampler point_sampler;

#include "gs_params.glsl"
layout(set = 2, binding = 3) uniform texture2D lightmap_texture;
layout(set = 2, binding = 4) uniform sampler lightmap_sampler;
layout(set = 2, binding = 5) uniform texture2D overlay_texture;
layout(set = 2, binding = 6) uniform sampler overlay_sampler;
#include "gs_lights.glsl"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec2 in_uv0;
layout(location = 3) in vec2 in_uv1;
layout(location = 4) in vec4 in_colour;

layout(location = 0) out vec4 out_colour;
#define GS_FLAT_IN
#include "gs_flat.glsl"

const float kUnity = 255.0 / 128.0;

// The console's 4 x 4 dither matrix, row by row.
const float kDither[16] = float[16](-4.0, 2.0, -3.0, 3.0, 0.0, -2.0, 1.0, -1.0, -3.0, 3.0, -4.0,
                                    2.0, 1.0, -1.0, 0.0, -2.0);

float dither_value() {
  vec2 uv = (gl_FragCoord.xy - flat_viewport.xy) / flat_viewport.zw;
  ivec2 p = ivec2(clamp(floor(uv * vec2(640.0, 384.0)), vec2(0.0), vec2(639.0, 383.0)));
  return kDither[(p.y & 3) * 4 + (p.x & 3)];
}

// One write to the console's 16-bit dithered frame.
vec3 frame_write(vec3 c) {
  vec3 v = clamp(floor(min(c, vec3(1.0)) * 255.0 + 0.001) + dither_value(), 0.0, 255.0);
  return floor(v / 8.0) * 8.0 / 255.0;
}

vec3 point_lights(vec3 n, vec3 p) {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 32; ++i) {
    float radius = lights.pos[i].w;
    if (radius <= 0.0) break;
    vec3 v = lights.pos[i].xyz - p;
    float d = max(length(v), 0.001);
    float fall = 1.0 - d * d / (radius * radius);
    float cosine = dot(n, v) / d;
    if (fall > 0.0 && cosine > 0.0) {
      sum += lights.col[i].rgb * min(7.5 * lights.col[i].a * fall * cosine / d, 1.0);
    }
  }
  return sum;
}

vec3 modulate(vec3 cv, vec3 tex, bool full) {
  if (full) return max(clamp(cv, 0.0, kUnity) * tex - 0.5 / 255.0, 0.0);
  vec3 v = floor(clamp(cv * 128.0, 0.0, 255.0) + 0.001);
  vec3 t = floor(tex * 255.0 + 0.5);
  return floor(v * t / 128.0) / 255.0;
}

float lightmap_smooth(vec2 uv) {
  vec2 size = vec2(textureSize(sampler2D(lightmap_texture, lightmap_sampler), 0));
  vec2 q = uv * size - 0.5;
  vec2 i = floor(q);
  vec2 f = q - i;
  vec2 f2 = f * f;
  vec2 f3 = f2 * f;
  vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
  vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
  vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
  vec2 w3 = f3 / 6.0;
  vec2 g0 = w0 + w1;
  vec2 g1 = w2 + w3;
  vec2 h0 = (i - 1.0 + w1 / g0 + 0.5) / size;
  vec2 h1 = (i + 1.0 + w3 / g1 + 0.5) / size;
  float t00 = textureLod(sampler2D(lightmap_texture, lightmap_sampler), vec2(h0.x, h0.y), 0.0).r;
  float t10 = textureLod(sampler2D(lightmap_texture, lightmap_sampler), vec2(h1.x, h0.y), 0.0).r;
  float t01 = textureLod(sampler2D(lightmap_texture, lightmap_sampler), vec2(h0.x, h1.y), 0.0).r;
  float t11 = textureLod(sampler2D(lightmap_texture, lightmap_sampler), vec2(h1.x, h1.y), 0.0).r;
  return g0.y * (g0.x * t00 + g1.x * t10) + g1.y * (g0.x * t01 + g1.x * t11);
}

// The view depth of a world point.
float view_depth_of(vec3 p) { return -dot(flat_view_depth_row, vec4(p, 1.0)); }

// The light's shadow map at a world point with its normal: 3 x 3 compared
// taps, 0 in shadow, 1 lit; lit beyond the cascade and outside the map.
float shadow_lookup(vec3 p, vec3 normal) {
  float depth = view_depth_of(p);
  if (depth > flat_shadow.y) return 1.0;
  vec4 q = vec4(p + normal * flat_shadow.w, 1.0);
  vec3 c = vec3(dot(flat_shadow_rows[0], q), dot(flat_shadow_rows[1], q),
                dot(flat_shadow_rows[2], q));
  vec2 uv = vec2(c.x * 0.5 + 0.5, 0.5 - c.y * 0.5);
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return 1.0;
  // The taps by constant texel offsets: one coordinate for all nine.
  vec3 at = vec3(uv, c.z + flat_shadow.z);
#define GS_SHADOW_TAP(x, y) \
  textureLodOffset(sampler2DShadow(shadow_map, shadow_sampler), at, 0.0, ivec2(x, y))
  float sum = GS_SHADOW_TAP(-1, -1) + GS_SHADOW_TAP(0, -1) + GS_SHADOW_TAP(1, -1) +
              GS_SHADOW_TAP(-1, 0) + GS_SHADOW_TAP(0, 0) + GS_SHADOW_TAP(1, 0) +
              GS_SHADOW_TAP(-1, 1) + GS_SHADOW_TAP(0, 1) + GS_SHADOW_TAP(1, 1);
#undef GS_SHADOW_TAP
  return sum / 9.0;
}

void main() {
  const bool full = FULL_COLOUR;
  vec3 p = in_world_position;
  vec3 n = normalize(in_world_normal);

  // 1. Tint and vertex colour.
  vec3 rgb = flat_tint.rgb;
  float alpha = flat_tint.a;
  if (HAS_COLOUR) {
    if (VERTEX_TINT) rgb *= in_colour.rgb;
    alpha *= in_colour.a;
  }

  // 2. Shadow, for console-unlit parts.
  float shadow = 1.0;
  if (SHADOWS && !ADDITIVE && UNLIT && flat_shadow.x > 0.5) {
    vec3 sn = dot(in_world_normal, in_world_normal) > 1e-12 ? n : vec3(0.0, 1.0, 0.0);
    shadow = shadow_lookup(p, sn);
  }

  // 3. Lighting.
  if (LIT) {
    float d = max(dot(n, flat_light_dir.xyz), 0.0);
    vec3 base = min(vec3(1.0), vec3(flat_light.a + flat_scale.y) + d * flat_light.rgb);
    rgb *= min(base + point_lights(n, p), vec3(kUnity));
  } else {
    vec3 base = min(rgb * max(1.0 + flat_scale.x, 0.0), vec3(1.0));
    vec3 added = NO_LIGHTS ? vec3(0.0) : point_lights(n, p);
    rgb = min(base + added, vec3(kUnity));
  }

  // 4. The colour before texturing, for the overlay.
  vec3 cf = rgb;
  float af = alpha;

  // 5. Base texture: unless sharp, at the level the material selects.
  if (HAS_UV0) {
    vec2 uv = in_uv0;
    if (UV_XFORM) uv = uv * flat_uv_xform.xz + flat_uv_xform.yw;
    uv += flat_options.zw;
    if (CHROME) {
      vec2 t0 = vec2(dot(n, flat_chrome_u.xyz), dot(n, flat_chrome_v.xyz));
      vec2 t = 0.6 * t0 + 0.4 * t0 * t0 * t0;
      uv = -0.5 * t + vec2(flat_chrome_u.w - 0.5, flat_chrome_v.w - 0.5);
    }
    float depth = max(view_depth_of(p), 0.001);
    float lod = max(log2(depth) + flat_scale.z, 0.0);
    vec4 t;
    if (SHARP) {
      t = texture(sampler2D(base_texture, base_sampler), uv, flat_misc.y);
    } else {
      t = LOD_SELECT ? textureLod(sampler2D(base_texture, base_sampler), uv, lod)
                     : texture(sampler2D(base_texture, base_sampler), uv, flat_misc.y);
    }
    if (TEXTURED) {
      rgb = modulate(rgb, t.rgb, full);
      alpha *= t.a * kUnity;
    }
  }

  // 6.
  rgb = min(rgb, vec3(1.0));

  // 7. Keep-A overlay.
  if (HAS_UV0 && OVERLAY) {
    vec4 overlay = texture(sampler2D(overlay_texture, overlay_sampler), in_uv0 + flat_options.zw);
    if (alpha >= 0.999) {
      vec3 os = min(cf * overlay.rgb, vec3(1.0));
      float oa = af * overlay.a * kUnity;
      rgb = clamp((os - rgb) * oa + rgb, 0.0, 1.0);
    }
  }

  // 8. Lightmap.
  float lm = 1.0;
  if (HAS_UV1) {
    lm = SMOOTH_LIGHTMAPS ? lightmap_smooth(in_uv1)
                          : texture(sampler2D(lightmap_texture, lightmap_sampler), in_uv1).r;
    if (LIGHTMAPPED) {
      if (DITHERED && alpha >= 0.999) {
        rgb = full ? clamp(rgb - 4.5 / 255.0, 0.0, 248.0 / 255.0) : frame_write(rgb);
      }
      if (full) {
        rgb = max(min(rgb, vec3(1.0)) * lm * kUnity - 0.5 / 255.0, 0.0);
      } else {
        rgb = floor(floor(min(rgb, vec3(1.0)) * 255.0 + 0.5) * floor(lm * 255.0 + 0.5) / 128.0) /
              255.0;
      }
    }
  }

  // 9. Shadow.
  rgb *= mix(0.55, 1.0, shadow);

  // 10. Ambient occlusion, and its debug views.
  if (GS_OPAQUE && VIEW_OCCLUSION) {
    // A nearest sample at the pixel's texel centre: a fetch by integer
    // coordinate looks its level up per pixel.
    vec2 at = (gl_FragCoord.xy - flat_viewport.xy) /
              vec2(textureSize(sampler2D(occlusion, point_sampler), 0));
    float ao = textureLod(sampler2D(occlusion, point_sampler), at, 0.0).r;
    if (LIGHTMAPPED) rgb *= mix(1.0, ao, 1.0);
    ivec2 px = ivec2(gl_FragCoord.xy);
    if (DEBUG_VIEW == 1) {
      rgb = vec3(ao);
    } else if (DEBUG_VIEW == 2) {
      // The stored normal is already n x 0.5 + 0.5.
      if (view.passes.y > 0.5) {
        rgb = texelFetch(sampler2D(prepass_normal, point_sampler), px, 0).rgb;
      }
    } else if (DEBUG_VIEW >= 3 && view.passes.z > 0.5) {
      float pre = texelFetch(sampler2D(prepass_depth, point_sampler), px, 0).r;
      float frag = gl_FragCoord.z;
      if (DEBUG_VIEW == 5) {
        vec3 cls = LIGHTMAPPED                ? vec3(0.0, 1.0, 0.0)
                   : flat_light_dir.w > 0.5 ? vec3(0.0, 0.0, 1.0)
                                              : vec3(1.0, 0.0, 0.0);
        rgb = cls * (0.25 + 0.75 * ao);
      } else if (DEBUG_VIEW == 4) {
        float near = view.clip_from_view[3][2];
        rgb = vec3(fract(4.0 * near / max(pre, 1e-9)), fract(4.0 * near / max(frag, 1e-9)), 0.5);
      } else {
        float rel = (frag - pre) / max(pre, 1e-9);
        rgb = rel > 0.001 ? vec3(1.0, 0.0, 0.0) : rel < -0.001 ? vec3(0.0, 0.0, 1.0) : vec3(ao);
      }
    }
  }

  // 11. Alpha test: Av must exceed 1.
  if (floor(alpha * 128.0) <= 1.0) discard;

  // 12. Output.
  if (LIGHTMAP_PASS) {
    float grey = 1.0;
    if (HAS_UV1) grey = full ? min(lm * kUnity, 1.0) : min(floor(lm * 255.0 + 0.5) / 128.0, 1.0);
    out_colour = vec4(vec3(grey), 1.0);
  } else if (ADDITIVE) {
    if (full) {
      out_colour = vec4(max(min(rgb, vec3(1.0)) * min(alpha, kUnity) - 4.5 / 255.0, 0.0), 1.0);
    } else {
      vec3 cs = floor(min(rgb, vec3(1.0)) * 255.0 + 0.5);
      float as = min(floor(alpha * 128.0), 255.0);
      vec3 v = min(floor(cs * as / 128.0), vec3(255.0));
      out_colour =
          vec4(DITHERED ? floor((v + dither_value()) / 8.0) * 8.0 / 255.0 : v / 255.0, 1.0);
    }
  } else {
    out_colour = vec4(min(rgb, vec3(1.0)), min(alpha, 1.0));
  }

#ifdef DEPTH_MOD
  // 13. The node's Z modifier.
  gl_FragDepth = clamp(gl_FragCoord.z * flat_misc.x, 0.0, 1.0);
#endif
}
