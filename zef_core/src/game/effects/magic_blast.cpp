// Magic attacks: the area blast of a potion, the shield that follows a
// player and the thrown bolt that bursts on impact; and the floor snap of a
// started effect.

#include <algorithm>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/critters/critter_hits.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/header_switch.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/sound/cues.hpp"

namespace zef::core {

namespace psfx {

// Rests a started effect just above the surface found below it. The probe takes its sizes from the
// record's base radius, so that field has to be set before the call.
StepError snap_effect_to_floor(Game& game, std::int32_t slot) {
  EffectNode& node = game.effects.nodes.at(static_cast<std::size_t>(slot));
  // Nodes of kind 2 keep their position and rotation.
  if (node.kind == 2) return std::nullopt;
  collision::detail::Exact x;
  const float base =
      game.effects.records[static_cast<std::size_t>(slot)].f32_at(effect_field::kBaseRadius);
  // Both sizes grow with the effect: a base radius of 4 probes with radius 5 and top 9.
  const float radius = x.add(base, 1.0F);
  const float top = x.add(base, 5.0F);
  if (x.failed) return errors::numeric_domain();
  const collision::Outcome<SweepResult> probe = collision::probe_vertical(
      game.collision.world, radius, top, -10.0F, node.world_position, 0, 0);
  if (!probe) return "unsupported collision path: " + std::string(probe.error());
  const SweepHit& hit = probe->hits[0];
  if (hit.kind == SweepHit::kNoHit) {
    // With nothing hit, the position stays and the rotation is reset to the identity matrix.
    node.world_rotation = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
    return std::nullopt;
  }
  // The effect is placed 0.1 above the contact point, not exactly on the surface.
  const float y = x.add(hit.contact[1], 0.1F);
  if (x.failed) return errors::numeric_domain();
  node.world_position = {hit.contact[0], y, hit.contact[2]};
  return std::nullopt;
}

}  // namespace psfx

namespace effects {

namespace {

using Exact = collision::detail::Exact;

constexpr std::size_t kMagicPower = 288;    // player f32
constexpr std::size_t kFacing = 64;         // player f32 x3
constexpr std::size_t kPlace = 80;          // player f32 x3
constexpr std::size_t kThrowCharge = 2352;  // player i16
constexpr std::uint32_t kHighLevel = 0x800000;
constexpr std::int32_t kAuraHeader = 51;
// The favoured player of magic types 1-4.
constexpr std::array<std::int32_t, 4> kFavoured = {2, 1, 0, 3};

// Values worked out once by magic_blast and then read by whichever of shield, area or bolt it
// picks. `player_at` stays zero for a blast without an owner.
struct Blast {
  float c = 0.0F;      // the strength: blast radius and light
  float bonus = 0.0F;  // the damage factor
  std::uint32_t flags = 0;
  std::uint32_t type = 0;
  Vec3 colour{};
  Vec3 player_at{};
};

// One thirty-second of the strength, capped at 1: a strength of 16 gives 0.5, and 32 or more gives
// 1.
float scale_of(Exact& x, float c) {
  return std::min(x.mul(c, 0.03125F), 1.0F);
}

// Adds an extra effect that follows the player, for levels from 75 up. It indexes the player list
// directly, so `player` must not be negative.
StepError aura(Game& game, const Blast& b, std::int32_t player) {
  if (game.players[static_cast<std::size_t>(player)].i32_at(player_field::kLevel) <= 74) {
    return std::nullopt;
  }
  const std::expected<std::int32_t, std::string> slot =
      start_effect(game, 0.0F, kAuraHeader, b.player_at, 0);
  if (!slot) return slot.error();
  // A negative slot means that no effect was started; the blast itself still counts as a success.
  if (*slot < 0) return std::nullopt;
  Exact x;
  const float scale = scale_of(x, b.c);
  if (x.failed) return errors::numeric_domain();
  game.effects.nodes[static_cast<std::size_t>(*slot)].scale = scale;
  pmotion::pin_effect_entry(game.effects.nodes, static_cast<std::size_t>(*slot), player, Vec3{});
  return std::nullopt;
}

// Starts an effect pinned to the player, with a quarter of the blast strength as its radius. If no
// effect starts, the potion sound is still played.
StepError shield(Game& game, const Blast& b, std::int32_t player, const Vec3& position) {
  Exact x;
  const float r = x.mul(b.c, 0.25F);
  if (x.failed) return errors::numeric_domain();
  const std::expected<std::optional<std::int32_t>, std::string> started = start_effect_moving(
      game, 3.0F, static_cast<std::int32_t>(game.effects.tables.shield[b.type % 5]), b.player_at,
      Vec3{}, 314, 0);
  if (!started) return started.error();
  if (*started) {
    const std::int32_t slot = **started;
    const auto s = static_cast<std::size_t>(slot);
    critter_hits::place_effect(game, slot, 0.0F, r, std::nullopt, std::nullopt);
    const float damage = x.mul(b.bonus, 25.0F);
    // A radius of 6 gives 0.5; the limits hold small shields at 0.33 and those of radius 12 or
    // more at 1. The scale is applied to x and z only, so the height does not change.
    const float scale = std::clamp(x.mul(r, 0.083333336F), 0.33F, 1.0F);
    const float light = x.mul(r, 1.5F);
    if (x.failed) return errors::numeric_domain();
    set_effect_params(game.effects.records, s, damage, r, 0.0F, b.flags,
                      static_cast<std::uint16_t>(player + 1));
    game.effects.nodes[s].axis_scales = {scale, 1.0F, scale};
    set_effect_light(game.effects.records, s, light, b.colour);
    pmotion::pin_effect_entry(game.effects.nodes, s, player, Vec3{});
  }
  return sound::play_potion(game, static_cast<std::int32_t>(b.type % 5), position, 1);
}

// Allocates the effect slot itself instead of going through start_effect, and so fills in the
// record fields by hand. It is the one form that also accepts a blast without an owner.
StepError area(Game& game, const Blast& b, std::int32_t player, const Vec3& position) {
  const auto h = static_cast<std::int32_t>(game.effects.tables.magic[b.type % 5]);
  // The header is dereferenced on the next line, so its existence has to be settled first; a
  // missing one is reported with its number.
  if (!header_exists(game.effects.tables, h)) return "magic effect header " + std::to_string(h);
  const EffectHeader header = *game.effects.tables.headers[static_cast<std::size_t>(h)];
  const std::expected<std::int32_t, std::string> slot =
      alloc_effect(game, 0.0F, effect_source::Header{static_cast<std::uint64_t>(h)},
                   static_cast<std::int16_t>(header.frames),
                   static_cast<std::int16_t>(header.timing), position, 298);
  if (!slot) return slot.error();
  const auto s = static_cast<std::size_t>(*slot);
  EffectSlot& r = game.effects.records[s];
  r.set_i32(effect_field::kHeader, h);
  r.set_f32(effect_field::kFall, 0.0F);
  r.set_f32(effect_field::kBaseRadius, 0.0F);
  r.set_i16(effect_field::kFollowUp, 0);
  r.set_i32(effect_field::kHitSound, 0);
  r.set_i32(effect_field::kDeathSound, 0);
  Exact x;
  const float damage = x.mul(b.bonus, 40.0F);
  const float scale = scale_of(x, b.c);
  const float light = x.mul(b.c, 1.5F);
  if (x.failed) return errors::numeric_domain();
  // The owner is stored as player + 1, so an owner of -1 becomes 0.
  set_effect_params(game.effects.records, s, damage, b.c, 0.0F, b.flags,
                    static_cast<std::uint16_t>(player + 1));
  game.effects.nodes[s].scale = scale;
  set_effect_light(game.effects.records, s, light, b.colour);
  if (StepError e = psfx::snap_effect_to_floor(game, *slot)) return e;
  // Without an owner the blast ends here: the potion sound is skipped, and aura would index the
  // player list with a negative number.
  if (player < 0) return std::nullopt;
  if (StepError e = sound::play_potion(game, static_cast<std::int32_t>(b.type % 5), position, 0)) {
    return e;
  }
  return aura(game, b, player);
}

// Throws an effect that carries the blast as its follow-up. The player's throw charge sets the
// speed and the facing sets the direction.
StepError bolt(Game& game, const Blast& b, std::int32_t player, const Vec3& position) {
  const PlayerRecord& p = game.players[static_cast<std::size_t>(player)];
  const Vec3 f{p.f32_at(kFacing), p.f32_at(kFacing + 4), p.f32_at(kFacing + 8)};
  Exact x;
  // A charge of 10 gives a speed of 20.
  const float u = x.add(x.mul(static_cast<float>(p.i16_at(kThrowCharge)), 1.5F), 5.0F);
  // The start lies two facing lengths ahead of the given position and 4 units higher.
  const Vec3 start{x.add(position[0], x.mul(2.0F, f[0])),
                   x.add(x.add(position[1], x.mul(2.0F, f[1])), 4.0F),
                   x.add(position[2], x.mul(2.0F, f[2]))};
  // The upward part ignores the facing's own y. At speed 20 with a level facing of length 1, the
  // bolt leaves at about 14.14 forward and 14.14 up, a 45 degree throw.
  const Vec3 velocity{x.mul(x.mul(u, f[0]), 0.707F), x.mul(u, 0.707F),
                      x.mul(x.mul(u, f[2]), 0.707F)};
  // A thrown blast works with three quarters of the strength for its radius, scale and light,
  // while its damage uses the same factor of 40 as area.
  const float q = x.mul(b.c, 0.75F);
  if (x.failed) return errors::numeric_domain();
  const std::expected<std::int32_t, std::string> slot = start_effect(
      game, 0.667F, static_cast<std::int32_t>(game.effects.tables.throw_magic[b.type % 5]), start,
      0x20010E);
  if (!slot) return slot.error();
  if (*slot >= 0) {
    const auto s = static_cast<std::size_t>(*slot);
    critter_hits::place_effect(game, *slot, 100.0F, 0.5F, velocity, Vec3{31.415926F, 0.0F, 0.0F});
    const auto sound = static_cast<std::int32_t>(b.type + 7);
    // The follow-up is the entry of the magic table that area starts directly, cut to 16 bits to
    // fit the field.
    set_effect_chain(game.effects.records, s,
                     static_cast<std::int16_t>(game.effects.tables.magic[b.type % 5] & 0xFFFF),
                     sound, sound);
    const float damage = x.mul(b.bonus, 40.0F);
    const float scale = scale_of(x, q);
    const float light = x.mul(q, 1.5F);
    if (x.failed) return errors::numeric_domain();
    set_effect_params(game.effects.records, s, damage, q, 0.0F, b.flags,
                      static_cast<std::uint16_t>(player + 1));
    // The scale goes into the chain field of the record, not onto the bolt's own node.
    game.effects.records[s].set_f32(effect_field::kChainScale, scale);
    set_effect_light(game.effects.records, s, light, b.colour);
  }
  return aura(game, b, player);
}

}  // namespace

// Works out strength, type and colour, then hands over to one form: mode 1 is the shield, mode 0
// the area blast, any other mode the bolt.
StepError magic_blast(Game& game, float strength, std::int32_t owner, const Vec3& position,
                      std::int32_t flags, std::int32_t mode) {
  ZEF_ASSERT(owner <= 3, "player row " + std::to_string(owner));
  Blast b;
  b.flags = static_cast<std::uint32_t>(flags);
  Exact x;
  if (owner < 0) {
    b.c = x.mul(strength, 20.0F);
    b.bonus = 0.8F;
    // The shield and the bolt both read a player record, so a blast without an owner is forced
    // into the area form.
    mode = 0;
  } else {
    const PlayerRecord& p = game.players[static_cast<std::size_t>(owner)];
    b.c = x.mul(p.f32_at(kMagicPower), strength);
    b.bonus = 1.0F;
    const std::uint32_t t = b.flags & 0xFU;
    // The favoured player gets 10 percent more strength and damage; type 1 favours player 2. The
    // test uses the type passed in, before a type of 0 is replaced below, so a type picked by turn
    // earns no bonus.
    if (t >= 1 && t <= 4 && kFavoured[t - 1] == owner) {
      b.c = x.mul(b.c, 1.1F);
      b.bonus = 1.1F;
    }
    if (p.i32_at(player_field::kLevel) >= 25) b.flags |= kHighLevel;
    b.player_at = {p.f32_at(kPlace), p.f32_at(kPlace + 4), p.f32_at(kPlace + 8)};
  }
  if (x.failed) return errors::numeric_domain();

  b.type = b.flags & 0xFU;
  if (b.type == 0) {
    std::int32_t& turn = game.effects.magic_turn;
    // Type 0 takes turns through 1 to 4 across calls: a counter of 5 gives 5 % 4 + 1 = 2.
    b.type = static_cast<std::uint32_t>(turn % 4 + 1);
    ++turn;
    // Writes the chosen type back, so the flags handed to the effect agree with `b.type`.
    b.flags |= b.type;
  }
  const EffectTables& tables = game.effects.tables;
  const std::int32_t colour = tables.magic_colours[b.type % 5];
  ZEF_ASSERT(colour >= 0 && colour <= 6, "magic colour index " + std::to_string(colour));
  b.colour = tables.light_colours[static_cast<std::size_t>(colour)];
  b.flags |= 0x200U;

  if (mode == 1) return shield(game, b, owner, position);
  if (mode == 0) return area(game, b, owner, position);
  return bolt(game, b, owner, position);
}

}  // namespace effects

}  // namespace zef::core
