// Ambush spawners (kind 4): once their spot is in view and near the camera
// they release one enemy or critter and disappear.

#include <cmath>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/enemies/spawning.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::item_runtime {

namespace {

using collision::detail::Exact;

// Checks one ambush spawner per call and, once it is due, puts a critter or an enemy in its place.
// update_ambush holds the conditions (game mode, view, distance, opening), and a failed one
// returns with the spawner still there, so a later call can try again. Creature codes with a
// critter type go to the critter spawn first, the rest to release_enemy. Both paths carry the
// spawner's health and link over to the new record and remove the spawner.
constexpr std::size_t kFacingX = 48;
constexpr std::size_t kFacingZ = 56;
constexpr std::size_t kFacing = 48;        // f32 x3
constexpr std::size_t kSpawnPoint = 96;    // f32 x3
constexpr std::size_t kCreature = 240;     // i16
constexpr std::size_t kVariant = 242;      // u8
constexpr std::size_t kGroup = 243;        // u8
constexpr std::size_t kOpenWord = 248;     // i32, bit 0 allowed to open
constexpr std::size_t kHealthBase = 252;   // f32
constexpr std::size_t kSpeed = 256;        // i16, tenths
constexpr std::size_t kLinked = 258;       // i16, -1 none
constexpr std::size_t kLevelHealth = 180;  // level record f32

constexpr std::size_t kCritterHealth = 2904;  // f32
constexpr std::size_t kCritterLink = 2900;    // i32, item + 1
constexpr std::size_t kEnemySpawnMode = 748;  // i16
constexpr std::size_t kEnemySpawnFlag = 744;  // i16
constexpr std::size_t kEnemyBehaviour = 544;  // i32
constexpr std::size_t kEnemyHealth = 788;     // f32
constexpr std::size_t kEnemySpeed = 908;      // f32
constexpr std::size_t kEnemyLink = 920;       // i32, item + 1

constexpr float kReachMargin = 4.0F;
constexpr float kOpenRange = 50.0F;
constexpr std::uint32_t kAttractBit = 0x8000;
constexpr std::uint32_t kAttractSpawnA = 0x8006;
constexpr std::uint32_t kAttractSpawnB = 0x8003;

// The critter type released for a creature code, if a critter.
std::optional<std::size_t> critter_type(std::int16_t code) {
  // link_ambush_items lists the same three codes, so a new critter that should hide in a pickup
  // has to be added in both places.
  switch (code) {
    case 29:
      return 3;
    case 32:
      return 7;
    case 33:
      return 8;
    default:
      return std::nullopt;
  }
}

// Not the same set as the critters: 30 opens but is released as an enemy, and 33 is a critter that
// comes out without opening.
bool opens_first(std::int16_t code) {
  return code == 29 || code == 30 || code == 32;
}

StepError release_enemy(Game& game, std::size_t index) {
  const ItemInstance it = game.items.instances[index];
  const std::int16_t code = it.i16_at(kCreature);
  std::expected<std::int32_t, std::string> r = enemies::spawn_enemy(
      game, 1.0F, items::instance_vec3(it, kSpawnPoint), code, it.u8_at(kVariant),
      items::instance_vec3(it, kFacing), it.u8_at(kGroup), 0, 1);
  if (!r) return std::move(r.error());
  // A negative index is not an error: no enemy was made, so the spawner is kept for another try on
  // a later call.
  if (*r < 0) return std::nullopt;
  EnemyRecord& e = game.enemies.records.at(static_cast<std::size_t>(*r));
  e.set_i16(kEnemySpawnMode, 1);
  e.set_i16(kEnemySpawnFlag, 1);
  // x is the first argument, so the angle is measured from +z: facing (0, 0, 1) gives 0 and (1, 0,
  // 0) gives about 1.571.
  const auto a = libm::atan2f(it.f32_at(kFacingX), it.f32_at(kFacingZ));
  if (!a) return errors::numeric_domain();
  std::expected<float, std::string> yaw = enemy_ai::wrap_angle(*a);
  if (!yaw) return std::move(yaw.error());
  e.set_f32(enemy_field::kHeading, *yaw);
  e.set_f32(enemy_field::kPrevHeading, *yaw);
  e.set_f32(enemy_field::kFacing, *yaw);
  std::expected<Mat4, std::string> m = enemy_ai::rotation_matrix(0.0F, *yaw, 0.0F);
  if (!m) return std::move(m.error());
  for (std::size_t k = 0; k < 12; ++k) e.set_f32(16 + 4 * k, (*m)[k]);
  record::write_vec3(e, enemy_field::kHome, record::read_vec3(e, enemy_field::kPos));

  Exact x;
  const std::uint8_t variant = it.u8_at(kVariant);
  const std::int32_t type = e.i32_at(enemy_field::kType);
  bool skip_health = false;
  // Types 30 and 31 and all nonzero variants do without state 6. Of these, variants 0 to 3 get
  // behaviour 30, so type 31 with variant 5 gets neither. Type 30 has a fixed health of 1000,
  // which the level scaling below must not overwrite.
  if (type == 30 || type == 31 || variant != 0) {
    if (variant <= 3) e.set_i32(kEnemyBehaviour, 30);
    if (type == 30) {
      e.set_f32(kEnemyHealth, 1000.0F);
      skip_health = true;
    }
  } else {
    e.set_i32(enemy_field::kState, 6);
  }
  const float base = it.f32_at(kHealthBase);
  if (!skip_health && base > 0.0F) {
    e.set_f32(kEnemyHealth, x.mul(base, game.level_record.f32_at(kLevelHealth)));
  }
  const std::int16_t speed = it.i16_at(kSpeed);
  if (speed > 0) {
    // The field is in tenths, so 25 becomes 2.5. The value 1 stands for exactly 0, because 0 and
    // below leave the spawned speed alone and can't ask for a standstill.
    e.set_f32(kEnemySpeed, speed == 1 ? 0.0F : x.mul(static_cast<float>(speed), 0.1F));
  }
  if (x.failed) return errors::numeric_domain();
  const std::int16_t link = it.i16_at(kLinked);
  // Stored as item + 1, so item 0 becomes 1 and differs from a zero word.
  if (link >= 0) e.set_i32(kEnemyLink, link + 1);
  remove_item(game, index, false);
  return std::nullopt;
}

}  // namespace

