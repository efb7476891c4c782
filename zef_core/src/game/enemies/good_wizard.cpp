// The good wizard's sequence after the boss's death: he comes on stage
// among the players, speaks his lines, and the level ends on a countdown
// while the players collect the boss's coins.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/boss.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/speech_text.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::core {

namespace {

namespace pf = player_field;
using collision::detail::Exact;

// Boss kinds.
constexpr std::int32_t kFirstSpeakingBoss = 34;
constexpr std::int32_t kLastStandingBoss = 41;  // kinds up to here answer by standing
constexpr std::int32_t kLastBoss = 42;
constexpr std::int32_t kFixedStandBoss = 43;
constexpr std::int32_t kLateBoss = 44;

// Messages of the HUD's text tables: arrival per kind 34-44, answers by standing.
constexpr std::array<std::int32_t, 11> kArrivalMessages{148, 147, 149, 150, 152, 151,
                                                        154, 153, 159, 162, 163};
// The standing of 0-3 is added to this number, so kinds 34-41 answer with messages 155-158.
constexpr std::int32_t kFirstAnswer = 155;
constexpr std::int32_t kFullSetAnswer = 160;
constexpr std::int32_t kLastBossAnswer = 161;

constexpr float kWait = 5.0F;
constexpr float kLateWait = 10.0F;
// Phase 4 takes kFadeStep off per update: 62 steps bring 251 down to 3, and the 63rd is held at 0
// instead of going to -1. Reaching exactly 0 is what lets the speech begin.
constexpr std::int32_t kFadeStart = 251;
constexpr std::int32_t kFadeStep = 4;
constexpr float kStandRise = 3.0F;
constexpr float kRiseAbove = 10.0F;
constexpr Vec3 kFixedStand{0.0F, -12.0F, 6.0F};
// Lies 10 above the fixed stand, the same distance kRiseAbove puts between a computed stand and
// its rise point.
constexpr Vec3 kFixedRise{0.0F, -2.0F, 6.0F};
constexpr std::uint16_t kAllWorlds = 0xFFF;
constexpr float kSpeechPace = std::bit_cast<float>(0x3F2A'C083U);  // 0.667
constexpr std::int32_t kLineHold = 60;                             // vertical blanks
constexpr std::int32_t kSpeechTop = 16;                            // the speech line's screen line
constexpr float kArrivalTail = 0.5F;
constexpr float kAnswerTail = 1.0F;
constexpr std::int32_t kLongCountdown = 600;
constexpr std::int32_t kShortCountdown = 120;
constexpr std::int32_t kFlashCountdown = 35;
constexpr std::int32_t kEndPhase = 11;
constexpr std::int32_t kCountsForWizard = 8;  // a play state placed among as in play

// The players' flash near the level's end.
constexpr float kFlashRate = 0.5F;
constexpr std::uint8_t kFlashKind = 4;
constexpr std::int32_t kFlashDuration = 10;
constexpr float kFlashRepeats = 1.0F;

// The range check keeps the index inside the eleven entries: kind 34 reads entry 0 (148) and kind
// 44 reads entry 10 (163). Any other kind gets no message, which show_speech treats as a line
// already over.
std::optional<std::int32_t> arrival_message(std::int32_t kind) {
  if (kind < kFirstSpeakingBoss || kind > kLateBoss) return std::nullopt;
  return kArrivalMessages[static_cast<std::size_t>(kind - kFirstSpeakingBoss)];
}

// Kinds 43 and 44 have an arrival message but no answer, so phase 6 passes through its speech part
// without text for them.
std::optional<std::int32_t> answer_message(std::int32_t kind, std::int32_t standing,
                                           std::uint8_t full_set) {
  if (kind >= kFirstSpeakingBoss && kind <= kLastStandingBoss) return kFirstAnswer + standing;
  if (kind == kLastBoss) return full_set == 1 ? kFullSetAnswer : kLastBossAnswer;
  return std::nullopt;
}

// 0-3: how much of the world's item set the party holds.
std::int32_t standing_of(const Game& game, std::uint16_t p) {
  // The first entry for the current world supplies both values. With no such entry they stay 0,
  // and the comparison below then holds, giving 2.
  std::uint32_t mask = 0;
  std::int32_t count = 0;
  for (const GoodWizardEntry& e : game.player_state.gwiz_table) {
    if (static_cast<std::int32_t>(e.world) == game.globals.cur_world) {
      mask = e.item_mask;
      count = e.item_count;
      break;
    }
  }
  const std::uint32_t held = p & mask;
  // With mask 0x0700, a party word of 0x0300 shares two bits and gives 1, while 0x0F00 covers the
  // mask and gives 2, or 3 if the entry counts at least two items. Bits outside the mask play no
  // part.
  if (held == mask) return count >= 2 ? 3 : 2;
  return held != 0 ? 1 : 0;
}

// Only ever lowers the countdown: once no coin lies on the ground, 600 drops to 120, while 90
// stays 90. As long as a coin is left the value is not touched.
void clamp_countdown(Game& game) {
  if (!boss::coins_on_ground(game)) {
    game.exit_countdown = std::min(game.exit_countdown, kShortCountdown);
  }
}

// A line number of 0 or more means text is still to be shown; show_speech sets -1 when the message
// is over. The clock and hold must restart together with the line, or the new text would begin
// part way through.
void start_line(GoodWizard& wiz) {
  wiz.line = 0;
  wiz.line_clock = 0;
  wiz.hold = 0;
}

// Phase 3: the stand among the players in play (1 or 8); the first
// player's height counts twice in place of the spawn point's.
StepError place_wizard(Game& game, std::uint16_t p) {
  GoodWizard& wiz = game.player_state.good_wizard;
  const std::int32_t kind = game.globals.boss_type;
  Vec3 stand = kFixedStand;
  Vec3 rise = kFixedRise;
  // Kinds 42 and 43 keep the fixed points; for the others the stand is worked out from where the
  // players are.
  if (kind != kLastBoss && kind != kFixedStandBoss) {
    Exact e;
    // The boss's position is the first sample, so n starts at 1 and the divisions below are
    // defined even when no player counts.
    Vec3 sum = game.enemies.boss.position;
    float n = 1.0F;
    for (const PlayerRecord& player : game.players) {
      const std::int32_t state = player.i32_at(pf::kPlayState);
      if (state != play_state::kInPlay && state != kCountsForWizard) continue;
      const Vec3 at = record::read_vec3(player, pf::kTranslation);
      sum[0] = e.add(sum[0], at[0]);
      sum[1] = e.add(sum[1], at[1]);
      sum[2] = e.add(sum[2], at[2]);
      // n is still 1 only for the first counted player, whose doubled height replaces the boss's.
      // With player heights 2 and 5 the sum goes 4, then 9; divided by n = 3 that is 3, so he
      // stands at height 6 and the rise point is at 16.
      if (n == 1.0F) sum[1] = e.mul(2.0F, at[1]);
      n = e.add(n, 1.0F);
    }
    stand = {e.div(sum[0], n), e.add(e.div(sum[1], n), kStandRise), e.div(sum[2], n)};
    rise = {stand[0], e.add(stand[1], kRiseAbove), stand[2]};
    // One check covers the whole chain of arithmetic, and it comes before the wizard's state is
    // written, so a failure leaves him as he was.
    if (e.failed) return errors::numeric_domain();
  }
  wiz.rise_point = rise;
  // Must be set before calc_good_wiz_attn below, which does nothing unless present is 1. The
  // translation in matrix elements 12-14 must also be in place, since the turn is measured from
  // it.
  wiz.present = 1;
  wiz.matrix = kIdentity4;
  wiz.matrix[12] = stand[0];
  wiz.matrix[13] = stand[1];
  wiz.matrix[14] = stand[2];
  wiz.animating = game.wizard_words ? 1 : 0;
  wiz.anim = CritterInstance::creation_channel();
  wiz.sequence = 0;
  wiz.yaw = 0.0F;
  // Only a starting point for the search: the call below advances before it looks, so in world 5
  // the target starts at 1 and player row 2 is tried first.
  wiz.target = game.globals.cur_world % 4;
  // Unlimited, so he faces his first target at once instead of turning toward it over several
  // updates.
  if (StepError err = goodwiz::calc_good_wiz_attn(game, true, true)) return err;
  // Needs all twelve low bits of the party's word, and stays 0 for every kind but 42. It later
  // selects the voice cue, the answer and the countdown.
  wiz.full_set = kind == kLastBoss && (p & kAllWorlds) == kAllWorlds ? 1 : 0;
  return std::nullopt;
}

// Phases 1-11; each stores the phase it leaves the sequence in.
StepError run_phase(Game& game, std::uint16_t p, std::uint16_t q, std::int32_t standing) {
  Globals& g = game.globals;
  GoodWizard& wiz = game.player_state.good_wizard;
  const std::int32_t kind = g.boss_type;
  Exact e;
  // The usual path is 1 wait, 2 waiting, 3 placing, 4 fading in, 5 arrival speech, 6 answer, 7
  // short pause, 8 and 9 countdown start and sound queue, 10 running down, 11 end. Phases 1-7
  // return from inside the switch; only 8 and later reach the countdown clamp after it.
  switch (g.good_wizard) {
    case 1: {
      const float timer = e.add(g.time, kind == kLastBoss || kind == kLateBoss ? kLateWait : kWait);
      if (e.failed) return errors::numeric_domain();
      wiz.timer = timer;
      g.good_wizard = g.time < timer ? 2 : 3;
      return std::nullopt;
    }
    case 2:
      if (g.time >= wiz.timer) g.good_wizard = 3;
      return std::nullopt;
    case 3:
      if (StepError err = place_wizard(game, p)) return err;
      wiz.fade = kFadeStart;
      if (StepError err = goodwiz::animate(game)) return err;
      g.good_wizard = 4;
      return std::nullopt;
    case 4:
      // The update that brings the fade to 0 also starts the speech, so no update passes between
      // the two.
      if (wiz.fade > 0) wiz.fade = std::max(wiz.fade - kFadeStep, 0);
      if (StepError err = goodwiz::animate(game)) return err;
      if (wiz.fade != 0) return std::nullopt;
      start_line(wiz);
      sound_cues::queue_gwiz_line(game, kind, kind < kLastBoss ? 0 : wiz.full_set);
      // Stored before the call because speech_phase writes the phase itself only when it moves on
      // to 6.
      g.good_wizard = 5;
      return goodwiz::speech_phase(game, standing);
    case 5:
      return goodwiz::speech_phase(game, standing);
    case 6: {
      wiz.line_clock += g.vb_elapsed;
      bool waited = false;
      // The phase has two stages: while line is 0 or more the answer is shown, and after
      // show_speech has set it to -1 the phase waits for the timer that function left.
      if (wiz.line >= 0) {
        if (StepError err = goodwiz::show_speech(game, answer_message(kind, standing, wiz.full_set),
                                                 kAnswerTail)) {
          return err;
        }
      } else if (g.time >= wiz.timer) {
        start_line(wiz);
        waited = true;
        if (kind <= kLastStandingBoss) {
          // Cue 7 needs bits 1-9 of q and a p of exactly 0xFFF; cue 6 needs only bits 1-8 of q. So
          // q = 0x3FE with p = 0x7FF gives 6, and a q lacking bit 3 gives 5. Cues 0-4 are those
          // used for the arrival and the answer.
          const std::int32_t n = ((~q & 0x3FE) == 0 && p == kAllWorlds) ? 7
                                 : (~q & 0x1FE) == 0                    ? 6
                                                                        : 5;
          sound_cues::queue_gwiz_line(game, kind, n);
        }
      }
      if (StepError err = goodwiz::animate(game)) return err;
      // The phase changes only after animate has succeeded, so an error leaves the old phase
      // number in place.
      if (waited) g.good_wizard = 7;
      return std::nullopt;
    }
    case 7: {
      wiz.line_clock += g.vb_elapsed;
      bool waited = false;
      // Shows no text. The first update closes the line that phase 6 opened and sets the timer to
      // now; a later one finds the time reached and moves on.
      if (wiz.line >= 0) {
        wiz.line = -1;
        wiz.timer = g.time;
      } else if (g.time >= wiz.timer) {
        start_line(wiz);
        waited = true;
      }
      if (StepError err = goodwiz::animate(game)) return err;
      if (waited) g.good_wizard = 8;
      return std::nullopt;
    }
    case 8:
      game.exit_countdown =
          boss::coins_on_ground(game) || wiz.full_set == 1 ? kLongCountdown : kShortCountdown;
      g.good_wizard = 9;
      [[fallthrough]];
    case 9: {
      if (StepError err = goodwiz::animate(game)) return err;
      // Phase 9 repeats for as long as emit_due returns true, so the phase that watches for the
      // final flash is not entered before then.
      const bool held = audio_queue::emit_due(game);
      g.good_wizard = held ? 9 : 10;
      break;
    }
    case 10:
      if (StepError err = goodwiz::animate(game)) return err;
      // The flash is set once, because phase 11 is stored in the same update and only animates
      // from then on.
      if (game.exit_countdown <= kFlashCountdown) {
        for (PlayerRecord& player : game.players) {
          if (player.i32_at(pf::kPlayState) != play_state::kInPlay) continue;
          skin::set_effect(player, pf::kSkinBlock, kFlashRate, kFlashKind, kFlashDuration,
                           kFlashRepeats);
        }
        g.good_wizard = kEndPhase;
      }
      break;
    default:
      if (StepError err = goodwiz::animate(game)) return err;
      break;
  }
  // Checked again on every update from phase 8 on, so picking up the last coin shortens the wait
  // straight away.
  clamp_countdown(game);
  return std::nullopt;
}

}  // namespace

namespace boss {

// Each player's record holds one progress block per character, and the word is taken from the
// block of the character being played. The words are joined with OR, so 0x003 and 0x104 give
// 0x107: one holder is enough for the party. Players in state 8 are left out here, though
// place_wizard counts them.
std::uint16_t party_progress(const Game& game, std::size_t offset) {
  std::uint16_t word = 0;
  for (const PlayerRecord& player : game.players) {
    if (player.i32_at(pf::kPlayState) != play_state::kInPlay) continue;
    const std::int32_t character = player.i32_at(pf::kCharacter);
    ZEF_ASSERT(character >= 0, "player class " + std::to_string(character));
    word |= player.u16_at(offset + pf::kProgressSize * static_cast<std::size_t>(character));
  }
  return word;
}

// A coin is a definition of kind 1 and subtype 1. Free instance slots are skipped first, as their
// definition index need not describe a live item.
bool coins_on_ground(const Game& game) {
  const ItemState& items = game.items;
  for (const ItemInstance& item : items.instances) {
    if (item.u16_at(item_field::kStatus) == item_field::kFree) continue;
    // An item of the level data may name a definition past the table: no coin.
    const std::uint32_t def = items::instance_def_index(item);
    if (def >= items.defs->size()) continue;
    const ItemDef& d = (*items.defs)[def];
    if (d.i32_at(def_field::kKind) == 1 && d.i32_at(def_field::kSubtype) == 1) return true;
  }
  return false;
}

std::expected<std::int32_t, std::string> kill_boss(Game& game) {
  const std::int32_t inst = game.extra.boss_crit_inst;
  // The stored instance number is 1-based, so 1 means critter slot 0; anything lower means there
  // is no critter and gives -1.
  if (inst < 1) return -1;
  return goodwiz::kill_critter(game, static_cast<std::size_t>(inst - 1));
}

StepError update_good_wizard(Game& game) {
  Globals& g = game.globals;
  // Outside play, or without a boss, nothing at all runs, the loot movement below included.
  if (g.boss_type < 0 || g.game_mode != game_mode::kInPlay) return std::nullopt;
  // Phase 0 means the sequence has not begun. Nothing here leaves 0, so it starts only once the
  // phase is set from elsewhere.
  if (g.good_wizard != 0) {
    const std::uint16_t p = party_progress(game, kProgressB);
    const std::uint16_t q = party_progress(game, kProgressA);
    const std::int32_t standing = standing_of(game, p);
    if (g.good_wizard >= 1 && g.good_wizard <= kEndPhase) {
      // An error ends the update here, before the loot is moved.
      if (StepError err = run_phase(game, p, q, standing)) return err;
    } else {
      game.player_state.good_wizard.pending = 0;
      if (g.good_wizard > kEndPhase) clamp_countdown(game);
    }
  }
  if (StepError err = move_loot(game)) return err;
  if (g.boss_is_dead != 0) g.quest_item_state = 99;
  return std::nullopt;
}

StepError update(Game& game) {
  return update_good_wizard(game);
}

StepError update_quest(Game& game) {
  return update_quest_item(game);
}

}  // namespace boss

namespace goodwiz {

// Shows the current line of a message and steps through the rest. When the message is over it sets
// line to -1 and leaves in timer the moment the caller may go on: now if there was no message,
// otherwise now plus the tail.
StepError show_speech(Game& game, std::optional<std::int32_t> message, float tail) {
  GoodWizard& wiz = game.player_state.good_wizard;
  const Globals& g = game.globals;
  if (!message) {
    wiz.line = -1;
    wiz.timer = g.time;
    return std::nullopt;
  }
  game.hud.speech_line = {wiz.line, 0};
  const std::optional<hud::SpeechMessage> m = hud::find_speech_message(game.hud, *message);
  // A line number past the last one falls through to the ending below. So do an unknown message
  // and a duration that cannot be scaled; neither is reported as an error.
  if (m && wiz.line >= 0 && std::cmp_less(wiz.line, m->lines.size())) {
    const ps2fpu::Result d = ps2fpu::mul(m->duration, kSpeechPace);
    if (d) {
      const std::string& text = m->lines[static_cast<std::size_t>(wiz.line)];
      if (hud::show_speech_line(game.hud, *d, text, m->speaker, wiz.line_clock >> 1, kSpeechTop)) {
        // The hold is tested before it grows, so at 2 blanks per update 30 updates fill it to 60
        // and the 31st moves to the next line. That step also turns the wizard toward the next
        // player in play.
        if (wiz.hold >= kLineHold) {
          wiz.line += 1;
          wiz.line_clock = 0;
          wiz.hold = 0;
          return calc_good_wiz_attn(game, false, true);
        }
        wiz.hold += g.vb_elapsed;
      }
      return std::nullopt;
    }
  }
  const ps2fpu::Result end = ps2fpu::add(tail, g.time);
  if (!end) return errors::numeric_domain();
  wiz.timer = *end;
  wiz.line = -1;
  return std::nullopt;
}

StepError animate(Game& game) {
  GoodWizard& wiz = game.player_state.good_wizard;
  const Globals& g = game.globals;
  // The empty test protects words[0], which serves both as the fallback for a sequence out of
  // range and as the animation to follow.
  if (game.wizard_words && (wiz.animating & 1) != 0 && !game.wizard_words->empty()) {
    const std::vector<SequenceWord>& words = *game.wizard_words;
    const SequenceWord& playing = wiz.sequence < words.size() ? words[wiz.sequence] : words[0];
    const AnimPlay request{.mode = play_mode::kNewWhenEnded,
                           .lead_in = 0.0F,
                           .base_frame_time = 1.0F,
                           .clock = g.atime,
                           .speed = g.anim_time_scale,
                           .sequence = 0};
    const std::optional<AnimPlayResult> r = setup::play_anim(wiz.anim, playing, words[0], request);
    if (!r) return errors::numeric_domain();
    wiz.anim = r->channel;
    wiz.animating = 1;
    // Follows play_anim, which was given words[0] as the next animation, so the index has to
    // return to 0 with it.
    if ((r->events & anim_event::kEnded) != 0) wiz.sequence = 0;
  }
  // Reached even without animation data, so he keeps turning toward his target at the limited
  // rate.
  return calc_good_wiz_attn(game, false, false);
}

StepError speech_phase(Game& game, std::int32_t standing) {
  Globals& g = game.globals;
  GoodWizard& wiz = game.player_state.good_wizard;
  const std::int32_t kind = g.boss_type;
  wiz.line_clock += g.vb_elapsed;
  if (wiz.line >= 0) {
    if (StepError err = show_speech(game, arrival_message(kind), kArrivalTail)) return err;
  } else if (g.time >= wiz.timer) {
    // The arrival speech and its tail are over. Resetting the line gives phase 6 a fresh message,
    // and the cue for standings 0-3 is 1-4.
    g.good_wizard = 6;
    start_line(wiz);
    if (kind <= kLastStandingBoss) sound_cues::queue_gwiz_line(game, kind, standing + 1);
  }
  if (StepError err = animate(game)) return err;
  if (g.good_wizard >= 9) clamp_countdown(game);
  return std::nullopt;
}

}  // namespace goodwiz

}  // namespace zef::core
