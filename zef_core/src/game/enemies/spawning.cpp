/*
 * Puts new enemies into the fixed table of enemy records. spawn_enemy checks whether spawning is
 * allowed, settles type and logic, and takes a free slot or recycles a living enemy. The slot is
 * then filled from the per-type tables, set on the floor and, for a generator, tried in several
 * directions around it until one fits. Refusals come back as negative results and failures as
 * errors; in both cases the kState field decides whether the slot is free again.
 */
#include "zef/core/game/enemies/spawning.hpp"

#include <fmt/format.h>

#include <array>
#include <initializer_list>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/anim_clock.hpp"
#include "zef/core/game/enemies/enemy_damage.hpp"
#include "zef/core/game/enemies/placement.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/setup/setup_models.hpp"

namespace zef::core::enemies {

namespace {

namespace ef = enemy_field;
using collision::detail::Exact;

constexpr std::uint32_t kNoSpawnMode = 0x8007;
constexpr std::int32_t kGhostType = 30;
constexpr std::int32_t kUntouchable = 31;
constexpr std::int32_t kLastRecycleRuled = 27;  // types up to this one respect the recycle level
constexpr std::int32_t kBomberLogic = 18;
constexpr std::int32_t kPatrolLogic = 12;
constexpr std::int32_t kCentredType = 17;
constexpr std::int32_t kTwoWayType = 18;
constexpr std::int32_t kDisabledLoad = 4;
constexpr float kUntouchableLift = 3.0F;
constexpr float kBottomScore = 0.01F;  // 0x3C23D70A: dying or exempt enemies
constexpr float kFarScore = 10000.0F;  // added for enemies out of sight
constexpr float kFloorRadius = 0.1F;
constexpr std::uint32_t kEnemyNodes = 2;
// Bits 0, 4 and 5 are clear, so of the eight directions only straight ahead and 45 degrees to
// either side remain.
constexpr std::uint32_t kBlockedMask = 0xFFCE;
constexpr std::size_t kAwareFactor = 180;  // level record f32
constexpr float kAwareScale = 30.0F;
constexpr float kNoHeading = -999.9F;
constexpr std::size_t kStartClip = 240;  // action_clips entry of START
constexpr float kFxMinHeight = 2.0F;
constexpr std::int32_t kGenFxBase = 0x50;
constexpr float kRoot = 0.707F;

// Local side table words.
constexpr std::size_t kLocalPresent = 0;
constexpr std::size_t kLocalMatrix = 4;
constexpr std::size_t kGroundAttached = 0;

std::uint32_t draw(Game& game) {
  // Advances the shared seed, so adding or dropping a call changes every later random choice. The
  // mask keeps the result non-negative as a signed number.
  return effects::next_seed(game) & 0x7FFF'FFFFU;
}

EnemyRecord& rec(Game& game, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  return game.enemies.records[slot];
}

bool in(std::int32_t t, std::initializer_list<std::int32_t> set) {
  for (const std::int32_t v : set) {
    if (v == t) return true;
  }
  return false;
}

std::int32_t logic_by_variant(std::int32_t variant, std::int32_t otherwise) {
  switch (variant) {
    case 4:
      return 23;
    case 5:
      return 17;
    case 6:
      return 18;
    default:
      return otherwise;
  }
}

bool type_allowed(const Game& game, std::int32_t type, std::int32_t variant) {
  // These two types pass without a loaded model.
  if (type == kGhostType || type == kUntouchable) return true;
  const EnemyLoad& load = game.enemies.load;
  const auto t = static_cast<std::uint32_t>(type);
  // A negative type becomes a huge unsigned number and fails the size test, so it is refused
  // without an index being made from it.
  if (t >= load.model.size() || load.model[t] < 0) return false;
  // A disabled load stops variants up to 3 only; higher variants may still spawn.
  return !(t < load.loaded.size() && load.loaded[t] == kDisabledLoad && variant <= 3);
}

// The slot for a new enemy: a free one, or the recycled victim; -2 when
// recycling is refused.
std::expected<std::int32_t, std::string> choose_slot(Game& game, std::int32_t type,
                                                     std::int16_t recycle_level) {
  const std::size_t n = processed_slots(game);
  float best = 0.0F;
  std::size_t victim = 0;
  std::uint16_t victim_near = 1;
  Exact x;
  for (std::size_t k = 0; k < n; ++k) {
    const EnemyRecord& e = game.enemies.records[k];
    const std::int32_t state = e.i32_at(ef::kState);
    // The first free slot wins at once, whatever scores were gathered before it.
    if (state == enemy_state::kFree) return static_cast<std::int32_t>(k);
    if (e.i32_at(ef::kType) == kUntouchable) continue;
    const float dist = e.f32_at(ef::kTargetDist);
    const std::uint16_t near = e.u16_at(ef::kNear);
    // The highest score is recycled. At distance 50 a dying enemy scores 0.5, one in sight 50 and
    // one out of sight 10050, so distant unseen enemies go first.
    float score = dist;
    if (state == enemy_state::kNoAi || state == enemy_state::kDying ||
        e.u16_at(ef::kBomberExempt) != 0) {
      score = x.mul(dist, kBottomScore);
    } else if (near == 0) {
      score = x.add(dist, kFarScore);
    }
    if (x.failed) return std::unexpected(errors::numeric_domain());
    // A strict comparison, so equal scores keep the lower slot.
    if (score > best) {
      best = score;
      victim = k;
      victim_near = near;
    }
  }
  // Set before the refusals below, so it also records a full table when nothing is spawned.
  game.enemies.table_full = 1;
  // With level 0, a victim whose kNear is 1 is refused, because 0 < 1, and one with 0 is taken. A
  // negative level refuses both.
  if (type >= 0 && type <= kLastRecycleRuled && recycle_level < victim_near) {
    return spawn_result::kNoSlot;
  }
  // A victim kept by a running trigger camera is not taken over.
  if (game.globals.trig_cam_active != 0) return spawn_result::kNoSlot;
  if (StepError err = remove_enemy(game, victim, default_hit_ops())) {
    return std::unexpected(*err);
  }
  EnemyRecord& v = game.enemies.records.at(victim);
  // The old enemy's score and distance must not carry over to the new one.
  v.set_f32(ef::kTargetScore, 1.0F);
  v.set_f32(ef::kTargetDist, 1.0F);
  return static_cast<std::int32_t>(victim);
}

void identity(EnemyRecord& e) {
  for (std::size_t k = 0; k < 16; ++k) {
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix.
    e.set_f32(ef::kMatrix + 4 * k, k % 5 == 0 ? 1.0F : 0.0F);
  }
}

// Steps 7-22 on the chosen slot.
std::expected<std::int32_t, std::string> fill_slot(Game& game, std::size_t slot, float radius,
                                                   const Vec3& point, std::int32_t type,
                                                   std::int32_t variant, const Vec3& direction,
                                                   std::int32_t logic, std::int32_t generator,
                                                   const SpawnOps& ops) {
  // Both table lookups come before the first write, so a type without an entry fails with the
  // record untouched.
  const auto attn = type_entry(game.enemies.tables.attn, type);
  if (!attn) return std::unexpected(attn.error());
  const auto coll = type_entry(game.enemies.tables.coll, type);
  if (!coll) return std::unexpected(coll.error());
  EnemyRecord& e = rec(game, slot);
  e.set_i32(ef::kType, type);
  record::write_vec3(e, ef::kAttnOffset, {0.0F, *attn, 0.0F});
  record::write_vec3(e, ef::kCollOffset, {0.0F, *coll, 0.0F});
  record::write_vec3(e, ef::kAngles, {0.0F, 0.0F, 0.0F});
  // Set early on purpose: spawn_enemy looks for this state to free the slot when a later step
  // returns an error.
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i16(ef::kTouchDelay, 0);
  e.set_f32(ef::kLift, type == kUntouchable ? kUntouchableLift : 0.0F);
  if (StepError err = ops.load_enemy_anim(game, slot, type, variant)) {
    return std::unexpected(*err);
  }
  reset_side_tables(game, slot, variant);
  identity(game.enemies.records[slot]);
  // The side tables are each checked for length, as they need not be as long as the record table.
  if (slot < game.enemies.local.size()) {
    EnemyLocalRecord& l = game.enemies.local[slot];
    l.set_i32(kLocalPresent, 1);
    for (std::size_t k = 0; k < 16; ++k) {
      l.set_f32(kLocalMatrix + 4 * k, k % 5 == 0 ? 1.0F : 0.0F);
    }
  }
  if (slot < game.enemies.ground.size()) {
    game.enemies.ground[slot].set_u32(kGroundAttached, 0);
    game.enemies.ground[slot].set_u32(kGroundAttached + 4, 0);
  }
  if (slot < game.enemies.skins.size()) game.enemies.skins[slot] = SkinDrawEntry{};

  // The health level. Bombers use 1, variants below 4 use their own number, and higher variants
  // use 2.
  const std::int32_t level = logic == kBomberLogic ? 1 : (variant < 4 ? variant : 2);
  const auto health = spawn_health(game, type, level);
  if (!health) return std::unexpected(health.error());
  if (StepError err = sync_points(game, slot)) return std::unexpected(*err);
  const auto floor = collision::floor_below(game.collision.world, game.globals.world_bottom,
                                            kFloorRadius, point, kEnemyNodes);
  if (!floor) return std::unexpected(floor.error());
  EnemyRecord& r = game.enemies.records[slot];
  // Only x and z come from the requested point; the height is that of the floor found below it.
  record::write_vec3(r, ef::kPos, {point[0], floor->height, point[2]});
  // Must be stored before init_enemy, which reads the record's health to work out the fight value.
  r.set_f32(ef::kHealth, *health);
  if (StepError err = init_enemy(game, slot, *health, logic)) return std::unexpected(*err);
  EnemyRecord& f = game.enemies.records[slot];
  // init_enemy has just derived a variant from the health, so for this type the level has to be
  // written after it.
  if (type == kGhostType) f.set_u16(ef::kVariant, static_cast<std::uint16_t>(level));
  Exact x;
  // Added after the floor height is set: type 31 on a floor at 10 ends up at 13.
  f.set_f32(ef::kPos + 4, x.add(f.f32_at(ef::kPos + 4), f.f32_at(ef::kLift)));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (StepError err = attach_ground(game, slot)) return std::unexpected(*err);
  if (StepError err = sync_points(game, slot)) return std::unexpected(*err);
  // Read only after the ground and point updates, so it takes the height they leave, lift
  // included.
  game.enemies.records[slot].set_f32(ef::kGroundY, game.enemies.records[slot].f32_at(ef::kPos + 4));
  if (slot < game.enemy_anims.size() && game.enemy_anims[slot]) {
    const auto played = enemy_ai::play_enemy_clip(game, slot, 0, 2);
    if (!played) return std::unexpected(played.error());
  }
  game.enemies.records[slot].set_i32(ef::kGenerator, generator);
  // Without a generator there is nothing to stand clear of, so the enemy stays on the point and
  // place_enemy is not called.
  if (generator == 0 || type == kGhostType) {
    game.enemies.records[slot].set_f32(ef::kSpawnYaw, 0.0F);
    return finish_spawn(game, slot, type, variant, point);
  }

  // The count must be a power of two, since the search below wraps with count - 1 as a mask. Eight
  // covers every 45 degrees, two gives front and back, one gives the front alone.
  std::uint32_t count = 8;
  std::uint32_t blocked = 0;
  if (type == kTwoWayType) {
    count = 2;
  } else if (in(type, {1, 4, 5, 7, 8, 10, 11, 14, 15, 19, 24, 25})) {
    blocked = kBlockedMask;
  }
  if (logic == kPatrolLogic) count = 1;
  const EnemyRecord& g = game.enemies.records[slot];
  const float y = x.add(point[1], g.f32_at(ef::kCollOffset + 4));
  // Adding both radii puts the new enemy's edge at the generator's edge. Type 17 gets no offset,
  // so for it the directions differ in yaw alone.
  const float d = type == kCentredType ? 0.0F : x.add(radius, g.f32_at(ef::kRadius));
  const Vec3 offset{x.mul(d, direction[0]), 0.0F, x.mul(d, direction[2])};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // A random start keeps enemies from favouring one side. A draw of 13 with 8 directions starts at
  // 5 and goes 5, 6, 7, 0 to 4; with kBlockedMask only 5, 0 and 4 are tried.
  const std::uint32_t start = draw(game) & (count - 1U) & 0x7FFF'FFFFU;
  std::uint32_t k = start;
  do {
    if (((blocked >> k) & 1U) == 0) {
      const auto turned = rotate_spawn_offset(offset, static_cast<std::int32_t>(k));
      if (!turned) return std::unexpected(turned.error());
      // Stored before place_enemy is called, so the yaw matches the direction being tried.
      game.enemies.records[slot].set_f32(ef::kSpawnYaw, turned->second);
      const auto placed = ops.place_enemy(game, {point[0], y, point[2]}, turned->first, slot);
      if (!placed) return std::unexpected(placed.error());
      if (*placed > 0) return finish_spawn(game, slot, type, variant, point);
    }
    k = (k + 1U) & (count - 1U);
  } while (k != start);
  // No direction fitted. This is a normal refusal and not an error, so the slot has to be freed
  // here.
  game.enemies.records[slot].set_i32(ef::kState, enemy_state::kFree);
  return spawn_result::kNoSpot;
}

}  // namespace

// Chooses the logic number from type, variant and the requested logic q. For many types q is kept
// unless it is 0; some types have one fixed logic, and those above 33 take q as it is.
std::int32_t choose_logic(Game& game, std::int32_t type, std::int32_t variant, std::int32_t q) {
  if (type > 33) return q;
  if (in(type, {0, 3, 6, 9, 12, 15, 18, 21, 22})) {
    if (q == 2 || q == 4) return q;
    // The number is thrown away, but the seed moves on. Removing the call would shift every random
    // choice that follows.
    draw(game);
    return 2;
  }
  if (in(type, {2, 7, 14, 17, 24})) {
    if (q != 0) return q;
    // With q 0, type 7 gets logic 30 for variant 3, 17 for variant 5 and the fallback 7 for
    // variant 2.
    return variant == 3 ? 30 : logic_by_variant(variant, 7);
  }
  if (in(type, {23, 26, 28})) return q;
  if (type == 27) return 31;
  if (type == 29) return 19;
  if (type == 30) return 3;
  if (type == 31) return 27;
  if (q != 0) return q;
  return logic_by_variant(variant, 7);
}

std::expected<std::int32_t, std::string> spawn_enemy(
    Game& game, float spawn_radius, const Vec3& point, std::int32_t type, std::int32_t variant,
    const Vec3& direction, std::int32_t requested_logic, std::int32_t generator,
    std::int16_t recycle_level, const SpawnOps& ops) {
  if (game.globals.game_mode == kNoSpawnMode) return spawn_result::kNoSpawnMode;
  // Stopped time holds back generator spawns only. A dying boss holds back all spawns on a level
  // that has a boss.
  if ((generator != 0 && game.extra.stop_time != 0) ||
      (game.globals.boss_type >= 0 && game.extra.boss_is_dying != 0)) {
    return spawn_result::kBlocked;
  }
  std::int32_t logic = choose_logic(game, type, variant, requested_logic);
  if (type == -2 || type == -3) {
    // Types -2 and -3 stand for a random pick from four table entries. Type, variant and logic are
    // all replaced, so the logic chosen above is dropped.
    const std::size_t i = draw(game) & 3U;
    const EnemyTables& t = game.enemies.tables;
    const auto& types = type == -2 ? t.cathedral_rand_enemy : t.hell_rand_enemy;
    const auto& logics = type == -2 ? t.cathedral_rand_ai : t.hell_rand_ai;
    variant = type == -2 ? 2 : 3;
    if (i >= types.size() || i >= logics.size()) return spawn_result::kBadType;
    type = types[i];
    logic = logics[i];
  }
  // Must follow the random pick, to test the real type, and precede choose_slot, which may remove
  // a living enemy to make room.
  if (!type_allowed(game, type, variant)) return spawn_result::kBadType;
  const auto chosen = choose_slot(game, type, recycle_level);
  // Passes on both an error and a negative refusal unchanged.
  if (!chosen || *chosen < 0) return chosen;
  const auto slot = static_cast<std::size_t>(*chosen);
  auto r =
      fill_slot(game, slot, spawn_radius, point, type, variant, direction, logic, generator, ops);
  // A spawn that fails half way leaves no half-made enemy behind.
  if (!r && game.enemies.records[slot].i32_at(ef::kState) == enemy_state::kActive) {
    game.enemies.records[slot].set_i32(ef::kState, enemy_state::kFree);
  }
  return r;
}

// Sets up a record whose type and health are already stored. The first lookups run before anything
// is written; the speed, fight, armor and damage lookups come later and can fail with the record
// partly filled.
StepError init_enemy(Game& game, std::size_t slot, float health, std::int32_t logic) {
  const std::int32_t t = rec(game, slot).i32_at(ef::kType);
  const EnemyTables& tables = game.enemies.tables;
  const auto h = type_entry(tables.height, t);
  if (!h) return h.error();
  const auto w = type_entry(tables.width, t);
  if (!w) return w.error();
  Exact x;
  const float aware = x.mul(mod::level_f32(game, kAwareFactor), kAwareScale);
  if (x.failed) return errors::numeric_domain();
  const auto v = variant_from_health(game, t, health);
  if (!v) return v.error();
  EnemyRecord& e = game.enemies.records[slot];
  // Raw byte offsets of 32-bit words. These resets run before the named fields are set, so that
  // the values below are not wiped.
  for (const std::size_t at :
       std::to_array<std::size_t>({504, 224, 540, 544, 672, 684, 880, 740, 692, 696, 700, 704,
                                   708, 624, 628, 632, 636, 644, 676, 912, 916, 820, 816, 828,
                                   824, 832, 796, 792, 920, 924, 712, 716, 720, 724, 728})) {
    e.set_u32(at, 0);
  }
  for (const std::size_t at : std::to_array<std::size_t>({844, 840, 664, 668, 932, 500}))
    e.set_i32(at, -1);
  // The width matters: 736 gets -1 and its neighbour 738 gets 0, so a 32-bit write at 736 would
  // spill into the other field.
  for (const std::size_t at : std::to_array<std::size_t>({650, 648, 736})) e.set_i16(at, -1);
  for (const std::size_t at : std::to_array<std::size_t>({530, 660, 662, 738, 536, 812, 810, 754}))
    e.set_i16(at, 0);
  e.set_f32(ef::kAwareRange, aware);
  e.set_f32(ef::kTargetScore, 1.0F);
  e.set_f32(ef::kTargetDist, 1.0F);
  // Holds half the table height, so the limit of 2 in finish_spawn means a full height above 4.
  e.set_f32(ef::kHeight, x.mul(*h, 0.5F));
  if (x.failed) return errors::numeric_domain();
  e.set_f32(ef::kRadius, *w);
  e.set_f32(ef::kThrowRate, 1.0F);
  e.set_u16(ef::kVariant, *v);
  e.set_f32(ef::kHeadingCache + 8, kNoHeading);
  e.set_u16(ef::kVisible, 1);
  e.set_u16(ef::kNear, 1);
  // Logic 1 becomes 0 and 10 becomes 7; other values from 0 to 31 are kept. Negative or larger
  // ones, such as -1, fall back to the type's own logic.
  std::int32_t l = 0;
  if (logic == 1) {
    l = 0;
  } else if (logic == 10) {
    l = 7;
  } else if (static_cast<std::uint32_t>(logic) < 32) {
    l = logic;
  } else {
    const auto own = type_entry(tables.logic_num, t);
    if (!own) return own.error();
    l = *own;
  }
  // All three are equal, so the first update sees no change of logic; that is why init_logic_state
  // is called directly afterwards.
  for (const std::size_t at : {ef::kLogic, ef::kNextLogic, ef::kPrevLogic}) {
    e.set_u16(at, static_cast<std::uint16_t>(l));
  }
  init_logic_state(game, slot);
  const auto speed = type_entry(tables.speed, t);
  if (!speed) return speed.error();
  EnemyRecord& f = game.enemies.records[slot];
  // Stored as a reciprocal: a speed of 4 becomes 0.25.
  f.set_f32(ef::kInvSpeed, x.div(1.0F, *speed));
  if (x.failed) return errors::numeric_domain();
  const auto fight = enemy_fight(game, f.f32_at(ef::kHealth), t);
  if (!fight) return fight.error();
  f.set_f32(ef::kFight, *fight);
  const auto armor = type_entry(tables.armor, t);
  if (!armor) return armor.error();
  f.set_f32(ef::kArmor, *armor);
  const auto damage = type_entry(tables.damage_type, t);
  if (!damage) return damage.error();
  f.set_i32(ef::kDamageType, *damage);
  const auto armor_type = type_entry(tables.armor_type, t);
  if (!armor_type) return armor_type.error();
  f.set_i32(ef::kArmorType, *armor_type);
  return std::nullopt;
}

std::expected<std::int32_t, std::string> finish_spawn(Game& game, std::size_t slot,
                                                      std::int32_t type, std::int32_t variant,
                                                      const Vec3& point) {
  // Done again after fill_slot, because the placing step in between may have changed the position.
  if (StepError err = attach_ground(game, slot)) return std::unexpected(*err);
  if (StepError err = sync_points(game, slot)) return std::unexpected(*err);
  EnemyRecord& e = rec(game, slot);
  e.set_i32(ef::kAction, enemy_action::kStart);
  const std::uint32_t clip = e.u32_at(kStartClip);
  // Larger values are skipped and the spawn carries on without a start clip. The cast keeps 16
  // bits, so 0xFFFF is passed as -1.
  if (clip <= 0xFFFFU) {
    if (StepError err = setup::start_enemy_anim(game, slot, static_cast<std::int16_t>(clip))) {
      return std::unexpected(*err);
    }
  }
  const auto& genfx = game.enemies.load.genfx;
  const auto t = static_cast<std::uint32_t>(type);
  if (game.enemies.records[slot].f32_at(ef::kHeight) > kFxMinHeight && t < genfx.size() &&
      genfx[t] != 0 && variant >= 1 && variant <= 3) {
    // Variants 1 to 3 give headers 0x51 to 0x53.
    const auto h = static_cast<std::size_t>(kGenFxBase | variant);
    const auto& headers = game.effects.tables.headers;
    if (h < headers.size() && headers[h]) {
      const EffectHeader header = *headers[h];
      const auto fx = effects::alloc_effect(game, 0.0F, effect_source::Header{.header = h},
                                            static_cast<std::int16_t>(header.frames),
                                            static_cast<std::int16_t>(header.timing), point, 0);
      if (!fx) return std::unexpected(fx.error());
      // A negative index means no effect was allocated; the enemy is spawned all the same.
      if (*fx >= 0) {
        game.effects.records.at(static_cast<std::size_t>(*fx))
            .set_i32(effect_field::kHeader, static_cast<std::int32_t>(h));
      }
    }
  }
  return static_cast<std::int32_t>(slot);
}

// Turns the offset about the vertical axis and returns the matching yaw. For (0, 0, 5), direction
// 1 gives (0, 0, -5) and yaw pi, 3 gives (5, 0, 0) and pi/2, and 4 gives about (3.54, 0, 3.54) and
// pi/4. Direction 0 or an unknown k leaves the offset alone with yaw 0.
std::expected<std::pair<Vec3, float>, std::string> rotate_spawn_offset(const Vec3& offset,
                                                                       std::int32_t k) {
  const float x0 = offset[0];
  const float z0 = offset[2];
  Exact x;
  // Sine and cosine of 45 degrees are the same number, so one factor serves every diagonal.
  const auto c = [&x](float v) { return x.mul(v, kRoot); };
  float xr = x0;
  float zr = z0;
  std::uint32_t yaw = 0;
  switch (k) {
    case 1:
      xr = -x0;
      zr = -z0;
      yaw = 0x4049'0FDBU;
      break;
    case 2:
      xr = -z0;
      zr = x0;
      yaw = 0xBFC9'0FDBU;
      break;
    case 3:
      xr = z0;
      zr = -x0;
      yaw = 0x3FC9'0FDBU;
      break;
    case 4:
      xr = x.add(c(z0), c(x0));
      zr = x.add(c(-x0), c(z0));
      yaw = 0x3F49'0FDBU;
      break;
    case 5:
      xr = x.add(c(-z0), c(x0));
      zr = x.add(c(x0), c(z0));
      yaw = 0xBF49'0FDBU;
      break;
    case 6:
      xr = x.add(c(z0), c(-x0));
      zr = x.add(c(-x0), c(-z0));
      yaw = 0x4016'CBE5U;
      break;
    case 7:
      xr = x.add(c(-z0), c(-x0));
      zr = x.add(c(x0), c(-z0));
      yaw = 0xC016'CBE5U;
      break;
    default:
      break;
  }
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return std::pair{Vec3{xr, offset[1], zr}, bits_float(yaw)};
}

}  // namespace zef::core::enemies
