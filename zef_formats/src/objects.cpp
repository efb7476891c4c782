/*
 * Turns raw bytes into checked, owned structures for object files, their packed geometry, bitmap
 * fonts and 4-bit bitmaps. parse validates the header, tables and part descriptors first, then
 * copies records and packet containers out of the input. A part's container later goes to
 * decode_geometry, which walks its command stream and builds vertex batches with triangle indices.
 * A bitmap record goes to read_bitmap together with a separate texture buffer, because parse does
 * not check pixel offsets. parse_font stands apart and reads a terminated glyph list. Failures
 * come back as a ParseError tied to an offset, with no partial result.
 */
#include "zef/formats/objects.hpp"

#include <algorithm>
#include <cmath>
#include <expected>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace zef::formats::objects {
namespace {

// Size policies of an OBJECTS file.
constexpr std::uint64_t kMaxObjectsFileSize = 0x4000000;
constexpr std::uint32_t kMaxPartsPerObject = 4096;
constexpr std::uint64_t kMaxPartsPerFile = 100'000;
// This is twice the file size limit. Parts may share a container and each part keeps its own copy,
// so the retained bytes can exceed the size of the file itself.
constexpr std::uint64_t kMaxRetainedPacketBytes = 0x8000000;

// Header fields.
constexpr std::uint64_t kVersionAt = 64;
constexpr std::uint64_t kObjectCountAt = 68;
constexpr std::uint64_t kBitmapCountAt = 72;
constexpr std::uint64_t kDefinitionCountAt = 76;
constexpr std::uint64_t kBitmapDefinitionCountAt = 80;
constexpr std::uint64_t kObjectTableAt = 84;
constexpr std::uint64_t kBitmapTableAt = 88;
constexpr std::uint64_t kDefinitionTableAt = 92;
constexpr std::uint64_t kBitmapDefinitionTableAt = 96;
constexpr std::uint64_t kDescriptorStartAt = 100;
constexpr std::uint64_t kDescriptorEndAt = 104;
constexpr std::uint64_t kDeclaredSizeAt = 108;

// Record sizes.
constexpr std::uint64_t kObjectRecordSize = 64;
constexpr std::uint64_t kBitmapRecordSize = 64;
constexpr std::uint64_t kDefinitionRecordSize = 24;
constexpr std::uint64_t kBitmapDefinitionRecordSize = 36;
constexpr std::uint64_t kDescriptorSize = 8;
// Packet containers start on a multiple of this size and their lengths are counted in it.
constexpr std::uint64_t kUnitSize = 16;

// Object record fields.
constexpr std::uint64_t kObjectScalarAt = 4;
constexpr std::uint64_t kPartCountAt = 12;
// The first part's 8-byte descriptor sits inside the object record, at bytes 16 to 23. The
// remaining ones are found through the offset stored at 24.
constexpr std::uint64_t kFirstDescriptorAt = 16;
constexpr std::uint64_t kMoreDescriptorsAt = 24;
// Gives the start of the first container only. Later parts have no stored offset, since their
// containers follow one another directly.
constexpr std::uint64_t kFirstContainerAt = 28;

std::unexpected<ParseError> fail(const ByteReader& r, std::uint64_t offset,
                                 std::string_view message) {
  return std::unexpected(r.error_at(offset, message));
}

// Ranges are half-open, so [0,16) and [16,32) do not intersect. An empty range intersects nothing,
// which lets a table with no records carry an offset inside another table.
bool intersects(ByteRange a, ByteRange b) {
  return a.size() != 0 && b.size() != 0 && a.start < b.end && b.start < a.end;
}

}  // namespace

