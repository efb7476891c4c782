/*
 * Checks the animation file reader: trees with their sequences, nodes and track descriptors, the
 * parent hierarchy, the texture modifier table and the initial values of tracks. One builder
 * function makes a good file and its layout; the error tables patch fields in a fresh copy, parse
 * it and compare the error with the expected one. The tree reader covers structure, while track
 * contents and the modifier table are checked by separate calls, so some edits pass the first
 * parse and fail in a later one. Limits are tested by the largest accepted value and the first
 * rejected one.
 */
#include "zef/formats/animation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/byte_writer.hpp"

// Designated initializers of the builder field structs leave the other fields at their
// defaults on purpose; g++ 12 warns about that.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::formats {
namespace {

using testkit::AnimBuilder;
using testkit::AnimLayout;
using testkit::AnimNodeFields;
using testkit::AnimSequenceFields;
using testkit::AnimTrackFields;
using testkit::AnimTreeFields;
using testkit::AnimTreeLayout;
using testkit::BytePatch;
using testkit::ByteWriter;
using testkit::KeyTrackData;
using testkit::patch_f32;
using testkit::patch_u16;
using testkit::patch_u32;

using File = std::vector<std::uint8_t>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The range must lie inside the file, as nothing checks it here. Iterators do not convert to
// bytes, so the braces pick the vector's range constructor.
File bytes_at(const File& file, std::size_t at, std::size_t n) {
  return {file.begin() + static_cast<std::ptrdiff_t>(at),
          file.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

// Turns the source bytes a record keeps into a vector, so that they compare directly with
// bytes_at. It works for any record with a raw member.
template <class T>
File raw_of(const T& record) {
  return {record.raw.begin(), record.raw.end()};
}

// Eight frames need one 4-byte bitmap word, and key 4 gives one row of three floats. The flags
// select group 1, so values sit in slots 3 to 5.
const KeyTrackData kWalk{.flags = 0x0070,
                         .frame_count = 8,
                         .keys = {4},
                         .initial = {0, 0, 0, 1, 2, 3},
                         .float_rows = {{0, 0, 0, 4, 5, 6}}};
// Flag 0x4000 makes this track constant: three floats, 12 bytes, without a bitmap or rows.
const KeyTrackData kIdle{.flags = 0x4007, .frame_count = 1, .initial = {7, 8, 9}};

// Two trees: "hero" with two sequences and nodes of kinds 1, 2, 3 and a kind-2
// node without entries; "prop" without sequences. Two texture modifiers.
AnimBuilder full_anim(std::uint16_t version) {
  AnimBuilder b(version);
  // The tests address these nodes by index, so their order matters: 0 is skeletal, 1 has one entry
  // per sequence, 2 is of kind 3 and 3 has no entries. The parents form the chain root, arm, tex,
  // with bare also under root.
  b.tree(
      {.name = "hero",
       .caption = "hero_mesh",
       .sequences = {{.name = "walk",
                      .frame_count = 8,
                      .ticks_per_frame = 2,
                      .looping = 1,
                      .flags = 1,
                      .aux = -3},
                     {.name = "idle", .frame_count = 1}},
       .nodes = {{.name = "root",
                  .translation = {0, 1, 0},
                  .kind = 1,
                  .tracks = {AnimTrackFields::from(kWalk), AnimTrackFields::from(kIdle)}},
                 {.name = "arm",
                  .translation = {0.5f, 0, 0},
                  .kind = 2,
                  .parent = 0,
                  .entries = {{.name = "arm_walk", .aux = {1, 2}},
                              {.name = "arm_idle", .aux = {3, -4}}}},
                 {.name = "tex", .kind = 3, .aux = 5, .extra = -7, .parent = 1, .info_offset = 12},
                 {.name = "bare", .kind = 2, .parent = 0, .info_offset = -1}},
       .delta_tables = {{{0.5f, 1.0f}, {}, {2.0f}}}});
  // A skeletal node may have the info offset -1 here because there are no sequences to describe.
  // In a tree with sequences the same value is an error.
  b.tree({.name = "prop",
          .caption = "prop_mesh",
          .nodes = {{.name = "lid", .kind = 1, .info_offset = -1}}});
  b.texmod({.lead = -1,
            .name = "water",
            .second_name = "water_b",
            .values = {10, 11, 12, 13},
            .pair = {-2, 3}});
  b.texmod({.lead = 4, .name = "lava"});
  return b;
}

// The reason must match in full, so callers pass it with the prefix of the reader they test.
void expect_error(const ParseError& e, std::uint64_t offset, const std::string& reason) {
  EXPECT_EQ(e.byte_offset, offset) << e.display();
  EXPECT_EQ(e.reason, reason) << e.display();
  EXPECT_FALSE(e.entry_index.has_value());
}

// Adds the prefix shared by the tree, hierarchy and texmod readers. Errors of
// read_initial_channels have another prefix and need expect_error.
template <class T>
void expect_anim_error(const ParseResult<T>& r, std::uint64_t offset, std::string_view message) {
  // A failed ASSERT returns from this helper only: error() is then not called on a success, and
  // the calling test goes on.
  ASSERT_FALSE(r.has_value()) << "expected " << message;
  expect_error(r.error(), offset, "ANIM: " + std::string(message));
}

TEST(AnimParse, EmptyFiles) {
  // Sixteen zero bytes are a complete version-0 file: a bare header with a tree count of 0.
  File v0(16, 0);
  auto a = animation::parse(v0);
  ASSERT_TRUE(a.has_value()) << a.error().display();
  EXPECT_TRUE(a->trees.empty());
  EXPECT_EQ(a->header, v0);
  EXPECT_EQ(a->version, 0);

  File v8 = v0;
  // The version is a little-endian 16-bit field at byte 2. Version 8 has a 24-byte header, so the
  // same 16 bytes are now too short.
  v8[2] = 8;
  expect_anim_error(animation::parse(v8), 0, "range exceeds input");
  v8.resize(24, 0xEE);
  a = animation::parse(v8);
  ASSERT_TRUE(a.has_value()) << a.error().display();
  EXPECT_EQ(a->header, v8);  // the 8 further bytes are kept
  EXPECT_EQ(a->version, 8);

  expect_anim_error(animation::parse(File(15, 0)), 0, "range exceeds input");
  File v1 = v0;
  v1[2] = 1;
  // At 64 bytes the file is long enough for either header, so the version alone is at fault and
  // the error names its field at 2.
  v1.resize(64);
  expect_anim_error(animation::parse(v1), 2, "unsupported version");
}

class AnimParseBothVersions : public ::testing::TestWithParam<std::uint16_t> {};

// The layout supplies the header size, 16 or 24 bytes, and the positions after it, so one set of
// expectations serves both versions.
TEST_P(AnimParseBothVersions, DecodesTreesSequencesNodesAndTracks) {
  const AnimBuilder b = full_anim(GetParam());
  const AnimLayout l = b.layout();
  const File file = b.build();
  auto parsed = animation::parse(file);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().display();
  const AnimFile& a = *parsed;
  EXPECT_EQ(a.version, GetParam());
  EXPECT_EQ(a.header, bytes_at(file, 0, l.header_size));
  ASSERT_EQ(a.trees.size(), 2U);

  const AnimTree& t = a.trees[0];
  const AnimTreeLayout& tl = l.trees[0];
  EXPECT_EQ(t.name, "hero");
  EXPECT_EQ(t.caption, "hero_mesh");
  EXPECT_EQ(t.index, 0U);
  EXPECT_EQ(t.offset, tl.tree);
  EXPECT_EQ(t.channel_base, tl.channel_base);
  // The file stores these table offsets relative to the animation block; the tree holds them as
  // absolute file positions.
  EXPECT_EQ(t.delta_tables, tl.delta_tables);
  // The raw copies cover whole records: 36 bytes for the header entry, 56 for the tree block and
  // 28 for the animation block.
  EXPECT_EQ(File(t.header_raw.begin(), t.header_raw.end()), bytes_at(file, tl.header_entry, 36));
  EXPECT_EQ(File(t.tree_raw.begin(), t.tree_raw.end()), bytes_at(file, tl.tree, 56));
  EXPECT_EQ(File(t.block_raw.begin(), t.block_raw.end()), bytes_at(file, tl.block, 28));

  ASSERT_EQ(t.sequences.size(), 2U);
  const AnimSequence& walk = t.sequences[0];
  EXPECT_EQ(walk.name, "walk");
  EXPECT_EQ(walk.frame_count, 8);
  EXPECT_EQ(walk.ticks_per_frame, 2);
  EXPECT_EQ(walk.looping, 1);
  EXPECT_EQ(walk.flags, 1);
  EXPECT_EQ(walk.aux, -3);
  EXPECT_EQ(raw_of(walk), bytes_at(file, tl.sequence(0), 48));
  EXPECT_EQ(t.sequences[1].index, 1U);

  ASSERT_EQ(t.nodes.size(), 4U);
  const AnimNode& root = t.nodes[0];
  EXPECT_EQ(root.name, "root");
  EXPECT_EQ(root.kind, 1);
  EXPECT_EQ(root.parent, -1);
  EXPECT_EQ(root.translation, (std::array<float, 3>{0, 1, 0}));
  // The info offset is kept as stored, relative to the animation block. Track data offsets have
  // another origin, the channel base.
  EXPECT_EQ(root.info_offset, static_cast<std::int32_t>(tl.descriptors[0] - tl.block));
  EXPECT_TRUE(root.entries.empty());
  EXPECT_EQ(raw_of(root), bytes_at(file, tl.node(0), 60));

  const AnimNode& arm = t.nodes[1];
  EXPECT_EQ(arm.parent, 0);
  ASSERT_EQ(arm.entries.size(), 2U);
  // Entries come in sequence order, so entry 0 goes with walk and entry 1 with idle.
  EXPECT_EQ(arm.entries[0], (AnimNodeEntry{"arm_walk", {1, 2}}));
  EXPECT_EQ(arm.entries[1], (AnimNodeEntry{"arm_idle", {3, -4}}));

  const AnimNode& tex = t.nodes[2];  // kind 3: neither tracks nor entries
  EXPECT_EQ(tex.kind, 3);
  EXPECT_EQ(tex.aux, 5);
  EXPECT_EQ(tex.extra, -7);
  // The stored offset is kept for this kind too, though it leads to no tracks or entries.
  EXPECT_EQ(tex.info_offset, 12);
  EXPECT_TRUE(tex.entries.empty());
  EXPECT_TRUE(t.nodes[3].entries.empty());  // kind 2 with a negative info offset
  EXPECT_EQ(t.nodes[3].index, 3U);

  ASSERT_EQ(t.tracks.size(), 2U);  // only the skeletal node has descriptors
  // A node's descriptors are listed in sequence order: element 0 is walk and element 1 is idle.
  const TrackRef& w = t.tracks[0];
  EXPECT_EQ(w.node, 0U);
  EXPECT_EQ(w.sequence, 0U);
  EXPECT_EQ(w.flags, 0x0070);
  EXPECT_EQ(w.channel_count, 3);
  EXPECT_EQ(w.data_offset, tl.tracks[0][0] - tl.channel_base);
  EXPECT_EQ(raw_of(w), bytes_at(file, tl.descriptor(0, 0), 8));
  EXPECT_EQ(t.tracks[1].sequence, 1U);
  EXPECT_EQ(t.tracks[1].flags, 0x4007);

  const AnimTree& prop = a.trees[1];  // a skeletal node with info -1 and no sequences
  EXPECT_EQ(prop.index, 1U);
  EXPECT_EQ(prop.name, "prop");
  ASSERT_EQ(prop.nodes.size(), 1U);
  EXPECT_EQ(prop.nodes[0].info_offset, -1);
  EXPECT_TRUE(prop.tracks.empty());
}

// The parameter goes to the builder as the file version, and the test runs once for each value.
INSTANTIATE_TEST_SUITE_P(Versions, AnimParseBothVersions, ::testing::Values(0, 8));

// The 32-byte name field is filled to its last byte with no terminator, so the reader has to stop
// at the field's end.
TEST(AnimParse, NamesAreLatin1Fields) {
  const AnimBuilder b = full_anim(0);
  File file = b.build();
  const std::uint32_t seq = b.layout().trees[0].sequence(0);
  for (std::size_t i = 0; i < 32; ++i) file[seq + i] = 'a' + static_cast<std::uint8_t>(i % 26);
  // In Latin-1 this byte is U+00E9, which takes the two bytes C3 A9 in UTF-8. The 32 stored bytes
  // thus become a 33-byte string.
  file[seq + 31] = 0xE9;
  auto a = animation::parse(file);
  ASSERT_TRUE(a.has_value()) << a.error().display();
  const std::string& name = a->trees[0].sequences[0].name;
  EXPECT_EQ(name.size(), 33U);  // 31 letters and the two bytes of U+00E9
  EXPECT_EQ(name.substr(31), "\xC3\xA9");
}

// One broken file per rule, made from the full version-0 file.
TEST(AnimParse, Errors) {
  // The expected offset is a function because it depends on the layout. Some errors name the field
  // that holds a bad value, others the place it points to, so each case states its own.
  struct Case {
    const char* name;
    std::function<void(File&, const AnimLayout&)> edit;
    std::function<std::uint64_t(const AnimLayout&)> offset;
    const char* message;
  };
  // Wraps a fixed position in the function form, for errors whose place does not depend on the
  // layout.
  const auto at = [](std::uint64_t v) { return [v](const AnimLayout&) { return v; }; };
  const Case cases[] = {
      {"version 1", [](File& f, const AnimLayout&) { patch_u16(f, 2, 1); }, at(2),
       "unsupported version"},
      {"4097 trees", [](File& f, const AnimLayout&) { patch_u16(f, 0, 4097); }, at(0),
       "input/tree count policy exceeded"},
      {"tree headers in the header", [](File& f, const AnimLayout&) { patch_u32(f, 4, 12); },
       at(12), "table intersects header or is unaligned"},
      {"tree headers past the end",
       [](File& f, const AnimLayout&) { patch_u32(f, 4, static_cast<std::uint32_t>(f.size())); },
       [](const AnimLayout& l) { return l.size; }, "range exceeds input"},
      {"tree block past the end",
       [](File& f, const AnimLayout& l) {
         // The tree block takes 56 bytes and 52 remain.
         patch_u32(f, l.trees[0].header_entry + 32, static_cast<std::uint32_t>(f.size() - 52));
       },
       [](const AnimLayout& l) { return l.size - 52; }, "range exceeds input"},
      {"tree block unaligned",
       [](File& f, const AnimLayout& l) {
         // The moved block still fits in the file, so the range check passes and the alignment
         // rule fails. That error names the pointer field, not its target.
         patch_u32(f, l.trees[0].header_entry + 32, l.trees[0].tree + 2);
       },
       [](const AnimLayout& l) { return l.trees[0].header_entry + 32; },
       "invalid tree header pointer"},
      {"tree block in the header",
       [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[0].header_entry + 32, 12); },
       [](const AnimLayout& l) { return l.trees[0].header_entry + 32; },
       "invalid tree header pointer"},
      {"4097 sequences",
       [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[0].tree + 20, 4097); },
       [](const AnimLayout& l) { return l.trees[0].tree + 16; }, "invalid sequence/node count"},
      {"16385 nodes",
       [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[0].tree + 16, 16'385); },
       [](const AnimLayout& l) { return l.trees[0].tree + 16; }, "invalid sequence/node count"},
      {"sequence table past the end",
       [](File& f, const AnimLayout& l) {
         // Table offsets in the tree block count from the start of that block, so the stored value
         // is the wanted position less the block's own.
         patch_u32(f, l.trees[0].tree, static_cast<std::uint32_t>(f.size() - l.trees[0].tree + 4));
       },
       [](const AnimLayout& l) { return l.size + 4; }, "range exceeds input"},
      {"sequence table unaligned",
       [](File& f, const AnimLayout& l) {
         // For a misaligned table the error names the target position, unlike the tree pointer
         // above.
         patch_u32(f, l.trees[0].tree, l.trees[0].sequences + 2 - l.trees[0].tree);
       },
       [](const AnimLayout& l) { return l.trees[0].sequences + 2; },
       "table intersects header or is unaligned"},
      {"node table past the end",
       [](File& f, const AnimLayout& l) {
         // Four nodes of 60 bytes need 240 bytes and 200 remain.
         patch_u32(f, l.trees[0].tree + 12,
                   static_cast<std::uint32_t>(f.size() - 200 - l.trees[0].tree));
       },
       [](const AnimLayout& l) { return l.size - 200; }, "range exceeds input"},
      {"sequences overlap nodes",
       [](File& f, const AnimLayout& l) {
         // Two sequences take 96 bytes, so a node table starting 48 bytes in lies on the second
         // one. The fault involves both tables, and the error names the tree block that holds
         // their offsets.
         patch_u32(f, l.trees[0].tree + 12, l.trees[0].sequences + 48 - l.trees[0].tree);
       },
       [](const AnimLayout& l) { return l.trees[0].tree; }, "sequences overlap nodes"},
      {"animation block past the end",
       [](File& f, const AnimLayout& l) {
         // The animation block takes 28 bytes and 20 remain.
         patch_u32(f, l.trees[0].tree + 4,
                   static_cast<std::uint32_t>(f.size() - 20 - l.trees[0].tree));
       },
       [](const AnimLayout& l) { return l.size - 20; }, "range exceeds input"},
      {"channel base past the end",
       [](File& f, const AnimLayout& l) {
         // The field at +12 of the animation block gives the channel base, again relative to the
         // block.
         patch_u32(f, l.trees[0].block + 12,
                   static_cast<std::uint32_t>(f.size() + 4 - l.trees[0].block));
       },
       [](const AnimLayout& l) { return l.size + 4; }, "range exceeds input"},
      {"negative frame count",
       [](File& f, const AnimLayout& l) { patch_u16(f, l.trees[0].sequence(1) + 32, 0x8000); },
       [](const AnimLayout& l) { return l.trees[0].sequence(1) + 32; }, "negative frame count"},
      {"parent is the node itself",
       [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[0].node(1) + 56, 1); },
       [](const AnimLayout& l) { return l.trees[0].node(1) + 56; }, "invalid parent index"},
      {"parent -2",
       [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[0].node(2) + 56, 0xFFFF'FFFE); },
       [](const AnimLayout& l) { return l.trees[0].node(2) + 56; }, "invalid parent index"},
      {"parent = node count",
       [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[0].node(3) + 56, 4); },
       [](const AnimLayout& l) { return l.trees[0].node(3) + 56; }, "invalid parent index"},
      {"negative skeletal info offset",
       [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[0].node(0) + 52, 0xFFFF'FFFF); },
       [](const AnimLayout& l) { return l.trees[0].node(0) + 52; },
       "negative skeletal sequence-info offset"},
      {"descriptors past the end",
       [](File& f, const AnimLayout& l) {
         // The node has one 8-byte descriptor per sequence, 16 bytes for two, and 8 remain.
         patch_u32(f, l.trees[0].node(0) + 52,
                   static_cast<std::uint32_t>(f.size() - 8 - l.trees[0].block));
       },
       [](const AnimLayout& l) { return l.size - 8; }, "range exceeds input"},
      {"ten channels",
       [](File& f, const AnimLayout& l) { patch_u16(f, l.trees[0].descriptor(0, 1) + 2, 10); },
       [](const AnimLayout& l) { return l.trees[0].descriptor(0, 1) + 2; },
       "channel count exceeds transform axes"},
      {"track with channels at the file end",
       [](File& f, const AnimLayout& l) {
         // A start exactly at the file's end is refused while the track has channels.
         // AcceptedEdges shows that it is allowed with none.
         patch_u32(f, l.trees[0].descriptor(0, 0) + 4,
                   static_cast<std::uint32_t>(f.size() - l.trees[0].channel_base));
       },
       [](const AnimLayout& l) { return l.size; }, "range exceeds input"},
      {"track data offset wrapping at 32 bits",
       [](File& f, const AnimLayout& l) {
         // Stored offset and channel base add up to 2^32 + 8. In 32 bits that would come out as 8,
         // a position inside the file, so the reader has to add in 64 bits and report the full
         // sum.
         patch_u32(f, l.trees[0].descriptor(0, 0) + 4,
                   static_cast<std::uint32_t>(0x1'0000'0008 - l.trees[0].channel_base));
       },
       at(0x1'0000'0008), "range exceeds input"},
      {"sequence table offset wrapping at 32 bits",
       [](File& f, const AnimLayout& l) {
         // The same for a table: the sum is exactly 2^32, which would wrap to 0.
         patch_u32(f, l.trees[0].tree, static_cast<std::uint32_t>(0x1'0000'0000 - l.trees[0].tree));
       },
       at(0x1'0000'0000), "range exceeds input"},
      {"node entries past the end",
       [](File& f, const AnimLayout& l) {
         // Node entries count from the entry area, where skeletal descriptors count from the
         // animation block. The arm's two entries need more than the 40 bytes left.
         patch_u32(f, l.trees[0].node(1) + 52,
                   static_cast<std::uint32_t>(f.size() - 40 - l.trees[0].entry_area));
       },
       [](const AnimLayout& l) { return l.size - 40; }, "range exceeds input"},
      {"node translation",
       [](File& f, const AnimLayout& l) { patch_f32(f, l.trees[0].node(2) + 40, kInf); },
       [](const AnimLayout& l) { return l.trees[0].node(2) + 40; }, "non-finite float"},
      {"delta table past the end",
       [](File& f, const AnimLayout& l) {
         // The three delta table offsets are at +0, +4 and +8 of the animation block; this is the
         // third.
         patch_u32(f, l.trees[0].block + 8,
                   static_cast<std::uint32_t>(f.size() + 8 - l.trees[0].block));
       },
       [](const AnimLayout& l) { return l.size + 8; }, "range exceeds input"},
      {"two nodes naming each other as parent",
       [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[0].node(0) + 56, 1); },
       [](const AnimLayout& l) { return l.trees[0].tree; }, "cyclic parent chain"},
      {"summed translation overflows",
       [](File& f, const AnimLayout& l) {
         // Each value is finite, so both nodes pass on their own. The child's sum is 6e38, above
         // the float maximum of about 3.4e38, and only the hierarchy check adds them up.
         patch_f32(f, l.trees[0].node(0) + 36, 3e38f);
         patch_f32(f, l.trees[0].node(1) + 36, 3e38f);
       },
       [](const AnimLayout& l) { return l.trees[0].tree; }, "non-finite summed translation"},
      {"second tree",
       [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[1].node(0) + 56, 0); },
       [](const AnimLayout& l) { return l.trees[1].node(0) + 56; }, "invalid parent index"},
  };
  const AnimBuilder b = full_anim(0);
  const AnimLayout l = b.layout();
  const File good = b.build();
  // Shows that the unedited file parses, so each failure below comes from its edit.
  ASSERT_TRUE(animation::parse(good).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File file = good;
    c.edit(file, l);
    expect_anim_error(animation::parse(file), c.offset(l), c.message);
  }
}

