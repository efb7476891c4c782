// The quest item's stages on boss levels: the light flash while it is
// staged, and how each boss kind ends its last stage 29 seconds in.

#include <cstdint>
#include <string>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/boss.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::boss {

namespace {

using collision::detail::Exact;

// Stages of `quest_item_state`.
constexpr std::uint32_t kTimed = 2;
constexpr std::uint32_t kFlashing = 3;
constexpr std::uint32_t kFinalStart = 4;
constexpr std::uint32_t kFinal = 5;
constexpr std::uint32_t kFinished = 6;
constexpr std::uint32_t kBossDead = 99;

constexpr float kShortWait = 1.0F;  // boss kinds 35, 41 and 42
constexpr float kLongWait = 3.0F;
constexpr float kFlashDuration = 0.1F;
constexpr float kFlashIntensity = -0.8F;
constexpr float kFinalLength = 29.0F;

// Boss critter record fields the end clears.
constexpr std::size_t kGuardWord = 2894;   // i16
constexpr std::size_t kFinaleMark = 2896;  // f32

constexpr std::int32_t kStopSound = 3;
constexpr std::int32_t kEndSound = 4;

bool short_wait(std::int32_t kind) {
  return kind == 35 || kind == 41 || kind == 42;
}

// The boss critter's record; a named slot that is empty is a fault.
CritterRecord& boss_record(Game& game) {
  // boss_crit_inst counts from 1, so slot 0 is instance 1. Callers test for 0 first, because 0 - 1
  // cast to size_t would be a huge index.
  return critters::live_record(game, static_cast<std::size_t>(game.extra.boss_crit_inst - 1));
}

// Stops the quest item's effect and plays the legend sounds at the boss.
StepError end_quest_item(Game& game) {
  // A reference into the saved state. A negative value means no effect is running, so setting it
  // to -1 below makes the kill and both sounds happen once.
  std::int32_t& effect = game.player_state.legend.finale;
  if (effect >= 0) {
    effects::kill_effect(game, static_cast<std::size_t>(effect), true);
    effect = -1;
    // Keeps its default value when the boss slot is out of range or empty. The sounds are still
    // played then, just not at the boss.
    SoundRequest at{};
    const std::int32_t inst = game.extra.boss_crit_inst;
    const auto& table = game.critters.table;
    if (inst >= 1 && std::cmp_less_equal(inst, table.size()) &&
        table[static_cast<std::size_t>(inst - 1)]) {
      at = sound::request_at(record::read_vec3(table[static_cast<std::size_t>(inst - 1)]->record,
                                               critter_field::kRaisedPoint));
    }
    if (StepError e = sound_cues::play_legend_sound(game, kStopSound, at)) return e;
    if (StepError e = sound_cues::play_legend_sound(game, kEndSound, at)) return e;
  }
  // Also reached when no effect was running, so the stage ends either way.
  game.globals.quest_item_state = kFinished;
  return std::nullopt;
}

StepError final_stage(Game& game) {
  const Globals& g = game.globals;
  Exact e;
  // With quest_timer 100 and time 120, 29 - 20 leaves 9 and the stage goes on. At time 129 the
  // rest is 0 and the stage ends.
  const float rest = e.sub(kFinalLength, e.sub(g.time, game.enemies.boss.quest_timer));
  if (e.failed) return errors::numeric_domain();
  if (!(rest <= 0.0F)) return std::nullopt;
  switch (g.boss_type) {
    case 36:
      return end_quest_item(game);
    case 38:
      if (game.extra.boss_crit_inst != 0) boss_record(game).set_i16(kGuardWord, 0);
      game.globals.quest_item_state = kFinished;
      return std::nullopt;
    case 39:
    case 40:
    case 42:
      if (game.extra.boss_crit_inst != 0) boss_record(game).set_f32(kFinaleMark, 0.0F);
      return end_quest_item(game);
    // Other boss kinds stay in kFinal, and this test simply repeats on the next update.
    default:
      return std::nullopt;
  }
}

}  // namespace

// A dead boss overrides whatever stage is running. quest_timer has two meanings: in kTimed it is
// the time at which the wait ends, in kFinal the time at which the stage began.
StepError update_quest_item(Game& game) {
  Globals& g = game.globals;
  if (g.boss_is_dead != 0) {
    g.quest_item_state = kBossDead;
    return std::nullopt;
  }
  float& timer = game.enemies.boss.quest_timer;
  switch (g.quest_item_state) {
    case kTimed:
      // Zero means the wait is not armed yet. At time 50 a boss of kind 35 gets the deadline 51, a
      // kind outside short_wait gets 53.
      if (timer == 0.0F) {
        const ps2fpu::Result t =
            ps2fpu::add(g.time, short_wait(g.boss_type) ? kShortWait : kLongWait);
        if (!t) return errors::numeric_domain();
        timer = *t;
      } else if (g.time >= timer) {
        g.quest_item_state = kFlashing;
        // Back to zero, so that a later kTimed stage arms a new deadline instead of comparing with
        // the old one.
        timer = 0.0F;
      }
      return lighting::request_flash(game, kFlashDuration, kFlashIntensity);
    case kFlashing:
      return lighting::request_flash(game, kFlashDuration, kFlashIntensity);
    case kFinalStart:
      // Lasts one update: it records the start time that final_stage subtracts, so kFinal must be
      // entered through here.
      g.quest_item_state = kFinal;
      timer = g.time;
      return std::nullopt;
    case kFinal:
      return final_stage(game);
    default:
      return std::nullopt;
  }
}

}  // namespace zef::core::boss
