// Impacts by damage type, dropped bags, suicide explosions and the auras
// that hang on a player or an enemy.
#include "zef/core/game/effects/impacts.hpp"

#include <array>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/effects/header_switch.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core::effects {

namespace {

namespace ef = effect_field;
using Exact = collision::detail::Exact;

// Impact headers by hit level 0-4, first and second column.
using ImpactRow = std::array<std::array<std::int32_t, 5>, 2>;
// Outer index is the variant, inner index the hit level. The three tables differ only at level 0;
// levels 1 to 4 give the same headers for every damage type.
constexpr ImpactRow kPlainImpacts = {{{2, 11, 14, 17, 20}, {3, 12, 15, 18, 21}}};
constexpr ImpactRow kElementImpacts = {{{84, 11, 14, 17, 20}, {85, 12, 15, 18, 21}}};
constexpr ImpactRow kOtherImpacts = {{{4, 11, 14, 17, 20}, {5, 12, 15, 18, 21}}};
// This and the next value occur only at level 0 of kOtherImpacts, so no other impact takes part in
// the alternation.
constexpr std::int32_t kAlternatingFirst = 4;   // becomes 6 or 7
constexpr std::int32_t kAlternatingSecond = 5;  // becomes 8 or 9

// The bag.
constexpr std::int32_t kBagHeader = 68;
constexpr std::int16_t kBagFollowUp = 69;
constexpr std::uint32_t kBagFlags = 0x200004;
constexpr float kBagLife = 3.0F;
constexpr float kBagReach = 30.0F;
constexpr float kBagThrow = 10.0F;
constexpr float kBagLift = 7.07F;
constexpr Vec3 kBagUp{0.0F, 20.0F, 0.0F};
constexpr float kBagTumbleRange = 1.0471976F;  // pi/3
// Added to the random draw, not used as a clamp, so it shifts the whole range of the tumble.
constexpr float kBagTumbleLeast = 0.2617994F;  // pi/12
constexpr float kBagFall = 50.0F;
constexpr float kBagRadius = 1.0F;
constexpr std::int32_t kInPlay = 1;

// The suicide explosion.
constexpr std::int32_t kPoisonWorldA = 7;
constexpr std::int32_t kPoisonWorldB = 11;
constexpr std::int32_t kPoisonHeader = 25;
constexpr std::int32_t kBlastHeader = 22;
constexpr std::int32_t kSmokeHeader = 28;
constexpr std::int32_t kFlashHeader = 80;
constexpr std::uint32_t kPoisonFlags = 43;
constexpr std::uint32_t kBlastFlags = 41;
constexpr std::int32_t kBlastSound = 4;
constexpr float kFlashFade = 0.5F;
constexpr float kBlastLight = 20.0F;
constexpr Vec3 kExplosionLight{2.0F, 0.0F, 0.0F};
constexpr Vec3 kPoisonScales{2.5F, 1.0F, 2.5F};

// The auras.
constexpr std::int32_t kGuardHeader = 66;
constexpr std::size_t kEnemyAuraHeader = 87;
// Indexed by the player's colour slot; the range test in start_header66_effect has to match this
// size.
constexpr std::array<std::uint32_t, 4> kPlayerTints = {0xFFFF00, 0x0000FF, 0xFF0000, 0x00FF00};
constexpr std::int32_t kGuardAlpha = 64;

std::unexpected<std::string> domain() {
  return std::unexpected(errors::numeric_domain());
}

// Types 5 and 29, which share a table here, are also the ones start_hit_effect leaves unscaled.
// Any type without a case takes the default row.
const ImpactRow& impact_row(std::uint32_t damage_type) {
  switch (damage_type) {
    case 5:
    case 29:
      return kPlainImpacts;
    case 11:
    case 21:
      return kElementImpacts;
    default:
      return kOtherImpacts;
  }
}

// Hangs node `slot` on its parent with no offset and no turn.
void hang(EffectNode& n) {
  // The callers set parent_kind and the parent's index themselves; this part is the same for
  // players and enemies.
  n.critter_link_kind = 2;
  n.local_offset = {};
  n.local_rotation = collision::kIdentity3;
}

}  // namespace

