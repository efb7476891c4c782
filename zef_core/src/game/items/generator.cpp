// Enemy generators (kind 3): spawn cadence, interval growth and the
// formations of the spawned enemies by generator type.

#include <cmath>
#include <numbers>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/enemies/placement.hpp"
#include "zef/core/game/enemies/spawning.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"

namespace zef::core::item_runtime {

namespace {

using collision::detail::Exact;

namespace gen {
constexpr std::size_t kFacing = 48;      // f32 x3
constexpr std::size_t kSpawnPoint = 96;  // f32 x3
constexpr std::size_t kEnemyType = 240;  // i16, -1 none
constexpr std::size_t kSpawned = 242;    // u8
constexpr std::size_t kMaximum = 243;    // i8
constexpr std::size_t kWave = 244;       // u8
constexpr std::size_t kLastEnemy = 245;  // i8, -1 none
constexpr std::size_t kVariant = 246;    // i8
constexpr std::size_t kType = 247;       // i8
constexpr std::size_t kTimer = 248;      // i16, ticks
constexpr std::size_t kWaveState = 250;  // u8
constexpr std::size_t kInterval = 251;   // u8, units of 6 ticks
constexpr std::size_t kGrowth = 252;     // f32, 0 to 1
constexpr std::size_t kYawOffset = 256;  // f32
constexpr std::size_t kDefScale = 12;    // f32 (definition)
}  // namespace gen

namespace foe {
constexpr std::size_t kSpawnMode = 748;     // i16
constexpr std::size_t kLogic = 804;         // i16
constexpr std::size_t kWalkTarget = 756;    // f32 x3
constexpr std::size_t kWalkMode = 816;      // i32
constexpr std::size_t kPrevInChain = 840;   // i32
constexpr std::size_t kNextInChain = 844;   // i32
constexpr std::size_t kHeightOffset = 580;  // f32
}  // namespace foe

constexpr std::int8_t kWalkOutPair = 12;
constexpr std::int8_t kChain = 13;
constexpr std::int8_t kAlternate = 14;
constexpr std::int8_t kSingle = 15;
constexpr std::uint16_t kInView = 0x4000;
constexpr float kWalkOut = 3.5F;
constexpr std::uint8_t kWaveComplete = 7;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0F;
constexpr float kQuarterPi = std::numbers::pi_v<float> / 4.0F;

// Adds two angles and wraps the sum, refusing a sum that fails before it reaches the wrap.
std::expected<float, std::string> wrapped_sum(float a, float b) {
  Exact x;
  const float s = x.add(a, b);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return enemy_ai::wrap_angle(s);
}

// The two counters serve different ends: the spawned count is held against the maximum, while the
// wave count picks the next enemy's place in the formation. Formation code therefore has to read
// the wave before calling this.
void count_spawn(ItemInstance& g) {
  g.set_u8(gen::kSpawned, static_cast<std::uint8_t>(g.u8_at(gen::kSpawned) + 1));
  g.set_u8(gen::kWave, static_cast<std::uint8_t>(g.u8_at(gen::kWave) + 1));
}

// The generator is passed as index + 1. Callers take a negative result as no enemy this time and
// an unexpected value as a real error.
std::expected<std::int32_t, std::string> spawn(Game& game, std::size_t index, std::int32_t group,
                                               std::int16_t flag) {
  const ItemInstance& g = game.items.instances[index];
  const float scale = items::instance_def(game.items, index).f32_at(gen::kDefScale);
  return enemies::spawn_enemy(game, scale, items::instance_vec3(g, gen::kSpawnPoint),
                              g.i16_at(gen::kEnemyType), g.i8_at(gen::kVariant),
                              items::instance_vec3(g, gen::kFacing), group,
                              static_cast<std::int32_t>(index + 1), flag);
}

}  // namespace

// Sets the wait until the next spawn and then lengthens the one after. With interval 10 and
// maximum 4 the first wait is 60 ticks; growth rises by 1/8 per spawn up to 1, which gives 120
// ticks, and then starts again from 0. The maximum is a divisor and must not be 0;
// update_generator tests that before it spawns.
StepError generator_cooldown(ItemInstance& g) {
  Exact x;
  const float m = g.f32_at(gen::kGrowth);
  const float ticks = static_cast<float>(g.u8_at(gen::kInterval) * 6);
  const float t = x.mul(x.add(m, 1.0F), ticks);
  const std::int8_t maximum = g.i8_at(gen::kMaximum);
  if (x.failed) return errors::numeric_domain();
  // The guard keeps a huge value out of the conversion; -1 counts as a timer that has run out.
  const std::int32_t timer = t > 2147483647.0F ? -1 : collision::detail::sat(t);
  g.set_i16(gen::kTimer, static_cast<std::int16_t>(timer));
  std::expected<float, std::string> step = console_value(1.0F / static_cast<float>(2 * maximum));
  if (!step) return std::move(step.error());
  float next = x.add(m, *step);
  if (x.failed) return errors::numeric_domain();
  if (next > 1.0F) next = 0.0F;
  g.set_f32(gen::kGrowth, next);
  return std::nullopt;
}

// Turns the new enemy by the generator's yaw offset and makes its present position its home.
// Heading and previous heading get the same value, so the record shows no turn on its first
// update. The formation helpers build on these values, so this has to run before them.
StepError face_spawned_enemy(Game& game, std::size_t index, std::size_t enemy) {
  EnemyRecord& e = game.enemies.records.at(enemy);
  std::expected<float, std::string> yaw = wrapped_sum(
      e.f32_at(enemy_field::kSpawnYaw), game.items.instances[index].f32_at(gen::kYawOffset));
  if (!yaw) return std::move(yaw.error());
  e.set_f32(enemy_field::kHeading, *yaw);
  e.set_f32(enemy_field::kPrevHeading, *yaw);
  record::write_vec3(e, enemy_field::kHome, record::read_vec3(e, enemy_field::kPos));
  e.set_f32(enemy_field::kAngles, 0.0F);
  e.set_f32(enemy_field::kFacing, *yaw);
  e.set_f32(enemy_field::kAngles + 8, 0.0F);
  return std::nullopt;
}

// Tries to put the enemy at a point raised by its own height offset. A result below 1 is not an
// error: the enemy's state is set to 0 and false is returned, so the caller must check the value
// as well as the error.
std::expected<bool, std::string> place_spawned_enemy(Game& game, std::size_t enemy,
                                                     const Vec3& at) {
  EnemyRecord& e = game.enemies.records.at(enemy);
  Exact x;
  const Vec3 point{at[0], x.add(at[1], e.f32_at(foe::kHeightOffset)), at[2]};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  std::expected<std::int32_t, std::string> r =
      enemies::place_enemy(game, point, std::nullopt, enemy);
  if (!r) return std::unexpected(std::move(r.error()));
  if (*r < 1) {
    game.enemies.records[enemy].set_i32(enemy_field::kState, 0);
    return false;
  }
  return true;
}

// Builds groups of three: the first enemy goes a quarter turn to one side, the second to the
// other, and the third stays where it spawned. Walk modes 1, 2 and 4 mark the three places.
StepError walk_out_pair(Game& game, std::size_t index, std::size_t enemy) {
  // Cleared first, so that 0 after the branches below can only mean that the placement failed.
  game.enemies.records.at(enemy).set_i32(foe::kWalkMode, 0);
  const std::uint8_t w = game.items.instances[index].u8_at(gen::kWave);
  if (w >= 2) {
    EnemyRecord& e = game.enemies.records[enemy];
    record::write_vec3(e, foe::kWalkTarget, record::read_vec3(e, enemy_field::kPos));
    e.set_i32(foe::kWalkMode, 4);
  } else {
    std::expected<float, std::string> yaw = wrapped_sum(
        game.items.instances[index].f32_at(gen::kYawOffset), w == 0 ? kHalfPi : -kHalfPi);
    if (!yaw) return std::move(yaw.error());
    std::expected<Mat4, std::string> r = enemy_ai::rotation_matrix(0.0F, *yaw, 0.0F);
    if (!r) return std::move(r.error());
    // Only the third row is needed because the vector being turned has x and y of zero.
    Exact x;
    // (0, 0, 3.5) turned by the rotation: its third row scaled.
    const Vec3 v{x.mul(kWalkOut, (*r)[8]), x.mul(kWalkOut, (*r)[9]), x.mul(kWalkOut, (*r)[10])};
    EnemyRecord& e = game.enemies.records[enemy];
    const Vec3 p = record::read_vec3(e, enemy_field::kPos);
    const Vec3 target{x.add(p[0], v[0]), x.add(p[1], v[1]), x.add(p[2], v[2])};
    if (x.failed) return errors::numeric_domain();
    record::write_vec3(e, foe::kWalkTarget, target);
    std::expected<bool, std::string> placed = place_spawned_enemy(game, enemy, target);
    if (!placed) return std::move(placed.error());
    if (*placed) game.enemies.records[enemy].set_i32(foe::kWalkMode, w == 0 ? 1 : 2);
  }
  EnemyRecord& e = game.enemies.records[enemy];
  // A failed placement leaves without counting, so the same place in the group is tried again once
  // the cooldown has passed.
  if (e.i32_at(foe::kWalkMode) == 0) return std::nullopt;
  // Home was stored before the enemy was placed, so x and z are taken again from the current
  // position; the height keeps its earlier value.
  e.set_f32(enemy_field::kHome, e.f32_at(enemy_field::kPos));
  e.set_f32(enemy_field::kHome + 8, e.f32_at(enemy_field::kPos + 8));
  ItemInstance& g = game.items.instances[index];
  count_spawn(g);
  // The last enemy may leave a group unfinished. With a maximum of 5 the fifth is second in its
  // group, and the wave is set to 3 as if the group were full.
  if (g.u8_at(gen::kSpawned) == static_cast<std::uint8_t>(g.i8_at(gen::kMaximum))) {
    g.set_u8(gen::kWaveState, kWaveComplete);
    g.set_u8(gen::kWave, 3);
  }
  return std::nullopt;
}

// Links the enemies into a two-way list by record index. If 4 spawns and then 9, record 4 gets
// next 9, record 9 gets previous 4 and next -1, and the generator remembers 9 as the tail. The
// tail is an i8 with negatives meaning none, so an index has to stay within 127.
void chain_spawned_enemy(Game& game, std::size_t index, std::size_t enemy) {
  ItemInstance& g = game.items.instances[index];
  const std::int8_t prev = g.i8_at(gen::kLastEnemy);
  if (prev >= 0) {
    game.enemies.records.at(static_cast<std::size_t>(prev))
        .set_i32(foe::kNextInChain, static_cast<std::int32_t>(enemy));
  }
  EnemyRecord& e = game.enemies.records.at(enemy);
  e.set_i32(foe::kPrevInChain, prev >= 0 ? prev : -1);
  e.set_i32(foe::kNextInChain, -1);
  g.set_i8(gen::kLastEnemy, static_cast<std::int8_t>(enemy));
  count_spawn(g);
}

// Sends enemies alternately an eighth of a turn to either side of the heading set by
// face_spawned_enemy: even waves turn by +45 degrees with walk mode 1, odd ones by -45 degrees
// with -1. The parity is read before count_spawn changes it, and it survives the byte wrapping
// from 255 to 0.
StepError turn_spawned_enemy(Game& game, std::size_t index, std::size_t enemy) {
  ItemInstance& g = game.items.instances[index];
  EnemyRecord& e = game.enemies.records.at(enemy);
  const bool odd = (g.u8_at(gen::kWave) & 1) != 0;
  std::expected<float, std::string> yaw =
      wrapped_sum(e.f32_at(enemy_field::kHeading), odd ? -kQuarterPi : kQuarterPi);
  if (!yaw) return std::move(yaw.error());
  e.set_i32(foe::kWalkMode, odd ? -1 : 1);
  e.set_f32(enemy_field::kHeading, *yaw);
  e.set_f32(enemy_field::kPrevHeading, *yaw);
  count_spawn(g);
  return std::nullopt;
}

// Runs the checks from cheap to costly, spawns at most one enemy per call, and then lets the type
// decide the formation. Most exits are plain waits that return success.
StepError update_generator(Game& game, std::size_t index) {
  ItemInstance* g = &game.items.instances[index];
  if (game.extra.mode_950 < 3 || g->i8_at(gen::kVariant) <= 0 || g->i16_at(gen::kEnemyType) == -1) {
    return std::nullopt;
  }
  const std::int8_t type = g->i8_at(gen::kType);
  if (type == kSingle) {
    // This type spawns one enemy in all and ignores the timer, the maximum and the pause. A spawn
    // that yields nothing is tried again on the next update.
    if (g->u8_at(gen::kSpawned) != 0) return std::nullopt;
    std::expected<std::int32_t, std::string> r = spawn(game, index, kSingle, 0);
    if (!r) return std::move(r.error());
    if (*r < 0) return std::nullopt;
    const auto enemy = static_cast<std::size_t>(*r);
    EnemyRecord& e = game.enemies.records.at(enemy);
    e.set_i16(foe::kSpawnMode, 2);
    e.set_i16(foe::kLogic, kSingle);
    if (StepError err = face_spawned_enemy(game, index, enemy)) return err;
    ItemInstance& item = game.items.instances[index];
    item.set_u8(gen::kSpawned, static_cast<std::uint8_t>(item.u8_at(gen::kSpawned) + 1));
    return std::nullopt;
  }
  if (static_cast<std::int32_t>(g->u8_at(gen::kSpawned)) >= g->i8_at(gen::kMaximum) ||
      game.globals.cam_wait != 0 || game.globals.paused != 0) {
    return std::nullopt;
  }
  const std::int16_t timer = g->i16_at(gen::kTimer);
  if (timer > 0) {
    // The update that uses up the timer still returns: 2 ticks left with 3 elapsed stores -1, and
    // the spawn comes on the next call.
    g->set_i16(gen::kTimer, static_cast<std::int16_t>(timer - game.globals.vb_elapsed));
    return std::nullopt;
  }
  const bool in_view = (g->u16_at(item_field::kStatus) & kInView) != 0;
  // A full enemy table holds back just the generators out of view; one in view still tries, and
  // the flag passed to spawn tells the two apart.
  if (g->i8_at(gen::kMaximum) <= 0 || !(in_view || game.enemies.table_full == 0) ||
      game.globals.game_mode == game_mode::kInLevel) {
    return std::nullopt;
  }
  std::expected<float, std::string> d =
      nearest_player_distance(game, items::instance_vec3(*g, gen::kSpawnPoint));
  if (!d) return std::move(d.error());
  // A finished group of three starts over here, before the spawn, so walk_out_pair sees wave 0 for
  // the next enemy.
  if (type == kWalkOutPair && g->u8_at(gen::kWave) > 2) {
    g->set_u8(gen::kWave, static_cast<std::uint8_t>(g->u8_at(gen::kWave) - 3));
    g->set_u8(gen::kWaveState, 0);
  }
  std::expected<std::int32_t, std::string> r = spawn(game, index, type, in_view ? 0 : -1);
  if (!r) return std::move(r.error());
  // The timer has not been set yet, so a spawn that yields nothing is repeated on the next update
  // without a wait.
  if (*r < 0) return std::nullopt;
  const auto enemy = static_cast<std::size_t>(*r);
  // Fetched again because spawn was given the whole game to change.
  g = &game.items.instances[index];
  // Set before the formation code, so an enemy that cannot be placed costs a full wait too.
  if (StepError e = generator_cooldown(*g)) return e;
  game.enemies.records.at(enemy).set_i16(foe::kSpawnMode, 0);
  if (StepError e = face_spawned_enemy(game, index, enemy)) return e;
  switch (type) {
    case kWalkOutPair:
      return walk_out_pair(game, index, enemy);
    case kChain:
      chain_spawned_enemy(game, index, enemy);
      return std::nullopt;
    case kAlternate:
      return turn_spawned_enemy(game, index, enemy);
    default:
      count_spawn(game.items.instances[index]);
      return std::nullopt;
  }
}

}  // namespace zef::core::item_runtime
