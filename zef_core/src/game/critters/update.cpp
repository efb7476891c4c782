/*
 * Runs one tick for the critter table. update_critters visits the chain heads; update_head
 * refreshes a head's matrices, push and damage memory, brings its children into line, handles
 * death and then branches by kind, with fight carrying the fighting kinds from target choice to
 * movement. close_head finishes a head that is still in the table. A child is not ticked by itself
 * but follows its head through follow_head. The order matters throughout, because later steps read
 * record fields that earlier ones have just written.
 */
#include <algorithm>

#include "ai_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/critters/healthmeter.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/critters/spawning.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/enemies/skin_effects.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core::critter_ai {

using namespace detail;

namespace {

constexpr std::int32_t kAwake = 3;
constexpr std::int32_t kDying = 1;
constexpr std::int32_t kBossKind = 4;
constexpr std::int32_t kWakeCode = 16;
constexpr std::int32_t kDeathCode = 17;
constexpr std::size_t kFadeFrame = 64;  // MOVE i32: the first frame of the fade
constexpr float kExperienceShare = 0.2F;
constexpr float kDeadGain = 20.0F;
constexpr float kHeavyGain = 10.0F;
constexpr float kMediumGain = 7.5F;
constexpr float kLightGain = 5.0F;
constexpr float kCrawlerGainCut = 5.0F;
constexpr std::uint32_t kHeavyHits = 0x10140;
constexpr std::uint32_t kMediumHit = 0x20;
constexpr std::uint32_t kLightHit = 0x10;
constexpr float kMostSpeedSquared = 1600.0F;
constexpr float kMostSpeed = 40.0F;
constexpr float kShadowLift = 0.1F;
constexpr std::size_t kMatrixBytes = 64;

bool fighting(std::int32_t kind) {
  return kind == 3 || kind == 7 || kind == 8;
}

void copy_bytes(Game& game, std::size_t from, std::size_t to, std::size_t offset,
                std::size_t to_offset, std::size_t length) {
  const auto src = rec(game, from).range(offset, length);
  // The temporary copy keeps the result right even if the source and target ranges overlap.
  const std::vector<std::uint8_t> copy(src.begin(), src.end());
  std::ranges::copy(copy, rec(game, to).range_mut(to_offset, length).begin());
}

// The pending push joins the velocity, scaled by the hit's gain.
StepError apply_push(Game& game, std::size_t slot, std::int32_t kind) {
  CritterRecord& r = rec(game, slot);
  const std::uint32_t flags = r.u32_at(cf::kReactionFlags);
  float gain = 0.0F;
  if (!(r.f32_at(cf::kHealth) > 0.0F)) {
    gain = kDeadGain;
  } else if ((flags & kHeavyHits) != 0) {
    gain = kHeavyGain;
  } else if ((flags & kMediumHit) != 0) {
    gain = kMediumGain;
  } else if ((flags & kLightHit) != 0) {
    gain = kLightGain;
  }
  Exact x;
  // Kind 3 gets 15 when dead, 5, 2.5, and 0 for a light hit, which therefore does not move it.
  if (kind == 3) gain = x.sub(gain, kCrawlerGainCut);
  if (x.failed) return errors::numeric_domain();
  if (!(gain > 0.0F)) return std::nullopt;
  const Vec3 push = record::read_vec3(r, cf::kPush);
  Vec3 v = record::read_vec3(r, cf::kVelocity);
  for (std::size_t i = 0; i < 3; ++i) v[i] = x.add(v[i], x.mul(gain, push[i]));
  const float squared = x.add(x.add(x.mul(v[0], v[0]), x.mul(v[1], v[1])), x.mul(v[2], v[2]));
  if (x.failed) return errors::numeric_domain();
  // Comparing squares avoids a square root while the speed is within the limit. Velocity (0, 0,
  // 30) with push (0, 0, 2) and gain 10 becomes 50; 2500 exceeds 1600, so it is cut back to 40 in
  // the same direction.
  if (squared > kMostSpeedSquared) {
    const collision::Outcome<float> n = collision::normalize_vector(v);
    if (!n) return std::string(n.error());
    for (float& c : v) c = x.mul(c, kMostSpeed);
    if (x.failed) return errors::numeric_domain();
  }
  record::write_vec3(r, cf::kVelocity, v);
  // A push is spent once it has been applied; left in place it would be added again on the next
  // tick.
  record::write_vec3(r, cf::kPush, {0.0F, 0.0F, 0.0F});
  return std::nullopt;
}

// A chain member follows its head: matrices, points, node blocks, memory, meter.
StepError follow_head(Game& game, std::size_t head, std::size_t member) {
  // The matrix is copied first because update_node_blocks uses the member's own matrix for entries
  // without a node.
  copy_bytes(game, head, member, cf::kMatrix, cf::kMatrix, kMatrixBytes);
  copy_bytes(game, head, member, cf::kRaisedPoint, cf::kRaisedPoint, 12);
  copy_bytes(game, head, member, cf::kCentre, cf::kCentre, 12);
  const std::optional<std::size_t> node = critters::get_live_critter(game, member).base_node;
  if (node) {
    const auto m =
        critters::store_world_matrix(game, member, true, *node, cf::kHitMatrix, std::nullopt);
    if (!m) return m.error();
    // Elements 12 to 14 are the node's translation, so the member's position becomes that of its
    // base node.
    record::write_vec3(rec(game, member), cf::kPosition, {(*m)[12], (*m)[13], (*m)[14]});
  } else {
    copy_bytes(game, head, member, cf::kMatrix, cf::kHitMatrix, kMatrixBytes);
  }
  if (StepError e = critters::update_node_blocks(game, member)) return e;
  if (StepError e = forget_old_hits(game, member)) return e;
  healthmeter::update_meter(game, member);
  return std::nullopt;
}

// Steps 5 to 9 of the fighting path: the next move, the animation and the
// move steps. Answers false when the critter left the table.
std::expected<bool, std::string> fight(Game& game, std::size_t slot) {
  if (StepError e = choose_single_target(game, slot)) return std::unexpected(*e);
  if (StepError e = update_wound_level(game, slot)) return std::unexpected(*e);
  if (rec(game, slot).i32_at(cf::kState) == 0) wake_critter(game, slot);
  // Taken before a new move is chosen, because the freeze test below needs the code of the move
  // that was playing.
  const std::int16_t noted_move = std::max<std::int16_t>(rec(game, slot).i16_at(cf::kMoveIndex), 0);
  const std::int32_t noted = move_code(game, slot, noted_move);
  // has_next depends on this: without the reset, last tick's choice would stop the choosers below
  // from running.
  clear_next_moves(game.critters.table, slot);
  if (StepError e = choose_move_by_state(game, slot)) return std::unexpected(*e);

  const bool frozen = game.extra.stop_time != 0;
  const auto has_next = [&] { return rec(game, slot).i16_at(cf::kNextMove) >= 0; };
  // Falls back to the current move, so the animation step has a move to go on with if one was
  // playing.
  const auto repeat_current = [&] {
    if (!has_next()) rec(game, slot).set_i16(cf::kNextMove, rec(game, slot).i16_at(cf::kMoveIndex));
  };
  bool check_frozen = false;
  if (game.globals.trig_cam_active != 0) {
    if (!has_next()) {
      if (StepError e = choose_idle_move(game, slot)) return std::unexpected(*e);
    }
    repeat_current();
    // While the camera flag is set, an idle move may still be chosen, but a stopped clock must
    // hold the animation here too.
    check_frozen = frozen;
  } else if (frozen) {
    repeat_current();
    check_frozen = true;
  } else {
    using Chooser = StepError (*)(Game&, std::size_t);
    // Order is priority: the first chooser to set a next move ends the search.
    for (Chooser choose : {&choose_player_attack_move, &choose_pattern_or_attack, &choose_goal_move,
                           &choose_idle_move}) {
      if (has_next()) break;
      if (StepError e = choose(game, slot)) return std::unexpected(*e);
    }
    repeat_current();
  }

  bool animate = true;
  // While time is stopped the animation advances only for the wake and death moves, or when no
  // move has started yet.
  if (check_frozen && rec(game, slot).i16_at(cf::kMoveIndex) >= 0) {
    const auto next_code =
        critters::read_move_i16(game, slot, rec(game, slot).i16_at(cf::kNextMove), 0);
    if (!next_code) return std::unexpected(next_code.error());
    const auto is_key = [](std::int32_t c) { return c == kWakeCode || c == kDeathCode; };
    animate = is_key(noted) || is_key(*next_code);
  }
  if (animate) {
    if (StepError e = CritterAnimate(game, slot)) return std::unexpected(*e);
  }

  if (rec(game, slot).i16_at(cf::kMoveIndex) < 0) rec(game, slot).set_i16(cf::kMoveIndex, 0);
  const std::int16_t move = rec(game, slot).i16_at(cf::kMoveIndex);
  const float frame = rec(game, slot).f32_at(cf::kClipFrame);
  const std::int32_t whole_frame = saturating_cast<std::int32_t>(frame);
  const ByteRecord& m = critters::move_record(game, slot, move);
  // This branch comes before the frozen test, so a dying critter goes on through the steps below
  // even while time is stopped.
  if (m.i32_at(mf::kCode) == kDeathCode) {
    CritterInstance& c = critters::get_live_critter(game, slot);
    // Every bit of the mask has to be set before the animation counts as ended. The item is
    // dropped first, while the critter still exists.
    if ((c.anim.flags & anim_flag::kEndedMask) == anim_flag::kEndedMask) {
      if (StepError e = drop_carried_item(game, slot)) return std::unexpected(*e);
      if (StepError e = remove_dead_critter(game, slot)) return std::unexpected(*e);
      return false;
    }
    const std::int32_t k = m.i32_at(kFadeFrame);
    const std::int32_t frames = c.record.i16_at(cf::kClipFrames);
    const std::int64_t d = std::int64_t{whole_frame} - k;
    const std::int64_t span = std::int64_t{frames} - k;
    if (k > 0 && d > 0 && span > 0) {
      // Opacity falls in a straight line from the fade frame to the last frame. With fade frame 20
      // of 60 and frame 30, d is 10 and span 40, so 2550 / 40 = 63 and alpha is 192. The 64-bit
      // values keep the product from overflowing.
      const auto alpha = static_cast<std::int32_t>(255 - (d * 255) / span);
      c.fade_flag = alpha > 0 ? 1 : 0;
      c.fade_alpha = alpha;
    }
  } else if (frozen) {
    critters::store_time_scale(game, slot);
    return true;
  }
  if (StepError e = track_move_target(game, slot, move)) return std::unexpected(*e);
  if (StepError e = run_move_frames(game, slot, move, static_cast<std::int16_t>(whole_frame))) {
    return std::unexpected(*e);
  }
  const auto stepped = step_move(game, slot, move);
  if (!stepped) return std::unexpected(stepped.error());
  // When step_move answers true, the general turn is skipped for this tick.
  if (!*stepped) {
    if (StepError e = turn_to_goal(game, slot, move)) return std::unexpected(*e);
  }
  if (StepError e = aim_joints(game, slot, true, move)) return std::unexpected(*e);
  critters::store_time_scale(game, slot);
  return true;
}

// One chain head's tick; false when no closing step runs for it.
std::expected<bool, std::string> update_head(Game& game, std::size_t n) {
  // The count covers the children, not the head, and is taken before this tick changes any health.
  const std::vector<std::size_t> chain = critters::child_chain(game.critters.table, n);
  const auto alive = std::count_if(chain.begin(), chain.end(), [&](std::size_t m) {
    return rec(game, m).f32_at(cf::kHealth) > 0.0F;
  });
  rec(game, n).set_u8(cf::kMembersAlive, static_cast<std::uint8_t>(alive));

  const CritterInstance& c = critters::get_live_critter(game, n);
  if (c.chain_mode == 1) {
    // In chain mode 1 the record's matrix is derived from the placement and the ground object, so
    // it is renewed before the points and node blocks that are built on it.
    const collision::Outcome<Mat4> world = collision::object_world_matrix(
        game.collision.world, c.placement,
        c.ground_attached == 1 ? std::optional<std::size_t>(c.ground_object) : std::nullopt);
    if (!world) return std::unexpected(std::string(world.error()));
    for (std::size_t k = 0; k < 16; ++k) rec(game, n).set_f32(cf::kMatrix + 4 * k, (*world)[k]);
  }
  if (StepError e = critters::place_body_points(game, n)) return std::unexpected(*e);
  if (StepError e = critters::update_node_blocks(game, n)) return std::unexpected(*e);
  if (critters::get_kind(game, n) != kBossKind) {
    if (StepError e = apply_push(game, n, critters::get_kind(game, n))) return std::unexpected(*e);
  }
  if (StepError e = forget_old_hits(game, n)) return std::unexpected(*e);
  healthmeter::update_meter(game, n);
  // Children come after the head's own matrix and points, which follow_head copies.
  for (std::size_t m : chain) {
    if (StepError e = follow_head(game, n, m)) return std::unexpected(*e);
  }
  if (rec(game, n).i32_at(cf::kState) == kAwake) {
    // A head with children dies with the last of them, whatever health it has left itself. The
    // awake test keeps this from repeating, since critter_death changes the state.
    if (!chain.empty() && alive == 0) rec(game, n).set_f32(cf::kHealth, -1.0F);
    if (!(rec(game, n).f32_at(cf::kHealth) > 0.0F)) {
      if (StepError e = critter_death(game, n)) return std::unexpected(*e);
    }
  }
  const std::int32_t kind = critters::get_kind(game, n);
  if (fighting(kind)) return fight(game, n);
  if (kind == kBossKind) return CritterGetNextMove(game, n);
  if (StepError e = CritterAnimate(game, n)) return std::unexpected(*e);
  const auto floor = snap_to_floor(game, n);
  if (!floor) return std::unexpected(floor.error());
  CritterInstance& live = critters::get_live_critter(game, n);
  // The marker takes the critter's x and z but the height of the bare contact, raised by 0.1, so
  // the foot offset does not lift it.
  if (floor->kind != SweepHit::kNoHit && live.anchor && live.anchor->mode == 1) {
    const Vec3 pos = record::read_vec3(live.record, cf::kPosition);
    live.anchor->position = {pos[0], floor->contact[1] + kShadowLift, pos[2]};
  }
  return true;
}

// Skin, ride matrix and points after a head's tick.
StepError close_head(Game& game, std::size_t n) {
  if (StepError e = skin::update_critter_skin(game, n)) return e;
  for (std::size_t m : critters::child_chain(game.critters.table, n)) {
    if (StepError e = skin::update_critter_skin(game, m)) return e;
  }
  // The points were placed at the start of the tick, and moving, turning or snapping to the floor
  // can have changed the critter since, so they are placed again last.
  if (StepError e = critters::anchor_to_floor(game, n)) return e;
  return critters::place_body_points(game, n);
}

}  // namespace