// Order matters here: the tables are bounded and proved disjoint before records are read, and
// bitmap_count and object_count serve as limits for the indices stored in other records. Any
// failure discards everything read so far.
ParseResult<ObjectsFile> parse(Bytes data) {
  const ByteReader r(data, "OBJECTS");
  // Must come before the header reads, which use fixed offsets without a check of their own.
  if (r.size() < kObjectsHeaderSize) return fail(r, 0, "range exceeds input");
  // Both conditions report the version field's offset, even when the size limit is the one that
  // failed.
  if (r.size() > kMaxObjectsFileSize || r.u32_at(kVersionAt) != kObjectsVersion) {
    return fail(r, kVersionAt, "unsupported version or file size policy");
  }
  const std::uint32_t object_count = r.u32_at(kObjectCountAt);
  const std::uint32_t bitmap_count = r.u32_at(kBitmapCountAt);
  const std::uint32_t definition_count = r.u32_at(kDefinitionCountAt);
  const std::uint32_t bitmap_definition_count = r.u32_at(kBitmapDefinitionCountAt);

  // The record loops below read from these four ranges without checking each record again, so they
  // depend on table() having bounded count times record size here.
  const auto object_table =
      r.table(r.u32_at(kObjectTableAt), object_count, kObjectRecordSize, kObjectsHeaderSize);
  if (!object_table) return std::unexpected(object_table.error());
  const auto bitmap_table =
      r.table(r.u32_at(kBitmapTableAt), bitmap_count, kBitmapRecordSize, kObjectsHeaderSize);
  if (!bitmap_table) return std::unexpected(bitmap_table.error());
  const auto definition_table = r.table(r.u32_at(kDefinitionTableAt), definition_count,
                                        kDefinitionRecordSize, kObjectsHeaderSize);
  if (!definition_table) return std::unexpected(definition_table.error());
  const auto bitmap_definition_table =
      r.table(r.u32_at(kBitmapDefinitionTableAt), bitmap_definition_count,
              kBitmapDefinitionRecordSize, kObjectsHeaderSize);
  if (!bitmap_definition_table) return std::unexpected(bitmap_definition_table.error());

  const std::uint64_t descriptor_start = r.u32_at(kDescriptorStartAt);
  const std::uint64_t descriptor_end = r.u32_at(kDescriptorEndAt);
  // The values are unsigned, so without this test a start of 200 and an end of 100 would make the
  // length below wrap to a huge number.
  if (descriptor_end < descriptor_start) {
    return fail(r, kDescriptorStartAt, "reversed descriptor range");
  }
  const auto descriptor_area = r.range(descriptor_start, descriptor_end - descriptor_start);
  if (!descriptor_area) return std::unexpected(descriptor_area.error());

  // Kept for the whole function: the pairwise check below uses it now, and the part loop uses it
  // again to keep packet containers out of the tables.
  const std::array<ByteRange, 5> metadata = {*object_table, *bitmap_table, *definition_table,
                                             *bitmap_definition_table, *descriptor_area};
  for (std::size_t i = 0; i < metadata.size(); ++i) {
    for (std::size_t j = i + 1; j < metadata.size(); ++j) {
      if (intersects(metadata[i], metadata[j])) {
        return fail(r, metadata[i].start, "metadata tables overlap");
      }
    }
  }
  // The stored size must match exactly, so both truncated input and input with extra trailing
  // bytes are refused.
  if (r.u32_at(kDeclaredSizeAt) != r.size()) {
    return fail(r, kDeclaredSizeAt, "declared object file end differs");
  }

  ObjectsFile file;
  file.definitions.reserve(definition_count);
  for (std::uint32_t i = 0; i < definition_count; ++i) {
    const std::uint64_t at = definition_table->start + kDefinitionRecordSize * i;
    ObjectDefinition d;
    d.object_index = r.i16_at(at + 20);
    // The stored index is signed, so negative values are refused before the cast. With an
    // object_count of 0, any definition fails here.
    if (d.object_index < 0 || static_cast<std::uint32_t>(d.object_index) >= object_count) {
      return fail(r, at + 20, "definition object index out of range");
    }
    d.name = r.name_at(at, 16);
    d.word_22 = r.u16_at(at + 22);
    // Bytes 16 to 19 of the record have no field of their own and can be reached only through this
    // raw copy.
    d.raw = r.array_at<24>(at);
    d.index = i;
    file.definitions.push_back(std::move(d));
  }

  file.bitmap_definitions.reserve(bitmap_definition_count);
  for (std::uint32_t i = 0; i < bitmap_definition_count; ++i) {
    const std::uint64_t at = bitmap_definition_table->start + kBitmapDefinitionRecordSize * i;
    BitmapDefinition d;
    // The record's 36 bytes split into a 30-byte name, this 2-byte index and the 4 bytes kept in
    // bytes_32.
    d.bitmap_index = r.i16_at(at + 30);
    if (d.bitmap_index < 0 || static_cast<std::uint32_t>(d.bitmap_index) >= bitmap_count) {
      return fail(r, at + 30, "bitmap definition index out of range");
    }
    d.name = r.name_at(at, 30);
    d.bytes_32 = r.array_at<4>(at + 32);
    d.index = i;
    file.bitmap_definitions.push_back(std::move(d));
  }

  file.bitmaps.reserve(bitmap_count);
  for (std::uint32_t i = 0; i < bitmap_count; ++i) {
    const std::uint64_t at = bitmap_table->start + kBitmapRecordSize * i;
    ObjectBitmap b;
    b.raw = r.array_at<64>(at);
    // The word at 32 is the low half. Values 1 at 32 and 2 at 36 combine to 0x200000001. The
    // widening has to happen before the shift, as shifting a 32-bit value by 32 is undefined.
    b.word_32 = std::uint64_t{r.u32_at(at + 32)} | (std::uint64_t{r.u32_at(at + 36)} << 32);
    b.index = i;
    // Copied without a range check, because it points into the texture data rather than this
    // input. read_bitmap checks it.
    b.data_offset = r.u32_at(at + 12);
    b.word_8 = r.u16_at(at + 8);
    b.size_a = r.u16_at(at + 22);
    b.size_b = r.u16_at(at + 24);
    b.format = r.u8_at(at);
    file.bitmaps.push_back(b);
  }

  std::uint64_t part_total = 0;
  std::uint64_t retained_bytes = 0;
  std::vector<ByteRange> containers;
  file.objects.reserve(object_count);
  for (std::uint32_t i = 0; i < object_count; ++i) {
    const std::uint64_t rec = object_table->start + kObjectRecordSize * i;
    const std::uint32_t part_count = r.u32_at(rec + kPartCountAt);
    if (part_count > kMaxPartsPerObject) return fail(r, rec + kPartCountAt, "invalid part count");
    // Both part limits are tested before space is reserved for the parts, so a corrupt count
    // cannot trigger a large allocation.
    part_total += part_count;
    if (part_total > kMaxPartsPerFile) {
      return fail(r, rec + kPartCountAt, "total part count policy");
    }

    const std::uint64_t more_descriptors = r.u32_at(rec + kMoreDescriptorsAt);
    // With 0 or 1 parts the offset is unused and may hold any value. The guard also keeps
    // part_count - 1 from wrapping at zero. Three parts need a run of 2 * 8 = 16 bytes, all inside
    // the descriptor area.
    if (part_count >= 2) {
      const std::uint64_t run = std::uint64_t{part_count - 1} * kDescriptorSize;
      const auto placed = r.range(more_descriptors, run);
      if (!placed) return std::unexpected(placed.error());
      if (placed->start < descriptor_area->start || placed->end > descriptor_area->end) {
        return fail(r, rec + kMoreDescriptorsAt, "additional descriptors exceed declared table");
      }
    }

    ObjectRecord object;
    object.raw = r.array_at<64>(rec);
    object.index = i;
    object.parts.reserve(part_count);
    // Running position of the current container. It moves to the end of each one in turn, so the
    // containers of an object lie back to back.
    std::uint64_t p = r.u32_at(rec + kFirstContainerAt);
    for (std::uint32_t k = 0; k < part_count; ++k) {
      // Part 0 uses the descriptor inside the record, part 1 the first entry of the additional
      // run, and part 2 the entry 8 bytes further on.
      const std::uint64_t d =
          k == 0 ? rec + kFirstDescriptorAt : more_descriptors + kDescriptorSize * (k - 1);
      // The container's length is stored in its own first bytes, so these must be in range before
      // the count is read. The full length is checked further down.
      if (const auto head = r.range(p, 8); !head) return std::unexpected(head.error());
      if (p % kUnitSize != 0) return fail(r, p, "unaligned packet container");
      // The stored count leaves out the first unit: 0 means 16 bytes and 3 means 64. The
      // descriptor stores the full count, 1 and 4 in these cases. A stored 65535 always fails the
      // comparison below, since 65536 does not fit the descriptor's 16 bits.
      const std::uint64_t units = std::uint64_t{r.u16_at(p)} + 1;
      const std::uint64_t length = units * kUnitSize;
      // Counts a shared container once per part, matching the copies made below, and is tested
      // before the copy.
      retained_bytes += length;
      if (retained_bytes > kMaxRetainedPacketBytes) {
        return fail(r, p, "total retained packet byte policy exceeded");
      }
      if (r.u16_at(d) != units) return fail(r, d, "descriptor/container qword counts disagree");
      const auto container = r.range(p, length);
      if (!container) return std::unexpected(container.error());
      const bool hits_metadata = std::any_of(
          metadata.begin(), metadata.end(), [&](ByteRange m) { return intersects(*container, m); });
      // The header is not among the metadata ranges, so it needs its own test.
      if (p < kObjectsHeaderSize || hits_metadata) {
        return fail(r, p, "packet intersects header/metadata");
      }
      ObjectPart part;
      part.bitmap_a = r.u16_at(d + 2);
      // kNoBitmap is accepted as it is. Any other value must be a valid index into file.bitmaps,
      // so users of a part need to test for kNoBitmap before indexing.
      if (part.bitmap_a != kNoBitmap && part.bitmap_a >= bitmap_count) {
        return fail(r, d + 2, "part bitmap index out of range");
      }
      part.bitmap_b = r.u16_at(d + 4);
      if (part.bitmap_b != kNoBitmap && part.bitmap_b >= bitmap_count) {
        return fail(r, d + 4, "part bitmap index out of range");
      }
      part.descriptor = r.array_at<8>(d);
      const Bytes bytes = r.bytes(*container);
      part.container.assign(bytes.begin(), bytes.end());
      part.index = k;
      // The cast loses nothing, because the container lies within a file of at most 0x4000000
      // bytes.
      part.container_offset = static_cast<std::uint32_t>(p);
      part.word_6 = r.u16_at(d + 6);
      object.parts.push_back(std::move(part));
      containers.push_back(*container);
      p = container->end;
    }

    // Unlike the integer reads, the float read returns a result that can carry an error, so it
    // must be tested before use.
    const auto scalar = r.f32_at(rec + kObjectScalarAt);
    if (!scalar) return std::unexpected(scalar.error());
    object.object_scalar = *scalar;
    object.word_8 = r.u32_at(rec + 8);
    object.word_32 = r.u32_at(rec + 32);
    object.word_36 = r.u32_at(rec + 36);
    file.objects.push_back(std::move(object));
  }

  // Several parts may share one container, but containers may not overlap otherwise.
  std::sort(containers.begin(), containers.end(), [](ByteRange a, ByteRange b) {
    // Ordering by start and then end puts identical ranges next to each other, which the neighbour
    // test below depends on.
    return std::pair(a.start, a.end) < std::pair(b.start, b.end);
  });
  // Comparing neighbours is enough: once every pair passes, each container either equals the
  // previous one or starts at or after its end. [160,224) twice is accepted, while [160,224) with
  // [192,256) fails.
  for (std::size_t i = 1; i < containers.size(); ++i) {
    if (containers[i].start < containers[i - 1].end && containers[i] != containers[i - 1]) {
      return fail(r, containers[i].start, "packet containers partially overlap");
    }
  }

  file.header = r.array_at<160>(0);
  return file;
}

