/*
 * Steps keyframed world nodes through animate_object with small hand-built entries and checks what
 * it writes back: the entry's frame and play flags, the node's state word, and the node's matrix
 * and scale vector in the collision world. Later tests go up to world_animation, which applies the
 * same step to the enabled entries of a Game, and to the helpers that build entries, extract
 * angles and look up sequences. The entry holds the position in the animation while the word
 * carries requests in and status out, so both must survive from tick to tick. State is built anew
 * for a case because one call changes several parts of it.
 */
#include "zef/core/game/animation/world_anim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "track_fixture.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using namespace world_anim;

// Given as a bit pattern so that the exact comparisons in ExtractPyr do not depend on how a
// decimal literal is rounded.
constexpr float kHalfPi = bits_float(0x3FC9'0FDBU);
constexpr float kOneTick = bits_float(0x3D08'8889U);  // 1/30 s: one frame per tick
// The low group turns on the three translation channels and the high group the three scale
// channels. They read floats 3 to 5 and 6 to 8 of a key row; floats 0 to 2 are the rotation.
constexpr std::uint16_t kTransAndScale = 0x0070 | 0x0700;

// Node 0 at (5, 0, 0), node 1 below it.
CollisionWorld two_nodes() {
  testkit::CollisionWorldBuilder b;
  const std::size_t root = b.node({.name = "door", .position = {5.0F, 0.0F, 0.0F}});
  b.node({.name = "knob", .parent = root, .position = {0.0F, 1.0F, 0.0F}});
  return b.world();
}

// One enabled entry on node 0 without channels (no keys are read).
WorldAnimSet plain_set(std::int16_t frame_count) {
  // With channel_mask left at zero no key data is touched, so the set needs no bytes and the tests
  // can look at frame stepping alone.
  WorldAnimSet set;
  set.entries.push_back(WorldAnim{
      .node = 0, .frame_count = frame_count, .play_flags = kPlaying | kLoop, .enabled = true});
  return set;
}

TEST(AnimateObject, PlayModesOnNodeWords) {
  struct Case {
    const char* what;
    std::uint32_t word;
    float frame;
    bool stop;
    float spf;
    float frame_after;
    std::uint32_t word_after;
    std::uint16_t play_after;
    bool refresh;
  };
  // The rows use 10 frames, so the last frame is 9. In the word, 0x0020'0000 asks for one forward
  // run and 0x0010'0000 for reverse; together they stop the entry. On output 0x0800'0000 marks a
  // step taken, 0x0080'0000 the end reached and 0x0040'0000 the start passed in reverse. For
  // example, a loop at frame 8 steps to 9, which is the last frame, so it goes to 0 and the word
  // gains 0x0880'0000.
  const Case cases[] = {
      {"loop advances", 0, 3.0F, false, kOneTick, 4.0F, 0x0800'0000, 0x0101, false},
      {"loop wraps at the last frame", 0x0840'0000, 8.0F, false, kOneTick, 0.0F, 0x0880'0000,
       0x0101, false},
      {"a wrap with value 5 asks for a refresh", 0x0005'0000, 8.0F, false, kOneTick, 0.0F,
       0x0885'0000, 0x0101, true},
      {"not with the start marker", 0x1005'0000, 8.0F, false, kOneTick, 0.0F, 0x1885'0000, 0x0101,
       false},
      {"once forward stops on the last frame", 0x0820'0000, 8.0F, false, kOneTick, 9.0F,
       0x00A0'0000, 0x0001, false},
      {"and stays there", 0x00A0'0000, 9.0F, false, kOneTick, 9.0F, 0x00A0'0000, 0x0001, false},
      {"reverse steps down", 0x0010'0000, 1.0F, false, kOneTick, 0.0F, 0x0810'0000, 0x0003, false},
      {"reverse passes frame 0", 0x0810'0000, 0.0F, false, kOneTick, 0.0F, 0x0050'0000, 0x0003,
       false},
      {"both requests stop", 0x0830'0000, 4.0F, false, kOneTick, 4.0F, 0x0030'0000, 0x0100, false},
      {"the stop word holds a loop", 0x0800'0000, 4.0F, true, kOneTick, 4.0F, 0x0800'0000, 0x0101,
       false},
      {"but not a once run", 0x0020'0000, 4.0F, true, kOneTick, 5.0F, 0x0820'0000, 0x0001, false},
      {"no time passes at spf 0", 0x0080'0000, 4.0F, false, 0.0F, 4.0F, 0x0080'0000, 0x0101, false},
      {"start marker cleared near the start", 0x1000'0000, 0.0F, false, kOneTick, 1.0F, 0x0800'0000,
       0x0101, false},
      {"start marker kept further on", 0x1000'0000, 3.0F, false, kOneTick, 4.0F, 0x1800'0000,
       0x0101, false},
      // k comes from the reverse sum: 8 is at least frame count - 2.
      {"reverse clears it near the end", 0x1010'0000, 9.0F, false, kOneTick, 8.0F, 0x0810'0000,
       0x0003, false},
      {"reverse keeps it further on", 0x1010'0000, 5.0F, false, kOneTick, 4.0F, 0x1810'0000, 0x0003,
       false},
  };
  for (const Case& c : cases) {
    CollisionWorld world = two_nodes();
    WorldAnimSet set = plain_set(10);
    set.entries[0].frame = c.frame;
    // The pattern in the upper half must come back unchanged: the step may edit just the low 32
    // bits of a node's word.
    std::vector<std::uint64_t> words = {0xABCD'0000'0000'0000ULL | c.word, 0};
    const auto r = animate_object(set, 0, words, world, c.spf, c.stop);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(set.entries[0].frame, c.frame_after) << c.what;
    EXPECT_EQ(words[0], 0xABCD'0000'0000'0000ULL | c.word_after) << c.what << std::hex << words[0];
    EXPECT_EQ(set.entries[0].play_flags, c.play_after) << c.what;
    // The inner optional carries the index of the node to refresh, so node 0 is a real answer and
    // differs from nullopt.
    EXPECT_EQ(*r, c.refresh ? std::optional<std::uint64_t>(0) : std::nullopt) << c.what;
  }
}

TEST(AnimateObject, LoopOfTenFramesAtThirtyTicks) {
  CollisionWorld world = two_nodes();
  WorldAnimSet set = plain_set(10);
  std::vector<std::uint64_t> words = {0, 0};
  for (int tick = 1; tick <= 9; ++tick) {
    ASSERT_TRUE(animate_object(set, 0, words, world, kOneTick, false).has_value());
    // Ten frames loop in nine ticks, because reaching frame 9 wraps to 0 at once. Tick 8 gives
    // frame 8, and tick 9 gives 0 rather than 9.
    EXPECT_EQ(set.entries[0].frame, static_cast<float>(tick % 9)) << tick;
    // The end bit belongs to the tick that wraps. Code that reacts to it has to read the word
    // after that tick.
    EXPECT_EQ(words[0] & kReachedEnd, tick == 9 ? kReachedEnd : 0U) << tick;
  }
}

TEST(AnimateObject, ChannelMaskZeroPutsTheNodeAtItsParentsOrigin) {
  CollisionWorld world = two_nodes();
  WorldAnimSet set = plain_set(10);
  std::vector<std::uint64_t> words = {0, 0};
  // No channel means no translation, so the node's own (5, 0, 0) is replaced by zero and not kept
  // as a default.
  ASSERT_TRUE(animate_object(set, 0, words, world, kOneTick, false).has_value());
  Mat4 origin = kIdentity4;
  origin[12] = origin[13] = origin[14] = 0.0F;
  EXPECT_EQ(world.node_matrices.get(0), origin);
}

TEST(AnimateObject, NodeOutsideTheWordsIsSkipped) {
  CollisionWorld world = two_nodes();
  WorldAnimSet set = plain_set(10);
  // Two words cover nodes 0 and 1, so index 2 is the first one out of range. It counts as a skip,
  // not as an error.
  set.entries[0].node = 2;
  std::vector<std::uint64_t> words = {0, 0};
  // Copied before the call so that the comparison covers the whole set, including the frame and
  // flags that a normal step would change.
  const WorldAnimSet before = set;
  const auto r = animate_object(set, 0, words, world, kOneTick, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(set, before);
}

// Translation and scale keys at frames 0 and 2 over the world's node 0.
struct PosedFixture {
  // Owns the bytes through a shared pointer, so the track's view and the set's data stay valid
  // when the fixture is returned or moved.
  test::TrackFixture keys;
  WorldAnimSet set;
  CollisionWorld world = two_nodes();
  std::vector<std::uint64_t> words = {0, 0};
};

PosedFixture posed(std::uint16_t mask, const std::array<float, 9>& rest,
                   const std::array<float, 9>& key2) {
  PosedFixture f;
  // The first key is the rest row at frame 0 and the second is key2 at frame 2, so frame 1 lies
  // exactly half way between them.
  f.keys = test::make_track(
      {.flags = mask, .frame_count = 4, .keys = {2}, .initial = rest, .float_rows = {key2}});
  f.set.data = f.keys.bytes;
  // No deltas are passed to make_track, so the three offsets are equal and point just past the
  // builder's bytes.
  f.set.delta_offsets = f.keys.delta_offsets;
  // The channel count is derived from the mask by the same builder code that laid out the bytes.
  // An entry whose count disagrees with its mask would read the keys at the wrong stride.
  f.set.entries.push_back(
      WorldAnim{.node = 0,
                .key_offset = 0,
                .frame_count = 4,
                .play_flags = kPlaying | kLoop,
                .channel_mask = mask,
                .channel_count = testkit::KeyTrackData{.flags = mask}.channel_count(),
                .enabled = true});
  return f;
}

TEST(AnimateObject, PoseMovesTheNodeFromItsCentreAndKeepsTheScale) {
  PosedFixture f = posed(kTransAndScale, {0, 0, 0, 1.0F, 2.0F, 3.0F, 2.0F, 1.0F, 1.0F},
                         {0, 0, 0, 3.0F, 2.0F, 3.0F, 4.0F, 1.0F, 1.0F});
  // The pose is sampled at the frame held on entry, and the frame advances afterwards. Sampling at
  // frame 2 instead would give x = 5 + 3 = 8 and a scale of 4, not the 7 and 3 expected below.
  f.set.entries[0].frame = 1.0F;
  ASSERT_TRUE(animate_object(f.set, 0, f.words, f.world, kOneTick, false).has_value());
  Mat4 expected = kIdentity4;
  expected[12] = 7.0F;  // centre 5 + half way from 1 to 3
  expected[13] = 2.0F;
  expected[14] = 3.0F;
  EXPECT_EQ(f.world.node_matrices.get(0), expected);
  // Scale is stored beside the matrix and not multiplied into it, which is why the expected matrix
  // keeps a diagonal of ones. Half way from 2 to 4 is 3.
  EXPECT_EQ(f.world.node_vectors.get(0), (Vec3{3.0F, 1.0F, 1.0F}));
  EXPECT_EQ(f.set.entries[0].frame, 2.0F);

  // The same pose at a time, without the world.
  const auto at = object_matrix_at(f.set, f.set.entries[0], 1.0F, {5.0F, 0.0F, 0.0F});
  // The time argument counts frames, and the node's centre is passed in because this call has no
  // world to take it from.
  EXPECT_EQ(at, expected);
}

TEST(AnimateObject, RotationUsesTheOrderFlag) {
  // The same row serves as both keys, so interpolation cannot change the angle and the result
  // depends on the rotation order alone.
  const std::array<float, 9> quarter = {0.0F, kHalfPi, 0.0F, 0, 0, 0, 1, 1, 1};
  for (const std::uint16_t order : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    PosedFixture f = posed(static_cast<std::uint16_t>(0x0002 | order), quarter, quarter);
    ASSERT_TRUE(animate_object(f.set, 0, f.words, f.world, kOneTick, false).has_value());
    const std::optional<Mat4>& m = f.world.node_matrices.get(0);
    ASSERT_TRUE(m.has_value());
    const auto r = order != 0 ? rotation_order1({0.0F, kHalfPi, 0.0F})
                              : rotation_order0({0.0F, kHalfPi, 0.0F});
    ASSERT_TRUE(r.has_value());
    for (int row = 0; row < 3; ++row) {
      // The rotation has rows of three and the node matrix rows of four, hence the two strides.
      // The comparison is exact, so the pose must go through the same rotation function as the
      // test.
      for (int c = 0; c < 3; ++c) EXPECT_EQ((*m)[row * 4 + c], (*r)[row * 3 + c]);
    }
    EXPECT_EQ((*m)[12], 5.0F);                    // no translation channel: the centre
    EXPECT_NEAR(std::abs((*m)[2]), 1.0F, 2e-5F);  // a quarter turn about y
  }
}

TEST(AnimateObject, FailuresStoreNothing) {
  PosedFixture bad_keys = posed(kTransAndScale, {}, {});
  // Far past the end of the key bytes, so parsing fails before a matrix is stored or the frame
  // moves.
  bad_keys.set.entries[0].key_offset = 1'000'000;
  bad_keys.set.entries[0].frame = 1.0F;
  const auto keys =
      animate_object(bad_keys.set, 0, bad_keys.words, bad_keys.world, kOneTick, false);
  ASSERT_FALSE(keys.has_value());
  // A result of 0 from rfind with position 0 means the text starts with the prefix; the position
  // that follows it is left open.
  EXPECT_EQ(keys.error().rfind("world animation keys: data at ", 0), 0U) << keys.error();
  EXPECT_FALSE(bad_keys.world.node_matrices.get(0).has_value());
  EXPECT_EQ(bad_keys.set.entries[0].frame, 1.0F);

  PosedFixture sample = posed(0x0010, {}, {});
  // Here the keys parse and the sampling step fails, which gives the second error text. Callers
  // can tell from the message which stage went wrong.
  sample.set.entries[0].frame = std::numeric_limits<float>::infinity();
  const auto s = animate_object(sample.set, 0, sample.words, sample.world, kOneTick, false);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), "world animation sample: UnsupportedSample");
}

TEST(WorldAnimationStep, RunsOnlyWhenTheGameLetsIt) {
  struct Case {
    std::int32_t players;
    std::uint32_t mode;
    std::int32_t trig_cam_delay;
    bool runs;
  };
  // The delay blocks the step from 11 to 99'999 and lets it run at 10 and below or at 100'000 and
  // above. Without players the step runs if mode bit 0x8000 is set.
  const Case cases[] = {
      {1, 0, 0, true},       {1, 0, 10, true},      {1, 0, 11, false},
      {1, 0, 99'999, false}, {1, 0, 100'000, true}, {1, 0, 1'000'000, true},
      {1, 0, -1, true},      {0, 0, 0, false},      {0, 0x8000, 0, true},
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    game.collision.world = two_nodes();
    game.collision.world_anims = plain_set(10);
    game.collision.world_anims.entries.push_back(game.collision.world_anims.entries[0]);
    game.collision.world_anims.entries[1].enabled = false;
    game.items.object_words = {0, 0};
    game.globals.spf = kOneTick;
    game.globals.num_in_game_players = c.players;
    game.globals.game_mode = c.mode;
    game.globals.trig_cam_delay = c.trig_cam_delay;
    // A step held back by the game state still reports success, so the frame below is what shows
    // whether it ran.
    EXPECT_EQ(world_animation(game), std::nullopt);
    EXPECT_EQ(game.collision.world_anims.entries[0].frame, c.runs ? 1.0F : 0.0F)
        << c.trig_cam_delay;
    EXPECT_EQ(game.collision.world_anims.entries[1].frame, 0.0F);  // disabled
  }
}

TEST(WorldAnimationStep, FirstErrorEndsTheStep) {
  Game game = testkit::make_game();
  game.collision.world = two_nodes();
  game.collision.world_anims = plain_set(10);
  game.collision.world_anims.entries.push_back(game.collision.world_anims.entries[0]);
  game.items.object_words = {0, 0};
  // An infinite time step cannot be turned into a frame, so the numeric error must come out
  // through world_animation. A StepError with a value means failure.
  game.globals.spf = std::numeric_limits<float>::infinity();
  game.globals.num_in_game_players = 1;
  const StepError e = world_animation(game);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->rfind("numeric domain: UnsupportedNumericDomain at ", 0), 0U) << *e;
}

TEST(WorldAnimationStep, LoopWrapRefreshesTheNode) {
  Game game = testkit::make_game();
  game.collision.world = two_nodes();
  // Two frames make frame 1 the last one, so the first tick already wraps.
  game.collision.world_anims = plain_set(2);
  game.collision.world_anims.entries[0].node = 1;
  game.items.object_words = {0, 0x0005'0000};
  game.globals.spf = kOneTick;
  game.globals.num_in_game_players = 1;
  game.effects.tables.headers.resize(23);
  // The blast uses header 22, so the table needs 23 entries for that index to exist.
  game.effects.tables.headers[22] = EffectHeader{.frames = 10, .timing = 30};
  EXPECT_EQ(world_animation(game), std::nullopt);
  // The wrap sets the node and its parent off as a break: the blast at the
  // node's world position (posed without channels: at its parent's origin),
  // both marked broken and hidden.
  EXPECT_EQ(game.items.object_words[1], 0x1885'0000U);
  EXPECT_EQ(game.items.object_words[0], 0x1000'0000U);
  EXPECT_EQ(game.events, (std::vector<GameEvent>{event::ObjectHidden{.object = 1},
                                                 event::ObjectHidden{.object = 0}}));
  EXPECT_EQ(game.effects.records[0].i32_at(effect_field::kHeader), 22);
  EXPECT_EQ(game.effects.nodes[0].world_position, (Vec3{5.0F, 0.0F, 0.0F}));
}

TEST(ExtractPyr, GimbalAndGeneralBranches) {
  Mat4 up = kIdentity4;
  // The element at row r and column c sits at r * 4 + c. At plus or minus 1 here the yaw is a
  // quarter turn and pitch and roll share an axis, so roll is set to 0 and pitch takes the whole
  // remaining turn.
  up[2] = 1.0F;  // M[0][2]
  const auto gimbal = extract_pyr(up);
  ASSERT_TRUE(gimbal.has_value());
  EXPECT_EQ((*gimbal)[1], -kHalfPi);
  EXPECT_EQ((*gimbal)[2], 0.0F);
  EXPECT_EQ((*gimbal)[0], 0.0F);  // atan2(M[2][1] = 0, M[1][1] = 1)

  Mat4 down = kIdentity4;
  // The opposite sign gives the opposite yaw: the angle is minus the arcsine of this element.
  down[2] = -1.0F;
  EXPECT_EQ(extract_pyr(down)->at(1), kHalfPi);

  EXPECT_EQ(extract_pyr(kIdentity4), (Vec3{0.0F, 0.0F, 0.0F}));

  // A turn about z of 0.5: roll from M[0][1] and M[0][0].
  Mat4 roll = kIdentity4;
  roll[0] = std::cos(0.5F);
  roll[1] = -std::sin(0.5F);
  roll[4] = std::sin(0.5F);
  roll[5] = std::cos(0.5F);
  const auto r = extract_pyr(roll);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR((*r)[2], 0.5F, 1e-5F);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  Mat4 bad = kIdentity4;
  // This element feeds an arctangent, and the error is the name of the function that refused the
  // NaN.
  bad[10] = nan;
  EXPECT_EQ(extract_pyr(bad), std::unexpected(std::string("atan2f")));
  bad = kIdentity4;
  bad[2] = nan;
  EXPECT_FALSE(extract_pyr(bad).has_value());
}

TEST(BuildSet, RecordsBecomeLoopingEntries) {
  WorldAnimTable table;
  table.key_base_offset = 100;
  table.delta_offsets = {1, 2, 3};
  table.records = {
      {.frames = 5,
       .key_offset = 8,
       .node = 3,
       .frame_count = 12,
       .channel_mask = 0x10,
       .channel_count = 1},
      {.frames = 0, .key_offset = 0, .node = 4},   // no frames: disabled
      {.frames = 5, .key_offset = 0, .node = -2},  // negative node: node 0, disabled
  };
  const auto data = std::make_shared<const std::vector<std::uint8_t>>(4, 0);
  // Offsets in the table are relative to the key base, so 8 becomes 100 + 8 = 108. That lies past
  // the four data bytes and is still accepted, since building a set does not read the keys.
  const WorldAnimSet set = build_set(data, table);
  ASSERT_EQ(set.entries.size(), 3U);
  EXPECT_EQ(set.entries[0], (WorldAnim{.node = 3,
                                       .key_offset = 108,
                                       .frame = 0.0F,
                                       .frame_count = 12,
                                       .play_flags = 0x0101,
                                       .channel_mask = 0x10,
                                       .channel_count = 1,
                                       .enabled = true}));
  EXPECT_FALSE(set.entries[1].enabled);
  EXPECT_EQ(set.entries[2].node, 0U);
  EXPECT_FALSE(set.entries[2].enabled);
  EXPECT_EQ(set.delta_offsets, table.delta_offsets);
  EXPECT_EQ(set.data, data);
  // Disabled entries do not count as animating a node, so neither node 4 nor the fallback node 0
  // is listed.
  EXPECT_EQ(animated_nodes(set), std::vector<std::uint64_t>{3});
}

TEST(SequenceIndices, FirstSequenceOfEachName) {
  formats::AnimTree tree;
  tree.sequences.resize(3);
  tree.sequences[0].name = "idle";
  tree.sequences[0].frame_count = 10;
  tree.sequences[1].name = "open";
  tree.sequences[1].frame_count = 20;
  tree.sequences[2].name = "open";
  tree.sequences[2].frame_count = 30;
  const std::vector<std::string> names = {"open", "shut", "idle"};
  // Results follow the order of the names. "open" occurs at index 1 and 2 and resolves to the
  // first, with 20 frames; a missing name gives index -1 and 0 frames.
  EXPECT_EQ(sequence_indices(names, &tree), (std::vector<SequenceRef>{{1, 20}, {-1, 0}, {0, 10}}));
  // Without a tree the list is empty, not filled with -1, so a caller must check its size before
  // indexing by name.
  EXPECT_TRUE(sequence_indices(names, nullptr).empty());
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

TEST(FfSin, ReducesByWholeTurnsWithinALimit) {
  // 700 is about 111 turns and still reduces, while 1000 below is refused. The tolerance is wide
  // because the error grows with the turns removed.
  for (float x : {-7.0F, 0.5F, 50.0F, 700.0F}) {
    const auto s = enemy_ai::ffsin(x);
    ASSERT_TRUE(s.has_value()) << x;
    EXPECT_NEAR(*s, std::sin(x), 2e-4F) << x;  // each turn taken off truncates
  }
  EXPECT_EQ(enemy_ai::ffsin(1000.0F), std::unexpected(std::string("ffsin range")));
  // Sine turns NaN into 0 while cosine reports an error, so a caller cannot rely on sine to catch
  // bad input.
  EXPECT_EQ(*enemy_ai::ffsin(std::numeric_limits<float>::quiet_NaN()), 0.0F);  // no error
  EXPECT_FALSE(enemy_ai::ffcos(std::numeric_limits<float>::quiet_NaN()).has_value());
  EXPECT_NEAR(*enemy_ai::ffcos(0.0F), 1.0F, 1e-5F);
}

}  // namespace
}  // namespace zef::core
