/*
 * Drives objects::parse with files built in memory and checks both the decoded lists and the exact
 * error for broken input. ObjectsFileBuilder lays out a valid file and returns its bytes together
 * with the offsets of the tables, records, descriptors and containers in it. The tests overwrite
 * words at those offsets with patch_u16 and patch_u32, parse again and compare the outcome. A
 * patch has to leave the reader's earlier checks satisfied, or a different error comes back than
 * the expected one. The last tests let many parts share one container, so that files far smaller
 * than the totals reach the limits.
 */
#include "zef/formats/objects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/vif_packet.hpp"

namespace zef::formats {
namespace {

using testkit::BuiltObjectsFile;
using testkit::ObjectBitmapSpec;
using testkit::ObjectPartSpec;
using testkit::ObjectsFileBuilder;
using testkit::ObjectSpec;
using testkit::patch_u16;
using testkit::patch_u32;
using testkit::raw_container;

// An IEEE 754 quiet NaN: the exponent bits are all ones and the mantissa is not zero. It is kept
// as bits so that patch_u32 can write it over a float field.
constexpr std::uint32_t kNaNBits = 0x7FC00000;

// The tests compare whole ParseError values, so the offset has to match as well as the text.
ParseError objects_error(std::uint64_t offset, std::string_view message) {
  return ParseError{std::nullopt, offset, "OBJECTS: " + std::string(message)};
}

// Two objects (three parts and none), two bitmaps and their names.
BuiltObjectsFile sample_file() {
  // The first object has three parts so that its descriptors lie in two places: the first inside
  // the object record at byte 16, the other two where the word at byte 24 points. 0xFFFF is
  // accepted in either bitmap slot although only two bitmaps exist.
  return ObjectsFileBuilder()
      .object(ObjectSpec{{ObjectPartSpec{raw_container(2, 0xAA), 0, 0xFFFF, 7},
                          ObjectPartSpec{raw_container(1, 0xBB), 0xFFFF, 1, 0},
                          ObjectPartSpec{raw_container(3, 0xCC), 1, 0, 9}},
                         2.5f,
                         8,
                         32,
                         36})
      .object(ObjectSpec{{}, -0.0f, 1, 2, 3})
      .bitmap(ObjectBitmapSpec{146, 0x40, 4, 2, 0x1234, 0x1122334455667788ULL})
      .bitmap(ObjectBitmapSpec{16, 0x80, 8, 8, 0, 0})
      .definition("SWORD", 1, 0xBEEF)
      .definition("SHIELD\xE9", 0)
      .bitmap_definition("sword_tex", 1, 0x01020304)
      .build();
}

// Copies n bytes starting at offset at. The caller keeps at + n within the vector's size.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::size_t at,
                                std::size_t n) {
  return {bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n)};
}

TEST(Objects, SmallestFileHasEmptyLists) {
  const BuiltObjectsFile built = ObjectsFileBuilder().build();
  // With no records the file is the 160-byte header alone, so the header array can be compared
  // with the whole file below.
  ASSERT_EQ(built.bytes.size(), 160u);
  auto file = objects::parse(built.bytes);
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_TRUE(file->objects.empty());
  EXPECT_TRUE(file->bitmaps.empty());
  EXPECT_TRUE(file->definitions.empty());
  EXPECT_TRUE(file->bitmap_definitions.empty());
  EXPECT_EQ(std::vector<std::uint8_t>(file->header.begin(), file->header.end()), built.bytes);

  std::vector<std::uint8_t> short_file = built.bytes;
  short_file.pop_back();
  // The error gives the start of the range that did not fit, 0, not the place where the bytes ran
  // out.
  EXPECT_EQ(objects::parse(short_file).error(), objects_error(0, "range exceeds input"));
}