namespace {

// What a packet command delivers.
enum class CommandKind { Ignored, Header, Positions, Normals, Colours, Uvs };

// A command is identified by stream and code together, so one code can deliver different data:
// 0x6F gives normals on stream 2 and colours on stream 3. For positions and UVs, element_size must
// equal value_width times values, because the reader steps by both.
struct CommandInfo {
  std::uint8_t stream;
  std::uint8_t code;
  CommandKind kind;
  std::uint8_t element_size;  // bytes of data per element
  std::uint8_t value_width;   // bytes per value within an element
  std::uint8_t values;        // values per element
};

// Ignored entries have an element size of 0, so the walk moves past their 4-byte command word
// alone. A pair that is not listed makes decoding fail.
constexpr CommandInfo kCommands[] = {
    {0, 0x00, CommandKind::Ignored, 0, 0, 0},     // NOP
    {0, 0x14, CommandKind::Ignored, 0, 0, 0},     // MSCAL
    {0, 0x17, CommandKind::Ignored, 0, 0, 0},     // MSCNT
    {4, 0x01, CommandKind::Ignored, 0, 0, 0},     // STCYCL, cycle length 4
    {0, 0x6C, CommandKind::Header, 16, 4, 4},     // V4-32
    {1, 0x68, CommandKind::Positions, 12, 4, 3},  // V3-32
    {1, 0x69, CommandKind::Positions, 6, 2, 3},   // V3-16
    {1, 0x6A, CommandKind::Positions, 3, 1, 3},   // V3-8
    {2, 0x6F, CommandKind::Normals, 2, 2, 1},     // V4-5
    {3, 0x6F, CommandKind::Colours, 2, 2, 1},     // V4-5
    {4, 0x64, CommandKind::Uvs, 8, 4, 2},         // V2-32
    {4, 0x65, CommandKind::Uvs, 4, 2, 2},         // V2-16
    {4, 0x66, CommandKind::Uvs, 2, 1, 2},         // V2-8
    {4, 0x6D, CommandKind::Uvs, 8, 2, 4},         // V4-16
};

const CommandInfo* find_command(std::uint8_t stream, std::uint8_t code) {
  for (const CommandInfo& c : kCommands) {
    if (c.stream == stream && c.code == code) return &c;
  }
  return nullptr;
}

// Used for positions. Narrow values are sign-extended, so a one-byte 0xFF becomes -1. Any width
// other than 4 or 2 is read as one byte.
std::int32_t signed_value(const ByteReader& r, std::uint64_t at, std::uint8_t width) {
  switch (width) {
    case 4:
      return r.i32_at(at);
    case 2:
      return r.i16_at(at);
    default:
      return static_cast<std::int8_t>(r.u8_at(at));
  }
}

// Counterpart for UVs without sign extension: a one-byte 0xFF stays 255.
std::uint32_t unsigned_value(const ByteReader& r, std::uint64_t at, std::uint8_t width) {
  switch (width) {
    case 4:
      return r.u32_at(at);
    case 2:
      return r.u16_at(at);
    default:
      return r.u8_at(at);
  }
}

constexpr float kPositionScale = 0.0078125f;     // 1/128
constexpr float kUvScale = 0.0078125f;           // 1/128
constexpr float kUv2Scale = 0.000030517578125f;  // 1/32768
// Bit 15 of a normal word, just above the three 5-bit components in bits 0 to 14.
constexpr std::uint16_t kSkipTriangleBit = 0x8000;

// Checks a batch's attribute counts and decodes its normals, colours and triangles.
std::expected<void, ParseError> finish_batch(const ByteReader& r, GeometryBatch& b,
                                             std::uint64_t batch_end) {
  const std::size_t pos = b.positions.size();
  const std::size_t normal = b.normal_words.size();
  const std::size_t colour = b.colour_words.size();
  const std::size_t uv = b.uvs.size();
  // positions no longer includes the trailer element here. A command with 5 positions leaves 4
  // vertices, which need 4 normals, 4 UVs and either 0 or 4 colours. The test for fewer than 3
  // catches a batch that never received positions.
  if (pos < 3 || normal != pos || uv != pos || (colour != 0 && colour != pos)) {
    return fail(r, batch_end,
                fmt::format("attribute counts differ: pos={}, normal={}, color={}, uv={}", pos,
                            normal, colour, uv));
  }
  // Exact comparison is intended, as the value is a flag stored as a float. A NaN differs from
  // both and is refused too.
  if (b.strip_direction != 1.0f && b.strip_direction != -1.0f) {
    return fail(r, batch_end, "unknown strip direction");
  }
  b.normals.reserve(pos);
  for (std::uint16_t h : b.normal_words) {
    // Maps 0 to -1, 15 to 0 and 30 to 1. The value 31 gives about 1.067, which the division by
    // length brings back into range. The mask on z keeps the skip bit out of the result.
    const float x = static_cast<float>(h & 31) / 15.0f - 1.0f;
    const float y = static_cast<float>((h >> 5) & 31) / 15.0f - 1.0f;
    const float z = static_cast<float>((h >> 10) & 31) / 15.0f - 1.0f;
    // A word of three 15s has no direction and gives a non-finite normal.
    const float length = std::sqrt((x * x + y * y) + z * z);
    b.normals.push_back({x / length, y / length, z / length});
  }
  b.colours.reserve(colour);
  for (std::uint16_t h : b.colour_words) {
    // The 5-bit channels map 0..31 onto 0..1, and the top bit becomes a fourth component of
    // exactly 0 or 1.
    b.colours.push_back({static_cast<float>(h & 31) / 31.0f,
                         static_cast<float>((h >> 5) & 31) / 31.0f,
                         static_cast<float>((h >> 10) & 31) / 31.0f, static_cast<float>(h >> 15)});
  }
  const bool reversed = b.strip_direction == -1.0f;
  // Each vertex from the third on closes a strip triangle with the two before it, and the winding
  // alternates. With direction 1, j=2 gives (1,0,2) and j=3 gives (1,2,3). With direction -1 they
  // give (0,1,2) and (2,1,3).
  for (std::uint32_t j = 2; j < pos; ++j) {
    // Skipping leaves the winding of later triangles unchanged, since it depends on j and not on
    // the number emitted. The bit has no effect on the first two vertices.
    if ((b.normal_words[j] & kSkipTriangleBit) != 0) continue;
    const bool odd = ((j & 1) != 0) != reversed;
    if (odd) {
      b.triangles.insert(b.triangles.end(), {j - 2, j - 1, j});
    } else {
      b.triangles.insert(b.triangles.end(), {j - 1, j - 2, j});
    }
  }
  return {};
}

}  // namespace

