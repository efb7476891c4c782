/*
 * Checks how a tick's game events reach the audio output: which of them leave a line in the sound
 * log, and that the requests take effect in list order. The tests feed the mixed list from
 * tick_events and then read the log file or the mixer's state back. A null output stops the log as
 * well as the sounds.
 */
#include "zef/client/app/audio_handoff.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "harness_fixture.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

namespace ev = core::event;

// Two music volumes, 40 and then 90, make the order visible: handled in list order they leave 90.
// StopSound, Help and the volumes stand among the sounds as events that add no log line.
std::vector<core::GameEvent> tick_events() {
  return {ev::Sound{3, std::nullopt, 100, 1, 127},
          ev::StopSound{3},
          ev::MusicVolume{40},
          ev::Help{},
          ev::LoopSound{5, std::nullopt, 90, 2, 64},
          ev::MusicVolume{90}};
}

// No text at all counts as 0 lines, like an empty text. Newlines are counted, so a last line
// without one would be missed.
std::size_t lines_in(const std::optional<std::string>& text) {
  return text ? static_cast<std::size_t>(std::ranges::count(*text, '\n')) : 0;
}

TEST(AudioHandoff, WithoutAnOutputNothingHappensNotEvenTheLog) {
  const testkit::TempDir dir;
  auto log = LogFile::open_append(dir / "sounds.log");
  ASSERT_TRUE(log);
  apply_audio_requests(nullptr, tick_events(), log.get());
  EXPECT_EQ(lines_in(test::file_text(dir / "sounds.log")), 0u);
}

// The sound log is opened on first use: a run without audio output leaves
// no file. A fresh process, as the log's cell is computed once.
TEST(AudioHandoffDeathTest, WithoutAnOutputTheSoundLogIsNotCreated) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testkit::TempDir dir;
  const std::filesystem::path path = dir / "sounds.log";
  // The block runs in a child process, so the variable it sets does not reach the other tests.
  // _Exit hands the verdict over as the exit code at once, without running destructors or exit
  // handlers.
  EXPECT_EXIT(
      {
        ::setenv("ZEF_SOUND_LOG", path.c_str(), 1);
        apply_audio_requests(nullptr, tick_events());
        std::_Exit(std::filesystem::exists(path) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(AudioHandoff, LogsPlayedSoundsThenAppliesEveryRequestInOrder) {
  const testkit::TempDir dir;
  auto log = LogFile::open_append(dir / "sounds.log");
  ASSERT_TRUE(log);
  client::audio::AudioOutput out;
  apply_audio_requests(&out, tick_events(), log.get());
  const auto text = test::file_text(dir / "sounds.log");
  ASSERT_EQ(lines_in(text), 2u);  // the played and the looped sound
  EXPECT_LT(text->find("0x3"), text->find("0x5"));
  {
    // The inner block lets go of the mutex before more requests go to the same mixer.
    std::lock_guard lock(out.mixer->mutex);
    EXPECT_EQ(out.mixer->state.music_volume, 90);  // the tick's last volume
  }
  apply_audio_requests(&out, std::vector<core::GameEvent>{ev::MusicVolume{7}}, nullptr);
  std::lock_guard lock(out.mixer->mutex);
  EXPECT_EQ(out.mixer->state.music_volume, 7);
}

}  // namespace
}  // namespace zef::play