TEST(Objects, DecodesTablesObjectsAndParts) {
  const BuiltObjectsFile built = sample_file();
  auto file = objects::parse(built.bytes);
  ASSERT_TRUE(file) << file.error().display();

  ASSERT_EQ(file->definitions.size(), 2u);
  EXPECT_EQ(file->definitions[0].name, "SWORD");
  EXPECT_EQ(file->definitions[0].object_index, 1);
  EXPECT_EQ(file->definitions[0].word_22, 0xBEEF);
  // The single byte 0xE9 in the file comes out as U+00E9 in UTF-8, which takes the two bytes C3
  // A9.
  EXPECT_EQ(file->definitions[1].name, "SHIELD\xC3\xA9");
  EXPECT_EQ(file->definitions[1].index, 1u);
  EXPECT_EQ(
      slice(built.bytes, built.definition_offset(1), 24),
      std::vector<std::uint8_t>(file->definitions[1].raw.begin(), file->definitions[1].raw.end()));

  ASSERT_EQ(file->bitmap_definitions.size(), 1u);
  EXPECT_EQ(file->bitmap_definitions[0].name, "sword_tex");
  EXPECT_EQ(file->bitmap_definitions[0].bitmap_index, 1);
  // The builder was given 0x01020304 and the file is little-endian, so the lowest byte, 4, comes
  // first.
  EXPECT_EQ(file->bitmap_definitions[0].bytes_32, (std::array<std::uint8_t, 4>{4, 3, 2, 1}));

  ASSERT_EQ(file->bitmaps.size(), 2u);
  const ObjectBitmap& b = file->bitmaps[0];
  EXPECT_EQ(b.format, 146);
  EXPECT_EQ(b.data_offset, 0x40u);
  EXPECT_EQ(b.size_a, 4);
  EXPECT_EQ(b.size_b, 2);
  EXPECT_EQ(b.word_8, 0x1234);
  EXPECT_EQ(b.word_32, 0x1122334455667788ULL);
  EXPECT_EQ(file->bitmaps[1].index, 1u);
  EXPECT_EQ(slice(built.bytes, built.bitmap_table, 64),
            std::vector<std::uint8_t>(b.raw.begin(), b.raw.end()));

  ASSERT_EQ(file->objects.size(), 2u);
  const ObjectRecord& o = file->objects[0];
  EXPECT_EQ(o.object_scalar, 2.5f);
  EXPECT_EQ(o.word_8, 8u);
  EXPECT_EQ(o.word_32, 32u);
  EXPECT_EQ(o.word_36, 36u);
  EXPECT_EQ(slice(built.bytes, built.object_offset(0), 64),
            std::vector<std::uint8_t>(o.raw.begin(), o.raw.end()));
  ASSERT_EQ(o.parts.size(), 3u);
  // Expected values by part number. The two bitmap slots differ in each part, so a reader that
  // swapped them would fail here.
  const std::uint8_t fills[] = {0xAA, 0xBB, 0xCC};
  const std::uint16_t bitmap_a[] = {0, 0xFFFF, 1};
  const std::uint16_t bitmap_b[] = {0xFFFF, 1, 0};
  const std::uint16_t word_6[] = {7, 0, 9};
  const std::size_t units[] = {2, 1, 3};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const ObjectPart& p = o.parts[k];
    EXPECT_EQ(p.index, k);
    EXPECT_EQ(p.container_offset, built.containers[0][k]);
    EXPECT_EQ(p.container, raw_container(static_cast<std::uint16_t>(units[k]), fills[k]));
    EXPECT_EQ(p.bitmap_a, bitmap_a[k]);
    EXPECT_EQ(p.bitmap_b, bitmap_b[k]);
    EXPECT_EQ(p.word_6, word_6[k]);
    EXPECT_EQ(slice(built.bytes, built.descriptors[0][k], 8),
              std::vector<std::uint8_t>(p.descriptor.begin(), p.descriptor.end()));
  }
  EXPECT_TRUE(file->objects[1].parts.empty());
  // -0.0f == 0.0f is true, so an equality check would miss a lost sign.
  EXPECT_TRUE(std::signbit(file->objects[1].object_scalar));
  EXPECT_EQ(file->objects[1].index, 1u);
}

