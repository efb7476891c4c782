/*
 * Follows a screenshot from request to callback without a renderer. A test asks Screenshots for a
 * window; present, in the Last stage, delivers an image that carries the number of its frame; the
 * First stage of the next frame runs the callback. The callbacks made by record note in Seen when
 * they ran and what they got, so "primary 3@2" is a callback run in frame 3 with the image of
 * frame 2.
 */
#include "zef/engine/platform/screenshot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "zef/base/png.hpp"
#include "zef/engine/app.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The first of the two pixels has the value in red, which is the byte that record reads back.
Rgba8Image image_of(std::uint8_t value) {
  return Rgba8Image{2, 1, {value, 0, 0, 255, 0, value, 0, 255}};
}

// Stands in for a renderer that presents the given windows in Last.
struct Presenter {
  std::vector<std::pair<Entity, bool>> windows;  // entity, primary
  std::uint8_t frame = 0;
};

void present(ResMut<Presenter> presenter, ResMut<Screenshots> shots) {
  // Counts frames without a request too, which keeps it in step with Seen::frame.
  ++presenter->frame;
  for (auto [window, primary] : presenter->windows) {
    if (!shots->wanted(window, primary)) continue;
    shots->deliver(shots->take(window, primary), image_of(presenter->frame));
  }
}

struct Seen {
  std::vector<std::string> shots;  // "name frame@value"
  std::uint64_t frame = 0;
};

ScreenshotCallback record(std::string name) {
  return [name = std::move(name)](World& world, const Rgba8Image& image) {
    // Looked up when the callback runs, so the frame noted is the callback's and not that of the
    // request.
    Seen& seen = world.resource_mut<Seen>();
    seen.shots.push_back(name + " " + std::to_string(seen.frame) + "@" +
                         std::to_string(image.pixels[0]));
  };
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.init_resource<Screenshots>();
    app_.init_resource<Seen>();
    app_.insert_resource(Presenter{{{main_, true}, {side_, false}}});
    // The chain makes the count go up before the callbacks run; otherwise they would note the
    // previous frame's number.
    app_.add_systems(Stage::kFirst, chain([](ResMut<Seen> seen) { ++seen->frame; },
                                          system(Screenshots::run_delivered, "callbacks")));
    app_.add_systems(Stage::kLast, present);
  }
  Screenshots& shots() { return app_.world().resource_mut<Screenshots>(); }
  const Seen& seen() { return app_.world().resource<Seen>(); }

  App app_;
  Entity main_{1, 0};
  Entity side_{2, 0};
};

TEST_F(ScreenshotTest, CallbacksGetTheNextPresentedFrameOnTheFrameAfter) {
  run_headless(app_, 1, 16ms);
  shots().capture_primary_window(record("primary"));
  shots().capture(side_, record("side"));
  shots().capture(Entity{9, 0}, record("never presented"));
  run_headless(app_, 1, 16ms);
  // Captured in frame 2's Last; the callbacks have not run yet.
  EXPECT_THAT(seen().shots, IsEmpty());
  run_headless(app_, 2, 16ms);
  EXPECT_THAT(seen().shots, ElementsAre("primary 3@2", "side 3@2"));
  // A request for a window that is not presented stays pending.
  EXPECT_TRUE(shots().wanted(Entity{9, 0}, false));
}

TEST_F(ScreenshotTest, ACallbackMayAskForTheNextFrame) {
  shots().capture_primary_window([](World& world, const Rgba8Image& image) {
    record("first")(world, image);
    // Asked in frame 2's First, served in the same frame's Last and called back in frame 3.
    world.resource_mut<Screenshots>().capture_primary_window(record("second"));
  });
  run_headless(app_, 4, 16ms);
  EXPECT_THAT(seen().shots, ElementsAre("first 2@1", "second 3@2"));
}

TEST_F(ScreenshotTest, SavedToDiskAsPngOrReportedWhenItCannotBe) {
  testkit::TempDir dir;
  std::vector<std::string> warnings;
  app_.world().set_warning_sink([&](std::string_view w) { warnings.emplace_back(w); });
  shots().capture_primary_window(screenshot::save_to_disk(dir / "frame-00001.png"));
  // The directory "missing" is never created, so this save fails and must end in a warning.
  shots().capture_primary_window(screenshot::save_to_disk(dir / "missing" / "shot.png"));
  run_headless(app_, 1, 16ms);
  // The image was taken in frame 1, but the file is written by the callback, in frame 2.
  EXPECT_FALSE(std::filesystem::exists(dir / "frame-00001.png"));
  run_headless(app_, 1, 16ms);
  auto read = png::read_file(dir / "frame-00001.png");
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, image_of(1));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], ::testing::StartsWith("screenshot not saved to " +
                                                 (dir / "missing" / "shot.png").string() + ": "));
}

}  // namespace
}  // namespace zef::engine
