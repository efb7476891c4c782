/*
 * Keeps a critter's sorted list of target players and the damage memory that weights it.
 * build_target_list rates the players through rate_target, multiplies in a weight from hit_balance
 * and stores the entries in the record; choose_target later picks from that list for one
 * particular request, without rating the players again. update_wound_level supplies the level that
 * both compare with a request's wound range. forget_old_hits clears the damage figures once they
 * age, which brings a player's weight back to the unhurt value.
 */
#include <bit>

#include "ai_common.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::critter_ai {

using namespace detail;

namespace {

constexpr std::size_t kMostEntries = 4;
constexpr std::size_t kMostParents = 16;
// Above kMostWeight on purpose of ordering: a player with no noted second figure ranks behind any
// weighted one at equal distance.
constexpr float kUnhurtWeight = 11.0F;
constexpr float kLeastWeight = 0.01F;
constexpr float kMostWeight = 10.0F;
constexpr float kBestStart = 2.0e21F;
constexpr float kCooldownScale = 1000.0F;
constexpr float kWoundSpan = 4.5F;
constexpr float kLeastWound = 0.5F;
constexpr float kHitMemory = 3.0F;
constexpr float kDamageMemory = 15.0F;
constexpr std::int32_t kFlinch = 34;
constexpr std::int32_t kFirstReaction = 64;
constexpr std::int32_t kLastReaction = 126;
constexpr std::int32_t kBossKind = 4;
constexpr std::size_t kLifeFactor = 172;  // of the level record

// dealt / taken, held to 0.01 .. 10.0.
std::expected<float, std::string> hit_balance(float dealt, float taken) {
  if (taken < 1.0F) return kUnhurtWeight;
  const ps2fpu::Result q = ps2fpu::div(dealt, taken);
  if (!q) {
    // An underflowing quotient is the smallest weight; one that overflows an error.
    if (std::isfinite(dealt) && std::isfinite(taken) && collision::detail::abs(dealt) <= taken) {
      return kLeastWeight;
    }
    return std::unexpected(errors::numeric_domain());
  }
  if (*q == 0.0F || std::fpclassify(*q) == FP_SUBNORMAL) return kLeastWeight;
  return clamp_to(*q, kLeastWeight, kMostWeight);
}

}  // namespace

