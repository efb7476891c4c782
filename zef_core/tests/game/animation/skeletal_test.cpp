/*
 * Checks the path from encoded key tracks to node matrices. sample_pose and key_pose decode a
 * track into nine values, rotation_from_angles and apply_channels turn such values into matrices,
 * and pose_tree runs this over the nodes of a parsed file. Tracks come from make_track or from a
 * small built file. Most numbers are exact in binary, so == is used, and a tolerance appears only
 * where trigonometry or wrapping rounds.
 */
#include "zef/core/game/animation/skeletal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "track_fixture.hpp"
#include "zef/base/numeric.hpp"
#include "zef/formats/animation.hpp"
#include "zef/testkit/anim_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using test::make_track;
using testkit::KeyTrackData;

// Given as bits because the snapping test needs the exact float at the threshold. A neighbouring
// value could fall on the other side.
constexpr float kHalfPi = bits_float(0x3FC9'0FDBU);
constexpr float kPi = bits_float(0x4049'0FDBU);
constexpr std::uint16_t kRotX = 0x0001;
constexpr std::uint16_t kTransX = 0x0010;
constexpr std::uint16_t kDelta = 0x2000;
constexpr std::uint16_t kStatic = 0x4000;

// Rotation x and translation x, absolute rows at keys 4 and 10.
KeyTrackData absolute_track() {
  // Slots 0 to 2 of a row are rotations and slots 3 to 5 translations, so the fourth number is
  // translation x. Rows hold final values here, not changes from the key before.
  return {.flags = kRotX | kTransX,
          .frame_count = 20,
          .keys = {4, 10},
          .initial = {0.5F, 0, 0, 1.0F},
          .float_rows = {{1.0F, 0, 0, 2.0F}, {1.0F, 0, 0, 8.0F}}};
}

Pose pose(float rx, float tx) {
  // Unanimated scales rest at 1, not 0.
  return {rx, 0.0F, 0.0F, tx, 0.0F, 0.0F, 1.0F, 1.0F, 1.0F};
}

// The rest pose acts as key 0. At time 2 the sampler is half way to key 4, so rotation goes from
// 0.5 to 0.75 and translation from 1.0 to 1.5. At 3.5 the fraction is 0.875, giving 0.9375 and
// 1.875. From 0.125 frames before a key, that distance included, the key's own values are used.
TEST(SampleTrack, AbsoluteTrackTimes) {
  const auto f = make_track(absolute_track());
  struct Case {
    const char* what;
    float t;
    Pose expected;
  };
  const Case cases[] = {
      {"zero is the rest pose", 0.0F, pose(0.5F, 1.0F)},
      {"negative zero is the rest pose", -0.0F, pose(0.5F, 1.0F)},
      {"between rest and key 4", 2.0F, pose(0.75F, 1.5F)},
      {"half a frame before key 4", 3.5F, pose(0.9375F, 1.875F)},
      {"exactly 0.125 before key 4 takes the key", 3.875F, pose(1.0F, 2.0F)},
      {"within 0.125 of key 4 takes the key", 3.9F, pose(1.0F, 2.0F)},
      {"on key 4", 4.0F, pose(1.0F, 2.0F)},
      {"on the last key", 10.0F, pose(1.0F, 8.0F)},
      {"beyond the last key", 50.0F, pose(1.0F, 8.0F)},
  };
  for (const Case& c : cases) {
    const auto p = animation::sample_pose(f.track, c.t);
    ASSERT_TRUE(p.has_value()) << c.what;
    EXPECT_EQ(*p, c.expected) << c.what;
  }
}

TEST(SampleTrack, RejectsNegativeAndNonFiniteTimes) {
  const auto f = make_track(absolute_track());
  // The tiny -1e-30 shows that there is no tolerance below zero, although -0.0 is accepted as the
  // rest pose.
  for (float t : {-1e-30F, -1.0F, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    const auto p = animation::sample_pose(f.track, t);
    ASSERT_FALSE(p.has_value()) << t;
    EXPECT_EQ(p.error().kind, SampleError::Kind::UnsupportedSample);
    EXPECT_EQ(p.error().display(), "unsupported animation frame or interpolation gap");
    EXPECT_EQ(p.error().debug(), "UnsupportedSample");
  }
  // A positive denormal time is a time like any other.
  EXPECT_TRUE(animation::sample_pose(f.track, 1e-40F).has_value());
}

// A rotation change of a quarter turn or more is not blended. A change of 1.5 is still below pi/2,
// about 1.5708, so half way gives 0.75.
TEST(SampleTrack, QuarterTurnSnapsAndWrap) {
  struct Case {
    const char* what;
    float rest_rx;
    float key_rx;
    float t;
    std::uint32_t expected_bits;
  };
  const Case cases[] = {
      // A change of exactly pi/2 keeps the previous key's value for the whole gap.
      {"quarter turn snaps", 0.0F, kHalfPi, 2.0F, float_bits(0.0F)},
      {"below a quarter turn interpolates", 0.0F, 1.5F, 2.0F, float_bits(0.75F)},
      {"a downward quarter turn snaps", 1.0F, 1.0F - kHalfPi, 2.0F, float_bits(1.0F)},
      // -pi on a key wraps to +pi.
      {"minus pi becomes pi", 0.0F, -kPi, 4.0F, 0x4049'0FDBU},
  };
  for (const Case& c : cases) {
    const auto f = make_track({.flags = kRotX,
                               .frame_count = 8,
                               .keys = {4},
                               .initial = {c.rest_rx},
                               .float_rows = {{c.key_rx}}});
    const auto p = animation::sample_pose(f.track, c.t);
    ASSERT_TRUE(p.has_value()) << c.what;
    // Bits are compared so that +0.0 and -0.0, or pi and its neighbour, do not pass for each
    // other.
    EXPECT_EQ(float_bits((*p)[0]), c.expected_bits) << c.what;
  }
  // 3.0 to 3.4: half way is 3.2, taken once round to about -3.083.
  const auto f = make_track(
      {.flags = kRotX, .frame_count = 8, .keys = {4}, .initial = {3.0F}, .float_rows = {{3.4F}}});
  const auto p = animation::sample_pose(f.track, 2.0F);
  ASSERT_TRUE(p.has_value());
  // 3.2 is above pi, so one full turn is taken off: 3.2 - 6.2832 is about -3.0832. The tolerance
  // allows for the rounding of that subtraction.
  EXPECT_NEAR((*p)[0], 3.2F - 2.0F * kPi, 1e-5F);
}

// The gap runs from the rest pose at 0 to key 256. sample_pose refuses to blend across it, while
// sample_pose_any_gap takes the fraction 128 / 256 = 0.5 and returns 128.
TEST(SampleTrack, GapOf256NeedsLongGaps) {
  const auto f = make_track({.flags = kTransX,
                             .frame_count = 300,
                             .keys = {256},
                             .initial = {0, 0, 0, 0.0F},
                             .float_rows = {{0, 0, 0, 256.0F}}});
  const auto short_gaps = animation::sample_pose(f.track, 128.0F);
  ASSERT_FALSE(short_gaps.has_value());
  EXPECT_EQ(short_gaps.error().kind, SampleError::Kind::UnsupportedSample);
  const auto long_gaps = animation::sample_pose_any_gap(f.track, 128.0F);
  ASSERT_TRUE(long_gaps.has_value());
  EXPECT_EQ((*long_gaps)[3], 128.0F);
  // Without interpolation the gap does not matter.
  EXPECT_EQ((*animation::sample_pose(f.track, 256.0F))[3], 256.0F);
}

TEST(SampleTrack, DeltaRowsAreSummedFromTheFirstRow) {
  // Translation x deltas 0.5, 0.25, 0.25 at keys 1, 2, 3 from 1.0.
  const auto f = make_track({.flags = kDelta | kTransX,
                             .frame_count = 6,
                             .keys = {1, 2, 3},
                             .initial = {0, 0, 0, 1.0F},
                             .byte_rows = {{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 2}}},
                            {std::vector<float>{}, std::vector<float>{0.0F, 0.5F, 0.25F}, {}});
  // Each byte picks an entry of the translation table: index 1 adds 0.5 and index 2 adds 0.25.
  // From 1.0 the keys therefore hold 1.5, 1.75 and 2.0. Time 2.5 blends the last two into 1.875,
  // and time 5 keeps the last sum.
  struct Case {
    float t;
    float tx;
  };
  for (const Case c : {Case{1.0F, 1.5F}, Case{2.0F, 1.75F}, Case{2.5F, 1.875F}, Case{3.0F, 2.0F},
                       Case{5.0F, 2.0F}}) {
    const auto p = animation::sample_pose(f.track, c.t);
    ASSERT_TRUE(p.has_value()) << c.t;
    EXPECT_EQ((*p)[3], c.tx) << c.t;
    EXPECT_EQ((*p)[6], 1.0F) << c.t;  // absent scale stays at rest
  }
  // The argument is a frame number, not a row index: frame 2 is the second row, with the sum 1.75.
  EXPECT_EQ(animation::key_pose(f.track, 2)->at(3), 1.75F);
}

TEST(SampleTrack, StaticTrackIsAlwaysTheRestPose) {
  // A static track has no keys or rows, so its initial values are the whole answer at any accepted
  // time.
  const auto f =
      make_track({.flags = kStatic | kTransX, .frame_count = 6, .initial = {0, 0, 0, 7.0F}});
  for (float t : {0.0F, 2.5F, 100.0F})
    EXPECT_EQ(animation::sample_pose(f.track, t), pose(0.0F, 7.0F));
}

TEST(SampleTrack, FormatAndNumericErrors) {
  // A delta index beyond the table's end.
  const auto beyond = make_track({.flags = kDelta | kTransX,
                                  .frame_count = 4,
                                  .keys = {2},
                                  .initial = {0, 0, 0, 1.0F},
                                  .byte_rows = {{0, 0, 0, 200}}},
                                 {std::vector<float>{}, std::vector<float>{1.0F}, {}});
  // Time 1 lies before key 2, so the blend needs that key's value, and its index 200 is outside a
  // table of one entry.
  const auto format = animation::sample_pose(beyond.track, 1.0F);
  ASSERT_FALSE(format.has_value());
  EXPECT_EQ(format.error().kind, SampleError::Kind::Format);
  // Only the start of each text is compared, which leaves the offset and the details after it free
  // to change.
  EXPECT_EQ(format.error().display().rfind("data at 0x", 0), 0U) << format.error().display();
  EXPECT_EQ(format.error().debug().rfind("Format(ParseError { entry_index: None", 0), 0U)
      << format.error().debug();

  // A sum past the largest float at key 3, translation x.
  const auto overflow = make_track({.flags = kDelta | kTransX,
                                    .frame_count = 4,
                                    .keys = {3},
                                    .initial = {0, 0, 0, 3e38F},
                                    .byte_rows = {{0, 0, 0, 0}}},
                                   {std::vector<float>{}, std::vector<float>{3e38F}, {}});
  // The initial 3e38 plus a delta of 3e38 is 6e38, above the largest float of about 3.4e38. The
  // sum must be reported and not returned as infinity.
  const auto numeric = animation::sample_pose(overflow.track, 3.0F);
  ASSERT_FALSE(numeric.has_value());
  // The first number is the key's frame and the second the pose slot, where 3 is translation x.
  EXPECT_EQ(numeric.error(), SampleError::numeric(3, 3));
  EXPECT_EQ(numeric.error().debug(),
            "Numeric { key: 3, axis: 3, source: UnsupportedNumericDomain }");
  EXPECT_EQ(numeric.error().display(),
            "key 3, axis 3: reference arithmetic: non-finite, subnormal or overflowing value");
}

// Frame 0 has no encoded row and still answers with the rest pose. Frame 5 lies between keys 4 and
// 10 and is an error, because key_pose does not interpolate.
TEST(KeyPose, KeysAndMissingFrames) {
  const auto f = make_track(absolute_track());
  EXPECT_EQ(animation::key_pose(f.track, 0), pose(0.5F, 1.0F));
  EXPECT_EQ(animation::key_pose(f.track, 10), pose(1.0F, 8.0F));
  const auto missing = animation::key_pose(f.track, 5);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().debug(), "MissingKey(5)");
  EXPECT_EQ(missing.error().display(), "frame 5 is not an encoded key");
}

TEST(SinAngle, RangeAndValues) {
  // This is 32 times pi, about 100.53. The limit is inclusive for both signs, and the next float
  // above it already fails.
  const float max_angle = bits_float(0x42C9'0FDBU);
  EXPECT_TRUE(animation::sin_angle(max_angle).has_value());
  EXPECT_TRUE(animation::sin_angle(-max_angle).has_value());
  EXPECT_FALSE(animation::sin_angle(std::nextafter(max_angle, 200.0F)).has_value());
  EXPECT_FALSE(animation::sin_angle(std::numeric_limits<float>::quiet_NaN()).has_value());
  EXPECT_FALSE(animation::cos_angle(std::numeric_limits<float>::infinity()).has_value());
  // The angles fall in different quadrants, and 40 and -1 lie outside the first turn, so the
  // reduction to the polynomial's range is tested along with the polynomial.
  for (float x : {0.0F, 0.5F, 2.0F, 4.0F, 5.5F, -1.0F, 40.0F}) {
    EXPECT_NEAR(*animation::sin_angle(x), std::sin(x), 1e-5F) << x;  // a ninth-degree polynomial
    EXPECT_NEAR(*animation::cos_angle(x), std::cos(x), 1e-5F) << x;  // a ninth-degree polynomial
  }
}

// The flag chooses the order in which the axis rotations are multiplied. With one non-zero angle
// the other factors are identities and the order can't matter; with two it does.
TEST(RotationFromAngles, OrdersAgreeOnOneAxisAndDifferOnTwo) {
  const auto z = animation::rotation_from_angles({0.0F, 0.0F, 0.5F}, false);
  ASSERT_TRUE(z.has_value());
  const float c = std::cos(0.5F);
  const float s = std::sin(0.5F);
  // The minus sign stands in row 0, so a positive angle about z takes x towards -y when points are
  // row vectors.
  const Mat4 expected = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR((*z)[i], expected[i], 1e-5F) << i;
  EXPECT_EQ(animation::rotation_from_angles({0.0F, 0.0F, 0.5F}, true), z);

  const auto xy0 = animation::rotation_from_angles({0.3F, 0.4F, 0.0F}, false);
  const auto xy1 = animation::rotation_from_angles({0.3F, 0.4F, 0.0F}, true);
  ASSERT_TRUE(xy0 && xy1);
  EXPECT_NE(*xy0, *xy1);
  // Order clear: row 0 column 2 is -sin y itself, no operation.
  EXPECT_EQ((*xy0)[2], -*animation::sin_angle(0.4F));
  // Order set: row 2 column 0 is sin y.
  EXPECT_EQ((*xy1)[8], *animation::sin_angle(0.4F));
}

// With mask 0 the pose's rotation and translation are ignored and the given base translation
// stands alone. Scale is handed back beside the matrix and is not multiplied into it, so the
// diagonal stays at 1.
TEST(ApplyChannels, MaskSelectsTheForm) {
  const Pose p = {0.0F, 0.0F, 0.0F, 1.0F, 2.0F, 3.0F, 2.0F, 2.0F, 2.0F};
  const auto none = animation::apply_channels(p, {10.0F, 20.0F, 30.0F}, 0);
  ASSERT_TRUE(none.has_value());
  Mat4 expected = kIdentity4;
  expected[12] = 10.0F;
  expected[13] = 20.0F;
  expected[14] = 30.0F;
  EXPECT_EQ(none->matrix, expected);
  EXPECT_EQ(none->scale, (Vec3{2.0F, 2.0F, 2.0F}));

  // One translation bit switches on all three axes: 10 + 1, 20 + 2 and 30 + 3.
  const auto moved = animation::apply_channels(p, {10.0F, 20.0F, 30.0F}, kTransX);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->matrix[12], 11.0F);
  EXPECT_EQ(moved->matrix[13], 22.0F);
  EXPECT_EQ(moved->matrix[14], 33.0F);
  EXPECT_EQ(moved->matrix[15], 1.0F);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The base translation is checked even with mask 0, where it is merely copied.
  EXPECT_FALSE(animation::apply_channels(p, {nan, 0.0F, 0.0F}, 0).has_value());
  Pose bad_scale = p;
  // An infinite scale fails although the mask has no scale bit, because the scale is part of the
  // result in any case.
  bad_scale[8] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(animation::apply_channels(bad_scale, {0.0F, 0.0F, 0.0F}, kTransX).has_value());
}

// A tree of a skeletal root, a plain node and a skeletal child, one sequence.
std::vector<std::uint8_t> rig_bytes() {
  // Translation x goes from 1.0 at rest to 5.0 at key 4. Both skeletal nodes share this track, so
  // differences between them come from their base translation or parent.
  const KeyTrackData walk{.flags = kTransX,
                          .frame_count = 8,
                          .keys = {4},
                          .initial = {0, 0, 0, 1.0F},
                          .float_rows = {{0, 0, 0, 5.0F}}};
  // The order of the nodes matters, since parents are given by index and the tests address the
  // nodes as 0, 1 and 2.
  return testkit::AnimBuilder()
      .tree({.name = "rig",
             .sequences = {{.name = "walk", .frame_count = 8}},
             .nodes = {{.name = "root",
                        .translation = {0.0F, 1.0F, 0.0F},
                        .kind = 1,
                        .tracks = {testkit::AnimTrackFields::from(walk)}},
                       {.name = "tag", .translation = {7.0F, 8.0F, 9.0F}, .parent = 0},
                       {.name = "arm",
                        .translation = {0.0F, 2.0F, 0.0F},
                        .kind = 1,
                        .parent = 0,
                        .tracks = {testkit::AnimTrackFields::from(walk)}}}})
      .build();
}

// The callback is asked once per node in index order. A refused node keeps an empty slot, so
// positions in the result still match node indices.
TEST(PoseTree, PosesEveryAcceptedNode) {
  const std::vector<std::uint8_t> bytes = rig_bytes();
  const auto file = formats::animation::parse(bytes);
  ASSERT_TRUE(file.has_value()) << file.error().display();
  std::vector<std::size_t> asked;
  const auto posed = animation::pose_tree(*file, bytes, 0, 0, 4.0F, [&asked](std::size_t n) {
    asked.push_back(n);
    return n != 2;
  });
  ASSERT_TRUE(posed.has_value()) << posed.error();
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2}));
  ASSERT_EQ(posed->size(), 3U);
  ASSERT_TRUE((*posed)[0].has_value());
  EXPECT_EQ((*(*posed)[0])[12], 5.0F);  // base 0 + key 4's 5.0
  // The track has no y channel, so the pose adds 0 to the root's base of 1.0.
  EXPECT_EQ((*(*posed)[0])[13], 1.0F);
  Mat4 tag = kIdentity4;
  tag[12] = 7.0F;
  tag[13] = 8.0F;
  tag[14] = 9.0F;
  // The plain node gets just its own translation. The root's (5, 1, 0) is not added, so these
  // matrices are relative to the parent and must still be chained to place a node.
  EXPECT_EQ((*posed)[1], tag);
  EXPECT_FALSE((*posed)[2].has_value());

  // pose_tree_all returns plain matrices without empty slots, so node 2, refused above, is present
  // here.
  const auto all = animation::pose_tree_all(*file, bytes, 0, 0, 2.0F);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ((*all)[2][12], 3.0F);  // half way from 1.0 to 5.0
}

// The prefix tells which stage failed. The file has one tree and one sequence, so tree 1 and
// sequence 3 are out of range, while the negative time passes the lookups and fails in the
// sampler, whose own text follows "sample: ".
TEST(PoseTree, ErrorTexts) {
  const std::vector<std::uint8_t> bytes = rig_bytes();
  const auto file = formats::animation::parse(bytes);
  ASSERT_TRUE(file.has_value());
  const auto tree = animation::pose_tree_all(*file, bytes, 1, 0, 0.0F);
  EXPECT_EQ(tree, std::unexpected(std::string("tree index")));
  const auto sample = animation::pose_tree_all(*file, bytes, 0, 0, -1.0F);
  EXPECT_EQ(sample, std::unexpected(
                        std::string("sample: unsupported animation frame or interpolation gap")));
  const auto key = animation::pose_tree_all(*file, bytes, 0, 3, 1.0F);
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().rfind("key track: data at ", 0), 0U) << key.error();
}

}  // namespace
}  // namespace zef::core
