// The per-player update's bookkeeping steps.

#include "zef/core/game/players/upkeep.hpp"

#include <algorithm>
#include <cmath>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::doplayers {

namespace {

namespace pf = player_field;

// u16 within a class progress record: the worlds of the legend item.
constexpr std::size_t kQuestMask = 8;
// The record keeps the last five milestones, newest first.
constexpr std::size_t kMilestoneSlots = 5;
constexpr float kMilestoneHeight = 3.5F;
constexpr float kMilestoneReach = 4.5F;
constexpr std::int32_t kStreakLong = 0x10000;   // more than 44 hits
constexpr std::int32_t kStreakShort = 0x10001;  // more than 29 hits

using collision::detail::Exact;

void add_i16(PlayerRecord& p, std::size_t at, std::int32_t v) {
  p.set_i16(at, static_cast<std::int16_t>(p.i16_at(at) + v));
}

}  // namespace

void tick_player_timers(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const std::int32_t vb = game.globals.vb_elapsed;
  // This one drops by one for each update, whatever vb_elapsed is; the countdowns below follow the
  // elapsed ticks.
  if (p.i32_at(pf::kCountdown2292) != 0)
    p.set_i32(pf::kCountdown2292, p.i32_at(pf::kCountdown2292) - 1);
  for (std::size_t at :
       {pf::kDamageSoundCooldown, pf::kTeamCountdown, pf::kBounceCooldown, pf::kGuardCooldown}) {
    // A countdown may pass zero and then stays there: 1 at 2 ticks becomes -1 and is not touched
    // again. Code that reads these must test for less than 1, as team_move does, and not for
    // exactly 0.
    if (p.i16_at(at) > 0) add_i16(p, at, -vb);
  }
  if (p.i32_at(pf::kRequestCode) == 1) {
    // The idle time goes to the second counter once that is nonzero, otherwise to the first. A
    // request code other than 1 resets both.
    add_i16(p, p.i16_at(pf::kIdleCount2) != 0 ? pf::kIdleCount2 : pf::kIdleCount, vb);
  } else {
    p.set_i16(pf::kIdleCount, 0);
    p.set_i16(pf::kIdleCount2, 0);
  }
}

// Turns the pending push into this update's push and keeps a weakened part for the next. With
// speed 10 and a pending push of (6, 0, 8) the length is 10 and the cap 5, so the push is (3, 0,
// 4) and about (2, 0, 2.67) stays pending.
StepError decay_push(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  Exact x;
  const float cap = x.mul(p.f32_at(pf::kSpeed), 0.5F);
  Vec3 v = record::read_vec3(p, pf::kPendingPush);
  const float length = x.hypot(v[0], v[2]);
  // The length covers x and z only. When it is 0 the division is skipped, and the factor m is then
  // 0 as well, so a purely vertical push is dropped.
  if (!x.failed && length > 0.0F) {
    v[0] = x.div(v[0], length);
    v[2] = x.div(v[2], length);
  }
  const float m = length <= cap ? length : cap;
  const Vec3 push{x.mul(v[0], m), x.mul(v[1], m), x.mul(v[2], m)};
  float m2 = x.mul(m, 0.667F);
  // Without this cut the rest would shrink by a third each time and take very long to reach zero.
  if (m2 < 0.01F) m2 = 0.0F;
  const Vec3 pending{x.mul(v[0], m2), x.mul(v[1], m2), x.mul(v[2], m2)};
  // The failure flag is tested once for all the products, before either vector is written, so an
  // error leaves both pushes as they were.
  if (x.failed) return errors::numeric_domain();
  record::write_vec3(p, pf::kPush, push);
  record::write_vec3(p, pf::kPendingPush, pending);
  return std::nullopt;
}

