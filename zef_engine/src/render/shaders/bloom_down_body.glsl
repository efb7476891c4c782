// The body of bloom_down.frag and bloom_down_first.frag. Bloom downsample:
// thirteen bilinear taps around the pixel form five 2 x 2 boxes (the inner
// one weighted 0.5, the four corner ones 0.125 each). From the main texture
// (the first level, FIRST_LEVEL) each box is soft-thresholded first and the
// boxes are averaged with weights 1 / (1 + luma), so a lone bright pixel
// does not flicker.

layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(set = 0, binding = 2) readonly buffer Bloom {
  // xy: the source's texel size.
  vec4 pass;
  // x: threshold, y: knee (threshold x softness).
  vec4 threshold;
} bloom;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

vec3 tap(float x, float y) {
  return texture(sampler2D(source_texture, source_sampler), in_uv + vec2(x, y) * bloom.pass.xy)
      .rgb;
}

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

vec3 soft_threshold(vec3 c) {
  float brightness = max(c.r, max(c.g, c.b));
  float knee = bloom.threshold.y;
  float soft = clamp(brightness - bloom.threshold.x + knee, 0.0, 2.0 * knee);
  soft = soft * soft / (4.0 * knee + 1e-4);
  float contribution = max(soft, brightness - bloom.threshold.x) / max(brightness, 1e-4);
  return c * contribution;
}

void main() {
  vec3 a = tap(-2.0, -2.0), b = tap(0.0, -2.0), c = tap(2.0, -2.0);
  vec3 d = tap(-2.0, 0.0), e = tap(0.0, 0.0), f = tap(2.0, 0.0);
  vec3 g = tap(-2.0, 2.0), h = tap(0.0, 2.0), i = tap(2.0, 2.0);
  vec3 j = tap(-1.0, -1.0), k = tap(1.0, -1.0), l = tap(-1.0, 1.0), m = tap(1.0, 1.0);
  vec3 boxes[5] = vec3[5]((j + k + l + m) * 0.25, (a + b + d + e) * 0.25, (b + c + e + f) * 0.25,
                          (d + e + g + h) * 0.25, (e + f + h + i) * 0.25);
  const float weights[5] = float[5](0.5, 0.125, 0.125, 0.125, 0.125);
  vec3 sum = vec3(0.0);
#ifdef FIRST_LEVEL
  {
    float total = 0.0;
    for (int n = 0; n < 5; ++n) {
      vec3 box = soft_threshold(boxes[n]);
      float w = weights[n] / (1.0 + luma(box));
      sum += box * w;
      total += w;
    }
    sum /= total;
  }
#else
  for (int n = 0; n < 5; ++n) sum += boxes[n] * weights[n];
#endif
  out_colour = vec4(sum, 1.0);
}
