// What the critter behaviour sources share: short names, the player words
// they read, and small record helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::critter_ai::detail {

namespace cf = critter_field;
namespace tf = critter_type_field;
namespace mf = critter_move_field;
namespace pf = critter_ptrn_field;
using collision::detail::Exact;

// The end of a player's critter-hit cooldown (f32, game time).
inline constexpr std::size_t kPlayerCritterCooldown = 2240;
inline constexpr std::uint32_t kHiddenFromCritters = 0x4;
inline constexpr std::int32_t kInPlay = 1;

inline bool player_in_play(const Game& game, std::size_t p) {
  return game.players[p].i32_at(player_field::kPlayState) == kInPlay;
}

inline CritterRecord& rec(Game& game, std::size_t slot) {
  return critters::live_record(game, slot);
}
inline const CritterRecord& rec(const Game& game, std::size_t slot) {
  return critters::get_live_critter(game, slot).record;
}

// The critter's count of moves or patterns; 0 or less: none.
inline std::int16_t move_count(const Game& game, std::size_t slot) {
  return critters::type_record(game, slot).i16_at(tf::kMoveCount);
}
inline std::int16_t pattern_count(const Game& game, std::size_t slot) {
  return critters::type_record(game, slot).i16_at(tf::kPtrnCount);
}

inline std::int32_t move_code(const Game& game, std::size_t slot, std::int64_t move) {
  return critters::move_record(game, slot, move).i32_at(mf::kCode);
}

// Time stamp of move m and start time of pattern k; outside the record's
// tables they are program faults.
inline std::size_t stamp_at(std::int64_t m) {
  ZEF_ASSERT(m >= 0 && static_cast<std::uint64_t>(m) < cf::kMostMoveStamps,
             "critter move stamp " + std::to_string(m));
  return cf::kMoveStamps + 4 * static_cast<std::size_t>(m);
}
inline std::size_t pattern_start_at(std::int64_t k) {
  ZEF_ASSERT(k >= 0 && static_cast<std::uint64_t>(k) < cf::kMostPatternStarts,
             "critter pattern start " + std::to_string(k));
  return cf::kPatternStarts + 4 * static_cast<std::size_t>(k);
}

// The PTRN record of pattern k; its errors are texts.
inline std::expected<const ByteRecord*, std::string> pattern(const Game& game, std::size_t slot,
                                                             std::int64_t k) {
  return critters::ptrn_record(game, slot, k);
}

inline std::int16_t pattern_step_move(const ByteRecord& ptrn, std::int64_t step) {
  ZEF_ASSERT(step >= 0 && static_cast<std::uint64_t>(step) < pf::kStepCount,
             "critter pattern step " + std::to_string(step));
  return ptrn.i16_at(pf::kSteps + 2 * static_cast<std::size_t>(step));
}

inline std::size_t entry_at(std::size_t k) {
  return cf::kTargets + cf::kTargetSize * k;
}

// One target entry's words.
struct Entry {
  std::int32_t player = 0;
  float cosine = 0.0F;
  float distance = 0.0F;
  float score = 0.0F;
  float weight = 0.0F;
  float dir_x = 0.0F;
  float dir_z = 0.0F;
};

inline Entry read_entry(const CritterRecord& r, std::size_t k) {
  const std::size_t e = entry_at(k);
  return {r.i32_at(e + cf::kEntryPlayer),   r.f32_at(e + cf::kEntryCosine),
          r.f32_at(e + cf::kEntryDistance), r.f32_at(e + cf::kEntryScore),
          r.f32_at(e + cf::kEntryWeight),   r.f32_at(e + cf::kEntryDirX),
          r.f32_at(e + cf::kEntryDirZ)};
}

// Entry k with the words of `v` and zeros between them.
inline void write_entry(CritterRecord& r, std::size_t k, const Entry& v) {
  const std::size_t e = entry_at(k);
  for (std::size_t b = 0; b < cf::kTargetSize; b += 4) r.set_u32(e + b, 0);
  r.set_i32(e + cf::kEntryPlayer, v.player);
  r.set_f32(e + cf::kEntryCosine, v.cosine);
  r.set_f32(e + cf::kEntryDistance, v.distance);
  r.set_f32(e + cf::kEntryScore, v.score);
  r.set_f32(e + cf::kEntryWeight, v.weight);
  r.set_f32(e + cf::kEntryDirX, v.dir_x);
  r.set_f32(e + cf::kEntryDirZ, v.dir_z);
}

// One more critter chose player p this tick.
inline StepError count_targeted(Game& game, std::int32_t p) {
  ZEF_ASSERT(p >= 0 && p <= 3, "critter target player " + std::to_string(p));
  float& counter = game.critters.targeted[static_cast<std::size_t>(p)];
  const ps2fpu::Result n = ps2fpu::add(counter, 1.0F);
  if (!n) return errors::numeric_domain();
  counter = *n;
  return std::nullopt;
}

// The running pattern ends for the critter and every member of its chain.
inline void end_chain_pattern(Game& game, std::size_t slot) {
  rec(game, slot).set_i16(cf::kPattern, -1);
  rec(game, slot).set_i16(cf::kPatternStep, -1);
  for (std::size_t m : critters::child_chain(game.critters.table, slot)) {
    rec(game, m).set_i16(cf::kPattern, -1);
    rec(game, m).set_i16(cf::kPatternStep, -1);
  }
}

}  // namespace zef::core::critter_ai::detail
