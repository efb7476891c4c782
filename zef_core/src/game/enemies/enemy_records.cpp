/*
 * Holds the per-slot work on enemy records: health and fight values scaled by type and level, the
 * starting state for each logic number, and the matrices that tie an enemy to the ground object it
 * stands on. Tables indexed by type are read through one bounds-checked lookup, and console
 * arithmetic that fails comes back as an error instead of a number. The side tables run parallel
 * to the records and are sized from them, so the records must be in place first. attach_ground
 * stores a matrix relative to the ground and follow_ground turns it back into a world matrix
 * later, which carries the enemy along when the object has moved.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core {

namespace enemy_ai {

}  // namespace enemy_ai

namespace enemies {

namespace {

namespace ef = enemy_field;

constexpr std::size_t kHealthFactor = 172;  // level record f32
constexpr std::size_t kFightFactor = 188;   // level record f32
constexpr float kThird = 0.333F;
constexpr float kTwoThirds = 0.667F;
constexpr std::int32_t kGhostType = 30;
constexpr std::int32_t kFullHealthTypes = 28;              // this type and up spawn at full health
constexpr float kViewAllRound = bits_float(0x404A'2DD0U);  // pi + 1 degree
constexpr float kFarDistance = 100000.0F;
constexpr float kTallHeight = 4.0F;
constexpr std::int32_t kReaimPeriod = 8;
constexpr std::int32_t kTargetResetB = 4;
constexpr std::int32_t kPlayerInPlay = 1;
constexpr std::size_t kMatrixFloats = 16;
constexpr std::size_t kPresent = 0;       // enemy_local: i32 bit 0
constexpr std::size_t kLocalMatrix = 4;   // enemy_local: 16 f32
constexpr std::size_t kAttached = 0;      // enemy_ground: u64
constexpr std::size_t kGroundObject = 8;  // enemy_ground: u64
constexpr std::size_t kShadowOpacity = 4;
constexpr std::size_t kShadowOpaque = 8;
constexpr std::size_t kShadowBasis = 12;  // 9 f32
constexpr std::size_t kShadowLevel = 48;

template <class T>
std::expected<T, std::string> entry_of(const std::vector<T>& table, std::int32_t type) {
  // The sign is tested before the cast, since a negative type would turn into a huge index.
  if (type < 0 || static_cast<std::size_t>(type) >= table.size())
    return std::unexpected(fmt::format("enemy type {} table", type));
  return table[static_cast<std::size_t>(type)];
}

// level factor 172 x enemy_health[type].
std::expected<float, std::string> full_health(const Game& game, std::int32_t type) {
  const std::expected<float, std::string> h = entry_of(game.enemies.tables.health, type);
  if (!h) return h;
  const ps2fpu::Result full = ps2fpu::mul(mod::level_f32(game, kHealthFactor), *h);
  if (!full) return std::unexpected(errors::numeric_domain());
  return *full;
}

using effects::next_seed;

// Clearing the top bit keeps the draw from going negative, so a remainder taken from it is never
// below zero: draw % 10 lies in 0 to 9.
std::int32_t draw(Game& game) {
  return static_cast<std::int32_t>(next_seed(game) & 0x7FFF'FFFFU);
}

// One field write of the logic-state initialisation.
struct Write {
  std::size_t offset;
  enum Kind : std::uint8_t { kI32, kI16, kF32 } kind;
  std::int32_t value;
  float real = 0.0F;
};

// Takes elements 0-2, 4-6 and 8-10, leaving out the fourth element of each group and the last
// group of four.
Mat3 orientation(const Mat4& m) {
  return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

void write_matrix(EnemyRecord& e, const Mat4& m) {
  for (std::size_t k = 0; k < kMatrixFloats; ++k) e.set_f32(ef::kMatrix + 4 * k, m[k]);
}

}  // namespace

std::expected<float, std::string> type_entry(const std::vector<float>& table, std::int32_t type) {
  return entry_of(table, type);
}

std::expected<std::int32_t, std::string> type_entry(const std::vector<std::int32_t>& table,
                                                    std::int32_t type) {
  return entry_of(table, type);
}

// Throws away whatever the side tables held and gives each one entry per record. Shadows need the
// extra pass because their first word must start as kNoShadow, not as the record's default.
void size_side_tables(Game& game) {
  const std::size_t n = game.enemies.records.size();
  EnemyState& s = game.enemies;
  s.local.assign(n, EnemyLocalRecord{});
  s.ground.assign(n, EnemyGroundRecord{});
  s.shadows.assign(n, EnemyShadowRecord{});
  for (EnemyShadowRecord& shadow : s.shadows) shadow.set_i32(0, kNoShadow);
  s.alpha.assign(n, kOpaque);
  s.fade.assign(n, EnemyFadeRecord{});
  s.skins.assign(n, SkinDrawEntry{});
  game.enemy_anims.assign(n, std::nullopt);
}

// The ghost type gets its raw table value, without the level factor. Types from 28 up get full
// health, and the rest get level times a third of it: with full health 300, level 2 gives 300 x
// 0.333 x 2 = 199.8.
std::expected<float, std::string> spawn_health(const Game& game, std::int32_t type,
                                               std::int32_t level) {
  const std::expected<float, std::string> h = entry_of(game.enemies.tables.health, type);
  if (!h || type == kGhostType) return h;
  const std::expected<float, std::string> full = full_health(game, type);
  // The lookup above has already refused negative types, so the unsigned comparison only separates
  // types below 28 from the others.
  if (!full || static_cast<std::uint32_t>(type) >= kFullHealthTypes) return full;
  collision::detail::Exact x;
  const float v = x.mul(static_cast<float>(level), x.mul(*full, kThird));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return v;
}

// Sorts health into thirds of full health, with strict comparisons. For full health 300 the bounds
// are 200.1 and 99.9, so 250 gives 3, 150 gives 2, 50 gives 1, and zero or less gives 0. The same
// factor of 0.333 is used for spawn health, so an enemy spawned at level 2 with 199.8 comes out as
// variant 2.
std::expected<std::uint16_t, std::string> variant_from_health(const Game& game, std::int32_t type,
                                                              float health) {
  const std::expected<float, std::string> full = full_health(game, type);
  if (!full) return std::unexpected(full.error());
  collision::detail::Exact x;
  const float high = x.mul(*full, kTwoThirds);
  const float low = x.mul(*full, kThird);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (health > high) return std::uint16_t{3};
  if (health > low) return std::uint16_t{2};
  return static_cast<std::uint16_t>(health > 0.0F ? 1 : 0);
}

// Fight strength drops as health passes the same two bounds. If level factor times table value is
// 60 and full health is 300, health 250 keeps 60, 150 gives 60 x 0.667 = 40.02 and 50 gives 60 x
// 0.333 = 19.98.
std::expected<float, std::string> enemy_fight(const Game& game, float health, std::int32_t type) {
  const std::expected<float, std::string> base = entry_of(game.enemies.tables.fight, type);
  if (!base) return base;
  collision::detail::Exact x;
  const float f = x.mul(mod::level_f32(game, kFightFactor), *base);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // Full health is worked out before the ghost test, so a failure here is returned for the ghost
  // type too, although its result does not depend on health.
  const std::expected<float, std::string> full = full_health(game, type);
  if (!full) return full;
  const float high = x.mul(*full, kTwoThirds);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (type == kGhostType || health > high) return f;
  const float low = x.mul(*full, kThird);
  const float v = health > low ? x.mul(f, kTwoThirds) : x.mul(f, kThird);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return v;
}

// Integer division drops the fraction: levels 3 and 4 average to 3. With nobody in play the answer
// is 1, which also avoids dividing by zero.
std::int32_t average_player_level(const Game& game) {
  std::int32_t sum = 0;
  std::int32_t n = 0;
  for (const PlayerRecord& p : game.players) {
    if (p.i32_at(player_field::kPlayState) != kPlayerInPlay) continue;
    sum += p.i32_at(player_field::kLevel);
    ++n;
  }
  return n == 0 ? 1 : sum / n;
}

// The logic number must already be in the record, since it selects the fields to set. Field writes
// are queued during the switch and applied together afterwards, in the order they were added.
// Random draws happen at once, and logics that draw in the switch use one more than the others, so
// moving or adding a draw shifts the random sequence for everything that follows.
void init_logic_state(Game& game, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot " + std::to_string(slot));
  const std::uint16_t logic = game.enemies.records[slot].u16_at(ef::kLogic);
  std::vector<Write> writes = {{ef::kViewAngle, Write::kF32, 0, kViewAllRound},
                               {ef::kLogicFlags, Write::kI32, 0}};
  const auto i32 = [&](std::size_t at, std::int32_t v) { writes.push_back({at, Write::kI32, v}); };
  const auto i16 = [&](std::size_t at, std::int32_t v) { writes.push_back({at, Write::kI16, v}); };
  // The probe counter is cleared only on request, so logics that pass false keep whatever the
  // record had there.
  const auto side_and_steps = [&](std::int32_t side, bool probes) {
    i32(ef::kSide, side);
    i16(ef::kAvoidStep, 0);
    if (probes) i16(ef::kBlockedProbes, 0);
  };
  std::int32_t flags = 0;
  switch (logic) {
    case 0:
    case 27:
      side_and_steps(1, false);
      break;
    case 2:
    case 4:
      i32(ef::kSwitchCount, 0);
      flags = 1;
      break;
    case 3:
      side_and_steps(1, false);
      i32(ef::kLogicC, 0);
      i32(ef::kLogicD, -1);
      i32(ef::kLogicB, 0);
      break;
    case 5:
    case 6:
      flags = 1;
      break;
    case 7:
    case 10:
    case 13:
    case 20:
      side_and_steps(0, true);
      break;
    case 8:
      side_and_steps(0, true);
      // Three neighbouring words are set: two integers, 0 and -1, then a float of 100000.
      i32(ef::kLogic8Words, 0);
      i32(ef::kLogic8Words + 4, -1);
      writes.push_back({ef::kLogic8Words + 8, Write::kF32, 0, kFarDistance});
      break;
    case 9:
      i32(ef::kActionRequest, 0);
      flags = 5;
      break;
    case 11:
      flags = 7;
      break;
    case 12:
      // Integer zero has the same bits as 0.0F, so this also clears the words if they are read as
      // floats.
      for (std::size_t k = 0; k < 3; ++k) i32(ef::kLogic12Vector + 4 * k, 0);
      side_and_steps(0, true);
      break;
    case 14:
      side_and_steps(0, true);
      i32(ef::kLogicC, 0);
      break;
    case 16:
    case 17:
    case 23:
    case 26:
      i32(ef::kLogicB, draw(game) % 10);
      i32(ef::kLogicC, 0);
      break;
    case 21:
    case 24:
      i32(ef::kLogicC, 0);
      break;
    case 28:
    case 29:
    case 31:
      i32(ef::kLogicB, draw(game) % 30);
      i32(ef::kLogicC, 0);
      i32(ef::kLogicD, 0);
      break;
    case 30:
      side_and_steps(1, false);
      // The remainder is 0 to 59, so the stored value lies between 60 and 119.
      i32(ef::kLogicC, draw(game) % 60 + 60);
      break;
    default:
      break;
  }
  const std::int32_t average = average_player_level(game);
  EnemyRecord& e = game.enemies.records[slot];
  for (const Write& w : writes) {
    switch (w.kind) {
      case Write::kI32:
        e.set_i32(w.offset, w.value);
        break;
      case Write::kI16:
        e.set_i16(w.offset, static_cast<std::int16_t>(w.value));
        break;
      case Write::kF32:
        e.set_f32(w.offset, w.real);
        break;
    }
  }
  // The flags are merged after the queued writes have run; done earlier, the queued zero for this
  // field would wipe them out.
  e.set_i32(ef::kLogicFlags, e.i32_at(ef::kLogicFlags) | flags);
  e.set_i32(ef::kLogicTimer, 0);
  e.set_i32(ef::kBlockTimer, 0);
  e.set_i32(ef::kTargetWord, -1);
  e.set_i32(ef::kTargetResetA, 0);
  e.set_i32(ef::kTargetResetB, kTargetResetB);
  e.set_i16(ef::kSinceHit, 0);
  e.set_i32(ef::kAvgLevel, average);
  e.set_i32(ef::kReaimPeriod, kReaimPeriod);
  // A start between 0 and 7, below the period of 8, spreads enemies set up together so that they
  // don't all reach the period at the same moment.
  e.set_i32(ef::kReaimCount, static_cast<std::int32_t>(next_seed(game) & 7U));
}

// Puts one slot's shadow, alpha and fade back to their starting values; the ground and local
// matrix entries are left alone. Each table is checked separately, so a slot beyond a shorter
// table is skipped there. The level is held to 1 to 3, so 0 is stored as 1 and 5 as 3.
void reset_side_tables(Game& game, std::size_t slot, std::int32_t level) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot " + std::to_string(slot));
  EnemyState& s = game.enemies;
  const std::int32_t clamped = std::clamp(level, 1, 3);
  if (slot < s.shadows.size()) {
    EnemyShadowRecord& shadow = s.shadows[slot];
    const std::int32_t type = s.records[slot].i32_at(ef::kType);
    const bool none = type == 0 || type == 21 || type == 30 || type == 31;
    shadow.set_i32(0, none ? kNoShadow : 0);
    shadow.set_i32(kShadowOpacity, 0);
    shadow.set_i32(kShadowOpaque, 0);
    for (std::size_t k = 0; k < 9; ++k)
      shadow.set_f32(kShadowBasis + 4 * k, collision::kIdentity3[k]);
    shadow.set_i32(kShadowLevel, clamped);
  }
  if (slot < s.alpha.size()) s.alpha[slot] = kOpaque;
  if (slot < s.fade.size()) s.fade[slot] = EnemyFadeRecord{};
}

Mat4 read_matrix(const std::vector<EnemyRecord>& enemies, std::size_t slot) {
  ZEF_ASSERT(slot < enemies.size(), "enemy slot " + std::to_string(slot));
  Mat4 m{};
  for (std::size_t k = 0; k < kMatrixFloats; ++k) m[k] = enemies[slot].f32_at(ef::kMatrix + 4 * k);
  return m;
}

// Recomputes the collision and attention points from the record's position, its stored offsets and
// the rotation part of its matrix. It has to run again whenever the matrix changes. If the second
// point fails, the first has already been written.
StepError sync_points(Game& game, std::size_t slot) {
  const Mat4 m = read_matrix(game.enemies.records, slot);
  EnemyRecord& e = game.enemies.records[slot];
  const Vec3 at = record::read_vec3(e, ef::kPos);
  const auto flags = e.u32_at(ef::kPointFlags);
  const std::pair<std::size_t, std::size_t> points[] = {{ef::kCollOffset, ef::kCollPos},
                                                        {ef::kAttnOffset, ef::kAttnPos}};
  for (const auto& [offset, out] : points) {
    std::expected<Vec3, std::string> p =
        player_collision::offset_point(at, record::read_vec3(e, offset), flags, orientation(m));
    if (!p) return std::move(p.error());
    record::write_vec3(e, out, *p);
  }
  return std::nullopt;
}

namespace {

// The slot's ground object, when it stands on one.
std::optional<std::size_t> ground_object(const Game& game, std::size_t slot) {
  if (slot >= game.enemies.ground.size()) return std::nullopt;
  const EnemyGroundRecord& g = game.enemies.ground[slot];
  // The 64-bit word is read as two halves, and either one being nonzero counts as attached.
  if (g.u32_at(kAttached) == 0 && g.u32_at(kAttached + 4) == 0) return std::nullopt;
  // The shift binds tighter than the OR, so the second half lands in the upper 32 bits: halves 5
  // and 0 give object 5.
  const std::uint64_t object =
      std::uint64_t{g.u32_at(kGroundObject)} | std::uint64_t{g.u32_at(kGroundObject + 4)} << 32;
  return static_cast<std::size_t>(object);
}

}  // namespace

// Saves where the enemy stands relative to its ground object, or the result of relative_transform
// with no object. Call it after the enemy has moved: follow_ground rebuilds the record's matrix
// from this copy, so a move that isn't saved here is overwritten next time. A slot outside the
// local table saves nothing and still succeeds.
StepError attach_ground(Game& game, std::size_t slot) {
  const Mat4 m = read_matrix(game.enemies.records, slot);
  Mat4 local{};
  if (const std::optional<std::size_t> object = ground_object(game, slot)) {
    const collision::Outcome<Mat4> l = collision::to_object_local(game.collision.world, m, object);
    if (!l) return std::string(l.error());
    local = *l;
  } else {
    std::expected<Mat4, std::string> l = doplayers::relative_transform(m, std::nullopt);
    if (!l) return std::move(l.error());
    local = *l;
  }
  if (slot < game.enemies.local.size()) {
    EnemyLocalRecord& entry = game.enemies.local[slot];
    entry.set_i32(kPresent, 1);
    for (std::size_t k = 0; k < kMatrixFloats; ++k) entry.set_f32(kLocalMatrix + 4 * k, local[k]);
  }
  return std::nullopt;
}

// Without a saved local matrix the record's own matrix is passed through relative_transform
// instead. With one but no ground object, the saved matrix is used as the world matrix unchanged.
StepError follow_ground(Game& game, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot " + std::to_string(slot));
  Mat4 world{};
  if (slot < game.enemies.local.size() && (game.enemies.local[slot].i32_at(kPresent) & 1) != 0) {
    const EnemyLocalRecord& entry = game.enemies.local[slot];
    for (std::size_t k = 0; k < kMatrixFloats; ++k) world[k] = entry.f32_at(kLocalMatrix + 4 * k);
    if (const std::optional<std::size_t> object = ground_object(game, slot)) {
      const collision::Outcome<Mat4> w =
          collision::object_world_matrix(game.collision.world, world, object);
      if (!w) return std::string(w.error());
      world = *w;
    }
  } else {
    std::expected<Mat4, std::string> w =
        doplayers::relative_transform(read_matrix(game.enemies.records, slot), std::nullopt);
    if (!w) return std::move(w.error());
    world = *w;
  }
  write_matrix(game.enemies.records[slot], world);
  // The points are derived from the matrix just written, so this must come after it.
  return sync_points(game, slot);
}

std::optional<Vec3> hit_point_if_tall(const std::optional<Vec3>& hit,
                                      const std::vector<EnemyRecord>& enemies, std::size_t slot) {
  ZEF_ASSERT(slot < enemies.size(), "enemy slot " + std::to_string(slot));
  // The limit itself counts as tall: a height of exactly 4 keeps the hit point.
  if (enemies[slot].f32_at(ef::kHeight) >= kTallHeight) return hit;
  return std::nullopt;
}

}  // namespace enemies

}  // namespace zef::core
