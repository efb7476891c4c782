// A texel by its integer coordinates, as a nearest sample at its centre
// (Mesa's CPU driver fetches a texel by its integer coordinates at several
// times the cost); through a clamping sampler, beyond the edge the edge's.
vec4 nearest_texel(texture2D image, sampler s, ivec2 p, vec2 inverse_size) {
  return textureLod(sampler2D(image, s), (vec2(p) + 0.5) * inverse_size, 0.0);
}
