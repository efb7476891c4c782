/*
 * Checks the sounds of the map and shop screens. Each test builds a game with sound on, a small
 * audio table and music running, calls a play function and compares the queued events in order.
 * That order is fixed: the old screen sound stops first, then handle 786432 and the music, and the
 * new sound starts last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sound/sound_fixture.hpp"
#include "zef/core/game/tick/tick.hpp"

namespace zef::core {
namespace {

using sound_test::handle_of;
using sound_test::make_audio;

Game sound_game(std::int32_t world) {
  Game game = testkit::GameBuilder().sound_on().world(world).build();
  game.sound.tables->audio_table =
      make_audio({{{"OTHER"}}, {{"S_MAP_C"}, {"S_SHOP_C"}, {"S_SHOP_A"}}});
  // This target comes back as the volume of the new sound, which is why the text from sound_of
  // ends in 200.
  game.music_volume_target = 200;
  game.music_enabled = 1;
  game.music_track = 4;
  return game;
}

// The events as short texts: "sound <id> <volume>", "stop <id>", "music stop".
std::vector<std::string> described(const Game& game) {
  std::vector<std::string> out;
  // Events of other kinds are left out. Position, priority and pan are checked here, so the texts
  // need to carry only the id and the volume.
  for (const GameEvent& e : game.events) {
    if (const auto* s = std::get_if<event::Sound>(&e)) {
      EXPECT_FALSE(s->position.has_value());
      EXPECT_EQ(s->priority, 1);
      EXPECT_EQ(s->pan, 127);
      out.push_back("sound " + std::to_string(s->id) + " " + std::to_string(s->volume));
    } else if (const auto* stop = std::get_if<event::StopSound>(&e)) {
      out.push_back("stop " + std::to_string(stop->id));
    } else if (std::holds_alternative<event::MusicStop>(e)) {
      out.push_back("music stop");
    }
  }
  return out;
}

std::string sound_of(const Game& game, const char* name) {
  return "sound " + std::to_string(handle_of(*game.sound.tables->audio_table, name)) + " 200";
}

// World 3 uses the letter C on both screens. Worlds 12 and 13 have no map sound, and the call then
// leaves the events and the music as they were. A shop still gets a sound in worlds 0 and 12, the
// one that ends in A.
TEST(ScreenSound, MapAndShopSoundsByWorldLetter) {
  struct Case {
    std::int32_t world;
    bool shop;
    const char* name;  // nullptr: no sound and nothing stopped
  };
  const Case cases[] = {
      {3, false, "S_MAP_C"}, {3, true, "S_SHOP_C"},  {12, false, nullptr},
      {13, false, nullptr},  {12, true, "S_SHOP_A"}, {0, true, "S_SHOP_A"},
  };
  for (const Case& c : cases) {
    Game game = sound_game(c.world);
    if (c.shop) {
      mod::play_shop_sound(game);
    } else {
      mod::play_map_sound(game);
    }
    if (c.name == nullptr) {
      EXPECT_TRUE(game.events.empty()) << c.world;
      EXPECT_EQ(game.music_enabled, 1) << c.world;
      continue;
    }
    const std::vector<std::string> expected = {"stop 786432", "music stop", sound_of(game, c.name)};
    EXPECT_EQ(described(game), expected) << c.world << " " << c.name;
    EXPECT_EQ(game.screen_sound_on, 1);
    EXPECT_EQ(game.screen_sound, handle_of(*game.sound.tables->audio_table, c.name));
    EXPECT_EQ(game.music_enabled, 0);
    EXPECT_EQ(game.music_track, -1);
  }
}

// screen_sound_on is still 1 after the first call, so the second call stops the stored handle
// first, even though it starts the same sound again.
TEST(ScreenSound, SecondShopSoundStopsTheFirstOnce) {
  Game game = sound_game(3);
  mod::play_shop_sound(game);
  game.events.clear();
  mod::play_shop_sound(game);
  const std::string first = std::to_string(handle_of(*game.sound.tables->audio_table, "S_SHOP_C"));
  const std::vector<std::string> expected = {"stop " + first, "stop 786432", "music stop",
                                             sound_of(game, "S_SHOP_C")};
  EXPECT_EQ(described(game), expected);
}

// The stops do not depend on finding the new name. With no new sound started, screen_sound_on ends
// at 0, so the flag does not stand for a sound that is not playing.
TEST(ScreenSound, MissingNameStillStopsTheOldSoundAndTheMusic) {
  Game game = sound_game(3);
  game.screen_sound_on = 1;
  game.screen_sound = 0x10002;
  // The stop must also take the handle out of active_loops; 0x10002 is the 65538 in the expected
  // text.
  game.sound.tables->active_loops.insert(0x10002);
  mod::play_screen_sound(game, "S_MAP_Z");
  const std::vector<std::string> expected = {"stop 65538", "stop 786432", "music stop"};
  EXPECT_EQ(described(game), expected);
  EXPECT_FALSE(game.sound.tables->active_loops.contains(0x10002));
  EXPECT_EQ(game.screen_sound_on, 0);
  EXPECT_EQ(game.music_enabled, 0);
}

}  // namespace
}  // namespace zef::core