StepError update_ambush(Game& game, std::size_t index) {
  const Globals& g = game.globals;
  ItemInstance& it = game.items.instances[index];
  const std::int16_t code = it.i16_at(kCreature);
  if (code < 0) return std::nullopt;
  // With the attract bit set, only 0x8006 and 0x8003 get through; 0x8001, for example, stops here.
  const bool mode_ok = (g.game_mode & kAttractBit) == 0 || g.game_mode == kAttractSpawnA ||
                       g.game_mode == kAttractSpawnB;
  const bool world_update = g.help == 0 && g.paused == 0;
  if (!mode_ok || !world_update || game.extra.mode_950 == 0 || game.camera.snapshot.valid != 1) {
    return std::nullopt;
  }
  const ViewVolume& view = game.camera.snapshot.volume;
  const Vec3 position = items::instance_position(it);
  Exact x;
  // The margin for the view test grows with the item's reach: a reach of 2 gives 8.
  const float margin = x.mul(kReachMargin, it.f32_at(item_field::kReach));
  if (x.failed) return errors::numeric_domain();
  std::expected<std::int32_t, std::string> side = view_volume_test(view, margin, position);
  if (!side) return std::move(side.error());
  if (*side != view_side::kInside) return std::nullopt;
  if (code == 31 && g.num_virtual_players < 2) return std::nullopt;
  // Elements 15 to 17 of the view volume are the point the distance is measured from; a distance
  // of exactly 50 still passes.
  std::expected<float, std::string> d = distance3({view[15], view[16], view[17]}, position);
  if (!d) return std::move(d.error());
  if (*d > kOpenRange) return std::nullopt;
  if (opens_first(code)) {
    // Opening is spread over several calls. The first one that finds bit 0 of the open word set
    // marks the status, asks for state 1 and returns; later calls see the mark and wait until the
    // timer is down to 0.
    if ((it.i32_at(kOpenWord) & 1) == 0) return std::nullopt;
    if ((it.u16_at(item_field::kStatus) & 0x0001) == 0) {
      it.set_u16(item_field::kStatus, it.u16_at(item_field::kStatus) | 0x0001);
      it.set_u8(item_field::kStateTarget, 1);
      return std::nullopt;
    }
    if (it.i16_at(item_field::kTimer) > 0) return std::nullopt;
  }
  if (const std::optional<std::size_t> type = critter_type(code)) {
    std::expected<std::optional<std::size_t>, std::string> c =
        critters::spawn_child_critter(game, *type, items::instance_matrix(it));
    if (!c) return std::move(c.error());
    // If no critter was made, control falls through to release_enemy below.
    if (*c) {
      // Copied before remove_item, because the health and link are still needed for the critter
      // afterwards.
      const ItemInstance kept = game.items.instances[index];
      remove_item(game, index, false);
      std::optional<CritterInstance>& slot = game.critters.table.at(**c);
      if (slot) {
        const float base = kept.f32_at(kHealthBase);
        if (base > 0.0F) {
          Exact y;
          slot->record.set_f32(kCritterHealth, y.mul(base, game.level_record.f32_at(kLevelHealth)));
          if (y.failed) return errors::numeric_domain();
        }
        const std::int16_t link = kept.i16_at(kLinked);
        if (link >= 0) slot->record.set_i32(kCritterLink, link + 1);
      }
      return std::nullopt;
    }
  }
  return release_enemy(game, index);
}

}  // namespace zef::core::item_runtime
