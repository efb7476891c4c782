/*
 * Checks the overlay drawn over the game: the pure helpers for its area, line wrapping and frame
 * rate line, then update_overlay as a whole. The Overlay fixture holds the world, the clock memory
 * and a fixed present time, and each call of frame() advances the engine time and updates the
 * overlay once. The tests change a resource, run a frame and read which texts and backdrops are
 * visible and whether the overlay camera is active.
 */
#include "zef/client/present/overlay_texts.hpp"

#include <gtest/gtest.h>

#include "zef/client/app/resources.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/settings/controls.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/platform/window.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/time.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using namespace std::chrono_literals;
// The two spaces at the end separate the message from a frame rate line that may follow it; they
// are kept when nothing follows.
constexpr std::string_view kWaiting = "Waiting for the other machines\u2026  ";

// The area keeps the shape 640 by 448. At 1080 lines the width is 1080 * 640 / 448 = 1542.86,
// rounded to 1543 before the scale divides it, so scale 2 gives 771.5. In a 640 by 600 window the
// width is the limit, leaving 448 lines. An empty window still gives an area of 1 by 1.
TEST(OverlayArea, FittedToTheConsoleShapeInLogicalUnits) {
  struct Case {
    std::uint32_t w, h;
    float scale;
    std::array<float, 2> area;
  };
  const Case cases[] = {
      {1920, 1080, 1.0f, {1543.0f, 1080.0f}},
      {640, 600, 1.0f, {640.0f, 448.0f}},
      {1920, 1080, 2.0f, {771.5f, 540.0f}},
      {640, 448, 0.0f, {6400.0f, 4480.0f}},  // the scale is at least 0.1
      {0, 0, 1.0f, {1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overlay_area(c.w, c.h, c.scale), c.area) << c.w << " x " << c.h << " " << c.scale;
  }
}

// A line takes at most 56 characters. A longer word is not split but gets a line of its own,
// carriage returns and the final line break are dropped, and an empty line inside the text is
// kept.
TEST(WrapPageText, GreedyBelowFiftySevenCharacters) {
  const std::string ten = "abcdefghij";
  const std::string six_words = ten + " " + ten + " " + ten + " " + ten + " " + ten + " " + ten;
  // Five words of ten letters and four spaces make 54 characters; the sixth would bring the line
  // to 65, so it wraps.
  const std::string five_words = six_words.substr(0, 54);
  const std::string long_word(60, 'x');
  // 27 two-byte letters and 28 ASCII ones: 56 characters, 83 bytes.
  std::string wide;
  for (int i = 0; i < 27; ++i) wide += "\u00e9";
  // The line is exactly full when counted in characters, so counting bytes would wrap it too
  // early. One more letter makes 57 and does move the second word down.
  const std::string wide_line = wide + " " + std::string(28, 'a');
  struct Case {
    std::string source;
    std::string wrapped;
  };
  const Case cases[] = {
      {six_words, five_words + "\n" + ten},
      {"a " + long_word + " b", "a\n" + long_word + "\nb"},
      {long_word, long_word},
      {"NETWORK GAME\r\n\r\nHost\n", "NETWORK GAME\n\nHost"},
      {"one\ntwo", "one\ntwo"},
      {wide_line, wide_line},
      {wide_line + "b", wide + "\n" + std::string(28, 'a') + "b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_page_text(c.source), c.wrapped) << c.source;
}

// The rate comes from the mean frame time: (3 * 16.67 + 33.33) / 4 = 20.83 ms, which is 48 frames
// a second. A frame time of zero gives 1000000 fps instead of a division by zero, and no frame
// times give an empty line.
TEST(FrameRateLine, MeanWorstAndRate) {
  EXPECT_EQ(frame_rate_line({1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 30.0f}),
            "48 fps  20.8 ms  (worst 33.3)");
  EXPECT_EQ(frame_rate_line({1.0f / 60.0f}), "60 fps  16.7 ms  (worst 16.7)");
  EXPECT_EQ(frame_rate_line({0.0f}), "1000000 fps  0.0 ms  (worst 0.0)");
  EXPECT_EQ(frame_rate_line({}), "");
}

struct Overlay {
  engine::World world;
  OverlayClock clock;
  engine::Entity camera;
  engine::Entity panel, panel_back, page, page_back, fps;
  // A fixed time, far enough from zero to subtract waiting times from. frame() does not move it,
  // so how long a wait has lasted depends only on waiting_since.
  std::chrono::steady_clock::time_point now{std::chrono::hours(10)};

  Overlay() {
    engine::Window window;
    window.width = 1920;
    window.height = 1080;
    // update_overlay needs exactly one primary window; the last test adds a second to see what
    // happens otherwise.
    world.spawn(std::move(window), engine::PrimaryWindow{});
    world.insert_resource(client::Settings{});
    world.insert_resource(client::enhance::SettingsPage{});
    world.insert_resource(client::controls::bindings_from_settings({}));
    world.insert_resource(FrontEnd{});
    world.insert_resource(InLevel{});
    world.insert_resource(NetPlay{});
    world.insert_resource(engine::Time{});
    engine::Camera overlay_camera;
    overlay_camera.active = false;
    camera = world.spawn(overlay_camera, OverlayCamera{});
    const auto text = [&](auto marker) {
      return world.spawn(Text{}, engine::Transform{}, engine::Visibility::kHidden, marker);
    };
    const auto backdrop = [&](auto marker) {
      return world.spawn(Sprite{}, engine::Transform{}, engine::Visibility::kHidden, marker);
    };
    panel = text(OverlayText{});
    panel_back = backdrop(OverlayBackdrop{});
    page = text(NetPageText{});
    page_back = backdrop(NetPageBackdrop{});
    fps = text(FpsText{});
  }
  // The time advances before the update, so the delta given here is the frame time that this
  // update records. The default is a sixtieth of a second.
  void frame(engine::Duration delta = 16'666'667ns) {
    world.resource_mut<engine::Time>().advance(delta);
    update_overlay(world, clock, now);
  }
  // Only an explicit kVisible counts, so an entity set to kInherited would read as not visible
  // here.
  bool visible(engine::Entity e) {
    return *world.get<engine::Visibility>(e) == engine::Visibility::kVisible;
  }
  const Text& text(engine::Entity e) { return *world.get<Text>(e); }
  bool camera_active() { return world.get<engine::Camera>(camera)->active; }
};

TEST(OverlayTexts, WaitingShowsAfterHalfASecondWithoutTheFrameRate) {
  struct Case {
    std::chrono::milliseconds waited;
    bool shown;
  };
  for (const Case c : {Case{400ms, false}, Case{600ms, true}}) {
    Overlay f;
    // The two cases lie on either side of the half second: 400 ms shows nothing yet and 600 ms
    // does.
    f.world.resource_mut<NetPlay>().waiting_since = f.now - c.waited;
    f.frame();
    EXPECT_EQ(f.visible(f.fps), c.shown) << c.waited.count();
    EXPECT_EQ(f.camera_active(), c.shown) << c.waited.count();
    EXPECT_EQ(f.text(f.fps).text, c.shown ? std::string(kWaiting) : "") << c.waited.count();
  }
}

TEST(OverlayTexts, FrameRateLineCountsTheLastSixtyFrames) {
  Overlay f;
  f.world.resource_mut<client::Settings>().show_fps = true;
  // One slow frame first: the sixty that follow must push it out of the window, or the worst time
  // would read 200.0.
  f.frame(200ms);
  for (int i = 0; i < 60; ++i) f.frame();
  EXPECT_TRUE(f.visible(f.fps));
  EXPECT_EQ(f.text(f.fps).text, "60 fps  16.7 ms  (worst 16.7)");
  EXPECT_EQ(f.text(f.fps).size, 1080.0f / 48.0f);
  const engine::Vec3 at = f.world.get<engine::Transform>(f.fps)->translation;
  // The text is 1080 / 48 = 22.5 high and sits in the top right corner, measured from the centre
  // with y upwards: x = 771.5 - 11.25 = 760.25 and y = 540 - 9 = 531.
  EXPECT_EQ(at, engine::Vec3(0.5f * 1543.0f - 0.5f * 22.5f, 540.0f - 0.4f * 22.5f, 1.0f));

  f.world.resource_mut<NetPlay>().waiting_since = f.now - 1s;
  f.frame();
  EXPECT_EQ(f.text(f.fps).text, std::string(kWaiting) + "60 fps  16.7 ms  (worst 16.7)");
}

TEST(OverlayTexts, NetworkPagesShowOutsideALevelAndHideOnEntering) {
  Overlay f;
  f.world.resource_mut<FrontEnd>().menu.screen.kind = client::menu::page::Network{};
  f.frame();
  EXPECT_TRUE(f.visible(f.page));
  EXPECT_TRUE(f.visible(f.page_back));
  EXPECT_TRUE(f.camera_active());
  EXPECT_TRUE(f.text(f.page).text.starts_with("NETWORK GAME")) << f.text(f.page).text;
  EXPECT_EQ(f.text(f.page).size, 27.0f);  // 1080 / 40
  const auto& back = *f.world.get<Sprite>(f.page_back);
  EXPECT_GT(back.custom_size[0], 0.0f);
  const float y = f.world.get<engine::Transform>(f.page_back)->translation.y;
  // The page stays in the lower part of the picture, at least 108 units below the centre, and the
  // text shares the height of its backdrop.
  EXPECT_LE(y, -0.1f * 1080.0f);
  EXPECT_EQ(f.world.get<engine::Transform>(f.page)->translation.y, y);

  // The menu still stands on the network page; entering a level alone must hide it and switch the
  // camera off.
  f.world.resource_mut<InLevel>().value = true;
  f.frame();
  EXPECT_FALSE(f.visible(f.page));
  EXPECT_FALSE(f.visible(f.page_back));
  EXPECT_FALSE(f.camera_active());
}

TEST(OverlayTexts, OptionsPanelFollowsTheOverlayPage) {
  Overlay f;
  f.world.resource_mut<client::enhance::SettingsPage>().open = true;
  f.frame();
  EXPECT_TRUE(f.visible(f.panel));
  EXPECT_TRUE(f.visible(f.panel_back));
  // The rows are built from the same resources that the update reads, so the expected height
  // follows the number of rows instead of fixing it here.
  const auto rows = client::enhance::options_rows(f.world.resource<client::enhance::SettingsPage>(),
                                                  f.world.resource<client::Settings>(),
                                                  f.world.resource<client::controls::Bindings>());
  const float size = 1080.0f / 34.0f;
  const float height = (static_cast<float>(rows.size()) + 1.5f) * size * 1.25f;
  EXPECT_EQ(f.text(f.panel).size, size);
  // The width is the smaller of two limits: 0.86 * 1543 = 1326.98 and 40 * 31.76 = 1270.6, so here
  // the one tied to the text size applies.
  EXPECT_EQ(f.world.get<Sprite>(f.panel_back)->custom_size,
            (std::array<float, 2>{std::min(0.86f * 1543.0f, 40.0f * size), height}));

  f.world.resource_mut<client::enhance::SettingsPage>().open = false;
  f.frame();
  EXPECT_FALSE(f.visible(f.panel));
  EXPECT_FALSE(f.visible(f.panel_back));
  EXPECT_FALSE(f.text(f.panel).text.empty()) << "the text stays while hidden";
}

TEST(OverlayTexts, WithoutOnePrimaryWindowOnlyTheFrameTimesAdvance) {
  Overlay f;
  f.world.spawn(engine::Window{}, engine::PrimaryWindow{});
  f.world.resource_mut<client::Settings>().show_fps = true;
  f.frame();
  // The frame time is recorded even though the update then finds no single window and leaves the
  // entities alone.
  EXPECT_EQ(f.clock.frame_times.size(), 1u);
  EXPECT_FALSE(f.visible(f.fps));
  EXPECT_FALSE(f.camera_active());
}

}  // namespace
}  // namespace zef::play
