/*
 * Checks how the console's 640:448 picture is placed in a window of another shape, and when the
 * view may spread to the window's sides. fit_frame and view_height are tested as plain functions;
 * the other tests run the fit_views system on a PresentWorld, change its resources or window, and
 * read back the follow camera's viewport, the HUD area and the display pass. Widescreen sets two
 * conditions for a wide view, being in a level and having the setting on.
 */
#include "zef/client/present/view_fit.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "present_fixture.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using test::PresentWorld;

// 1080 rows allow 1080 x 640 / 448 = 1542.9, so 1543 columns; the 377 left over are halved and
// rounded down to 188. A taller shape is limited by its width: 1280 x 448 / 640 = 896 rows, with
// (1024 - 896) / 2 = 64 above.
TEST(FitFrame, LargestConsoleRectangleCentred) {
  struct Case {
    std::uint32_t w, h;
    Frame frame;
  };
  const Case cases[] = {
      {1280, 896, {0, 0, 1280, 896}},  // exactly 640:448
      {1920, 1080, {188, 0, 1543, 1080}},
      {1280, 1024, {0, 64, 1280, 896}},
      {0, 0, {0, 0, 1, 1}},  // minimised
      {640, 600, {0, 76, 640, 448}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_frame(c.w, c.h), c.frame) << c.w << " x " << c.h;
  }
}

// The height is the frame's share of the rows left after both margins: (448 - 0 - 64) / 448 x 896
// = 768. A negative margin enlarges it, 896 / 448 x 1080 = 2160, and 448 - 500 falls below zero
// and is held at 1.
TEST(ViewHeight, CameraRowsOrTheConsoleDefault) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::optional<ViewRows> rows;
    std::uint32_t frame_height;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {std::nullopt, 1080, 926},  // round(1080 x 384 / 448)
      {ViewRows{448, 0.0f, 64.0f}, 896, 768},
      {ViewRows{448, 32.0f, 32.0f}, 1080, 926},
      {ViewRows{448, 0.0f, 0.0f}, 1080, 1080},
      {ViewRows{0, 0.0f, 64.0f}, 1080, 926},       // A = 0: the default
      {ViewRows{-448, 0.0f, 64.0f}, 1080, 926},    // A < 0: the default
      {ViewRows{448, kNaN, 64.0f}, 1080, 926},     // not finite: the default
      {ViewRows{448, -448.0f, 0.0f}, 1080, 2160},  // past the frame: not capped
      {ViewRows{448, 500.0f, 0.0f}, 1080, 1},      // negative: at least one row
      {std::nullopt, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view_height(c.rows, c.frame_height), c.expected)
        << (c.rows ? c.rows->height : -1) << " " << c.frame_height;
  }
}

struct Widescreen : PresentWorld {
  Widescreen() {
    world.resource_mut<InLevel>().value = true;
    world.resource_mut<client::Settings>().widescreen = true;
  }
};

TEST(FitViews, WidescreenDuringPlayReachesTheWindowSides) {
  Widescreen f;
  f.run(&fit_views);
  EXPECT_EQ(f.camera(f.follow).viewport, (engine::ViewportRect{0, 0, 1920, 926}));
  EXPECT_TRUE(f.console().follow_aspect);
  // The frame's 1543 pixels stand for 512 HUD units, so at the same scale the window's 1920 are
  // about 637.
  const float wide_units = 512.0f * 1920.0f / 1543.0f;
  EXPECT_EQ(f.world.resource<HudWidth>().width, wide_units);
  EXPECT_EQ(f.hud_area().width, wide_units);
  EXPECT_EQ(f.hud_area().height, 384.0f);
  EXPECT_EQ(f.pass().wide, 1.0f);
  // The rectangle stays the frame.
  EXPECT_EQ(f.pass().frame,
            (client::render::Vec4{188.0f / 1920.0f, 0.0f, 1543.0f / 1920.0f, 1.0f}));
}

// Each case first reaches the wide view and then makes its change, so a pass shows that fit_views
// undoes the wide state rather than never entering it.
TEST(FitViews, ScreensThatReturnTheViewToTheFrame) {
  struct Case {
    const char* name;
    void (*set)(PresentWorld&);
  };
  const Case cases[] = {
      {"shop", [](PresentWorld& f) { f.world.resource_mut<PlayState>().shop = 3; }},
      {"map",
       [](PresentWorld& f) {
         f.world.resource_mut<PlayState>().level_map = LevelMap{.screen = {}, .level = 2};
       }},
      {"select", [](PresentWorld& f) { f.world.resource_mut<PlayState>().select.emplace(); }},
      {"visible movie",
       [](PresentWorld& f) { f.world.spawn(MovieQuad{}, engine::Visibility::kVisible); }},
      {"inventory menu",
       [](PresentWorld& f) {
         f.world.resource_mut<MenuFlags>().paused = true;
         f.world.resource_mut<FrontEnd>().menu.screen.kind = client::menu::page::Inventory{};
       }},
      {"setting off",
       [](PresentWorld& f) { f.world.resource_mut<client::Settings>().widescreen = false; }},
      {"not in a level", [](PresentWorld& f) { f.world.resource_mut<InLevel>().value = false; }},
  };
  for (const Case& c : cases) {
    Widescreen f;
    // Must exist before c.set, since the shop, map and select cases edit it through resource_mut.
    f.world.insert_resource(PlayState{});
    f.run(&fit_views);
    ASSERT_TRUE(f.console().follow_aspect) << c.name;
    c.set(f);
    f.run(&fit_views);
    EXPECT_EQ(f.camera(f.follow).viewport, (engine::ViewportRect{188, 0, 1543, 926})) << c.name;
    EXPECT_FALSE(f.console().follow_aspect) << c.name;
    EXPECT_EQ(f.world.resource<HudWidth>().width, 512.0f) << c.name;
    EXPECT_EQ(f.pass().wide, 0.0f) << c.name;
  }
}

