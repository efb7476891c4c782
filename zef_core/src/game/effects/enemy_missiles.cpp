// An enemy's shot: its missile row by attack variant, the aim (straight or
// lobbed), the cone ahead of the enemy, the launch point by enemy type, the
// launch tests, the missile and its launch sound.

#include <bit>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/missiles.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::effects {

namespace {

using Exact = collision::detail::Exact;

// Enemy record fields.
constexpr std::size_t kForward = 48;  // f32 x3
constexpr std::size_t kMissileFlags = 216;
constexpr std::size_t kVariant = 804;  // u16

// Row words and level record fields.
constexpr std::size_t kRowDamage = 1;
constexpr std::size_t kRowSpeed = 2;
constexpr std::size_t kRowRadius = 3;
constexpr std::size_t kRowGravity = 8;
constexpr std::size_t kLevelSpeed = 196;
constexpr std::size_t kLevelSpread = 200;

constexpr std::int32_t kStraightType = 27;
// This is about the cosine of 45 degrees, so with unit vectors the target must lie within 45
// degrees to either side of the enemy's facing.
constexpr float kCone = 0.707F;
constexpr Vec3 kRed = {2.0F, 0.0F, 0.0F};
constexpr float kLightRadius = 5.0F;

// The defaults describe the plain straight shot in row 2, which variant_of returns for any number
// it doesn't list.
struct Variant {
  bool arc = false;
  bool flag = false;  // the variant flag
  std::size_t row = 2;
  float height = -3.5F;
  bool red_light = false;
};

Variant variant_of(std::uint16_t v) {
  if (v == 16 || v == 23) return {.arc = true, .flag = true, .row = 0};
  if (v == 17 || v == 26) {
    return {.arc = true, .row = 1, .height = -5.5F, .red_light = true};
  }
  return {};
}

std::string domain(std::source_location where = std::source_location::current()) {
  return errors::numeric_domain(where);
}

float row_f32(const MissileRow& row, std::size_t word) {
  return std::bit_cast<float>(row[word]);
}

// The start point by enemy type (before the 3 x aim step) and the extra flags.
struct Start {
  Vec3 point{};
  std::uint32_t extra = 0;
  std::uint32_t launch = 0;
};

// Most types raise the base point and leave x and z alone. Failures gather in the shared
// calculator and are tested by the caller, not here.
Start start_point(std::int32_t type, const Variant& v, const Vec3& base, const Vec3& aim,
                  Exact& c) {
  // The common lift: 2.5 for lobbed shots and none for straight ones.
  const float b = v.arc ? 2.5F : 0.0F;
  Start s{.point = base};
  float& y = s.point[1];
  switch (type) {
    case 4:
      y = c.add(base[1], v.flag ? 1.5F : b);
      break;
    case 7:
    case 24:
      y = c.add(base[1], v.arc ? 2.5F : 1.5F);
      break;
    case 13:
      y = c.add(base[1], v.flag ? 1.0F : b);
      break;
    case 14:
      y = c.add(base[1], v.arc && v.flag ? 1.5F : (v.arc ? 2.5F : 1.0F));
      break;
    case 17:
      s.point[0] = c.add(base[0], c.mul(2.0F, aim[0]));
      s.point[2] = c.add(base[2], c.mul(2.0F, aim[2]));
      y = c.add(base[1], 2.0F);
      break;
    // Row 1 starts 2.5 units behind the base, against the aim, and row 2 gets the common lift. Row
    // 0 starts at the base itself.
    case 23:
      if (v.row == 1) {
        s.point[0] = c.add(base[0], c.mul(-2.5F, aim[0]));
        s.point[2] = c.add(base[2], c.mul(-2.5F, aim[2]));
      } else if (v.row == 2) {
        y = c.add(base[1], b);
      }
      break;
    case kStraightType:
      s.launch = launch_flag::kStraight;
      s.extra = 0x800'0000;
      break;
    default:
      y = c.add(base[1], b);
      break;
  }
  return s;
}

// Row 1 is silent and row 0 has one sound for all enemies. For row 2 the enemy type decides, and
// type 2 has a sound that depends on the current world.
StepError launch_sound(Game& game, const Variant& v, std::int32_t type, const Vec3& base) {
  if (v.row == 1) return std::nullopt;
  if (v.row == 0) return sound::play_at(game, 48, base, 127, 126);
  if (type != 2) return sound::play_at(game, 50, base, 127, 126);
  std::int32_t handle = 0x260027;
  switch (game.globals.cur_world) {
    case 3:
      handle = 0x270032;
      break;
    case 4:
      handle = 0x280000;
      break;
    case 6:
      handle = 0x38001f;
      break;
    default:
      break;
  }
  return sound::play_at(game, handle, base, 127, 50);
}

}  // namespace

