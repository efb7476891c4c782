/*
 * Checks how texture animation items become per-mesh look overrides. anim_bytes and node build raw
 * ANIM data for collect_texmods, which turns it into items; apply_texmods turns items, a time and
 * a clip into fades, UV transforms and texture swaps; mark_subtree spreads a value down the node
 * tree. The evaluation tests go through Instance, whose looks map lasts between apply calls, so a
 * test that needs a clean start makes a new one. Fade factors are whole 128ths and can be compared
 * exactly.
 */
#include "zef/client/present/texmod_eval.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zef::play {
namespace {

engine::ImageHandle image(std::uint32_t slot) {
  return engine::ImageHandle{slot, 1};
}

using Swap = std::pair<engine::ImageHandle, engine::ImageHandle>;

// One model instance of two meshes: one on node 1, one on node 2; the
// package holds textures 5, 20, 21, 23 and 65535.
struct Instance {
  engine::World world;
  engine::Entity on_node1 = world.spawn();
  engine::Entity on_node2 = world.spawn();
  std::map<std::uint16_t, engine::ImageHandle> images{
      {5, image(5)}, {20, image(20)}, {21, image(21)}, {23, image(23)}, {65535, image(9)}};
  std::set<std::uint16_t> never_swapped;
  LookOverrides looks;

