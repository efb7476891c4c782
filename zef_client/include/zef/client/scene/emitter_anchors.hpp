// Emitters of models built at run time: spawn_pending_emitters turns the
// anchors that spawn_tree_nodes left in PendingEmitters into emitters under
// the mirror root, and follow_emitter_anchors keeps each one on its anchor
// (mirrored back into game coordinates), quiet while the anchor is hidden
// or its item is held back, and despawns it once the anchor is gone.
#pragma once

#include <cstdint>

#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Render flag: the emitter starts no new particles.
inline constexpr std::uint32_t kQuietEmitter = 0x0020'0000;

// Leaves the list alone while there is no mirror root.
void spawn_pending_emitters(engine::World& world, PendingEmitters& pending,
                            engine::MeshStore& meshes);

void follow_emitter_anchors(engine::World& world, const core::ItemState& items);

}  // namespace zef::play
