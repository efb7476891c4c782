// Effects hitting critters: an area around the effect's point inside its
// forward cone, or a strike along the effect's path this tick, with the
// boss stuns of the quest.

#include "hits_common.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/critters/attack_sweeps.hpp"
#include "zef/core/game/critters/hit_memory.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/sound/sound.hpp"

namespace zef::core::critter_hits {

using namespace detail;

namespace {

// Effect record fields.
constexpr std::size_t kEffectFlags = 100;  // u32
constexpr std::size_t kHoldWord = 108;     // f32
constexpr std::size_t kTravel = 128;       // f32 x 3
constexpr std::size_t kCone = 156;         // f32
constexpr std::size_t kDamageFlags = 180;  // u32
constexpr std::size_t kSpark = 190;        // i16
constexpr std::size_t kHits = 196;         // u16
constexpr std::size_t kSerial = 234;       // i16
// With this bit an area effect stops before it looks at a critter, while a strike still finds and
// remembers its target but does no damage.
constexpr std::uint32_t kHarmless = 0x400;
// A critter of the boss kind is still remembered as hit, but takes no damage.
constexpr std::uint32_t kSparesBosses = 0x800;

constexpr std::int32_t kBossKind = 4;
constexpr std::int32_t kEffectSource = 2;
constexpr std::int32_t kStrikeMode = 1;
// A cone at or below this value turns the direction test off.
constexpr float kAllAround = -1.0F;
constexpr float kHarmlessHold = std::bit_cast<float>(0x3D88'8889U);  // 0.0667
constexpr std::size_t kZoneRadius = 44;                              // NODE f32

// Boss stuns while the quest item is in play.
constexpr std::int32_t kStunFrames = 1200;
constexpr std::int32_t kDazeFrames = 1800;
constexpr std::int32_t kLongDazeFrames = 18000;
constexpr std::int32_t kStunSpark = 90;
constexpr float kStunSparkValue = 28.0F;
constexpr float kStunSparkRise = 6.0F;
constexpr std::int32_t kLegendHit = 3;

// Whether a target at `at` lies within `reach` of the point, inside the
// cone; `push` gets the horizontal unit direction and the height difference.
std::expected<bool, std::string> in_area(const Vec3& at, const EffectHit& hit, float reach,
                                         float cone, Vec3& push) {
  Exact x;
  Vec3 d = sub(x, at, hit.point);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // The height difference is saved before the normalizing, which works on `d` in place, and goes
  // into the push unscaled.
  const float dy = d[1];
  // The length is horizontal, so height never rules a target out: one 3 units away and 50 above is
  // still within a limit of 4.
  const std::expected<float, std::string> length = item_collision::normalize_xz(d);
  if (!length) return std::unexpected(length.error());
  const float limit = x.add(hit.radius, reach);
  const float along = x.add(x.mul(d[0], hit.dir_x), x.mul(d[2], hit.dir_z));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  push = {d[0], dy, d[2]};
  // For a unit direction `along` is the cosine of the angle to the target. A cone of 0.5 keeps
  // targets up to 60 degrees off the direction and drops one at 90, where it is 0. `push` is
  // filled in even when the answer is no, so callers use it only on true.
  return *length <= limit && (cone <= kAllAround || along >= cone);
}

std::expected<EffectStrike, std::string> area(Game& game, const EffectHit& hit,
                                              const AttackOps& ops) {
  // A copy, so the flags, serial and spark read below stay the same while damage is dealt. The hit
  // count has to go to the live record instead.
  const EffectSlot fx = effect_record(game, static_cast<std::int32_t>(hit.effect));
  const std::uint32_t flags = fx.u32_at(kEffectFlags);
  // Written as a negated comparison so that a NaN radius is turned away along with zero and
  // negative ones.
  if (!(hit.radius > 0.0F) || (flags & kHarmless) != 0 || game.critters.table.empty()) {
    return EffectStrike{};
  }
  const std::int16_t serial = fx.i16_at(kSerial);
  const float cone = fx.f32_at(kCone);
  for (std::size_t i = 0; i < game.critters.table.size(); ++i) {
    // Empty slots are skipped, as are critters that already ignore this effect's serial, so an
    // effect that lasts several ticks need not hit the same critter each time.
    if (!game.critters.table[i] || ignores_attacker(game, i, serial)) continue;
    std::optional<Vec3> push;
    if ((critters::read_type_u32(game, i, tf::kFlags) & tf::kSpheresFirst) != 0) {
      const std::size_t zones = critters::get_live_critter(game, i).node_list.size();
      // Zones are tried in list order and the first one in the area wins, even if a later one is
      // nearer.
      for (std::size_t z = 0; z < zones && !push; ++z) {
        const CritterRecord& r = critters::live_record(game, i);
        const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * z;
        // A zone without a node, or one whose damage has reached its health, such as 40 of 40,
        // cannot be hit.
        if (critters::get_live_critter(game, i).node_list[z].has_node == 0 ||
            r.f32_at(block + cf::kBlockDamage) >= r.f32_at(block + cf::kBlockHealth)) {
          continue;
        }
        Vec3 dir{};
        const std::expected<bool, std::string> in =
            in_area(zone_position(r, z), hit, zone_node(game, i, z).f32_at(kZoneRadius), cone, dir);
        if (!in) return std::unexpected(in.error());
        if (*in) {
          critters::live_record(game, i).set_i16(cf::kHitBlock, static_cast<std::int16_t>(z));
          push = dir;
        }
      }
      // Clears the zone left by an earlier hit, since what follows can only be a hit on the whole
      // body.
      if (!push) critters::live_record(game, i).set_i16(cf::kHitBlock, -1);
    }
    // Also the second chance for a critter with zones: its centre and type radius can be in the
    // area when no zone is.
    if (!push) {
      Vec3 dir{};
      const std::expected<bool, std::string> in =
          in_area(record::read_vec3(critters::live_record(game, i), cf::kCentre), hit,
                  critters::read_type_f32(game, i, tf::kRadius), cone, dir);
      if (!in) return std::unexpected(in.error());
      if (*in) push = dir;
    }
    if (!push) continue;
    // Comes before the boss test, so a spared boss is remembered too and is skipped while that
    // memory lasts.
    if (StepError e = remember_attacker(game, i, hit.memory, serial)) {
      return std::unexpected(std::move(*e));
    }
    if ((flags & kSparesBosses) != 0 && critters::get_kind(game, i) == kBossKind) continue;
    EffectSlot& record = effect_record(game, static_cast<std::int32_t>(hit.effect));
    record.set_u16(kHits, static_cast<std::uint16_t>(record.u16_at(kHits) + 1));
    const std::expected<std::int32_t, std::string> r =
        damage_critter(game, hit.amount, i, hit.attacker, fx.u32_at(kDamageFlags), std::nullopt,
                       *push, kEffectSource, ops);
    if (!r) return std::unexpected(r.error());
    // The spark needs both a damage result that is not negative and a spark number; -1 means none.
    if (const std::int16_t spark = fx.i16_at(kSpark); *r >= 0 && spark >= 0) {
      const Vec3 at = record::read_vec3(critters::live_record(game, i), cf::kRaisedPoint);
      const std::expected<std::int32_t, std::string> e = ops.start_effect(game, 0.0F, spark, at, 0);
      if (!e) return std::unexpected(e.error());
    }
  }
  // The loop does not stop at the first critter, and the result is the same empty one whether it
  // hit several or none.
  return EffectStrike{};
}

StepError stun_boss(Game& game, std::size_t critter, const Vec3& point, const AttackOps& ops) {
  Globals& g = game.globals;
  // Only states 2 and 3 allow a stun. Types 34 and 36 move the state on to 4, so the next strike
  // does not stun again; type 38 leaves it, so a further strike restarts the timer.
  if (g.quest_item_state == 2 || g.quest_item_state == 3) {
    CritterRecord& r = critters::live_record(game, critter);
    switch (g.boss_type) {
      case 34:
        r.set_i16(cf::kBlink, kStunFrames);
        g.quest_item_state = 4;
        break;
      case 36: {
        r.set_i16(cf::kNoTargetTimer, kDazeFrames);
        const std::size_t node = critters::get_live_critter(game, critter).attach_node;
        const std::expected<Mat4, std::string> w =
            node_world_matrix(game, critter, node, std::nullopt);
        if (!w) return w.error();
        Exact x;
        Vec3 at = translation(*w);
        at[1] = x.add(at[1], kStunSparkRise);
        if (x.failed) return errors::numeric_domain();
        std::int32_t slot = -1;
        const auto& headers = game.effects.tables.headers;
        // The spark is optional: with no such header the daze and the new state still take effect.
        if (static_cast<std::size_t>(kStunSpark) < headers.size() && headers[kStunSpark]) {
          const EffectHeader h = *headers[kStunSpark];
          const std::expected<std::int32_t, std::string> e = ops.alloc_effect(
              game, kStunSparkValue, effect_source::Header{.header = kStunSpark},
              static_cast<std::int16_t>(h.frames), static_cast<std::int16_t>(h.timing), at, 0);
          if (!e) return e.error();
          slot = *e;
          if (slot >= 0) effect_record(game, slot).set_i32(effect_field::kHeader, kStunSpark);
        }
        g.quest_item_state = 4;
        break;
      }
      case 38:
        r.set_i16(cf::kNoTargetTimer, static_cast<std::int16_t>(kLongDazeFrames));
        break;
      default:
        break;
    }
    // Plays in states 2 and 3 for every boss type, including those with no stun above.
    if (StepError e = ops.play_legend_sound(game, kLegendHit, sound::request_at(point))) return e;
  }
  // A separate step for type 35 that makes no sound. The state 4 set above cannot match it.
  if (g.quest_item_state == 5 && g.boss_type == 35) g.quest_item_state = 6;
  return std::nullopt;
}

std::expected<EffectStrike, std::string> strike(Game& game, const EffectHit& hit,
                                                const AttackOps& ops) {
  const EffectSlot fx = effect_record(game, static_cast<std::int32_t>(hit.effect));
  const std::int16_t serial = fx.i16_at(kSerial);
  // Yields at most one critter for the path from the effect's start to its point this tick.
  const std::expected<std::optional<CritterStrike>, std::string> struck =
      attack_critters(game, hit.radius, hit.start, hit.point, kStrikeMode, serial, std::nullopt);
  if (!struck) return std::unexpected(struck.error());
  if (!*struck) return EffectStrike{};
  const std::size_t critter = (*struck)->critter;
  const Vec3 point = (*struck)->point;
  if (StepError e = remember_attacker(game, critter, hit.memory, serial)) {
    return std::unexpected(std::move(*e));
  }
  const bool boss = critters::get_kind(game, critter) == kBossKind;
  // A boss stops even a piercing effect.
  const bool pierce = hit.pierce && !boss;
  const std::uint32_t flags = fx.u32_at(kEffectFlags);
  if ((flags & kHarmless) != 0 || ((flags & kSparesBosses) != 0 && boss)) {
    Exact x;
    // What is left of the hold decides the code when no damage is done. With a hold of 1.0 and a
    // time value of 0.5 the rest is 0.5, so the code is -1 unless the effect pierces; with 0.05
    // left it is 0.
    const float v = x.sub(fx.f32_at(kHoldWord), hit.time_value);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    return EffectStrike{.code = v > kHarmlessHold && !pierce ? -1 : 0, .point = std::nullopt};
  }
  EffectSlot& record = effect_record(game, static_cast<std::int32_t>(hit.effect));
  record.set_u16(kHits, static_cast<std::uint16_t>(record.u16_at(kHits) + 1));
  // The push follows the effect's travel and has unit length, so a faster effect does not push
  // harder through this vector.
  Vec3 push = record::read_vec3(fx, kTravel);
  if (const collision::Outcome<float> n = collision::normalize_vector(push); !n) {
    return std::unexpected("unsupported collision path: " + std::string(n.error()));
  }
  const std::expected<std::int32_t, std::string> r =
      damage_critter(game, hit.amount, critter, hit.attacker, fx.u32_at(kDamageFlags), point, push,
                     kEffectSource, ops);
  if (!r) return std::unexpected(r.error());
  if (StepError e = stun_boss(game, critter, point, ops)) return std::unexpected(std::move(*e));
  // A piercing hit returns the same result as a miss, although the damage is done.
  if (pierce) return EffectStrike{};
  return EffectStrike{.code = *r > 0 ? 3 : 2, .point = point};
}

}  // namespace

// Chooses by `hit.area` between all critters around the point and the one struck along the path.
// The effect index must lie inside the effect records.
std::expected<EffectStrike, std::string> effect_hits_critters(Game& game, const EffectHit& hit,
                                                              const AttackOps& ops) {
  ZEF_ASSERT(hit.effect < game.effects.records.size(), "effect " + std::to_string(hit.effect));
  return hit.area ? area(game, hit, ops) : strike(game, hit, ops);
}

}  // namespace zef::core::critter_hits