// A header command opens a batch, attribute commands fill it, and the next header or the end of
// the data closes it through finish_batch. A container without a header command yields an empty
// list, not an error.
ParseResult<std::vector<GeometryBatch>> decode_geometry(const ObjectPart& part) {
  const ByteReader r(part.container, "VIF");
  if (r.size() < 16) return fail(r, 0, "range exceeds input");
  std::vector<GeometryBatch> batches;
  std::optional<GeometryBatch> batch;
  // The container's first 8 bytes are its tag.
  std::uint64_t pos = 8;
  while (true) {
    // Commands start on 4-byte boundaries, but their data may not end on one. Five 3-byte
    // positions starting at 32 end at 47, so the next command is at 48. Containers from parse are
    // multiples of 16 bytes, so rounding does not step past their end.
    pos = (pos + 3) & ~std::uint64_t{3};
    if (pos == r.size()) break;
    if (const auto word = r.range(pos, 4); !word) return std::unexpected(word.error());
    const std::uint8_t stream = r.u8_at(pos);
    const std::uint8_t num = r.u8_at(pos + 2);
    const std::uint8_t code = r.u8_at(pos + 3);
    const CommandInfo* command = find_command(stream, code);
    if (command == nullptr) {
      return fail(r, pos, fmt::format("unsupported stream {}/{:#x}", stream, code));
    }
    const std::uint64_t data = pos + 4;
    // A num of 0 means no data here. The position still advances by the 4-byte command word, so
    // the loop always makes progress.
    const std::uint64_t size = std::uint64_t{num} * command->element_size;
    // Covers the whole payload at once. The element loops below read without further checks and
    // rely on it.
    if (const auto placed = r.range(data, size); !placed) return std::unexpected(placed.error());

    switch (command->kind) {
      case CommandKind::Ignored:
        break;
      case CommandKind::Header: {
        if (num != 1) return fail(r, pos, "geometry header count differs from one");
        // The previous batch can be checked only now, as nothing earlier marks its end. An error
        // in it is therefore reported at the offset of this new header.
        if (batch) {
          if (auto done = finish_batch(r, *batch, pos); !done) {
            return std::unexpected(done.error());
          }
          batches.push_back(std::move(*batch));
          batch.reset();
        }
        // The direction is the third of the four header words, which occupy pos + 4 to pos + 20.
        // The copy below also includes the command word, hence 20 bytes.
        const auto direction = r.f32_at(pos + 12);
        if (!direction) return std::unexpected(direction.error());
        batch.emplace();
        const Bytes header = r.bytes(ByteRange{pos, pos + 20});
        std::copy(header.begin(), header.end(), batch->header.begin());
        batch->strip_direction = *direction;
        break;
      }
      case CommandKind::Positions:
      case CommandKind::Normals:
      case CommandKind::Colours:
      case CommandKind::Uvs: {
        if (!batch) return fail(r, pos, "attribute without geometry header");
        GeometryBatch& b = *batch;
        if (command->kind == CommandKind::Positions) {
          // The last element is a trailer and not a vertex, so 4 elements are the least that give
          // one triangle.
          if (num < 4 || !b.positions.empty()) {
            return fail(r, pos, "duplicate or short positions");
          }
          for (std::uint64_t e = 0; e < num; ++e) {
            const std::uint64_t at = data + e * command->element_size;
            const std::array<std::int32_t, 3> v = {
                signed_value(r, at, command->value_width),
                signed_value(r, at + command->value_width, command->value_width),
                signed_value(r, at + 2 * command->value_width, command->value_width)};
            if (e + 1 == num) {
              // The trailer is kept as raw integers, without the position scale, and is left out
              // of the vertex count.
              b.position_trailer = v;
            } else {
              b.int_positions.push_back(v);
              b.positions.push_back({static_cast<float>(v[0]) * kPositionScale,
                                     static_cast<float>(v[1]) * kPositionScale,
                                     static_cast<float>(v[2]) * kPositionScale});
            }
          }
        } else if (command->kind == CommandKind::Normals || command->kind == CommandKind::Colours) {
          // Words are stored undecoded, because the skip bits in the normals are needed again when
          // finish_batch builds the triangles.
          auto& words = command->kind == CommandKind::Normals ? b.normal_words : b.colour_words;
          if (!words.empty()) return fail(r, pos, "duplicate packed attribute");
          for (std::uint64_t e = 0; e < num; ++e) words.push_back(r.u16_at(data + 2 * e));
        } else {
          if (!b.uvs.empty()) return fail(r, pos, "duplicate UV stream");
          for (std::uint64_t e = 0; e < num; ++e) {
            const std::uint64_t at = data + e * command->element_size;
            UvElement element;
            element.count = command->values;
            for (std::uint8_t v = 0; v < command->values; ++v) {
              // UVs are read as unsigned, so an 8-bit coordinate spans 0 to 255/128, or about
              // 1.99.
              element.values[v] =
                  unsigned_value(r, at + v * command->value_width, command->value_width);
            }
            b.uv_values.push_back(element);
            b.uvs.push_back({static_cast<float>(element.values[0]) * kUvScale,
                             static_cast<float>(element.values[1]) * kUvScale});
            // Only the four-value format carries a second UV pair, which has its own scale: 16384
            // becomes 0.5. As a second non-empty UV command is refused, uvs2 is either empty or as
            // long as uvs.
            if (command->values == 4) {
              b.uvs2.push_back({static_cast<float>(element.values[2]) * kUv2Scale,
                                static_cast<float>(element.values[3]) * kUv2Scale});
            }
          }
        }
        break;
      }
    }
    pos = data + size;
  }
  // No header follows the last batch, so it has to be closed here or it would be lost.
  if (batch) {
    if (auto done = finish_batch(r, *batch, r.size()); !done) return std::unexpected(done.error());
    batches.push_back(std::move(*batch));
  }
  return batches;
}

