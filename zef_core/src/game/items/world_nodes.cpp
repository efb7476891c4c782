// World nodes driven by their motion entries: the door and mover sounds of
// the frame's state changes, the node step (moving, fading, two-state and
// toggling nodes), the node-state tables and the level-setup recorder.

#include <algorithm>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/setup/setup_routines.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::item_runtime {

namespace {

using collision::detail::Exact;

// State byte bits.
constexpr std::uint8_t kOnBits = 0x0F;
constexpr std::uint8_t kMoving = 0x10;
constexpr std::uint8_t kOpen = 0x20;
// Node kind bits.
constexpr std::uint16_t kMovesOccupied = 0x0800;
constexpr std::uint16_t kFading = 0x1000;
constexpr std::uint16_t kToggles = 0x2000;
// A kind with none of these bits has its state byte cleared at the end of each full step.
constexpr std::uint16_t kKeepsState = 0x4700;
// Flag word bits.
constexpr std::uint32_t kStopped = 0x800;
constexpr std::uint32_t kTwoState = 1U << 25;
constexpr std::uint32_t kMovedThisFrame = 1U << 27;
constexpr std::uint32_t kAnimating = 1U << 29;
// Clears kMovedThisFrame, kTwoState and kStopped.
constexpr std::uint32_t kArrivedMask = 0xF5FF'F7FFU;
// Clears the two counter bits and kStopped.
constexpr std::uint32_t kCounterMask = 0xFFCF'F7FFU;
constexpr std::uint32_t kCounterFull = 0x30'0000U;
constexpr std::uint32_t kCounterStep = 0x10'0000U;
constexpr std::uint32_t kHoldCondition = 0x80'0000U;
constexpr std::uint32_t kSoundCondition = 0xC0'0000U;
constexpr std::uint32_t kFadeBit = 0x2;

constexpr float kArrival = 0.001F;
// Travel per second: at a frame time of 1/60 a node moves at most about 0.067.
constexpr float kSpeed = 4.0F;
constexpr std::int32_t kFadeStep = 8;
constexpr std::int32_t kFadeEnd = 255;
// A fade-out jumps to 255 once its next value would reach this. In steps of 8 it runs 0, 8 and so
// on to 240, then 255.
constexpr std::int32_t kFadeGoing = 248;

constexpr std::int32_t kDoorKinds[] = {20, 22};
// Codes 0 to 5 index the lift sound pairs; codes 6 to 9 match no branch in node_sounds and stay
// silent unless the node is a door.
constexpr std::int32_t kMoverLoops = 6;
constexpr std::int32_t kOneShotBase = 10;
constexpr std::int32_t kConditionalOneShot = 11;
constexpr std::size_t kWorldColumns = 14;
constexpr std::int32_t kPlayStateInPlay = 1;
constexpr std::int32_t kPlayStateRiding = 8;
constexpr std::int32_t kEnemyActive = 1;

// Writes straight into the node tables, so a later fade read in the same step sees the new value.
struct TableOps {
  WorldNodeLists& t;
  std::uint8_t fade(std::uint64_t n) const { return node_fade(t, n); }
  void set_a(std::uint64_t n, std::uint32_t b) { node_set_a(t, n, b); }
  void set_b(std::uint64_t n, std::uint32_t b) { node_set_b(t, n, b); }
  void set_fade(std::uint64_t n, std::int32_t v) { node_set_fade(t, n, v); }
};

// Records the same operations as entries that apply_node_changes replays later; the fade is read
// back through the collector.
struct RecorderOps {
  ItemCollector& c;
  std::uint8_t fade(std::uint64_t n) const { return static_cast<std::uint8_t>(c.read(n)); }
  void set_a(std::uint64_t n, std::uint32_t b) { c.append_0(n, static_cast<std::int32_t>(b)); }
  void set_b(std::uint64_t n, std::uint32_t b) { c.append_1(n, static_cast<std::int32_t>(b)); }
  void set_fade(std::uint64_t n, std::int32_t v) { c.set(n, v); }
};

// One step for both targets, the live tables and the recorder, so the node rules cannot drift
// apart. Motions, words, heights and flags in items change in place either way. A numeric failure
// returns at once, with the earlier nodes already stepped.
template <class Ops>
StepError step_nodes(ItemState& items, std::span<const std::uint32_t> occupancy,
                     const ItemFrameContext& frame, Ops ops) {
  Exact x;
  const std::int32_t step = kFadeStep * frame.vb_elapsed;
  for (std::size_t k = 0; k < items.object_motions.size(); ++k) {
    WorldObjectMotion& m = items.object_motions[k];
    const std::size_t n = m.node;
    std::uint64_t& word = items.object_words.at(n);
    std::uint32_t w = object_word::flags(word);
    const std::uint16_t kind = object_word::kind(word);
    std::uint8_t s = object_word::state(word);
    const std::uint32_t o = k < occupancy.size() ? occupancy[k] : 0;
    // The state before this step is kept as the previous one, so that node_sounds can find the
    // edges on the next frame.
    word = object_word::with_previous(word, s);
    if (n < items.node_flags.size()) items.node_flags[n] = 0;
    // Leaves a numeric failure in x; each path that calls this checks x.failed afterwards.
    const auto set_height = [&] {
      if (items.node_heights.size() <= n) items.node_heights.resize(n + 1, 0.0F);
      items.node_heights[n] = x.add(m.base_height, m.travel_a);
    };
    // node_occupancy gives 2 for a player and 1 for an enemy, so an enemy alone does not hold a
    // node back.
    const bool free = o < 2 || (kind & kMovesOccupied) != 0;

    bool active = false;
    bool ended = false;  // straight to the state byte's store
    // Stopped wins over every kind of motion.
    if ((w & kStopped) != 0) {
      s = static_cast<std::uint8_t>(s & ~kMoving);
      w &= ~kAnimating;
      ended = true;
    } else if ((kind & kFading) != 0) {
      // The two kinds read the state in opposite senses: a toggling node hides when an on bit or
      // kOpen is set, a plain one when no on bit is set.
      const bool hide = (kind & kToggles) != 0 ? (s & 0x2F) != 0 : (s & kOnBits) == 0;
      if (n < items.node_flags.size()) items.node_flags[n] = hide ? 0xFF : 0;
      const std::int32_t f = ops.fade(n);
      if (hide) {
        if (f >= kFadeEnd) {
          ended = true;
        } else {
          // The start of a stage skips the gradual fade and goes straight to the end value.
          active = f + step < kFadeGoing && !frame.start_of_stage;
          if (active) {
            // The bit sits in the b word while the fade runs and moves to the a word when it ends;
            // each setter clears it in the other word.
            ops.set_b(n, kFadeBit);
          } else {
            ops.set_a(n, kFadeBit);
          }
          ops.set_fade(n, active ? f + step : kFadeEnd);
        }
      } else {
        ops.set_b(n, kFadeBit);
        if (f == 0) {
          ended = true;
        } else {
          // In steps of 8 the value falls from 255 to 7 and then to 0, never below.
          ops.set_fade(n, f - step < 1 || frame.start_of_stage ? 0 : f - step);
          active = true;
        }
      }
      if (ended) {
        s = static_cast<std::uint8_t>(s & ~kMoving);
        w &= ~kAnimating;
      }
    } else if ((w & kTwoState) == 0) {
      // An occupied mover waits where it is. The continue skips the shared ending, so its state
      // byte survives even for kinds that would otherwise lose it.
      if (!free) {
        set_height();
        if (x.failed) return errors::numeric_domain();
        word = object_word::with_flags(word, w);
        continue;
      }
      const float target = (s & kOpen) != 0 ? m.third : m.travel_b;
      // The signed distance left, cut below to one frame's travel so that the node cannot
      // overshoot.
      float d = x.sub(target, m.travel_a);
      const float limit = x.mul(kSpeed, frame.spf);
      bool moves = true;
      if (d > kArrival) {
        d = std::min(d, limit);
      } else if (d < -kArrival) {
        d = std::max(d, -limit);
      } else if ((kind & kToggles) != 0) {
        // Flipping kOpen swaps the target for the next frame. The remaining distance, at most
        // kArrival, is still applied now, and the node stays active instead of resting.
        s = static_cast<std::uint8_t>(s ^ kOpen);
      } else {
        // At rest: active stays false, so the shared ending clears kMoving and kAnimating.
        w &= kArrivedMask;
        set_height();
        moves = false;
      }
      if (moves) {
        m.travel_a = x.add(m.travel_a, d);
        w |= kMovedThisFrame;
        set_height();
        active = true;
      }
      // On failure travel_a and the height may already have changed, but the flags and state are
      // not stored.
      if (x.failed) return errors::numeric_domain();
    } else {
      if (!free) {
        // An occupied two-state node fills its counter and stops moving, and also skips the shared
        // ending.
        w |= kCounterFull;
        s = static_cast<std::uint8_t>(s & ~kMoving);
        word = object_word::with_state(object_word::with_flags(word, w), s);
        continue;
      }
      if ((kind & kToggles) != 0) {
        if ((s & kOnBits) != 0) {
          w &= kCounterMask;
          // Sets kMoving and kOpen together.
          s |= 0x30;
          active = true;
        } else if ((w & kHoldCondition) != 0) {
          w = (w | kCounterFull) & ~kAnimating;
          // Drops the on bits, kMoving and kOpen, keeping only the top two bits.
          s &= 0xC0;
          ended = true;
        } else {
          active = true;
        }
      } else {
        const std::uint32_t open = (s & kOpen) != 0 ? 1U : 0U;
        // The old counter is cleared first, so it becomes 1 when closed (bit 20) and 2 when open
        // (bit 21) and never accumulates.
        w = ((w & kCounterMask) | (open << 20)) + kCounterStep;
        // Each side has its own finishing bit: an open node stays active until bit 23 is set, a
        // closed one until bit 22 is set.
        active = (w & 0xA0'0000U) != 0xA0'0000U && (w & 0x50'0000U) != 0x50'0000U;
      }
    }

    if (!ended) {
      // Set for now; the inactive branch takes it off again.
      s |= kMoving;
      if ((kind & kMovesOccupied) != 0 || !active) {
        if (active) {
          w |= kAnimating;
        } else {
          w &= ~kAnimating;
          s = static_cast<std::uint8_t>(s & ~kMoving);
        }
      } else {
        // This replaces the 0xFF written for a hiding node, so such a node shows 1 during the fade
        // and 0xFF from its last fade step on.
        if (n < items.node_flags.size()) items.node_flags[n] = 1;
        w |= kAnimating;
      }
    }
    // For kinds that do not keep their state, the bits must be set again before the next step. An
    // occupied fading node is exempt and holds its state.
    if ((kind & kKeepsState) == 0 && !((kind & kFading) != 0 && o != 0)) s = 0;
    word = object_word::with_state(object_word::with_flags(word, w), s);
  }
  return std::nullopt;
}

// A missing entry gives -1, which play_one_shot takes as silence and not as an error.
std::int32_t table_entry(const HandleTable& t, std::size_t i) {
  return i < t.size() ? t[i] : -1;
}

// The node's world position, its offset when the matrix fails.
Vec3 node_position(const Game& game, std::size_t n) {
  collision::Outcome<Mat4> m = collision::node_world_matrix(game.collision.world, n);
  if (m) return {(*m)[12], (*m)[13], (*m)[14]};
  return n < game.items.node_offsets.size() ? game.items.node_offsets[n] : Vec3{};
}

StepError play_one_shot(Game& game, std::int32_t handle, const Vec3& at, std::int32_t priority) {
  if (handle < 0) return std::nullopt;
  return sound::play_panned(game, handle, sound::request_at(at), 224, priority);
}

// Compares each node's state with the previous state saved by the last step, so it must run before
// the next step overwrites that. Sets loop_handled when a moving lift has claimed the frame's one
// loop.
StepError node_sounds(Game& game, bool& loop_handled) {
  const Globals& g = game.globals;
  const bool stage_flag = g.start_of_stage != 0 || g.end_of_stage != 0;
  const auto world = static_cast<std::size_t>(std::max(g.cur_world, 0));
  const std::size_t nodes = game.collision.world.nodes->size();
  for (std::size_t k = 0; k < game.items.object_motions.size(); ++k) {
    // Leaving here with loop_handled still false makes world_node_sounds stop a lift loop that is
    // running.
    if (game.globals.start_of_stage != 0 || game.hud.message_box.active != 0) break;
    const WorldObjectMotion& m = game.items.object_motions[k];
    const std::size_t n = m.node;
    // A negative count means no sound; the check also keeps the table indices below from going
    // negative.
    if (n >= nodes || n >= game.items.object_words.size() || m.count < 0) continue;
    const std::uint64_t word = game.items.object_words[n];
    const std::uint8_t s = object_word::state(word);
    const std::uint8_t p = object_word::previous(word);
    const std::int32_t code = m.count;
    // The position only where a sound is played: its matrix work is pure.
    const auto at = [&game, n] { return node_position(game, n); };
    const SoundTables& tables = *game.sound.tables;
    const std::int32_t low = object_word::kind(word) & 0xFF;
    if (std::ranges::find(kDoorKinds, low) != std::end(kDoorKinds)) {
      if (((s ^ p) & kOpen) != 0 && !stage_flag) {
        const bool open = (s & kOpen) != 0;
        // Four entries per world, the first two used here: world 2 reads entry 8 for opening and 9
        // for closing.
        const std::int32_t h = table_entry(tables.door, world * 4 + (open ? 0 : 1));
        if (StepError e = play_one_shot(game, h, at(), open ? 30 : 68)) return e;
      }
    } else if (code >= kOneShotBase && code != kConditionalOneShot) {
      // Either edge counts, so the sound plays both when the node starts and when it stops.
      if (((s ^ p) & kMoving) != 0 && !stage_flag && g.boss_type < 0) {
        const std::size_t row = static_cast<std::size_t>(code - kOneShotBase);
        // Without this check a high world number would read from the next row. Code 12 in world 3
        // reads row 2, entry 31.
        if (world < kWorldColumns) {
          const std::int32_t h = table_entry(tables.world_anim, row * kWorldColumns + world);
          if (StepError e = play_one_shot(game, h, at(), 30)) return e;
        }
      }
    } else if (code == kConditionalOneShot) {
      // Only the opening edge sounds, and only with one of the condition bits set.
      if ((object_word::flags(word) & kSoundCondition) != 0 && (s & kOpen) != 0 &&
          (p & kOpen) == 0 && !stage_flag && g.boss_type < 0 && world < kWorldColumns) {
        const std::size_t row = kConditionalOneShot - kOneShotBase;
        const std::int32_t h = table_entry(tables.world_anim, row * kWorldColumns + world);
        if (StepError e = play_one_shot(game, h, at(), 30)) return e;
      }
    } else if (code < kMoverLoops && (s & kMoving) != 0) {
      // The first moving lift in list order owns the loop; later ones add nothing this frame.
      if (loop_handled) continue;
      loop_handled = true;
      const SoundPair pair = tables.lift_sounds[static_cast<std::size_t>(code)];
      if ((pair.start >= 0 || pair.stop >= 0) && !tables.active_loops.contains(pair.start)) {
        if (StepError e = sound::start_loop(game, pair.start, sound::request_at(at()), 224, 115)) {
          return e;
        }
        // Remembered so that world_node_sounds can stop the loop when no lift moves any more.
        game.sound.tables->lift_loop_on = 1;
        game.sound.tables->lift_loop = pair.start;
      }
    } else if (code < kMoverLoops && (p & kMoving) != 0) {
      const SoundPair pair = tables.lift_sounds[static_cast<std::size_t>(code)];
      if (pair.start < 0 && pair.stop < 0) continue;
      if (stage_flag) {
        if (!tables.active_loops.contains(pair.start)) {
          if (StepError e =
                  sound::start_loop(game, pair.start, sound::request_at(at()), 224, 115)) {
            return e;
          }
          game.sound.tables->lift_loop_on = 1;
          game.sound.tables->lift_loop = pair.start;
        }
      } else if (tables.active_loops.contains(pair.start)) {
        sound::stop_loop(game, pair.start);
        SoundTables& t = *game.sound.tables;
        // The mark is cleared only if this was the remembered loop; another lift's loop may be the
        // one recorded.
        if (t.lift_loop == pair.start) t.lift_loop_on = 0;
        if (StepError e = play_one_shot(game, pair.stop, at(), 68)) return e;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// A node with no entry, or one never set, reads as 0, the same as fully shown.
std::uint8_t node_fade(const WorldNodeLists& t, std::uint64_t node) {
  if (node >= t.pairs.size() || t.pairs[node][0] == 0) return 0;
  return t.pairs[node][1];
}

namespace {

// The node's two visibility words, the lists grown to hold it.
std::pair<std::uint32_t&, std::uint32_t&> node_words(WorldNodeLists& t, std::uint64_t node) {
  const auto n = static_cast<std::size_t>(node);
  if (t.words_a.size() <= n) t.words_a.resize(n + 1, 0);
  if (t.words_b.size() <= n) t.words_b.resize(n + 1, 0);
  // The references are taken after both resizes, since growing a list can move its elements. They
  // hold only until the lists grow again.
  return {t.words_a[n], t.words_b[n]};
}

}  // namespace

// Moves the bits from b to a, so a given bit is not left set in both words. The change count rises
// only when a word really differs, so repeating a call each frame costs no change.
void node_set_a(WorldNodeLists& t, std::uint64_t node, std::uint32_t bits) {
  auto [a, b] = node_words(t, node);
  const std::uint32_t na = a | bits;
  const std::uint32_t nb = b & ~bits;
  if (na != a || nb != b) ++t.changes;
  a = na;
  b = nb;
}

// The mirror of node_set_a: the bits go into b and leave a.
void node_set_b(WorldNodeLists& t, std::uint64_t node, std::uint32_t bits) {
  auto [a, b] = node_words(t, node);
  const std::uint32_t na = a & ~bits;
  const std::uint32_t nb = b | bits;
  if (na != a || nb != b) ++t.changes;
  a = na;
  b = nb;
}

void node_set_fade(WorldNodeLists& t, std::uint64_t node, std::int32_t value) {
  const auto n = static_cast<std::size_t>(node);
  if (t.pairs.size() <= n) t.pairs.resize(n + 1, {0, 0});
  // The leading 1 marks the entry as set, so a first write of 0 still counts as a change.
  const std::array<std::uint8_t, 2> entry{1, static_cast<std::uint8_t>(std::clamp(value, 0, 255))};
  if (t.pairs[n] != entry) ++t.changes;
  t.pairs[n] = entry;
}

StepError step_world_nodes(ItemState& items, std::span<const std::uint32_t> occupancy,
                           const ItemFrameContext& frame, WorldNodeLists& tables) {
  return step_nodes(items, occupancy, frame, TableOps{tables});
}

// Leaves the node tables alone until the recorder is replayed, but still changes items at once.
StepError step_world_nodes(ItemState& items, std::span<const std::uint32_t> occupancy,
                           const ItemFrameContext& frame, ItemCollector& recorder) {
  return step_nodes(items, occupancy, frame, RecorderOps{recorder});
}

StepError process_item_wobjs(ItemState& items, std::span<std::uint32_t> words,
                             const ItemFrameContext& frame, ItemCollector& collector) {
  return step_world_nodes(items, words, frame, collector);
}

// Replays in recorded order, which matters because a later a or b entry undoes an earlier one for
// the same bit.
void apply_node_changes(ItemCollector collector, Game& game) {
  WorldNodeLists& t = game.collision.nodes;
  for (const ItemCollector::Entry& e : collector.entries) {
    switch (e.kind) {
      case 0:
        node_set_a(t, e.id, static_cast<std::uint32_t>(e.value));
        break;
      case 1:
        node_set_b(t, e.id, static_cast<std::uint32_t>(e.value));
        break;
      // Every kind other than 0 and 1 is taken as a fade value.
      default:
        node_set_fade(t, e.id, e.value);
        break;
    }
  }
}

void finish_item_wobjs(ItemCollector collector, Game& game) {
  apply_node_changes(std::move(collector), game);
}

// Returns 2 for a player, 1 for an enemy, 0 for nobody; players are checked first, so a node with
// both gives 2. The records store the node index plus one: standing on node 4 is stored as 5, and
// 0 matches no node.
std::int32_t node_occupancy(const Game& game, std::uint64_t node, bool with_enemies) {
  const auto standing = static_cast<std::int32_t>(node + 1);
  for (const PlayerRecord& p : game.players) {
    const std::int32_t state = p.i32_at(player_field::kPlayState);
    if ((state == kPlayStateInPlay || state == kPlayStateRiding) &&
        p.i32_at(player_field::kFloorObject) == standing) {
      return 2;
    }
  }
  if (!with_enemies) return 0;
  const std::size_t n = enemies::processed_slots(game);
  for (std::size_t e = 0; e < n; ++e) {
    const EnemyRecord& r = game.enemies.records[e];
    if (r.i32_at(enemy_field::kState) == kEnemyActive &&
        r.i32_at(enemy_field::kGround) == standing) {
      return 1;
    }
  }
  return 0;
}

// Runs in a fixed order: occupancy, sounds from the last step's states, the step itself, then
// collision. The occupancy list has one entry per motion in the same order, because step_nodes
// pairs them by index.
StepError world_node_sounds(Game& game) {
  std::vector<std::uint32_t> occupancy;
  occupancy.reserve(game.items.object_motions.size());
  for (const WorldObjectMotion& m : game.items.object_motions) {
    occupancy.push_back(static_cast<std::uint32_t>(node_occupancy(game, m.node, true)));
  }
  // Without sound tables only the sounds are left out; the nodes still move.
  if (game.sound.tables) {
    bool loop_handled = false;
    if (StepError e = node_sounds(game, loop_handled)) return e;
    SoundTables& t = *game.sound.tables;
    // No moving lift claimed the loop this frame, so one left over from an earlier frame ends
    // here.
    if (!loop_handled && t.lift_loop_on != 0 && t.lift_loop >= 0) {
      sound::stop_loop(game, t.lift_loop);
      t.lift_loop_on = 0;
    }
  }
  const Globals& g = game.globals;
  const ItemFrameContext frame{g.spf, g.start_of_stage != 0, g.vb_elapsed};
  if (StepError e = step_world_nodes(game.items, occupancy, frame, game.collision.nodes)) {
    return e;
  }
  // Must follow the step, so that collision is synced from the new node state; an error in the
  // sounds or the step returns before this.
  for (const WorldObjectMotion& m : game.items.object_motions) {
    setup::sync_node_collision(game, m.node);
  }
  return std::nullopt;
}

}  // namespace zef::core::item_runtime
