// The small cue functions that the game modules and screens call: footsteps,
// turbo moves, tower messages, rune speech, the between-level tally loop and
// menu clicks.
//
// Like the game cues they are silent without an audio table, for a negative
// handle and for an index past a table's end (the player's pan is 127 past
// the pan table). The attenuated, panned and loop members return the pan and
// distance arithmetic's step error; no event is pushed then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// The transition screen's speech: only kind 1 is spoken, first then second.
struct TransitionSpeech {
  std::int32_t kind = 0;
  std::int32_t first = -1;
  std::int32_t second = -1;
  bool operator==(const TransitionSpeech&) const = default;
};

namespace sound_cues {

StepError play_footstep(Game& game, std::size_t player, std::int32_t kind, std::int32_t n);
void play_shop_refused(Game& game);
// A bank-1 line (entry 1 when `choice`, else 0) with the player's pan.
void queue_bank1_line(Game& game, bool choice, std::size_t player);
StepError play_cue_58(Game& game, const Vec3& position);
void play_menu_move(Game& game);
void play_tower_cue(Game& game, std::int32_t kind);
StepError start_loop_102(Game& game, const Vec3& position);
void play_cue_19(Game& game);
StepError play_world_contact(Game& game, std::int32_t kind, const Vec3& position);
StepError play_cue_101(Game& game, const Vec3& position);
// Louder as the player's health falls.
void play_health_beat(Game& game, std::size_t player);
StepError play_player_sound(Game& game, std::size_t player, std::int32_t handle,
                            std::int32_t priority);
void queue_gwiz_line(Game& game, std::int32_t type, std::int32_t n);
// Kind 3 first stops the world's kind-2 sound, also without an audio table.
StepError play_legend_sound(Game& game, std::int32_t kind, const SoundRequest& request);
StepError play_turbo(Game& game, std::size_t player, std::int32_t kind, std::int32_t n);
// Starts the tally loop `n` once (on) or stops it (off).
void set_tally_loop(Game& game, bool on, std::int32_t n);
void play_cue_17(Game& game);
StepError play_cue_5(Game& game, std::size_t player);
// At most once per second of game time.
StepError play_throttled_65(Game& game, const Vec3& position);
void announce_rune(Game& game, std::int32_t kind);
void queue_transition_speech(Game& game, const TransitionSpeech& request);
// Announces the player's name and a level's line (index a * 9 + b / 10 - 1,
// or 0x1003F for b above 98); returns that line's handle.
std::int32_t announce_level_sound(Game& game, std::size_t player, std::int32_t a, std::int32_t b);

}  // namespace sound_cues
}  // namespace zef::core