// One way to break the sample file. apply changes a copy of the bytes and uses the builder's
// layout to find the place; error works out the expected ParseError from the same unpatched
// layout, because the offsets are known only once the file is built.
struct Patch {
  const char* name;
  std::function<void(const BuiltObjectsFile&, std::vector<std::uint8_t>&)> apply;
  std::function<ParseError(const BuiltObjectsFile&)> error;
};

// Each case aims at one rule, and the error shows which check caught it. Where an earlier check
// would get in the way, the patch adjusts a second value too: a container that is moved or made
// longer needs a descriptor whose unit count agrees with the container's head.
TEST(Objects, RejectsBrokenFiles) {
  using B = const BuiltObjectsFile&;
  using V = std::vector<std::uint8_t>&;
  // Many values sit just over a limit: index 2 with two objects or bitmaps, 4097 parts, or 156 for
  // a table, which is a multiple of 4 but lies inside the 160-byte header. The first object has
  // two additional descriptors, 16 bytes, so an offset of size - 8 has room for one of them, and
  // 0xFFFFFFF8 + 16 is 0x100000008, which would look like 8 in 32-bit arithmetic. A container's
  // head stores its unit count less one, so a head of 3 means four units.
  const Patch cases[] = {
      {"version", [](B, V v) { patch_u32(v, 64, 0xF00B000C); },
       [](B) { return objects_error(64, "unsupported version or file size policy"); }},
      {"object table unaligned", [](B f, V v) { patch_u32(v, 84, f.object_table + 2); },
       [](B f) {
         // The error's offset is the patched table position, not the header word at 84 that holds
         // it.
         return objects_error(f.object_table + 2, "table intersects header or is unaligned");
       }},
      {"bitmap table in header", [](B, V v) { patch_u32(v, 88, 156); },
       [](B) { return objects_error(156, "table intersects header or is unaligned"); }},
      {"definition count", [](B, V v) { patch_u32(v, 76, 50'001); },
       [](B f) { return objects_error(f.definition_table, "table count policy exceeded"); }},
      {"bitmap definitions past the end",
       [](B f, V v) { patch_u32(v, 96, static_cast<std::uint32_t>(f.bytes.size()) - 32); },
       [](B f) { return objects_error(f.bytes.size() - 32, "range exceeds input"); }},
      {"reversed descriptor range", [](B f, V v) { patch_u32(v, 104, f.descriptor_start - 4); },
       [](B) { return objects_error(100, "reversed descriptor range"); }},
      {"descriptor area past the end",
       [](B f, V v) { patch_u32(v, 104, static_cast<std::uint32_t>(f.bytes.size()) + 1); },
       [](B f) { return objects_error(f.descriptor_start, "range exceeds input"); }},
      {"objects overlap bitmaps", [](B f, V v) { patch_u32(v, 88, f.object_table + 64); },
       [](B f) { return objects_error(f.object_table, "metadata tables overlap"); }},
      {"definitions overlap descriptor area",
       [](B f, V v) { patch_u32(v, 100, f.definition_table + 8); },
       [](B f) { return objects_error(f.definition_table, "metadata tables overlap"); }},
      {"declared size",
       [](B f, V v) { patch_u32(v, 108, static_cast<std::uint32_t>(f.bytes.size()) + 16); },
       [](B) { return objects_error(108, "declared object file end differs"); }},
      {"negative object index", [](B f, V v) { patch_u16(v, f.definition_offset(1) + 20, 0xFFFF); },
       [](B f) {
         // 0xFFFF is refused here, although the same bits are accepted as a part's bitmap index.
         return objects_error(f.definition_offset(1) + 20, "definition object index out of range");
       }},
      {"object index at the count", [](B f, V v) { patch_u16(v, f.definition_offset(0) + 20, 2); },
       [](B f) {
         return objects_error(f.definition_offset(0) + 20, "definition object index out of range");
       }},
      {"bitmap index at the count",
       [](B f, V v) { patch_u16(v, f.bitmap_definition_offset(0) + 30, 2); },
       [](B f) {
         return objects_error(f.bitmap_definition_offset(0) + 30,
                              "bitmap definition index out of range");
       }},
      {"part count", [](B f, V v) { patch_u32(v, f.object_offset(1) + 12, 4097); },
       [](B f) { return objects_error(f.object_offset(1) + 12, "invalid part count"); }},
      {"more descriptors outside the area",
       [](B f, V v) { patch_u32(v, f.object_offset(0) + 24, f.bitmap_table); },
       [](B f) {
         // The bitmap table is inside the file, so the range check passes and the check against
         // the descriptor area reports the word that holds the pointer.
         return objects_error(f.object_offset(0) + 24,
                              "additional descriptors exceed declared table");
       }},
      {"empty descriptor area", [](B f, V v) { patch_u32(v, 100, f.descriptor_end); },
       [](B f) {
         // Start and end are now equal, which is not a reversed range, but it leaves no area for
         // the two additional descriptors to lie in.
         return objects_error(f.object_offset(0) + 24,
                              "additional descriptors exceed declared table");
       }},
      {"more descriptors past the end",
       [](B f, V v) {
         // A target outside the file is reported before one outside the descriptor area, and the
         // error's offset is the target itself.
         patch_u32(v, f.object_offset(0) + 24, static_cast<std::uint32_t>(f.bytes.size()) - 8);
       },
       [](B f) { return objects_error(f.bytes.size() - 8, "range exceeds input"); }},
      {"more descriptors whose end wraps 32 bits",
       [](B f, V v) { patch_u32(v, f.object_offset(0) + 24, 0xFFFFFFF8); },
       [](B) { return objects_error(0xFFFFFFF8, "range exceeds input"); }},
      {"container head past the end",
       [](B f, V v) {
         patch_u32(v, f.object_offset(0) + 28, static_cast<std::uint32_t>(f.bytes.size()) - 4);
       },
       [](B f) { return objects_error(f.bytes.size() - 4, "range exceeds input"); }},
      {"container head whose end wraps 32 bits",
       [](B f, V v) { patch_u32(v, f.object_offset(0) + 28, 0xFFFFFFF8); },
       [](B) { return objects_error(0xFFFFFFF8, "range exceeds input"); }},
      {"unaligned container",
       [](B f, V v) { patch_u32(v, f.object_offset(0) + 28, f.containers[0][0] + 4); },
       [](B f) { return objects_error(f.containers[0][0] + 4, "unaligned packet container"); }},
      {"unit count disagrees", [](B f, V v) { patch_u16(v, f.descriptors[0][1], 2); },
       [](B f) {
         return objects_error(f.descriptors[0][1], "descriptor/container qword counts disagree");
       }},
      {"container past the end",
       [](B f, V v) {
         // Both counts go from three units to four, so they agree and the range check is reached.
         // The last container ends the file, so a fourth unit runs 16 bytes past it.
         patch_u16(v, f.containers[0][2], 3);
         patch_u16(v, f.descriptors[0][2], 4);
       },
       [](B f) { return objects_error(f.containers[0][2], "range exceeds input"); }},
      {"container on the object table",
       [](B f, V v) {
         patch_u32(v, f.object_offset(0) + 28, f.object_table);  // its first u16 is 0: one unit
         patch_u16(v, f.descriptors[0][0], 1);
       },
       [](B f) { return objects_error(f.object_table, "packet intersects header/metadata"); }},
      {"container in the header",
       [](B, V v) {
         // The object table starts right after the 160-byte header, so 160 + 28 is the first
         // object's container word and 160 + 16 its first descriptor.
         patch_u32(v, 160 + 28, 80);  // the bitmap definition count, 1: two units
         patch_u16(v, 160 + 16, 2);
       },
       [](B) { return objects_error(80, "packet intersects header/metadata"); }},
      {"bitmap a", [](B f, V v) { patch_u16(v, f.descriptors[0][2] + 2, 2); },
       [](B f) {
         return objects_error(f.descriptors[0][2] + 2, "part bitmap index out of range");
       }},
      {"bitmap b", [](B f, V v) { patch_u16(v, f.descriptors[0][1] + 4, 0xFFFE); },
       [](B f) {
         // 0xFFFE is one below the accepted 0xFFFF and is checked like an ordinary index.
         return objects_error(f.descriptors[0][1] + 4, "part bitmap index out of range");
       }},
      {"scalar", [](B f, V v) { patch_u32(v, f.object_offset(1) + 4, kNaNBits); },
       [](B f) { return objects_error(f.object_offset(1) + 4, "non-finite float"); }},
  };
  const BuiltObjectsFile built = sample_file();
  // The unpatched sample has to parse, otherwise the errors below could come from the sample and
  // not from the patch.
  ASSERT_TRUE(objects::parse(built.bytes));
  for (const Patch& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case keeps the patches from adding up.
    std::vector<std::uint8_t> bytes = built.bytes;
    c.apply(built, bytes);
    auto file = objects::parse(bytes);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), c.error(built));
  }
}

