/*
 * Advances the game by one tick and holds the operations around it: fades, music, pads, vibration,
 * help messages and the end of a level. do_frame runs the steps in a fixed order, many of them
 * through the functions in TickSteps; a failed step is recorded under its tag and the tick goes
 * on. Sounds, music and notices leave as events on the Game. When a level ends, exit_level marks
 * the progress and stores a world code, which next_world falls back on if no player's exit word
 * gives one.
 */
#include "zef/core/game/tick/tick.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/core/game/hud/help.hpp"

namespace zef::core::mod {

namespace {

// Profile entries, in tick order.
constexpr std::string_view kAudioLightingHud = "audio_lighting_hud";
constexpr std::string_view kWorldAnimation = "world_animation";
constexpr std::string_view kSyncCollision = "sync_collision";
constexpr std::string_view kDynGrid = "dyn_grid";
constexpr std::string_view kWorldUpdate = "world_update";
constexpr std::string_view kProcessItems = "process_items";
constexpr std::string_view kDoEnemies = "do_enemies";
constexpr std::string_view kDoPlayers = "do_players";
constexpr std::string_view kProcessEffects = "process_effects";
constexpr std::string_view kCamera = "camera";
constexpr std::string_view kEnd = "end";

// Error tags that are not profile entries.
constexpr std::string_view kQuitLevelTag = "quit_level";
constexpr std::string_view kDoItemsTag = "do_items";
constexpr std::string_view kEffectsTag = "ProcessEffects";
constexpr std::string_view kWaveTimerTag = "do_wave_timer";

// Play-state words besides absent, in play and quit.
constexpr std::int32_t kPlayState2 = 2;
constexpr std::int32_t kPlayState3 = 3;
constexpr std::int32_t kPlayState4 = 4;
constexpr std::int32_t kPlayState5 = 5;

constexpr std::uint32_t kFlagStopTime = 0x8;
constexpr std::uint32_t kFlagSlowEnemies = 0x200;
constexpr float kSlowDown = bits_float(0x3F2A'C083U);  // 0.667

// The slow-down end cue.
constexpr std::int32_t kSlowDownEndSound = 85;
constexpr std::int32_t kSlowDownEndVolume = 224;
constexpr std::int32_t kSlowDownEndPriority = 40;
constexpr std::int32_t kSlowDownEndPan = 127;

// Bit 3 of the level record's first byte: the level is shown faded out.
constexpr std::uint8_t kLevelFadedOut = 0x08;
constexpr float kFadeDecay = bits_float(0x3F19'999AU);  // 0.6

// The level record's byte 72: a stage-start word; byte 148: the music scale;
// bytes 144 and 146: the progress bits of a finished level.
constexpr std::size_t kLevelStageWord = 72;
constexpr std::size_t kLevelMusicScale = 148;
constexpr std::size_t kLevelDoneC = 144;
constexpr std::size_t kLevelDoneD = 146;

// Boss types whose level end is the ending of a boss fight; 44 also shows no
// transition backdrop.
constexpr std::int32_t kBossEnding1 = 43;
constexpr std::int32_t kBossEnding2 = 44;

// A drawing flag of HUD items that the backdrop clears.
constexpr std::uint32_t kHudDrawFlag = 0x10;

// The idle help hint.
constexpr std::int32_t kHelpIdle = 1200;
constexpr std::int32_t kHelpFirstPeriod = 600;
constexpr std::int32_t kHelpLaterPeriod = 420;
constexpr std::uint32_t kHelpHint = 29;
constexpr std::uint64_t kAllPlayers = std::numeric_limits<std::uint64_t>::max();
constexpr std::int32_t kWorldWithoutHelp = 12;

// World codes: (world << 8) | level.
constexpr std::int32_t kTowerCode = 0xD00;
constexpr std::int32_t kWorld6Level1 = 0x601;
constexpr std::int32_t kFirstWaveCode = 0xE00;

// Progress bytes of the player record: character slots 0-15, worlds 0-13.
constexpr std::int32_t kCharacterSlots = 16;
constexpr std::size_t kWorldBitsPerSlot = 14;
constexpr std::size_t kProgressC = 12;  // u16 pair within a progress record
constexpr std::size_t kProgressD = 16;  // u16 pair within a progress record
constexpr std::size_t kCharacterSlot = player_field::kCurrentLevel;  // i32: the slot

constexpr std::array<float, 5> kVibrationStrength = {0.2F, 0.4F, 0.6F, 0.8F, 1.0F};

constexpr std::uint32_t kButton27 = 0x0800'0000;

// Values from 13 up to 65535 count as a skip; below that, exit_level gives 0 and 12 meanings of
// their own.
bool skip_wave_set(std::int32_t skip_wave) {
  return skip_wave >= 13 && skip_wave <= 65535;
}

std::int32_t play_state_of(const PlayerRecord& p) {
  return p.i32_at(player_field::kPlayState);
}

// An empty error adds nothing, so a step's result can be passed in directly.
void count_error(Game& game, std::string_view tag, StepError error) {
  if (error) setup::record_step_error(game.step_errors, tag, std::move(*error));
}

// Milliseconds since `start`, as whole seconds plus nanoseconds in floats.
float ms_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  // The remainder below a second is converted apart from the seconds: 2,500,000 ns give 0 plus
  // 0.0025 s, which is 2.5 ms.
  return (static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9F) * 1000.0F;
}

// The backdrop slot of the HUD while it is shown and not free.
HudItem* backdrop_item(HudState& hud) {
  // Null stands for no index, an index past the items or an empty slot, so callers must test the
  // pointer.
  if (!hud.transition_item || *hud.transition_item >= hud.items.size()) return nullptr;
  std::optional<HudItem>& slot = hud.items[*hud.transition_item];
  return slot ? &*slot : nullptr;
}

void show_backdrop(HudItem& item, std::uint8_t alpha) {
  item.flags &= ~kHudDrawFlag;
  item.colours[0][3] = alpha;
}

// The fade-out at the end of a stage: the transition backdrop fades in over
// two seconds; then the stage ends once no speech line is queued.
StepError end_of_stage_fade(Game& game, const TickSteps& steps) {
  Globals& g = game.globals;
  // A start time of 0 means that the fade has not begun. The first call just stores the time and
  // brings up the backdrop almost invisible, with alpha 1.
  if (game.stage_end_start == 0.0F) {
    game.stage_end_start = g.time;
    if (g.boss_type != kBossEnding2) steps.transition_backdrop(game.hud, false);
    if (HudItem* item = backdrop_item(game.hud)) show_backdrop(*item, 1);
    return std::nullopt;
  }
  const ps2fpu::Result elapsed = ps2fpu::add(g.time, -game.stage_end_start);
  if (!elapsed) return errors::numeric_domain();
  if (*elapsed < 2.0F) {
    if (game.hud.transition_item) {
      // The alpha climbs from 1 to 128. At 0 seconds v is 255 and the alpha 128 - 127 = 1; at 1
      // second v is 127 and the alpha 128 - 63 = 65; close to 2 seconds v reaches 0 and the alpha
      // 128.
      const auto v = saturating_cast<std::int32_t>((*elapsed * -0.5F + 1.0F) * 255.0F);
      if (HudItem* item = backdrop_item(game.hud)) {
        show_backdrop(*item, static_cast<std::uint8_t>(wrapping_sub(128, v >> 1)));
      }
    }
    // The stage fade runs from 1 down to -1 over the same two seconds; update_fade scales it into
    // fade_out on the next tick.
    const ps2fpu::Result fade = ps2fpu::add(1.0F, -*elapsed);
    if (!fade) return errors::numeric_domain();
    game.stage_end_fade = *fade;
    return std::nullopt;
  }
  if (HudItem* item = backdrop_item(game.hud)) show_backdrop(*item, 128);
  game.stage_end_fade = -1.0F;
  // While emit_due still reports true the stage stays open, and this branch runs again on the next
  // tick with the same end values.
  if (!steps.emit_due(game)) g.end_of_stage = 2;
  return std::nullopt;
}

// The idle help hint: after a whole period in play without activity, help
// message 29 for all players, once until a period with activity.
void help_hint(Game& game, const TickSteps& steps) {
  Globals& g = game.globals;
  if (g.game_mode != game_mode::kInPlay) return;
  // The clock counts only unpaused play outside world 12. Until it reaches 1200 no period is
  // measured at all.
  if (g.paused == 0 && g.cur_world != kWorldWithoutHelp) {
    game.help_clock = wrapping_add(game.help_clock, g.vb_elapsed);
  }
  if (game.help_clock < kHelpIdle) return;
  const std::int32_t period = game.help_count == 0 ? kHelpFirstPeriod : kHelpLaterPeriod;
  const bool anyone_in_play =
      std::any_of(game.players.begin(), game.players.end(),
                  [](const PlayerRecord& p) { return play_state_of(p) == play_state::kInPlay; });
  // With nobody in play the phase is set to a full period and activity is noted. If no pause or
  // boss intervenes, the period then ends at once on the unarmed path, which sends no hint and
  // clears help_given.
  if (!anyone_in_play) {
    game.activity_flag = 1;
    game.help_phase = period;
  }
  if (g.paused != 0 || g.boss_type >= 0) return;
  // Activity disarms the current period. A hint therefore needs a period that began armed and saw
  // no activity up to its end.
  if (game.activity_flag != 0) game.help_armed = 0;
  game.help_phase = wrapping_add(game.help_phase, g.vb_elapsed);
  if (game.help_phase < period) return;
  if (game.help_armed != 0) {
    if (!game.milestones.empty() && game.help_given == 0) {
      steps.new_help(game, kHelpHint, kAllPlayers, std::nullopt);
    }
    // The count rises even when no hint was sent, so after the first armed period the shorter 420
    // applies. help_given then blocks repeats until a period with activity clears it.
    game.help_count = wrapping_add(game.help_count, 1);
    game.help_given = 1;
  } else {
    game.help_given = 0;
  }
  game.help_armed = 1;
  // The excess carries over: a phase of 610 in a period of 600 leaves 10 for the next one.
  game.help_phase = wrapping_sub(game.help_phase, period);
}

bool sound_tables_present(const Game& game) {
  return game.sound.tables.has_value();
}

// A volume scaled by the level's music scale, toward zero.
std::int32_t scaled_volume(const Game& game, std::int32_t volume) {
  // A volume of 101 at scale 0.5 gives 50. The level record must be loaded, as the scale is read
  // from it.
  return saturating_cast<std::int32_t>(static_cast<float>(volume) *
                                       level_f32(game, kLevelMusicScale));
}

}  // namespace

// Without a `view_test` the default camera test is used, and an empty `players` callback is
// skipped. The returned list belongs to the game and is cleared by the next call.
const std::vector<ProfileEntry>& do_frame(Game& game, const EnemyVisibilityTest* view_test,
                                          const PlayersCallback& players, const TickSteps& steps) {
  const auto start = std::chrono::steady_clock::now();
  const auto mark = [&](std::string_view step) {
    // Times are measured from the start of the tick, so an entry's own cost is its value minus
    // that of the entry before it.
    game.profile.push_back({.step = step, .ms = ms_since(start)});
  };
  Globals& g = game.globals;

  game.profile.clear();
  game.frame_count += 1;
  game.vibration_started.fill(0);
  // The counter is advanced before the audio queue gets it as the current time; an elapsed count
  // of 0 or less leaves it alone.
  if (g.vb_elapsed > 0) game.extra.vb_counter += static_cast<std::uint32_t>(g.vb_elapsed);

  const formats::AudioTable* audio_table =
      sound_tables_present(game) ? game.sound.tables->audio_table.get() : nullptr;
  steps.track_started(game.sound.queue, static_cast<float>(game.extra.vb_counter), audio_table);
  steps.emit_due(game);
  update_fade(game);
  game.hud.overlay.clear();
  game.hud.texts.clear();

  if (g.quit_level != 0) {
    // A request to quit is carried out only in play and outside the tower; elsewhere it is
    // dropped. The first player whose step fails ends the loop for the rows after it.
    if (g.game_mode == game_mode::kInPlay && g.cur_world != kTowerWorld) {
      for (std::size_t row = 0; row < game.players.size(); ++row) {
        if (StepError e = steps.quit_level(game, row)) {
          count_error(game, kQuitLevelTag, std::move(e));
          break;
        }
      }
    } else {
      g.quit_level = 0;
    }
  }

  // This must come before the cue test below, because it moves the old enemy_shrink to
  // prev_enemy_shrink and computes the new one.
  update_time_scale(game);
  mark(kAudioLightingHud);

  // A rise means that a slow-down has ended or weakened. One player's effect ending takes the
  // value from 0.667 to 1; with two players slowing, the end of one takes it from about 0.445 to
  // 0.667 and plays the cue as well.
  if (g.enemy_shrink > game.prev_enemy_shrink && g.game_mode == game_mode::kInPlay &&
      sound_tables_present(game)) {
    game.events.emplace_back(event::Sound{.id = kSlowDownEndSound,
                                          .position = std::nullopt,
                                          .volume = kSlowDownEndVolume,
                                          .priority = kSlowDownEndPriority,
                                          .pan = kSlowDownEndPan});
  }

  g.time = g.time + g.spf;
  g.atime = g.atime + g.spf;
  // The milliseconds are derived from `time` on each tick, not summed, so rounding does not build
  // up in them.
  g.itime = saturating_cast<std::int32_t>(g.time * 1000.0F);

  if (g.game_mode == game_mode::kInPlay) game.activity_flag = 0;

  // Help, pause and the camera hold freeze the countdown. It sets the exit flag once, since at 0
  // or below this test no longer passes.
  if (g.help == 0 && g.paused == 0 && g.cam_wait == 0 && game.exit_countdown > 0) {
    game.exit_countdown = wrapping_sub(game.exit_countdown, g.vb_elapsed);
    if (game.exit_countdown <= 0) g.auto_exit_flag = 1;
  }

  if (g.start_of_stage == 0) {
    game.start_enemyinfo = 1;
  } else {
    // The size test comes first, so a record too short to hold the word counts as 0.
    game.start_enemyinfo = game.level_record.size() >= kLevelStageWord + 4 &&
                           game.level_record.u32_at(kLevelStageWord) != 0;
  }

  // Pause and help stop only this block; the item, enemy, player, effect and camera steps below
  // are still called. The entries marked inside are then absent from the profile, so its length
  // varies between ticks.
  if (g.help == 0 && g.paused == 0) {
    count_error(game, kWorldUpdate, steps.world_animation(game));
    mark(kWorldAnimation);
    steps.sync_collision(game, game.collision.world);
    mark(kSyncCollision);
    count_error(game, kWorldUpdate, steps.dyn_grid(game));
    mark(kDynGrid);
    count_error(game, kWorldUpdate, steps.update_good_wizard(game));
    count_error(game, kWorldUpdate, steps.update_quest_item(game));
    count_error(game, kWorldUpdate, steps.update_stage_start(game));
    count_error(game, kWorldUpdate, steps.update_lighting(game));
    if (g.game_mode == game_mode::kInPlay && g.end_of_stage != 0) {
      count_error(game, kWorldUpdate, end_of_stage_fade(game, steps));
    }
  }
  mark(kWorldUpdate);

  count_error(game, kDoItemsTag, steps.do_items(game));
  mark(kProcessItems);

  const EnemyVisibilityTest default_test = setup::default_view_test;
  count_error(game, kDoEnemies, steps.do_enemies(game, view_test ? view_test : &default_test));
  mark(kDoEnemies);

  steps.hub_messages(game);
  count_error(game, kDoPlayers, steps.do_tower(game, false));
  if (players) count_error(game, kDoPlayers, players(game));
  mark(kDoPlayers);

  count_error(game, kEffectsTag, steps.process_effects(game));
  help_hint(game, steps);
  mark(kProcessEffects);

  count_error(game, kCamera, steps.do_camera(game));
  mark(kCamera);

  count_error(game, kWaveTimerTag, steps.do_wave_timer(game));
  steps.rune_audio(game);
  // The music comes last, so it picks up requests, dips and target volumes set by the steps of
  // this same tick.
  update_music_volume(game);
  mark(kEnd);
  return game.profile;
}

// Rebuilds the counts, the play mask, the stop flag and the enemy speed from the player records on
// each tick, so nothing has to be undone when a player leaves or an effect ends.
void update_time_scale(Game& game) {
  Globals& g = game.globals;
  game.extra.stop_time = 0;
  game.prev_enemy_shrink = g.enemy_shrink;
  g.enemy_shrink = 1.0F;
  game.in_play_mask = 0;
  std::int32_t active = 0;
  std::int32_t in_game = 0;
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    PlayerRecord& p = game.players[i];
    const std::int32_t s = play_state_of(p);
    if (s != play_state::kAbsent) {
      ++active;
      // States 2 and 3 count as active but not as in game, so the two totals can differ.
      if (s != kPlayState2 && s != kPlayState3) ++in_game;
    }
    if (s == play_state::kInPlay) {
      game.in_play_mask |= 1U << i;
      const std::uint32_t flags = p.u32_at(player_field::kFlags);
      if ((flags & kFlagStopTime) != 0) game.extra.stop_time = 1;
      // Each slowing player multiplies the speed again: two give 0.667 * 0.667, about 0.445. With
      // a boss type of 0 or more the flag has no effect.
      if (g.boss_type < 0 && (flags & kFlagSlowEnemies) != 0) {
        if (const ps2fpu::Result r = ps2fpu::mul(g.enemy_shrink, kSlowDown)) g.enemy_shrink = *r;
      }
    } else if (s == kPlayState5) {
      game.in_play_mask |= 1U << i;
    }
    p.set_u16(player_field::kLatch, 0);
  }
  g.num_active_players = active;
  g.num_in_game_players = in_game;
  // A globals_954 other than 0 takes the place of the counted players.
  g.num_virtual_players = game.extra.globals_954 != 0 ? game.extra.globals_954 : active;
}

void update_fade(Game& game) {
  game.player_state.lights.clear();  // the players add this tick's lights
  float target = 0.0F;
  if (!game.level_record.empty() && (game.level_record.u8_at(0) & kLevelFadedOut) != 0) {
    // A faded-out level sets both values to -1 directly, so the gradual approach below has nothing
    // left to do.
    game.lighting.flash_intensity = -1.0F;
    game.fade_level = -1.0F;
    target = -1.0F;
  } else {
    target = game.lighting.flash_intensity;
    // Once flash_end has passed, the flash keeps 0.6 of its strength per tick: 1, 0.6, 0.36 and so
    // on. The sixth step gives about 0.047, which is below 0.05 and becomes 0, so the decay comes
    // to an end.
    if (target != 0.0F && game.globals.time > game.lighting.flash_end) {
      const ps2fpu::Result decayed = ps2fpu::mul(target, kFadeDecay);
      target = decayed ? *decayed : 0.0F;
      if (std::fabs(target) < 0.05F) target = 0.0F;
    }
    game.lighting.flash_intensity = target;
  }
  if (target != game.fade_level) {
    // The level falls by at most 0.25 per tick but rises by at most 0.05: dropping from 1 to 0
    // takes four ticks, climbing back about twenty.
    game.fade_level += std::clamp(target - game.fade_level, -0.25F, 0.05F);
  }
  // fade_out is limited to the range 0 to 1, while fade_out_level below keeps the sign of the raw
  // level.
  game.fade_out = std::clamp(game.fade_scale * game.stage_end_fade + game.fade_level, 0.0F, 1.0F);
  game.fade_out_level = game.fade_level;
}

void update_music_track(Game& game) {
  const std::optional<MusicTable>& music = game.sound.music;
  // Running music changes track only for a different request with a positive music_change. A
  // change of 1 also waits until update_music_volume has brought the volume down to 3; a higher
  // value switches at once. Music that has not started skips these tests.
  if (game.music_started != 0) {
    if (game.music_request == game.music_track || game.music_change <= 0 ||
        (game.music_change == 1 && game.music_volume > 3)) {
      return;
    }
    // With fewer than two sections there is no other track to go to, so the request is dropped.
    if (!music || music->sections < 2) {
      game.music_request = 0;
      game.music_change = 0;
      return;
    }
  } else if (!music) {
    return;
  }

  const std::int32_t last_track = std::int32_t{music->sections} - 1;
  // The request is clamped to the existing tracks: with 4 sections, 9 becomes 3. No sections give
  // track 0.
  const std::int32_t h = last_track < 0 ? 0 : std::clamp(game.music_request, 0, last_track);
  std::int32_t part = 0;
  // The same track keeps its part and counts how often that part comes round; another track begins
  // at part 0.
  if (h == game.music_track) {
    part = game.music_part;
    game.music_part_repeat =
        part == game.music_last_part ? wrapping_add(game.music_part_repeat, 1) : 0;
  } else {
    game.music_part = 0;
    game.music_part_repeat = 0;
  }
  game.music_track = h;
  game.music_last_part = part;

  const auto track = static_cast<std::size_t>(h);
  // A track without an entry in the variants counts as having one part.
  const std::int32_t parts = track < music->variants.size() ? music->variants[track] : 1;
  // Only the last part loops: of 3 parts, 0 and 1 play once and 2 repeats. A single part loops
  // from the start.
  const bool last = part + 1 == parts || parts < 2;
  std::string name = sound::music_file_name(*music, h, std::max(part, 0));
  game.music_change = 0;
  game.music_started = 1;
  game.events.emplace_back(event::Music{
      .name = std::move(name), .volume = scaled_volume(game, game.music_volume), .looping = last});
}

void update_music_volume(Game& game) {
  if (game.music_enabled != 1 || !sound_tables_present(game)) return;
  // The track is updated first because a switch clears music_change; the target below is then the
  // normal volume again, not the fade-out.
  update_music_track(game);

  const std::optional<MusicTable>& music = game.sound.music;
  std::int32_t target = 0;
  if (game.music_change == 1 && music && music->sections >= 2 &&
      game.music_request != game.music_track) {
    // A pending change lowers the volume by 3 per tick, so 20 goes 17, 14, 11, 8, 5, 2. Below 4 it
    // holds until update_music_track makes the switch on the next tick.
    target = game.music_volume < 4 ? game.music_volume : game.music_volume - 3;
  } else {
    target = game.music_volume_target;
    if (game.music_dip_until > game.globals.time) {
      target = saturating_cast<std::int32_t>(static_cast<float>(target) * game.music_dip_factor);
    }
  }
  if (target == game.music_volume) return;
  // The difference is taken in 64 bits so that it cannot overflow. The volume moves by at most 8
  // per tick, from 2 to 10 to 18 on its way to a higher target.
  const std::int64_t step =
      std::clamp<std::int64_t>(std::int64_t{target} - game.music_volume, -8, 8);
  game.music_volume = static_cast<std::int32_t>(game.music_volume + step);
  game.events.emplace_back(event::MusicVolume{.volume = scaled_volume(game, game.music_volume)});
}

void reset_input(Game& game) {
  game.input_hold = 0;
  pad::clear_pads(game.player_state.pads);
  pad::reset_pads(game.player_state.pads, 4);
}

void reset_input_camera(Game& game) {
  reset_input(game);
}

void clear_player_latches(Game& game) {
  for (PlayerRecord& p : game.players) p.set_u16(player_field::kLatch, 0);
  pad::reset_pads(game.player_state.pads, 4);
}

void release_pads(Game& game) {
  if ((game.globals.aux_levels & 0x08U) == 0) pad::reset_pads(game.player_state.pads, 2);
}

bool players_hold_button27(const Game& game, std::uint32_t mask) {
  std::uint32_t held = 0;
  std::size_t present = 0;
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    if ((mask & (1U << i)) == 0 || play_state_of(game.players[i]) == play_state::kAbsent) continue;
    held |= game.player_state.pads.records[i].u32_at(pad_word::kNewlyPressed);
    ++present;
  }
  // The words of the selected players are joined, so the button on one pad is enough. If the mask
  // selects no present player the answer is true, so a caller waiting for the button does not wait
  // on an empty group.
  return present == 0 || (held & kButton27) != 0;
}

