/*
 * Decides what a critter does next and writes the result to its record, mainly as kNextMove, which
 * choose_play in animate.cpp turns into a clip. There are three choosers: grabs on players,
 * patterns or attacks, and moves towards a goal point. They filter moves by flags and by cooldowns
 * measured from stored time stamps, then ask the target code for a player or a score. When no
 * candidate passes, the choosers leave kNextMove as it stood, except that continuing a pattern can
 * set it to -1 first.
 */
#include "ai_common.hpp"
#include "zef/core/errors.hpp"

namespace zef::core::critter_ai {

using namespace detail;

namespace {

constexpr std::int32_t kGrabCode = 35;
constexpr std::int32_t kFirstAttack = 127;
constexpr std::int32_t kLastAttack = 239;
constexpr std::int32_t kGrabThrowCode = 129;
constexpr std::int32_t kFirstGoal = 48;
constexpr std::int32_t kLastGoal = 57;
constexpr std::int32_t kTargetedGoal = 56;
constexpr std::uint8_t kPatternWholeChain = 0x2;
constexpr std::uint8_t kPatternNever = 0x10;
// Starting value for the oldest-stamp search; a stamp must lie below it to win by age.
constexpr float kNoPatternYet = 999999.0F;
constexpr float kNearWaypoint = 1.0F;

bool whole_chain_alive(const CritterRecord& r) {
  // Equal counts mean that no member of the chain has been lost.
  return r.u8_at(cf::kChildCount) == r.u8_at(cf::kMembersAlive);
}

// Whether time has reached `since` + cooldown; a non-finite sum is an error.
std::expected<bool, std::string> ready_since(float since, float cooldown, float now) {
  // The limit itself counts as ready: a stamp of 10 with a cooldown of 2.5 is ready at 12.5.
  const ps2fpu::Result at = ps2fpu::add(since, cooldown);
  if (!at) return std::unexpected(errors::numeric_domain());
  return now >= *at;
}

std::expected<bool, std::string> move_ready(const Game& game, std::size_t slot, std::int16_t m) {
  const float cooldown = critters::move_record(game, slot, m).f32_at(mf::kCooldown);
  // A move without a positive cooldown is ready whatever its stamp says. Otherwise the stamp may
  // lie ahead of the clock, since change_move sets it near the clip's end.
  if (!(cooldown > 0.0F)) return true;
  return ready_since(rec(game, slot).f32_at(stamp_at(m)), cooldown, game.globals.time);
}

TargetRequest move_request(const Game& game, std::size_t slot, std::int16_t m) {
  return read_request(critters::move_record(game, slot, m).bytes(), mf::kRequest);
}

// Motion groups in which a player can be grabbed.
bool grabbable(std::int32_t group) {
  // Groups 0, 1, 3, 4 and 6 to 9 are refused, as are negative ones.
  return group > 10 || group == 2 || group == 5 || group == 10;
}

// The goal of the goal moves: the first target's player, else the next
// waypoint farther than 1.0. Nothing when the path has ended.
std::expected<std::optional<Vec3>, std::string> goal_point(Game& game, std::size_t slot) {
  const CritterRecord& r = rec(game, slot);
  // A target outranks the path, and kLookout is left alone, so the critter can take up its path
  // again later.
  if (r.i16_at(cf::kTargetCount) > 0) {
    const std::int32_t p = r.i32_at(entry_at(0) + cf::kEntryPlayer);
    ZEF_ASSERT(p >= 0 && p <= 3, "critter target player " + std::to_string(p));
    return record::read_vec3(game.players[static_cast<std::size_t>(p)], player_field::kCentre);
  }
  const Vec3 pos = record::read_vec3(r, cf::kPosition);
  // kLookout counts from 1, with 0 for no waypoint, so the table index is w - 1.
  std::int32_t w = r.i32_at(cf::kLookout);
  // A path whose waypoints all lie within reach ends after one pass over the table.
  for (std::size_t advances = 0; w != 0; ++advances) {
    if (w < 0 || static_cast<std::size_t>(w - 1) >= game.lookouts.size()) {
      return std::unexpected(std::string("waypoint index"));
    }
    if (advances == game.lookouts.size()) {
      w = 0;
      break;
    }
    const Lookout& at = game.lookouts[static_cast<std::size_t>(w - 1)];
    Exact x;
    const float dx = x.sub(at.position[0], pos[0]);
    const float dy = x.sub(at.position[1], pos[1]);
    const float dz = x.sub(at.position[2], pos[2]);
    const float d2 = x.add(x.add(x.mul(dx, dx), x.mul(dy, dy)), x.mul(dz, dz));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    // The squared distance can be compared directly because the limit is 1.0, its own square;
    // another limit would have to be squared first.
    if (d2 >= kNearWaypoint) {
      // Waypoints already reached are skipped for good, as the search resumes from the stored one.
      rec(game, slot).set_i32(cf::kLookout, w);
      return at.position;
    }
    const std::int16_t next = at.link;
    // Links count from 0 while w counts from 1: link 4 leads to w = 5. A negative link, or one
    // that points back at the same waypoint, ends the path.
    w = next < 0 || next == w - 1 ? 0 : next + 1;
  }
  // w is 0 by now, so the path stays ended on later calls.
  rec(game, slot).set_i32(cf::kLookout, w);
  return std::nullopt;
}

}  // namespace

// Tests the flags, not the cooldown or the target, which callers check for themselves. A move
// flagged kNeedsNode must have a node, and so must the move it links to, if there is one.
bool move_unavailable(const Game& game, std::size_t slot, std::int16_t move) {
  const ByteRecord& m = critters::move_record(game, slot, move);
  const std::uint32_t flags = m.u32_at(mf::kFlags);
  if ((flags & mf::kNeverByCode) != 0) return true;
  if ((flags & mf::kOnlyWholeChain) != 0 && !whole_chain_alive(rec(game, slot))) return true;
  if ((flags & mf::kNeedsNode) == 0) return false;
  if (m.i16_at(mf::kNode) < 0) return true;
  const std::int16_t link = m.i16_at(mf::kLink);
  if (link < 0) return false;
  return critters::move_record(game, slot, link).i16_at(mf::kNode) < 0;
}

// Looks for a grab move with a target in a grabbable motion group. The loop does not stop at a
// match, so with several the last one in the move table is kept.
StepError choose_player_attack_move(Game& game, std::size_t slot) {
  const std::int16_t count = move_count(game, slot);
  for (std::int16_t m = 0; m < count; ++m) {
    if (move_code(game, slot, m) != kGrabCode || move_unavailable(game, slot, m)) continue;
    const auto ready = move_ready(game, slot, m);
    if (!ready) return ready.error();
    if (!*ready) continue;
    const auto p = choose_target(game, slot, kLimitedRating, move_request(game, slot, m), false);
    if (!p) return p.error();
    if (*p < 0) continue;
    ZEF_ASSERT(*p <= 3, "critter target player " + std::to_string(*p));
    const std::int32_t group =
        game.players[static_cast<std::size_t>(*p)].i32_at(player_field::kMotionGroup);
    if (grabbable(group)) rec(game, slot).set_i16(cf::kNextMove, m);
  }
  return std::nullopt;
}

StepError choose_pattern_or_attack(Game& game, std::size_t slot) {
  const std::int16_t running = rec(game, slot).i16_at(cf::kPattern);
  const std::int16_t step = rec(game, slot).i16_at(cf::kPatternStep);
  // The next step is step + 1, so 6 is the highest step that can still go on within the eight
  // moves.
  if (running >= 0 && step <= 6) {
    const auto ptrn = pattern(game, slot, running);
    if (!ptrn) return ptrn.error();
    const std::int16_t next = pattern_step_move(**ptrn, step + 1);
    // Stored even when negative, which clears the old next move before a new choice is made below.
    rec(game, slot).set_i16(cf::kNextMove, next);
    if (next >= 0) {
      // Marking the running pattern as pending makes choose_play look up the following step again.
      rec(game, slot).set_i16(cf::kPendingPattern, running);
      return std::nullopt;
    }
  }

  std::int16_t best_pattern = -1;
  std::int32_t best_target = -1;
  float best_time = kNoPatternYet;
  const float now = game.globals.time;
  const std::int16_t patterns = pattern_count(game, slot);
  for (std::int16_t k = 0; k < patterns; ++k) {
    // The pattern that has just run out cannot be chosen again straight away.
    if (k == running) continue;
    const auto ptrn = pattern(game, slot, k);
    if (!ptrn) return ptrn.error();
    const ByteRecord& p = **ptrn;
    if ((p.u8_at(pf::kFlags2) & kPatternNever) != 0) continue;
    if ((p.u8_at(pf::kFlags) & kPatternWholeChain) != 0 && !whole_chain_alive(rec(game, slot))) {
      continue;
    }
    const float started = rec(game, slot).f32_at(pattern_start_at(k));
    const auto ready = ready_since(started, p.f32_at(pf::kCooldown), now);
    if (!ready) return ready.error();
    if (!*ready) continue;
    const auto t =
        choose_target(game, slot, kLimitedRating, read_request(p.bytes(), pf::kRequest), false);
    if (!t) return t.error();
    if (*t < 0) continue;
    // The pattern that started longest ago wins, and a tie keeps the lower index: starts of 40, 12
    // and 12 choose the second.
    if (started < best_time) {
      best_pattern = k;
      best_target = *t;
      best_time = started;
    }
  }

  std::int16_t best_move = -1;
  const std::int16_t current = rec(game, slot).i16_at(cf::kMoveIndex);
  const std::int16_t moves = move_count(game, slot);
  for (std::int16_t m = 0; m < moves; ++m) {
    if (m == current) continue;
    const std::int32_t c = move_code(game, slot, m);
    if (c < kFirstAttack || c > kLastAttack || move_unavailable(game, slot, m)) continue;
    // While a player is linked, the throw wins at once, past cooldown, target and age. The
    // availability test above still applies.
    if (c == kGrabThrowCode && rec(game, slot).i16_at(cf::kLinkedPlayer) >= 0) {
      rec(game, slot).set_i16(cf::kNextMove, m);
      rec(game, slot).set_i16(cf::kChosenTarget, static_cast<std::int16_t>(best_target));
      return std::nullopt;
    }
    const auto ready = move_ready(game, slot, m);
    if (!ready) return ready.error();
    if (!*ready) continue;
    const auto t = choose_target(game, slot, kLimitedRating, move_request(game, slot, m), false);
    if (!t) return t.error();
    if (*t < 0) continue;
    const float stamp = rec(game, slot).f32_at(stamp_at(m));
    // best_time carries over from the patterns, so a move beats the chosen pattern only if its
    // stamp is older than the pattern's start. The pattern is then dropped.
    if (stamp < best_time) {
      best_move = m;
      best_target = *t;
      best_time = stamp;
      best_pattern = -1;
    } else if (best_pattern < 0 && (best_move < 0 || prefer_move(game, slot, best_move, m) == 2)) {
      best_move = m;
      best_target = *t;
    }
  }

  CritterRecord& r = rec(game, slot);
  if (best_pattern >= 0) {
    const auto ptrn = pattern(game, slot, best_pattern);
    if (!ptrn) return ptrn.error();
    r.set_i16(cf::kPendingPattern, best_pattern);
    r.set_i16(cf::kChosenTarget, static_cast<std::int16_t>(best_target));
    // A new pattern opens with its step 0; change_move makes it the running one when the move
    // changes.
    r.set_i16(cf::kNextMove, pattern_step_move(**ptrn, 0));
  } else if (best_move >= 0) {
    r.set_i16(cf::kNextMove, best_move);
    r.set_i16(cf::kChosenTarget, static_cast<std::int16_t>(best_target));
  }
  return std::nullopt;
}

// Answers how b should follow a, as a play mode: 0 when a has mode 0, 2 when b is preferred,
// otherwise 1. The mode of a alone decides how the two priorities are compared.
std::uint32_t prefer_move(const Game& game, std::size_t slot, std::int16_t a, std::int16_t b) {
  const ByteRecord& ma = critters::move_record(game, slot, a);
  const std::int32_t e = ma.i32_at(mf::kPriority);
  const std::int32_t f = critters::move_record(game, slot, b).i32_at(mf::kPriority);
  constexpr std::int32_t kHighBits = ~0xFF;
  switch (ma.u16_at(mf::kMode)) {
    case 0:
      return 0;
    case 20:
      // Only the bits above the low byte count: 0x1FF does not beat 0x105, but 0x200 does.
      return (f & kHighBits) > (e & kHighBits) ? 2 : 1;
    case 60:
      // Equal priorities favour b here, while the default case needs a higher one.
      return f >= e ? 2 : 1;
    case 80:
      return f > 0 ? 2 : 1;
    case 90:
      return 2;
    default:
      return f > e ? 2 : 1;
  }
}

StepError choose_goal_move(Game& game, std::size_t slot) {
  if ((critters::read_type_u32(game, slot, tf::kFlags) & tf::kDigitMoveFlag) == 0) {
    return std::nullopt;
  }
  const auto goal = goal_point(game, slot);
  if (!goal) return goal.error();
  if (!*goal) {
    record::write_vec3(rec(game, slot), cf::kGoalPoint, {0.0F, 0.0F, 0.0F});
    return std::nullopt;
  }
  record::write_vec3(rec(game, slot), cf::kGoalPoint, **goal);
  // True while the critter follows waypoints; goal_point has just updated kLookout, so this must
  // come after it.
  const bool on_path =
      rec(game, slot).i16_at(cf::kTargetCount) <= 0 && rec(game, slot).i32_at(cf::kLookout) != 0;
  std::int16_t best = -1;
  float best_score = kRejected;
  const std::int16_t count = move_count(game, slot);
  for (std::int16_t m = 0; m < count; ++m) {
    const ByteRecord& move = critters::move_record(game, slot, m);
    const std::int32_t c = move.i32_at(mf::kCode);
    if (c < kFirstGoal || c > kLastGoal) continue;
    // This code needs a move target and is passed over without one.
    if (c == kTargetedGoal && rec(game, slot).i16_at(cf::kMoveTarget) < 0) continue;
    if ((move.u32_at(mf::kFlags) & mf::kNeverByCode) != 0) continue;
    // On a path the first move with forward speed is taken, whatever its cooldown or rating.
    if (on_path && move.f32_at(mf::kSpeed) > 0.0F) {
      rec(game, slot).set_i16(cf::kNextMove, m);
      return std::nullopt;
    }
    const auto ready = move_ready(game, slot, m);
    if (!ready) return ready.error();
    if (!*ready) continue;
    const auto rating = rate_target(game.critters.table, slot, kLimitedRating,
                                    read_request(move.bytes(), mf::kRequest), **goal);
    if (!rating) return rating.error();
    // The lowest score wins, and a tie keeps the earlier move. Starting from kRejected means that
    // a score of that value is never chosen.
    if (rating->score < best_score) {
      best = m;
      best_score = rating->score;
    }
  }
  if (best >= 0) rec(game, slot).set_i16(cf::kNextMove, best);
  return std::nullopt;
}

}  // namespace zef::core::critter_ai
