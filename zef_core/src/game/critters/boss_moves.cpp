// A boss chain's tick: the chain's targets and the cap on critters chasing
// one player, the level's target items, waking, the boss's and its members'
// next moves, the playing of the boss's move (its least duration, the death
// fade and removal, the quest state) and the floor trigger.

#include <algorithm>
#include <vector>

#include "ai_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core::critter_ai {

using namespace detail;

namespace {

// Values of cf::kState that this file tests. A dormant boss is waiting to wake, and a dying member
// must play its death move.
constexpr std::int32_t kDormant = 0;
constexpr std::int32_t kDying = 1;
// Codes as move_code returns them. Code 1 matters most here: while the boss plays it, members may
// play moves of their own instead of copying the boss's clip.
constexpr std::int32_t kLeaderCode = 1;
constexpr std::int32_t kWakeCode = 16;
constexpr std::int32_t kDeathCode = 17;
constexpr std::int32_t kFlinchCode = 34;
constexpr std::int32_t kLastPlainCode = 126;  // above: attack moves
constexpr std::size_t kMinDuration = 140;     // MOVE f32: seconds
constexpr std::size_t kWakeDistance = 236;    // TYPE f32
constexpr std::uint32_t kAwaitsFloor = 0x80;  // TYPE flags: the fight starts on a marked floor
constexpr std::uint8_t kFightFloor = 0x10;    // world object flag byte
constexpr std::uint32_t kNoBossLevels = 0x80;
constexpr float kBossDelay = 2.0F;
// Seconds of the death fade. The factor 2 in time_boss_move is the inverse of this value, so the
// two must change together.
constexpr float kFadeTime = 0.5F;
constexpr std::int16_t kQuestFade = 255;
constexpr std::int16_t kRestartMarker = 2;

// The level's target items.
constexpr std::size_t kMostTargetItems = 16;
// Byte offsets into an ItemInstance record, down to kItemStage. The two kDef offsets after them
// index the item's definition instead.
constexpr std::size_t kItemStatus = 216;  // i16, -1 free
constexpr std::size_t kItemByte = 227;
constexpr std::size_t kItemWord = 228;        // i16
constexpr std::size_t kItemObjectName = 240;  // i16
constexpr std::size_t kItemStage = 242;       // i16: the shown stage
constexpr std::size_t kDefByte = 66;
constexpr std::size_t kDefWord = 68;  // u16
constexpr std::uint32_t kTargetItemKind = 10;
constexpr std::int16_t kTargetItemName = 41;

bool runs_pattern(const Game& game, std::size_t slot) {
  // A negative pattern index means that no pattern is running, so index 0 is a real pattern.
  // has_next reads the next move the same way.
  return rec(game, slot).i16_at(cf::kPattern) >= 0;
}
bool has_next(const Game& game, std::size_t slot) {
  return rec(game, slot).i16_at(cf::kNextMove) >= 0;
}
std::int16_t entry_count(const Game& game, std::size_t slot) {
  // The stored count is clamped to 0 to 4, so loops over the entries stay within the four slots
  // whatever the record holds.
  return std::clamp<std::int16_t>(rec(game, slot).i16_at(cf::kTargetCount), 0, 4);
}

// How many critters may chase a player for whom the boss's entry weighs w.
float targeted_limit(float w) {
  // A heavier weight allows fewer chasers: 0.75 gives 4, 0.9 gives 3 and 1.5 gives 2.
  if (w <= 0.75F) return 4.0F;
  if (w <= 1.0F) return 3.0F;
  return 2.0F;
}

// Members that run no pattern give up their best entries for a player
// chased by more critters than the boss's weight allows.
void limit_targeted(Game& game, std::size_t n) {
  // The cap is skipped when no member is alive, and also while the boss runs a pattern.
  if (rec(game, n).u8_at(cf::kMembersAlive) == 0 || runs_pattern(game, n)) return;
  const std::int16_t count = entry_count(game, n);
  for (std::int16_t k = 0; k < count; ++k) {
    const Entry e = read_entry(rec(game, n), static_cast<std::size_t>(k));
    // The player number indexes the targeted counters below, so an entry outside 0 to 3 is passed
    // over.
    if (e.player < 0 || e.player > 3) continue;
    // This is a reference into the shared counters, so each entry taken away below lowers the
    // player's count at once.
    float& counter = game.critters.targeted[static_cast<std::size_t>(e.player)];
    const float limit = targeted_limit(e.weight);
    // Each pass takes away one entry. With a count of 5 and a weight of 1.0 the limit is 3, so two
    // passes bring the count to 3 and the loop ends.
    while (counter > limit) {
      std::optional<std::pair<std::size_t, std::int16_t>> best;
      float best_score = 0.0F;
      for (std::size_t m : critters::child_chain(game.critters.table, n)) {
        if (runs_pattern(game, m)) continue;
        const std::int16_t entries = entry_count(game, m);
        for (std::int16_t j = 0; j < entries; ++j) {
          const Entry ej = read_entry(rec(game, m), static_cast<std::size_t>(j));
          // The first matching entry is taken whatever its score, and later ones must score
          // strictly higher. A tie therefore stays with the member that comes earlier in the
          // chain.
          if (ej.player != e.player || (best && !(ej.score > best_score))) continue;
          best = {m, j};
          best_score = ej.score;
        }
      }
      // With no entry left to take, the counter can no longer fall, and without this exit the loop
      // would not end.
      if (!best) break;
      CritterRecord& r = rec(game, best->first);
      const std::int16_t entries = entry_count(game, best->first);
      // Closes the gap by moving later entries down one slot. If entry 1 of 4 goes, slots 2 and 3
      // move to 1 and 2 and the count becomes 3. The old bytes in slot 3 stay, hidden by the
      // count.
      for (std::int16_t j = best->second; j + 1 < entries; ++j) {
        const auto next = r.range(entry_at(static_cast<std::size_t>(j + 1)), cf::kTargetSize);
        const std::vector<std::uint8_t> copy(next.begin(), next.end());
        std::ranges::copy(
            copy, r.range_mut(entry_at(static_cast<std::size_t>(j)), cf::kTargetSize).begin());
      }
      r.set_i16(cf::kTargetCount, static_cast<std::int16_t>(entries - 1));
      counter -= 1.0F;
    }
  }
}

const ItemDef& def_of(const Game& game, const ItemInstance& item) {
  const std::uint32_t d = item.u32_at(item_field::kDefIndex);
  ZEF_ASSERT(d < game.items.defs->size(), "target item definition " + std::to_string(d));
  return (*game.items.defs)[d];
}

// Builds the level's target-item list once, then runs its timers down; an
// item whose timer runs out is whole again.
StepError update_target_items(Game& game) {
  CritterTargetItems& t = game.critters.boss.target_items;
  // A count of 0 means not built yet, and -1 means built but empty. The -1 keeps a level without
  // target items from being scanned again every tick.
  if (t.count == 0) {
    t.items.clear();
    for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
      if (t.items.size() == kMostTargetItems) break;
      ItemInstance& item = game.items.instances[i];
      // Free instances are dropped before def_of is called, because def_of asserts that the
      // definition index is in range.
      if (item.i16_at(kItemStatus) == -1) continue;
      if (def_of(game, item).u32_at(item_field::kDefKind) != kTargetItemKind) continue;
      if (item.i16_at(kItemObjectName) != kTargetItemName) continue;
      t.items.push_back(static_cast<std::int32_t>(i));
      if (game.critters.damg6 != 0) item.set_i16(kItemStage, -1);
    }
    // Timers run parallel to the item list and start at 0, which the loop below treats as idle.
    t.timers.assign(t.items.size(), 0.0F);
    if (t.items.empty()) {
      t.count = -1;
    } else {
      t.count = static_cast<std::int32_t>(t.items.size());
      // One step of a linear congruential generator on the game's shared seed, taken only when the
      // list has items. A seed of 0 becomes 12345, and with 4 items 12345 % 4 picks index 1.
      game.rand_seed = game.rand_seed * 1103515245U + 12345U;
      t.chosen = static_cast<std::int32_t>((game.rand_seed & 0x7FFF'FFFFU) %
                                           static_cast<std::uint32_t>(t.count));
    }
  }
  if (t.count <= 0) return std::nullopt;
  for (std::size_t i = 0; i < t.timers.size() && i < t.items.size(); ++i) {
    // Skips idle timers. A timer that has run out is left at zero or below, so its item is
    // restored once and not again on later ticks.
    if (!(t.timers[i] > 0.0F)) continue;
    const ps2fpu::Result left = ps2fpu::add(t.timers[i], -game.globals.spf);
    if (!left) return errors::numeric_domain();
    t.timers[i] = *left;
    // Execution passes this line only on the tick where the timer crosses zero. A timer of 0.02
    // with a frame of 0.03 seconds becomes -0.01 and restores the item now.
    if (*left > 0.0F) continue;
    const auto index = static_cast<std::size_t>(t.items[i]);
    ItemInstance& item = game.items.instances.at(index);
    const ItemDef& def = def_of(game, item);
    // The item gets three times the definition's word, so 20 gives 60. The look is refreshed last,
    // once all three fields hold their restored values.
    item.set_i16(kItemWord, static_cast<std::int16_t>(3 * def.u16_at(kDefWord)));
    item.set_u8(kItemByte, def.u8_at(kDefByte));
    item.set_i16(kItemStage, 0);
    if (StepError e = effects::update_item_damage_look(game, index)) return e;
  }
  return std::nullopt;
}

// A dormant boss gets its delay, then wakes once every target is within
// its wake distance.
StepError wake_when_ready(Game& game, std::size_t n) {
  if (rec(game, n).i32_at(cf::kState) != kDormant) return std::nullopt;
  float& timer = game.critters.boss_timer;
  // The timer holds a point in game time, not a remaining duration, and 0 means that the delay has
  // not started. Set at time 10, it reads 12, and the boss may wake from the first tick at or
  // after 12.
  if (timer != 0.0F) {
    if (!(game.globals.time >= timer)) return std::nullopt;
    const float d = critters::read_type_f32(game, n, kWakeDistance);
    // A wake distance of zero or less drops the distance condition. Otherwise the farthest target
    // must be within it, and the test repeats every tick until it holds.
    if (d <= 0.0F || d > max_target_distance(game.critters.table, n)) wake_critter(game, n);
    return std::nullopt;
  }
  // For these types stand_on_floor starts the timer instead, once the boss stands on a marked
  // object.
  if ((critters::read_type_u32(game, n, tf::kFlags) & kAwaitsFloor) != 0) return std::nullopt;
  const ps2fpu::Result at = ps2fpu::add(game.globals.time, kBossDelay);
  if (!at) return errors::numeric_domain();
  timer = *at;
  return std::nullopt;
}

// The boss's next move, and its members' when it has none of its own.
StepError choose_boss_moves(Game& game, std::size_t n, const std::vector<std::size_t>& chain) {
  // Clearing first lets has_next tell whether a chooser below has picked a move in this tick. The
  // choosers run in order of priority, and a later one is asked only while the boss still has no
  // move.
  clear_next_moves(game.critters.table, n);
  if (StepError e = choose_move_by_state(game, n)) return e;
  if (!has_next(game, n)) {
    if (StepError e = choose_player_attack_move(game, n)) return e;
  }
  if (!has_next(game, n)) {
    if (StepError e = choose_pattern_or_attack(game, n)) return e;
    std::int32_t attacking = 0;
    for (std::size_t m : chain) {
      clear_next_moves(game.critters.table, m);
      // This is tested after the boss's own choice, so a pattern that the boss has just started
      // reaches the members in the same tick.
      if (runs_pattern(game, n)) {
        if (StepError e = copy_leader_pattern(game, n, m)) return e;
        continue;
      }
      // When the boss has found a plain move of its own, the members keep the cleared next move.
      if (has_next(game, n)) continue;
      if (StepError e = choose_follower_move(game, m)) return e;
      if (!has_next(game, m)) {
        if (StepError e = choose_pattern_or_attack(game, m)) return e;
      }
      if (has_next(game, m)) {
        const std::int16_t next = rec(game, m).i16_at(cf::kNextMove);
        // A member counts as attacking when it runs a pattern or its next move has a code above
        // 126, so 126 does not count and 127 does.
        if (runs_pattern(game, m) || move_code(game, m, next) > kLastPlainCode) ++attacking;
      } else if (StepError e = choose_idle_move(game, m)) {
        return e;
      }
    }
    if (attacking > 0) {
      // The boss takes its move of code 1 so that the members can play their attacks. Under
      // another code, with no pattern running, animate_members would make them mirror the boss and
      // drop those attacks.
      rec(game, n).set_i16(cf::kNextMove, find_move_of_type(game, n, kLeaderCode, true));
    }
  }
  if (!has_next(game, n)) {
    // A negative move index is read as move 0. A boss whose current move is an attack skips the
    // goal move and goes straight to the idle choice.
    const std::int16_t current = std::max<std::int16_t>(rec(game, n).i16_at(cf::kMoveIndex), 0);
    if (move_code(game, n, current) <= kLastPlainCode) {
      if (StepError e = choose_goal_move(game, n)) return e;
    }
    if (!has_next(game, n)) {
      if (StepError e = choose_idle_move(game, n)) return e;
    }
  }
  return std::nullopt;
}

// The member shows the boss's clip at the boss's frame and drops its own move.
StepError mirror_boss(Game& game, std::size_t n, std::size_t m, std::int32_t boss_code) {
  const CritterRecord& boss = rec(game, n);
  // Adding a half before the cast rounds to the nearest frame, so 7.6 becomes 8.
  const std::int32_t frame = saturating_cast<std::int32_t>(boss.f32_at(cf::kClipFrame) + 0.5F);
  const std::int16_t v = boss.i16_at(cf::kClipSequence);
  const std::int16_t start_status = boss.i16_at(cf::kMoveStart);
  CritterInstance& c = critters::get_live_critter(game, m);
  // If the boss's sequence does not exist in the member's own clip list, the member keeps its
  // pose, but its move fields are still reset below.
  if (v >= 0 && static_cast<std::size_t>(v) < c.anim_list.size()) {
    // The start time changes only with the sequence. Mirroring the same clip over many ticks
    // therefore does not restart it.
    if (v != c.anim.sequence) {
      c.anim.start_time = c.anim.clock;
      c.anim.sequence = v;
    }
    const std::int16_t frames = c.anim_list[static_cast<std::size_t>(v)].frame_count;
    // The member's clip may be shorter than the boss's: frame 40 in a clip of 30 frames shows
    // frame 29. A clip with no frames gives 0.
    const float shown = static_cast<float>(std::max(0, std::min(std::int32_t{frames} - 1, frame)));
    c.anim.blend = 0.0F;
    c.anim.frame = shown;
    c.anim.blend_end = 0.0F;
    c.anim.state = kRestartMarker;
    c.anim_word = static_cast<std::uint16_t>(v);
    c.record.set_i16(cf::kClipSequence, v);
    c.record.set_i16(cf::kClipFrames, frames);
    c.record.set_f32(cf::kClipFrame, shown);
    if (StepError e = critters::pose_critter(game, m)) return e;
  }
  CritterRecord& r = rec(game, m);
  r.set_i16(cf::kMoveStart, start_status);
  // A move index of -1 makes play_moves skip this member's movement steps and pass false to
  // aim_joints.
  r.set_i16(cf::kMoveIndex, -1);
  r.set_i16(cf::kPattern, -1);
  r.set_i16(cf::kPatternStep, -1);
  // Next move 0 makes the "no move of its own" test in animate_members fail for this member for as
  // long as that next move stands.
  if (boss_code == kLeaderCode) r.set_i16(cf::kNextMove, 0);
  return std::nullopt;
}

bool quest_fight(const Game& game) {
  // time_boss_move enters this range by turning 1 into 2 when the wake move ends, and leaves it by
  // turning 3 into 4 when the flinch ends.
  return game.globals.quest_item_state == 2 || game.globals.quest_item_state == 3;
}

StepError animate_members(Game& game, std::size_t n, const std::vector<std::size_t>& chain,
                          std::int32_t boss_code) {
  for (std::size_t m : chain) {
    const CritterRecord& r = rec(game, m);
    bool mirror = false;
    // Dying comes first, since mirroring would replace the member's death move with the boss's
    // clip.
    if (r.i32_at(cf::kState) == kDying) {
      rec(game, m).set_i16(cf::kNextMove, find_move_of_type(game, m, kDeathCode, true));
    } else if (boss_code != kLeaderCode && !runs_pattern(game, n)) {
      mirror = true;
    } else if (!quest_fight(game)) {
      // Outside the quest fight a member copies the boss only when it has neither a current nor a
      // next move.
      mirror = r.i16_at(cf::kMoveIndex) < 0 && r.i16_at(cf::kNextMove) < 0;
    } else {
      mirror = true;
    }
    if (mirror) {
      if (StepError e = mirror_boss(game, n, m, boss_code)) return e;
    } else if (StepError e = CritterAnimate(game, m)) {
      return e;
    }
  }
  return std::nullopt;
}

bool clip_done(const Game& game, std::size_t slot) {
  const CritterInstance& c = critters::get_live_critter(game, slot);
  // All bits of the mask must be set; some of them are not enough.
  return (c.anim.flags & anim_flag::kEndedMask) == anim_flag::kEndedMask;
}

// The boss's move end time, its death fade and removal, and the quest state.
// Answers false when the boss left the table.
std::expected<bool, std::string> time_boss_move(Game& game, std::size_t n, std::int16_t move,
                                                std::int32_t code) {
  const float duration = critters::move_record(game, n, move).f32_at(kMinDuration);
  const bool done = clip_done(game, n);
  const float now = game.globals.time;
  const auto end_at = [&]() -> StepError {
    const ps2fpu::Result end = ps2fpu::add(now, duration);
    if (!end) return errors::numeric_domain();
    rec(game, n).set_f32(cf::kMoveEndTime, *end);
    return std::nullopt;
  };
  // This test comes before the death test, so a death move needs a positive duration to reach the
  // fade and the removal.
  if (!(duration > 0.0F)) {
    rec(game, n).set_f32(cf::kMoveEndTime, 0.0F);
  } else if (code == kDeathCode) {
    const float end = rec(game, n).f32_at(cf::kMoveEndTime);
    // While the death clip plays, the end time is pushed ahead every tick, so the countdown really
    // starts when the clip ends. If the last such tick is at 50 with a duration of 3, the fade
    // begins after 52.5 and the boss is removed at 53.
    if (!done) {
      if (StepError e = end_at()) return std::unexpected(*e);
      return true;
    }
    if (now >= end) {
      if (StepError e = remove_dead_critter(game, n)) return std::unexpected(*e);
      return false;
    }
    game.globals.boss_is_dead = 1;
    const ps2fpu::Result left = ps2fpu::add(end, -now);
    if (!left) return std::unexpected(errors::numeric_domain());
    if (*left < kFadeTime) {
      const ps2fpu::Result scaled = ps2fpu::mul(255.0F, *left);
      const ps2fpu::Result doubled = scaled ? ps2fpu::mul(2.0F, *scaled) : scaled;
      if (!doubled) return std::unexpected(errors::numeric_domain());
      // Alpha climbs from near 0 to 255 as the time left shrinks. With 0.25 seconds left, 255 *
      // 0.25 * 2 is 127.5, cast to 127, which gives 128.
      const std::int32_t alpha = 255 - saturating_cast<std::int32_t>(*doubled);
      CritterInstance& c = critters::get_live_critter(game, n);
      c.fade_flag = alpha > 0 ? 1 : 0;
      c.fade_alpha = alpha;
    }
    return true;
  } else if (!(done && rec(game, n).f32_at(cf::kMoveEndTime) != 0.0F)) {
    if (StepError e = end_at()) return std::unexpected(*e);
  }
  std::uint32_t& quest = game.globals.quest_item_state;
  // The wake move advances the quest only when its link field is negative, so a wake move that
  // links on to another does not count yet.
  if (code == kWakeCode && done && quest == 1 &&
      critters::move_record(game, n, move).i16_at(mf::kLink) < 0) {
    quest = 2;
  } else if (code == kFlinchCode && done && quest == 3) {
    quest = 4;
  }
  return true;
}

StepError play_moves(Game& game, std::size_t n, const std::vector<std::size_t>& chain,
                     std::int16_t move) {
  const auto whole_frame = [&](std::size_t slot) {
    return static_cast<std::int16_t>(
        saturating_cast<std::int32_t>(rec(game, slot).f32_at(cf::kClipFrame)));
  };
  // Runs one critter's move in a fixed order: track the target, run the frame's events, step, then
  // turn. The first error ends the tick.
  const auto steps = [&](std::size_t slot, std::int16_t m) -> StepError {
    if (StepError e = track_move_target(game, slot, m)) return e;
    if (StepError e = run_move_frames(game, slot, m, whole_frame(slot))) return e;
    const auto stepped = step_move(game, slot, m);
    if (!stepped) return stepped.error();
    return turn_to_goal(game, slot, m);
  };
  if (StepError e = steps(n, move)) return e;
  if (StepError e = aim_joints(game, n, true, move)) return e;
  // The members go in two passes, so all of them have stepped before any of them aims. Those
  // without a move of their own skip the first pass but still take part in the second.
  for (std::size_t m : chain) {
    const std::int16_t current = rec(game, m).i16_at(cf::kMoveIndex);
    if (current < 0) continue;
    if (StepError e = steps(m, current)) return e;
  }
  for (std::size_t m : chain) {
    const std::int16_t current = rec(game, m).i16_at(cf::kMoveIndex);
    if (StepError e = aim_joints(game, m, current >= 0, current)) return e;
  }
  return std::nullopt;
}

// A dormant boss waiting for its floor starts its delay on a marked object.
std::expected<bool, std::string> stand_on_floor(Game& game, std::size_t n) {
  // The snap runs every tick for every boss, while its result matters below only for a dormant
  // boss that still waits for its floor.
  const auto floor = snap_to_floor(game, n);
  if (!floor) return std::unexpected(floor.error());
  if (floor->kind == SweepHit::kNoHit) return true;
  if (rec(game, n).i32_at(cf::kState) != kDormant || game.critters.boss_timer != 0.0F ||
      (critters::read_type_u32(game, n, tf::kFlags) & kAwaitsFloor) == 0) {
    return true;
  }
  const CollisionWorld& world = game.collision.world;
  const std::size_t node = floor->node;
  ZEF_ASSERT(node < world.node_flag_bytes.size() && node < world.nodes->size(),
             "boss floor node " + std::to_string(node));
  std::uint8_t flags = world.node_flag_bytes[node];
  // Only the direct parent's flags are added, so a mark on a grandparent does not start the fight.
  if (const std::optional<std::uint32_t> parent = (*world.nodes)[node].parent) {
    ZEF_ASSERT(*parent < world.node_flag_bytes.size(), "parent node " + std::to_string(*parent));
    flags |= world.node_flag_bytes[*parent];
  }
  if ((flags & kFightFloor) == 0) return true;
  const ps2fpu::Result at = ps2fpu::add(game.globals.time, kBossDelay);
  if (!at) return std::unexpected(errors::numeric_domain());
  // A timer that is no longer 0 keeps this code from running again, and wake_when_ready takes over
  // from the next tick.
  game.critters.boss_timer = *at;
  game.globals.boss_active = 1;
  if (game.critters.boss_started == 0) game.critters.boss_started = 1;
  return true;
}

}  // namespace