void new_help_at_player(Game& game, std::uint32_t help, std::uint64_t row) {
  // A row past the players, such as the one that stands for all of them, gets the message without
  // a position.
  if (row < game.players.size()) {
    const Vec3 at = record::read_vec3(game.players[row], player_field::kPosition);
    mod::new_help(game, help, row, at);
  } else {
    mod::new_help(game, help, row, std::nullopt);
  }
}

float level_f32(const Game& game, std::size_t offset) {
  return game.level_record.f32_at(offset);
}

std::uint16_t level_u16(const Game& game, std::size_t offset) {
  return game.level_record.u16_at(offset);
}

// Only the stored target is capped: 300 stores 255 but returns 300, while -5 stores and returns 0.
std::int32_t set_music_volume(Game& game, std::int32_t level) {
  game.music_volume_target = std::clamp(level, 0, 255);
  return std::max(level, 0);
}

// The control tables must be loaded. Reading comes before updating, because update_pads works on
// the pads that read_input has filled.
StepError process_pads(Game& game, std::span<const PadStatus, kPorts> input) {
  PlayersState& ps = game.player_state;
  if (!ps.controls) return std::string("control tables not loaded");
  if (StepError e = pad::read_input(ps.pads, input)) return e;
  if (StepError e =
          pad::update_pads(ps.pads, *ps.controls, game.input_hold != 0, game.globals.vb_elapsed)) {
    return e;
  }
  // While input is held the vibrations do not count down either.
  if (game.input_hold != 0) return std::nullopt;
  for (std::size_t i = 0; i < game.vibrations.size(); ++i) {
    const bool started = game.vibration_started[i] != 0;
    game.vibration_started[i] = 0;
    Vibration& v = game.vibrations[i];
    // A vibration started since the marks were last cleared misses one countdown, so its first
    // pass does not shorten it.
    if (started || v.active == 0) continue;
    v.countdown = wrapping_sub(v.countdown, 1);
    // The end comes below 0, not at 0: a countdown of 2 goes 1, 0, -1 and stops on the third
    // counted pass. The queued entry with `on` at 0 tells the port to stop.
    if (v.countdown < 0) {
      v.active = 0;
      v.countdown = 0;
      game.vibration_queue.push_back({.port = ps.pads.player_port[i], .on = 0, .strength = 0.0F});
    }
  }
  return std::nullopt;
}

