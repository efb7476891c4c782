// Weapon streaks: every effect that carries a streak quad is drawn each
// frame as part of one dynamic mesh under the mirror root, textured with
// "WEP_STREAK" of the "WEAPONS" package, blended and without culling.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The one entity that draws the streaks.
struct StreakMesh {};

struct StreakQuad {
  std::array<std::array<float, 3>, 4> corners{};
  std::uint32_t colour = 0;  // blue bits 0-7, green 8-15, red 16-23
  std::uint8_t alpha = 0;    // 128 = 1.0
  bool operator==(const StreakQuad&) const = default;
};

// One effect slot as the streaks read it.
struct StreakSource {
  float end_time = 0.0F;   // above 0 while the effect runs
  bool free = true;        // side entry word 0 is 2
  std::uint8_t flags = 0;  // bit 0: the slot carries a streak quad
  StreakQuad quad;
};

// The effect slots handed out so far as streak sources, in slot order.
std::vector<StreakSource> streak_sources(const core::Game& game);

// The running slots with a streak whose corners are not all zero (a NaN is
// not zero), in slot order.
std::vector<StreakQuad> collect_streak_quads(std::span<const StreakSource> sources);

// Four vertices a quad: the corners, normal (0, 0, 1), UVs (0,0) (1,0) (1,1)
// (0,1), colour channels / 128; triangles (0, 1, 2) and (0, 2, 3).
engine::MeshAsset streak_mesh(std::span<const StreakQuad> quads);

struct StreakStores {
  const PackageAssetMap& assets;
  engine::MeshStore& meshes;
  client::render::MaterialStore& materials;
  std::shared_ptr<engine::gpu::Buffer> lights;
};

// Creates the streak entity once the texture and the mirror root exist;
// afterwards hides it without quads or rewrites its mesh.
void update_weapon_streaks(engine::World& world, std::span<const StreakQuad> quads,
                           StreakStores stores);

}  // namespace zef::play
