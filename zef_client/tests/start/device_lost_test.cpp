/*
 * Checks that a deliberately destroyed device is ignored while a real loss reports itself and
 * exits with code 1. APPDATA points into a temporary folder so that the report file lands there.
 */
#include "zef/client/start/device_lost.hpp"

#include <gtest/gtest.h>
#include <cstdio>

#include "zef/client/start/entry.hpp"
#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

TEST(DeviceLost, DestroyedIsSilent) {
  testkit::TempDir dir;
  testkit::ScopedEnv appdata("APPDATA", dir.path().c_str());
  ::testing::internal::CaptureStderr();
  on_device_lost(DeviceLostReason::Destroyed, "shutting down");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "zef-native"));
}

TEST(DeviceLost, ALossEndsTheProgramWithItsReport) {
  testkit::TempDir dir;
  testkit::ScopedEnv appdata("APPDATA", dir.path().c_str());
  // The line reaches standard error before the box is shown.
  (void)set_message_box([](const std::string&) { std::fputs("MESSAGE BOX\n", stderr); });
  // The call runs in a child process, and the anchored pattern fixes both the wording and the
  // order of the two lines. An empty driver message leaves nothing after the colon.
  EXPECT_EXIT(on_device_lost(DeviceLostReason::Unknown, ""), ::testing::ExitedWithCode(1),
              "^renderer: the graphics device was lost \\(Unknown\\): \nMESSAGE BOX\n$");
  // The child wrote this file, and the folder on disk is shared with the parent.
  EXPECT_EQ(testkit::read_text(dir / "zef-native" / "last-error.txt"),
            "The graphics card stopped working for the game (the graphics driver reported: )."
            "\n\nThis happens when the graphics card runs out of memory or its driver resets. "
            "Turning off HD textures and other graphics options (F10) asks less of it; "
            "updating the graphics card's driver can help too.");
}

}  // namespace
}  // namespace zef::play