StepError add_level_time(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const std::uint32_t n = p.u32_at(pf::kCharacter);
  if (n >= pf::kCharacters) return std::nullopt;  // refused at level setup
  // Play time is kept for each character in blocks of equal size; character 2 has its value two
  // blocks past the first.
  const std::size_t at = pf::kFramesPlayed + pf::kStatsBlockSize * n;
  ps2fpu::Result t = ps2fpu::add(p.f32_at(at), static_cast<float>(game.globals.vb_elapsed));
  if (!t) return errors::numeric_domain();
  p.set_f32(at, *t);
  return std::nullopt;
}

StepError add_player_light(Game& game, std::size_t row) {
  // Bit 3 of the level record's first byte turns player lights on; without it, or without a level
  // record, no light is added.
  if (game.level_record.empty() || (game.level_record.u8_at(0) & 0x8) == 0) return std::nullopt;
  const PlayerRecord& p = game.players[row];
  const PlayerLightTables& t = game.lighting.player_light;
  const Vec3 at = record::read_vec3(p, pf::kPosition);
  ps2fpu::Result y = ps2fpu::add(at[1], t.height_offset);
  if (!y) return errors::numeric_domain();
  const std::uint32_t slot = p.u32_at(pf::kColourSlot);
  LightEntry light{
      .radius = t.radius, .attenuation = t.attenuation, .position = {at[0], *y, at[2]}};
  // A slot beyond the table leaves the light with its default colour.
  if (slot < t.colours.size()) light.colour = t.colours[slot];
  game.player_state.lights.push_back(light);
  return std::nullopt;
}

void update_quest_glow(Game& game, std::size_t row) {
  const std::uint32_t quest = game.globals.quest_item_state;
  if (quest != 2 && quest != 3) return;
  PlayerRecord& p = game.players[row];
  const std::int32_t legend = p.i32_at(pf::kQuestItem);
  if (legend == 0) {
    p.set_f32(pf::kGlow, 0.8F);
    return;
  }
  // The step from 1 to 2 makes this run once. It clears the current world's bit in the character's
  // progress, so world 5 clears 0x20, and the glow below then applies on this and later updates.
  if (legend == 1) {
    p.set_i32(pf::kQuestItem, 2);
    const std::uint32_t n = p.u32_at(pf::kCharacter);
    if (n < pf::kCharacters) {
      const std::size_t at = pf::kProgress + kQuestMask + pf::kProgressSize * n;
      // The mask keeps the shift within the 16 bits of the field.
      const auto bit = static_cast<std::uint16_t>(1U << (game.globals.cur_world & 15));
      p.set_u16(at, static_cast<std::uint16_t>(p.u16_at(at) & ~bit));
    }
  }
  p.set_f32(pf::kGlow, 2.0F);
}

void tick_start_display(Game& game, std::size_t row) {
  const Globals& g = game.globals;
  if (g.trig_cam_active != 0) return;
  // In the tower world the countdown waits until the tower's message has run out.
  if (g.cur_world == kTowerWorld && game.tower.message_timer > 0.0F) return;
  PlayerRecord& p = game.players[row];
  const std::int16_t v = p.i16_at(pf::kStartDisplay);
  if (v > 0 && g.paused == 0 && g.help == 0) {
    // Stops at 0, so a long frame cannot take the counter negative.
    p.set_i16(pf::kStartDisplay, static_cast<std::int16_t>(std::max(0, v - g.vb_elapsed)));
  }
}

StepError track_milestones(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const Vec3 at = record::read_vec3(p, pf::kTranslation);
  for (std::size_t j = 0; j < game.milestones.size(); ++j) {
    const Vec3& m = game.milestones[j];
    Exact x;
    const float dx = x.add(at[0], -m[0]);
    const float dy = x.add(at[1], -m[1]);
    const float dz = x.add(at[2], -m[2]);
    const float flat = x.hypot(dx, dz);
    if (x.failed) return errors::numeric_domain();
    // The reach is an upright cylinder: less than 3.5 up or down and less than 4.5 across.
    if (!(std::fabs(dy) < kMilestoneHeight && flat < kMilestoneReach)) continue;
    const auto index = static_cast<std::int32_t>(j);
    // Only the newest entry is compared, so standing at one milestone does not fill the list,
    // while coming back after another one records it again.
    if (p.i32_at(pf::kMilestones) == index) continue;
    // Shifts from the back so that no entry is overwritten before it has been copied. With 7, 3,
    // 1, 0, 2 stored, reaching 4 gives 4, 7, 3, 1, 0 and the 2 drops out.
    for (std::size_t k = kMilestoneSlots - 1; k > 0; --k) {
      p.set_i32(pf::kMilestones + 4 * k, p.i32_at(pf::kMilestones + 4 * (k - 1)));
    }
    p.set_i32(pf::kMilestones, index);
  }
  return std::nullopt;
}

