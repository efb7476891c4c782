/*
 * Chooses a critter's next move and stores its index in the record's kNextMove field, where a
 * negative value means that nothing is chosen yet. The state, the quest state and the type code of
 * the current move are tried first, and the reactions to hits fill in only when these leave the
 * field negative. Searches by type code go through find_move_of_type, which weighs the cooldown
 * stamps kept in the critter record. Followers have a shorter choice of their own or take over the
 * leader's pattern step. The choosers write the field and leave starting the move to their caller.
 */
#include <array>
#include <cmath>
#include <limits>

#include "ai_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"

namespace zef::core::critter_ai {

using namespace detail;

namespace {

namespace code {
constexpr std::int32_t kDormant = 0;
constexpr std::int32_t kWake = 16;
constexpr std::int32_t kDeath = 17;
constexpr std::int32_t kIdle = 32;
constexpr std::int32_t kIdleUnhurt = 33;
constexpr std::int32_t kFlinch = 34;
constexpr std::int32_t kReaction10 = 64;
constexpr std::int32_t kReaction20 = 65;
constexpr std::int32_t kReaction100 = 66;
}  // namespace code

constexpr std::uint32_t kHit10 = 0x10;
constexpr std::uint32_t kHit20 = 0x20;
constexpr std::uint32_t kHit100 = 0x100;
// The three hit bits together: 0x10 + 0x20 + 0x100. A new reaction bit has to be added here too,
// or it would survive the clearing in choose_move_by_state.
constexpr std::uint32_t kReactionBits = 0x130;
constexpr float kFlinchBase = 50.0F;
// Indexed by the number of players in play, so the flinch threshold is 50 for none or one, 75 for
// two and 100 for three or four.
constexpr std::array<float, 5> kReactionFactor{1.0F, 1.0F, 1.5F, 2.0F, 2.0F};
constexpr float kUnhurtWound = 0.8F;
constexpr std::int32_t kBossKind = 4;
constexpr std::int32_t kGuardBoss = 35;

void set_next(Game& game, std::size_t slot, std::int16_t move) {
  rec(game, slot).set_i16(cf::kNextMove, move);
}
std::int16_t next_of(const Game& game, std::size_t slot) {
  return rec(game, slot).i16_at(cf::kNextMove);
}

bool guard_boss_quest(const Game& game) {
  const std::uint32_t q = game.globals.quest_item_state;
  return q >= 3 && q <= 5 && game.globals.boss_type == kGuardBoss;
}

// (cooldown + stamp) - time, where no failure is an error: a non-finite term
// makes the sum the largest float, an overflowing remainder counts as 0.
float remaining(float cooldown, float stamp, float now) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  // Also the result when the addition itself fails, so such a move counts as cooling down rather
  // than ready. In the plain case a cooldown of 5 stamped at 100 has 2 left at time 103 and -1,
  // thus ready, at 106.
  float sum = kLargest;
  if (std::isfinite(cooldown) && std::isfinite(stamp)) {
    const ps2fpu::Result s = ps2fpu::add(cooldown, stamp);
    if (s) sum = *s;
  }
  if (!std::isfinite(now)) return 0.0F;
  const ps2fpu::Result r = ps2fpu::add(sum, -now);
  return r ? *r : 0.0F;
}

// Step 3 of the state choice: the reactions to the hits taken. Answers
// whether a type-66 move was found for flag 0x100.
std::expected<bool, std::string> choose_reaction(Game& game, std::size_t slot) {
  const std::uint32_t flags = rec(game, slot).u32_at(cf::kReactionFlags);
  if ((flags & (kHit20 | kHit100)) != 0) {
    // Flag 0x100 is tried first and is the only path that answers true. If no type-66 move is
    // ready, the search goes on to type 65 even when flag 0x20 is not set, because either flag
    // opens this block.
    if ((flags & kHit100) != 0) {
      set_next(game, slot, find_move_of_type(game, slot, code::kReaction100, false));
      if (next_of(game, slot) >= 0) return true;
    }
    if (next_of(game, slot) < 0) {
      set_next(game, slot, find_move_of_type(game, slot, code::kReaction20, false));
    }
  }
  if (next_of(game, slot) < 0) {
    // Limits the index to 4, the last entry of the factor table, whatever the player count says.
    const std::size_t players =
        std::min<std::uint64_t>(game.critters.players_in_play, kReactionFactor.size() - 1);
    const ps2fpu::Result t = ps2fpu::mul(kFlinchBase, kReactionFactor[players]);
    if (!t) return std::unexpected(errors::numeric_domain());
    // The product is cut to a whole number before the comparison; a factor that gave 62.5 would
    // mean a threshold of 62.
    const auto threshold = static_cast<float>(saturating_cast<std::int32_t>(*t));
    if (rec(game, slot).f32_at(cf::kReactionDamage) >= threshold) {
      set_next(game, slot, find_move_of_type(game, slot, code::kFlinch, false));
    }
  }
  if (next_of(game, slot) < 0 && (flags & kHit10) != 0) {
    set_next(game, slot, find_move_of_type(game, slot, code::kReaction10, false));
  }
  return false;
}

}  // namespace