// Entries run from lowest to highest score, at most four. Unlike choose_single_target, this leaves
// the lookout set.
StepError build_target_list(Game& game, std::size_t slot) {
  rec(game, slot).set_i16(cf::kTargetCount, 0);
  if (!(rec(game, slot).f32_at(cf::kHealth) > 0.0F)) return std::nullopt;
  const TargetRequest q =
      read_request(critters::type_record(game, slot).bytes(), tf::kSightRequest);
  // State 0 is the one from which fight wakes a critter; in that state, or for the boss kind, the
  // hidden flag is ignored.
  const bool sees_hidden =
      rec(game, slot).i32_at(cf::kState) == 0 || critters::get_kind(game, slot) == kBossKind;
  for (std::size_t p = 0; p < 4; ++p) {
    if (!player_in_play(game, p)) continue;
    if ((game.players[p].u32_at(player_field::kFlags) & kHiddenFromCritters) != 0 && !sees_hidden) {
      continue;
    }
    const auto rating = rate_target(game.critters.table, slot, kLimitedRating, q,
                                    record::read_vec3(game.players[p], player_field::kCentre));
    if (!rating) return rating.error();
    const CritterRecord& r = rec(game, slot);
    const float engage = r.f32_at(cf::kEngageDistance);
    if (r.i32_at(cf::kLookout) != 0 && engage > 0.0F && rating->score > engage) continue;
    float list_score = rating->score;
    if (game.players[p].f32_at(kPlayerCritterCooldown) > game.globals.time) {
      const ps2fpu::Result s = ps2fpu::mul(list_score, kCooldownScale);
      if (!s) return errors::numeric_domain();
      list_score = *s;
    }
    // The raw rating is tested, not list_score, so the cooldown factor cannot turn an accepted
    // player into a refused one.
    if (!(rating->score < kRejected)) continue;
    // A player's damage block is 16 bytes: a value and its time, then a second value and its time.
    const std::size_t d = cf::kPlayerDamage + 16 * p;
    const auto weight = hit_balance(r.f32_at(d), r.f32_at(d + 8));
    if (!weight) return weight.error();
    const ps2fpu::Result score = ps2fpu::mul(*weight, list_score);
    if (!score) return errors::numeric_domain();

    const auto count = static_cast<std::size_t>(r.i16_at(cf::kTargetCount));
    // Stops at the first strictly greater score, so a tie goes in after the entries already there.
    std::size_t at = 0;
    while (at < count && !(read_entry(r, at).score > *score)) ++at;
    if (at == kMostEntries) continue;
    CritterRecord& w = rec(game, slot);
    const std::size_t kept = std::min(count, kMostEntries - 1);
    // Shifting from the back keeps entries from being overwritten before they are copied. With
    // scores 5 and 8 stored and 6 arriving, at is 1, entry 1 moves to 2 and the count becomes 3.
    for (std::size_t k = kept; k > at; --k) write_entry(w, k, read_entry(w, k - 1));
    write_entry(w, at,
                {static_cast<std::int32_t>(p), rating->cosine, rating->distance, *score, *weight,
                 rating->dir_x, rating->dir_z});
    w.set_i16(cf::kTargetCount, static_cast<std::int16_t>(std::min(count + 1, kMostEntries)));
  }
  const CritterRecord& r = rec(game, slot);
  const auto count = static_cast<std::size_t>(r.i16_at(cf::kTargetCount));
  // Counting waits until the list is final, so it covers just the entries that were kept.
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t p = read_entry(r, k).player;
    if (p < 0) continue;
    if (StepError e = count_targeted(game, p)) return e;
  }
  return std::nullopt;
}

// Gives a player index, or -1 for none. An empty list sends the search to the parent when
// parent_fallback is set, and the parent is then judged by its own facing, wound level and anchor
// distance.
std::expected<std::int32_t, std::string> choose_target(Game& game, std::size_t slot,
                                                       std::int32_t kind, const TargetRequest& q,
                                                       bool parent_fallback) {
  // The parent fallback walks up the chain heads; a loop of heads ends after 16.
  for (std::size_t followed = 0;; ++followed) {
    const CritterRecord& r = rec(game, slot);
    if (kind == kLimitedRating && q[6] > 0.0F && r.f32_at(cf::kAnchorDistance) > q[6]) return -1;
    const std::int16_t count = r.i16_at(cf::kTargetCount);
    if (count <= 0) {
      const std::optional<std::size_t> parent = critters::get_live_critter(game, slot).parent;
      if (!parent_fallback || !parent || followed == kMostParents) return -1;
      slot = *parent;
      continue;
    }
    std::optional<float> facing_x;
    float facing_z = 0.0F;
    float best = kBestStart;
    std::int32_t best_player = -1;
    const float wound = r.f32_at(cf::kWoundLevel);
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
      const Entry e = read_entry(r, k);
      Exact x;
      float s = 0.0F;
      if (kind != kLimitedRating) {
        // Entries compete on weight times distance, not on their stored score, so neither the
        // cooldown factor nor the cosine division counts here.
        s = x.mul(e.weight, e.distance);
      } else if (wound < q[4] || (q[4] < q[5] && wound >= q[5])) {
        s = kRejectWound;
      } else if (e.distance < q[0]) {
        s = kRejectNear;
      } else if (q[1] > 0.0F && e.distance > q[1]) {
        s = kRejectFar;
      } else {
        // The turned facing is the same for the whole list, so it is worked out once, for the
        // first entry that gets as far as the cone test.
        if (!facing_x) {
          auto f = rotate_y(-q[2], record::read_vec3(r, cf::kMatrix + 32));
          if (!f) return std::unexpected(f.error());
          (*f)[1] = 0.0F;
          if (auto n = normalize_vec3(*f); !n) return std::unexpected(n.error());
          facing_x = (*f)[0];
          facing_z = (*f)[2];
        }
        const float c = x.add(x.mul(*facing_x, e.dir_x), x.mul(facing_z, e.dir_z));
        s = c < q[3] ? kRejectCone : x.mul(e.weight, e.distance);
      }
      if (x.failed) return std::unexpected(errors::numeric_domain());
      if (s < best) {
        best = s;
        best_player = e.player;
      }
    }
    // With parent_fallback set, the best entry is returned even when its score is a refusal;
    // without it, a refusal becomes -1.
    if (!parent_fallback && !(best < kRejected)) return -1;
    return best_player;
  }
}

