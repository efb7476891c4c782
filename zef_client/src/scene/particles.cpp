/*
 * Simulates particle emitters and draws their particles as camera-facing quads. Elapsed time or
 * network steps become whole simulation steps, each step refills the vertex lists of the running
 * emitters it updates, and the lists are then rebuilt into meshes along the camera's right and up
 * vectors. An emitter gets its material on the first pass that can settle its texture and keeps it
 * from then on. Stepping comes before mesh building, since the vertex lists carry the result from
 * one to the other.
 */
#include "zef/client/scene/particles.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include "zef/client/app/cameras.hpp"
#include "zef/client/render/gs_material.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/client/scene/entity_assets.hpp"
#include "zef/client/scene/package_order.hpp"
#include "zef/client/scene/quad_mesh.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::play {
namespace {

using client::render::GsMaterial;

constexpr float kConsoleUnit = 128.0F;
constexpr std::uint8_t kLastRunningState = 6;
constexpr std::uint8_t kMultiplyByte = 0x10;
constexpr std::uint8_t kFixedAlphaByte = 0x20;
constexpr std::array<const char*, 3> kFirstPackages = {"STATIC", "WEAPONS", "POWERUPS"};

// The emitter's matrix with its own position added to the translation.
core::Mat4 emitter_matrix(const Emitter& emitter) {
  core::Mat4 m{};
  // Copies the whole matrix at once, so emitter.matrix has to be contiguous and laid out like
  // Mat4.
  std::memcpy(m.data(), &emitter.matrix[0][0], sizeof(m));
  for (std::size_t c = 0; c < 3; ++c) m[12 + c] += emitter.position[c];
  return m;
}

std::optional<engine::ImageHandle> named_image(const PackageAssets& package,
                                               const std::string& name) {
  const auto it = package.images_by_name.find(name);
  if (it == package.images_by_name.end()) return std::nullopt;
  return it->second;
}

// Lists the active packages that hold the name. That need not be where the texture was found,
// because the emitter's own texture is tried before most of them.
void log_texture_search(const std::string& name, const Emitter& emitter,
                        const ParticleStores& stores) {
  if (std::getenv("ZEF_DEBUG_FX") == nullptr) return;
  std::cerr << "psys texture " << name << ": own " << (emitter.texture ? "true" : "false")
            << " in [";
  bool first = true;
  for (const std::string& p : stores.active) {
    const auto it = stores.assets.packages.find(p);
    if (it == stores.assets.packages.end() || !named_image(it->second, name)) continue;
    std::cerr << (first ? "" : ", ") << '"' << p << '"';
    first = false;
  }
  std::cerr << "]\n";
}

std::optional<Float3> image_light_colour(const engine::ImageStore& images,
                                         engine::ImageHandle handle) {
  const engine::ImageAsset* image = images.get(handle);
  // Single-channel images are turned away because the averaging reads four bytes a texel.
  if (image == nullptr || !image->data || image->format == engine::gpu::Format::R8Unorm) {
    return std::nullopt;
  }
  // Reads at most width times height texels, rounded down to whole ones: a 4x4 image asks for 64
  // bytes, but if just 30 are present, 28 are used.
  const std::size_t bytes = std::size_t{image->width} * image->height * 4;
  return texture_light_colour(
      std::span(*image->data).first(std::min(bytes, image->data->size()) / 4 * 4));
}

}  // namespace

// In network play the count is the distance from the last seen step: 100 to 103 gives 3, and a
// step that went backwards gives 0. Otherwise time builds up in the accumulator and is paid out in
// units of kParticleStep, with the remainder carried to the next call.
std::uint32_t particle_steps(ParticleClock& clock, float seconds, bool network,
                             std::uint64_t net_step) {
  std::uint32_t steps = 0;
  if (network) {
    const std::uint64_t d = net_step >= clock.last_net_step ? net_step - clock.last_net_step : 0;
    steps = static_cast<std::uint32_t>(std::min<std::uint64_t>(d, UINT32_MAX));
  } else {
    clock.accumulator += seconds;
    while (clock.accumulator >= kParticleStep && steps < kMaxParticleSteps) {
      clock.accumulator -= kParticleStep;
      ++steps;
    }
    // At the cap the leftover time is dropped, so a long stall is not worked off over the
    // following calls.
    if (steps == kMaxParticleSteps) clock.accumulator = 0.0F;
  }
  // Updated in both modes, so switching to network stepping does not release a backlog.
  clock.last_net_step = net_step;
  return steps;
}