StepError launch_enemy_missile(Game& game, std::size_t enemy, const Vec3& target,
                               const Vec3& base) {
  ZEF_ASSERT(enemy < game.enemies.records.size(), "enemy index");
  const EnemyRecord& e = game.enemies.records[enemy];
  const Variant v = variant_of(e.u16_at(kVariant));
  const std::int32_t type = e.i32_at(enemy_field::kType);
  const std::vector<MissileRow>& rows = game.effects.tables.enemy_missiles;
  // Each type owns three consecutive rows, so type 4 with row 1 reads row 13. A negative type goes
  // through unsigned here and is refused by the test below before any row is read.
  const std::size_t index = 3 * static_cast<std::size_t>(static_cast<std::uint32_t>(type)) + v.row;
  if (type < 0 || index >= rows.size()) return "EnemyMissileInfo type " + std::to_string(type);
  const MissileRow& row = rows[index];

  const auto& names = game.enemies.type_names;
  const auto named = std::ranges::find(names, type, &std::pair<std::int32_t, std::string>::first);
  // An unnamed type or a missing model ends the launch quietly, with no shot and no sound.
  // find_enemy_missile_models must have run beforehand, or no enemy can shoot.
  if (named == names.end()) return std::nullopt;
  const std::string model = named->second + "_" + game.effects.tables.enemy_missile_names[v.row];
  if (!game.enemies.missile_models.contains({type, model})) return std::nullopt;

  // The calculator remembers a failure, so one test can cover several steps.
  Exact c;
  const float speed = c.mul(game.level_record.f32_at(kLevelSpeed), row_f32(row, kRowSpeed));
  const float inverse = c.recip(speed);
  if (c.failed) return domain();
  auto aimed = vec3_sub(target, base);
  if (!aimed) return aimed.error();
  Vec3 aim = *aimed;
  if (v.arc) {
    const auto r = rand_float(game, 5.0F);
    if (!r) return r.error();
    // The draw is shifted by 2.5 and scaled by the level's spread: for row 0, a draw of 4.0 with
    // spread 2 gives -3.5 + 1.5 x 2 = -0.5. Straight shots make no draw here.
    const float h = c.add(v.height, c.mul(c.sub(*r, 2.5F), game.level_record.f32_at(kLevelSpread)));
    if (c.failed) return domain();
    const auto up = aim_ballistic(aim, speed, inverse, row_f32(row, kRowGravity), h);
    if (!up) return up.error();
  } else if (auto n = collision::normalize_vector(aim); !n) {
    return "unsupported collision path: " + std::string(n.error());
  }
  // A downward aim is levelled without being rescaled: (0.6, -0.8, 0) becomes (0.6, 0, 0), so the
  // step of three aims below covers 1.8 units.
  if (aim[1] < 0.0F) aim[1] = 0.0F;

  // The cone test works on a flattened copy because the missile still needs the vertical part of
  // the aim.
  Vec3 flat = aim;
  if (auto n = item_collision::normalize_xz(flat); !n) return n.error();
  const auto cone = dot_xz(flat, record::read_vec3(e, kForward));
  if (!cone) return cone.error();
  if (*cone < kCone) return std::nullopt;

  const Start s = start_point(type, v, base, aim, c);
  Vec3 front{};
  for (std::size_t k = 0; k < 3; ++k) front[k] = c.add(s.point[k], c.mul(3.0F, aim[k]));
  if (c.failed) return domain();

  const float radius = row_f32(row, kRowRadius);
  // Both tests cover the stretch from the start point to the launch point, so a missile can't
  // appear beyond a wall or item that stands close to the enemy. A hit cancels the shot without an
  // error.
  const auto wall = missile_wall_test(game, radius, s.point, front);
  if (!wall) return wall.error();
  if (*wall) return std::nullopt;
  const auto item = missile_item_test(game, radius, s.point, front, false, -1);
  if (!item) return item.error();
  if (*item) return std::nullopt;

  const float shrink = game.globals.enemy_shrink;
  float damage = row_f32(row, kRowDamage);
  // Damage is halved for any shrink below 1, however small: 20 becomes 10 at 0.4 as well as at
  // 0.9. The missile's scale, in contrast, follows the shrink value itself.
  if (shrink < 1.0F) damage = c.mul(damage, 0.5F);
  if (c.failed) return domain();
  std::uint32_t flags = e.u32_at(kMissileFlags) | s.launch;
  if (v.flag) flags |= 0x2'0000;
  if (!v.arc) flags |= 0x4'0000;
  const auto slot =
      start_missile(game, speed, damage, 0, front, aim, flags, row, 0, s.extra,
                    effect_source::EnemyMissile{.t = static_cast<std::int32_t>(v.row),
                                                .kind = static_cast<std::uint8_t>(type)});
  if (!slot) return slot.error();
  // A negative slot means no missile was started, so there is no record to adjust. The launch
  // sound is played in either case.
  if (*slot >= 0) {
    const auto at = static_cast<std::size_t>(*slot);
    if (shrink < 1.0F) game.effects.nodes[at].scale = shrink;
    if (v.red_light) set_effect_light(game.effects.records, at, kLightRadius, kRed);
  }
  return launch_sound(game, v, type, base);
}

// Rebuilds both lists from nothing, so it can be called again after the enemy tables or models
// change. The missile names must be loaded first, because the keys join type name and missile name
// with an underscore, just as launch_enemy_missile does.
void find_enemy_missile_models(Game& game) {
  EnemyState& e = game.enemies;
  e.type_names.clear();
  e.missile_models.clear();
  for (const EnemyTableEntry& entry : e.tables.entries)
    e.type_names.emplace_back(entry.id, entry.name);
  for (const auto& [type, name] : e.type_names) {
    for (const std::string& suffix : game.effects.tables.enemy_missile_names) {
      TreeKey key{type, name + "_" + suffix};
      if (game.enemy_models.tree_index.contains(key)) e.missile_models.insert(std::move(key));
    }
  }
}

}  // namespace zef::core::effects
