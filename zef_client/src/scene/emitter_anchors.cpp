#include "zef/client/scene/emitter_anchors.hpp"

#include <bit>
#include <utility>
#include <vector>

#include "zef/client/scene/entity_assets.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kItemFlags = 151;
constexpr std::uint8_t kHoldsEmitters = 0x4;

// The item of an anchor hung on an item slot is held back while its flag
// byte has bit 2 and the low half of its animation clock word is 0.
bool held_back(engine::World& world, engine::Entity anchor, const core::ItemState& items) {
  const engine::Parent* parent = world.get<engine::Parent>(anchor);
  if (parent == nullptr) return false;
  const Slot* slot = world.get<Slot>(parent->get());
  if (slot == nullptr || slot->kind != SlotKind::Item) return false;
  const auto i = static_cast<std::size_t>(slot->index);
  if (i >= items.instances.size() || (items.instances[i].u8_at(kItemFlags) & kHoldsEmitters) == 0) {
    return false;
  }
  if (i >= items.anims.size() || !items.anims[i]) return false;
  return (std::bit_cast<std::uint32_t>(items.anims[i]->channel.clock) & 0xFFFFU) == 0;
}

}  // namespace

void spawn_pending_emitters(engine::World& world, PendingEmitters& pending,
                            engine::MeshStore& meshes) {
  std::optional<engine::Entity> root;
  for (auto [e] : world.query<engine::Entity, engine::With<MirrorRoot>>()) {
    root = e;
    break;
  }
  if (!root) return;
  const auto queued = std::exchange(pending.emitters, {});
  for (const auto& [anchor, effect] : queued) {
    Emitter emitter;
    emitter.effect = effect;
    emitter.anchor = anchor;
    const engine::MeshHandle mesh = meshes.add(engine::MeshAsset{});
    const engine::Entity e =
        world.spawn(std::move(emitter), engine::Mesh3d{mesh}, engine::Transform{},
                    engine::Visibility::kInherited, engine::VisibilityClass::of<engine::Mesh3d>(),
                    LevelEntity{});
    own_mesh(world, e, mesh);
    engine::hierarchy::set_parent(world, e, *root);
  }
}

void follow_emitter_anchors(engine::World& world, const core::ItemState& items) {
  std::vector<std::pair<engine::Entity, engine::Entity>> anchored;
  for (auto [e, emitter] : world.query<engine::Entity, const Emitter&>()) {
    if (emitter.anchor) anchored.emplace_back(e, *emitter.anchor);
  }
  for (const auto& [e, anchor] : anchored) {
    const engine::GlobalTransform* global =
        world.contains(anchor) ? world.get<engine::GlobalTransform>(anchor) : nullptr;
    const engine::InheritedVisibility* shown =
        world.contains(anchor) ? world.get<engine::InheritedVisibility>(anchor) : nullptr;
    if (global == nullptr || shown == nullptr) {
      world.despawn(e);
      continue;
    }
    engine::Mat4 m = global->matrix();
    for (int c = 0; c < 4; ++c) m[c][0] = -m[c][0];
    for (int c = 0; c < 3; ++c) m[c][3] = 0.0F;
    m[3][3] = 1.0F;
    const bool quiet = held_back(world, anchor, items) || !shown->visible;
    Emitter* emitter = world.get_mut<Emitter>(e);
    emitter->matrix = m;
    if (quiet) {
      emitter->effect.render_flags |= kQuietEmitter;
    } else {
      emitter->effect.render_flags &= ~kQuietEmitter;
    }
  }
}

}  // namespace zef::play