// Waits until the game time is more than 2.0 past the stored streak time, then announces the count
// and resets it. A stored time of 0 means no streak is running.
StepError announce_hit_streak(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const float since = p.f32_at(pf::kStreakTime);
  if (!(since > 0.0F)) return std::nullopt;
  ps2fpu::Result end = ps2fpu::add(since, 2.0F);
  if (!end) return errors::numeric_domain();
  if (!(game.globals.time > *end)) return std::nullopt;
  const std::int32_t count = p.i32_at(pf::kStreakCount);
  // A count of 45 gets the long line, 30 to 44 the short one, and 29 or less none.
  const std::int32_t line = count > 44 ? kStreakLong : count > 29 ? kStreakShort : -1;
  if (line >= 0 && game.sound.tables) {
    const HandleTable& pans = game.sound.tables->player_pan;
    const std::int32_t pan = row < pans.size() ? pans[row] : 127;
    // The speech gate and the line's length are the queue's.
    audio_queue::push_speech(game, 3.0F,
                             QueuedSound{.handle = line, .volume = 224, .pan = pan, .priority = 2});
  }
  // The streak ends here even if nothing was announced; otherwise the same count would be judged
  // again on each update.
  p.set_f32(pf::kStreakTime, 0.0F);
  p.set_i32(pf::kStreakCount, 0);
  return std::nullopt;
}

void tick_cycle_counter(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const Globals& g = game.globals;
  const std::int32_t period = p.i32_at(pf::kCyclePeriod);
  if (period == 0 || p.i32_at(pf::kPlayState) != 1 || (g.aux_levels & 4) != 0 ||
      g.cur_world == 12) {
    return;
  }
  std::int32_t c = p.i32_at(pf::kCycleCounter) + g.vb_elapsed;
  // The excess is carried over, which keeps the cycle in step with time: with a period of 100, a
  // counter of 98 and 5 ticks the result is 3.
  if (c >= period) c -= period;
  p.set_i32(pf::kCycleCounter, c);
}

void play_heartbeat(Game& game, std::size_t row) {
  // The ordinary call passes the standard beat sound; the other overload lets the caller supply
  // its own.
  play_heartbeat(game, row, sound_cues::play_health_beat);
}

void play_heartbeat(Game& game, std::size_t row, void (*beat)(Game&, std::size_t)) {
  PlayerRecord& p = game.players[row];
  const float health = p.f32_at(pf::kHealth);
  // Outside the range of 1 to 200 health the countdown stands still and goes on from the same
  // value later.
  if (health < 1.0F || health > 200.0F) return;
  const std::int32_t left = p.i16_at(pf::kHeartbeatCountdown) - game.globals.vb_elapsed;
  p.set_i16(pf::kHeartbeatCountdown, static_cast<std::int16_t>(left));
  if (left > 0) return;
  const bool immune = (p.u8_at(pf::kResistanceByte2) & 0x11) != 0;
  // In the tower world or with either resistance bit set the beat is silent, but the countdown
  // below still starts again.
  if (game.globals.cur_world != kTowerWorld && !immune) beat(game, row);
  // The beat quickens as health falls: 120 ticks from 100 health up, 60 from 25 to below 100, and
  // 30 below 25.
  const std::int16_t next = health < 25.0F ? 30 : health >= 100.0F ? 120 : 60;
  p.set_i16(pf::kHeartbeatCountdown, next);
}

}  // namespace zef::core::doplayers