std::string particle_texture_name(const std::optional<std::string>& name,
                                  std::uint32_t render_flags) {
  if (!name) return (render_flags & kEmitterAdditive) != 0 ? "PARTICLE2_XP" : "PARTICLE2_A";
  std::string upper = *name;
  // The cast matters: toupper is undefined for negative char values other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Averages the colour weighted by alpha, then scales it so the largest channel is 1. A single
// texel of 200, 100, 50 with alpha 255 gives 1, 0.5, 0.25. Fully transparent or black input has no
// usable colour and gives nullopt.
std::optional<Float3> texture_light_colour(std::span<const std::uint8_t> rgba) {
  float w = 0.0F;
  Float3 sum{};
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const auto a = static_cast<float>(rgba[i + 3]);
    w += a;
    for (std::size_t c = 0; c < 3; ++c) sum[c] += static_cast<float>(rgba[i + c]) * a;
  }
  // Keeps the division defined when the alphas add up to zero.
  w = std::max(w, 0.000001F);
  const Float3 mean = {sum[0] / w, sum[1] / w, sum[2] / w};
  const float m = std::max({mean[0], mean[1], mean[2]});
  if (!(m > 0.0F)) return std::nullopt;
  return Float3{mean[0] / m, mean[1] / m, mean[2] / m};
}

GsMaterial particle_material(std::optional<engine::ImageHandle> texture, std::uint32_t render_flags,
                             std::uint8_t render_byte,
                             std::shared_ptr<engine::gpu::Buffer> lights) {
  const bool additive = (render_flags & kEmitterAdditive) != 0;
  GsMaterial m;
  m.params.tint = {1, 1, 1, 1};
  m.params.options = {texture ? 1.0F : 0.0F, 0, 0, 0};
  m.params.light_dir = {0, 0, 0, -1};
  m.params.extra = {0, 0, 0, client::render::dither_strength()};
  m.lights = std::move(lights);
  m.base_texture = texture;
  m.alpha_mode.kind =
      additive ? client::render::AlphaModeKind::Add : client::render::AlphaModeKind::Blend;
  m.key.additive = additive;
  m.key.no_depth_write = (render_flags & kEmitterNoDepthWrite) != 0;
  m.key.depth_always = (render_flags & kEmitterDepthAlways) != 0;
  // Additive takes precedence: the multiply bit has no effect when both are set.
  m.key.multiply = !additive && (render_byte & kMultiplyByte) != 0;
  m.key.fixed_alpha = (render_byte & kFixedAlphaByte) != 0;
  return m;
}

// size is the full edge length, so a particle of size 4 reaches 2 units from its centre along
// right and up. Both vectors should have unit length, as any other length scales the quad.
engine::MeshAsset particle_mesh(std::span<const core::ParticleDraw> particles,
                                const core::Vec3& right, const core::Vec3& up) {
  constexpr std::array<std::array<float, 2>, 4> kSigns = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
  QuadMesh mesh(particles.size());
  for (const core::ParticleDraw& p : particles) {
    const float h = p.size * 0.5F;
    std::array<std::array<float, 3>, 4> corners{};
    for (std::size_t c = 0; c < 4; ++c) {
      const float r = kSigns[c][0] * h;
      const float u = kSigns[c][1] * h;
      for (std::size_t k = 0; k < 3; ++k) corners[c][k] = p.position[k] + r * right[k] + u * up[k];
    }
    // A colour value of 128 counts as full strength, so 64 becomes 0.5; larger values go above 1
    // and are not clamped here.
    mesh.add(
        corners,
        {static_cast<float>(p.red) / kConsoleUnit, static_cast<float>(p.green) / kConsoleUnit,
         static_cast<float>(p.blue) / kConsoleUnit, static_cast<float>(p.alpha) / kConsoleUnit});
  }
  return std::move(mesh).finish();
}

// An updated emitter's vertices are replaced at each step, so after several steps the last one's
// remain. With zero steps the lists stay as they were and the same particles are drawn again.
void step_emitters(engine::World& world, core::ParticlePool& pool, std::uint32_t steps,
                   const std::optional<engine::Frustum>& frustum) {
  for (std::uint32_t s = 0; s < steps; ++s) {
    pool.step += 1;
    pool.draw_count = 0;
    for (auto [emitter] : world.query<Emitter&>()) {
      if (emitter.effect.state > kLastRunningState) {
        emitter.vertices.clear();
        continue;
      }
      const core::Mat4 m = emitter_matrix(emitter);
      // The test mirrors x, as the matrix and the frustum differ in the sign of that axis. Without
      // a frustum the emitter counts as visible.
      const bool visible = !frustum || frustum->intersects_sphere({-m[12], m[13], m[14]},
                                                                  emitter.effect.cull_radius);
      // An unseen emitter is skipped once its list is empty; one that still has vertices is
      // cleared and updated with visible false.
      if (!visible && emitter.vertices.empty()) continue;
      emitter.vertices.clear();
      core::psys::update_particles(emitter.effect, pool, m, 1.0F, visible, emitter.vertices);
    }
  }
}

