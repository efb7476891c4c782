/*
 * Checks how a part's VIF command stream is decoded into geometry batches. A packet builder
 * assembles the container, a helper wraps it in an object part, and the decoder returns either
 * batches or an error with a byte offset. A batch opens with a header and then collects positions,
 * normals, optional colours and UVs; it is checked as a whole when the next header or the end of
 * the container is reached. The expected offsets therefore depend on the size and padding of every
 * command placed before the failure.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zef/formats/objects.hpp"
#include "zef/testkit/vif_packet.hpp"

namespace zef::formats {
namespace {

using testkit::VifPacketBuilder;
using Vec3i = std::array<std::int32_t, 3>;
using Uv2 = std::array<std::uint32_t, 2>;

ParseError vif_error(std::uint64_t offset, std::string_view message) {
  return ParseError{std::nullopt, offset, "VIF: " + std::string(message)};
}

// Only the container is set; the other members of the part keep their defaults.
ObjectPart part_of(std::vector<std::uint8_t> container) {
  ObjectPart part;
  part.container = std::move(container);
  return part;
}

// The builder is taken by const reference, so a test can call build() again and compare the
// decoded result with the raw bytes.
ParseResult<std::vector<GeometryBatch>> decode(const VifPacketBuilder& b) {
  return objects::decode_geometry(part_of(b.build()));
}

// Packed normal word of three 5-bit fields.
constexpr std::uint16_t normal_word(int x, int y, int z, bool skip = false) {
  // x takes bits 0 to 4, y bits 5 to 9, z bits 10 to 14 and the skip flag bit 15. Arguments must
  // lie in 0..31, since nothing is masked and a larger value would spill into the next field.
  return static_cast<std::uint16_t>(x | (y << 5) | (z << 10) | (skip ? 0x8000 : 0));
}
// A field of 15 stands for zero, so (15, 30, 15) points along positive y. The word is 0x3FCF, with
// the skip bit clear.
constexpr std::uint16_t kUp = normal_word(15, 30, 15);

// A batch of n vertices with normals and UVs, every normal word given.
VifPacketBuilder& strip(VifPacketBuilder& b, float direction, std::vector<std::uint16_t> normals) {
  // One position more than there are normals: the last position of a stream is its trailer and not
  // a vertex, so n normals need n + 1 positions for the counts to agree.
  std::vector<Vec3i> positions(normals.size() + 1, Vec3i{0, 0, 0});
  std::vector<Uv2> uvs(normals.size(), Uv2{0, 0});
  return b.header(direction).positions(positions).normals(normals).uvs(uvs);
}

TEST(Geometry, DecodesABatch) {
  // The fourth entry is the trailer. Coordinates are scaled by 1/128, so 128 becomes 1.0 and -1
  // becomes -0.0078125.
  const std::vector<Vec3i> positions = {{128, -256, 64}, {-1, 0, 1}, {0, 384, -128}, {7, 8, 9}};
  const std::vector<std::uint16_t> normals = {normal_word(30, 15, 15), normal_word(0, 0, 0),
                                              normal_word(15, 15, 15)};
  // Five bits each for red, green and blue from the low end, with alpha in bit 15: 0x801F is
  // opaque red, 0x03E0 green with alpha 0, and 0xFC00 opaque blue.
  const std::vector<std::uint16_t> colours = {0x801F, 0x03E0, 0xFC00};
  const std::vector<Uv2> uvs = {{128, 256}, {0, 64}, {65535, 1}};
  VifPacketBuilder b;
  // This command ahead of the header moves the header from offset 8 to 12, which the byte range
  // compared below relies on.
  b.command(4, 0x01, 0)
      .header(-1.0f)
      .positions(positions)
      .normals(normals)
      .colours(colours)
      .uvs(uvs);
  auto batches = decode(b);
  ASSERT_TRUE(batches) << batches.error().display();
  ASSERT_EQ(batches->size(), 1u);
  const GeometryBatch& g = (*batches)[0];

  EXPECT_EQ(g.strip_direction, -1.0f);
  const std::vector<std::uint8_t> bytes = b.build();
  // The stored header is 20 bytes: the 4-byte command word and the 16 bytes of data after it.
  EXPECT_EQ(std::vector<std::uint8_t>(g.header.begin(), g.header.end()),
            std::vector<std::uint8_t>(bytes.begin() + 12, bytes.begin() + 32));
  EXPECT_EQ(g.int_positions, std::vector<Vec3i>(positions.begin(), positions.end() - 1));
  EXPECT_EQ(g.position_trailer, (Vec3i{7, 8, 9}));
  const std::vector<std::array<float, 3>> expected_positions = {
      {1.0f, -2.0f, 0.5f}, {-0.0078125f, 0.0f, 0.0078125f}, {0.0f, 3.0f, -1.0f}};
  EXPECT_EQ(g.positions, expected_positions);

  EXPECT_EQ(g.normal_words, normals);
  ASSERT_EQ(g.normals.size(), 3u);
  EXPECT_EQ(g.normals[0], (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
  // Fields of 0 lie equally far below 15 on all three axes, so normalising gives -1/sqrt(3) for
  // each component.
  const float third = -1.0f / std::sqrt(3.0f);
  for (float v : g.normals[1]) EXPECT_FLOAT_EQ(v, third);
  // Three fields of 15 have no direction: the normal is not finite, and no error is raised.
  for (float v : g.normals[2]) EXPECT_TRUE(std::isnan(v));

  EXPECT_EQ(g.colour_words, colours);
  const std::vector<std::array<float, 4>> expected_colours = {
      {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
  EXPECT_EQ(g.colours, expected_colours);

  ASSERT_EQ(g.uv_values.size(), 3u);
  // Raw values stay unscaled beside the floats. The trailing 2 counts the components in use, and
  // the unused ones are zero.
  EXPECT_EQ(g.uv_values[2], (UvElement{{65535, 1, 0, 0}, 2}));
  const std::vector<std::array<float, 2>> expected_uvs = {
      {1.0f, 2.0f}, {0.0f, 0.5f}, {511.9921875f, 0.0078125f}};
  EXPECT_EQ(g.uvs, expected_uvs);
  EXPECT_TRUE(g.uvs2.empty());
  EXPECT_EQ(g.triangles, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(Geometry, PositionWidthsAreSigned) {
  // The first position holds the 8-bit limits -128 and 127; the other set holds the 16-bit limits.
  // Reading either as unsigned would turn the negative values into large positive ones.
  const std::vector<Vec3i> positions = {{-128, 127, -1}, {0, 1, 2}, {3, 4, 5}, {-2, -3, -4}};
  const std::vector<Vec3i> wide = {{-32768, 32767, -1}, {0, 1, 2}, {3, 4, 5}, {-2, -3, -4}};
  for (int width : {1, 2, 4}) {
    SCOPED_TRACE(width);
    const std::vector<Vec3i>& input = width == 1 ? positions : wide;
    VifPacketBuilder b;
    b.header(1.0f).positions(input, width).normals(std::vector<std::uint16_t>(3, kUp));
    b.uvs(std::vector<Uv2>(3, Uv2{0, 0}));
    auto batches = decode(b);
    ASSERT_TRUE(batches) << batches.error().display();
    EXPECT_EQ((*batches)[0].int_positions, std::vector<Vec3i>(input.begin(), input.end() - 1));
    EXPECT_EQ((*batches)[0].position_trailer, (Vec3i{-2, -3, -4}));
  }
}

TEST(Geometry, TextureCoordinateFormats) {
  const std::vector<std::uint16_t> normals(3, kUp);
  const std::vector<Vec3i> positions(4, Vec3i{0, 0, 0});
  struct Case {
    int width;  // 0: V4-16
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<float, 2>> uvs2;
    UvElement first;
  };
  const std::vector<Uv2> values = {{128, 256}, {255, 64}, {0, 1}};
  // UVs are unsigned and divided by 128 at every V2 width, so the byte 255 gives 1.9921875 and not
  // a negative value. In the V4-16 case the first pair is scaled the same way, but the second pair
  // is divided by 32768 and fills uvs2: 32768 gives 1.0 and 16384 gives 0.5.
  const Case cases[] = {
      {4, {{1.0f, 2.0f}, {1.9921875f, 0.5f}, {0.0f, 0.0078125f}}, {}, {{128, 256, 0, 0}, 2}},
      {2, {{1.0f, 2.0f}, {1.9921875f, 0.5f}, {0.0f, 0.0078125f}}, {}, {{128, 256, 0, 0}, 2}},
      {1, {{1.0f, 0.0f}, {1.9921875f, 0.5f}, {0.0f, 0.0078125f}}, {}, {{128, 0, 0, 0}, 2}},
      {0,
       {{1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 1.0f}},
       {{1.0f, 0.5f}, {0.0f, 1.999969482421875f}, {0.000030517578125f, 0.0f}},
       {{128, 0, 32768, 16384}, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    VifPacketBuilder b;
    b.header(1.0f).positions(positions).normals(normals);
    if (c.width == 0) {
      const std::vector<std::array<std::uint16_t, 4>> v4 = {
          {128, 0, 32768, 16384}, {0, 0, 0, 65535}, {64, 128, 1, 0}};
      b.uvs_v4_16(v4);
    } else {
      b.uvs(values, c.width);  // V2-8 keeps the low byte of 256
    }
    auto batches = decode(b);
    ASSERT_TRUE(batches) << batches.error().display();
    const GeometryBatch& g = (*batches)[0];
    EXPECT_EQ(g.uvs, c.uvs);
    EXPECT_EQ(g.uvs2, c.uvs2);
    ASSERT_EQ(g.uv_values.size(), 3u);
    EXPECT_EQ(g.uv_values[0], c.first);
  }
}

TEST(Geometry, StripTrianglesFollowTheDirection) {
  const std::uint16_t skip = normal_word(15, 30, 15, true);
  struct Case {
    float direction;
    std::vector<std::uint16_t> normals;
    std::vector<std::uint32_t> triangles;
  };
  // Each vertex from index 2 on ends one triangle with the two before it, and the winding flips at
  // every step. Direction 1 starts with 1, 0, 2 and direction -1 with 0, 1, 2. A skipped triangle
  // still counts for the flip: with vertex 3 skipped, vertex 4 gives 2, 3, 4 just as in the full
  // strip.
  const Case cases[] = {
      {1.0f, {kUp, kUp, kUp}, {1, 0, 2}},
      {-1.0f, {kUp, kUp, kUp}, {0, 1, 2}},
      {1.0f, {kUp, kUp, kUp, kUp, kUp}, {1, 0, 2, 1, 2, 3, 3, 2, 4}},
      {-1.0f, {kUp, kUp, kUp, kUp, kUp}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      // The skip bit of a vertex removes the triangle that ends there, whatever else it says.
      {1.0f, {skip, kUp, skip, kUp}, {1, 2, 3}},
      {-1.0f, {kUp, kUp, kUp, skip, kUp}, {0, 1, 2, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.triangles));
    // A named builder is needed because strip takes a non-const reference and returns that same
    // object.
    VifPacketBuilder b;
    auto batches = decode(strip(b, c.direction, c.normals));
    ASSERT_TRUE(batches) << batches.error().display();
    EXPECT_EQ((*batches)[0].triangles, c.triangles);
  }
}

TEST(Geometry, BatchesFollowTheirHeaders) {
  VifPacketBuilder b;
  // These two commands come before any header and must pass without opening a batch.
  b.command(0, 0x14, 0).command(0, 0x17, 0);
  strip(b, 1.0f, {kUp, kUp, kUp});
  // A second header ends the first batch. Empty attribute commands add nothing, so the
  // streams they name may still be given.
  b.header(-1.0f).command(2, 0x6F, 0).command(3, 0x6F, 0).command(4, 0x65, 0);
  // Five positions give four vertices once the trailer is taken off, matching the four normals and
  // UVs.
  b.positions(std::vector<Vec3i>(5, Vec3i{})).normals(std::vector<std::uint16_t>(4, kUp));
  b.uvs(std::vector<Uv2>(4, Uv2{})).nop();
  auto batches = decode(b);
  ASSERT_TRUE(batches) << batches.error().display();
  ASSERT_EQ(batches->size(), 2u);
  EXPECT_EQ((*batches)[0].positions.size(), 3u);
  EXPECT_EQ((*batches)[0].strip_direction, 1.0f);
  EXPECT_EQ((*batches)[1].positions.size(), 4u);
  EXPECT_EQ((*batches)[1].strip_direction, -1.0f);

  // A container of its tag and two NOP words.
  auto none = objects::decode_geometry(part_of(std::vector<std::uint8_t>(16, 0)));
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_TRUE(none->empty());
}

struct ErrorCase {
  const char* name;
  // A function rather than ready bytes, so each container is built only when the loop reaches its
  // case.
  std::function<std::vector<std::uint8_t>()> container;
  ParseError error;
};

TEST(Geometry, RejectsBrokenStreams) {
  const std::vector<std::uint16_t> three(3, kUp);
  const std::vector<Vec3i> four(4, Vec3i{0, 0, 0});
  const std::vector<Uv2> uv3(3, Uv2{0, 0});
  // The inner lambda captures f by value because the parameter is gone by the time the container
  // is built. The vectors above are captured by reference in the cases and must outlive the loop.
  const auto packet = [](std::function<void(VifPacketBuilder&)> f) {
    return [f] {
      VifPacketBuilder b;
      f(b);
      return b.build();
    };
  };
  // The first command word is at 8, after the tag, and a header command takes 20 bytes, so the
  // next command is at 28. Four positions take 52 bytes, three normals 12 including padding, and
  // three UVs 16. A non-finite direction fails at once at its own offset, 20. A finite but unknown
  // one such as 0.5 fails only when the batch closes, here at the container's end: 28 + 52 + 12 +
  // 16 = 108, padded to 112.
  const ErrorCase cases[] = {
      {"short container", [] { return std::vector<std::uint8_t>(15, 0); },
       vif_error(0, "range exceeds input")},
      {"command word past the end", [] { return std::vector<std::uint8_t>(18, 0); },
       vif_error(16, "range exceeds input")},
      {"unknown code", packet([](auto& b) { b.command(4, 0x6E, 0); }),
       vif_error(8, "unsupported stream 4/0x6e")},
      {"cycle length other than 4", packet([](auto& b) { b.nop().command(1, 0x01, 0); }),
       vif_error(12, "unsupported stream 1/0x1")},
      {"stream 5", packet([](auto& b) { b.command(5, 0x68, 0); }),
       vif_error(8, "unsupported stream 5/0x68")},
      {"data past the end",
       [] {
         auto bytes = VifPacketBuilder().header(1.0f).build();
         // Byte 2 of the command word is the element count. Two elements need bytes 12 to 44 of a
         // 32-byte container, and the range error comes before the complaint about the header
         // count.
         bytes[8 + 2] = 2;  // two header elements: 32 bytes after the word at 8
         return bytes;
       },
       vif_error(12, "range exceeds input")},
      {"attribute first", packet([&](auto& b) { b.normals(three); }),
       vif_error(8, "attribute without geometry header")},
      {"header count 0", packet([](auto& b) { b.command(0, 0x6C, 0); }),
       vif_error(8, "geometry header count differs from one")},
      {"header count 2",
       packet([](auto& b) { b.command(0, 0x6C, 2, std::vector<std::uint8_t>(32)); }),
       vif_error(8, "geometry header count differs from one")},
      {"infinite direction", packet([](auto& b) { b.header_bits(0x7F800000); }),
       vif_error(20, "non-finite float")},
      {"direction 0.5",
       packet([&](auto& b) { b.header(0.5f).positions(four).normals(three).uvs(uv3); }),
       vif_error(112, "unknown strip direction")},
      {"short positions",
       packet([](auto& b) { b.header(1.0f).positions(std::vector<Vec3i>(3, Vec3i{})); }),
       vif_error(28, "duplicate or short positions")},
      {"positions twice", packet([&](auto& b) { b.header(1.0f).positions(four).positions(four); }),
       vif_error(80, "duplicate or short positions")},
      {"normals twice", packet([&](auto& b) { b.header(1.0f).normals(three).normals(three); }),
       vif_error(40, "duplicate packed attribute")},
      {"colours twice", packet([&](auto& b) { b.header(1.0f).colours(three).colours(three); }),
       vif_error(40, "duplicate packed attribute")},
      {"UVs twice", packet([&](auto& b) { b.header(1.0f).uvs(uv3).uvs(uv3, 4); }),
       vif_error(44, "duplicate UV stream")},
      {"counts differ at the next header", packet([&](auto& b) {
         // Every stream has a different count so the message shows which is which; positions count
         // as 3 without the trailer. The error is placed at the second header, which closes the
         // batch: 28 + 52 + 8 + 8 + 16 = 112.
         b.header(1.0f).positions(four).normals(std::vector<std::uint16_t>(2, kUp));
         b.colours(std::vector<std::uint16_t>(1, 0)).uvs(uv3).header(1.0f);
       }),
       vif_error(112, "attribute counts differ: pos=3, normal=2, color=1, uv=3")},
      {"header only", packet([](auto& b) { b.header(1.0f); }),
       vif_error(32, "attribute counts differ: pos=0, normal=0, color=0, uv=0")},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto batches = objects::decode_geometry(part_of(c.container()));
    // Stops the test if decoding succeeded, since there would be no error to read on the next
    // line.
    ASSERT_FALSE(batches);
    EXPECT_EQ(batches.error(), c.error);
  }
}

}  // namespace
}  // namespace zef::formats
