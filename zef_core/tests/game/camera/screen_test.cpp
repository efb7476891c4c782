/*
 * Checks the step between world and screen: projecting a point, finding the centre of the players
 * and building the side planes of the view. Projection depends on stored state, so pose rows and
 * both view angles must be set before get_screen_pos is called. The players' centre is a box
 * centre clamped to the level's bounds, with an argument choosing which positions count and in
 * which space. The planes are compared with a double-precision construction from the corners of
 * the view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "reference.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/pose.hpp"
#include "zef/core/game/camera/screen.hpp"

namespace zef::core {
namespace {

namespace ref = camera_ref;

// These are byte offsets into the player record. The position at 96, which the average-position
// tests use as the main one, is the second position here.
constexpr std::size_t kPosition = 80;
constexpr std::size_t kSecondPosition = 96;
constexpr std::size_t kPlayState = 252;
constexpr std::size_t kFlags = 2364;

PlayerRecord player(std::int32_t state, const Vec3& pos, const Vec3& second = {}) {
  PlayerRecord p;
  p.set_i32(kPlayState, state);
  record::write_vec3(p, kPosition, pos);
  record::write_vec3(p, kSecondPosition, second);
  return p;
}

// Bounds this wide keep the clamp from hiding which players were counted.
CameraState wide_bounds() {
  CameraState s;
  s.bounds = {-1000, -1000, -1000, 1000, 1000, 1000};
  return s;
}

// Coordinates are cut towards zero, so -12.9 gives -12 and not -13. They are limited to 32767
// either way, and NaN becomes 0.
TEST(ScreenCut, WholeCoordinates) {
  const std::pair<float, float> cases[] = {
      {40000.3F, 32767.0F}, {-40000.0F, -32767.0F}, {12.9F, 12.0F},
      {-12.9F, -12.0F},     {NAN, 0.0F},            {-32767.5F, -32767.0F}};
  for (const auto& [in, out] : cases) EXPECT_EQ(camera::whole_screen_coordinate(in), out) << in;
}

TEST(ScreenPos, NeedsAPoseAndViewAngles) {
  CameraState s;
  auto r = camera::get_screen_pos(s, {0, 0, 0});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), camera::kScreenPosBeforePose);  // even with both angles zero

  s.pose_rows = PoseRows{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0, 0, 0}};
  // Only the horizontal angle is set. The vertical one is still zero, and that alone is enough for
  // the error.
  s.view.fov_h = 1.0F;
  r = camera::get_screen_pos(s, {0, 0, 0});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), camera::kScreenPosBeforeAngles);
}

TEST(ScreenPos, CentreSidesAndNearPoints) {
  CameraState s;
  s.pose_rows = PoseRows{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -10}};
  ASSERT_EQ(camera::set_fov(s, std::numbers::pi_v<float> / 2.0F), std::nullopt);
  auto centre = camera::get_screen_pos(s, {0, 0, 0});
  ASSERT_TRUE(centre.has_value());
  // The origin lies straight ahead, so it lands at the middle of the margins checked below: (0 +
  // 640) / 2 and (448 + 64) / 2.
  EXPECT_EQ(*centre, (std::array<float, 2>{320.0F, 256.0F}));
  // 90 degrees across: a point at x = depth lands on the right edge.
  auto edge = camera::get_screen_pos(s, {10, 0, 0});
  ASSERT_TRUE(edge.has_value());
  EXPECT_NEAR((*edge)[0], 640.0F, 1.0F);
  // Behind the eye: placed as if at depth 3.
  auto behind = camera::get_screen_pos(s, {30, 0, -20});
  ASSERT_TRUE(behind.has_value());
  // The real depth is -10, which would mirror the point to the wrong side. At depth 3 the ratio is
  // 30 / 3 = 10, so x lands 10 half-widths right of the centre, at 3520.
  EXPECT_NEAR((*behind)[0], 320.0F + 10.0F * 320.0F, 2.0F);
}

TEST(ScreenMargins, Defaults) {
  const auto m = camera::screen_margins(CameraState{});
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, (std::array<std::int32_t, 4>{0, 640, 448, 64}));
}

// States 1 and 4 count here, while state 2 and the player flagged 0x20 are left out. The box from
// (2, 0, 0) to (6, 2, 4) has its centre at (4, 1, 2).
TEST(PlayersCentre, WhoCountsAndTheClamp) {
  CameraState s = wide_bounds();
  std::array<PlayerRecord, 4> players{player(1, {2, 0, 4}), player(4, {6, 2, 0}),
                                      player(2, {500, 500, 500}), player(1, {-500, 0, 0})};
  players[3].set_u8(kFlags, 0x20);
  auto c = camera::players_centre(s, players, 2);
  ASSERT_TRUE(c.has_value());
  EXPECT_TRUE(c->found);
  EXPECT_EQ(c->centre, (Vec3{4, 1, 2}));

  // Second positions widen the same box (player 1's is the origin).
  players[0] = player(1, {2, 0, 4}, {10, 0, 4});
  c = camera::players_centre(s, players, 6);
  ASSERT_TRUE(c.has_value());
  // The second positions stretch x to the range 0 to 10, which moves its centre from 4 to 5.
  EXPECT_EQ(c->centre, (Vec3{5, 1, 2}));

  s.bounds = {5, 5, 5, 9, 9, 9};
  c = camera::players_centre(s, players, 2);
  // The unclamped centre (4, 1, 2) lies below the lower bound on every axis.
  EXPECT_EQ(c->centre, (Vec3{5, 5, 5}));

  // Nobody in play: the empty box's centre, clamped, not found.
  std::array<PlayerRecord, 4> out{player(0, {1, 1, 1}), player(2, {}), player(3, {}), player(0, {})};
  s.bounds = {1, -5, -5, 5, 5, 5};
  c = camera::players_centre(s, out, 2);
  ASSERT_TRUE(c.has_value());
  EXPECT_FALSE(c->found);
  EXPECT_EQ(c->centre, (Vec3{1, 0, 0}));
}

TEST(PlayersCentre, ScreenSpaceComesBackToTheWorld) {
  CameraState s = wide_bounds();
  s.view.eye = {0, 5, -20};
  s.view.look = {0, -0.2F, 1};
  // The view must be brought up to date first, because the trip to the screen and back uses what
  // is derived from eye and look.
  ASSERT_EQ(camera::update_view(s.view, s.window), std::nullopt);
  // With one player the box is a single point, so the way back must return that player's position.
  // The view line passes 1 above the origin (5 - 0.2 x 20), so the point is off the centre of the
  // screen.
  const std::array<PlayerRecord, 4> players{player(1, {0, 0, 0}), player(0, {}), player(0, {}),
                                            player(0, {})};
  const auto c = camera::players_centre(s, players, 3);
  ASSERT_TRUE(c.has_value()) << c.error();
  EXPECT_TRUE(c->found);
  for (float v : c->centre) EXPECT_NEAR(v, 0.0F, 1e-3F);
}

TEST(FrustumPlanes, AgreeWithADoubleRecomputation) {
  CameraState s;
  s.view.fov_h = 1.1F;
  s.view.fov_v = 0.8F;
  const float yaw = 0.7F;
  // The direction has length 0.985 and is passed as it is. The reference corners use the same
  // unnormalised vector, so the plane sizes can be compared as well as their directions.
  const Vec3 o{std::sin(0.7F) * 0.9F, -0.4F, std::cos(0.7F) * 0.9F};
  const auto planes = camera::frustum_planes(s, yaw, o);
  ASSERT_TRUE(planes.has_value()) << planes.error();

  // The double corners: o ± tan(h/2)·v ± tan(v/2)·(o x v), v = (-1, 0, 0) turned by -yaw.
  const double cy = std::cos(-0.7);
  const double sy = std::sin(-0.7);
  const ref::D3 v{-cy, 0.0, -sy};
  const ref::D3 od = ref::widen(o);
  const ref::D3 sv = ref::cross(od, v);
  const double tx = std::tan(0.55);
  const double ty = std::tan(0.4);
  auto corner = [&](double a, double b) {
    return ref::D3{od[0] + a * tx * v[0] + b * ty * sv[0], od[1] + a * tx * v[1] + b * ty * sv[1],
                   od[2] + a * tx * v[2] + b * ty * sv[2]};
  };
  const ref::D3 c1 = corner(1, 1), c2 = corner(-1, 1), c3 = corner(1, -1), c4 = corner(-1, -1);
  // Each plane passes through the eye and two neighbouring corners. The order of the factors sets
  // the side the normal points to, and swapping them would break the sign check in the loop.
  const ref::D3 want[4] = {ref::cross(c2, c1), ref::cross(c1, c3), ref::cross(c4, c2),
                           ref::cross(c3, c4)};
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t i = 0; i < 3; ++i) {
      ref::expect_near((*planes)[k][i], want[k][i], 1.0,
                       "plane " + std::to_string(k) + " axis " + std::to_string(i));
    }
    // Every side plane faces away from the view direction's inside.
    EXPECT_LT(ref::dot(ref::widen((*planes)[k]), od), 0.0) << k;
  }
}

}  // namespace
}  // namespace zef::core