void start_vibration(Game& game, std::size_t player, std::int32_t kind, std::int32_t value) {
  ZEF_ASSERT(player < game.vibrations.size(), "vibration of player " + std::to_string(player));
  const std::int32_t setting = game.player_state.pads.records[player].i32_at(pad_word::kVibration);
  if (setting == 0) return;
  // The strength grows with both kind and player setting: kind 1 at setting 2 gives level 1, which
  // is 0.4. Levels above 4 use the full 1.0. A setting of 0 or a level below 0 returns before
  // anything changes, so a running vibration goes on.
  const std::int32_t level = wrapping_sub(wrapping_add(kind, setting), 2);
  if (level < 0) return;
  const float strength = kVibrationStrength[static_cast<std::size_t>(std::min(level, 4))];
  game.vibration_queue.push_back(
      {.port = game.player_state.pads.player_port[player], .on = 1, .strength = strength});
  game.vibrations[player] = {.active = 1, .countdown = value};
  game.vibration_started[player] = 1;
}

void new_help(Game& game, std::uint32_t help, std::uint64_t row, std::optional<Vec3> position) {
  game.events.emplace_back(event::Help{.id = static_cast<std::int32_t>(help), .player = row});
  // Rows 0 to 3 address one player; any higher row is shown untargeted with row 0. The event keeps
  // the row as given and goes out even if showing the message fails.
  const bool targeted = row < 4;
  if (StepError e = hud::show_help(game, help, targeted, targeted ? row : 0, position)) {
    setup::record_step_error(game.step_errors, "NewHelp", std::move(*e));
  }
}