namespace {

constexpr std::uint64_t kMaxFontFileSize = 0x10000;
constexpr std::uint64_t kGlyphHeightAt = 4;
constexpr std::uint64_t kFirstGlyphAt = 12;
constexpr std::uint64_t kGlyphEntrySize = 16;
constexpr std::uint32_t kMaxGlyphHeight = 256;
constexpr std::uint32_t kMaxGlyphCode = 255;
constexpr std::uint32_t kMaxGlyphWidth = 256;
constexpr std::uint32_t kGlyphPositionLimit = 4096;

}  // namespace

// Reads the glyph height, then 16-byte entries from offset 12 until one has code 0. Entries keep
// their file order, and repeated codes are not merged.
ParseResult<FntFont> parse_font(Bytes data) {
  const ByteReader r(data, "FNT");
  if (r.size() < kFirstGlyphAt) return fail(r, 0, "range exceeds input");
  if (r.size() > kMaxFontFileSize) return fail(r, 0, "font size policy exceeded");
  FntFont font;
  font.glyph_height = r.u32_at(kGlyphHeightAt);
  if (font.glyph_height == 0 || font.glyph_height > kMaxGlyphHeight) {
    return fail(r, kGlyphHeightAt, "glyph height outside 1..=256");
  }
  // The loop has no count to go by, so the range check stops it when the terminator is missing.
  // The terminator must itself be a full 16-byte entry, and bytes after it are ignored.
  for (std::uint64_t at = kFirstGlyphAt;; at += kGlyphEntrySize) {
    if (!r.range(at, kGlyphEntrySize)) return fail(r, at, "range exceeds input");
    const FntGlyph glyph{r.u32_at(at), r.u32_at(at + 4), r.u32_at(at + 8), r.u32_at(at + 12)};
    if (glyph.code == 0) break;
    // Limits apply to the entry's own values. A width of 0 passes, and x and y are not compared
    // with any image size.
    if (glyph.code > kMaxGlyphCode || glyph.width > kMaxGlyphWidth ||
        glyph.x >= kGlyphPositionLimit || glyph.y >= kGlyphPositionLimit) {
      return fail(r, at, "glyph entry outside policy");
    }
    font.glyphs.push_back(glyph);
  }
  return font;
}

