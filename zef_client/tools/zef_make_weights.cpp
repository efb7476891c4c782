// Build step: writes the weights document built into the game. It is a
// stand-in of the trained model's shape (conv count 32): every layer but the
// last passes the three colour channels through its centre taps (PReLU slope
// 1), and the last gives each of the 16 sub-pixels its bilinear x4 weights
// over the 3 x 3 neighbourhood minus the centre, which the network adds back:
// the result is a plain bilinear x4 enlargement.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kConvCount = 32;
constexpr std::uint32_t kFeatures = 64;
constexpr std::uint32_t kLastChannels = 48;
constexpr std::uint32_t kCentreTap = 4;

struct Document {
  std::vector<std::uint8_t> bytes;

  void u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  void f32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }
};

// Weight of source offset d (-1, 0, +1) for sub-pixel s (0..3) of a 4x
// enlargement whose sample lies at (2s - 3) / 8 of a texel from the centre.
float bilinear(int s, int d) {
  const float t = static_cast<float>(2 * s - 3) / 8.0f;
  if (d == 0) return 1.0f - (t < 0.0f ? -t : t);
  if (d < 0) return t < 0.0f ? -t : 0.0f;
  return t > 0.0f ? t : 0.0f;
}

void pass_through_layer(Document& doc, std::uint32_t inputs) {
  for (std::uint32_t o = 0; o < kFeatures; ++o) {
    for (std::uint32_t i = 0; i < inputs; ++i) {
      for (std::uint32_t k = 0; k < 9; ++k)
        doc.f32(o == i && o < 3 && k == kCentreTap ? 1.0f : 0.0f);
    }
  }
  for (std::uint32_t o = 0; o < kFeatures; ++o) doc.f32(0.0f);
  for (std::uint32_t o = 0; o < kFeatures; ++o) doc.f32(1.0f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zef_make_weights OUTPUT\n", stderr);
    return 2;
  }
  Document doc;
  for (const char c : std::string_view("ZEFSRVGG"))
    doc.bytes.push_back(static_cast<std::uint8_t>(c));
  doc.u32(1);
  doc.u32(kConvCount);
  doc.u32(kFeatures);
  doc.u32(4);
  pass_through_layer(doc, 3);
  for (std::uint32_t i = 0; i < kConvCount; ++i) pass_through_layer(doc, kFeatures);
  // Output channel 16c + 4dy + dx: colour c at sub-pixel (dx, dy).
  for (std::uint32_t o = 0; o < kLastChannels; ++o) {
    const std::uint32_t colour = o / 16;
    const int dy = static_cast<int>(o / 4 % 4);
    const int dx = static_cast<int>(o % 4);
    for (std::uint32_t i = 0; i < kFeatures; ++i) {
      for (int ky = 0; ky < 3; ++ky) {
        for (int kx = 0; kx < 3; ++kx) {
          float weight = 0.0f;
          if (i == colour) {
            weight = bilinear(dy, ky - 1) * bilinear(dx, kx - 1);
            if (ky == 1 && kx == 1) weight -= 1.0f;
          }
          doc.f32(weight);
        }
      }
    }
  }
  for (std::uint32_t o = 0; o < kLastChannels; ++o) doc.f32(0.0f);

  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(doc.bytes.data(), 1, doc.bytes.size(), file) == doc.bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
