/*
 * Checks the path from camera settings to the matrices and viewport of a view. Two tests call the
 * projection and viewport_in directly with numbers worked out by hand. The last builds an App with
 * the transform, visibility and camera plugins, spawns a window and two cameras, runs one update
 * and reads the resulting CameraView and View components.
 */
#include "zef/engine/render/camera.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "zef/engine/platform/window.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;

Vec3 project(const Mat4& clip_from_view, Vec3 view) {
  const Vec4 clip = clip_from_view * Vec4(view, 1.0f);
  return Vec3(clip) / clip.w;
}

TEST(FixedOrthographic, MapsTheAreaOntoClipSpaceWithReverseDepth) {
  const FixedOrthographic ortho{512.0f, 384.0f, -1000.0f, 1000.0f};
  const Mat4 m = ortho.clip_from_view();
  struct Case {
    Vec3 view;
    Vec3 clip;
  };
  // Half of 512 by 384 is 256 by 192, so that corner lands on (1, 1). Depth is reversed: view z
  // 1000 gives 1, 0 gives 0.5 and -1000 gives 0.
  for (const Case& c : {Case{{256, 192, 0}, {1, 1, 0.5f}}, Case{{-256, -192, 0}, {-1, -1, 0.5f}},
                        Case{{0, 0, 1000}, {0, 0, 1}}, Case{{0, 0, -1000}, {0, 0, 0}}}) {
    const Vec3 got = project(m, c.view);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[i], c.clip[i]) << c.view.x << " " << i;
  }
}

TEST(CameraViewport, ClippedToTheTarget) {
  Camera camera;
  EXPECT_EQ(camera::viewport_in(camera, 100, 50), (ViewportRect{0, 0, 100, 50}));
  camera.viewport = ViewportRect{80, 40, 50, 50};
  EXPECT_EQ(camera::viewport_in(camera, 100, 50), (ViewportRect{80, 40, 20, 10}));
  // Starts right of the target: x is pulled back to 100 and the width becomes 0, while the height
  // of 5 still fits.
  camera.viewport = ViewportRect{200, 10, 5, 5};
  EXPECT_EQ(camera::viewport_in(camera, 100, 50), (ViewportRect{100, 10, 0, 5}));
}

class Recording : public CustomProjection {
 public:
  Mat4 clip_from_view() const override { return Mat4(2.0f); }
  float far() const override { return 7.0f; }
  void resize(float w, float h) override {
    width = w;
    height = h;
  }
  float width = 0.0f, height = 0.0f;
};

TEST(CameraUpdate, WritesTheViewFromTheWindowAndTheTransform) {
  App app;
  app.add_plugin(TransformPlugin());
  app.add_plugin(VisibilityPlugin());
  app.add_plugin(CameraPlugin());
  Window window;
  window.width = 100;
  window.height = 50;
  window.scale_factor = 2.0f;
  app.world().spawn(window, PrimaryWindow{});
  // The test keeps a share of the projection so it can read after the update what resize was
  // given: the viewport's 30 by 40, not the target's 200 by 100.
  auto projection = std::make_shared<Recording>();
  Camera with_viewport;
  with_viewport.viewport = ViewportRect{10, 20, 30, 40};
  const Entity cam = app.world().spawn(with_viewport, Projection{projection},
                                       Transform::from_translation(Vec3(1, 2, 3)));
  Camera no_target;
  no_target.target = ImageTarget{};
  const Entity lost = app.world().spawn(no_target, Projection{}, Transform{});
  app.update(16ms);

  const CameraView* view = app.world().get<CameraView>(cam);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->target_width, 200u);
  EXPECT_EQ(view->target_height, 100u);
  EXPECT_EQ(view->viewport, (ViewportRect{10, 20, 30, 40}));
  EXPECT_EQ(projection->width, 30.0f);
  EXPECT_EQ(projection->height, 40.0f);
  EXPECT_EQ(view->position, Vec3(1, 2, 3));
  EXPECT_EQ(Vec3(view->view_from_world * Vec4(1, 2, 3, 1)), Vec3(0));
  EXPECT_EQ(view->clip_from_world, Mat4(2.0f) * view->view_from_world);
  EXPECT_TRUE(app.world().get<View>(cam)->active);
  // A target without an image has no size: its view is off.
  EXPECT_FALSE(app.world().get<View>(lost)->active);
}

}  // namespace
}  // namespace zef::engine
