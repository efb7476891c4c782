// What the small levels' three passes share. The chain's small levels: the
// downsample into the first of them from the level above (a texture), on
// down to the last level, then the upsamples back up, each added onto the
// level below it. The filters are those of bloom_down.frag and
// bloom_up.frag, their bilinear taps done here on the levels' texels
// (clamped at the edges). The first small level is kept in `first` (its
// final value, the downsample plus the light from below); the smaller ones
// in shared memory (BLOOM_SHARED_LEVELS) as half floats, the precision of
// the chain's textures. The second level's final value also goes to
// `second`, where the first level's passes find the second level.

layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(set = 0, binding = 2) readonly buffer Bloom {
  // xy: the source's texel size; z: the number of small levels.
  vec4 pass;
  // By small level: xy its size, z the blend factor of its light on the
  // level above.
  vec4 levels[8];
} bloom;
layout(set = 0, binding = 3, rgba16f) uniform coherent image2D first;
layout(set = 0, binding = 4, rgba16f) uniform coherent image2D second;

#ifdef BLOOM_SHARED_LEVELS
// The levels after the first, one after the other: 32 x 32 at most, then
// each a quarter of the one before.
shared uvec2 texels[1366];
#endif

int offset_of(int level) {
  int at = 0;
  for (int i = 1; i < level; ++i) at += int(bloom.levels[i].x * bloom.levels[i].y);
  return at;
}

ivec2 size_of(int level) { return ivec2(bloom.levels[level].xy); }

// A level: 0 the first (in `first`), the others in shared memory from
// `at`.
struct Level {
  int index;
  int at;
  ivec2 size;
};

Level level_at(int index) { return Level(index, offset_of(index), size_of(index)); }

vec3 fetch(Level level, ivec2 p) {
  p = clamp(p, ivec2(0), level.size - 1);
  if (level.index == 0) return imageLoad(first, p).rgb;
#ifdef BLOOM_SHARED_LEVELS
  uvec2 packed = texels[level.at + p.y * level.size.x + p.x];
  return vec3(unpackHalf2x16(packed.x), unpackHalf2x16(packed.y).x);
#else
  return imageLoad(second, p).rgb;
#endif
}

void store(Level level, ivec2 p, vec3 c) {
  if (level.index == 0) {
    imageStore(first, p, vec4(c, 1.0));
  } else {
#ifdef BLOOM_SHARED_LEVELS
    texels[level.at + p.y * level.size.x + p.x] =
        uvec2(packHalf2x16(c.rg), packHalf2x16(vec2(c.b, 0.0)));
#else
    imageStore(second, p, vec4(c, 1.0));
#endif
  }
}

// A bilinear tap of a level at uv.
vec3 tap(Level level, vec2 uv) {
  vec2 s = uv * vec2(level.size) - 0.5;
  vec2 base = floor(s);
  vec2 f = s - base;
  ivec2 p = ivec2(base);
  vec3 top = mix(fetch(level, p), fetch(level, p + ivec2(1, 0)), f.x);
  vec3 bottom = mix(fetch(level, p + ivec2(0, 1)), fetch(level, p + ivec2(1, 1)), f.x);
  return mix(top, bottom, f.y);
}

// Thirteen taps in five 2 x 2 boxes, the inner one weighted 0.5.
vec3 down(vec3 a, vec3 b, vec3 c, vec3 d, vec3 e, vec3 f, vec3 g, vec3 h, vec3 i, vec3 j, vec3 k,
          vec3 l, vec3 m) {
  return (j + k + l + m) * 0.125 +
         ((a + b + d + e) + (b + c + e + f) + (d + e + g + h) + (e + f + h + i)) * 0.03125;
}

vec3 down_from_source(vec2 uv) {
  vec2 t = bloom.pass.xy;
#define S(x, y) texture(sampler2D(source_texture, source_sampler), uv + vec2(x, y) * t).rgb
  return down(S(-2.0, -2.0), S(0.0, -2.0), S(2.0, -2.0), S(-2.0, 0.0), S(0.0, 0.0), S(2.0, 0.0),
              S(-2.0, 2.0), S(0.0, 2.0), S(2.0, 2.0), S(-1.0, -1.0), S(1.0, -1.0), S(-1.0, 1.0),
              S(1.0, 1.0));
#undef S
}

vec3 down_from(Level level, vec2 uv) {
  vec2 t = 1.0 / vec2(level.size);
#define S(x, y) tap(level, uv + vec2(x, y) * t)
  return down(S(-2.0, -2.0), S(0.0, -2.0), S(2.0, -2.0), S(-2.0, 0.0), S(0.0, 0.0), S(2.0, 0.0),
              S(-2.0, 2.0), S(0.0, 2.0), S(2.0, 2.0), S(-1.0, -1.0), S(1.0, -1.0), S(-1.0, 1.0),
              S(1.0, 1.0));
#undef S
}

// The 3 x 3 tent of bilinear taps one texel apart over a level, scaled by
// its blend factor. The taps share one fraction, so the tent is one 4 x 4
// filter over the texels around uv: per axis (1 - f, 2 - f, 1 + f, f) / 4.
vec3 up_from(Level level, vec2 uv) {
  vec2 s = uv * vec2(level.size) - 0.5;
  vec2 base = floor(s);
  vec2 f = s - base;
  ivec2 p = ivec2(base) - 1;
  vec4 wx = vec4(1.0 - f.x, 2.0 - f.x, 1.0 + f.x, f.x);
  vec4 wy = vec4(1.0 - f.y, 2.0 - f.y, 1.0 + f.y, f.y);
  vec3 sum = vec3(0.0);
  for (int y = 0; y < 4; ++y) {
    vec3 row = fetch(level, p + ivec2(0, y)) * wx.x + fetch(level, p + ivec2(1, y)) * wx.y +
               fetch(level, p + ivec2(2, y)) * wx.z + fetch(level, p + ivec2(3, y)) * wx.w;
    sum += row * wy[y];
  }
  return sum / 16.0 * bloom.levels[level.index].z;
}

