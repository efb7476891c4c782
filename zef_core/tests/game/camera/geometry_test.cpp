/*
 * Checks the small geometry helpers under the camera: angle wrapping, flat vector operations, the
 * box around the players and the distance of a point to the view cone. Expected values are either
 * exact floats, computed with the same console arithmetic as the code, or double-precision results
 * compared with a tolerance. Bad numeric input must come back as an error instead of a value.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "reference.hpp"
#include "zef/core/game/camera/geometry.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {
namespace {

namespace ref = camera_ref;

// The bit patterns pin the exact floats, and the second differs from the first by one in the
// exponent, so it is exactly twice as large.
constexpr float kPi = std::bit_cast<float>(0x40490FDBU);
constexpr float kTwoPi = std::bit_cast<float>(0x40C90FDBU);

// Expected sums go through the console addition so that their rounding matches the tested code.
// The result is dereferenced unchecked, so pass only finite operands.
float add(float a, float b) { return *ps2fpu::add(a, b); }

// The wrapped range excludes -pi and includes pi, which is why -pi becomes pi. A single turn is
// taken off: 10 - 6.283 = 3.717 is still above 3.1416.
TEST(CameraAngles, FixAndFlip) {
  const std::pair<float, float> fixes[] = {
      {4.0F, add(4.0F, -kTwoPi)}, {-kPi, kPi}, {kPi, kPi}, {0.5F, 0.5F},
      {10.0F, add(10.0F, -kTwoPi)}};  // one step only: still above pi
  for (const auto& [in, out] : fixes) EXPECT_EQ(*camera::fix_angle(in), out) << in;
  EXPECT_GT(*camera::fix_angle(10.0F), kPi);

  EXPECT_EQ(*camera::flip_angle(0.0F), kPi);
  // 1 + pi = 4.14 passes pi, so one turn comes off and leaves -2.14. The two additions keep this
  // order because each one rounds.
  EXPECT_EQ(*camera::flip_angle(1.0F), add(add(1.0F, kPi), -kTwoPi));
  EXPECT_FALSE(camera::fix_angle(INFINITY).has_value());
}

TEST(CameraAngles, YawPitchOf) {
  EXPECT_EQ(*camera::yaw_pitch_of({0, 0, 1}), (std::pair{0.0F, 0.0F}));
  // Yaw is measured from +z towards +x, giving a quarter turn here. The flat length and the drop
  // are both 1, so the pitch is minus an eighth of a turn.
  const auto [yaw, pitch] = *camera::yaw_pitch_of({1, -1, 0});
  EXPECT_NEAR(yaw, M_PI / 2, 1e-6);
  EXPECT_NEAR(pitch, -M_PI / 4, 1e-6);
  EXPECT_FALSE(camera::yaw_pitch_of({NAN, 0, 1}).has_value());
}

TEST(CameraVectors, FlatNormalisersAndDistances) {
  // A vertical vector has no flat length. Both helpers then return 0 and leave a zero vector
  // instead of dividing by zero.
  Vec3 up{0, 5, 0};
  EXPECT_EQ(*camera::flatten_normalize(up), 0.0F);
  EXPECT_EQ(up, (Vec3{0, 0, 0}));
  Vec3 up2{0, 5, 0};
  EXPECT_EQ(*camera::normalize_flat(up2), 0.0F);
  EXPECT_EQ(up2, (Vec3{0, 0, 0}));

  Vec3 v{3, 7, 4};
  EXPECT_EQ(*camera::normalize_flat(v), 5.0F);
  EXPECT_NEAR(v[0], 0.6F, 1e-7F);
  EXPECT_EQ(v[1], 0.0F);
  Vec3 bad{INFINITY, 0, 1};
  EXPECT_FALSE(camera::flatten_normalize(bad).has_value());
  EXPECT_TRUE(std::isinf(bad[0]));  // nothing written on failure

  // Height is ignored: the flat offsets 3 and 4 give 5 although the heights differ by 18.
  EXPECT_EQ(*camera::flat_distance({1, 9, 1}, {4, -9, 5}), 5.0F);
  EXPECT_EQ(*camera::vec_length({2, 3, 6}), 7.0F);
  EXPECT_EQ(*camera::vec_sub({1, 2, 3}, {3, 2, 1}), (Vec3{-2, 0, 2}));
  // The point first widens the box to (0, 0, -2) and (4, 2, 2), and the centre is taken after
  // that.
  EXPECT_EQ(*camera::box_centre_with({0, 0, 0}, {2, 2, 2}, {4, 1, -2}), (Vec3{2, 1, 0}));
}

PlayerRecord player(std::int32_t state, const Vec3& pos) {
  PlayerRecord p;
  p.set_i32(252, state);
  record::write_vec3(p, 96, pos);
  return p;
}

// Only play state 1 counts here, so the rows with states 0 and 4 do not stretch the box. The flag
// 0x20 makes row 3 use the position at 240; its ordinary one, the origin, would have widened the
// box.
TEST(PlayerAvgPos, BoxOfThePlayersInPlay) {
  CameraState s;
  s.bounds = {-1, -1, -1, 1, 1, 1};
  std::array<PlayerRecord, 4> players{player(0, {9, 9, 9}), player(1, {3, 4, 5}),
                                      player(4, {7, 7, 7}), player(1, {0, 0, 0})};
  players[3].set_u8(2364, 0x20);
  record::write_vec3(players[3], 240, {3, 4, 5});  // the alternative position
  const auto box = camera::GetPlayerAvgPos(players, 1, s);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->centre, (Vec3{3, 4, 5}));
  EXPECT_EQ(box->min, (Vec3{3, 4, 5}));
  EXPECT_EQ(box->max, (Vec3{3, 4, 5}));
  // With 2 as the argument the same centre is clamped to the bounds, so (3, 4, 5) becomes (1, 1,
  // 1).
  EXPECT_EQ(camera::GetPlayerAvgPos(players, 2, s)->centre, (Vec3{1, 1, 1}));

  const std::array<PlayerRecord, 4> none{player(0, {}), player(2, {}), player(4, {}), player(3, {})};
  const auto missing = camera::GetPlayerAvgPos(none, 1, s);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), camera::kNoPlayerInPlay);
}

// The margin is the smallest signed distance to the near plane and four side planes, less the
// radius. For (5, 3, 9) the offset from the eye becomes x = -0.4, y = 1, z = 7.2 in camera axes.
// The last term is smallest: (7.2 x 0.4 - 1) x 0.93 - 0.25 = 1.498.
TEST(FrustumMargin, AgreesWithADoubleRecomputation) {
  CamRecord cam;
  const Vec3 right{0.8F, 0.0F, -0.6F};
  const Vec3 up{0.0F, 1.0F, 0.0F};
  const Vec3 forward{0.6F, 0.0F, 0.8F};
  const Vec3 eye{1.0F, 2.0F, 3.0F};
  record::write_vec3(cam, cam_field::kRight, right);
  record::write_vec3(cam, cam_field::kUp, up);
  record::write_vec3(cam, cam_field::kForward, forward);
  record::write_vec3(cam, cam_field::kEye, eye);
  const camera::ViewCone cone{.tan_h = 0.5F, .tan_v = 0.4F, .cos_h = 0.9F, .cos_v = 0.93F,
                              .near = 1.0F};
  const Vec3 points[] = {{5, 3, 9}, {-4, 2, 5}, {1, 9, 6}, {1, 2, 3.2F}, {20, -3, 10}};
  for (const Vec3& p : points) {
    const ref::D3 rel{p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
    const double x = ref::dot(rel, ref::widen(right));
    const double y = ref::dot(rel, ref::widen(up));
    const double z = ref::dot(rel, ref::widen(forward));
    const double m = 0.25;
    const double want = std::min({z - 1.0 - m, (z * 0.5 + x) * 0.9 - m, (z * 0.5 - x) * 0.9 - m,
                                  (z * 0.4 + y) * 0.93 - m, (z * 0.4 - y) * 0.93 - m});
    const auto got = camera::frustum_margin(cam, cone, 0.25F, p);
    ASSERT_TRUE(got.has_value());
    ref::expect_near(*got, want, 10.0, "margin");
  }

  const std::array<PlayerRecord, 4> nobody{};
  // With nobody in play the huge value remains, so a caller taking a minimum is not constrained by
  // it.
  EXPECT_EQ(*camera::players_frustum_margin(cam, cone, nobody), 1e20F);
  std::array<PlayerRecord, 4> one{player(1, {5, 3, 5}), {}, {}, {}};
  // The vector at 2144 is added to the position, (5, 3, 5) + (0, 0, 4), and the float at 2092
  // serves as the radius. The result must therefore equal the margin of the point (5, 3, 9).
  record::write_vec3(one[0], 2144, {0, 0, 4});
  one[0].set_f32(2092, 0.25F);
  EXPECT_EQ(*camera::players_frustum_margin(cam, cone, one),
            *camera::frustum_margin(cam, cone, 0.25F, {5, 3, 9}));
}

}  // namespace
}  // namespace zef::core
