// The dynamic object grid: a grid of 10-unit cells over the level that links
// each moving object (`object_nodes`) into every cell its bounding circle's
// square covers, for the sweep's dynamic pass.
//
// `collision::update_dyn_grid` rebuilds it from the objects' current places
// at level setup and in every tick's "dyn_grid" step, and refreshes the
// objects' world matrices in `node_world_matrices` on the way. Links are 16
// bits wide: a rebuild that needs more than 65535 links besides the reserved
// dummy fails with "dyngrid link count". The link array keeps its storage
// from one rebuild to the next.
#pragma once

#include <cstdint>

#include "zef/core/game/collision/world.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core::collision {

inline constexpr float kDynCellSize = 10.0F;
inline constexpr float kDynCellScale = 0.1F;  // 1 / the cell size, f32 0x3DCCCCCD
inline constexpr std::size_t kDynLinkLimit = 65536;  // links, the dummy included

// The cell of coordinate v along an axis of n cells from `origin`:
// sat(scale · (v - origin)) clamped to 0 .. n - 1.
Outcome<std::uint32_t> dyn_cell_index(float scale, float v, float origin, std::uint32_t n);

// Rebuilds the dynamic object grid. On failure the heads are cleared and the
// objects before the failing one stay linked.
StepError update_dyn_grid(CollisionWorld& world);

}  // namespace zef::core::collision
