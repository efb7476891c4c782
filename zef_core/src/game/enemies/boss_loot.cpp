// The boss's loot: the burst and the fan of items a boss hit throws, and
// their flight under gravity with a bounce on the floor.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/boss.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"

namespace zef::core::boss {

namespace {

using collision::detail::Exact;

// The burst effect at the hit.
constexpr std::size_t kBurstHeader = 0;
constexpr float kBurstDuration = 5.0F;
constexpr std::uint32_t kBurstFlags = 0x22;
// The burst offsets are byte positions inside the effect slot's record, and the type noted beside
// each one must match the setter start_burst uses on it.
constexpr std::size_t kBurstScaleA = 172;   // f32
constexpr std::size_t kBurstScaleB = 184;   // f32
constexpr std::size_t kBurstWordA = 124;    // i32
constexpr std::size_t kBurstWordB = 180;    // i32
constexpr std::size_t kBurstCounter = 188;  // u16
constexpr float kBurstScale = 1000.0F;

// The last boss throws the four items of "boss1_items".
constexpr std::int32_t kLastBoss = 42;
constexpr std::size_t kLastBossItems = 4;
constexpr std::int32_t kLastBossSubtype = 9;

// One row per coin kind: name selects the item definition together with kCoinSubtype, and value
// ends up in the thrown item's kLootValue word.
struct CoinKind {
  std::string_view name;
  std::int32_t value;
  float factor;  // launch speed factor, plus a draw of 0-0.1
};
constexpr std::array<CoinKind, 3> kCoinKinds{{
    {"COIN_BRONZE", 500, 0.85F},
    {"COIN_SILVER", 1000, 0.8F},
    {"COIN_GOLD", 5000, 0.75F},
}};
// Serves as the row in kCoinKinds and matches the third column of kCoinCounts, so reordering
// either table means changing this index too.
constexpr std::size_t kGold = 2;
constexpr std::int32_t kCoinSubtype = 1;
constexpr float kLaunchSpread = 0.1F;

// Per world 0-13: bronze, silver and gold coins per active player.
constexpr std::array<std::array<std::int32_t, 3>, 14> kCoinCounts{{
    {0, 0, 0},
    {2, 1, 1},
    {0, 5, 0},
    {2, 1, 2},
    {2, 0, 2},
    {0, 0, 0},
    {0, 0, 4},
    {4, 1, 0},
    {0, 0, 0},
    {0, 3, 2},
    {0, 0, 3},
    {0, 4, 1},
    {0, 0, 0},
    {0, 0, 0},
}};

// A thrown item's words.
constexpr std::int32_t kLootKind = 1;
constexpr std::size_t kLootW = 240;      // i32
constexpr std::size_t kLootValue = 244;  // i32
constexpr std::size_t kLootE = 248;      // i32
constexpr std::size_t kLootTimer = 256;  // i16
constexpr std::int16_t kLootTime = 120;
constexpr std::uint16_t kFreeBit = 0x100;  // set in a free slot's status

// The flight.
constexpr float kGravity = 32.0F;
constexpr float kAirDamping = 0.5F;
constexpr float kGroundDamping = 4.0F;
constexpr float kBounce = 0.4F;
constexpr float kRestSpeed = 0.1F;
// With kRestHeight this sets the landing band: over a floor at height 10 an item lands once its y
// is below 11.1 and is then placed at exactly 11.
constexpr float kLandGap = 0.1F;
constexpr float kRestHeight = 1.0F;  // above the floor
constexpr float kProbeRadius = 1.0F;

// Having no header, or getting a negative slot from the allocator, counts as success without a
// burst, so the loot still drops. Only an error string from the allocator stops the caller.
StepError start_burst(Game& game, const Vec3& position) {
  const auto& headers = game.effects.tables.headers;
  if (headers.empty() || !headers[kBurstHeader]) return std::nullopt;
  const EffectHeader h = *headers[kBurstHeader];
  const std::expected<std::int32_t, std::string> slot =
      effects::alloc_effect(game, kBurstDuration, effect_source::Header{.header = kBurstHeader},
                            static_cast<std::int16_t>(h.frames),
                            static_cast<std::int16_t>(h.timing), position, kBurstFlags);
  if (!slot) return slot.error();
  if (*slot < 0) return std::nullopt;
  EffectSlot& fx = game.effects.records.at(static_cast<std::size_t>(*slot));
  fx.set_i32(effect_field::kHeader, 0);
  fx.set_f32(kBurstScaleA, kBurstScale);
  fx.set_f32(kBurstScaleB, kBurstScale);
  fx.set_i32(kBurstWordA, 0);
  fx.set_i32(kBurstWordB, 0);
  fx.set_u16(kBurstCounter, 0);
  return std::nullopt;
}

// The four items of "boss1_items", a quarter of the spread apart.
StepError throw_last_boss_items(Game& game, float x, const Vec3& position, const Vec3& velocity) {
  const std::vector<BossItemRow>& rows = game.enemies.boss_items;
  if (rows.size() < kLastBossItems) return std::string("boss1_items size");
  // Exact remembers a failed step in its flag, so one check after a run of operations covers them
  // all.
  Exact e;
  const float d = e.mul(x, 2.0F);
  const float h = e.mul(d, 0.25F);
  const float q = e.mul(h, 0.5F);
  // Starts the fan half a step in from its edge. With x = 0.4, d is 0.8, h is 0.2 and q is 0.1, so
  // the four angles are -0.3, -0.1, 0.1 and 0.3, symmetric about the launch direction.
  float a = e.sub(q, x);
  if (e.failed) return errors::numeric_domain();
  for (std::size_t i = 0; i < kLastBossItems; ++i) {
    const BossItemRow& row = rows[i];
    const std::expected<Vec3, std::string> u = critter_ai::rotate_y(a, velocity);
    if (!u) return u.error();
    const std::string name(row.name.begin(), row.name.end());
    // The 64-bit word packs two values: the low half goes to kLootValue and the high half to
    // kLootW. A word of 0x0000000200000001 gives v = 1 and w = 2.
    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.word));
    const auto w = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.word >> 32));
    if (StepError err =
            spawn_loot_item(game, row.value, kLastBossSubtype, name, v, w, position, *u)) {
      return err;
    }
    a = e.add(h, a);
    if (e.failed) return errors::numeric_domain();
  }
  return std::nullopt;
}