TEST(AnimParse, AcceptedEdges) {
  // Close neighbours of the rejected cases: edits at or near a limit that the tree reader has to
  // let through.
  struct Case {
    const char* name;
    std::function<void(File&, const AnimLayout&)> edit;
  };
  const Case cases[] = {
      {"nine channels",
       [](File& f, const AnimLayout& l) {
         // Nine is the largest channel count, three axes in each of three groups. Errors rejects
         // ten at the same descriptor.
         patch_u16(f, l.trees[0].descriptor(0, 1), 0x0777);
         patch_u16(f, l.trees[0].descriptor(0, 1) + 2, 9);
       }},
      {"empty track at the file end",
       [](File& f, const AnimLayout& l) {
         // With a channel count of 0 there is nothing to read, so a start at the file's end is
         // allowed.
         patch_u16(f, l.trees[0].descriptor(0, 0) + 2, 0);
         patch_u32(f, l.trees[0].descriptor(0, 0) + 4,
                   static_cast<std::uint32_t>(f.size() - l.trees[0].channel_base));
       }},
      {"delta table at the file end",
       [](File& f, const AnimLayout& l) {
         // The file's end is an allowed start for a delta table; CheckOrder has one a single byte
         // further that is rejected. Single entries are range-checked later, when a key row is
         // read.
         patch_u32(f, l.trees[0].block, static_cast<std::uint32_t>(f.size() - l.trees[0].block));
       }},
      {"empty sequence table on the node table",
       [](File& f, const AnimLayout& l) {
         // The second tree has no sequences; place its empty table on its nodes.
         patch_u32(f, l.trees[1].tree, l.trees[1].nodes - l.trees[1].tree);
       }},
      {"texmod table not checked by the tree reader",
       [](File& f, const AnimLayout&) { patch_u32(f, 12, 3); }},
  };
  const AnimBuilder b = full_anim(0);
  const AnimLayout l = b.layout();
  for (const Case& c : cases) {
    File file = b.build();
    c.edit(file, l);
    auto a = animation::parse(file);
    EXPECT_TRUE(a.has_value()) << c.name << ": " << a.error().display();
  }
}

