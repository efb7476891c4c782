// The body of display_to_linear.frag and display_to_linear_undithered.frag.
// The last pass of a frame: the screen-adjust offset, the console's 16-bit
// dithered frame (DITHER) or its mean level, black outside the picture, and
// the display values decoded to linear light for the sRGB surface. Mesa's
// CPU driver runs both sides of a branch, so a frame without dithering
// takes the variant that leaves its code out.

layout(set = 0, binding = 0) uniform texture2D main_texture;
layout(set = 0, binding = 1) uniform sampler main_sampler;
layout(set = 0, binding = 2) readonly buffer Settings {
  float enabled;
  float offset_x;
  float offset_y;
  float dither;
  vec4 frame;
  float wide;
  float mean_level;
} settings;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

#ifdef DITHER
// The console's 4 x 4 dither matrix, row by row: -4, 2, -3, 3 / 0, -2, 1,
// -1 / -3, 3, -4, 2 / 1, -1, 0, -2. Rows 2 and 3 are rows 0 and 1 with the
// column's bit 1 flipped; within a row, bit 0 of the column picks 2 or -4
// (even rows), -2 or 0 (odd rows) and bit 1 adds 1. Worked out per pixel
// rather than read from a table.
float dither_offset(ivec2 p) {
  int x = (p.x ^ (p.y & 2)) & 3;
  int odd = p.y & 1;
  int low = (x & 1) != 0 ? 2 - 4 * odd : -4 + 4 * odd;
  return float(low + (x >> 1));
}
#endif

bool outside(vec2 v) { return any(lessThan(v, vec2(0.0))) || any(greaterThan(v, vec2(1.0))); }

vec3 srgb_decode(vec3 x) {
  vec3 low = x / 12.92;
  vec3 high = pow((max(x, 0.0) + 0.055) / 1.055, vec3(2.4));
  return mix(high, low, lessThanEqual(x, vec3(0.04045)));
}

void main() {
  vec2 f = (in_uv - settings.frame.xy) / settings.frame.zw -
           vec2(settings.offset_x, settings.offset_y);
  vec2 uv2 = settings.frame.xy + f * settings.frame.zw;
  vec4 col = texture(sampler2D(main_texture, main_sampler), uv2);
  if (outside(uv2) || (outside(f) && settings.wide <= 0.5)) {
    out_colour = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec3 rgb = clamp(col.rgb, 0.0, 1.0);
#ifdef DITHER
  if (settings.dither > 0.5) {
    // Negative console pixels keep their two's-complement low bits.
    ivec2 p = ivec2(clamp(floor(f * vec2(640.0, 448.0)), vec2(-1048576.0), vec2(1048576.0)));
    float d = dither_offset(p);
    // The main texture holds half floats, which a driver may round towards
    // zero: k / 255 may read back up to 0.1245 of a step below k.
    vec3 v = clamp(floor(rgb * 255.0 + 0.125) + d, 0.0, 255.0);
    rgb = floor(v / 8.0) * 8.0 / 255.0;
  } else
#endif
  if (settings.mean_level > 0.5) {
    rgb = clamp(rgb * 255.0 - 4.5, 0.0, 248.0) / 255.0;
  }
  out_colour = vec4(srgb_decode(rgb), col.a);
}