// Coins for the world and the active players, each kind spread evenly over -x..x.
StepError throw_coins(Game& game, float x, const Vec3& position, const Vec3& velocity) {
  const std::int32_t players = game.globals.num_active_players;
  if (players == 0) return std::nullopt;
  // Out-of-range worlds fall on row 0 or row 13, which are both all zeros and so throw nothing.
  const auto world = static_cast<std::size_t>(std::clamp(game.globals.cur_world, 0, 13));
  for (std::size_t kind = 0; kind < kCoinKinds.size(); ++kind) {
    const CoinKind& coin = kCoinKinds[kind];
    const std::int32_t count = kCoinCounts[world][kind] * players;
    if (count <= 0) continue;
    Exact e;
    // Each kind gets its own fan over the full width, whatever the other kinds do. In world 1 with
    // three players there are 3 silver coins; for x = 0.6 the share is 0.4 and the angles are
    // -0.4, 0 and 0.4. The count is above zero here, so the division is defined.
    const float share = e.div(e.mul(x, 2.0F), static_cast<float>(count));
    float a = e.sub(e.mul(share, 0.5F), x);
    if (e.failed) return errors::numeric_domain();
    for (std::int32_t n = 0; n < count; ++n) {
      Vec3 s{};
      for (std::size_t c = 0; c < 3; ++c) {
        // Three draws are made for every coin, whatever its kind. Skipping them for some kinds
        // would shift the random sequence for everything drawn afterwards.
        const std::expected<float, std::string> r = effects::rand_float(game, kLaunchSpread);
        if (!r) return r.error();
        s[c] = e.mul(velocity[c], e.add(*r, coin.factor));
      }
      if (e.failed) return errors::numeric_domain();
      // Gold flies with the scaled velocity, the other kinds with the plain one. Each component
      // has its own draw, so gold's factors lie between 0.75 and 0.85 and its direction varies
      // slightly as well as its speed.
      const std::expected<Vec3, std::string> u =
          critter_ai::rotate_y(a, kind == kGold ? s : velocity);
      if (!u) return u.error();
      if (StepError err =
              spawn_loot_item(game, 0, kCoinSubtype, coin.name, coin.value, 0, position, *u)) {
        return err;
      }
      a = e.add(share, a);
      if (e.failed) return errors::numeric_domain();
    }
  }
  return std::nullopt;
}

}  // namespace

// The angle is half the width of the fan: items leave between -angle and +angle around the
// velocity, turned about the y axis. An error from the burst returns before anything is thrown.
StepError drop_boss_loot(Game& game, float angle, const Vec3& point, const Vec3& velocity) {
  if (StepError e = start_burst(game, point)) return e;
  if (game.globals.boss_type == kLastBoss) {
    return throw_last_boss_items(game, angle, point, velocity);
  }
  return throw_coins(game, angle, point, velocity);
}

