/*
 * Drives camera::clip_player_move with a camera that has one side plane, so each outcome can be
 * worked out by hand. The call takes the movement by reference and rewrites it, while its return
 * value carries a code and whether the move slid along the plane. A MoveTest callback stands in
 * for world collision, and the tests make it allow, block or fail the slide. In these cases code 1
 * means the plane did not matter and code 5 that it did.
 */
#include <gtest/gtest.h>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/clip.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core {
namespace {

namespace cf = cam_field;

// A camera at the origin looking along +z (focus 10 ahead, preferred
// distance 10) with one side plane: x = z (normal (1, 0, -1)) in slot `slot`;
// the other slots are zero and never test positive.
CamRecord cam_with_plane(std::size_t slot) {
  // A point is outside when its dot product with the normal is positive: (30, 0, 20) gives 10, (0,
  // 0, 20) gives -20.
  CamRecord cam;
  record::write_vec3(cam, cf::kFocus, {0, 0, 10});
  record::write_vec3(cam, cf::kDirection, {0, 0, 1});
  cam.set_f32(cf::kPreferredDistance, 10.0F);
  record::write_vec3(cam, cf::kPlanes + slot * cf::kPlaneStride, {1, 0, -1});
  return cam;
}

// The two positions are set apart because the plane slot decides which of them is tested.
PlayerRecord player_at(const Vec3& translation, const Vec3& centre) {
  PlayerRecord p;
  record::write_vec3(p, player_field::kTranslation, translation);
  record::write_vec3(p, player_field::kCentre, centre);
  return p;
}

camera::MoveTest never_blocked() {
  return [](const Vec3&, const Vec3&) -> std::expected<bool, std::string> { return false; };
}

// From (19, 0, 20) the plane value is -1. Moving by (3, 2, 0) raises it to 2, which crosses, so
// without sliding the whole movement becomes zero. With sliding, (2, 2, 0) is projected on the
// direction (1, 0, 1) and leaves (1, 0, 1). A blocked slide also ends at zero but still reports
// `slid`. A player already outside keeps a movement that leads back in, though the code is 5.
TEST(ClipPlayerMove, CodesSlidesAndBlocks) {
  CameraState state;
  state.consts.cam_epsilon = 0.1F;
  struct Case {
    const char* name;
    Vec3 position;
    Vec3 movement;
    bool slide;
    bool blocked;
    std::int32_t code;
    bool slid;
    Vec3 result;
  };
  const Case cases[] = {
      {"inside", {0, 0, 20}, {1, 2, 1}, true, false, 1, false, {1, 2, 1}},
      {"outside moving in", {30, 0, 20}, {-1, 2, 0}, true, false, 5, false, {-1, 2, 0}},
      {"stopped", {19, 0, 20}, {3, 2, 0}, false, false, 5, false, {0, 0, 0}},
      // Along the plane: keeps the part along it, loses y.
      {"slides", {19, 0, 20}, {2, 2, 0}, true, false, 5, true, {1, 0, 1}},
      {"slide blocked", {19, 0, 20}, {2, 2, 0}, true, true, 5, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const CamRecord cam = cam_with_plane(0);
    const PlayerRecord p = player_at(c.position, c.position);
    // A fresh copy for each case, since the call overwrites it.
    Vec3 movement = c.movement;
    const bool blocked = c.blocked;
    const camera::MoveTest test =
        [blocked](const Vec3&, const Vec3&) -> std::expected<bool, std::string> { return blocked; };
    auto r = camera::clip_player_move(state, cam, p, movement, c.slide, test);
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(r->code, c.code) << c.name;
    EXPECT_EQ(r->slid, c.slid) << c.name;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(movement[i], c.result[i], 1e-5F) << c.name;
  }
}

TEST(ClipPlayerMove, ALeftoverAcrossThePlaneIsCancelled) {
  CameraState state;
  state.consts.cam_epsilon = 0.1F;
  const CamRecord cam = cam_with_plane(0);
  const PlayerRecord p = player_at({19, 0, 20}, {19, 0, 20});
  Vec3 movement{2, 0, 0};
  // The move test moves nothing back: a blocked-free slide stays along the
  // plane; an epsilon of 0 leaves no tolerance for rounding across it.
  state.consts.cam_epsilon = 0.0F;
  // The first call works on a copy so that `movement` is still (2, 0, 0) for the second call.
  Vec3 tilted = movement;
  CamRecord skew = cam;
  record::write_vec3(skew, cf::kPlanes, {1, 0, -1.0001F});
  auto r = camera::clip_player_move(state, skew, p, tilted, true, never_blocked());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(tilted, (Vec3{0, 0, 0}));
  // With the tolerance back and the even plane, the same start and movement must survive as a
  // slide.
  state.consts.cam_epsilon = 0.1F;
  r = camera::clip_player_move(state, cam, p, movement, true, never_blocked());
  ASSERT_TRUE(r.has_value());
  EXPECT_NE(movement, (Vec3{0, 0, 0}));
}

// Each case puts one position at plane value 10 and the other at -20, so the code tells which one
// was read: slot 0 follows the centre, slot 3 the translation. The movement points inward.
TEST(ClipPlayerMove, PlaneThreeTestsTheTranslationTheOthersTheCentre) {
  CameraState state;
  struct Case {
    std::size_t slot;
    Vec3 translation;
    Vec3 centre;
    std::int32_t code;
  };
  const Case cases[] = {{0, {30, 0, 20}, {0, 0, 20}, 1},
                        {0, {0, 0, 20}, {30, 0, 20}, 5},
                        {3, {30, 0, 20}, {0, 0, 20}, 5},
                        {3, {0, 0, 20}, {30, 0, 20}, 1}};
  for (const Case& c : cases) {
    Vec3 movement{-1, 0, 0};
    auto r =
        camera::clip_player_move(state, cam_with_plane(c.slot), player_at(c.translation, c.centre),
                                 movement, false, never_blocked());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->code, c.code) << c.slot;
  }
}

TEST(ClipPlayerMove, MoveTestErrorsPassThrough) {
  CameraState state;
  // Going from x = 19 to 21 at z = 20 crosses the plane, and with sliding on this brings the move
  // test into play. Its error must come back unchanged.
  Vec3 movement{2, 0, 0};
  const camera::MoveTest failing = [](const Vec3&,
                                      const Vec3&) -> std::expected<bool, std::string> {
    return std::unexpected("sweep failed");
  };
  auto r = camera::clip_player_move(state, cam_with_plane(0), player_at({19, 0, 20}, {19, 0, 20}),
                                    movement, true, failing);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "sweep failed");
}

}  // namespace
}  // namespace zef::core