  void apply(const TexmodItem& item, std::int32_t time, std::uint16_t clip = 0) {
    const std::vector<TexmodItem> items{item};
    const std::vector<TexmodTarget> targets{{on_node1, 1}, {on_node2, 2}};
    apply_texmods(items, {images, never_swapped}, time, clip, targets, looks);
  }
  std::optional<LookOverride> look(engine::Entity e) const {
    const auto found = looks.entries.find(e);
    if (found == looks.entries.end()) return std::nullopt;
    return found->second;
  }
};

// Builds an item for node 1 and texture 5. For a flipbook, kind is the id of the first frame's
// texture; the fade and UV effects put their own constant in its place.
TexmodItem item(std::int32_t kind, std::int16_t frames, std::int32_t rate, std::int16_t start = 0,
                std::uint8_t mode = kTexmodFollowsTime) {
  TexmodItem i;
  i.nodes = {1};
  i.kind = kind;
  i.frames = frames;
  i.rate = rate;
  i.start = start;
  i.mode = mode;
  i.texture = 5;
  return i;
}

// All three override fields are compared, so an effect that also wrote another effect's field
// would fail. Flipbooks step by (time - start) / rate, held between 0 and frames - 1: with start
// 10, rate 5 and 4 frames, time 14 gives step 0 and texture 20, time 15 step 1 and texture 21,
// time 25 step 3 and texture 23, and time 400 stays at step 3.
TEST(ApplyTexmods, FadesUvTransformsAndFlipbooks) {
  struct Case {
    std::string name;
    TexmodItem item;
    std::int32_t time;
    std::uint16_t clip;
    std::optional<float> fade;
    // Scale U, shift U, scale V, shift V; a U effect leaves the last two at 1 and 0.
    std::optional<std::array<float, 4>> uv;
    std::vector<Swap> swaps;
    bool touched = true;
  };
  TexmodItem looping = item(kTexmodFadeOut, 10, 3, 0, kTexmodLoop);
  TexmodItem once = looping;
  once.mode = kTexmodOnce;
  // The case runs with clip 0, so this item of clip 1 is skipped; its copy with kTexmodFollowsTime
  // ignores the clip and still fades.
  TexmodItem other_clip = item(kTexmodFadeOut, 30, 1, 0, kTexmodOnce);
  other_clip.clip = 1;
  TexmodItem other_clip_direct = other_clip;
  other_clip_direct.mode = kTexmodFollowsTime;
  TexmodItem high_texture = item(20, 4, 5);
  high_texture.texture = 65536;
  // Step 0 is texture 65535 itself and valid. At time 5 the step is held at 3 and the id is 65538,
  // which must not wrap round to a 16-bit id.
  TexmodItem high_frame = item(65535, 4, 1);
  high_frame.texture = 5;
  // In the loop case 25.5 truncates to 25, which leaves 230 / 255 = 0.90196; times 128 that is
  // 115.45, truncated to 115. The rate 0 shifts are (6 mod 4) / 4 = 0.5 and (7 mod 4) / 4 = 0.75.
  const std::vector<Case> cases{
      // h = 15 / 30: a = 127.5, trunc 127, trunc(128 x 0.5019608) / 128.
      {"fade-out half way", item(kTexmodFadeOut, 30, 1), 15, 0, 0.5F, {}, {}},
      {"fade-out at d 0", item(kTexmodFadeOut, 30, 1), 0, 0, 1.0F, {}, {}},
      {"fade-in at d 0", item(kTexmodFadeIn, 30, 1), 0, 0, 0.0F, {}, {}},
      {"fade-out done", item(kTexmodFadeOut, 30, 1), 45, 0, 0.0F, {}, {}},
      {"fade before its start", item(kTexmodFadeOut, 30, 1, 20), 15, 0, 1.0F, {}, {}},
      // Length 30 wraps time 31 to 1: h = 0.1, a = 25.5, factor 115 / 128.
      {"loop wraps", looping, 31, 0, 115.0F / 128.0F, {}, {}},
      {"played once does not wrap", once, 31, 0, 0.0F, {}, {}},
      {"other clip skipped", other_clip, 15, 0, std::nullopt, {}, {}, false},
      {"other clip followed in mode 2", other_clip_direct, 15, 0, 0.5F, {}, {}},
      {"flipbook before its second step",
       item(20, 4, 5, 10),
       14,
       0,
       {},
       {},
       {{image(5), image(20)}}},
      {"flipbook second step", item(20, 4, 5, 10), 15, 0, {}, {}, {{image(5), image(21)}}},
      {"flipbook last step", item(20, 4, 5, 10), 25, 0, {}, {}, {{image(5), image(23)}}},
      {"flipbook stays on its last step",
       item(20, 4, 5, 10),
       400,
       0,
       {},
       {},
       {{image(5), image(23)}}},
      {"flipbook before its start", item(20, 4, 5, 10), 3, 0, {}, {}, {{image(5), image(20)}}},
      {"flipbook frame missing", item(21, 4, 5, 10), 25, 0, {}, {}, {}, false},
      {"texture above 65535", high_texture, 0, 0, {}, {}, {}, false},
      {"frame above 65535", high_frame, 5, 0, {}, {}, {}, false},
      {"frame 65535 itself", high_frame, 0, 0, {}, {}, {{image(5), image(9)}}},
      // Rate 0: scale 0, shift (g mod frames) / frames.
      {"U shift at rate 0",
       item(kTexmodScaleU, 4, 0),
       6,
       0,
       {},
       std::array{0.0F, 0.5F, 1.0F, 0.0F},
       {}},
      {"V shift at rate 0",
       item(kTexmodScaleV, 4, 0),
       7,
       0,
       {},
       std::array{1.0F, 0.0F, 0.0F, 0.75F},
       {}},
      {"UV before its start",
       item(kTexmodScaleU, 4, 2, 5),
       5,
       0,
       {},
       std::array{0.0F, 0.0F, 1.0F, 0.0F},
       {}},
      // m = 2, r = 2: D = 1 < m gives z = 3 x 0.5 - 4, w = 1.
      {"UV ramp", item(kTexmodScaleU, 4, 2), 1, 0, {}, std::array{3.5F, -2.5F, 1.0F, 0.0F}, {}},
      {"UV fewer frames than rate",
       item(kTexmodScaleV, 2, 4),
       3,
       0,
       {},
       std::array{1.0F, 0.0F, 1.0F, 0.0F},
       {}},
      {"kind -1 does nothing", item(-1, 4, 1), 3, 0, {}, {}, {}, false},
      {"kind -6 does nothing", item(-6, 4, 1), 3, 0, {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    Instance x;
    x.apply(c.item, c.time, c.clip);
    const std::optional<LookOverride> look = x.look(x.on_node1);
    ASSERT_EQ(look.has_value(), c.touched) << c.name;
    EXPECT_FALSE(x.look(x.on_node2)) << c.name << ": another node's mesh";
    if (!look) continue;
    EXPECT_EQ(look->fade, c.fade) << c.name;
    EXPECT_EQ(look->uv_xform, c.uv) << c.name;
    EXPECT_EQ(look->texture_swaps, c.swaps) << c.name;
  }
}

// The set is checked against the frame to be shown: time 15 picks 21, which is barred, so no entry
// appears, while time 25 picks 23 and the swap goes through.
TEST(ApplyTexmods, NeverSwappedTexturesStay) {
  Instance x;
  x.never_swapped = {21};
  x.apply(item(20, 4, 5, 10), 15);
  EXPECT_FALSE(x.look(x.on_node1));
  x.apply(item(20, 4, 5, 10), 25);
  EXPECT_EQ(x.look(x.on_node1)->texture_swaps, (std::vector<Swap>{{image(5), image(23)}}));
}

TEST(ApplyTexmods, FadesMultiplyWithTheFrameFade) {
  Instance x;
  x.looks.entries[x.on_node1].fade = 0.5F;
  x.apply(item(kTexmodFadeOut, 30, 1), 15);
  EXPECT_EQ(x.look(x.on_node1)->fade, 0.25F);
}

// ANIM bytes with the tree block at 0, its table at 16, and one 88-byte
// entry per (offset from the table, kind, texture, frames, start, rate).
struct EntryBytes {
  std::int32_t at;
  std::int32_t kind;
  std::int32_t texture;
  std::int16_t frames;
  std::int16_t start;
  std::int32_t rate;
};
// The copies are not bounds-checked, so size must reach 16 + at + 84 for each entry. memcpy is
// used because an entry may start at an offset that is not aligned for its fields.
std::vector<std::uint8_t> anim_bytes(const std::vector<EntryBytes>& entries, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  const std::uint32_t table = 16;
  std::memcpy(bytes.data(), &table, 4);
  for (const EntryBytes& e : entries) {
    std::uint8_t* p = bytes.data() + 16 + e.at;
    std::memcpy(p + 68, &e.texture, 4);
    std::memcpy(p + 72, &e.kind, 4);
    std::memcpy(p + 76, &e.frames, 2);
    std::memcpy(p + 78, &e.start, 2);
    std::memcpy(p + 80, &e.rate, 4);
  }
  return bytes;
}

formats::AnimNode node(std::uint32_t index, std::int16_t kind, std::int32_t parent,
                       std::int32_t info_offset = 0, std::int32_t flags = 0) {
  formats::AnimNode n;
  n.index = index;
  n.kind = kind;
  n.parent = parent;
  n.info_offset = info_offset;
  n.extra = flags;
  return n;
}

// Only kind 3 nodes give items, and an item names its node's parent as the node it affects: node 2
// gives {1}, node 3 gives {0}. Node 4's entry would start at 16 + 2000, beyond the 400 bytes, and
// is dropped without disturbing the others. At offset 398 the four-byte table word would run to
// 402.
TEST(CollectTexmods, OneItemPerReadableTexmodNode) {
  formats::AnimTree tree;
  tree.nodes = {node(0, 1, -1), node(1, 2, 0), node(2, 3, 1, 0), node(3, 3, 0, 100),
                node(4, 3, -1, 2000)};
  const auto bytes = anim_bytes({{0, 20, 5, 4, 10, 5}, {100, kTexmodFadeOut, 0, 30, 0, 1}}, 400);
  const std::vector<TexmodItem> items = collect_texmods(bytes, tree);
  ASSERT_EQ(items.size(), 2U) << "the entry past the bytes is skipped";
  EXPECT_EQ(items[0].nodes, std::vector<std::uint64_t>{1});
  EXPECT_EQ(items[0].mode, kTexmodFollowsTime);
  EXPECT_EQ(items[0].kind, 20);
  EXPECT_EQ(items[0].texture, 5);
  EXPECT_EQ(items[0].frames, 4);
  EXPECT_EQ(items[0].start, 10);
  EXPECT_EQ(items[0].rate, 5);
  EXPECT_EQ(items[1].nodes, std::vector<std::uint64_t>{0});
  EXPECT_EQ(items[1].kind, kTexmodFadeOut);

  tree.offset = 398;  // its table word would end past the bytes
  EXPECT_TRUE(collect_texmods(bytes, tree).empty());
}

// From 0 the flagged child 1 keeps its sibling 2 out as well, so 0 alone is marked. From 2 the
// flagged 6 is left out, but its lower sibling 4 and 4's child 5 are marked.
TEST(MarkSubtree, StopsBelowFlaggedChildren) {
  // 0 has children 2 and 1 (1 flagged, lowest id); 3 has children 4 and 6
  // (6 flagged); 4 has 5.
  const std::vector<formats::AnimNode> nodes{
      node(0, 1, -1), node(1, 1, 0, 0, 0x10), node(2, 1, 0),         node(3, 1, 2),
      node(4, 1, 3),  node(5, 1, 4),          node(6, 1, 3, 0, 0x10)};
  const struct {
    std::uint64_t start;
    std::map<std::uint64_t, std::uint16_t> marked;
  } cases[] = {
      {0, {{0, 7}}},
      {2, {{2, 7}, {3, 7}, {4, 7}, {5, 7}}},
      {5, {{5, 7}}},
  };
  for (const auto& c : cases) {
    // The older value for 5 shows that a mark overwrites: it becomes 7 when the walk reaches 5 and
    // stays 1 from start 0.
    std::map<std::uint64_t, std::uint16_t> map{{5, 1}};
    mark_subtree(nodes, c.start, 7, map);
    std::map<std::uint64_t, std::uint16_t> want = c.marked;
    want.try_emplace(5, 1);
    EXPECT_EQ(map, want) << c.start;
  }
}

}  // namespace
}  // namespace zef::play
