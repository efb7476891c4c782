// Presenting to an SDL window; runs under Xvfb.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "gpu_fixture.hpp"
#include "zef/base/png.hpp"
#include "zef/engine/gpu/swapchain.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::engine::gpu {
namespace {

using testing::must;

// Gives each test a shown 96 by 64 Vulkan window and a message log shared with the devices it
// makes. Tests hold their device and swapchain as locals, which are destroyed before TearDown
// takes the window away.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The X server of the test run; no silent fallback to another driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("zef gpu test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 96,
                               64, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }

  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, so the window may still be null here.
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
    // Checked last, so messages from destroying the swapchain and device are included.
    EXPECT_THAT(log_->messages(), ::testing::IsEmpty());
  }

  // The window has to be in the description before the device is created. The frame count sets how
  // many frames may be in flight at once.
  std::unique_ptr<Device> make_device(std::uint32_t frames) {
    DeviceDesc desc = testing::validated_desc(log_);
    desc.window = window_;
    desc.frames_in_flight = frames;
    return must(create_device(desc));
  }

  // Clears the frame's image to `colour` and presents it.
  static void clear_and_present(Device& device, Swapchain& swapchain, std::array<float, 4> colour,
                                Rgba8Image* capture = nullptr) {
    auto frame = must(swapchain.acquire());
    // A fatal assertion here returns from this helper only; the calling test carries on.
    ASSERT_TRUE(frame);
    auto list = must(device.begin_commands("frame"));
    // The pass draws nothing: its clear on load fills the image, and Store keeps the result for
    // presenting.
    list->begin_render_pass(
        {"frame", {{frame->image.get(), 0, LoadOp::Clear, StoreOp::Store, colour}}, {}});
    list->end_render_pass();
    // Both branches consume the command list and present the frame; the capturing one also hands
    // back its pixels.
    if (capture != nullptr) {
      *capture = must(swapchain.present_and_capture(std::move(list)));
    } else {
      must(swapchain.present(std::move(list)));
    }
  }

  SDL_Window* window_ = nullptr;
  std::shared_ptr<testing::MessageLog> log_ = std::make_shared<testing::MessageLog>();
};

TEST_F(WindowTest, PresentsFramesInEveryModeAndCapturesTheLast) {
  for (PresentMode mode : {PresentMode::Fifo, PresentMode::Mailbox, PresentMode::Immediate}) {
    // Three modes times three frame counts give nine runs, each with a new device and swapchain on
    // the same window.
    for (std::uint32_t frames = 1; frames <= 3; ++frames) {
      SCOPED_TRACE(fmt::format("mode {}, {} frames in flight", static_cast<int>(mode), frames));
      auto device = make_device(frames);
      auto swapchain = must(device->create_swapchain({mode}));
      // A surface need not offer every mode. Fifo is accepted as a fallback for any request, and
      // Immediate may also become Mailbox.
      EXPECT_TRUE(
          swapchain->present_mode() == mode || swapchain->present_mode() == PresentMode::Fifo ||
          (mode == PresentMode::Immediate && swapchain->present_mode() == PresentMode::Mailbox));
      // The colours used here have channels of 0 or 1 only, which sRGB encoding leaves as they
      // are, so they read back as exactly 0 or 255.
      EXPECT_TRUE(format::is_srgb(swapchain->format()));
      EXPECT_EQ(swapchain->width(), 96u);
      EXPECT_EQ(swapchain->height(), 64u);
      // Six frames are more than the three that can be in flight, so per-frame resources get
      // reused: with three slots, each comes round twice. These frames are red or black, so a
      // stale image cannot pass for the green one captured next.
      for (int i = 0; i < 6; ++i) {
        clear_and_present(*device, *swapchain, {i % 2 == 0 ? 1.0f : 0.0f, 0, 0, 1});
      }
      Rgba8Image shot;
      clear_and_present(*device, *swapchain, {0, 1, 0, 1}, &shot);
      ASSERT_EQ(shot.width, 96u);
      ASSERT_EQ(shot.height, 64u);
      for (std::uint32_t y = 0; y < shot.height; y += 7) {
        for (std::uint32_t x = 0; x < shot.width; x += 5) {
          ASSERT_EQ(testing::pixel(shot, x, y), (std::array<std::uint8_t, 4>{0, 255, 0, 255}))
              << x << "," << y;
        }
      }
    }
  }
}

TEST_F(WindowTest, ScreenshotIsSavedAsPng) {
  auto device = make_device(2);
  auto swapchain = must(device->create_swapchain({PresentMode::Mailbox}));
  Rgba8Image shot;
  clear_and_present(*device, *swapchain, {0, 0, 1, 1}, &shot);
  testkit::TempDir dir;
  ASSERT_TRUE(png::write_file(dir / "screenshot.png", shot));
  const auto decoded = png::read_file(dir / "screenshot.png");
  ASSERT_TRUE(decoded) << decoded.error().display();
  // PNG is lossless, so the decoded image has to equal the capture in size and in every pixel.
  EXPECT_EQ(*decoded, shot);
  EXPECT_EQ(testing::pixel(*decoded, 95, 63), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

TEST_F(WindowTest, FollowsTheWindowSize) {
  auto device = make_device(2);
  auto swapchain = must(device->create_swapchain({}));
  clear_and_present(*device, *swapchain, {0, 0, 1, 1});
  // The swapchain is not told about the new size; the next acquire and present have to pick it up.
  // Pumping lets SDL handle the window events first.
  SDL_SetWindowSize(window_, 120, 40);
  SDL_PumpEvents();
  Rgba8Image shot;
  clear_and_present(*device, *swapchain, {1, 1, 0, 1}, &shot);
  EXPECT_EQ(swapchain->width(), 120u);
  EXPECT_EQ(swapchain->height(), 40u);
  EXPECT_EQ(shot.width, 120u);
  // The last pixel of the new size. Column 119 lies outside the old width of 96, so an image of
  // the old size could not contain it.
  EXPECT_EQ(testing::pixel(shot, 119, 39), (std::array<std::uint8_t, 4>{255, 255, 0, 255}));
}

}  // namespace
}  // namespace zef::engine::gpu
