// The map and shop screens' sounds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/formats/audio_table.hpp"

namespace zef::core::mod {

namespace {

constexpr std::int32_t kScreenLoop = 0xC0000;
constexpr std::int32_t kScreenSoundPriority = 1;
constexpr std::int32_t kLastLetteredWorld = 11;
constexpr std::int32_t kNoMapSoundWorld = 12;  // and the tower hub

// The handle also leaves the active loops, so the tables no longer list it as running. The stop
// event goes out even without sound tables.
void stop_handle(Game& game, std::int32_t handle) {
  if (game.sound.tables) game.sound.tables->active_loops.erase(handle);
  game.events.emplace_back(event::StopSound{.id = handle});
}

// Worlds 1 to 11 give 'A' to 'K', so world 3 gives 'C'; any other number falls back to 'A'.
char world_letter(std::int32_t world) {
  if (world < 1 || world > kLastLetteredWorld) return 'A';
  return static_cast<char>('A' + (world - 1));
}

}  // namespace

// The flag guards the stop, so a second call in a row sends no second stop event.
void release_screen_sound(Game& game) {
  if (game.screen_sound_on == 1 && game.screen_sound >= 0) stop_handle(game, game.screen_sound);
  game.screen_sound_on = 0;
}

// The old sound and the music end before the name is looked up, so an unknown name or absent audio
// table leaves the screen silent with the flag at 0.
void play_screen_sound(Game& game, std::string_view name) {
  release_screen_sound(game);
  stop_handle(game, kScreenLoop);
  // With music_enabled at 0, update_music_volume returns at once, and -1 equals no track that
  // update_music_track can pick.
  game.music_enabled = 0;
  game.music_track = -1;
  game.events.emplace_back(event::MusicStop{});

  const formats::AudioTable* table = sound::audio_table(game);
  if (table == nullptr) return;
  const std::optional<std::uint32_t> found = formats::audio::find_sound(*table, name);
  if (!found) return;
  const auto handle = static_cast<std::int32_t>(*found);
  // An id past the signed range turns negative: it is recorded below, but it is not played here
  // and release_screen_sound does not stop it.
  if (handle >= 0) {
    game.events.emplace_back(event::Sound{.id = handle,
                                          .position = std::nullopt,
                                          .volume = game.music_volume_target,
                                          .priority = kScreenSoundPriority,
                                          .pan = sound::kCentrePan});
  }
  game.screen_sound_on = 1;
  game.screen_sound = handle;
}

// Returning early leaves whatever is playing untouched, the music included.
void play_map_sound(Game& game) {
  const std::int32_t world = game.globals.cur_world;
  if (world == kNoMapSoundWorld || world == kTowerWorld) return;
  play_screen_sound(game, std::string("S_MAP_") + world_letter(world));
}

void play_shop_sound(Game& game) {
  play_screen_sound(game, std::string("S_SHOP_") + world_letter(game.globals.cur_world));
}

}  // namespace zef::core::mod
