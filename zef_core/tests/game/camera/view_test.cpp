/*
 * Checks the camera's matrices and the projection of points through them. update_view derives the
 * viewport, projection, view matrix and their product world_to_screen from the eye, look, field of
 * view and window, and stores them in the view. project_point and unproject_point then work from
 * that stored state, so an update has to come first. Results are compared with hand-worked values
 * or with a separate computation in double precision, and the failure cases look at what was
 * already stored when the error came.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "reference.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/screen.hpp"
#include "zef/core/game/camera/view.hpp"

namespace zef::core {
namespace {

namespace ref = camera_ref;

// The look need not have unit length, because update_view normalises it in place.
CameraView placed_view(const Vec3& eye, const Vec3& look) {
  CameraView v;
  v.eye = eye;
  v.look = look;
  return v;
}

TEST(CameraView, DefaultViewportAndProjection) {
  CameraView view = placed_view({0, 0, 0}, {0, 0, 1});
  const Window window;
  ASSERT_EQ(camera::update_view(view, window), std::nullopt);
  // The centre is the sum of the two edges less the full size, halved, plus 2048: (0 + 640 - 640)
  // / 2 + 2048 = 2048 across. Down the screen, a height of 384 out of 448 gives (384 - 448) / 2 +
  // 2048 = 2016.
  EXPECT_EQ(view.viewport[12], 2048.0F);
  EXPECT_EQ(view.viewport[13], 2016.0F);
  EXPECT_EQ(view.viewport[14], 8388608.0F);
  EXPECT_EQ(view.viewport[15], 1.0F);
  EXPECT_EQ(view.viewport[0], 320.0F);
  EXPECT_EQ(view.viewport[5], 192.0F);
  // The first scale is 1 / tan(30 degrees) = 1.7320508, half of a 60 degree field. The second is
  // that times 640 / 384, negated because screen y grows downwards.
  EXPECT_NEAR(view.projection[0], 1.7320508F, 2e-6F);
  EXPECT_NEAR(view.projection[5], -2.8867512F, 4e-6F);
  EXPECT_EQ(view.projection[11], 1.0F);
}

TEST(CameraView, NegativeMarginsCountFromTheOtherSide) {
  CameraView view = placed_view({0, 0, 0}, {0, 0, 1});
  Window window;
  window.margin_left = -100.0F;   // left edge at 540
  window.margin_right = -600.0F;  // right edge at 600
  ASSERT_EQ(camera::update_view(view, window), std::nullopt);
  EXPECT_EQ(view.viewport[0], 30.0F);                        // (600 - 540) / 2
  // With these edges the centre is 250 to the right of 2048, at 2298.
  EXPECT_EQ(view.viewport[12], (540.0F + 600.0F - 640.0F) * 0.5F + 2048.0F);
}

TEST(CameraView, UpdateViewAgreesWithADoubleRecomputation) {
  struct Case {
    Vec3 eye;
    Vec3 look;
    float fov;
    float aspect;
  };
  const Case cases[] = {
      {{10.0F, 20.0F, -30.0F}, {0.3F, -0.4F, 0.8F}, 60.0F, 1.0F},
      {{-5.0F, 3.0F, 7.0F}, {-2.0F, -1.0F, -0.5F}, 45.0F, 1.25F},
      {{0.0F, 100.0F, 0.0F}, {0.01F, -1.0F, 0.2F}, 90.0F, 1.0F},
  };
  for (const Case& c : cases) {
    CameraView view = placed_view(c.eye, c.look);
    view.fov_degrees = c.fov;
    view.aspect_scale = c.aspect;
    Window window;
    window.margin_left = 16.0F;
    // The reference needs the view as it was given, since update_view overwrites the look with its
    // normalised form.
    const CameraView before = view;
    ASSERT_EQ(camera::update_view(view, window), std::nullopt);
    ref::expect_matrix_near(view.projection, ref::projection(before, window), "projection");
    ref::expect_matrix_near(view.viewport, ref::viewport(window), "viewport");
    ref::expect_matrix_near(view.view_matrix, ref::view_matrix(before, window), "view");
    ref::expect_matrix_near(view.world_to_screen, ref::world_to_screen(before, window),
                            "world_to_screen");

    // A world point in front of the eye, projected and brought back.
    const Vec3 p{c.eye[0] + 3.0F * c.look[0] + 1.0F, c.eye[1] + 3.0F * c.look[1] - 0.5F,
                 c.eye[2] + 3.0F * c.look[2]};
    const auto screen = camera::project_point(view, window, p);
    ASSERT_TRUE(screen.has_value()) << screen.error();
    // s is homogeneous: dividing by s[3] gives screen coordinates centred near 2048, which are
    // then shifted and scaled to a 512 x 384 picture. A point at 2048 across comes out at 512 /
    // 640 * 320 = 256.
    const ref::D4 s = ref::row_times({p[0], p[1], p[2], 1.0}, ref::world_to_screen(before, window));
    // Relative to the screen coordinates (about 2048) before the offset is taken off.
    ref::expect_near((*screen)[0], 512.0 / 640.0 * (320.0 + s[0] / s[3] - 2048.0), 2048, "x");
    ref::expect_near((*screen)[1], 384.0 / 448.0 * (s[1] / s[3] + 224.0 - 2048.0), 2048, "y");
    ref::expect_near((*screen)[2], s[3], 1, "depth");
    const auto back = camera::unproject_point(view, window, *screen);
    ASSERT_TRUE(back.has_value()) << back.error();
    for (std::size_t i = 0; i < 3; ++i) ref::expect_near((*back)[i], p[i], 100, "round trip");
  }
}

TEST(CameraView, NegativeZeroEyeAndRigidInverse) {
  CameraView view = placed_view({0.0F, -0.0F, -0.0F}, {0, 0, 1});
  ASSERT_EQ(camera::update_view(view, Window{}), std::nullopt);
  for (std::size_t i = 12; i < 15; ++i) {
    // The bits are compared because 0.0F == -0.0F holds, so an ordinary comparison would let a
    // negative zero through.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(view.view_matrix[i]), 0U) << i;
  }
  // A translation whose product sums to zero is stored as +0.0, not -0.0.
  const Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const auto inv = camera::rigid_inverse(m);
  ASSERT_TRUE(inv.has_value());
  EXPECT_EQ(std::bit_cast<std::uint32_t>((*inv)[12]), 0U);
}

TEST(CameraView, FailuresLeaveWhatWasStored) {
  // A zero look fails in the normalisation; the projection is already built.
  CameraView zero_look = placed_view({1, 2, 3}, {0, 0, 0});
  // The mark is set beforehand to show that a failed update does not clear it, even though the
  // viewport has been stored by then.
  zero_look.projection_dirty = 1;
  const auto err = camera::update_view(zero_look, Window{});
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(err->starts_with("numeric domain: UnsupportedNumericDomain at ")) << *err;
  EXPECT_EQ(zero_look.viewport[12], 2048.0F);
  EXPECT_EQ(zero_look.projection_dirty, 1);

  // A look along the world's up leaves a zero right vector; the look is stored normalised.
  CameraView upward = placed_view({0, 0, 0}, {0, 5, 0});
  EXPECT_TRUE(camera::update_view(upward, Window{}).has_value());
  EXPECT_EQ(upward.look[0], 0.0F);
  EXPECT_NEAR(upward.look[1], 1.0F, 1e-6F);

  CameraView no_fov = placed_view({0, 0, 0}, {0, 0, 1});
  // A zero field of view has a zero half-angle tangent, which cannot be inverted into a scale.
  no_fov.fov_degrees = 0.0F;
  EXPECT_TRUE(camera::update_view(no_fov, Window{}).has_value());
}

TEST(CameraView, ProjectAfterADirtyMarkUsesTheOldProduct) {
  CameraView view = placed_view({0, 0, -10}, {0, 0, 1});
  const Window window;
  ASSERT_EQ(camera::update_view(view, window), std::nullopt);
  const auto centre = camera::project_point(view, window, {0, 0, 0});
  ASSERT_TRUE(centre.has_value());
  EXPECT_EQ((*centre)[0], 256.0F);
  // The depth is the distance along the look, from z = -10 to z = 0.
  EXPECT_EQ((*centre)[2], 10.0F);

  // Moving the eye and marking the view dirty refreshes the orientation, but
  // the projection still goes through the last update's world_to_screen.
  const Mat4 old_product = view.world_to_screen;
  view.eye = {5, 0, -10};
  view.orientation_dirty = 1;
  view.projection_dirty = 1;
  const auto again = camera::project_point(view, window, {0, 0, 0});
  ASSERT_TRUE(again.has_value());
  // An eye 5 units to the side would move the point across the screen. The equal result shows that
  // the stored product was used.
  EXPECT_EQ(*again, *centre);
  EXPECT_EQ(view.orientation_dirty, 0);
  EXPECT_EQ(view.projection_dirty, 0);
  EXPECT_EQ(view.world_to_screen, old_product);
  // With the eye at x = 0 this entry was zero, so a non-zero value can only come from the new eye
  // position.
  EXPECT_NE(view.view_matrix[12], 0.0F);  // the orientation was rebuilt

  // A point in the eye's plane has no depth.
  EXPECT_FALSE(camera::project_point(view, window, {1, 0, -10}).has_value());
}

}  // namespace
}  // namespace zef::core
