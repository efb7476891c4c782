// What the cue functions share: the player and enemy words they read, the
// world index of the per-world tables, and the spoken-line delivery.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>

#include "zef/base/fault.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/core/game/sound/tables.hpp"

namespace zef::core::sound::detail {

// Player record words of the voices and names.
inline constexpr std::size_t kColour = player_field::kColourSlot;    // i32 at 4, 0..3
inline constexpr std::size_t kVoice = player_field::kClassKind;      // i32 at 8: character number
inline constexpr std::size_t kNameClass = player_field::kCharacter;  // i32 at 12, 0..16
inline constexpr std::size_t kShotFlags = 304;  // u32: throw kind in the low 4 bits
inline constexpr std::size_t kGuardFlags = player_field::kResistance;  // u32 at 308
inline constexpr std::uint32_t kFixedVoiceFlag = 0x400;                // in the flags word at 312

// Enemy record words.
inline constexpr std::size_t kEnemyType = 0;        // i32
inline constexpr std::size_t kEnemyPosition = 64;   // f32 x3
inline constexpr std::size_t kEnemyHurtWord = 536;  // i16
inline constexpr std::size_t kEnemyVariant = 538;   // i16

inline constexpr std::int32_t kSpeechVolume = 224;
inline constexpr std::int32_t kSpeechPriority = 2;
inline constexpr std::uint32_t kFrontEndModes = 0x8000;
inline constexpr std::int32_t kLastSpeakingPhase = 2;  // good_wizard above it: no speech
inline constexpr std::int32_t kInPlay = 1;

inline const SoundTables& tables(const Game& game) {
  return *game.sound.tables;
}
inline bool sound_on(const Game& game) {
  return audio_table(game) != nullptr;
}

// The world index of the per-world tables: cur_world, negative taken as 0.
inline std::int64_t world(const Game& game) {
  return game.globals.cur_world < 0 ? 0 : game.globals.cur_world;
}

// Player `player` (0..3); another index is a program fault.
inline const PlayerRecord& player_record(const Game& game, std::size_t player) {
  ZEF_ASSERT(player < game.players.size(), "sound cue for player " + std::to_string(player));
  return game.players[player];
}
inline std::int32_t word(const Game& game, std::size_t player, std::size_t at) {
  return player_record(game, player).i32_at(at);
}
inline bool in_play(const Game& game, std::size_t player) {
  return word(game, player, player_field::kPlayState) == kInPlay;
}
inline bool fixed_voice(const Game& game, std::size_t player) {
  return (player_record(game, player).u32_at(player_field::kFlags) & kFixedVoiceFlag) != 0;
}
inline std::int64_t voice(const Game& game, std::size_t player) {
  return word(game, player, kVoice);
}
inline Vec3 player_point(const Game& game, std::size_t player, std::size_t at) {
  return record::read_vec3(player_record(game, player), at);
}

// The player's pan, `beyond` for a player past the pan table.
inline std::int32_t player_pan(const Game& game, std::size_t player, std::int32_t beyond) {
  const HandleTable& pans = tables(game).player_pan;
  return player < pans.size() ? pans[player] : beyond;
}

// Entry `index` of one of the level's tables.
inline std::int32_t entry_of(const Game& game, HandleTable SoundTables::*table,
                             std::int64_t index) {
  return entry(tables(game).*table, index);
}

// A one-shot sound panned at a point, without distance gain.
inline StepError panned_at(Game& game, std::int32_t handle, const Vec3& at, std::int32_t volume,
                           std::int32_t priority) {
  return play_panned(game, handle, request_at(at), volume, priority);
}

using effects::next_seed;

// Whether spoken lines may be queued now; `wizard_test`: also not while the
// good wizard speaks.
inline bool may_speak(const Game& game, bool wizard_test) {
  if (!sound_on(game) || (game.globals.game_mode & kFrontEndModes) != 0) return false;
  return !wizard_test || game.globals.good_wizard <= kLastSpeakingPhase;
}

// Offers a speech line to row 1 at the audio clock; its length, 0.0 when refused.
inline float offer_speech(Game& game, std::int32_t handle, std::int32_t pan, float max_wait) {
  const QueuedSound line{.handle = handle,
                         .volume = kSpeechVolume,
                         .pan = pan,
                         .priority = kSpeechPriority,
                         .length = sound_length(*audio_table(game), handle)};
  return audio_queue::push(game.sound.queue, static_cast<float>(game.extra.vb_counter), max_wait,
                           kSpeechRow, line);
}

}  // namespace zef::core::sound::detail
