// The output on SDL's file-writing and silent drivers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio_fixture.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::audio {
namespace {

// The driver is chosen through process-wide environment variables, so each test sets its own and
// TearDown removes them before the next one runs.
class AudioDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the shell would disable the output under test.
    unsetenv("ZEF_NO_AUDIO");
    test::write_sound_files(files_);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  test::SoundFiles files_;
};

TEST_F(AudioDeviceTest, TheDiskDriverRecordsASoundOnItsPannedSide) {
  const auto raw = files_.dir / "mix.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  {
    // The output lives in an inner block so that the device is closed before the recorded file is
    // read.
    AudioOutput out = open_output(files_.table, files_.banks, files_.streams, std::nullopt);
    ASSERT_TRUE(out.status.starts_with("audio: on (disk)")) << out.status;
    std::uint32_t rate = 0;
    with_mixer(*out.mixer, [&](Mixer& m) { rate = m.device_rate; });
    EXPECT_EQ(rate, 48000U);
    ASSERT_TRUE(play_sound_looped(out, 0x0, 255, 230, 1));
    // At 48000 frames per second and 8 bytes per frame, 300 ms is about 115200 bytes. The check
    // below asks for only 8192, or 1024 frames, which leaves room for a slow start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const std::vector<std::uint8_t> bytes = testkit::read_file(raw);
  ASSERT_GE(bytes.size(), 8U * 1024);
  double left = 0;
  double right = 0;
  // Each frame is two 32-bit floats, left then right. The bound skips an incomplete frame at the
  // end.
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    float l = 0;
    float r = 0;
    std::memcpy(&l, bytes.data() + i, 4);
    std::memcpy(&r, bytes.data() + i + 4, 4);
    left += double{l} * l;
    right += double{r} * r;
  }
  EXPECT_GT(right, 0.0);
  // The sums are of squares, so a factor of 4 means about twice the amplitude on the right, where
  // pan 230 should put the sound.
  EXPECT_GT(right, 4 * left);
}

TEST_F(AudioDeviceTest, TheDummyDriverOpensAndCloses) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    AudioOutput out = open_output(files_.table, files_.banks, files_.streams, std::nullopt);
    EXPECT_TRUE(out.status.starts_with("audio: on (dummy)")) << out.status;
    EXPECT_NE(out.device, 0U);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0U);
    EXPECT_TRUE(play_sound(out, 0x0, 255, 127, 1));
  }
  // Leaving the block must also shut down SDL's audio subsystem, not just the device.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
}

TEST_F(AudioDeviceTest, NoDeviceOrNoAudio) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    AudioOutput out = open_output(files_.table, files_.banks, files_.streams, std::nullopt);
    EXPECT_EQ(out.status, "audio: no output device");
    EXPECT_EQ(out.pan_notice, "ZRQ pan table unavailable: APPROXIMATE pan curve");
    // A sound is still accepted without a device, so callers need no special case for silent
    // machines.
    EXPECT_TRUE(play_sound(out, 0x0, 255, 127, 1));
  }
  // ZEF_NO_AUDIO keeps SDL's audio from starting at all.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The variable counts by being set, so "0" disables audio as well.
  setenv("ZEF_NO_AUDIO", "0", 1);
  AudioOutput out = open_output(files_.table, files_.banks, files_.streams, std::nullopt);
  EXPECT_TRUE(out.status.starts_with("audio: disabled (ZEF_NO_AUDIO)"));
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
  unsetenv("ZEF_NO_AUDIO");
}

}  // namespace
}  // namespace zef::client::audio
