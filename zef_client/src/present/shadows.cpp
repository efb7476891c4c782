/*
 * Keeps flat shadow meshes in step with the game's enemies and critters. Both sync functions work
 * in two passes: the first updates or despawns existing shadow entities and notes the slots it
 * kept, the second spawns shadows for live slots that have none. Spawns and despawns wait in a
 * command queue applied at the end, so the passes see the world without them. critter_shadow_views
 * prepares the input of the critter pass, while enemies are read straight from their records.
 * Meshes are found by package and object name and hang under a MirrorRoot entity.
 */
#include "zef/client/present/shadows.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "zef/client/present/critter_figures.hpp"
#include "zef/client/present/fades.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

// Enemy record fields.
constexpr std::size_t kEnemyType = 0;
constexpr std::size_t kEnemyPosition = 64;
constexpr std::size_t kEnemyCastsShadow = 200;

// Enemy shadow entry fields.
constexpr std::size_t kShadowState = 0;
constexpr std::size_t kShadowDarkness = 4;
constexpr std::size_t kShadowFlags = 8;
// Three rows of three f32, 12 bytes a row with no padding: row 2, column 1 is at 12 + 24 + 4 = 40,
// and the block ends at 48, where the size byte follows.
constexpr std::size_t kShadowRows = 12;
constexpr std::size_t kShadowSize = 48;
constexpr std::int32_t kShadowFree = 2;
constexpr std::int32_t kShadowShaded = 1;
constexpr std::int32_t kShadowHeld = 3;
constexpr std::uint8_t kShadowHiddenBit = 0x1;

constexpr std::uint64_t kCritterAnchorShadow = 1;

engine::Visibility visibility_of(bool hidden) {
  return hidden ? engine::Visibility::kHidden : engine::Visibility::kInherited;
}

bool finite(const engine::Transform& t) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(t.translation[i]) || !std::isfinite(t.scale[i])) return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(t.rotation[i])) return false;
  }
  return true;
}

// Gives nullptr when the package or the object is missing. The pointer refers into the asset map
// and holds as long as that entry does.
const std::vector<MeshPart>* find_object(const PackageAssetMap& assets, const std::string& package,
                                         const std::string& object) {
  const auto found = assets.packages.find(package);
  if (found == assets.packages.end()) return nullptr;
  const auto parts = found->second.meshes.find(object);
  return parts != found->second.meshes.end() ? &parts->second : nullptr;
}

struct EnemyShadowEntity {
  engine::Entity entity;
  EnemyShadowNode node;
};

}  // namespace

// Size 3 gives "SHADOW3L1".
std::string shadow_object_name(std::uint64_t size) {
  return fmt::format("SHADOW{}L1", size);
}

// Reports the first MirrorRoot and whether it is the sole one. Enemy shadows make do with the
// first; critter shadows are spawned only when there is exactly one.
AnchorLookup find_anchor(engine::World& world) {
  AnchorLookup out;
  std::size_t count = 0;
  for (auto [e] : world.query<engine::Entity, engine::With<MirrorRoot>>()) {
    if (!out.first) out.first = e;
    ++count;
  }
  out.single = count == 1;
  return out;
}