// Finds the move of a type with the least cooldown left; on a tie the lower index wins. Unforced,
// moves still cooling down are passed over and -1 is a common answer. Forced, the one closest to
// ready is taken, and if the type has no move at all the search is repeated once for type 32. That
// second search cannot repeat itself, yet it may also give -1, so callers must check even a forced
// result.
std::int16_t find_move_of_type(const Game& game, std::size_t slot, std::int32_t code, bool forced) {
  const std::int16_t count = move_count(game, slot);
  std::int16_t best = -1;
  float best_left = 0.0F;
  for (std::int16_t m = 0; m < count; ++m) {
    const ByteRecord& move = critters::move_record(game, slot, m);
    if (move.i32_at(mf::kCode) != code || (move.u32_at(mf::kFlags) & mf::kNeverByCode) != 0) {
      continue;
    }
    float left = 0.0F;
    const float cooldown = move.f32_at(mf::kCooldown);
    if (cooldown > 0.0F) {
      left = remaining(cooldown, rec(game, slot).f32_at(stamp_at(m)), game.globals.time);
      if (!forced && left > 0.0F) continue;
    }
    // The time left can be negative, so a move that has been ready for longer wins: one at -3
    // beats one without a cooldown, which counts as 0.
    if (best < 0 || left < best_left) {
      best = m;
      best_left = left;
    }
  }
  if (best < 0 && forced && code != code::kIdle) {
    return find_move_of_type(game, slot, code::kIdle, true);
  }
  return best;
}

// The order of the branches is the priority. A branch whose search fails leaves -1, which opens
// the way for the hit reactions. If no branch applies, a move that was already set stays and
// suppresses them.
StepError choose_move_by_state(Game& game, std::size_t slot) {
  const std::int32_t state = rec(game, slot).i32_at(cf::kState);
  const std::int16_t current = rec(game, slot).i16_at(cf::kMoveIndex);
  const std::uint32_t quest = game.globals.quest_item_state;
  if (current < 0 || state == 0 || state == 2) {
    set_next(game, slot, find_move_of_type(game, slot, code::kDormant, true));
  } else {
    const ByteRecord& move = critters::move_record(game, slot, current);
    const std::int32_t l = move.i32_at(mf::kCode);
    // Tested before the death state, so a critter in a dormant move looks for its wake move first,
    // even when its state is 1.
    if (l == code::kDormant) {
      set_next(game, slot, find_move_of_type(game, slot, code::kWake, false));
    } else if (state == 1) {
      set_next(game, slot, find_move_of_type(game, slot, code::kDeath, true));
    } else if (move.i16_at(mf::kLink) >= 0) {
      set_next(game, slot, move.i16_at(mf::kLink));
    } else if (quest == 1 || quest == 2) {
      set_next(game, slot, find_move_of_type(game, slot, code::kIdle, true));
    } else if (quest == 3 && l != code::kFlinch) {
      // The test on the current code keeps the flinch from restarting itself: once the critter is
      // in it, quest state 3 falls through to the next branches.
      set_next(game, slot, find_move_of_type(game, slot, code::kFlinch, true));
    } else if (guard_boss_quest(game)) {
      set_next(game, slot, find_move_of_type(game, slot, code::kIdle, false));
    } else if (l == code::kWake && critters::get_kind(game, slot) == kBossKind) {
      set_next(game, slot, find_move_of_type(game, slot, code::kIdle, false));
    }
  }
  if (next_of(game, slot) < 0) {
    const auto reaction = choose_reaction(game, slot);
    if (!reaction) return reaction.error();
  }
  // A move chosen here replaces the running pattern, which must be ended or its later steps would
  // compete with the choice.
  if (next_of(game, slot) >= 0 && rec(game, slot).i16_at(cf::kPattern) >= 0) {
    end_chain_pattern(game, slot);
  }
  CritterRecord& r = rec(game, slot);
  // Cleared whether or not a reaction was found, so a hit gets one chance to be answered. The
  // other bits of the field are kept.
  r.set_u32(cf::kReactionFlags, r.u32_at(cf::kReactionFlags) & ~kReactionBits);
  return std::nullopt;
}