void queue_pickup_notice(Game& game, std::uint64_t player, std::int32_t kind, std::int32_t amount) {
  game.events.emplace_back(event::GotIt{.player = player, .kind = kind, .amount = amount});
  std::vector<PickupNotice>& notices = game.hud.notices;
  if (notices.size() < kPickupNotices) notices.resize(kPickupNotices);
  const auto free = std::find_if(notices.begin(), notices.end(),
                                 [](const PickupNotice& n) { return n.state == 0; });
  const bool shown = (kind >= 1 && kind <= 10) || kind == 13 || kind == 15 || kind == 16;
  // The event above is sent for each pickup, but a notice needs a shown kind and a free entry.
  // With all entries taken the notice is dropped, not queued.
  if (free == notices.end() || !shown) return;
  free->player = player;
  free->state = 1;
  free->item_class = kind;
  free->value = amount;
  free->hold = 0;
}

void mark_level_done(Game& game, std::int32_t world, std::int32_t level, std::int16_t c,
                     std::int16_t d) {
  Globals& g = game.globals;
  g.last_finished_world = world;
  g.last_finished_level = level;
  // A bad start state must not mark another world's or character's bytes.
  const bool world_valid = world >= 0 && world <= kTowerWorld;
  for (PlayerRecord& p : game.players) {
    const std::int32_t s = play_state_of(p);
    // Players in states 4 and 5 get the progress as well as those in play.
    if (s != play_state::kInPlay && s != kPlayState4 && s != kPlayState5) continue;
    const std::int32_t slot = p.i32_at(kCharacterSlot);
    if (slot < 0 || slot >= kCharacterSlots) continue;
    const std::size_t progress =
        player_field::kProgress + player_field::kProgressSize * static_cast<std::size_t>(slot);
    const auto mark_pair = [&](std::size_t first, std::uint16_t m) {
      // A bit already set in the first word goes into the second, two bytes on. The first finish
      // marks one word, the second finish the other, and a third changes nothing.
      const std::size_t at = (p.u16_at(first) & m) != 0 ? first + 2 : first;
      p.set_u16(at, static_cast<std::uint16_t>(p.u16_at(at) | m));
    };
    // `c` counts from 1, so 1 sets bit 0 and 17 sets bit 0 again.
    if (c >= 1) mark_pair(progress + kProgressC, static_cast<std::uint16_t>(1U << ((c - 1) & 15)));
    // `d` is used without the shift by one: 1 sets bit 1 and 16 sets bit 0. For both values, 0 or
    // less marks nothing.
    if (d >= 1) mark_pair(progress + kProgressD, static_cast<std::uint16_t>(1U << (d & 15)));
    if (world_valid) {
      const std::size_t at = player_field::kWorldBits +
                             kWorldBitsPerSlot * static_cast<std::size_t>(slot) +
                             static_cast<std::size_t>(world);
      // The bit must fit in one byte: levels 0 to 7 set it, while 8 to 31 shift past the byte and
      // leave it unchanged.
      const auto bit = static_cast<std::uint8_t>(1U << (static_cast<std::uint32_t>(level) & 31));
      p.set_u8(at, static_cast<std::uint8_t>(p.u8_at(at) | bit));
    }
  }
}

