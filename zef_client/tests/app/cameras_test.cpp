/*
 * Checks the projections behind the cameras and the set of camera, text and panel entities that
 * spawn_cameras queues. The perspective tests compare matrix entries or divided clip coordinates
 * with values worked out by hand, and the orthographic ones map corner points of the picture. The
 * spawn test applies the queued commands to an empty world, finds the entities by their marker
 * types and reads their components back. A window size of zero has to leave a projection as it
 * was.
 */
#include "zef/client/app/cameras.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zef/engine/query.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

// Does the perspective divide, clip xyz over w. A point in the camera's own plane would have w 0
// and no finite result, so the cases below stay at negative z, in front of the camera.
engine::Vec3 project(const engine::Mat4& m, engine::Vec3 view) {
  const engine::Vec4 clip = m * engine::Vec4(view, 1.0f);
  return engine::Vec3(clip) / clip.w;
}

TEST(ConsoleProjection, FromTheConfiguredFieldOfView) {
  const ConsoleProjection p = ConsoleProjection::from_fov(Presentation{}.camera_fov);
  // tx is half the view's width at distance 1, the tangent of half the angle. ty follows from the
  // 640 x 384 picture as 0.6 tx, so the configured angle is the horizontal one.
  EXPECT_FLOAT_EQ(p.tx, std::tan(Presentation{}.camera_fov * 0.5f));
  EXPECT_FLOAT_EQ(p.ty, p.tx * 384.0f / 640.0f);
  EXPECT_FLOAT_EQ(p.aspect, 640.0f / 384.0f);
  EXPECT_EQ(p.near, 1.0f);
  EXPECT_EQ(p.far(), 65536.0f);
  EXPECT_FALSE(p.follow_aspect);
}

TEST(ConsoleProjection, ReverseDepthWithoutAFarPlane) {
  ConsoleProjection p;
  p.tx = 0.5f;
  p.ty = 0.25f;
  const engine::Mat4 m = p.clip_from_view();
  struct Case {
    engine::Vec3 view;
    engine::Vec3 clip;
  };
  // Depth is 1 / distance here: 1 at the near plane, 0.25 at distance 4, falling towards 0 without
  // reaching it. In the third case x = 2 / (0.5 x 4) = 1 and y = 1 / (0.25 x 4) = 1, which is a
  // corner of the picture.
  for (const Case& c : {Case{{0, 0, -1}, {0, 0, 1}}, Case{{0, 0, -4}, {0, 0, 0.25f}},
                        Case{{2, 1, -4}, {1, 1, 0.25f}}, Case{{-1, 0, -2}, {-1, 0, 0.5f}}}) {
    const engine::Vec3 got = project(m, c.view);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[i], c.clip[i]) << c.view.z << " " << i;
  }
}

TEST(ConsoleProjection, FollowAspectTakesTheViewportsWidth) {
  struct Case {
    bool follow;
    float width, height;
    float x_scale;  // 1 / tx used
  };
  // ty 0.3: following a 16:9 viewport, tx = 16/9 x 0.3.
  for (const Case& c :
       {Case{false, 1280, 720, 1 / 0.5f}, Case{true, 1280, 720, 1 / (0.3f * 1280 / 720)},
        Case{true, 0, 720, 1 / (0.3f * 2.0f)}}) {
    // Without following, the set tx of 0.5 stands and the scale is 2, whatever the viewport. With
    // it, tx becomes aspect x ty, so the kept aspect of 2 gives 0.6 in the case of width 0.
    ConsoleProjection p;
    p.tx = 0.5f;
    p.ty = 0.3f;
    p.aspect = 2.0f;
    p.follow_aspect = c.follow;
    p.resize(c.width, c.height);  // a zero width keeps the aspect
    EXPECT_FLOAT_EQ(p.clip_from_view()[0][0], c.x_scale) << c.follow << " " << c.width;
  }
  // An aspect that is not a number must not spread into the matrix: the projection falls back to
  // its own tx, as if it did not follow.
  ConsoleProjection nan_aspect;
  nan_aspect.follow_aspect = true;
  nan_aspect.aspect = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(nan_aspect.clip_from_view()[0][0], 1.0f / nan_aspect.tx);
}