// Returns the slot of the new effect. An error or a negative slot from start_effect goes back to
// the caller unchanged.
std::expected<std::int32_t, std::string> start_hit_effect(Game& game, float strength,
                                                          const Vec3& position,
                                                          const std::optional<Mat3>& rotation,
                                                          std::uint32_t level, bool variant,
                                                          std::uint32_t damage_type) {
  // Only the low four bits count, so level 0x12 acts as 2. Values 5 to 15 use the last column of
  // the impact table, but i itself stays unclamped for the header_words lookup below.
  const std::uint32_t i = level & 0xFU;
  std::int32_t h = impact_row(damage_type)[variant ? 1 : 0][std::min(i, 4U)];
  Exact x;
  const bool unscaled = damage_type == 5 || damage_type == 29;
  // A strength of 3 gives a scale of 1.5, except for the two unscaled types, which stay at 1
  // whatever the strength.
  const float s = unscaled ? 1.0F : x.mul(strength, 0.5F);
  if (x.failed) return domain();
  if (h == kAlternatingFirst || h == kAlternatingSecond) {
    // An even turn gives 6 or 8, an odd one 7 or 9. Both columns share one counter, and it
    // advances before the effect is started, so a failed start still uses up a turn.
    h = (h == kAlternatingFirst ? 6 : 8) + (game.effects.impact_turn & 1);
    ++game.effects.impact_turn;
  }
  const std::expected<std::int32_t, std::string> slot = start_effect(game, 0.0F, h, position, 0);
  if (!slot || *slot < 0) return slot;
  EffectNode& n = game.effects.nodes[static_cast<std::size_t>(*slot)];
  // A node of kind 2 keeps its slot but gets no rotation, scale or draw level.
  if (n.kind == 2) return slot;
  if (rotation) n.world_rotation = *rotation;
  n.scale = s;
  const auto& words = game.effects.tables.header_words;
  // A level without an entry in header_words counts as 0 instead of failing.
  const float w = i < words.size() ? static_cast<float>(words[i][0]) : 0.0F;
  // The half rounds the product to the nearest whole number: scale 1.5 and word 3 give 4.5, then
  // 5.0, and a draw level of 5.
  const float level_value = x.add(x.mul(s, w), 0.5F);
  if (x.failed) return domain();
  n.draw_level = static_cast<std::uint16_t>(collision::detail::sat(level_value) & 0xFFFF);
  return slot;
}

std::expected<std::int32_t, std::string> start_bag_effect(Game& game, const Vec3& position,
                                                          std::int32_t item) {
  // Stays in force when no player in play is nearer than kBagReach, so the bag then goes straight
  // up.
  Vec3 velocity = kBagUp;
  float nearest = kBagReach;
  Exact x;
  for (const PlayerRecord& p : game.players) {
    if (p.i32_at(player_field::kPlayState) != kInPlay) continue;
    Vec3 d{};
    for (std::size_t k = 0; k < 3; ++k) {
      d[k] = x.add(p.f32_at(player_field::kTranslation + 4 * k), -position[k]);
    }
    if (x.failed) return domain();
    // The returned length is the distance to compare, and d afterwards serves as the horizontal
    // direction of the throw.
    const std::expected<float, std::string> length = item_collision::normalize_xz(d);
    if (!length) return std::unexpected(length.error());
    // The strict test leaves out a player at exactly 30 and, at equal distances, keeps the one
    // earlier in the list.
    if (*length < nearest) {
      // A direction of 0.6 and 0.8 gives the velocity (6, 7.07, 8); the lift is the same for every
      // distance.
      velocity = {x.mul(d[0], kBagThrow), kBagLift, x.mul(d[2], kBagThrow)};
      if (x.failed) return domain();
      nearest = *length;
    }
  }
  // Drawn before the header check, so the random sequence advances even when the bag cannot be
  // started. Moving it would change later draws.
  const std::expected<float, std::string> drawn = rand_float(game, kBagTumbleRange);
  if (!drawn) return std::unexpected(drawn.error());
  const float tumble = x.add(*drawn, kBagTumbleLeast);
  if (x.failed) return domain();
  // A missing header is an error here, whereas suicide_explosion ends quietly without its blast
  // header.
  if (!header_exists(game.effects.tables, kBagHeader)) {
    return std::unexpected("effect header 0x44 (bag)");
  }
  const std::expected<std::int32_t, std::string> slot =
      start_effect(game, kBagLife, kBagHeader, position, kBagFlags);
  if (!slot) return slot;
  EffectSlot& r = game.effects.records[static_cast<std::size_t>(*slot)];
  r.set_i16(ef::kFollowUp, kBagFollowUp);
  r.set_i32(ef::kHitSound, 0);
  r.set_i32(ef::kDeathSound, 0);
  // Stored one higher: item 0 is written as 1, so whoever reads the field has to subtract one.
  r.set_i32(ef::kCarriedItem, item + 1);
  critter_hits::place_effect(game, *slot, kBagFall, kBagRadius, velocity, Vec3{tumble, 0.0F, 0.0F});
  return slot;
}

