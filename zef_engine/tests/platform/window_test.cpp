/*
 * Checks how Window components and SDL's windows follow each other, and the size arithmetic behind
 * them. update() carries the world to SDL: it opens, changes and closes windows to match the
 * components. pump() carries SDL's events back, as close requests and as new sizes in the
 * components. A window must have gone through update() before an event can name it, so the tests
 * spawn, update, push and then pump.
 */
#include "zef/engine/platform/window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "sdl_fixture.hpp"
#include "zef/engine/messages.hpp"

namespace zef::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::PlatformTest;

class WindowTest : public PlatformTest {
 protected:
  SDL_Window* native(Entity e) { return platform_->native_window(e); }
  void update() {
    auto result = platform_->update_windows(world_);
    ASSERT_TRUE(result) << result.error().display();
  }
  // The cursor lives as long as the fixture, so each call returns only the requests that came
  // since the last one.
  std::vector<WindowCloseRequested> close_requests() {
    std::vector<WindowCloseRequested> out;
    for (const WindowCloseRequested& m :
         cursor_.read(world_.resource<Messages<WindowCloseRequested>>())) {
      out.push_back(m);
    }
    return out;
  }

  MessageCursor<WindowCloseRequested> cursor_;
};

TEST(WindowSize, PhysicalSizeIsTheLogicalSizeTimesTheScale) {
  struct Case {
    std::uint32_t logical;
    float scale;
    std::uint32_t physical;
  };
  // Results are rounded and held to 1 to 16384: 3 x 0.5 = 1.5 gives 2, 1 x 0.1 is raised to 1, and
  // 65535 x 4 = 262140 is cut to 16384. A scale of zero or NaN gives 1 as well.
  for (const Case& c : {Case{1280, 1.0f, 1280}, Case{800, 1.5f, 1200}, Case{3, 0.5f, 2},
                        Case{1, 0.1f, 1}, Case{640, std::numeric_limits<float>::quiet_NaN(), 1},
                        Case{640, 0.0f, 1}, Case{65535, 4.0f, 16384}}) {
    Window w;
    w.width = c.logical;
    w.scale_factor = c.scale;
    EXPECT_EQ(w.physical_width(), c.physical) << c.logical << " x " << c.scale;
  }
}

// The game's 1280 x 896 window on desktops of several sizes, some with a
// panel that takes part of the screen.
TEST(WindowFit, KeepsTheSizeThatFitsAndShrinksTheOneThatDoesNotKeepingItsShape) {
  struct Case {
    std::uint32_t width, height;
    ScreenRect usable;
    ScreenRect placed;
  };
  // A window that is too big shrinks by one factor for both sides, is rounded down and then
  // centred. In 1280 x 720 the height sets the factor: 1280 * 720 / 896 = 1028.6 gives 1028, and x
  // is (1280 - 1028) / 2 = 126. The usable area's own origin is added, as in 1920 + (1366 - 1040)
  // / 2 = 2083. A side never drops below 1 pixel (4000 x 1), and an empty area leaves the size as
  // it is.
  const Case cases[] = {
      {1280, 896, {0, 0, 1920, 1080}, {320, 92, 1280, 896}},
      {1280, 896, {0, 0, 1280, 896}, {0, 0, 1280, 896}},
      {1280, 896, {0, 0, 1280, 720}, {126, 0, 1028, 720}},
      {1280, 896, {0, 27, 1280, 693}, {145, 27, 990, 693}},
      {1280, 896, {0, 0, 1024, 768}, {0, 26, 1024, 716}},
      {1280, 896, {1920, 0, 1366, 728}, {2083, 0, 1040, 728}},
      {1280, 896, {0, 0, 800, 2000}, {0, 720, 800, 560}},
      {640, 448, {0, 0, 1280, 720}, {320, 136, 640, 448}},
      {4000, 1, {0, 0, 1280, 720}, {0, 359, 1280, 1}},
      {1280, 896, {5, 7, 0, 0}, {5, 7, 1280, 896}},
  };
  for (const Case& c : cases) {
    const ScreenRect placed = fit_window(c.width, c.height, c.usable);
    EXPECT_EQ(placed, c.placed) << c.width << "x" << c.height << " in " << c.usable.width << "x"
                                << c.usable.height << " at " << placed.x << "," << placed.y
                                << " " << placed.width << "x" << placed.height;
  }
}

