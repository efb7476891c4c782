// The cue functions of the game modules and screens.

#include "zef/core/game/sound/cue_functions.hpp"

#include "cue_common.hpp"
#include "zef/core/game/sound/cues.hpp"

namespace zef::core::sound_cues {

using namespace sound::detail;

namespace {

constexpr float kNoLimit = -1.0F;
constexpr float kBank1Wait = 3.0F;
constexpr float kWizardWait = 10.0F;
constexpr float kLevelLineWait = 5.0F;
constexpr float kThrottle = 1.0F;
constexpr std::int32_t kGwizFirstType = 34;
constexpr std::int32_t kGwizLines = 8;

// A player index past the pan table is heard in the centre here, while the cues that pass -1 to
// player_pan hand that value on instead.
std::int32_t player_pan_or_centre(const Game& game, std::size_t player) {
  return player_pan(game, player, sound::kCentrePan);
}

// A speech line of a table member: nothing for a negative handle.
void speak(Game& game, std::int32_t handle, std::int32_t pan, float max_wait, bool wizard_test) {
  // Unlike speak_or_hold, a negative handle is dropped before it reaches the queue, so it takes no
  // place among the spoken lines.
  if (handle < 0 || !may_speak(game, wizard_test)) return;
  offer_speech(game, handle, pan, max_wait);
}

// A speech line that keeps its place as a silent placeholder when negative.
void speak_or_hold(Game& game, std::int32_t handle) {
  if (!may_speak(game, true)) return;
  offer_speech(game, handle, sound::kCentrePan, kNoLimit);
}

}  // namespace

// The walk table holds five entries per kind, so kind 2 with n 3 reads entry 13.
StepError play_footstep(Game& game, std::size_t player, std::int32_t kind, std::int32_t n) {
  if (!sound_on(game)) return std::nullopt;
  return sound::play_at(game, entry_of(game, &SoundTables::walk, std::int64_t{kind} * 5 + n),
                        player_point(game, player, player_field::kTranslation), 127, 125);
}

void play_shop_refused(Game& game) {
  sound::play_centered(game, 10, 127, 48);
}

void queue_bank1_line(Game& game, bool choice, std::size_t player) {
  if (!sound_on(game)) return;
  speak(game, choice ? 0x10001 : 0x10000, player_pan_or_centre(game, player), kBank1Wait, true);
}

StepError play_cue_58(Game& game, const Vec3& position) {
  return panned_at(game, 58, position, 180, 20);
}

void play_menu_move(Game& game) {
  sound::play_centered(game, 13, 127, 3);
}

// A kind without a case plays nothing, and the kinds listed are not contiguous.
void play_tower_cue(Game& game, std::int32_t kind) {
  std::int32_t handle = -1;
  switch (kind) {
    case 1:
      handle = 0xE00A3;
      break;
    case 2:
      handle = 22;
      break;
    case 10:
      handle = 0xE00AA;
      break;
    case 14:
      handle = 0xE00AB;
      break;
    case 21:
      handle = 0xE00A9;
      break;
    default:
      return;
  }
  sound::play_centered(game, handle, 255, 10);
}

StepError start_loop_102(Game& game, const Vec3& position) {
  return sound::start_loop(game, 102, sound::request_at(position), 127, 111);
}

void play_cue_19(Game& game) {
  sound::play_centered(game, 19, 224, 3);
}

// The kind selects both the per-world table and the priority: 0 takes transport at 68, 1 takes
// world_explosion at 101, and any other value takes world_hit at 100.
StepError play_world_contact(Game& game, std::int32_t kind, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  const std::int64_t w = world(game);
  if (kind == 0)
    return sound::play_at(game, entry_of(game, &SoundTables::transport, w), position, 127, 68);
  if (kind == 1) {
    return sound::play_at(game, entry_of(game, &SoundTables::world_explosion, w), position, 127,
                          101);
  }
  return sound::play_at(game, entry_of(game, &SoundTables::world_hit, w), position, 127, 100);
}

StepError play_cue_101(Game& game, const Vec3& position) {
  return panned_at(game, 101, position, 127, 22);
}

void play_health_beat(Game& game, std::size_t player) {
  if (!sound_on(game)) return;
  const float health = player_record(game, player).f32_at(player_field::kHealth);
  // Lower health is louder. The first bound is inclusive and the others are not: 10 gives 202,
  // 10.5 gives 177, 25 gives 152 and 100 gives 127.
  const std::int32_t volume = health <= 10.0F   ? 202
                              : health < 25.0F  ? 177
                              : health < 100.0F ? 152
                                                : 127;
  sound::play_with_pan(game, 0, player_pan_or_centre(game, player), volume, 9);
}

StepError play_player_sound(Game& game, std::size_t player, std::int32_t handle,
                            std::int32_t priority) {
  if (!sound_on(game)) return std::nullopt;
  return panned_at(game, handle, player_point(game, player, player_field::kPosition), 224,
                   priority);
}

void queue_gwiz_line(Game& game, std::int32_t type, std::int32_t n) {
  if (!sound_on(game)) return;
  // Each type from 34 up owns eight consecutive lines, so type 35 with n 2 reads entry (35 - 34) *
  // 8 + 2 = 10.
  const std::int64_t index = (std::int64_t{type} - kGwizFirstType) * kGwizLines + n;
  // The wizard test is off, so this line can be queued while good_wizard is above the last
  // speaking phase, which holds back the other speech in these functions.
  speak(game, entry_of(game, &SoundTables::gwiz, index), sound::kCentrePan, kWizardWait, false);
}

StepError play_legend_sound(Game& game, std::int32_t kind, const SoundRequest& request) {
  if (kind < 0 || kind > 4 || !game.sound.tables) return std::nullopt;
  // These tables start at world 1, so world 1 reads entry 0, unlike the tables indexed through
  // world(), which use cur_world itself.
  const std::int64_t w = std::int64_t{game.globals.cur_world} - 1;
  // Kind 3 first silences the handle that kind 2 plays, since kind 2 maps to legend1 below. The
  // loop record is erased together with the stop event so that the two agree, and the stop is put
  // in the event list before the new sound is requested.
  if (kind == 3) {
    const std::int32_t held = entry_of(game, &SoundTables::legend1, w);
    if (held >= 0) {
      game.sound.tables->active_loops.erase(held);
      game.events.emplace_back(event::StopSound{.id = held});
    }
  }
  static constexpr std::array<HandleTable SoundTables::*, 4> kLegends{
      &SoundTables::legend0, &SoundTables::legend1, &SoundTables::legend2, &SoundTables::legend3};
  // Kind 0 has a fixed handle and no table, which also keeps kind - 1 from being used as an index
  // when it would be -1.
  const std::int32_t handle = kind == 0 ? 100 : entry_of(game, kLegends[kind - 1], w);
  return sound::play_panned(game, handle, request, 224, 10);
}

// A player with the fixed voice gets handle 95 at priority 16 for all three kinds. Otherwise
// turbo_a holds four entries per character, so character 3 with n 2 reads entry 14, while the
// other two tables hold one each.
StepError play_turbo(Game& game, std::size_t player, std::int32_t kind, std::int32_t n) {
  if (!sound_on(game) || kind < 0 || kind > 2) return std::nullopt;
  const std::int64_t c = voice(game, player);
  std::int32_t handle = 95;
  std::int32_t priority = 16;
  if (!fixed_voice(game, player)) {
    if (kind == 0) {
      handle = entry_of(game, &SoundTables::turbo_a, c * 4 + n);
      priority = 19;
    } else if (kind == 1) {
      handle = entry_of(game, &SoundTables::turbo_b, c);
      priority = 17;
    } else {
      handle = entry_of(game, &SoundTables::turbo_c, c);
    }
  }
  return panned_at(game, handle, player_point(game, player, player_field::kTranslation), 224,
                   priority);
}

// Start and stop find the loop through the same table entry, so a caller must pass the n it
// started with to stop it.
void set_tally_loop(Game& game, bool on, std::int32_t n) {
  if (!sound_on(game)) return;
  const std::int32_t handle = entry_of(game, &SoundTables::tally, n);
  if (handle < 0) return;
  if (on) {
    // A request without a position never fails.
    (void)sound::start_loop(game, handle, SoundRequest{}, 224, 123);
  } else {
    sound::stop_loop(game, handle);
  }
}

void play_cue_17(Game& game) {
  sound::play_centered(game, 17, 127, 3);
}

StepError play_cue_5(Game& game, std::size_t player) {
  if (!sound_on(game)) return std::nullopt;
  return panned_at(game, 5, player_point(game, player, player_field::kCentre), 127, 19);
}

StepError play_throttled_65(Game& game, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  const float now = game.globals.time;
  // The time is kept with the sound tables and shared by all callers, so a request at one position
  // also holds back requests at others.
  float& last = game.sound.tables->last_throttled_time;
  // With the last sound at 12.0, a call at 12.5 is dropped and one at 13.0 plays. In the negated
  // form, a NaN time is dropped as well.
  if (!(now >= last + kThrottle)) return std::nullopt;
  if (StepError e = sound::play_at(game, 65, position, 127, 40)) return e;
  // Stored only after play_at reported no error, so a failed request does not use up the interval.
  last = now;
  return std::nullopt;
}

// Kinds 2 to 12 read runes entries 0 to 10 and are followed by a common closing line; kind 1 has a
// single line of its own, and other kinds say nothing.
void announce_rune(Game& game, std::int32_t kind) {
  if (kind == 1) {
    speak_or_hold(game, 0x10030);
  } else if (kind >= 2 && kind <= 12) {
    // Needed before entry_of, which dereferences the tables before speak_or_hold gets to its own
    // test.
    if (!game.sound.tables) return;
    speak_or_hold(game, entry_of(game, &SoundTables::runes, kind - 2));
    speak_or_hold(game, 0x10031);
  }
}

void queue_transition_speech(Game& game, const TransitionSpeech& request) {
  if (request.kind != 1) return;
  speak_or_hold(game, request.first);
  speak_or_hold(game, request.second);
}

// Returns the chosen handle whether or not the queue took the line, and -1 when a table entry was
// wanted but no tables exist.
std::int32_t announce_level_sound(Game& game, std::size_t player, std::int32_t a, std::int32_t b) {
  std::int32_t handle = 0x1003F;
  if (b <= 98) {
    // Nine entries per a, one for each ten of b: a 2 with b 30 gives 18 + 3 - 1 = 20, and b 35
    // gives the same because the division drops the remainder. Above 98 the fixed handle is used.
    const std::int64_t index = std::int64_t{a} * 9 + b / 10 - 1;
    handle = game.sound.tables ? entry_of(game, &SoundTables::lvl_snd, index) : -1;
  }
  sound::queue_player_announcement(game, kLevelLineWait, -1, player, handle, -1);
  return handle;
}

}  // namespace zef::core::sound_cues
