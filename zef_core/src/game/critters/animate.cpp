/*
 * Runs a critter's animation for one tick: picks the clip, advances the animation channel, updates
 * move and pattern bookkeeping when the status bits ask for it, and poses the skeleton.
 * CritterAnimate drives these steps in that order, because change_move reads the clip length that
 * play_step has just stored and pose_critter uses the new frame. State passes between ticks
 * through the critter record and the channel. Node matrices live with the head of a chain, where a
 * member writes the nodes it owns. Failures come back as strings, and steps already done are not
 * rolled back.
 */
#include <bit>

#include "ai_common.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/animation/skeletal.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core {

namespace critter_ai {

using namespace detail;

namespace {

constexpr float kTick = std::bit_cast<float>(0x3D08'8889U);  // 1/30
constexpr std::uint32_t kDebugMoves = 0x80;                  // of aux_levels
constexpr std::int32_t kPlayNow = 3;
constexpr std::int32_t kDormantCode = 0;
constexpr std::int32_t kWakeCode = 16;
constexpr std::int32_t kFlinchCode = 34;
// The two low bits of play_anim's events; either one makes CritterAnimate run change_move.
constexpr std::uint32_t kStatusBits = 3;
constexpr std::uint8_t kRestarted = 2;
// Steps count from 0, so a pattern holds at most eight moves.
constexpr std::int16_t kLastStep = 7;

bool clip_ended(const AnimChannel& ch) {
  // The mask must match in full; a channel with part of its bits set has not ended.
  return (ch.flags & anim_flag::kEndedMask) == anim_flag::kEndedMask;
}

// What the tick plays: the clip, the mode and the move that follows it.
struct Play {
  std::int16_t sequence = -1;
  std::int32_t mode = 0;
  // Becomes kMoveIndex when change_move runs; -1 leaves the critter without a current move.
  std::int16_t after = -1;
  std::int16_t candidate = -1;  // the move asked for this tick
};

std::int16_t clip_of(const Game& game, std::size_t slot, std::int16_t move) {
  // Callers check that the move is not negative before they come here.
  return critters::move_record(game, slot, move).i16_at(mf::kSequence);
}

// The move that the current one goes on with: an error without one.
std::expected<Play, std::string> continue_current(const Game& game, std::size_t slot,
                                                  std::int16_t current) {
  if (current < 0) return std::unexpected(std::string("critter move without a sequence"));
  return Play{clip_of(game, slot, current), 0, current, -1};
}

// Settles what to play without changing any state. The order of the tests is the priority: no next
// move, the debug bit, an interrupting move, a current move whose end time is still ahead, and
// last the normal change to the next move.
std::expected<Play, std::string> choose_play(const Game& game, std::size_t slot) {
  const CritterRecord& r = rec(game, slot);
  const std::int16_t g = r.i16_at(cf::kMoveIndex);
  const float end = r.f32_at(cf::kMoveEndTime);
  const float now = game.globals.time;
  std::int16_t h = r.i16_at(cf::kNextMove);
  const std::int16_t pending = r.i16_at(cf::kPendingPattern);
  const std::int16_t step = r.i16_at(cf::kPatternStep);
  // A pending pattern overrides kNextMove with its following step: at step 2 the word at kSteps +
  // 6 is read, which is step 3. A negative word leaves kNextMove in force.
  if (pending >= 0 && step >= 0 && step <= kLastStep) {
    const auto ptrn = pattern(game, slot, pending);
    if (!ptrn) return std::unexpected(ptrn.error());
    // The following step's word; after the last step this reads past the steps.
    const std::int16_t following =
        (*ptrn)->i16_at(pf::kSteps + 2 + 2 * static_cast<std::size_t>(step));
    if (following >= 0) h = following;
  }
  // With nothing to go on to, the current clip is played in mode 0 and `after` is -1, so a later
  // change of move clears kMoveIndex.
  if (h < 0) {
    if (g < 0) return std::unexpected(std::string("CritterAnimate without moves"));
    return Play{clip_of(game, slot, g), 0, h, h};
  }
  std::expected<Play, std::string> play;
  if ((game.globals.aux_levels & kDebugMoves) != 0) {
    if (!(now < end)) return std::unexpected(std::string("CritterAnimate AuxLevels 0x80"));
    play = continue_current(game, slot, g);
  } else if (const ByteRecord& next = critters::move_record(game, slot, h);
             (g < 0 || g != h) && next.i32_at(mf::kPriority) >= mf::kInterrupt &&
             (g < 0 || critters::move_record(game, slot, g).u16_at(mf::kMode) != 0)) {
    play = Play{next.i16_at(mf::kSequence), kPlayNow, h, h};
  } else if (now < end) {
    play = continue_current(game, slot, g);
  } else {
    // prefer_move answers 0, 1 or 2, which goes straight to play_anim as the mode. Without a
    // current move there is nothing to compare, so the clip starts at once.
    play = Play{next.i16_at(mf::kSequence),
                g >= 0 ? static_cast<std::int32_t>(prefer_move(game, slot, g, h)) : kPlayNow, h, h};
  }
  // continue_current leaves the candidate at -1, so the requested move is filled in here;
  // CritterAnimate compares it with the current move.
  if (play) play->candidate = h;
  return play;
}

// The play step on the slot's channel; answers the status bits.
std::expected<std::uint32_t, std::string> play_step(Game& game, std::size_t slot,
                                                    const Play& play) {
  // While kBlink is above 0 the channel stands still and the frame's seconds are added to
  // kStunTime instead. Returning 0 keeps change_move from running this tick.
  if (rec(game, slot).i16_at(cf::kBlink) > 0) {
    CritterRecord& r = rec(game, slot);
    const ps2fpu::Result held = ps2fpu::add(r.f32_at(cf::kStunTime), game.globals.spf);
    if (!held) return std::unexpected(errors::numeric_domain());
    r.set_f32(cf::kStunTime, *held);
    return 0U;
  }
  CritterInstance& c = critters::get_live_critter(game, slot);
  const std::size_t clips = c.anim_list.size();
  std::size_t playing = c.anim_word;
  // When anim_word names no clip of the list, the requested clip also stands in as the playing
  // one. A negative sequence wraps to a huge index here and is turned away by the next test.
  if (playing >= clips) playing = static_cast<std::size_t>(play.sequence);
  if (play.sequence < 0 || playing >= clips) return std::unexpected(std::string("critter clip"));
  if (static_cast<std::size_t>(play.sequence) >= clips) {
    return std::unexpected(std::string("critter requested clip"));
  }
  const AnimPlay request{.mode = play.mode,
                         .lead_in = 0.0F,
                         .base_frame_time = 1.0F,
                         .clock = game.globals.atime,
                         .speed = game.globals.anim_time_scale,
                         .sequence = play.sequence,
                         .start_frame = 0};
  const std::optional<AnimPlayResult> result = setup::play_anim(
      c.anim, c.anim_list[playing], c.anim_list[static_cast<std::size_t>(play.sequence)], request);
  // Nothing has been stored yet, so a failed play leaves the channel as it was.
  if (!result) return std::unexpected(errors::numeric_domain());
  c.anim = result->channel;
  if (c.anim.state != 0) c.anim.state = kRestarted;
  // anim_word moves on only when the requested clip has really started. Until then it names the
  // old clip, which the next call must again pass as the playing one.
  if ((result->events & anim_event::kStarted) != 0) {
    c.anim_word = static_cast<std::uint16_t>(play.sequence);
  }
  // The record mirrors the channel for code that works from records; change_move takes kClipFrames
  // from here.
  c.record.set_i16(cf::kClipSequence, c.anim.sequence);
  c.record.set_f32(cf::kClipFrame, c.anim.frame);
  c.record.set_i16(cf::kClipFrames,
                   c.anim_word < clips ? c.anim_list[c.anim_word].frame_count : std::int16_t{0});
  return result->events;
}

// The pattern and time-stamp bookkeeping of a move change.
StepError change_move(Game& game, std::size_t slot, std::int16_t g, std::int16_t after) {
  // Leaving certain moves advances the global quest state: code 34 takes it from 3 to 4, and code
  // 16 without a link takes it from 1 to 2. In any other state the value stays put.
  if (g >= 0) {
    const ByteRecord& current = critters::move_record(game, slot, g);
    std::uint32_t& quest = game.globals.quest_item_state;
    const std::int32_t code = current.i32_at(mf::kCode);
    if (code == kFlinchCode && quest == 3) {
      quest = 4;
    } else if (code == kWakeCode && current.i16_at(mf::kLink) < 0 && quest == 1) {
      quest = 2;
    }
  }
  const float now = game.globals.time;
  const std::int16_t running = rec(game, slot).i16_at(cf::kPattern);
  if (running < 0) {
    const std::int16_t pending = rec(game, slot).i16_at(cf::kPendingPattern);
    if (pending < 0) {
      // A single move is stamped near the end of its clip, so its cooldown runs from there and not
      // from its start. With 32 frames the stamp is now + (32 - 2) / 30, one second ahead.
      if (after >= 0) {
        Exact x;
        const auto frames =
            static_cast<float>(std::int32_t{rec(game, slot).i16_at(cf::kClipFrames)} - 2);
        const float stamp = x.add(now, x.mul(frames, kTick));
        if (x.failed) return errors::numeric_domain();
        rec(game, slot).set_f32(stamp_at(after), stamp);
      }
    } else {
      CritterRecord& r = rec(game, slot);
      // The pending pattern becomes the running one; its start time is what
      // choose_pattern_or_attack later measures the cooldown from.
      r.set_f32(pattern_start_at(pending), now);
      r.set_i16(cf::kPattern, pending);
      r.set_i16(cf::kPatternStep, 0);
    }
  } else {
    const std::optional<std::size_t> head = critters::get_live_critter(game, slot).parent;
    // While the head of the chain runs a pattern of its own, this member leaves its step alone.
    const bool head_leads = head && rec(game, *head).i16_at(cf::kPattern) >= 0;
    if (!head_leads) {
      const auto step = static_cast<std::int16_t>(rec(game, slot).i16_at(cf::kPatternStep) + 1);
      rec(game, slot).set_i16(cf::kPatternStep, step);
      bool goes_on = false;
      // The step is checked before the lookup, so step 8 ends the pattern without reading a word;
      // a negative move word ends it as well.
      if (step <= kLastStep) {
        const auto ptrn = pattern(game, slot, running);
        if (!ptrn) return ptrn.error();
        goes_on = pattern_step_move(**ptrn, step) >= 0;
      }
      if (!goes_on) end_chain_pattern(game, slot);
    }
  }
  // The effect in kEffectSlot belongs to the move being left. The slot is reset to -1 so that the
  // next change does not kill it again.
  const std::int16_t effect = rec(game, slot).i16_at(cf::kEffectSlot);
  if (effect >= 0) {
    effects::kill_effect(game, static_cast<std::size_t>(effect), true);
    rec(game, slot).set_i16(cf::kEffectSlot, -1);
  }
  rec(game, slot).set_i16(cf::kMoveIndex, after);
  // Clears the old end time, which would otherwise hold the new move in place through the `now <
  // end` test in choose_play.
  rec(game, slot).set_f32(cf::kMoveEndTime, 0.0F);
  return std::nullopt;
}

}  // namespace

StepError CritterAnimate(Game& game, std::size_t slot) {
  // Taken before anything changes, since change_move needs the move being left.
  const std::int16_t g = rec(game, slot).i16_at(cf::kMoveIndex);
  auto play = choose_play(game, slot);
  if (!play) return play.error();
  if (play->sequence < 0) return std::string("critter move without a sequence");
  const bool candidate_is_current = play->candidate == g;
  const CritterInstance& c = critters::get_live_critter(game, slot);
  // Mode 0 can arrive here with a different candidate, from prefer_move or from a missing next
  // move. Once the end time has passed and the clip has ended, mode 1 is used instead.
  if (play->mode == 0 && !candidate_is_current &&
      rec(game, slot).f32_at(cf::kMoveEndTime) < game.globals.time && clip_ended(c.anim)) {
    play->mode = 1;
  }
  auto events = play_step(game, slot, *play);
  if (!events) return events.error();
  std::uint32_t status = *events;
  // A dormant move asked for again reports no start, so its stamp, pattern and end time are not
  // touched.
  if (candidate_is_current && g >= 0 && move_code(game, slot, g) == kDormantCode) status = 0;
  rec(game, slot).set_i16(cf::kMoveStart, static_cast<std::int16_t>(status & kStatusBits));
  if ((status & kStatusBits) == 0) {
    // A finished clip with no follower drops the current move. The next tick then needs a next
    // move, because choose_play returns an error when both are negative.
    if (play->after < 0 && clip_ended(critters::get_live_critter(game, slot).anim)) {
      rec(game, slot).set_i16(cf::kMoveIndex, -1);
    }
  } else if (StepError e = change_move(game, slot, g, play->after)) {
    return e;
  }
  return critters::pose_critter(game, slot);
}

}  // namespace critter_ai

namespace critters {

void store_time_scale(Game& game, std::size_t slot) {
  // Both entries get the global enemy_shrink factor.
  get_live_critter(game, slot).scales = {game.globals.enemy_shrink, game.globals.enemy_shrink};
}

// Walks from the node towards the root and answers the first chain member attached on the way. If
// a member is attached at node 2 and node 3 has parent 2, node 3 belongs to that member. Nodes
// with no such ancestor fall to the head.
std::size_t pose_node_owner(const Game& game, std::size_t head, std::size_t node) {
  const CritterInstance& h = get_live_critter(game, head);
  const std::vector<std::size_t> members = child_chain(game.critters.table, head);
  std::int64_t k = static_cast<std::int64_t>(node);
  // The step limit ends the walk even if the parent list runs in a circle.
  for (std::size_t steps = 0; k >= 0 && steps <= h.parent_nodes.size(); ++steps) {
    for (std::size_t m : members) {
      if (get_live_critter(game, m).attach_node == static_cast<std::uint64_t>(k)) return m;
    }
    if (static_cast<std::size_t>(k) >= h.parent_nodes.size()) break;
    k = h.parent_nodes[static_cast<std::size_t>(k)];
  }
  return head;
}

StepError pose_critter(Game& game, std::size_t slot) {
  const CritterInstance& c = get_live_critter(game, slot);
  const CritterType& set = set_of(game, slot);
  const formats::AnimTree* tree = set.tree_of(c.type_index);
  // No tree or no sequence is not an error; the matrices keep their last values.
  if (tree == nullptr) return std::nullopt;
  if (c.anim.sequence == -1) return std::nullopt;
  const float frame = c.anim.frame < 0.0F ? 0.0F : c.anim.frame;
  const std::size_t head = c.parent ? *c.parent : slot;
  // The pointer difference is an index only because tree_of points into this same array of trees.
  const auto tree_index = static_cast<std::size_t>(tree - set.anim->file.trees.data());
  const auto posed = animation::pose_tree(
      set.anim->file, set.anim->bytes, tree_index, static_cast<std::uint16_t>(c.anim.sequence),
      frame, [&](std::size_t node) { return pose_node_owner(game, head, node) == slot; });
  if (!posed) return "critter pose: " + posed.error();
  CritterInstance& h = get_live_critter(game, head);
  // The matrices go to the head, and entries left empty by pose_tree are skipped, so this member
  // does not overwrite nodes that another one owns.
  for (std::size_t k = 0; k < posed->size() && k < h.parent_nodes.size(); ++k) {
    if ((*posed)[k]) h.node_matrices[k] = *(*posed)[k];
  }
  return std::nullopt;
}

}  // namespace critters

}  // namespace zef::core