// Creates the item and registers its flight, which move_loot then advances. A full flight list or
// an unknown definition drops the item silently and returns success; both are tested before
// create_item, so neither leaves an item without a flight.
StepError spawn_loot_item(Game& game, std::int32_t e, std::int32_t subtype, std::string_view name,
                          std::int32_t v, std::int32_t w, const Vec3& position,
                          const Vec3& velocity) {
  std::vector<LootFlight>& flights = game.enemies.boss.loot_flights;
  // The cap counts entries, including those whose active flag move_loot has cleared.
  if (flights.size() >= kMaxLootFlights) return std::nullopt;
  const std::optional<std::size_t> def = items::find_def(game.items, kLootKind, subtype, name);
  if (!def) return std::nullopt;
  const std::expected<std::size_t, std::string> slot =
      items::create_item(game, static_cast<std::uint32_t>(*def),
                         ItemTransform{.rotation = collision::kIdentity3, .position = position});
  if (!slot) return slot.error();
  ItemInstance& item = game.items.instances.at(*slot);
  item.set_i32(kLootValue, v);
  item.set_i32(kLootW, w);
  item.set_i32(kLootE, e);
  item.set_i16(kLootTimer, kLootTime);
  flights.push_back(LootFlight{.active = 1, .slot = *slot, .velocity = velocity});
  return std::nullopt;
}

// Advances each active flight by one step of spf. An error returns at once, leaving flights
// earlier in the list moved and later ones untouched.
StepError move_loot(Game& game) {
  const float s = game.globals.spf;
  for (LootFlight& flight : game.enemies.boss.loot_flights) {
    if (flight.active == 0) continue;
    ZEF_ASSERT(flight.slot < game.items.instances.size(),
               "loot item slot " + std::to_string(flight.slot));
    ItemInstance& item = game.items.instances[flight.slot];
    // The item's slot has been freed, so the flight ends here instead of writing a position into a
    // slot it no longer owns.
    if ((item.u16_at(item_field::kStatus) & kFreeBit) != 0) {
      flight.active = 0;
      continue;
    }
    const Vec3 at = items::instance_position(item);
    float u = flight.velocity[0];
    float v = flight.velocity[1];
    float w = flight.velocity[2];
    Exact e;
    // The position moves with the velocity from before this step; gravity, bounce and damping
    // below shape the next one.
    const float x = e.add(at[0], e.mul(u, s));
    float y = e.add(at[1], e.mul(v, s));
    const float z = e.add(at[2], e.mul(w, s));
    float k = e.mul(s, kAirDamping);
    if (e.failed) return errors::numeric_domain();

    bool landed = false;
    // Rising items skip the floor probe. Zero must be included: a resting item has v = 0 and has
    // to land again each step, or gravity would pull it down and set it hopping.
    if (v <= 0.0F) {
      const std::expected<FloorHit, std::string> floor = collision::floor_below(
          game.collision.world, game.globals.world_bottom, kProbeRadius, {x, y, z}, 0);
      if (!floor) return floor.error();
      const float gap = e.sub(y, e.add(floor->height, kRestHeight));
      if (e.failed) return errors::numeric_domain();
      if (gap < kLandGap) {
        // Reverses the fall at 0.4 of its speed: -5 becomes 2, while -0.2 becomes 0.08, which is
        // under kRestSpeed and is set to 0 so that the bouncing ends.
        v = e.mul(-v, kBounce);
        y = e.add(floor->height, kRestHeight);
        k = e.mul(s, kGroundDamping);
        if (v < kRestSpeed) v = 0.0F;
        landed = true;
      }
    }
    // Gravity is left out on the landing step, so the bounce keeps its full speed and a resting
    // item stays at 0.
    if (!landed) v = e.sub(v, e.mul(kGravity, s));
    // Damping takes the fraction k off the speed, and a speed no larger than k snaps to 0, since
    // scaling alone would never quite stop it. On the ground with s = 0.05, k is 0.2: a speed of 3
    // drops to 2.4, and 0.15 becomes 0.
    u = (u > k || u < -k) ? e.sub(u, e.mul(u, k)) : 0.0F;
    w = (w > k || w < -k) ? e.sub(w, e.mul(w, k)) : 0.0F;
    if (e.failed) return errors::numeric_domain();

    record::write_vec3(item, item_field::kPosition, {x, y, z});
    flight.velocity = {u, v, w};

    // An item attached to a node also keeps a matrix local to that node. It is rebuilt after the
    // position write so that it follows the new place. The parents list may be shorter than the
    // instances, hence the size test.
    if (flight.slot < game.items.parents.size() && game.items.parents[flight.slot].present) {
      ItemParent& parent = game.items.parents[flight.slot];
      const collision::Outcome<Mat4> local = collision::to_object_local(
          game.collision.world, items::instance_matrix(item), parent.node);
      if (!local) return "spew item node: " + std::string(local.error());
      parent.matrix = *local;
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::boss