// 0x4000001 is 64 MiB plus one byte. The declared size at 108 is raised as well, so that it agrees
// with the real size and the size limit is the rule that is broken. The offset and text are the
// same as for a wrong version.
TEST(Objects, RejectsOversizedFile) {
  std::vector<std::uint8_t> bytes = ObjectsFileBuilder().build().bytes;
  bytes.resize(0x4000001);
  patch_u32(bytes, 108, 0x4000001);
  EXPECT_EQ(objects::parse(bytes).error(),
            objects_error(64, "unsupported version or file size policy"));
}

TEST(Objects, UnusedDescriptorFieldsAreIgnored) {
  BuiltObjectsFile built = ObjectsFileBuilder()
                               .object(ObjectSpec{{ObjectPartSpec{raw_container(1)}}})
                               .object(ObjectSpec{})
                               .build();
  // One part: the more-descriptors word is not read; no parts: the container word is not read.
  patch_u32(built.bytes, built.object_offset(0) + 24, 0xFFFFFFFF);
  patch_u32(built.bytes, built.object_offset(1) + 28, 0xFFFFFFFF);
  auto file = objects::parse(built.bytes);
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(file->objects[0].parts.size(), 1u);
}

TEST(Objects, SharedAndOverlappingContainers) {
  // The first container holds four units; at its second unit lies a u16 of 1.
  std::vector<std::uint8_t> big = raw_container(4);
  // A head of 1 means two units, so bytes 16 to 47 look like a complete container of the size that
  // the third object's descriptor declares.
  patch_u16(big, 16, 1);
  const BuiltObjectsFile built = ObjectsFileBuilder()
                                     .object(ObjectSpec{{ObjectPartSpec{big}}})
                                     .object(ObjectSpec{{ObjectPartSpec{raw_container(4)}}})
                                     .object(ObjectSpec{{ObjectPartSpec{raw_container(2)}}})
                                     .build();
  const std::uint32_t shared = built.containers[0][0];

  std::vector<std::uint8_t> same = built.bytes;
  // The second object's descriptor also says four units, so it agrees with the container it now
  // shares. Two parts may use exactly the same range.
  patch_u32(same, built.object_offset(1) + 28, shared);
  auto file = objects::parse(same);
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(file->objects[1].parts[0].container_offset, shared);
  EXPECT_EQ(file->objects[1].parts[0].container, big);

  std::vector<std::uint8_t> inside = built.bytes;
  // Bytes 16 to 47 lie inside the shared 64 bytes without being the same range, which is refused
  // even though head and descriptor agree.
  patch_u32(inside, built.object_offset(2) + 28, shared + 16);
  EXPECT_EQ(objects::parse(inside).error(),
            objects_error(shared + 16, "packet containers partially overlap"));
}

