#version 450
// The console's blit sprites: the texel of a cropped cell (kept half a texel
// inside it) times the vertex colour or the corner gradient, hidden by a
// mask blit's rectangle, alpha-tested, in display values.

layout(set = 2, binding = 0) readonly buffer BlitParams {
  vec4 rgba;
  vec4 crop;
  vec4 mask_rect;
  vec4 corners[4];
} params;
layout(set = 2, binding = 1) uniform texture2D base_texture;
layout(set = 2, binding = 2) uniform sampler base_sampler;
layout(set = 2, binding = 3) uniform texture2D mask_texture;
layout(set = 2, binding = 4) uniform sampler mask_sampler;

layout(location = 0) in vec3 in_world_position;
layout(location = 2) in vec2 in_uv;

layout(location = 0) out vec4 out_colour;

void main() {
  // 1, 2. The cell's UV, clamped half a texel inside the cell.
  vec2 uv = vec2(mix(params.crop.x, params.crop.y, in_uv.x),
                 mix(params.crop.z, params.crop.w, in_uv.y));
  vec2 half_texel = 0.5 / vec2(textureSize(sampler2D(base_texture, base_sampler), 0));
  vec2 lo = min(params.crop.xz, params.crop.yw) + half_texel;
  vec2 hi = max(params.crop.xz, params.crop.yw) - half_texel;
  vec4 texel = texture(sampler2D(base_texture, base_sampler), clamp(uv, min(lo, hi), max(lo, hi)));

  // 3. The colour, Gouraud-shaded over the two triangles with corners on.
  vec4 cv = params.rgba;
  if (params.corners[3].x > 0.5) {
    float u = in_uv.x;
    float v = in_uv.y;
    if (u + v <= 1.0) {
      cv = params.rgba + (params.corners[0] - params.rgba) * u + (params.corners[1] - params.rgba) * v;
    } else {
      cv = params.corners[2] + (params.corners[1] - params.corners[2]) * (1.0 - u) +
           (params.corners[0] - params.corners[2]) * (1.0 - v);
    }
  }

  // 4.
  vec3 rgb = min(texel.rgb * cv.rgb, vec3(1.0));

  // 5. The mask blit's rectangle, in blit-screen units.
  if (params.mask_rect.z > 0.0) {
    vec2 s = vec2(in_world_position.x + 256.0, 192.0 - in_world_position.y);
    vec4 mask = texture(sampler2D(mask_texture, mask_sampler),
                        (s - params.mask_rect.xy) / params.mask_rect.zw);
    if (mask.a * 255.0 < 0.5) discard;
  }

  // 6. Texel alpha is raw GS alpha (0x80 = 1.0); Av must exceed 1.
  float alpha = texel.a * (255.0 / 128.0) * cv.a;
  if (floor(alpha * 128.0) <= 1.0) discard;

  // 7.
  out_colour = vec4(rgb, min(alpha, 1.0));
}
