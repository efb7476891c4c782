/*
 * Tests the PNG encoder and decoder against each other, and the decoder also against files built
 * here with zlib alone, so a mistake shared by both sides can still show. PngFile gathers palette,
 * transparency and scanlines through chained calls, and bytes() lays them out as chunks. Failures
 * are checked as returned errors, down to their texts, the size limit and the paths they name.
 */
#include "zef/base/png.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zef/testkit/temp_dir.hpp"

namespace zef {
namespace {

// Builds a PNG file without the library under test: signature, IHDR, optional
// PLTE and tRNS, one IDAT holding the filter-0 scanlines, IEND.
class PngFile {
 public:
  // Nothing checks these fields against the rows. The caller has to add as many rows as the height
  // says, each with the bytes that width, depth and colour type call for.
  PngFile(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour_type)
      : width_(width), height_(height), depth_(depth), colour_type_(colour_type) {}

  PngFile& palette(std::vector<std::uint8_t> rgb) {
    plte_ = std::move(rgb);
    return *this;
  }
  PngFile& transparency(std::vector<std::uint8_t> trns) {
    trns_ = std::move(trns);
    return *this;
  }
  // One scanline without its filter byte.
  PngFile& row(std::vector<std::uint8_t> bytes) {
    // A decoder expects a filter type in front of each scanline. Type 0 leaves the bytes as they
    // are, so a test can write its samples directly.
    raw_.push_back(0);
    raw_.insert(raw_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, width_);
    put_be32(ihdr, height_);
    // The zeros stand for deflate compression, the standard filter method and no interlacing.
    ihdr.insert(ihdr.end(), {depth_, colour_type_, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    // The order matters: a palette has to precede its transparency, and both have to precede the
    // image data.
    if (!plte_.empty()) chunk(out, "PLTE", plte_);
    if (!trns_.empty()) chunk(out, "tRNS", trns_);
    // compressBound gives the worst case. compress then stores the real size in packed_size, and
    // the buffer is cut to it so that no unused bytes end up in the IDAT chunk.
    uLongf packed_size = compressBound(raw_.size());
    std::vector<std::uint8_t> packed(packed_size);
    EXPECT_EQ(compress(packed.data(), &packed_size, raw_.data(), raw_.size()), Z_OK);
    packed.resize(packed_size);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
  }

 private:
  static void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  }
  static void chunk(std::vector<std::uint8_t>& out, const char* type,
                    const std::vector<std::uint8_t>& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so it starts from this
    // position.
    const std::size_t body = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + body, static_cast<uInt>(out.size() - body));
    put_be32(out, static_cast<std::uint32_t>(crc));
  }

