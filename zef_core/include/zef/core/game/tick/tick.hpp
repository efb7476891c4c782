// The game tick and the small operations on the game state around it.
//
// `mod::do_frame` advances the whole game by one tick of the console game's
// main loop: it runs the game-logic steps in a fixed order, records after
// each group of steps the milliseconds since the tick began in
// `Game::profile`, and counts every step's error text in `Game::step_errors`
// under "<tag>: <text>", then goes on; a failing step never stops the tick.
// Beside the modules' steps it runs its own per-tick work: the players' state
// count and enemy slow-down, the screen fade, the end-of-stage fade, the idle
// help hint and the music.
//
// The other operations are what the client and the game-logic modules call
// between or inside ticks: pad input and resets, pad vibration, help at a
// player, pickup notices, reads of the current level record, the record of a
// finished level, where a finished level leads, and the music volume.
//
// Clocks, the tick's timing, fades and volumes use ordinary float arithmetic
// (the console's results are not reproduced there); every other float step
// goes through ps2fpu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/state/game.hpp"

namespace zef::formats {
struct AudioTable;
}  // namespace zef::formats

namespace zef::core::mod {

// The game-logic steps that the tick calls, in the order it calls them. The
// default is the real modules; tests hand in their own to watch the order and
// to make steps fail.
struct TickSteps {
  void (*track_started)(AudioQueue&, float,
                        const formats::AudioTable*) = audio_queue::track_started;
  bool (*emit_due)(Game&) = audio_queue::emit_due;
  StepError (*quit_level)(Game&, std::size_t) = players::quit_level;
  StepError (*world_animation)(Game&) = world_anim::world_animation;
  void (*sync_collision)(Game&, CollisionWorld&) = items::sync_collision;
  StepError (*dyn_grid)(Game&) = enemies::dyn_grid;
  StepError (*update_good_wizard)(Game&) = boss::update_good_wizard;
  StepError (*update_quest_item)(Game&) = boss::update_quest_item;
  StepError (*update_stage_start)(Game&) = stage::update_stage_start;
  StepError (*update_lighting)(Game&) = lighting::update_lighting;
  void (*transition_backdrop)(HudState&, bool) = hud::transition_backdrop;
  StepError (*do_items)(Game&) = item_runtime::do_items;
  StepError (*do_enemies)(Game&, const EnemyVisibilityTest*) = enemy_ai::do_enemies;
  void (*hub_messages)(Game&) = tower::hub_messages;
  StepError (*do_tower)(Game&, bool) = tower::do_tower;
  StepError (*process_effects)(Game&) = effects::process_effects;
  void (*new_help)(Game&, std::uint32_t, std::uint64_t, std::optional<Vec3>) = mod::new_help;
  StepError (*do_camera)(Game&) = camera::do_camera;
  StepError (*do_wave_timer)(Game&) = wavetimer::do_wave_timer;
  void (*rune_audio)(Game&) = thermometer::rune_audio;
};

// One tick. `view_test` answers the enemy update's two visibility flags
// (nullptr: `setup::default_view_test`); `players` applies the step's pad
// input and updates the players. Returns the tick's profile, which stays in
// the game state until the next tick.
const std::vector<ProfileEntry>& do_frame(Game& game, const EnemyVisibilityTest* view_test,
                                          const PlayersCallback& players,
                                          const TickSteps& steps = TickSteps{});

// The players' state count (num_active_players, num_in_game_players,
// num_virtual_players, in_play_mask, stop_time) and the enemy slow-down
// (enemy_shrink); clears every player's latch word.
void update_time_scale(Game& game);

// One step of the screen fade: the light flash (`lighting.flash_intensity`)
// decays once `lighting.flash_end` is past, fade_level follows it by
// at most +0.05 or -0.25, fade_out = fade_scale x stage_end_fade +
// fade_level within 0..1.
void update_fade(Game& game);

// Starts the music or switches its track when a change is due.
void update_music_track(Game& game);

// The music's step at the end of a tick: track changes, and the volume moved
// by at most 8 toward its target.
void update_music_volume(Game& game);

// input_hold = 0; the pad records are cleared and held for 4 ticks.
void reset_input(Game& game);
// The same, for the camera step when the camera mode changes.
void reset_input_camera(Game& game);
// Every player's latch word = 0; the pad records are held for 4 ticks.
void clear_player_latches(Game& game);
// Unless bit 3 of aux_levels is set, the pad records are held for 2 ticks.
void release_pads(Game& game);

// Whether bit 27 is set in the OR of the pad words at byte 8 of the players of
// `mask` (bits 0-3) that are present; true when none of them is present.
bool players_hold_button27(const Game& game, std::uint32_t mask);

// Help message `help` for player `row` at its position; a row of 4 or more
// asks all players, without a position.
void new_help_at_player(Game& game, std::uint32_t help, std::uint64_t row);

// Fields of the current level record; outside it is a program fault.
float level_f32(const Game& game, std::size_t offset);
std::uint16_t level_u16(const Game& game, std::size_t offset);

// music_volume_target = level within 0..255; returns level clamped below at 0.
std::int32_t set_music_volume(Game& game, std::int32_t level);

// The screens between levels: each stops the screen sound and the music
// playing and starts its own sound, "S_MAP_" or "S_SHOP_" and the world's
// letter ('A' + world - 1 for worlds 1-11, else 'A'). The map screen of
// worlds 12 and 13 has no sound and stops nothing.
void play_map_sound(Game& game);
void play_shop_sound(Game& game);
// Stops the screen sound (when one was started) and loop 0xC0000, switches
// the level music off, then plays `name` at the music volume when the audio
// table has it; a name it lacks only stops.
void play_screen_sound(Game& game, std::string_view name);
// Stops the screen sound when one was started; the flag is cleared in any case.
void release_screen_sound(Game& game);

// The step's pad input for the eight ports: fills the pad records and counts
// the running vibrations down. Fails with "control tables not loaded" before
// the control tables are read, or with the pad code's error.
StepError process_pads(Game& game, std::span<const PadStatus, kPorts> input);

// Starts a vibration of `kind` for `value` ticks on the player's pad, at a
// strength from the player's vibration setting; nothing with the setting 0.
void start_vibration(Game& game, std::size_t player, std::int32_t kind, std::int32_t value);

// Pushes a pickup event and fills the first free pickup notice for the kinds
// that show one (1-10, 13, 15, 16).
void queue_pickup_notice(Game& game, std::uint64_t player, std::int32_t kind, std::int32_t amount);

// Records a finished level: last_finished_world and last_finished_level,
// and for every present player the level's progress bits (c, d) and the
// world's level bit. Worlds outside 0-13 and character slots outside 0-15
// mark no bytes.
void mark_level_done(Game& game, std::int32_t world, std::int32_t level, std::int16_t c,
                     std::int16_t d);

// The world code where play goes on; fails for codes past world 13.
std::expected<std::int32_t, std::string> next_world(const Game& game);

// What a finished level leads to (low byte): 0 nobody in the game, 1 back to
// the tower hub, 2 a boss level's end (boss_type in the upper 32 bits), 3 on
// to next_world_code (with bit 8 on the wave path). Unless nobody is in the
// game, the tower hub was played or every player quit, the level is marked
// done first.
std::uint64_t exit_level(Game& game);

}  // namespace zef::core::mod