void sync_enemy_shadows(engine::World& world, const EnemyShadowInputs& in,
                        client::render::MaterialStore& materials, MaterialVariants& variants,
                        LookOverrides& looks) {
  const core::Game& game = in.game;
  const auto& records = game.enemies.records;
  const auto& shadows = game.enemies.shadows;
  // The shrink factor applies only while boss_type is negative; otherwise shadows keep their full
  // size.
  const float s = game.globals.boss_type < 0 && game.globals.enemy_shrink != 1.0F
                      ? game.globals.enemy_shrink
                      : 1.0F;

  // Copied out first, so the world can be changed in the loop with no query open on it.
  std::vector<EnemyShadowEntity> existing;
  for (auto [e, node] : world.query<engine::Entity, const EnemyShadowNode&>()) {
    existing.push_back({e, node});
  }
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  std::unordered_set<std::uint64_t> kept;
  for (const auto& [entity, node] : existing) {
    const std::uint64_t i = node.slot;
    // The range tests must come before the record reads. A changed type or size needs another
    // mesh, so the old entity goes; as its slot is not in kept, the second pass can spawn the
    // replacement in the same call.
    if (i >= shadows.size() || i >= records.size() ||
        shadows[i].i32_at(kShadowState) == kShadowFree ||
        records[i].i32_at(kEnemyType) != node.type || shadows[i].u8_at(kShadowSize) != node.size) {
      commands.entity(entity).despawn();
      continue;
    }
    kept.insert(i);
    const core::EnemyShadowRecord& entry = shadows[i];
    const std::int32_t state = entry.i32_at(kShadowState);
    // A held shadow keeps its slot but is left exactly as it was, visibility and transform
    // included.
    if (state == kShadowHeld) continue;
    // Real shadow maps take the place of these meshes, so both are not drawn at once.
    const bool hidden = records[i].u32_at(kEnemyCastsShadow) == 0 ||
                        (entry.u8_at(kShadowFlags) & kShadowHiddenBit) != 0 || in.shadow_maps ||
                        in.switched_off;
    engine::set_visibility(world, entity, visibility_of(hidden));
    // Hidden shadows skip the transform and fade work, and catch up when shown again.
    if (hidden) continue;

    std::array<std::array<float, 3>, 3> rows{};
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) rows[r][c] = entry.f32_at(kShadowRows + 12 * r + 4 * c);
    }
    const std::array<float, 3> position{records[i].f32_at(kEnemyPosition),
                                        records[i].f32_at(kEnemyPosition + 4),
                                        records[i].f32_at(kEnemyPosition + 8)};
    engine::Transform wanted = matrix_to_transform(rows, position);
    wanted.scale *= s;
    const engine::Transform* current = world.get<engine::Transform>(entity);
    // Non-finite values from the record are dropped and the last good transform stays. NaN never
    // equals itself, so without the check it would also be written on each call.
    if (current != nullptr && finite(wanted) && !(*current == wanted)) {
      *world.get_mut<engine::Transform>(entity) = wanted;
    }

    if (state != kShadowShaded) continue;
    const float factor = fade_factor(entry.i32_at(kShadowDarkness));
    if (const auto* children = world.get<engine::Children>(entity)) {
      for (engine::Entity child : *children) {
        // Multiplies into a fade already set for the child: 0.5 there and a factor of 0.5 give
        // 0.25. A child without one starts from 1.
        std::optional<float>& fade = looks.entries[child].fade;
        fade = fade.value_or(1.0F) * factor;
      }
    }
  }

  const AnchorLookup anchor = find_anchor(world);
  // Without an anchor, outdated shadows are still despawned but no new ones appear.
  if (anchor.first) {
    const std::size_t slots = std::min(records.size(), shadows.size());
    for (std::size_t i = 0; i < slots; ++i) {
      // Slots handled in the first pass are skipped, which keeps it to one new shadow per slot.
      if (shadows[i].i32_at(kShadowState) == kShadowFree || kept.contains(i)) continue;
      const std::int32_t type = records[i].i32_at(kEnemyType);
      const auto mapped = in.store.monster_types.find(static_cast<std::uint32_t>(type));
      if (mapped == in.store.monster_types.end()) continue;
      const std::uint8_t size = shadows[i].u8_at(kShadowSize);
      const std::vector<MeshPart>* parts =
          find_object(in.assets, mapped->second.first, shadow_object_name(size));
      if (parts == nullptr) continue;
      // Starts hidden with a default transform; the first pass of a later call places it and
      // decides whether it shows. The slot, type and size stored here are what that pass compares.
      const engine::Entity shadow = commands
                                        .spawn(EnemyShadowNode{i, type, size}, engine::Transform{},
                                               engine::Visibility::kHidden, LevelEntity{})
                                        .set_parent(*anchor.first)
                                        .id();
      spawn_mesh_children(commands, shadow, *parts, [&](client::render::MaterialHandle m) {
        return material_variant(m, kShadowOptions, kShadowParam, materials, variants);
      });
    }
  }
  // Nothing queued above takes effect before this call.
  queue.apply(world);
}

