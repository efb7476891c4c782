// The hit test of a live effect on item instances and the response of each
// item kind to an effect.
#include "../collision/exact.hpp"
#include "hit_frame.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/effects/hits.hpp"
#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/effects/missiles.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/heal.hpp"

namespace zef::core::effects {

namespace {

namespace ef = effect_field;
using Exact = collision::detail::Exact;
using namespace detail;

// Effect flag bits that pick the item response.
constexpr std::uint32_t kResponseAnswer = bit(8);
constexpr std::uint32_t kItemResponse = bit(12);
// Damage flag bits.
constexpr std::uint32_t kMagic = bit(9);
constexpr std::uint32_t kStrong = bit(10);

// Item instance bytes.
constexpr std::size_t kPlainByte = 227;    // u8: 0xFF for plain instances
constexpr std::size_t kHitPoints = 228;    // i16
// For containers this indexes the definition table; for debris it is compared with kLinkedDebris
// instead.
constexpr std::size_t kKindWord = 240;     // i16: content definition, or subtype link
// Compared with globals.time: blast_items skips the item while the time is below this stamp.
constexpr std::size_t kImmuneUntil = 236;  // f32, `time`
constexpr std::int16_t kLinkedDebris = 41;
constexpr std::int32_t kWallSubtype = 43;

constexpr float kStampLimit = 2.0F;
constexpr float kStrongShrink = 1.5F;
constexpr float kConeNear = 0.2F;

std::expected<HitOutcome, std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

// item_hit_response returns this 1 or 0 directly as a response, so it depends on how item_response
// is numbered.
std::int32_t flag(std::uint32_t word, std::uint32_t b) {
  return (word & b) != 0 ? 1 : 0;
}

// Damages the item and pays the owner: the hit points left or an item_hit code.
std::expected<std::int32_t, std::string> damage_one(Game& game, const EffectFrame& f, const Shot& s,
                                                    std::size_t item, const HitTargets& t) {
  count_hit(game, f.slot);
  const std::expected<std::int32_t, std::string> left =
      t.damage_item(game, f.damage, item, s.damage_flags & 0xFFFFU, s.attacker());
  if (!left) return left;
  // The owner is stored as player index + 1, with 0 for none, hence the subtraction. Negative
  // results are item_hit codes and earn nothing; exactly 0 tells the reward that this hit used up
  // the last points.
  if (s.owner != 0 && *left >= 0) {
    if (StepError e = reward_item_hit(game, s.owner - 1, item, *left == 0)) {
      return std::unexpected(*e);
    }
  }
  // Tests the effect's own damage, before damage_item applies scaling and armour. With hold_base
  // 0.5 at time 10 the stamp is 10.5, and blasts that respect stamps pass over the item until
  // then.
  if (f.damage > kStampLimit && (s.flags & kNoStamps) == 0) {
    Exact x;
    const float until = x.add(f.hold_base, game.globals.time);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    game.items.instances[item].set_f32(kImmuneUntil, until);
  }
  return left;
}

std::expected<HitOutcome, std::string> sweep_items(Game& game, EffectFrame& f, const Shot& s,
                                                   std::int32_t code, const HitTargets& t) {
  const auto hit = missile_item_test(game, f.radius, f.previous, f.position, true, s.attacker());
  if (!hit) return fail(hit.error());
  // Without contact the incoming code passes through unchanged, and the shot isn't decided.
  if (!*hit) return HitOutcome{.code = code, .decided = false};
  const std::size_t item = (*hit)->item;
  // Contact alone gives 1, even when the item's response or kShortStamp rules out damage.
  code = 1;
  if (item_hit_response(game, item, s.flags, s.damage_flags) == item_response::kHit &&
      (s.damage_flags & kShortStamp) == 0) {
    // A shot that doesn't pierce is pulled back to the contact point before the damage is dealt,
    // and changed records the move. A piercing shot keeps its path.
    if (!s.pierce) {
      f.position = (*hit)->point;
      f.changed = true;
    }
    const std::expected<std::int32_t, std::string> left = damage_one(game, f, s, item, t);
    if (!left) return fail(left.error());
    // Maps the result to the outcome: 12 points left gives 2, 0 gives 3, -1 gives 1, and anything
    // below -1 gives -1.
    code = *left < -1 ? -1 : *left < 0 ? 1 : *left == 0 ? 3 : 2;
  }
  if (!s.pierce) return HitOutcome{.code = code, .decided = true};
  const ItemInstance& it = game.items.instances[item];
  // Read after the damage, so it sees the points that remain. A piercing shot ends here at linked
  // debris that still has at least 1 point, and its follow-up is set to -1.
  if (items::def_kind(items::instance_def(game.items, item)) == item_kind::kDebris &&
      it.i16_at(kKindWord) == kLinkedDebris && it.i16_at(kHitPoints) >= 1) {
    game.effects.records[f.slot].set_i16(ef::kFollowUp, -1);
    return HitOutcome{.code = code, .decided = true};
  }
  return HitOutcome{.code = code, .decided = false};
}

// A container whose content is a post is always hit.
bool holds_post(const Game& game, std::size_t item) {
  const ItemInstance& it = game.items.instances[item];
  if (items::def_kind(items::instance_def(game.items, item)) != item_kind::kContainer) return false;
  const std::int16_t content = it.i16_at(kKindWord);
  const std::vector<ItemDef>& defs = *game.items.defs;
  // A negative index or one past the table answers false, and the item falls back to
  // item_hit_response.
  return content >= 0 && static_cast<std::size_t>(content) < defs.size() &&
         items::def_kind(defs[static_cast<std::size_t>(content)]) == item_kind::kPost;
}

StepError blast_items(Game& game, EffectFrame& f, const Shot& s, const HitTargets& t) {
  Exact x;
  // Strong blasts reach 1.5 less: radius 6 searches 4.5, and a radius of 1.5 or less hits nothing,
  // because r must stay above zero.
  const float r = (s.damage_flags & kStrong) != 0 ? x.sub(f.radius, kStrongShrink) : f.radius;
  if (x.failed) return errors::numeric_domain();
  if (!(r > 0.0F)) return std::nullopt;
  const auto listed = item_collision::items_in_radius(game.enemies.grid, game, r, f.position);
  if (!listed) return listed.error();
  const ItemContext ctx{.test = {}, .count = game.globals.num_in_game_players};
  for (const std::uint64_t k : *listed) {
    const auto item = static_cast<std::size_t>(k);
    const std::int32_t response = holds_post(game, item)
                                      ? item_response::kHit
                                      : item_hit_response(game, item, s.flags, s.damage_flags);
    if (response == item_response::kPass) continue;
    const ItemInstance& it = game.items.instances[item];
    if ((s.flags & kIgnoresStamps) == 0 && game.globals.time < it.f32_at(kImmuneUntil)) continue;
    std::expected<Vec3, std::string> delta =
        vec3_sub(items::instance_vec3(it, item_field::kCentreCopy), f.position);
    if (!delta) return delta.error();
    const std::expected<float, std::string> dist = item_collision::normalize_xz(*delta);
    if (!dist) return dist.error();
    // The item's own radius widens the reach: r 4.5 and an item radius of 2 keep an item at
    // distance 6 and skip one at 7. This test and the cone test run before the collision call, so
    // they thin out the list first.
    const float wide = x.add(r, items::instance_def(game.items, item).f32_at(def_field::kRadius));
    if (x.failed) return errors::numeric_domain();
    if (wide < *dist) continue;
    const auto outside = outside_cone(game, f, *delta, *dist, wide, kConeNear);
    if (!outside) return outside.error();
    if (*outside) continue;
    // A new copy for each item, so a change collide_item makes to it doesn't carry over to the
    // next item or into the frame.
    Vec3 base = f.previous;
    const ItemContact touch = item_collision::collide_item(game, game.collision.world, ctx, k, base,
                                                           f.position, nullptr, r, r);
    if (!touch) return touch.error();
    if (*touch < 0.0F) continue;
    // Runs before the kHit test, so an item that only answers kTouch can be eaten without being
    // damaged.
    if (s.owner != 0 && (s.damage_flags & kFeeds) != 0) {
      if (StepError e = heal::eat_food_item(game, item, s.owner - 1)) return e;
    }
    if (response != item_response::kHit) continue;
    const std::expected<std::int32_t, std::string> left = damage_one(game, f, s, item, t);
    if (!left) return left.error();
  }
  return std::nullopt;
}

}  // namespace

std::int32_t item_hit_response(const Game& game, std::size_t item, std::uint32_t flags,
                               std::uint32_t damage_flags) {
  const ItemDef& def = items::instance_def(game.items, item);
  const std::int32_t kind = items::def_kind(def);
  const std::int32_t subtype = items::def_subtype(def);
  // Byte 227 as 0xFF is the same value that damage_item reads as armour -1, unbreakable. A magic
  // or strong blow makes plain false, so such items can still respond to it.
  const bool plain_byte = game.items.instances[item].u8_at(kPlainByte) == 0xFF;
  const bool plain = plain_byte && (damage_flags & (kMagic | kStrong)) == 0;
  const bool feeds = (damage_flags & kFeeds) != 0;
  const std::int32_t feed = feeds ? item_response::kTouch : item_response::kPass;
  // Debris: fed, unless a strong or magic blow (or an instance that is not
  // plain) breaks it.
  const auto debris = [&](bool fed) {
    // When fed is true, even a strong blow gets only the feed answer, which is kPass unless the
    // effect feeds.
    if (fed) return feed;
    if ((damage_flags & kStrong) != 0 || !plain_byte) return item_response::kHit;
    return feed;
  };
  switch (kind) {
    case item_kind::kPickup:
      if (plain) return item_response::kPass;
      // With bit 8 clear a pickup is simply hit. With it set, only subtypes 1 and 3 answer, and
      // only to an effect that feeds.
      if ((flags & kResponseAnswer) == 0) return item_response::kHit;
      return feeds && (subtype == 1 || subtype == 3) ? item_response::kTouch : item_response::kPass;
    case item_kind::kContainer:
      if (plain) return item_response::kPass;
      return subtype == kWallSubtype ? flag(flags, kItemResponse) : item_response::kHit;
    case item_kind::kGenerator:
      return flag(flags, kItemResponse);
    case item_kind::kPost:
      if ((damage_flags & kMagic) != 0) return item_response::kHit;
      break;
    case item_kind::kHazard:
      return feed;
    case item_kind::kDebris:
      if (subtype == kLinkedDebris) return debris((damage_flags & kMagic) != 0);
      return debris((flags & kItemResponse) != 0 || (damage_flags & kMagic) != 0);
    default:
      break;
  }
  // Reached by kinds without a case of their own and by posts struck without magic.
  return plain ? item_response::kPass : flag(flags, kResponseAnswer);
}

std::expected<HitOutcome, std::string> hit_items(Game& game, EffectFrame& frame, std::int32_t code,
                                                 const HitTargets& targets) {
  const Shot s = shot_of(game, frame.slot);
  if (!frame.area) return sweep_items(game, frame, s, code, targets);
  // A blast may damage several items, so it reports no single result: the incoming code is
  // returned as it was and the frame isn't decided.
  if (StepError e = blast_items(game, frame, s, targets)) return fail(*e);
  return HitOutcome{.code = code, .decided = false};
}

}  // namespace zef::core::effects