// A version-8 file with one tree block at `tree_offset` and nothing in it.
File v8_file_with_tree_at(std::uint32_t tree_offset) {
  // The parts are the 24-byte header, the tree block at 24, the animation block at 80 and the one
  // header entry at 108, which makes 144 bytes. The sequence and node counts stay zero, so the
  // tree pointer is the only thing that varies.
  ByteWriter w;
  w.u16(1).u16(8).u32(108).u32(0).u32(0).zeros(8);  // tree headers at 108
  w.zeros(56 + 28);                                 // tree block at 24, animation block at 80
  w.put_u32(24 + 4, 56);                            // B = T + 56
  w.fixed("t", 32).u32(tree_offset);
  return w.take();
}

TEST(AnimParse, TreePointerRules) {
  // The good pointer is 24, the first byte after the header. Of the bad ones, 20 lies in the
  // header and 26 is unaligned, though both leave room for 56 bytes. A block at 110 is unaligned
  // too, but it would end at 166, past byte 144, and the range error wins.
  EXPECT_TRUE(animation::parse(v8_file_with_tree_at(24)).has_value());
  expect_anim_error(animation::parse(v8_file_with_tree_at(20)), 108 + 32,
                    "invalid tree header pointer");
  expect_anim_error(animation::parse(v8_file_with_tree_at(26)), 108 + 32,
                    "invalid tree header pointer");
  // The range comes before the pointer rules.
  expect_anim_error(animation::parse(v8_file_with_tree_at(110)), 110, "range exceeds input");
}