StepError update_critters(Game& game) {
  CritterState& state = game.critters;
  ++state.update_counter;
  state.players_in_play = 0;
  for (std::size_t p = 0; p < 4; ++p) state.players_in_play += player_in_play(game, p) ? 1 : 0;
  // Cleared once per pass, before any head chooses a target.
  state.targeted = {};
  // The length is fixed up front, so slots appended during the pass wait for the next one. The
  // size and occupancy are still checked at each step, because a tick can remove critters.
  const std::size_t length = state.table.size();
  for (std::size_t n = 0; n < length; ++n) {
    if (n >= game.critters.table.size() || !game.critters.table[n]) continue;
    if (game.critters.table[n]->parent) continue;
    const auto goes_on = update_head(game, n);
    if (!goes_on) return goes_on.error();
    if (!*goes_on) continue;
    if (StepError e = close_head(game, n)) return e;
  }
  return std::nullopt;
}

StepError critter_death(Game& game, std::size_t slot) {
  // Makes a repeated call harmless: without it the experience would be awarded again.
  if (rec(game, slot).i32_at(cf::kState) == kDying) return std::nullopt;
  rec(game, slot).set_i32(cf::kState, kDying);
  const ps2fpu::Result v =
      ps2fpu::mul(critters::read_type_f32(game, slot, tf::kExperience), kExperienceShare);
  if (!v) return errors::numeric_domain();
  const std::int32_t amount = saturating_cast<std::int32_t>(*v);
  for (std::size_t p = 0; p < 4; ++p) {
    if (!player_in_play(game, p)) continue;
    const auto awarded = progress::award_progress(game, p, amount, 0);
    if (!awarded) return awarded.error();
  }
  // What follows concerns a whole chain, so a child's death stops at the award.
  if (critters::get_live_critter(game, slot).parent) return std::nullopt;
  for (std::size_t m : critters::child_chain(game.critters.table, slot)) {
    // Children get positive health again, so they count as alive on the next tick while the head
    // plays out its death.
    rec(game, m).set_f32(cf::kHealth, 1.0F);
  }
  if (critters::get_kind(game, slot) == kBossKind) game.extra.boss_is_dying = 1;
  return std::nullopt;
}

// Head and children change state together; the part after the kind test is for the boss kind
// alone.
void wake_critter(Game& game, std::size_t slot) {
  rec(game, slot).set_i32(cf::kState, kAwake);
  for (std::size_t m : critters::child_chain(game.critters.table, slot)) {
    rec(game, m).set_i32(cf::kState, kAwake);
  }
  if (critters::get_kind(game, slot) != kBossKind) return;
  game.globals.boss_active = 1;
  // A value other than 0 is kept, so waking again does not set it back.
  if (game.critters.boss_started == 0) game.critters.boss_started = 1;
  game.music_request = 1;
  game.music_change = 1;
}

// -1 marks none in these fields, and has_next in fight tests for 0 or more, since 0 is a valid
// move index.
void clear_next_moves(std::span<std::optional<CritterInstance>> slots, std::size_t slot) {
  CritterRecord& r = critters::get_live_slot(slots, slot).record;
  r.set_i16(cf::kNextMove, -1);
  r.set_i16(cf::kPendingPattern, -1);
  r.set_i16(cf::kChosenTarget, -1);
}

}  // namespace zef::core::critter_ai