// The fixed packages win over the emitter's own texture, which wins over the remaining packages.
// ordered_packages may visit the fixed ones again, but by then they have already failed to supply
// the name.
std::optional<engine::ImageHandle> find_particle_texture(const std::string& name,
                                                         const Emitter& emitter,
                                                         const ParticleStores& stores) {
  for (const char* package : kFirstPackages) {
    const auto it = stores.assets.packages.find(package);
    if (it == stores.assets.packages.end()) continue;
    if (auto image = named_image(it->second, name)) return image;
  }
  if (emitter.texture) return emitter.texture;
  const std::vector<std::string> active(stores.active.begin(), stores.active.end());
  for (const auto& [package, assets] : ordered_packages(stores.assets, active)) {
    if (auto image = named_image(*assets, name)) return image;
  }
  return std::nullopt;
}

void build_particle_meshes(engine::World& world, const core::Vec3& right, const core::Vec3& up,
                           const ParticleStores& stores) {
  const bool static_loaded = stores.assets.packages.contains(kFirstPackages[0]);
  // World changes are gathered here and carried out after the loop, so no component is added while
  // the query is iterating.
  std::vector<std::pair<engine::Entity, client::render::MaterialHandle>> inserts;
  std::vector<std::pair<engine::Entity, client::render::MaterialHandle>> made;
  std::vector<engine::MeshHandle> changed;
  for (auto [e, emitter, mesh, visibility, has_material] :
       world.query<engine::Entity, Emitter&, const engine::Mesh3d&, engine::Visibility&,
                   engine::Opt<const engine::MeshMaterial3d<GsMaterial>&>>()) {
    if (!emitter.material) {
      const std::string name =
          particle_texture_name(emitter.effect.texture, emitter.effect.render_flags);
      const auto texture = find_particle_texture(name, emitter, stores);
      log_texture_search(name, emitter, stores);
      // Until STATIC is loaded the texture may yet appear, so the emitter is left without a
      // material and tried again on the next call. Once it is loaded, a failed search is final and
      // an untextured material is made.
      if (!texture && !static_loaded) continue;
      if (!texture) {
        if (emitter.emits_light) emitter.light_flag = 0;
      } else if (emitter.emits_light) {
        const auto colour = image_light_colour(stores.images, *texture);
        // A texture without a usable colour clears the flag and leaves light_colour as it was.
        emitter.light_flag = colour ? 1 : 0;
        if (colour) emitter.light_colour = *colour;
      }
      emitter.material = stores.materials.add(particle_material(
          texture, emitter.effect.render_flags, emitter.render_byte, stores.lights));
      made.emplace_back(e, *emitter.material);
      if (has_material == nullptr) inserts.emplace_back(e, *emitter.material);
    }
    // Hiding is what takes the particles off the screen, since the mesh asset keeps its old quads.
    if (emitter.vertices.empty()) {
      if (visibility != engine::Visibility::kHidden) visibility = engine::Visibility::kHidden;
      continue;
    }
    if (visibility != engine::Visibility::kInherited) visibility = engine::Visibility::kInherited;
    engine::MeshAsset* asset = stores.meshes.get_mut(mesh.mesh);
    if (asset == nullptr) continue;
    *asset = particle_mesh(emitter.vertices, right, up);
    changed.push_back(mesh.mesh);
  }
  for (const auto& [e, handle] : made) own_material(world, e, handle);
  for (const auto& [e, handle] : inserts) {
    world.insert(e, engine::MeshMaterial3d<GsMaterial>{handle});
  }
  // Reports the rewritten meshes as changed; if the world lacks this resource, the list is
  // dropped.
  if (auto* changes = world.get_resource_mut<engine::RenderAssetChanges>()) {
    changes->meshes.insert(changes->meshes.end(), changed.begin(), changed.end());
  }
}

void draw_particles(engine::World& world, const core::Game& game, std::uint32_t steps,
                    core::ParticlePool& pool, const ParticleStores& stores) {
  // With no camera there are no axes for the quads to face, so the whole pass is dropped,
  // simulation steps included.
  if (!game.camera.state) return;
  std::optional<engine::Frustum> frustum;
  // The first follow camera found supplies the frustum; with none, culling is off.
  for (auto [view] : world.query<const engine::View&, engine::With<FollowCamera>>()) {
    frustum = view.frustum;
    break;
  }
  step_emitters(world, pool, steps, frustum);
  const core::CameraView& view = game.camera.state->view;
  build_particle_meshes(world, view.right, view.up, stores);
}

}  // namespace zef::play