// Runs one tick for the boss in slot n and its chain. The answer is false when the boss was
// removed, after which slot n must not be used as this boss; an error ends the tick where it
// arose.
std::expected<bool, std::string> CritterGetNextMove(Game& game, std::size_t n) {
  const std::vector<std::size_t> chain = critters::child_chain(game.critters.table, n);
  const auto refresh = [&](std::size_t slot) -> StepError {
    if (StepError e = build_target_list(game, slot)) return e;
    return update_wound_level(game, slot);
  };
  // Target lists are rebuilt for the whole chain before limit_targeted, which compares and trims
  // their entries.
  if (StepError e = refresh(n)) return std::unexpected(*e);
  for (std::size_t m : chain) {
    if (StepError e = refresh(m)) return std::unexpected(*e);
  }
  limit_targeted(game, n);
  if (StepError e = update_target_items(game)) return std::unexpected(*e);
  if (StepError e = wake_when_ready(game, n)) return std::unexpected(*e);
  if ((game.globals.aux_levels & kNoBossLevels) != 0) {
    return std::unexpected(std::string("CritterGetNextMove (AuxLevels 0x80)"));
  }
  if (StepError e = choose_boss_moves(game, n, chain)) return std::unexpected(*e);
  if (StepError e = CritterAnimate(game, n)) return std::unexpected(*e);
  // The calls below look up the move by this index, so a negative one is replaced with move 0
  // first.
  if (rec(game, n).i16_at(cf::kMoveIndex) < 0) rec(game, n).set_i16(cf::kMoveIndex, 0);
  const std::int16_t move = rec(game, n).i16_at(cf::kMoveIndex);
  const std::int32_t code = move_code(game, n, move);
  if (StepError e = animate_members(game, n, chain, code)) return std::unexpected(*e);
  const auto kept = time_boss_move(game, n, move, code);
  // Returns before anything reads the record again, because a removed boss no longer has one.
  if (!kept || !*kept) return kept;
  // This follows time_boss_move, so a quest state reached in this tick already counts.
  if (quest_fight(game)) rec(game, n).set_i16(cf::kFade, kQuestFade);
  if (StepError e = play_moves(game, n, chain, move)) return std::unexpected(*e);
  return stand_on_floor(game, n);
}

}  // namespace zef::core::critter_ai