// An inherited movie does not count as a visible one, and being paused narrows the view only
// together with the inventory page.
TEST(FitViews, InheritedMovieOrPausedOutsideInventoryKeepsTheWideView) {
  Widescreen f;
  f.world.spawn(MovieQuad{}, engine::Visibility::kInherited);
  f.world.resource_mut<MenuFlags>().paused = true;  // a menu other than the inventory
  f.run(&fit_views);
  EXPECT_EQ(f.pass().wide, 1.0f);
}

// At 1280 x 896 the frame already fills the window, so wide stays 0 with the setting on. The view
// has 896 x 384 / 448 = 768 rows.
TEST(FitViews, ExactConsoleShapeLeavesNoRoomForWidescreen) {
  Widescreen f;
  f.world.get_mut<engine::Window>(f.window)->width = 1280;
  f.world.get_mut<engine::Window>(f.window)->height = 896;
  f.run(&fit_views);
  EXPECT_EQ(f.camera(f.follow).viewport, (engine::ViewportRect{0, 0, 1280, 768}));
  EXPECT_EQ(f.pass().wide, 0.0f);
  EXPECT_EQ(f.pass().frame, (client::render::Vec4{0.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_EQ(f.hud_area().width, 512.0f);
}

// The HUD area grows by the window's height over the frame's, 384 x 1024 / 896. A 0 x 0 window
// must still give a one-pixel viewport and a whole pass rectangle, not the result of a division by
// zero.
TEST(FitViews, TallWindowAndMinimisedWindow) {
  PresentWorld tall(1280, 1024);
  tall.run(&fit_views);
  EXPECT_EQ(tall.camera(tall.follow).viewport, (engine::ViewportRect{0, 64, 1280, 768}));
  EXPECT_EQ(tall.hud_area().height, 384.0f * 1024.0f / 896.0f);
  EXPECT_EQ(tall.pass().frame,
            (client::render::Vec4{0.0f, 64.0f / 1024.0f, 1.0f, 896.0f / 1024.0f}));

  PresentWorld minimised(0, 0);
  minimised.run(&fit_views);
  EXPECT_EQ(minimised.camera(minimised.follow).viewport, (engine::ViewportRect{0, 0, 1, 1}));
  EXPECT_EQ(minimised.pass().frame, (client::render::Vec4{0.0f, 0.0f, 1.0f, 1.0f}));
}

// With margin_top at -64 the view has the full 1080 rows, so the margin left at its default takes
// 64: 448 + 64 - 64 = 448. A height of 0 or a NaN margin gives the default 926.
TEST(FitViews, GameCameraRowsSetTheViewHeightAndBadOnesFallBack) {
  struct Case {
    std::int32_t height;
    float margin_top;
    std::uint32_t rows;
  };
  const Case cases[] = {
      {448, 0.0f, 926},
      {448, -64.0f, 1080},
      {0, 0.0f, 926},
      {448, std::numeric_limits<float>::quiet_NaN(), 926},
  };
  for (const Case& c : cases) {
    PresentWorld f;
    PlayState play;
    play.game.camera.state.emplace();
    play.game.camera.state->window.height = c.height;
    play.game.camera.state->window.margin_top = c.margin_top;
    f.world.insert_resource(std::move(play));
    f.run(&fit_views);
    EXPECT_EQ(f.camera(f.follow).viewport, (engine::ViewportRect{188, 0, 1543, c.rows}))
        << c.height << " " << c.margin_top;
  }
}

TEST(FitViews, SecondFollowCameraLeavesBothButUpdatesTheHudAndPass) {
  Widescreen f;
  const engine::Entity second = f.world.spawn(
      engine::Camera{}, engine::Projection{std::make_shared<ConsoleProjection>()}, FollowCamera{});
  f.run(&fit_views);
  EXPECT_FALSE(f.camera(f.follow).viewport.has_value());
  EXPECT_FALSE(f.camera(second).viewport.has_value());
  EXPECT_FALSE(f.console().follow_aspect);
  EXPECT_EQ(f.pass().wide, 1.0f);
  EXPECT_EQ(f.hud_area().width, 512.0f * 1920.0f / 1543.0f);
}

// The fixture's pass starts as a default DisplayToLinear, so equality with one shows that nothing
// was written.
TEST(FitViews, NoPrimaryWindowDoesNothing) {
  Widescreen f;
  f.world.despawn(f.window);
  f.run(&fit_views);
  EXPECT_FALSE(f.camera(f.follow).viewport.has_value());
  EXPECT_EQ(f.pass(), client::render::DisplayToLinear{});
}

// Compares change ticks, because equal values alone would not reveal a rewrite. One system object
// does both runs, and the ticks are taken after each.
TEST(FitViews, UnchangedValuesAreNotWrittenAgain) {
  Widescreen f;
  auto system = engine::make_system(&fit_views);
  system->run(f.world);
  const auto ticks = [&] {
    return std::array{f.world.get_ref<engine::Camera>(f.follow)->last_changed(),
                      f.world.get_ref<engine::Projection>(f.follow)->last_changed(),
                      f.world.get_ref<engine::Projection>(f.hud)->last_changed(),
                      f.world.get_ref<client::render::DisplayToLinear>(f.hud)->last_changed()};
  };
  const auto first = ticks();
  system->run(f.world);
  EXPECT_EQ(ticks(), first);
}

}  // namespace
}  // namespace zef::play
