/*
 * Keeps level shadows in step with the settings through two systems. update_shadow_light holds a
 * directional light in the world while shadows are on and a level with a usable record is running.
 * update_shadow_casters adds or removes the NotShadowCaster marker on meshes, judging each by its
 * material and its ancestors. It looks at all meshes once after shadows come on, and from then on
 * only at those whose material changed.
 */
#include "zef/client/render/shadow_systems.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zef/client/app/resources.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/render/lights.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::play {

using client::render::AlphaModeKind;
using client::render::GsMaterial;

// Reads three floats, flips x and normalises them: (3, -4, 0) becomes (-0.6, -0.8, 0). A zero
// vector means straight down. The record must be long enough for the reads, which
// wanted_level_record checks first.
engine::Transform shadow_light_transform(const core::ByteRecord& level_record) {
  const engine::Vec3 v(level_record.f32_at(kLevelLightOffset),
                       level_record.f32_at(kLevelLightOffset + 4),
                       level_record.f32_at(kLevelLightOffset + 8));
  const float length2 = glm::dot(v, v);
  const engine::Vec3 dir =
      length2 > 0.0f ? engine::Vec3(-v.x, v.y, v.z) / std::sqrt(length2) : engine::Vec3(0, -1, 0);
  // When the light is almost vertical, the cross product with the Y axis would be close to zero
  // and could not be normalised, so Z takes over.
  const engine::Vec3 up = std::abs(dir.y) < 0.99f ? engine::Vec3(0, 1, 0) : engine::Vec3(0, 0, 1);
  // Look-to: the forward axis (-Z) along dir.
  const engine::Vec3 back = -dir;
  const engine::Vec3 right = glm::normalize(glm::cross(up, back));
  const engine::Vec3 true_up = glm::cross(back, right);
  // The three vectors are the matrix columns. They are unit length, perpendicular and
  // right-handed, as the quaternion conversion requires.
  engine::Mat3 basis(right, true_up, back);
  return engine::Transform::from_rotation(glm::quat_cast(basis));
}

namespace {

// Null means that no shadow light should exist. Otherwise the pointer leads into the PlayState
// resource and is good only while that resource stays in place.
const core::ByteRecord* wanted_level_record(engine::World& world) {
  const client::Settings* settings = world.get_resource<client::Settings>();
  const InLevel* in_level = world.get_resource<InLevel>();
  const PlayState* play = world.get_resource<PlayState>();
  if (settings == nullptr || !settings->shadows || in_level == nullptr || !in_level->value ||
      play == nullptr || play->game.level_record.size() < kLevelLightRecordSize) {
    return nullptr;
  }
  return &play->game.level_record;
}

}  // namespace

void update_shadow_light(engine::World& world) {
  const core::ByteRecord* record = wanted_level_record(world);
  // Gathered first, so that no entity is despawned or changed while the query is being walked.
  std::vector<engine::Entity> lights;
  for (auto [e] : world.query<engine::Entity, engine::With<ShadowLight>>()) lights.push_back(e);
  if (record == nullptr) {
    for (engine::Entity e : lights) world.despawn(e);
    return;
  }
  const engine::Transform wanted = shadow_light_transform(*record);
  // An existing light is reused and rewritten only when its transform differs; a new one is
  // spawned only when there is none.
  if (!lights.empty()) {
    const engine::Transform* current = world.get<engine::Transform>(lights.front());
    if (current == nullptr || !(*current == wanted)) world.insert(lights.front(), wanted);
    return;
  }
  engine::DirectionalLight light;
  light.shadows_enabled = true;
  world.spawn(light, engine::CascadeShadowConfig{}, wanted, engine::GlobalTransform::from(wanted),
              ShadowLight{}, LevelEntity{});
}

// Blended, additive, lightmap-pass and depth-only materials cast nothing. The last test uses
// light_dir[3] as a flag: 0 passes and -1 does not.
bool material_casts(const GsMaterial& m) {
  const bool solid =
      m.alpha_mode.kind == AlphaModeKind::Opaque || m.alpha_mode.kind == AlphaModeKind::Mask;
  return solid && !m.key.additive && !m.key.lightmap_pass && !m.key.depth_only &&
         m.params.light_dir[3] > -0.5f;
}

// Starts at the parent, so the entity's own components do not count. An Effect slot neither
// qualifies nor ends the climb, since an ancestor above it may still qualify.
bool has_caster_ancestor(engine::World& world, engine::Entity entity) {
  const engine::Parent* parent = world.get<engine::Parent>(entity);
  // Parent chains are finite: the hierarchy refuses cycles.
  while (parent != nullptr) {
    const engine::Entity up = parent->get();
    if (world.has<CharacterRoot>(up) || world.has<CritterSlot>(up)) return true;
    if (const Slot* slot = world.get<Slot>(up); slot != nullptr && slot->kind != SlotKind::Effect) {
      return true;
    }
    parent = world.get<engine::Parent>(up);
  }
  return false;
}

void refresh_shadow_caster(engine::World& world, engine::Commands& commands, engine::Entity entity,
                           engine::AssetHandle<GsMaterial> material, bool has_marker) {
  const auto* store = world.get_resource<engine::AssetStore<GsMaterial>>();
  const GsMaterial* value = store != nullptr ? store->get(material) : nullptr;
  // A material that is not in the store counts as not casting, so its mesh gets the marker.
  const bool casts =
      value != nullptr && material_casts(*value) && has_caster_ancestor(world, entity);
  // Commands are issued only when the marker disagrees with the verdict; in the other two cases
  // nothing is queued.
  if (casts && has_marker) commands.entity(entity).remove<engine::NotShadowCaster>();
  if (!casts && !has_marker) commands.entity(entity).insert(engine::NotShadowCaster{});
}

std::string shadow_caster_line(std::size_t changed, std::size_t unmarked, std::size_t total) {
  return fmt::format(
      "shadow casters: changed {}, without not-a-shadow-caster marker {}, total {} (before this "
      "run's commands)",
      changed, unmarked, total);
}

void update_shadow_casters(engine::World& world, engine::Local<bool> full_pass_done) {
  const client::Settings* settings = world.get_resource<client::Settings>();
  if (settings == nullptr || !settings->shadows) {
    *full_pass_done = false;
    return;
  }
  using Material = engine::MeshMaterial3d<GsMaterial>;
  struct Seen {
    engine::Entity entity;
    engine::AssetHandle<GsMaterial> material;
    bool marked;
    bool changed;
  };
  std::vector<Seen> seen;
  for (auto [e, material, marker] : world.query<engine::Entity, engine::Ref<Material>,
                                                engine::Opt<const engine::NotShadowCaster&>>()) {
    seen.push_back({e, material->material, marker != nullptr, material.is_changed()});
  }
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  std::size_t changed = 0;
  std::size_t unmarked = 0;
  for (const Seen& s : seen) {
    // Both counts cover all meshes, including skipped ones, and show the state before the queued
    // commands run.
    changed += s.changed ? 1 : 0;
    unmarked += s.marked ? 0 : 1;
    if (*full_pass_done && !s.changed) continue;
    refresh_shadow_caster(world, commands, s.entity, s.material, s.marked);
  }
  *full_pass_done = true;
  if (std::getenv("ZEF_DEBUG_SHADOWS") != nullptr) {
    std::fprintf(stderr, "%s\n", shadow_caster_line(changed, unmarked, seen.size()).c_str());
  }
  // Applied after the loop, so each mesh is judged against the same unchanged world.
  queue.apply(world);
}

}  // namespace zef::play
