/*
 * Checks that play_with_pan turns its arguments into a single Sound event without a position, or
 * into none when there is nothing to play.
 */
#include <gtest/gtest.h>

#include <variant>

#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

TEST(PlayWithPan, PushesOneSoundWithoutPosition) {
  Game game = testkit::GameBuilder().sound_on().build();
  // The numbers after the handle are pan, volume and priority, so 0, 224, 9 must come out as pan
  // 0, volume 224, priority 9.
  sound::play_with_pan(game, 2, 0, 224, 9);
  ASSERT_EQ(game.events.size(), 1U);
  const auto* s = std::get_if<event::Sound>(&game.events[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s, (event::Sound{
                    .id = 2, .position = std::nullopt, .volume = 224, .priority = 9, .pan = 0}));
}

TEST(PlayWithPan, SilentForNegativeHandlesAndWithoutAnAudioTable) {
  Game with_sound = testkit::GameBuilder().sound_on().build();
  sound::play_with_pan(with_sound, -1, 127, 224, 9);
  EXPECT_TRUE(with_sound.events.empty());

  Game no_tables = testkit::make_game();
  sound::play_with_pan(no_tables, 2, 127, 224, 9);
  EXPECT_TRUE(no_tables.events.empty());

  // A default SoundTables has no audio table, so having tables is not enough to play.
  Game no_audio = testkit::make_game();
  no_audio.sound.tables = SoundTables{};
  sound::play_with_pan(no_audio, 2, 127, 224, 9);
  EXPECT_TRUE(no_audio.events.empty());
}

}  // namespace
}  // namespace zef::core