TEST(Objects, ContainerMayEndWhereATableBegins) {
  BuiltObjectsFile built = ObjectsFileBuilder()
                               .object(ObjectSpec{{ObjectPartSpec{raw_container(1)}}})
                               .definition("A", 0)
                               .build();
  // Move the definition table to just after the last container.
  const auto end = static_cast<std::uint32_t>(built.bytes.size());
  // slice returns its own vector, so the insert below does not copy from the buffer that it may
  // reallocate.
  const std::vector<std::uint8_t> record = slice(built.bytes, built.definition_offset(0), 24);
  built.bytes.insert(built.bytes.end(), record.begin(), record.end());
  patch_u32(built.bytes, 92, end);
  // The file grew by one 24-byte record, and the declared size has to equal the real one. The old
  // record stays where it was, but the header no longer points to it.
  patch_u32(built.bytes, 108, end + 24);
  auto file = objects::parse(built.bytes);
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(file->definitions[0].name, "A");
}

TEST(Objects, PartTotalPolicy) {
  // 25 objects share the descriptors and containers of the first one's 4096 parts.
  std::vector<ObjectPartSpec> parts(4096, ObjectPartSpec{raw_container(1)});
  ObjectsFileBuilder builder;
  builder.object(ObjectSpec{parts});
  for (int i = 1; i < 25; ++i) builder.object(ObjectSpec{{ObjectPartSpec{raw_container(1)}}});
  BuiltObjectsFile built = builder.build();
  const std::size_t first = built.object_offset(0);
  for (std::size_t i = 1; i < 25; ++i) {
    const std::size_t rec = built.object_offset(i);
    // Bytes 12 to 31 hold the part count, the first descriptor, the pointer to the additional
    // descriptors and the container pointer. The rest of the record, such as the scalar at 4,
    // stays the object's own.
    for (std::size_t b = 12; b < 32; ++b) built.bytes[rec + b] = built.bytes[first + b];
  }
  // 24 x 4096 + 1696 = 100,000 parts.
  const std::size_t last = built.object_offset(24);
  // A count below 4096 uses just the first of the shared descriptors. With one 16-byte unit per
  // part the byte total is 1.6 million, far under the limit on retained bytes.
  patch_u32(built.bytes, last + 12, 1696);
  auto file = objects::parse(built.bytes);
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(file->objects[24].parts.size(), 1696u);
  // One more part makes 100,001, and the error points at the count of the object that crossed the
  // limit.
  patch_u32(built.bytes, last + 12, 1697);
  EXPECT_EQ(objects::parse(built.bytes).error(),
            objects_error(last + 12, "total part count policy"));
}

