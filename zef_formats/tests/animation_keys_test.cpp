/*
 * Builds one small animation in memory, parses it into a tree and checks how key tracks are read
 * from it: which frames are keys, where the bitmap, initial values and rows lie, and which error
 * and byte offset a broken track gives. The tests ask for a track by node and sequence, then read
 * its rows by ordinal. Positions come from the builder's layout, so patches and expected offsets
 * follow the fixture when it changes. Damaged input is made by patching the file or the tree, or
 * by calling the world-key reader with raw parameters.
 */
#include "zef/formats/animation_keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "zef/formats/animation.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/byte_writer.hpp"

// Designated initializers of the builder field structs leave the other fields at their
// defaults on purpose; g++ 12 warns about that.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::formats {
namespace {

using testkit::AnimBuilder;
using testkit::AnimTrackFields;
using testkit::AnimTreeLayout;
using testkit::ByteWriter;
using testkit::KeyTrackData;
using testkit::patch_u16;
using testkit::patch_u32;

using File = std::vector<std::uint8_t>;
using Values = std::array<float, 9>;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Sequences of 40, 0, 1 and 33 frames. Node 0 has float-row tracks, node 1
// constant tracks, node 2 is not skeletal, node 3 has a byte-row track.
const KeyTrackData kFloat40{.flags = 0x0070,
                            .frame_count = 40,
                            .keys = {0, 5, 39},  // bit 0 is never read
                            .initial = {0, 0, 0, 1, 2, 3},
                            .float_rows = {{0, 0, 0, 4, 5, 6}, {0, 0, 0, -1, -2, -3}}};
// No frames means no bitmap and no rows, yet the track still yields frame 0 as its one key, taken
// from the initial values.
const KeyTrackData kNoFrames{.flags = 0x0007, .frame_count = 0, .initial = {1, 2, 3}};
// One frame still takes a whole 4-byte bitmap word. Its only bit is bit 0, which is not read, so
// no row follows.
const KeyTrackData kOneFrame{.flags = 0x0007, .frame_count = 1, .keys = {0}, .initial = {1, 2, 3}};
// 33 frames need two bitmap words, which leaves bits 33 to 63 spare. Two of those are set to show
// that they add no keys: the one row belongs to frame 32.
const KeyTrackData kFrames33{.flags = 0x0007,
                             .frame_count = 33,
                             .keys = {32, 33, 40},  // 33 and 40 lie beyond the frames
                             .initial = {1, 2, 3},
                             .float_rows = {{7, 8, 9}}};
// Bit 0x4000 marks a constant track: the initial values come first, with no bitmap before them and
// no rows after them, whatever the frame count.
const KeyTrackData kConstant{.flags = 0x4007, .frame_count = 40, .initial = {4, 5, 6}};
// Axes 0, 1, 2 and 8; 4 keys, so three rows of 4 bytes.
const KeyTrackData kBytes{
    .flags = 0x2107,
    .frame_count = 40,
    .keys = {1, 2, 3},
    .initial = {0.5f, 0.5f, 0.5f, 0, 0, 0, 2, 0, 0},
    .byte_rows = {
        {0, 1, 2, 0, 0, 0, 0, 0, 0}, {3, 2, 1, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 2, 0, 0}}};

// Tracks within a node follow sequence order, so node 0 pairs each of the four frame counts with
// its own track. Table 1 can be empty because the byte-row track has no axis in group 1; table 2
// has three entries for the bytes 0, 1 and 2.
AnimBuilder key_anim() {
  AnimBuilder b;
  b.tree(
      {.name = "keys",
       .sequences =
           {{.frame_count = 40}, {.frame_count = 0}, {.frame_count = 1}, {.frame_count = 33}},
       .nodes = {{.kind = 1,
                  .tracks = {AnimTrackFields::from(kFloat40), AnimTrackFields::from(kNoFrames),
                             AnimTrackFields::from(kOneFrame), AnimTrackFields::from(kFrames33)}},
                 {.kind = 1, .tracks = {AnimTrackFields::from(kConstant)}},
                 {.kind = 0},
                 {.kind = 1, .tracks = {AnimTrackFields::from(kBytes)}}},
       .delta_tables = {{{0.0f, 0.25f, 0.5f, 0.75f}, {}, {10.0f, 20.0f, 30.0f}}}});
  return b;
}

// A parsed track points into the file's bytes instead of copying them, so the file has to outlive
// the tracks taken from it.
struct Parsed {
  File file;
  AnimTreeLayout layout;
  AnimTree tree;
};

// The layout comes from a fresh builder, not from the bytes passed in, so it still gives the
// unpatched positions when the file was edited.
Parsed parsed_keys(File file) {
  const AnimTreeLayout l = key_anim().layout().trees[0];
  auto a = animation::parse(file);
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(a.has_value()) << a.error().display();
  return Parsed{std::move(file), l, a->trees[0]};
}

Parsed parsed_keys() {
  return parsed_keys(key_anim().build());
}

void expect_error(const ParseError& e, std::uint64_t offset, const std::string& reason) {
  EXPECT_EQ(e.byte_offset, offset) << e.display();
  EXPECT_EQ(e.reason, reason) << e.display();
  EXPECT_FALSE(e.entry_index.has_value());
}

// The bitmap has one bit per frame, rounded up to 4-byte words: 40 and 33 frames need 8 bytes, 1
// needs 4 and 0 none. Rows exist for the keys after frame 0, so keys 0, 5 and 39 have two rows of
// three floats, 24 bytes.
TEST(KeyTrack, KeyFramesAndLayout) {
  const Parsed p = parsed_keys();
  struct Case {
    std::int32_t node;
    std::uint32_t sequence;
    std::vector<std::uint16_t> key_frames;
    std::size_t bitmap_bytes;
    std::size_t row_bytes;
  };
  const Case cases[] = {
      {0, 0, {0, 5, 39}, 8, 2 * 3 * 4}, {0, 1, {0}, 0, 0}, {0, 2, {0}, 4, 0},
      {0, 3, {0, 32}, 8, 3 * 4},        {1, 0, {0}, 0, 0},  // constant: no bitmap
      {3, 0, {0, 1, 2, 3}, 8, 3 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "node " << c.node << " sequence " << c.sequence);
    auto t = animation_keys::parse(p.tree, p.file, c.node, c.sequence);
    ASSERT_TRUE(t.has_value()) << t.error().display();
    EXPECT_EQ(t->key_frames, c.key_frames);
    EXPECT_EQ(t->bitmap.size(), c.bitmap_bytes);
    EXPECT_EQ(t->rows.size(), c.row_bytes);
    const std::uint64_t start = p.layout.tracks[static_cast<std::size_t>(c.node)][c.sequence];
    // The parts lie back to back. For node 0, sequence 0 the bitmap is at start, the initial
    // values at start + 8 and the rows at start + 8 + 3 * 4 = start + 20.
    EXPECT_EQ(t->bitmap_offset, start);
    EXPECT_EQ(t->initial_offset, start + c.bitmap_bytes);
    EXPECT_EQ(t->rows_offset, t->initial_offset + 4 * t->channel_count);
    // Equal addresses, not just equal bytes, show that the track views the caller's file.
    EXPECT_EQ(t->initial_bytes.data(), p.file.data() + t->initial_offset);
    EXPECT_EQ(t->rows.data(), p.file.data() + t->rows_offset);
    // The track keeps the whole file in view, since byte rows look up tables that lie outside the
    // track.
    EXPECT_EQ(t->data.size(), p.file.size());
    EXPECT_EQ(t->frame_count, p.tree.sequences[c.sequence].frame_count);
    // Frame 0 has no row, so the key count less one is the row count and thus the first ordinal
    // past the end. A track with the single key 0 already fails at ordinal 0. Frame 0 is in each
    // expected list, so the subtraction does not wrap.
    auto beyond = animation_keys::read_key_row(*t, c.key_frames.size() - 1);
    ASSERT_FALSE(beyond.has_value());
    expect_error(beyond.error(), t->rows_offset, "ANIM key row: row ordinal out of range");
  }
}

TEST(KeyTrack, FloatRows) {
  const Parsed p = parsed_keys();
  auto t = animation_keys::parse(p.tree, p.file, 0, 0);
  ASSERT_TRUE(t.has_value()) << t.error().display();
  EXPECT_FALSE(t->byte_rows);
  EXPECT_FALSE(t->constant);
  EXPECT_EQ(t->flags, 0x0070);
  EXPECT_EQ(t->channel_count, 3);
  EXPECT_EQ(t->delta_tables[2], p.layout.delta_tables[2]);
  // Flag bits 4 to 6 are the axes of group 1, so the three stored floats go to slots 3 to 5 and
  // the other slots take their defaults.
  EXPECT_EQ(t->initial, (Values{0, 0, 0, 1, 2, 3, 1, 1, 1}));
  // Absent axes of a float row: 0 in groups 0 and 1, 1.0 in group 2.
  EXPECT_EQ(animation_keys::read_key_row(*t, 0).value().values,
            (Values{0, 0, 0, 4, 5, 6, 1, 1, 1}));
  EXPECT_EQ(animation_keys::read_key_row(*t, 1).value().values,
            (Values{0, 0, 0, -1, -2, -3, 1, 1, 1}));

  auto c = animation_keys::parse(p.tree, p.file, 1, 0);
  ASSERT_TRUE(c.has_value()) << c.error().display();
  EXPECT_TRUE(c->constant);
  EXPECT_EQ(c->initial, (Values{4, 5, 6, 0, 0, 0, 1, 1, 1}));
}

TEST(KeyTrack, ByteRowsLookUpDeltaTables) {
  const Parsed p = parsed_keys();
  auto t = animation_keys::parse(p.tree, p.file, 3, 0);
  ASSERT_TRUE(t.has_value()) << t.error().display();
  EXPECT_TRUE(t->byte_rows);
  // Each group has four flag bits but three slots, so flag bit 8 is the first axis of group 2 and
  // its value lands in slot 6.
  EXPECT_EQ(t->channel_count, 4);
  // An absent group-2 initial value reads 1.0 in a byte-row track too.
  EXPECT_EQ(t->initial, (Values{0.5f, 0.5f, 0.5f, 0, 0, 0, 2, 1, 1}));
  // Row 1 is bytes 4-7 of the rows: 3, 2, 1 in table 0 and 1 in table 2.
  // Absent axes of a byte row read 0, in group 2 as well.
  EXPECT_EQ(animation_keys::read_key_row(*t, 1).value().values,
            (Values{0.75f, 0.5f, 0.25f, 0, 0, 0, 20, 0, 0}));
  // The row's bytes are 0, 0, 0 and 2. The first three pick entry 0 of table 0, which happens to
  // be 0.0, and the last picks 30 from table 2. The remaining zeros stand for absent axes.
  EXPECT_EQ(animation_keys::read_key_row(*t, 2).value().values,
            (Values{0, 0, 0, 0, 0, 0, 30, 0, 0}));
}

// Parsing a track does not look into the delta tables, so a bad byte or table value comes to light
// only when its row is read.
TEST(KeyTrack, ByteRowLookupErrors) {
  const Parsed p = parsed_keys();
  auto t = animation_keys::parse(p.tree, p.file, 3, 0);
  ASSERT_TRUE(t.has_value());
  const std::uint64_t row2 = t->rows_offset + 8;

  File far = p.file;  // byte 255 of axis 8: table 2 + 1020, past the end
  // The fourth byte of a row belongs to the group-2 axis, after the three of group 0.
  far[row2 + 3] = 255;
  auto tf = animation_keys::parse(p.tree, far, 3, 0);
  const std::uint64_t far_at = p.layout.delta_tables[2] + 1020;
  // Guards the fixture: in a longer file the lookup would land on real bytes and the range error
  // would not occur.
  ASSERT_GT(far_at + 4, far.size());
  expect_error(animation_keys::read_key_row(*tf, 2).error(), far_at,
               "ANIM key row: range exceeds input");

  File inf = p.file;  // the looked-up value of axis 8 is infinite
  testkit::patch_f32(inf, p.layout.delta_tables[2] + 8, kInf);
  auto ti = animation_keys::parse(p.tree, inf, 3, 0);
  expect_error(animation_keys::read_key_row(*ti, 2).error(), p.layout.delta_tables[2] + 8,
               "ANIM key row: non-finite float");

  // A delta-table position from the caller that overflows with the byte.
  ByteWriter w;
  w.u32(0).f32(1).u8(2);  // bitmap (frame 1 a key), initial value, one byte row
  w.put_u8(0, 0x02);
  const File data = w.take();
  // The row's byte 2 adds 2 * 4 = 8 to a start only 4 below the maximum, which would wrap round to
  // 3. The error names the start, not the wrapped sum.
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() - 4;
  auto wt = animation_keys::parse_world_keys(data, 0, 0x2001, 1, 2, {huge, 0, 0});
  ASSERT_TRUE(wt.has_value()) << wt.error().display();
  expect_error(animation_keys::read_key_row(*wt, 0).error(), huge,
               "ANIM key row: delta lookup overflow");
}

TEST(KeyTrack, ParseErrors) {
  const Parsed p = parsed_keys();
  const std::string keys = "ANIM keys: ";

  // Node 2 exists but is not skeletal, and -1 is no node. Neither has a descriptor, so both errors
  // name the channel base.
  expect_error(animation_keys::parse(p.tree, p.file, 2, 0).error(), p.tree.channel_base,
               keys + "missing skeletal track");
  expect_error(animation_keys::parse(p.tree, p.file, -1, 0).error(), p.tree.channel_base,
               keys + "missing skeletal track");

  AnimTree extra = p.tree;  // a descriptor naming a sequence the tree lacks
  // With a descriptor for sequence 9 in place the track is found, and what fails is the check
  // against the tree's four sequences.
  extra.tracks.push_back(TrackRef{.node = 0, .sequence = 9});
  expect_error(animation_keys::parse(extra, p.file, 0, 9).error(), p.tree.offset,
               keys + "invalid sequence index");

  // The tree reader rejects a negative frame count itself, so this one is set in the tree after
  // parsing.
  AnimTree negative = p.tree;
  negative.sequences[0].frame_count = -1;
  expect_error(animation_keys::parse(negative, p.file, 0, 0).error(), p.layout.tracks[0][0],
               keys + "negative frame count");

  // The edit is made before the tree is parsed, and parsed_keys expects that parse to succeed. A
  // new case must therefore get past the tree reader and fail only when the track is read.
  struct Case {
    const char* name;
    std::function<void(File&, const AnimTreeLayout&)> edit;
    std::int32_t node;
    std::function<std::uint64_t(const File&, const AnimTreeLayout&)> offset;
    const char* message;
  };
  const Case cases[] = {
      {"reserved flag bit",
       [](File& f, const AnimTreeLayout& l) { patch_u16(f, l.descriptor(0, 0), 0x0078); }, 0,
       [](const File&, const AnimTreeLayout& l) { return l.channel_base; },
       "unknown flags or channel count mismatch"},
      {"channel count differs from the axes",
       [](File& f, const AnimTreeLayout& l) { patch_u16(f, l.descriptor(0, 0) + 2, 4); }, 0,
       [](const File&, const AnimTreeLayout& l) { return l.channel_base; },
       "unknown flags or channel count mismatch"},
      {"bitmap past the end",
       [](File& f, const AnimTreeLayout& l) {
         // Descriptor offsets count from the channel base, hence the subtraction. Six bytes remain
         // and the 40-frame bitmap needs 8.
         patch_u32(f, l.descriptor(0, 0) + 4,
                   static_cast<std::uint32_t>(f.size() - 6 - l.channel_base));
       },
       0, [](const File& f, const AnimTreeLayout&) { return f.size() - 6; }, "range exceeds input"},
      {"initial values past the end",
       [](File& f, const AnimTreeLayout& l) {
         // A constant track starts with its values: three floats need 12 bytes and 8 remain.
         patch_u32(f, l.descriptor(1, 0) + 4,
                   static_cast<std::uint32_t>(f.size() - 8 - l.channel_base));
       },
       1, [](const File& f, const AnimTreeLayout&) { return f.size() - 8; }, "range exceeds input"},
      {"non-finite initial value",
       [](File& f, const AnimTreeLayout& l) { testkit::patch_f32(f, l.tracks[1][0] + 8, kInf); }, 1,
       [](const File&, const AnimTreeLayout& l) { return l.tracks[1][0] + 8; }, "non-finite float"},
      {"rows past the end",
       [](File& f, const AnimTreeLayout& l) {
         // Every frame of the byte-row track becomes a key: 39 rows of 4 bytes.
         for (std::size_t i = 0; i < 5; ++i) f[l.tracks[3][0] + i] = 0xFF;
       },
       3, [](const File&, const AnimTreeLayout& l) { return l.tracks[3][0] + 8 + 16; },
       "range exceeds input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File file = key_anim().build();
    c.edit(file, p.layout);
    const Parsed q = parsed_keys(file);
    auto t = animation_keys::parse(q.tree, q.file, c.node, 0);
    ASSERT_FALSE(t.has_value());
    expect_error(t.error(), c.offset(q.file, p.layout), keys + c.message);
  }
}

// World keys take position, flags, channel count, frame count and table positions from the caller
// instead of from a tree, so each can be set to a bad value directly.
TEST(KeyTrack, WorldKeys) {
  // Bitmap of 3 frames (4 bytes), six values of groups 1 and 2, one row.
  ByteWriter w;
  w.zeros(8);  // the track starts at 8
  // The word 0x4 has bit 2 set, which makes frame 2 the one key besides frame 0.
  w.u32(0x4).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
  w.f32(-1).f32(-2).f32(-3).f32(-4).f32(-5).f32(-6);
  const File data = w.take();
  auto t = animation_keys::parse_world_keys(data, 8, 0x0770, 6, 3, {100, 200, 300});
  ASSERT_TRUE(t.has_value()) << t.error().display();
  EXPECT_EQ(t->key_frames, (std::vector<std::uint16_t>{0, 2}));
  EXPECT_EQ(t->delta_tables, (std::array<std::uint64_t, 3>{100, 200, 300}));
  EXPECT_EQ(t->initial, (Values{0, 0, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(t->rows_offset, 8U + 4 + 24);
  EXPECT_EQ(animation_keys::read_key_row(*t, 0).value().values,
            (Values{0, 0, 0, -1, -2, -3, -4, -5, -6}));

  struct Case {
    std::uint64_t position;
    std::uint16_t flags, channels, frames;
    std::int64_t error_at;  // -1: accepted
    const char* message;
  };
  // Cast to signed this becomes -2, so it does not clash with the accepted marker -1, and the cast
  // back restores it.
  const std::uint64_t near_max = std::numeric_limits<std::uint64_t>::max() - 1;
  // The data is 60 bytes long. At 58 a 4-byte bitmap does not fit, and at 56 two constant values
  // need 8 bytes. At 44 the two bitmap words are the floats -3 and -4; their set bits below frame
  // 40 are 22, 30 and 31. That track's rows start at 56 and need 12 bytes where 4 remain.
  const Case cases[] = {
      {8, 0x0007, 3, 3, -1, nullptr},
      {8, 0x8007, 3, 3, -1, nullptr},  // bit 15 has no meaning here
      {8, 0x0008, 0, 3, 8, "unknown flags or channel count mismatch"},
      {8, 0x1007, 3, 3, 8, "unknown flags or channel count mismatch"},
      {8, 0x0007, 2, 3, 8, "unknown flags or channel count mismatch"},
      {near_max, 0x0007, 3, 1, static_cast<std::int64_t>(near_max), "range overflow"},
      {58, 0x0001, 1, 1, 58, "range exceeds input"},   // bitmap
      {56, 0x4003, 2, 1, 56, "range exceeds input"},   // initial values
      {8, 0x4777, 9, 1, 8, "non-finite float"},        // the bitmap word read as a float
      {44, 0x0001, 1, 40, 56, "range exceeds input"},  // keys 22, 30, 31: rows past the end
  };
  // Used by the non-finite case alone: its constant flag makes the word at 8 the first value,
  // where the other tracks at 8 have their bitmap.
  File probe = data;
  testkit::patch_u32(probe, 8, 0x7F80'0000);  // +infinity
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " at " << c.position);
    const File& input =
        c.message != nullptr && std::string(c.message) == "non-finite float" ? probe : data;
    auto r = animation_keys::parse_world_keys(input, c.position, c.flags, c.channels, c.frames,
                                              {0, 0, 0});
    if (c.error_at == -1) {
      EXPECT_TRUE(r.has_value()) << r.error().display();
    } else {
      ASSERT_FALSE(r.has_value());
      expect_error(r.error(), static_cast<std::uint64_t>(c.error_at),
                   std::string("ANIM keys: ") + c.message);
    }
  }
}

}  // namespace
}  // namespace zef::formats