// An empty list, or one whose distances are all zero, yields kRejected rather than 0.
float max_target_distance(std::span<const std::optional<CritterInstance>> slots, std::size_t slot) {
  const CritterRecord& r = critters::get_live_record(slots, slot);
  float most = 0.0F;
  const std::int16_t count = r.i16_at(cf::kTargetCount);
  for (std::int16_t k = 0; k < count; ++k) {
    const float d = r.f32_at(entry_at(static_cast<std::size_t>(k)) + cf::kEntryDistance);
    if (d > most) most = d;
  }
  return most > 0.0F ? most : kRejected;
}

// Wound level rises from 0.5 at full to 5.0 at zero health. With base health 99 and a level factor
// of 1, full is 100; health 50 gives 0.5 * 4.5 + 0.5 = 2.75. Within that range the inverse stays
// between 0.2 and 2. The record is written after the failure check, so a failed calculation leaves
// the old pair.
StepError update_wound_level(Game& game, std::size_t slot) {
  Exact x;
  const float full = x.add(x.mul(critters::read_type_f32(game, slot, tf::kBaseHealth),
                                 game.level_record.f32_at(kLifeFactor)),
                           1.0F);
  const float ratio = x.div(rec(game, slot).f32_at(cf::kHealth), full);
  const float wound = x.add(x.mul(x.sub(1.0F, ratio), kWoundSpan), kLeastWound);
  const float inverse = x.div(1.0F, wound);
  if (x.failed) return errors::numeric_domain();
  rec(game, slot).set_f32(cf::kWoundLevel, wound);
  rec(game, slot).set_f32(cf::kWoundInverse, inverse);
  return std::nullopt;
}

// The pending reaction is dropped once it is older than 3.0 on the game clock, or as soon as the
// current move has one of the codes tested below.
StepError forget_old_hits(Game& game, std::size_t slot) {
  const std::int16_t move = rec(game, slot).i16_at(cf::kMoveIndex);
  // A move index of -1 stands for no move yet and is looked up as move 0.
  const std::int32_t code = move_code(game, slot, std::max<std::int16_t>(move, 0));
  const float now = game.globals.time;
  CritterRecord& r = rec(game, slot);
  const float last = r.f32_at(cf::kLastHitTime);
  Exact x;
  const bool stale = last > 0.0F && x.sub(now, last) > kHitMemory;
  if (x.failed) return errors::numeric_domain();
  if (code == kFlinch || (code >= kFirstReaction && code <= kLastReaction) || stale) {
    r.set_f32(cf::kReactionDamage, 0.0F);
    r.set_u32(cf::kReactionFlags, 0);
    r.set_f32(cf::kLastHitTime, 0.0F);
  }
  for (std::size_t p = 0; p < 4; ++p) {
    // The two halves age separately, each by its own time; a time of 0 marks nothing noted.
    for (std::size_t half : {std::size_t{0}, std::size_t{8}}) {
      const std::size_t at = cf::kPlayerDamage + 16 * p + half;
      const float when = r.f32_at(at + 4);
      const bool old = when > 0.0F && x.sub(now, when) > kDamageMemory;
      if (x.failed) return errors::numeric_domain();
      if (old) {
        r.set_f32(at, 0.0F);
        r.set_f32(at + 4, 0.0F);
      }
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::critter_ai