StepError choose_idle_move(Game& game, std::size_t slot) {
  // Below a wound level of 0.8 the type-33 move is preferred, but only when its cooldown is over.
  // The forced search after it takes a type-32 move even if that is still cooling down.
  if (rec(game, slot).f32_at(cf::kWoundLevel) < kUnhurtWound) {
    const std::int16_t unhurt = find_move_of_type(game, slot, code::kIdleUnhurt, false);
    if (unhurt >= 0) {
      set_next(game, slot, unhurt);
      return std::nullopt;
    }
  }
  set_next(game, slot, find_move_of_type(game, slot, code::kIdle, true));
  return std::nullopt;
}

StepError choose_follower_move(Game& game, std::size_t member) {
  if (rec(game, member).i32_at(cf::kState) == 1) {
    set_next(game, member, find_move_of_type(game, member, code::kDeath, true));
  } else if (guard_boss_quest(game)) {
    set_next(game, member, find_move_of_type(game, member, code::kIdle, false));
  } else {
    const auto link =
        critters::read_move_i16(game, member, rec(game, member).i16_at(cf::kMoveIndex), mf::kLink);
    if (!link) return link.error();
    if (*link >= 0) set_next(game, member, *link);
  }
  if (next_of(game, member) < 0) {
    const auto reaction = choose_reaction(game, member);
    if (!reaction) return reaction.error();
    // After a type-66 reaction the pending pattern is left alone; any other choice marks it with
    // -2 below. With no choice the member's record also stays as it is.
    if (*reaction || next_of(game, member) < 0) return std::nullopt;
  }
  rec(game, member).set_i16(cf::kPendingPattern, -2);
  return std::nullopt;
}

// Puts a member on the leader's pattern and step. The pattern is looked up in the member's own
// data, so the resulting move can differ from the leader's. If the leader has no pattern, or its
// index lies beyond the member's count, nothing changes.
StepError copy_leader_pattern(Game& game, std::size_t leader, std::size_t member) {
  const std::int16_t p = rec(game, leader).i16_at(cf::kPattern);
  const std::int16_t s = rec(game, leader).i16_at(cf::kPatternStep);
  if (p < 0 || p >= pattern_count(game, member)) return std::nullopt;
  const auto ptrn = pattern(game, member, p);
  if (!ptrn) return ptrn.error();
  CritterRecord& r = rec(game, member);
  r.set_i16(cf::kPattern, p);
  r.set_i16(cf::kPatternStep, s);
  r.set_i16(cf::kNextMove, pattern_step_move(**ptrn, s));
  return std::nullopt;
}

}  // namespace zef::core::critter_ai

namespace zef::core::critters {

// Reads a field of a move numbered relative to the critter type: with a first move of 12, move 3
// is entry 15 of the set. The sum is made in 64 bits and checked at both ends, so a bad index
// becomes an error instead of a read outside the list.
std::expected<std::int16_t, std::string> read_move_i16(const Game& game, std::size_t slot,
                                                       std::int64_t move, std::size_t offset) {
  const std::int64_t index =
      std::int64_t{type_record(game, slot).i16_at(critter_type_field::kFirstMove)} + move;
  if (index < 0) return std::unexpected(std::string("critter MOVE before the chunk"));
  const std::vector<ByteRecord>& moves = set_of(game, slot).moves;
  if (static_cast<std::uint64_t>(index) >= moves.size()) {
    return std::unexpected(std::string("critter MOVE past the chunk"));
  }
  return moves[static_cast<std::size_t>(index)].i16_at(offset);
}

}  // namespace zef::core::critters
