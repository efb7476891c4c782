// Fireworks: the explosions of barrels and blasts, with their damage area,
// light and, for the explosive barrel on world 10, three sparks.

#include <cstdio>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/header_switch.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/runtime.hpp"

namespace zef::core::effects {

namespace {

namespace ef = effect_field;
using Exact = collision::detail::Exact;

constexpr std::uint32_t kFireworkFlags = 43;
constexpr std::uint32_t kSparkFlags = 0x10020000;
constexpr std::int32_t kSparkWorld = 10;
constexpr Vec3 kFireworkLight{2.0F, 0.0F, 0.0F};

// The defaults serve the kinds that have no case in row_of, and each case names just the members
// that differ. Kind 24 sets radius, scales and lift, for instance, and so keeps damage flags 1057.
// An empty axis_scales leaves the scales of the effect's node untouched.
struct FireworkRow {
  std::uint32_t damage_flags = 1057;
  float radius = 6.0F;
  std::optional<Vec3> axis_scales = Vec3{1.5F, 1.0F, 1.5F};
  float lift = 0.0F;
};

FireworkRow row_of(std::uint32_t kind) {
  switch (kind) {
    case 23:
      return {.damage_flags = 17, .radius = 4.0F, .axis_scales = std::nullopt};
    case 24:
      return {.radius = 12.0F, .axis_scales = Vec3{1.75F, 1.0F, 1.75F}, .lift = 2.0F};
    case 25:
      return {.damage_flags = 2048, .radius = 6.5F, .axis_scales = Vec3{3.5F, 1.0F, 3.5F}};
    case 29:
      return {.radius = 12.0F, .axis_scales = Vec3{2.5F, 1.0F, 2.5F}, .lift = 3.0F};
    default:
      return {};
  }
}

// Turns the z axis by a drawn yaw and pitch and scales it by a drawn speed to get the velocity.
// The four draws come before the header check, so they are used up even when header 0 is missing.
StepError spark(Game& game, const Vec3& position) {
  std::array<float, 4> draws{};
  // Each pair holds the argument for rand_float and the offset added to its result, in the order
  // duration, speed, yaw, pitch. A first draw of 0.25 gives a duration of 0.85.
  constexpr std::array<std::pair<float, float>, 4> kRanges = {
      std::pair{0.5F, 0.6F}, std::pair{3.0F, 6.0F}, std::pair{6.2831855F, -3.1415927F},
      std::pair{0.5235988F, 1.0471976F}};
  Exact x;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const std::expected<float, std::string> r = rand_float(game, kRanges[i].first);
    if (!r) return r.error();
    draws[i] = x.add(*r, kRanges[i].second);
  }
  if (x.failed) return errors::numeric_domain();
  const auto& [duration, speed, yaw, pitch] = draws;
  const std::expected<Vec3, std::string> turned = critter_ai::rotate_y(yaw, Vec3{0.0F, 0.0F, 1.0F});
  if (!turned) return turned.error();
  const std::expected<Vec3, std::string> dir = critter_ai::pitch_vector(-pitch, *turned);
  if (!dir) return dir.error();
  const Vec3 velocity{x.mul((*dir)[0], speed), x.mul((*dir)[1], speed), x.mul((*dir)[2], speed)};
  if (x.failed) return errors::numeric_domain();
  if (!header_exists(game.effects.tables, 0)) return std::string("effect header 0 for a firework");
  const std::expected<std::int32_t, std::string> slot =
      start_effect(game, duration, 0, position, kSparkFlags);
  if (!slot) return slot.error();
  EffectSlot& r = game.effects.records[static_cast<std::size_t>(*slot)];
  r.set_f32(ef::kFall, 0.0F);
  r.set_f32(ef::kBaseRadius, 0.0F);
  for (std::size_t k = 0; k < 3; ++k) r.set_f32(ef::kVelocity + 4 * k, velocity[k]);
  r.set_i16(ef::kFollowUp, -1);
  r.set_i32(ef::kHitSound, -1);
  r.set_i32(ef::kDeathSound, -1);
  r.set_f32(ef::kBlastRadius, 6.0F);
  r.set_i16(ef::kHits, 180);
  return std::nullopt;
}

}  // namespace

StepError start_firework(Game& game, float damage, const Vec3& position, std::uint32_t kind) {
  const FireworkRow row = row_of(kind);
  // Kind 29 runs on header 22 here, and its own header 29 serves the extra effect started further
  // down. The row was already picked by the unmapped kind.
  const auto h = static_cast<std::int32_t>(kind == 29 ? 22 : kind);
  if (!header_exists(game.effects.tables, h)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(h));
    return "effect header 0x" + std::string(hex);
  }
  const std::expected<std::int32_t, std::string> slot =
      start_effect(game, 0.0F, h, position, kFireworkFlags);
  if (!slot) return slot.error();
  const auto s = static_cast<std::size_t>(*slot);
  EffectSlot& r = game.effects.records[s];
  r.set_f32(ef::kFall, 0.0F);
  r.set_f32(ef::kBaseRadius, 0.0F);
  r.set_i16(ef::kFollowUp, 0);
  r.set_i32(ef::kHitSound, 4);
  r.set_i32(ef::kDeathSound, 0);
  r.set_f32(ef::kDamage, damage);
  r.set_u32(ef::kDamageFlags, row.damage_flags);
  r.set_f32(ef::kBlastRadius, row.radius);
  r.set_f32(ef::kBlastDelay, 0.0F);
  r.set_u16(ef::kOwner, 0);
  EffectNode& node = game.effects.nodes[s];
  // A node of kind 2 keeps its position and scales. For other nodes the lift is added to the
  // height, so kind 24 started at height 5 is shown at 7.
  if (node.kind != 2) {
    Exact x;
    const float y = x.add(node.world_position[1], row.lift);
    if (x.failed) return errors::numeric_domain();
    node.world_position[1] = y;
    if (row.axis_scales) node.axis_scales = *row.axis_scales;
  }
  if (kind == 25) {
    set_effect_sequence(game.effects.records, s, 4.0F, 26, 27);
  }
  // This second effect is optional: without header 29 it is skipped with no error, unlike the main
  // header. It gets none of the damage values written above.
  if (kind == 29 && header_exists(game.effects.tables, 29)) {
    const std::expected<std::int32_t, std::string> second =
        start_effect(game, 0.0F, 29, position, 0);
    if (!second) return second.error();
  }
  // Kind 25 gets no light. For the rest the value is twice the damage radius: 8 for kind 23, 24
  // for kinds 24 and 29, and 12 for kinds on the default row.
  if (kind != 25) {
    Exact x;
    const float light = x.mul(2.0F, row.radius);
    if (x.failed) return errors::numeric_domain();
    set_effect_light(game.effects.records, s, light, kFireworkLight);
  }
  // The sparks leave from the position passed in, not from the lifted node. The first one that
  // fails ends the loop and its error is returned.
  if (kind == 24 && game.globals.cur_world == kSparkWorld) {
    for (int i = 0; i < 3; ++i) {
      if (StepError e = spark(game, position)) return e;
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::effects