// A skip wins over everything else and leads to the saved stage, or to the tower without one.
// Otherwise the order is the players' exit words, the code stored by exit_level, then the tower.
std::expected<std::int32_t, std::string> next_world(const Game& game) {
  const Globals& g = game.globals;
  if (skip_wave_set(g.skip_wave)) {
    return game.stage_save ? game.stage_save->world_code : kTowerCode;
  }
  std::int32_t code = -1;
  for (const PlayerRecord& p : game.players) {
    const std::int32_t s = play_state_of(p);
    if (s == play_state::kAbsent || s == kPlayState2) continue;
    // The highest exit word decides, so 0x601 beats 0x502. Negative words count as -1, which means
    // no choice.
    code = std::max(code, std::max(p.i32_at(player_field::kExitWord), -1));
  }
  if (code < 0) code = game.next_world_code;
  if (code < 0) code = kTowerCode;
  // Codes from 0xE00 on are past the last world and give an error instead of a world.
  if (code < kFirstWaveCode) return code;
  return std::unexpected(fmt::format("next_world: wave {:#x} past world 13 (first_wave)", code));
}

// The low bits of the result tell the outcome: 0 with no active players, 1 for the tower or when
// all have gone, 2 for a boss ending with the boss type in the upper half, 3 for going on to
// another world. A skip adds 0x100 to the 3. Leaving the tower, or a level that all have left,
// returns before any progress is marked.
std::uint64_t exit_level(Game& game) {
  Globals& g = game.globals;
  if (g.active_players == 0) return 0;
  const std::int32_t world = g.cur_world;
  const std::int32_t level = g.cur_level;
  const auto code = static_cast<std::int32_t>((static_cast<std::uint32_t>(world) << 8) |
                                              (static_cast<std::uint32_t>(level) & 0xFFU));
  if (code == kTowerCode) return 3;
  const bool all_gone =
      std::all_of(game.players.begin(), game.players.end(), [](const PlayerRecord& p) {
        const std::int32_t s = play_state_of(p);
        return s == play_state::kAbsent || s == play_state::kQuit;
      });
  if (all_gone) return 1;

  // This value survives only for a skip; the branch below replaces it otherwise.
  std::int32_t next = game.stage_save ? game.stage_save->world_code : -1;
  const bool skip = skip_wave_set(g.skip_wave);
  bool boss = false;
  if (!skip) {
    next = kTowerCode;
    // A quit keeps the tower as its goal, whatever world or boss is being left.
    if (g.quit_level == 0) {
      std::optional<std::int32_t> boss_next;
      if (g.skip_wave == 0) {
        boss_next = kTowerCode;
      } else if (g.skip_wave == 12) {
        boss_next = -1;
      } else {
        // Any other skip_wave stores no destination; next_world then falls back on the tower
        // unless an exit word names a world.
        next = -1;
      }
      if (boss_next) {
        if (g.boss_type == kBossEnding1 || g.boss_type == kBossEnding2) {
          boss = true;
          next = *boss_next;
        } else if ((world == 5 && level == 0) || world == 12) {
          // Here the next level is the code plus 1: world 5 level 0 goes from 0x500 to 0x501, and
          // 0xC00 goes to 0xC01.
          next = code + 1;
        } else {
          // World 6 level 0 leads to its level 1; the remaining levels lead back to the tower.
          next = world == 6 && level == 0 ? kWorld6Level1 : kTowerCode;
        }
      }
    }
  }

  // Progress is marked before the outcome is chosen, so quits and skips that get this far count as
  // a finished level too.
  mark_level_done(game, world, level, game.level_record.i16_at(kLevelDoneC),
                  game.level_record.i16_at(kLevelDoneD));

  if (boss) {
    return (std::uint64_t{static_cast<std::uint32_t>(g.boss_type)} << 32) | 2U;
  }
  if (next == kTowerCode) return 1;
  // Stored only when the goal is not the tower; the early returns above leave the former code in
  // place.
  game.next_world_code = next;
  return skip ? 3U | 0x100U : 3U;
}

}  // namespace zef::core::mod