TEST(Objects, RetainedPacketBytePolicy) {
  // Parts share one container of 65,535 units (16 bytes short of 1 MiB): 128 of them fit
  // in the 128 MiB policy, the 129th does not.
  ObjectsFileBuilder builder;
  builder.object(ObjectSpec{{ObjectPartSpec{raw_container(65535)}}});
  for (int i = 1; i < 129; ++i) builder.object(ObjectSpec{{ObjectPartSpec{raw_container(1)}}});
  BuiltObjectsFile built = builder.build();
  const std::uint32_t shared = built.containers[0][0];
  for (std::size_t i = 1; i < 129; ++i) {
    patch_u32(built.bytes, built.object_offset(i) + 28, shared);
    // These objects were built with one unit. The count has to follow the new container, or the
    // disagreement between the two would be the error.
    patch_u16(built.bytes, built.object_offset(i) + 16, 65535);
  }
  // Shared bytes count again for each part, and each part holds its own container vector: 129 x
  // 1,048,560 is 135,264,240, over the limit of 134,217,728.
  EXPECT_EQ(objects::parse(built.bytes).error(),
            objects_error(shared, "total retained packet byte policy exceeded"));
  // With no parts in the last object 128 remain, and 128 x 1,048,560 is 134,215,680, which is
  // 2,048 bytes under the limit.
  patch_u32(built.bytes, built.object_offset(128) + 12, 0);
  auto file = objects::parse(built.bytes);
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(file->objects[127].parts[0].container.size(), 65535u * 16);
}

}  // namespace
}  // namespace zef::formats
