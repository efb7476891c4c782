// The convolution shader's text. The build writes it to a file that glslc
// compiles (zef_write_conv_shader), so the program embeds this very source.
#include <fmt/format.h>

#include "zef/client/hd/esrgan.hpp"

namespace zef::client::hd::esrgan {
namespace {

// One invocation: 2 x 2 output pixels of 16 output channels (one group).
// A workgroup covers 16 x 16 pixels from an 18 x 18 tile of 8 channels.
constexpr std::string_view kHead = R"(#version 450

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform Conv {
  uint n;
  uint cin;
  uint cout;
  uint h;
  uint w;
  uint w_off;
  uint b_off;
  uint a_off;
  uint groups;
  uint p0;
  uint p1;
  uint p2;
} p;
layout(set = 0, binding = 1) readonly buffer Weights { float weights[]; };
layout(set = 0, binding = 2) readonly buffer Src { float src[]; };
layout(set = 0, binding = 3) buffer Dst { float dst[]; };
layout(set = 0, binding = 4) uniform Wts { vec4 wts[2304]; };

shared float tile[2592];

void put(vec4 a, uint o, uint n, uint px, uint py) {
  float b = weights[p.b_off + o];
  uint plane = p.h * p.w;
  for (uint k = 0u; k < 4u; ++k) {
    uint x = px + k % 2u;
    uint y = py + k / 2u;
    if (x < p.w && y < p.h) {
      float v = a[k] + b;
      if (p.a_off != 0xFFFFFFFFu && v < 0.0) {
        v = weights[p.a_off + o] * v;
      }
      dst[(n * p.cout + o) * plane + y * p.w + x] = v;
    }
  }
}

void main() {
  uint n = gl_WorkGroupID.z;
  uint g = p.p0;
  uint x0 = gl_WorkGroupID.x * 16u;
  uint y0 = gl_WorkGroupID.y * 16u;
  uint plane = p.h * p.w;
)";

// Each of the 64 invocations loads up to six texels per channel, since 6 x 64 = 384 covers the 324
// of an 18 x 18 tile; r < 324 drops the surplus. The tile starts one pixel above and left of the
// 16 x 16 area, and positions outside the image read as zero. The barrier lets every invocation
// finish loading before neighbours read the tile. For lx = 7 and k = 8 the column is 14 + 2, and
// its right neighbour 17 is the tile's last.
constexpr std::string_view kLoad = R"(  uint lx = gl_LocalInvocationID.x;
  uint ly = gl_LocalInvocationID.y;
  uint li = gl_LocalInvocationIndex;
  int offsets[6];
  for (uint k = 0u; k < 6u; ++k) {
    uint r = li + 64u * k;
    int sy = int(y0 + r / 18u) - 1;
    int sx = int(x0 + r % 18u) - 1;
    bool inside = r < 324u && sy >= 0 && sy < int(p.h) && sx >= 0 && sx < int(p.w);
    offsets[k] = inside ? sy * int(p.w) + sx : -1;
  }
  for (uint c0 = 0u; c0 < p.cin; c0 += 8u) {
    for (uint ci = 0u; ci < 8u; ++ci) {
      uint c = c0 + ci;
      for (uint k = 0u; k < 6u; ++k) {
        uint r = li + 64u * k;
        if (r < 324u) {
          float value = 0.0;
          if (c < p.cin && offsets[k] >= 0) {
            value = src[(n * p.cin + c) * plane + uint(offsets[k])];
          }
          tile[ci * 324u + r] = value;
        }
      }
    }
    barrier();
    uint count = min(8u, p.cin - c0);
    for (uint ci = 0u; ci < count; ++ci) {
      for (uint k = 0u; k < 9u; ++k) {
        uint t = ci * 324u + (2u * ly + k / 3u) * 18u + 2u * lx + k % 3u;
        vec4 v = vec4(tile[t], tile[t + 1u], tile[t + 18u], tile[t + 19u]);
        uint wi = ((c0 + ci) * 9u + k) * 4u;
        vec4 w0 = wts[wi];
        vec4 w1 = wts[wi + 1u];
        vec4 w2 = wts[wi + 2u];
        vec4 w3 = wts[wi + 3u];
)";

// Closes the kernel and channel loops opened in kLoad. The barrier keeps the next eight channels
// from overwriting the tile while other invocations still read it.
constexpr std::string_view kStore = R"(      }
    }
    barrier();
  }
  uint px = x0 + 2u * lx;
  uint py = y0 + 2u * ly;
)";

constexpr std::string_view kComponents = "xyzw";

}  // namespace

// The order of the pieces matters: the sums are declared before the channel loop so that they add
// up over all input channels, and are written out only after it.
std::string conv_shader_source() {
  std::string text(kHead);
  for (std::uint32_t k = 0; k < kGroupOutputs; ++k) {
    text += fmt::format("    vec4 a{} = vec4(0.0);\n", k);
  }
  text += kLoad;
  for (std::uint32_t k = 0; k < kGroupOutputs; ++k) {
    // Four outputs share one weight vector: k = 6 gives "a6 += w1.z * v". As kLoad declares w0 to
    // w3, this works for at most 16 outputs.
    text += fmt::format("                a{} += w{}.{} * v;\n", k, k / 4, kComponents[k % 4]);
  }
  text += kStore;
  for (std::uint32_t k = 0; k < kGroupOutputs; ++k) {
    text += fmt::format("        put(a{}, g * 16u + {}u, n, px, py);\n", k, k);
  }
  text += "}\n";
  return text;
}

}  // namespace zef::client::hd::esrgan