TEST(PixelOrthographic, OneUnitAPixelOfTheViewport) {
  PixelOrthographic p;
  p.resize(1920.0f, 1080.0f);
  p.resize(0.0f, 0.0f);  // a minimised window keeps the last size
  // Half of 1920 x 1080, so the point has to land on the picture's corner at (1, 1). Had the zero
  // size been taken over, the scale would be lost.
  const engine::Vec4 corner = p.clip_from_view() * engine::Vec4(960.0f, 540.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(corner.x, 1.0f);
  EXPECT_FLOAT_EQ(corner.y, 1.0f);
}

// The after-world texts stand at places of the 1280 x 896 default window,
// (-620, 430) and (0, -300) among them: in every window the whole of that
// layout stays inside the picture, at one scale in x and y, and the default
// window keeps one unit a pixel.
TEST(FrameOrthographic, TheDefaultLayoutStaysInsideEveryWindow) {
  const struct {
    // The list has windows wider in shape than 1280 x 896, such as 3000 x 400, and narrower ones,
    // such as 600 x 1000, so that the height limits the fit in some and the width in others.
    float width, height;
  } windows[] = {{640, 448}, {960, 540}, {1280, 720}, {1920, 1080}, {1280, 896},
                 {600, 1000}, {3000, 400}};
  for (const auto& w : windows) {
    FrameOrthographic p;
    p.resize(w.width, w.height);
    const engine::Mat4 m = p.clip_from_view();
    // The corners lie half the layout's width and height from the middle. The mapping is linear,
    // so with all four inside the picture everything between them is inside too.
    for (const float x : {-640.0f, 640.0f}) {
      for (const float y : {-448.0f, 448.0f}) {
        const engine::Vec4 corner = m * engine::Vec4(x, y, 0.0f, 1.0f);
        EXPECT_LE(std::abs(corner.x), 1.0f) << w.width << "x" << w.height;
        EXPECT_LE(std::abs(corner.y), 1.0f) << w.width << "x" << w.height;
      }
    }
    // width and height are the area shown, in units; over the window's pixels they give units a
    // pixel, which must agree in x and y or the texts would be stretched. For 1920 x 1080 the
    // height decides: it needs at least 896 / 1080, about 0.83, where the width would be content
    // with 0.67.
    EXPECT_NEAR(p.width / w.width, p.height / w.height, 0.005f) << w.width << "x" << w.height;
  }
  FrameOrthographic same;
  same.resize(1280.0f, 896.0f);
  EXPECT_FLOAT_EQ(same.width, 1280.0f);
  EXPECT_FLOAT_EQ(same.height, 896.0f);
  same.resize(0.0f, 0.0f);  // a minimised window keeps the last area
  EXPECT_FLOAT_EQ(same.width, 1280.0f);
}

TEST(SpawnCameras, QueuesTheCamerasAndBaseEntitiesInOrder) {
  engine::World world;
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  spawn_cameras(commands, Presentation{}, {0.035f, 0.04f, 0.05f, 1.0f});
  queue.apply(world);

  // Finds the one entity that carries a marker. The marker comes in as a value so that its type
  // can be deduced from the call. If none is found the count check has failed already, and a
  // default entity is returned so that front() is not called on an empty list.
  auto only = [&]<class Marker>(Marker) {
    std::vector<engine::Entity> found;
    for (auto [e] : world.query<engine::Entity, engine::With<Marker>>()) found.push_back(e);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? engine::Entity{} : found.front();
  };
  const engine::Entity panel = only(FrontPanel{});
  const engine::Entity follow = only(FollowCamera{});
  const engine::Entity after = only(AfterWorldCamera{});
  const engine::Entity hud = only(HudCamera{});
  const engine::Entity hud_text = only(Hud{});
  const engine::Entity banner = only(Banner{});
  const engine::Entity front = only(FrontText{});
  // The comparison of the entities stands for the order in which they were queued.
  EXPECT_TRUE(panel < follow && follow < after && after < hud && hud < hud_text &&
              hud_text < banner && banner < front);

  EXPECT_TRUE(world.has<FrontBackdrop>(panel));
  EXPECT_EQ(world.get<Sprite>(panel)->custom_size, (std::array<float, 2>{900, 290}));
  EXPECT_EQ(world.get<engine::Transform>(panel)->translation, engine::Vec3(0, -300, -1));

  EXPECT_EQ(world.get<engine::Camera>(follow)->order, 0);
  EXPECT_TRUE(world.get<engine::Camera>(follow)->three_d);
  EXPECT_EQ(world.get<engine::Camera>(follow)->clear_colour,
            (std::array<float, 4>{0.035f, 0.04f, 0.05f, 1.0f}));
  auto& projection = *world.get_mut<engine::Projection>(follow);
  // A null pointer here means that the entity has some other kind of projection; the test stops
  // before using it.
  ASSERT_NE(console_projection(projection), nullptr);
  EXPECT_EQ(console_projection(projection)->ty,
            ConsoleProjection::from_fov(Presentation{}.camera_fov).ty);

  const engine::Camera& after_cam = *world.get<engine::Camera>(after);
  EXPECT_EQ(after_cam.order, 1);
  // With a clear colour of its own this camera would wipe the picture that the follow camera, at
  // order 0, has drawn before it.
  EXPECT_FALSE(after_cam.clear_colour.has_value());
  EXPECT_FALSE(after_cam.three_d);
  // The texts' places are places of the default window, fitted to the frame.
  auto* fitted = std::get_if<std::shared_ptr<engine::CustomProjection>>(
      &world.get<engine::Projection>(after)->kind);
  ASSERT_NE(fitted, nullptr);
  // The projection is held through a pointer to its base type, so the cast tells whether it is the
  // kind that fits the layout to the window.
  EXPECT_NE(dynamic_cast<FrameOrthographic*>(fitted->get()), nullptr);
  const engine::Camera& hud_cam = *world.get<engine::Camera>(hud);
  EXPECT_EQ(hud_cam.order, 2);
  EXPECT_FALSE(hud_cam.three_d);
  EXPECT_EQ(*world.get<engine::RenderLayers>(hud), engine::RenderLayers::layer(1));
  auto* ortho = std::get_if<engine::FixedOrthographic>(&world.get<engine::Projection>(hud)->kind);
  ASSERT_NE(ortho, nullptr);
  EXPECT_EQ(ortho->width, 512.0f);
  EXPECT_EQ(ortho->height, 384.0f);
  const auto& pass = *world.get<client::render::DisplayToLinear>(hud);
  EXPECT_EQ(pass.enabled, 1.0f);
  EXPECT_EQ(pass.frame, (client::render::Vec4{0, 0, 1, 1}));
  EXPECT_EQ(pass.wide + pass.mean_level + pass.offset_x + pass.offset_y, 0.0f);

  EXPECT_EQ(world.get<Text>(hud_text)->anchor, (std::array<float, 2>{-0.5f, 0.5f}));
  EXPECT_EQ(world.get<engine::Transform>(hud_text)->translation, engine::Vec3(-620, 430, 0));
  EXPECT_EQ(world.get<Text>(banner)->size, 30.0f);
  EXPECT_EQ(world.get<Text>(front)->colour, (std::array<float, 4>{1.0f, 0.95f, 0.7f, 1.0f}));
  EXPECT_EQ(world.get<Text>(front)->align, client::render::TextAlign::Centre);
  // The front end's text and its panel are drawn over the HUD's pictures.
  const engine::Entity front_camera = only(FrontTextCamera{});
  EXPECT_GT(world.get<engine::Camera>(front_camera)->order, hud_cam.order);
  EXPECT_FALSE(world.get<engine::Camera>(front_camera)->clear_colour.has_value());
  // Camera, text and panel have to share this layer, as a camera draws what lies on its own
  // layers.
  for (const engine::Entity e : {front_camera, front, panel}) {
    EXPECT_EQ(*world.get<engine::RenderLayers>(e), engine::RenderLayers::layer(kFrontTextLayer));
  }
}

}  // namespace
}  // namespace zef::play