// Gives one view per table slot at the same index, so the index can serve as the shadow's slot
// number. Unused slots keep the default view.
std::vector<CritterShadowView> critter_shadow_views(const core::Game& game) {
  std::vector<CritterShadowView> views(game.critters.table.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    const auto& slot = game.critters.table[i];
    if (!slot) continue;
    CritterShadowView& v = views[i];
    v.empty = false;
    v.type = slot->set_index;
    if (const std::optional<CritterModel> model = model_of(game, *slot)) {
      v.package = model->tree.caption;
    }
    // Only an anchor in this mode sets the flag and position; with the flag unset,
    // sync_critter_shadows removes or withholds the shadow.
    if (slot->anchor && slot->anchor->mode == kCritterAnchorShadow) {
      v.flag = 1;
      v.position = slot->anchor->position;
    }
    v.size = slot->shadow_size;
    v.scale = slot->scales[1];
  }
  return views;
}

void sync_critter_shadows(engine::World& world, const CritterShadowInputs& in,
                          client::render::MaterialStore& materials, MaterialVariants& variants) {
  // One visibility for all critter shadows: hidden while shadow maps are on.
  const engine::Visibility shown = visibility_of(in.shadow_maps);
  std::vector<std::pair<engine::Entity, std::uint64_t>> existing;
  for (auto [e, shadow] : world.query<engine::Entity, const CritterShadow&>()) {
    existing.emplace_back(e, shadow.slot);
  }
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  std::unordered_set<std::uint64_t> kept;
  for (const auto& [entity, i] : existing) {
    // The range test guards the two reads after it, as the table may have shrunk since the shadow
    // was spawned.
    if (i >= in.critters.size() || in.critters[i].empty || (in.critters[i].flag & 1U) == 0) {
      commands.entity(entity).despawn();
      continue;
    }
    const CritterShadowView& v = in.critters[i];
    if (engine::Transform* t = world.get_mut<engine::Transform>(entity)) {
      t->translation = engine::Vec3(v.position[0], v.position[1], v.position[2]);
      // The single scale value is used on all three axes.
      t->scale = engine::Vec3(v.scale);
    }
    engine::set_visibility(world, entity, shown);
    kept.insert(i);
  }

  const AnchorLookup anchor = find_anchor(world);
  if (anchor.single) {
    for (std::size_t i = 0; i < in.critters.size(); ++i) {
      const CritterShadowView& v = in.critters[i];
      if (v.empty || v.flag == 0 || kept.contains(i)) continue;
      std::string package = v.package.value_or(std::string());
      // A package named by the level for this type wins over the critter's own. If neither exists
      // the name stays empty, and a failed lookup skips the slot.
      if (v.type < in.level_packages.size() && in.level_packages[v.type]) {
        package = *in.level_packages[v.type];
      }
      const std::vector<MeshPart>* parts =
          find_object(in.assets, package, shadow_object_name(v.size));
      if (parts == nullptr) continue;
      const engine::Entity shadow = commands
                                        .spawn(CritterShadow{i},
                                               engine::Transform::from_translation(engine::Vec3(
                                                   v.position[0], v.position[1], v.position[2])),
                                               shown, LevelEntity{})
                                        .set_parent(*anchor.first)
                                        .id();
      spawn_mesh_children(commands, shadow, *parts, [&](client::render::MaterialHandle m) {
        return material_variant(m, kShadowOptions, kShadowParam, materials, variants);
      });
    }
  }
  queue.apply(world);
}

}  // namespace zef::play