TEST_F(WindowTest, OpensWindowsWithTheirSettingsAndAppliesChanges) {
  Window settings;
  settings.title = "Test window";
  settings.width = 320;
  settings.height = 200;
  settings.scale_factor = 2.0f;
  Entity e = world_.spawn(settings, PrimaryWindow{});
  update();
  SDL_Window* window = native(e);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Test window");
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window, &w, &h);
  // SDL gets the physical size: 320 x 200 at scale 2 is 640 x 400.
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 400);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);

  world_.get_mut<Window>(e)->title = "Renamed";
  world_.get_mut<Window>(e)->mode = WindowMode::borderless_fullscreen();
  update();
  // Changes go to the SDL window that is already open; it is not replaced by a new one.
  EXPECT_EQ(native(e), window);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Renamed");
  // SDL_WINDOW_FULLSCREEN_DESKTOP has more than one bit and contains SDL_WINDOW_FULLSCREEN, so the
  // masked value is compared as a whole.
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
            SDL_WINDOW_FULLSCREEN_DESKTOP);

  world_.get_mut<Window>(e)->mode = WindowMode::windowed();
  update();
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(WindowTest, CloseRequestsNameTheWindowAndRemovingItCloses) {
  Entity a = world_.spawn(Window{}, PrimaryWindow{});
  Entity b = world_.spawn(Window{});
  update();
  ASSERT_NE(native(a), nullptr);
  ASSERT_NE(native(b), nullptr);

  push_window_event(SDL_GetWindowID(native(b)), SDL_WINDOWEVENT_CLOSE);
  push_window_event(12345, SDL_WINDOWEVENT_CLOSE);  // no window of ours
  pump();
  EXPECT_THAT(close_requests(), ElementsAre(WindowCloseRequested{b}));
  // A request alone closes nothing.
  update();
  EXPECT_NE(native(b), nullptr);

  // Two ways to close a window: taking the component away and despawning the entity.
  world_.remove<Window>(b);
  world_.despawn(a);
  update();
  EXPECT_EQ(native(a), nullptr);
  EXPECT_EQ(native(b), nullptr);
  pump();
  // Windows closed by the program do not come back as close requests.
  EXPECT_THAT(close_requests(), IsEmpty());
}

TEST_F(WindowTest, AQuitFromTheSystemAsksEveryWindowToClose) {
  Entity a = world_.spawn(Window{}, PrimaryWindow{});
  Entity b = world_.spawn(Window{});
  update();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  pump();
  EXPECT_THAT(close_requests(), ElementsAre(WindowCloseRequested{a}, WindowCloseRequested{b}));
}

TEST_F(WindowTest, ResizesByTheUserAreWrittenBackInLogicalPixels) {
  Window settings;
  settings.width = 300;
  settings.height = 200;
  settings.scale_factor = 2.0f;
  Entity e = world_.spawn(settings);
  update();
  push_window_event(SDL_GetWindowID(native(e)), SDL_WINDOWEVENT_SIZE_CHANGED, 800, 500);
  pump();
  // The event carries physical pixels, so 800 x 500 at scale 2 is stored as 400 x 250.
  EXPECT_EQ(world_.get<Window>(e)->width, 400u);
  EXPECT_EQ(world_.get<Window>(e)->height, 250u);
  // The size came from the window: nothing to apply back.
  update();
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(native(e), &w, &h);
  // The pushed event did not resize the SDL window, which still has its first 300 x 200 times 2.
  // Had update() applied the new component size, this would be 800 x 500.
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 400);
}

TEST_F(WindowTest, AWindowThatCannotOpenIsReportedOnceAndRetriedWhenChanged) {
  // The dummy driver has no Vulkan, so Vulkan windows fail.
  start({.gamepads = false, .vulkan = true});
  Entity e = world_.spawn(Window{});
  auto first = platform_->update_windows(world_);
  ASSERT_FALSE(first);
  EXPECT_THAT(first.error().display(),
              ::testing::StartsWith("platform: could not open window \"zef\": "));
  // Nothing changed since the failure, so the window is not tried again and no error comes back.
  // The new title below causes another try, which fails anew.
  EXPECT_TRUE(platform_->update_windows(world_));
  world_.get_mut<Window>(e)->title = "again";
  EXPECT_FALSE(platform_->update_windows(world_));
  EXPECT_EQ(native(e), nullptr);
}

}  // namespace
}  // namespace zef::engine