  std::uint32_t width_, height_;
  std::uint8_t depth_, colour_type_;
  // raw_ holds all rows run together, filter bytes included, as they are compressed.
  std::vector<std::uint8_t> plte_, trns_, raw_;
};

Rgba8Image sample_image() {
  // 3 x 2 with opaque, clear and half-transparent pixels.
  return Rgba8Image{3, 2, {255, 0, 0, 255, 0,   255, 0,   0,   0,  0,  255, 128,
                           1,   2, 3, 4,   250, 251, 252, 253, 17, 34, 51,  68}};
}

TEST(Png, EncodeDecodeRoundTrip) {
  const Rgba8Image image = sample_image();
  auto encoded = png::encode(image);
  ASSERT_TRUE(encoded) << encoded.error().display();
  ASSERT_GE(encoded->size(), 8u);
  EXPECT_EQ((*encoded)[1], 'P');
  auto decoded = png::decode(*encoded);
  ASSERT_TRUE(decoded) << decoded.error().display();
  // The comparison is exact, so the fully clear second pixel must keep its colour 0, 255, 0 and
  // not turn black.
  EXPECT_EQ(*decoded, image);
}

TEST(Png, FileRoundTrip) {
  testkit::TempDir dir;
  const Rgba8Image image = sample_image();
  ASSERT_TRUE(png::write_file(dir / "a.png", image));
  // A second write replaces the file.
  const Rgba8Image other{1, 1, {9, 8, 7, 6}};
  ASSERT_TRUE(png::write_file(dir / "a.png", other));
  auto read = png::read_file(dir / "a.png");
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, other);
}

struct DecodeCase {
  const char* name;
  PngFile file;
  std::vector<std::uint8_t> rgba;
};

TEST(Png, DecodesEveryColourTypeToRgba8) {
  // Samples of few bits are stretched to the full range: a 2-bit grey of 2 becomes 2 * 85 = 0xAA.
  // The 16-bit samples come out as their high byte, 0x1234 as 0x12. For grey, tRNS names the one
  // value that turns clear; for a palette it lists alphas by index, and entries past its end stay
  // opaque.
  const DecodeCase cases[] = {
      {"grey 8", PngFile(2, 1, 8, 0).row({0x00, 0x7F}), {0, 0, 0, 255, 0x7F, 0x7F, 0x7F, 255}},
      {"grey 1",
       PngFile(3, 1, 1, 0).row({0b1010'0000}),
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey 2 with tRNS",
       PngFile(2, 1, 2, 0).transparency({0, 2}).row({0b1011'0000}),
       {0xAA, 0xAA, 0xAA, 0, 0xFF, 0xFF, 0xFF, 255}},
      {"grey alpha 8", PngFile(1, 1, 8, 4).row({0x40, 0x80}), {0x40, 0x40, 0x40, 0x80}},
      {"rgb 8", PngFile(1, 1, 8, 2).row({1, 2, 3}), {1, 2, 3, 255}},
      {"rgb 16",
       PngFile(1, 1, 16, 2).row({0x12, 0x34, 0xAB, 0x00, 0xFF, 0xFF}),
       {0x12, 0xAB, 0xFF, 255}},
      {"rgba 16",
       PngFile(1, 1, 16, 6).row({0x10, 0, 0x20, 0, 0x30, 0, 0x40, 0}),
       {0x10, 0x20, 0x30, 0x40}},
      {"palette 4 with tRNS",
       PngFile(3, 1, 4, 3).palette({10, 20, 30, 40, 50, 60}).transparency({0x33}).row({0x01, 0x00}),
       {10, 20, 30, 0x33, 40, 50, 60, 255, 10, 20, 30, 0x33}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = png::decode(c.file.bytes());
    ASSERT_TRUE(decoded) << decoded.error().display();
    EXPECT_EQ(decoded->pixels, c.rgba);
    EXPECT_EQ(decoded->pixels.size(), std::size_t{decoded->width} * decoded->height * 4);
  }
}

TEST(Png, EncodeRefusesInconsistentImages) {
  EXPECT_EQ(png::encode(Rgba8Image{0, 4, {}}).error().text,
            "cannot encode an image of 0 x 4 pixels");
  // A 2 x 2 image needs 2 * 2 * 4 = 16 bytes, so 15 is one short.
  EXPECT_EQ(png::encode(Rgba8Image{2, 2, std::vector<std::uint8_t>(15)}).error().text,
            "15 pixel bytes for a 2 x 2 RGBA image");
}

TEST(Png, DecodeLimitIsCheckedOnTheRgbaSize) {
  auto encoded = png::encode(sample_image());
  ASSERT_TRUE(encoded);
  // 3 x 2 x 4 = 24 bytes: exactly the limit passes, one byte less fails.
  EXPECT_TRUE(png::decode(*encoded, 24));
  auto refused = png::decode(*encoded, 23);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "PNG: 3 x 2 image exceeds the decoding limit of 23 bytes");
  // A 1-bit grey image is limited by its expanded size, not its stored size.
  const auto wide = PngFile(64, 1, 1, 0).row(std::vector<std::uint8_t>(8)).bytes();
  // The 64 pixels take 8 bytes as stored but 64 * 4 = 256 as RGBA, so 255 must be refused.
  EXPECT_FALSE(png::decode(wide, 255));
  EXPECT_TRUE(png::decode(wide, 256));
}

TEST(Png, DecodeFailuresAreValues) {
  auto encoded = png::encode(sample_image());
  ASSERT_TRUE(encoded);
  // The inputs are empty, without a signature, cut in half, and damaged in the header. Each must
  // give an error with a text.
  std::vector<std::vector<std::uint8_t>> broken;
  broken.push_back({});
  broken.push_back({1, 2, 3, 4, 5, 6, 7, 8, 9});
  broken.emplace_back(encoded->begin(), encoded->begin() + static_cast<long>(encoded->size() / 2));
  std::vector<std::uint8_t> bad_crc = *encoded;
  // The signature, the chunk length and type, and the width take 20 bytes, so this changes the
  // first byte of the height and the header no longer matches its checksum.
  bad_crc[20] ^= 0xFF;  // inside IHDR
  broken.push_back(bad_crc);
  for (const auto& bytes : broken) {
    auto decoded = png::decode(bytes);
    ASSERT_FALSE(decoded) << bytes.size();
    EXPECT_FALSE(decoded.error().text.empty());
  }
}

TEST(Png, FileErrorsNameThePath) {
  testkit::TempDir dir;
  const auto missing = dir / "missing.png";
  auto read = png::read_file(missing);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "cannot open " + missing.string() + ": No such file or directory");
  const auto not_png = dir.write_text("text.png", "not a png file");
  read = png::read_file(not_png);
  ASSERT_FALSE(read);
  // This file opens but does not decode, and the error must still begin with the path.
  EXPECT_TRUE(read.error().text.starts_with(not_png.string() + ": ")) << read.error().text;
  // Writing does not create missing folders, so this fails when the file is created.
  auto written = png::write_file(dir / "no-such-folder" / "a.png", sample_image());
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().text.starts_with("cannot create ")) << written.error().text;
}

}  // namespace
}  // namespace zef
