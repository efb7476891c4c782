/*
 * Draws the game's weapon streaks as one blended mesh. Effect slots are copied into plain sources,
 * filtered down to the quads that should show, and written into the mesh of a single entity. The
 * first update that finds the texture and a mirror root only creates that entity, hidden and
 * empty; later updates refill it, or hide it when there are no quads.
 */
#include "zef/client/scene/weapon_streaks.hpp"

#include <algorithm>
#include <optional>

#include "zef/client/render/gs_material.hpp"
#include "zef/client/scene/entity_assets.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/quad_mesh.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using client::render::GsMaterial;

constexpr const char* kStreakPackage = "WEAPONS";
constexpr const char* kStreakTexture = "WEP_STREAK";
constexpr float kConsoleUnit = 128.0F;

bool has_streak(const StreakSource& s) {
  // The negated comparison also rejects a NaN end time, which a plain "<= 0" test would let
  // through.
  if (!(s.end_time > 0.0F) || s.free || (s.flags & 1U) == 0) return false;
  // A quad whose twelve coordinates are all zero counts as no streak; one nonzero value is enough
  // to keep it.
  for (const auto& corner : s.quad.corners) {
    for (float v : corner) {
      if (v != 0.0F) return true;  // a NaN is not 0
    }
  }
  return false;
}

// Depth writes are off so that a blended quad doesn't block what is drawn behind it later.
GsMaterial streak_material(engine::ImageHandle texture,
                           std::shared_ptr<engine::gpu::Buffer> lights) {
  GsMaterial m;
  m.params.tint = {1, 1, 1, 1};
  m.params.options = {1, 0, 0, 0};
  m.lights = std::move(lights);
  m.base_texture = texture;
  m.alpha_mode.kind = client::render::AlphaModeKind::Blend;
  m.key.no_depth_write = true;
  m.key.sort_nearer = true;
  return m;
}

}  // namespace

std::vector<StreakSource> streak_sources(const core::Game& game) {
  const core::EffectState& fx = game.effects;
  // The smallest of the three sizes bounds the loop, so neither nodes nor records can be indexed
  // past its end.
  const std::size_t used = std::min({fx.used_slots, fx.nodes.size(), fx.records.size()});
  std::vector<StreakSource> sources(used);
  for (std::size_t i = 0; i < used; ++i) {
    const core::EffectNode& node = fx.nodes[i];
    StreakSource& s = sources[i];
    s.end_time = fx.records[i].f32_at(core::effect_field::kEndTime);
    s.free = node.kind == core::kFreeEffectNode;
    // Only the low byte is kept; the filter needs just bit 0 of it.
    s.flags = static_cast<std::uint8_t>(node.streak);
    for (std::size_t c = 0; c < 4; ++c) {
      // The twelve floats are stored corner by corner: corner 2 takes elements 6, 7 and 8.
      for (std::size_t k = 0; k < 3; ++k) s.quad.corners[c][k] = node.streak_corners[3 * c + k];
    }
    s.quad.colour = node.streak_colour;
    s.quad.alpha = node.streak_alpha;
  }
  return sources;
}

std::vector<StreakQuad> collect_streak_quads(std::span<const StreakSource> sources) {
  std::vector<StreakQuad> quads;
  for (const StreakSource& s : sources) {
    if (has_streak(s)) quads.push_back(s.quad);
  }
  return quads;
}

engine::MeshAsset streak_mesh(std::span<const StreakQuad> quads) {
  QuadMesh mesh(quads.size());
  for (const StreakQuad& quad : quads) {
    // Bits 16 to 23 of the colour come first. For 0x804020 the result is 1.0, 0.5 and 0.25, since
    // 128 maps to 1. A byte of 255 gives about 1.99, so values above 1 are normal here.
    mesh.add(quad.corners, {static_cast<float>((quad.colour >> 16) & 0xFFU) / kConsoleUnit,
                            static_cast<float>((quad.colour >> 8) & 0xFFU) / kConsoleUnit,
                            static_cast<float>(quad.colour & 0xFFU) / kConsoleUnit,
                            static_cast<float>(quad.alpha) / kConsoleUnit});
  }
  return std::move(mesh).finish();
}

void update_weapon_streaks(engine::World& world, std::span<const StreakQuad> quads,
                           StreakStores stores) {
  std::optional<engine::Entity> streak;
  for (auto [e] : world.query<engine::Entity, engine::With<StreakMesh>>()) {
    streak = e;
    break;
  }
  if (!streak) {
    // A missing package, texture or root ends the call without creating anything, and the next
    // call looks again.
    const auto package = stores.assets.packages.find(kStreakPackage);
    if (package == stores.assets.packages.end()) return;
    const auto texture = package->second.images_by_name.find(kStreakTexture);
    if (texture == package->second.images_by_name.end()) return;
    std::optional<engine::Entity> root;
    for (auto [e] : world.query<engine::Entity, engine::With<MirrorRoot>>()) {
      root = e;
      break;
    }
    if (!root) return;
    // Assets are added only after all lookups have succeeded, so the early returns leave no unused
    // ones in the stores.
    const auto material = stores.materials.add(streak_material(texture->second, stores.lights));
    const engine::MeshHandle mesh = stores.meshes.add(engine::MeshAsset{});
    const engine::Entity e = world.spawn(
        StreakMesh{}, engine::Mesh3d{mesh}, engine::MeshMaterial3d<GsMaterial>{material},
        engine::Transform{}, engine::Visibility::kHidden,
        engine::VisibilityClass::of<engine::Mesh3d>(), LevelEntity{}, engine::NoFrustumCulling{});
    own_mesh(world, e, mesh);
    own_material(world, e, material);
    engine::hierarchy::set_parent(world, e, *root);
    // The quads passed to this call are not drawn; the mesh gets its contents from the next call
    // on.
    return;
  }
  const engine::Visibility wanted =
      quads.empty() ? engine::Visibility::kHidden : engine::Visibility::kInherited;
  engine::update_visibility(world, *streak, wanted);
  // The old geometry stays in the mesh, but the entity is hidden by now.
  if (quads.empty()) return;
  const engine::Mesh3d* mesh = world.get<engine::Mesh3d>(*streak);
  if (mesh == nullptr) return;
  engine::MeshAsset* asset = stores.meshes.get_mut(mesh->mesh);
  if (asset == nullptr) return;
  *asset = streak_mesh(quads);
  // The mesh is replaced under the same handle, so the handle itself shows no change and has to be
  // listed here. The resource may be absent, in which case nothing is recorded.
  if (auto* changes = world.get_resource_mut<engine::RenderAssetChanges>()) {
    changes->meshes.push_back(mesh->mesh);
  }
}

}  // namespace zef::play
