// Particle drawing: the level's emitters advanced on 1/30 s steps through
// the shared pool, then one camera-facing quad a live particle in each
// emitter's own mesh, with a material made once per emitter from its
// texture and render flags. Torch emitters get a light colour from their
// texture for the scene lights.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/particles/psys.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

inline constexpr float kParticleStep = 0.033333335F;
inline constexpr std::uint32_t kMaxParticleSteps = 4;

// Render flag bits of an emitter.
inline constexpr std::uint32_t kEmitterAdditive = 0x800000;
inline constexpr std::uint32_t kEmitterNoDepthWrite = 0x80;
inline constexpr std::uint32_t kEmitterDepthAlways = 0x40;

// What carries over between frames.
struct ParticleClock {
  float accumulator = 0.0F;
  std::uint64_t last_net_step = 0;
};

// The steps of this frame. In network play the network steps since the last
// counter seen (none when it went back); otherwise the frame time on 1/30 s
// steps, at most four, the rest of a four-step frame dropped. The counter is
// remembered in both modes.
std::uint32_t particle_steps(ParticleClock& clock, float seconds, bool network,
                             std::uint64_t net_step);

// The emitter's name upper-cased, else "PARTICLE2_XP" (additive) or
// "PARTICLE2_A".
std::string particle_texture_name(const std::optional<std::string>& name,
                                  std::uint32_t render_flags);

// The alpha-weighted mean colour of RGBA8 pixels scaled to its largest
// channel; none when that is not above 0.
std::optional<Float3> texture_light_colour(std::span<const std::uint8_t> rgba);

client::render::GsMaterial particle_material(std::optional<engine::ImageHandle> texture,
                                             std::uint32_t render_flags, std::uint8_t render_byte,
                                             std::shared_ptr<engine::gpu::Buffer> lights);

// Four vertices a particle (lower left, lower right, upper right, upper
// left around its position on the camera's right and up axes), colour / 128,
// two triangles each.
engine::MeshAsset particle_mesh(std::span<const core::ParticleDraw> particles,
                                const core::Vec3& right, const core::Vec3& up);

// Runs `steps` pool steps over every emitter: off emitters (state above 6)
// emptied, emitters outside the frustum updated unseen or, without
// particles, not at all.
void step_emitters(engine::World& world, core::ParticlePool& pool, std::uint32_t steps,
                   const std::optional<engine::Frustum>& frustum);

struct ParticleStores {
  const PackageAssetMap& assets;
  std::span<const std::string> active;  // the level's active package set
  const engine::ImageStore& images;
  engine::MeshStore& meshes;
  client::render::MaterialStore& materials;
  std::shared_ptr<engine::gpu::Buffer> lights;
};

// The emitter's texture: "STATIC", "WEAPONS", "POWERUPS", its own, then the
// active packages in load order.
std::optional<engine::ImageHandle> find_particle_texture(const std::string& name,
                                                         const Emitter& emitter,
                                                         const ParticleStores& stores);

// Materials for emitters without one, then every emitter's mesh rebuilt
// from its particles (hidden without any).
void build_particle_meshes(engine::World& world, const core::Vec3& right, const core::Vec3& up,
                           const ParticleStores& stores);

// The whole system; nothing while the game has no camera.
void draw_particles(engine::World& world, const core::Game& game, std::uint32_t steps,
                    core::ParticlePool& pool, const ParticleStores& stores);

}  // namespace zef::play