// Expands two pixels per byte into one output byte per pixel, each 0 to 15. A bitmap with a zero
// dimension gives an empty result if its offset passes the range check.
ParseResult<std::vector<std::uint8_t>> read_bitmap(const ObjectBitmap& bitmap, Bytes textures) {
  const ByteReader r(textures, "TEXTURES");
  if (bitmap.format != kFormat146Bitmap) {
    return fail(r, bitmap.data_offset, "not a format 146 bitmap");
  }
  // Widened before multiplying, since two large 16-bit sizes could overflow int. Rounding up
  // covers an odd pixel count: 3 by 3 is 9 pixels in 5 bytes. Rows are not padded, so a row can
  // start in the middle of a byte.
  const std::uint64_t pixels = std::uint64_t{bitmap.size_a} * bitmap.size_b;
  const auto placed = r.range(bitmap.data_offset, (pixels + 1) / 2);
  if (!placed) return std::unexpected(placed.error());
  const Bytes packed = r.bytes(*placed);
  std::vector<std::uint8_t> out(pixels);
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const std::uint8_t byte = packed[i / 2];
    // The low half of the byte comes first: 0xA3 yields 3 and then 10.
    out[i] = (i % 2 == 0 ? byte : byte >> 4) & 15;
  }
  return out;
}

}  // namespace zef::formats::objects