TEST(AnimParse, SizeAndCountPolicies) {
  File file(16, 0);
  // A file of exactly the limit is accepted and one byte more is not. The rest is zeros, so there
  // are no trees to read.
  file.resize(kAnimSizeLimit);
  EXPECT_TRUE(animation::parse(file).has_value());
  file.push_back(0);
  expect_anim_error(animation::parse(file), 0, "input/tree count policy exceeded");

  // 4096 tree headers, all naming one empty tree.
  AnimBuilder b;
  b.tree({.name = "t"});
  // Starts at 1 because the tree itself already brought the first header entry.
  for (int i = 1; i < 4096; ++i) b.shared_tree(0, "t");
  auto a = animation::parse(b.build());
  ASSERT_TRUE(a.has_value()) << a.error().display();
  EXPECT_EQ(a->trees.size(), 4096U);
  // The index is the position of the header entry, so trees that share one block still differ in
  // it.
  EXPECT_EQ(a->trees[4095].index, 4095U);

  // The largest trees pass.
  AnimTreeFields big{.name = "big",
                     .sequences = std::vector<AnimSequenceFields>(4096),
                     .nodes = std::vector<AnimNodeFields>(16'384)};
  // With 4096 sequences and 16,384 nodes both counts are at their limits; Errors rejects one more
  // of each.
  a = animation::parse(AnimBuilder().tree(big).build());
  ASSERT_TRUE(a.has_value()) << a.error().display();
  EXPECT_EQ(a->trees[0].nodes.size(), 16'384U);
}

// Whole-file budgets: trees that share one block count once per header entry.
TEST(AnimParse, NodeAndSequenceBudgets) {
  struct Case {
    AnimTreeFields tree;
    int copies;
    bool ok;
  };
  const AnimTreeFields nodes{.name = "n", .nodes = std::vector<AnimNodeFields>(16'000)};
  const AnimTreeFields sequences{.name = "s", .sequences = std::vector<AnimSequenceFields>(4096)};
  // Six copies of 16,000 nodes count as 96,000 and pass, seven count as 112,000 and fail. For
  // sequences, 24 * 4096 = 98,304 passes and 25 * 4096 = 102,400 fails. Each tree is within its
  // own limits, so the sum over the file is what fails.
  const Case cases[] = {
      {nodes, 6, true}, {nodes, 7, false}, {sequences, 24, true}, {sequences, 25, false}};
  for (const Case& c : cases) {
    AnimBuilder b;
    b.tree(c.tree);
    for (int i = 1; i < c.copies; ++i) b.shared_tree(0, "again");
    auto a = animation::parse(b.build());
    if (c.ok) {
      EXPECT_TRUE(a.has_value()) << c.tree.name << " x" << c.copies;
    } else {
      // The copies share one tree block, so the error has the same position whichever copy goes
      // over the budget.
      expect_anim_error(a, b.layout().trees[0].tree + 16,
                        "aggregate node/sequence metadata budget exceeded");
    }
  }
}

// 4096 sequences and `count` nodes of one kind that share one run of
// descriptors or entries.
AnimBuilder shared_info_tree(std::int16_t kind, std::size_t count) {
  // Node 0 owns the run and the later nodes point to it through info_like. That keeps the file
  // small, while the budget still counts the run again for each node that refers to it.
  AnimTreeFields t{.name = "wide", .sequences = std::vector<AnimSequenceFields>(4096)};
  t.nodes.push_back({.kind = kind});
  for (std::size_t i = 1; i < count; ++i) t.nodes.push_back({.kind = kind, .info_like = 0});
  AnimBuilder b;
  b.tree(std::move(t));
  return b;
}

TEST(AnimParse, DescriptorBudget) {
  // 244 x 4096 = 999,424 descriptors pass; the 245th node goes over 1,000,000.
  // Per-sequence entries of kind-2 nodes count the same way.
  for (std::int16_t kind : {kSkeletalNode, kEntryNode}) {
    EXPECT_TRUE(animation::parse(shared_info_tree(kind, 244).build()).has_value()) << kind;
    const AnimBuilder b = shared_info_tree(kind, 245);
    // 245 * 4096 is 1,003,520. Nodes 0 to 243 still fit, so the error names the info offset of
    // node 244.
    expect_anim_error(animation::parse(b.build()), b.layout().trees[0].node(244) + 52,
                      "total channel metadata budget exceeded");
  }
}

// Where a file breaks several rules, the first check in the reader's order wins.
TEST(AnimParse, CheckOrder) {
  using Edit = std::function<void(File&, const AnimLayout&)>;
  // Both edits break a rule, and the reason alone is compared, because it tells which check came
  // first.
  struct Case {
    const char* name;
    Edit first;
    Edit later;
    const char* message;
  };
  const Edit tree_past_end = [](File& f, const AnimLayout& l) {
    patch_u32(f, l.trees[0].header_entry + 32, static_cast<std::uint32_t>(f.size() + 2));
  };
  // The sequence count is at +20 of the tree block, and 5000 is above the limit of 4096.
  const Edit counts = [](File& f, const AnimLayout& l) {
    patch_u32(f, l.trees[0].tree + 20, 5000);
  };
  const Edit seq_table = [](File& f, const AnimLayout& l) {
    patch_u32(f, l.trees[0].tree, l.trees[0].sequences + 2 - l.trees[0].tree);
  };
  const Edit node_table = [](File& f, const AnimLayout& l) {
    patch_u32(f, l.trees[0].tree + 12, static_cast<std::uint32_t>(f.size() + 4 - l.trees[0].tree));
  };
  const Edit overlap = [](File& f, const AnimLayout& l) {
    patch_u32(f, l.trees[0].tree + 12, l.trees[0].sequences + 48 - l.trees[0].tree);
  };
  // The animation block would start at the file's end, with no room for its 28 bytes.
  const Edit block = [](File& f, const AnimLayout& l) {
    patch_u32(f, l.trees[0].tree + 4, static_cast<std::uint32_t>(f.size() - l.trees[0].tree));
  };
  // Frame counts are signed 16-bit values, so 0xFFFF reads as -1.
  const Edit frames = [](File& f, const AnimLayout& l) {
    patch_u16(f, l.trees[0].sequence(1) + 32, 0xFFFF);
  };
  // Node 0 names itself. While reading nodes this counts as an invalid index, before the hierarchy
  // is looked at.
  const Edit parent = [](File& f, const AnimLayout& l) {
    patch_u32(f, l.trees[0].node(0) + 56, 0);
  };
  const Edit info = [](File& f, const AnimLayout& l) {
    patch_u32(f, l.trees[0].node(0) + 52, 0xFFFF'FFFF);
  };
  const Edit channels = [](File& f, const AnimLayout& l) {
    patch_u16(f, l.trees[0].descriptor(0, 0) + 2, 12);
  };
  const Edit translation = [](File& f, const AnimLayout& l) {
    patch_f32(f, l.trees[0].node(0) + 32, kNaN);
  };
  const Edit delta = [](File& f, const AnimLayout& l) {
    patch_u32(f, l.trees[0].block, static_cast<std::uint32_t>(f.size() + 1 - l.trees[0].block));
  };
  // The arm already has parent 0, so nodes 0 and 1 now name each other. Both indices are valid,
  // which leaves the fault to the hierarchy check.
  const Edit cycle = [](File& f, const AnimLayout& l) { patch_u32(f, l.trees[0].node(0) + 56, 1); };
  // Each case pairs two steps in the order the reader takes them: tree pointer, counts, sequence
  // table, node table, overlap, animation block, sequences, nodes, delta tables, hierarchy. A
  // change to that order in the reader shows up here.
  const Case cases[] = {
      {"range before pointer rules", tree_past_end, counts, "range exceeds input"},
      {"counts before tables", counts, seq_table, "invalid sequence/node count"},
      {"sequence table before node table", seq_table, node_table,
       "table intersects header or is unaligned"},
      {"overlap before the block", overlap, block, "sequences overlap nodes"},
      {"block before sequences", block, frames, "range exceeds input"},
      {"sequences before nodes", frames, parent, "negative frame count"},
      {"parent before info", parent, info, "invalid parent index"},
      {"descriptors before translation", channels, translation,
       "channel count exceeds transform axes"},
      {"translation before delta tables", translation, delta, "non-finite float"},
      {"delta tables before the hierarchy", delta, cycle, "range exceeds input"},
  };
  const AnimBuilder b = full_anim(0);
  const AnimLayout l = b.layout();
  for (const Case& c : cases) {
    File file = b.build();
    // The two edits of a case write different fields, so both faults are in the file whichever is
    // written first.
    c.later(file, l);
    c.first(file, l);
    auto a = animation::parse(file);
    ASSERT_FALSE(a.has_value()) << c.name;
    EXPECT_EQ(a.error().reason, std::string("ANIM: ") + c.message) << c.name;
  }
}

// Calls the hierarchy check directly with nodes made by hand, which lets it see parents that the
// tree reader would have refused earlier.
TEST(AnimHierarchy, Errors) {
  const auto node = [](std::int32_t parent, std::array<float, 3> t = {}) {
    AnimNode n;
    n.parent = parent;
    n.translation = t;
    return n;
  };
  struct Case {
    std::vector<AnimNode> nodes;
    const char* reason;  // nullptr: accepted
  };
  // In the second case node 0 leads to 2, then 1, then the root, so the order of nodes is free.
  // The loop 1, 2, 3 does not contain node 0 and must still be found. A node that is its own
  // parent counts as a cycle here. In the last case the sum overflows across a middle node that
  // adds nothing, so the whole chain has to be summed.
  const Case cases[] = {
      {{node(-1), node(0), node(1), node(0)}, nullptr},
      {{node(2), node(-1), node(1)}, nullptr},  // parents after their children
      {{node(5)}, "ANIM: invalid parent in hierarchy"},
      {{node(-3)}, "ANIM: invalid parent in hierarchy"},
      {{node(-1), node(2), node(3), node(1)}, "ANIM: cyclic parent chain"},
      {{node(0)}, "ANIM: cyclic parent chain"},
      {{node(-1, {3e38f, 0, 0}), node(0, {3e38f, 0, 0})}, "ANIM: non-finite summed translation"},
      {{node(-1, {0, 0, -3e38f}), node(0), node(1, {0, 0, -3e38f})},
       "ANIM: non-finite summed translation"},
  };
  for (const Case& c : cases) {
    // The second argument is the position that errors report; it has no other effect on these
    // cases.
    auto r = animation::check_hierarchy(c.nodes, 0x40);
    if (c.reason == nullptr) {
      EXPECT_TRUE(r.has_value()) << r.error().display();
    } else {
      ASSERT_FALSE(r.has_value()) << c.reason;
      // Compares the full display text, which writes a missing entry index as None.
      EXPECT_EQ(r.error().display(), std::string("data at 0x40, entry None: ") + c.reason);
    }
  }
}

TEST(AnimTexmods, DecodesTheTable) {
  const AnimBuilder b = full_anim(0);
  const File file = b.build();
  auto m = animation::parse_texmods(file);
  ASSERT_TRUE(m.has_value()) << m.error().display();
  ASSERT_EQ(m->size(), 2U);
  const TexmodEntry& water = (*m)[0];
  EXPECT_EQ(water.lead, -1);
  EXPECT_EQ(water.name, "water");
  EXPECT_EQ(water.second_name, "water_b");
  EXPECT_EQ(water.values, (std::array<std::int32_t, 4>{10, 11, 12, 13}));
  EXPECT_EQ(water.pair, (std::array<std::int16_t, 2>{-2, 3}));
  // A record takes 88 bytes in the file, and the raw copy covers it whole.
  EXPECT_EQ(raw_of(water), bytes_at(file, b.layout().texmod(0), 88));
  EXPECT_EQ((*m)[1].name, "lava");

  // The single-record reader takes an absolute position, and its result equals the element the
  // table reader made from the same bytes.
  auto one = animation::parse_texmod(file, b.layout().texmod(1));
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, (*m)[1]);
  // Starting 87 bytes before the end leaves the record one byte short.
  expect_anim_error(animation::parse_texmod(file, file.size() - 87), file.size() - 87,
                    "range exceeds input");
}

TEST(AnimTexmods, TableRules) {
  // There are two markers: -1 means accepted, and -2 means that the error names the table offset
  // itself, for cases where it depends on the file size.
  struct Case {
    std::uint16_t version;
    std::uint32_t count;
    std::function<std::uint32_t(const File&)> offset;
    std::int64_t error_offset;  // -1: accepted
    const char* message;
  };
  const auto fixed = [](std::uint32_t v) { return [v](const File&) { return v; }; };
  // Byte 16 is allowed as table start in both versions, even where the header goes on to 24. An
  // empty table may be unaligned and may lie in the header or at the file's end, but not beyond
  // it. A count of 4096 passes the policy and then fails on range, since it needs 4096 * 88 =
  // 360,448 bytes.
  const Case cases[] = {
      {8, 1, fixed(16), -1, nullptr},  // inside the 24-byte header of version 8
      {8, 1, fixed(12), 12, "table intersects header or is unaligned"},
      {0, 1, fixed(18), 18, "table intersects header or is unaligned"},
      {0, 0, fixed(3), -1, nullptr},
      {0, 0, [](const File& f) { return static_cast<std::uint32_t>(f.size()); }, -1, nullptr},
      {0, 0, [](const File& f) { return static_cast<std::uint32_t>(f.size() + 1); }, -2,
       "range exceeds input"},
      {0, 4097, fixed(16), 8, "texmod count policy exceeded"},
      {0, 4096, fixed(16), 16, "range exceeds input"},
  };
  for (const Case& c : cases) {
    File file = full_anim(c.version).build();
    // The header holds the modifier count at 8 and the table offset at 12. Overwriting them leaves
    // the file size as it was, so offsets computed from it stay right.
    patch_u32(file, 8, c.count);
    const std::uint32_t offset = c.offset(file);
    patch_u32(file, 12, offset);
    auto m = animation::parse_texmods(file);
    if (c.error_offset == -1) {
      EXPECT_TRUE(m.has_value()) << offset << ": " << m.error().display();
    } else {
      expect_anim_error(m, c.error_offset == -2 ? offset : c.error_offset, c.message);
    }
  }
  // The texmod reader can be called without parsing trees first, so it checks for a full header
  // itself.
  expect_anim_error(animation::parse_texmods(File(15, 0)), 0, "range exceeds input");
}

// Channels come back in the order of the tree's descriptors, so element 0 is walk and element 1 is
// idle.
TEST(AnimInitialChannels, ReadsBitmapsAndInitialValues) {
  const AnimBuilder b = full_anim(0);
  const AnimTreeLayout tl = b.layout().trees[0];
  const File file = b.build();
  auto a = animation::parse(file);
  ASSERT_TRUE(a.has_value());
  auto ch = animation::read_initial_channels(a->trees[0], file);
  ASSERT_TRUE(ch.has_value()) << ch.error().display();
  ASSERT_EQ(ch->size(), 2U);

  const InitialChannel& walk = (*ch)[0];
  EXPECT_EQ(walk.node, 0U);
  EXPECT_EQ(walk.sequence, 0U);
  EXPECT_EQ(walk.offset, tl.tracks[0][0]);
  EXPECT_EQ(walk.bitmap, (File{0x10, 0, 0, 0}));  // frame 4
  // The values follow the 4-byte bitmap: three floats, 12 bytes, kept as they are in the file.
  EXPECT_EQ(walk.value_bytes, bytes_at(file, tl.tracks[0][0] + 4, 12));
  // Slots without a flag read 0 in groups 0 and 1 and 1.0 in group 2; the three stored floats fill
  // group 1.
  EXPECT_EQ(walk.initial, (std::array<float, 9>{0, 0, 0, 1, 2, 3, 1, 1, 1}));

  const InitialChannel& idle = (*ch)[1];  // constant: no bitmap
  EXPECT_TRUE(idle.bitmap.empty());
  EXPECT_EQ(idle.initial, (std::array<float, 9>{7, 8, 9, 0, 0, 0, 1, 1, 1}));
}

// These faults lie in what the descriptors say about their tracks or in the track data. The tree
// reader accepts each edited file, and the error has to come from the second call.
TEST(AnimInitialChannels, Errors) {
  struct Case {
    const char* name;
    std::function<void(File&, const AnimTreeLayout&)> edit;
    std::function<std::uint64_t(const File&, const AnimTreeLayout&)> offset;
    const char* message;
  };
  const Case cases[] = {
      {"flags and channel count disagree",
       [](File& f, const AnimTreeLayout& l) { patch_u16(f, l.descriptor(0, 1) + 2, 2); },
       [](const File&, const AnimTreeLayout& l) { return l.channel_base; },
       "axis flags/channel count disagree"},
      {"bitmap past the end",
       [](File& f, const AnimTreeLayout& l) {
         // The bitmap for 8 frames takes 4 bytes and 2 remain. The tree reader let this pass
         // because the start is inside the file.
         patch_u32(f, l.descriptor(0, 0) + 4,
                   static_cast<std::uint32_t>(f.size() - 2 - l.channel_base));
       },
       [](const File& f, const AnimTreeLayout&) { return f.size() - 2; }, "range exceeds input"},
      {"values past the end",
       [](File& f, const AnimTreeLayout& l) {
         // The idle track is constant and starts with its values: three floats need 12 bytes and 8
         // remain.
         patch_u32(f, l.descriptor(0, 1) + 4,
                   static_cast<std::uint32_t>(f.size() - 8 - l.channel_base));
       },
       [](const File& f, const AnimTreeLayout&) { return f.size() - 8; }, "range exceeds input"},
      {"non-finite initial value",
       [](File& f, const AnimTreeLayout& l) { patch_f32(f, l.tracks[0][1] + 4, kNaN); },
       [](const File&, const AnimTreeLayout& l) { return l.tracks[0][1] + 4; }, "non-finite float"},
  };
  const AnimBuilder b = full_anim(0);
  const AnimTreeLayout tl = b.layout().trees[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File file = b.build();
    c.edit(file, tl);
    auto a = animation::parse(file);
    ASSERT_TRUE(a.has_value()) << a.error().display();
    auto ch = animation::read_initial_channels(a->trees[0], file);
    ASSERT_FALSE(ch.has_value());
    // This reader has its own prefix, which is why the plain helper is used here.
    expect_error(ch.error(), c.offset(file, tl),
                 std::string("ANIM initial channels: ") + c.message);
  }
}

TEST(AnimInitialChannels, RetainedBytePolicy) {
  // Sequences of 32767 frames; every track of the one skeletal node shares one
  // 4132-byte track (4096-byte bitmap, nine values). 4060 tracks fit in
  // 16 MiB; the 4061st does not.
  for (std::size_t count : {4060, 4061}) {
    // 32,767 is the largest signed 16-bit frame count. It needs 1024 bitmap words, 4096 bytes, and
    // the nine values add 36.
    const KeyTrackData track{.flags = 0x0777, .frame_count = 32'767};
    AnimTreeFields t{.name = "long",
                     .sequences = std::vector<AnimSequenceFields>(count, {.frame_count = 32'767})};
    AnimNodeFields node{.kind = kSkeletalNode};
    node.tracks.push_back(AnimTrackFields::from(track));
    // The other descriptors use offset 0 from the channel base, where the first track's data lies.
    // The file holds that data once, but each descriptor counts its full 4132 bytes against the
    // policy.
    for (std::size_t s = 1; s < count; ++s)
      node.tracks.push_back({.flags = 0x0777, .data_offset = 0});
    t.nodes.push_back(std::move(node));
    const AnimBuilder b = AnimBuilder().tree(std::move(t));
    const File file = b.build();
    auto a = animation::parse(file);
    ASSERT_TRUE(a.has_value()) << a.error().display();
    auto ch = animation::read_initial_channels(a->trees[0], file);
    // 4060 * 4132 is 16,775,920, just under 16 MiB, which is 16,777,216. One more track makes
    // 16,780,052. Both counts are below the limit of 4096 sequences, so the tree itself parses.
    if (count == 4060) {
      ASSERT_TRUE(ch.has_value()) << ch.error().display();
      EXPECT_EQ(ch->size(), 4060U);
    } else {
      ASSERT_FALSE(ch.has_value());
      // The limit is on the sum over the tree, so the error names the channel base, not the
      // position of a track.
      expect_error(ch.error(), b.layout().trees[0].channel_base,
                   "ANIM initial channels: retained initial-channel byte policy exceeded");
    }
  }
}

}  // namespace
}  // namespace zef::formats