// The world picks poison or blast, and both paths then join at the flash. An empty result means no
// error, not that every effect was started.
StepError suicide_explosion(Game& game, float damage, const Vec3& position) {
  const Vec3 still{};
  const std::int32_t world = game.globals.cur_world;
  if (world == kPoisonWorldA || world == kPoisonWorldB) {
    const auto slot =
        start_effect_moving(game, 0.0F, kPoisonHeader, position, still, kPoisonFlags, kBlastSound);
    if (!slot) return slot.error();
    if (!*slot)
      return "SuicideExplosion without POISONEXP1 (the original writes through effect -1)";
    const auto s = static_cast<std::size_t>(**slot);
    set_effect_params(game.effects.records, s, damage, 7.5F, 0.0F, 2048, 0);
    EffectNode& n = game.effects.nodes[s];
    // The position and axis scales belong to nodes of other kinds than 2; the record settings
    // around them apply either way.
    if (n.kind != 2) {
      Exact x;
      const float y = x.add(n.world_position[1], -1.0F);
      if (x.failed) return errors::numeric_domain();
      n.world_position[1] = y;
    }
    set_effect_sequence(game.effects.records, s, 2.0F, 26, 27);
    if (n.kind != 2) n.axis_scales = kPoisonScales;
  } else {
    // Leaving here skips the smoke and the flash as well as the blast.
    if (!header_exists(game.effects.tables, kBlastHeader)) return std::nullopt;
    const std::expected<std::int32_t, std::string> slot =
        start_effect(game, 0.0F, kBlastHeader, position, kBlastFlags);
    if (!slot) return slot.error();
    const auto s = static_cast<std::size_t>(*slot);
    game.effects.records[s].set_i32(ef::kHitSound, kBlastSound);
    set_effect_params(game.effects.records, s, damage, 6.0F, 0.0F, 1057, 0);
    // Only an error matters here; the smoke's slot is not used, and the light set next goes to the
    // blast in s.
    const auto smoke = start_effect_moving(game, 0.0F, kSmokeHeader, position, still, 0, 0);
    if (!smoke) return smoke.error();
    set_effect_light(game.effects.records, s, kBlastLight, kExplosionLight);
  }
  const auto flash = start_effect_moving(game, 0.0F, kFlashHeader, position, still, 0, 0);
  if (!flash) return flash.error();
  // The flash may yield no slot without an error, and then there is no record to give a fade.
  if (*flash)
    game.effects.records[static_cast<std::size_t>(**flash)].set_f32(ef::kFadeOut, kFlashFade);
  return std::nullopt;
}

std::expected<std::int32_t, std::string> start_header66_effect(Game& game, std::size_t player,
                                                               float duration) {
  // No position is passed, because the node is hung on the player below.
  const std::expected<std::int32_t, std::string> slot =
      start_effect(game, duration, kGuardHeader, std::nullopt, 0);
  if (!slot || *slot < 0) return slot;
  EffectNode& n = game.effects.nodes[static_cast<std::size_t>(*slot)];
  if (n.kind == 2) return slot;
  const std::int32_t colour = game.players.at(player).i32_at(player_field::kColourSlot);
  // A colour slot outside 0 to 3 leaves the aura untinted, but it still gets its alpha and parent.
  const bool tinted = colour >= 0 && colour < 4;
  n.tint_present = tinted ? 1 : 0;
  if (tinted) n.tint = kPlayerTints[static_cast<std::size_t>(colour)];
  n.alpha_present = 1;
  n.alpha = kGuardAlpha;
  // Kind 0 goes with parent_player, kind 1 with parent_enemy as in start_enemy_magic; kind and
  // index must be set together.
  n.parent_kind = 0;
  n.parent_player = player;
  hang(n);
  return slot;
}

StepError start_enemy_magic(Game& game, std::size_t enemy, std::size_t header) {
  const std::expected<std::int32_t, std::string> slot =
      start_effect(game, 0.0F, static_cast<std::int32_t>(header), std::nullopt, 0);
  if (!slot) return slot.error();
  // Getting no slot counts as success, so the caller cannot tell from the result whether an aura
  // appeared.
  if (*slot < 0) return std::nullopt;
  EffectNode& n = game.effects.nodes[static_cast<std::size_t>(*slot)];
  if (n.kind == 2) return std::nullopt;
  n.parent_kind = 1;
  n.parent_enemy = enemy;
  hang(n);
  return std::nullopt;
}

StepError start_header87_effect(Game& game, std::size_t enemy) {
  return start_enemy_magic(game, enemy, kEnemyAuraHeader);
}

}  // namespace zef::core::effects
