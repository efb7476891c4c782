/*
 * Exercises the particle path of a frame: elapsed time or a network counter becomes a step count,
 * the steps advance the emitters, and their live particles become camera-facing quads with a
 * material and sometimes a light colour. The small functions are checked with plain values; the
 * later tests share ParticleScene, a world with its asset stores. Stepping has to come before mesh
 * building, because the quads are made from the vertices that stepping leaves in the Emitter.
 */
#include "zef/client/scene/particles.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zef/client/app/cameras.hpp"
#include "zef/client/render/gs_material.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"

namespace zef::play {
namespace {

using client::render::AlphaModeKind;
using client::render::GsMaterial;

TEST(Particles, StepsOfAFrame) {
  struct Case {
    float seconds;
    std::uint32_t steps;
    float left;
  };
  // A step lasts 1/30 s: 0.05 s is 1.5 steps, so one runs and 0.0167 s stays. A frame gets at most
  // four steps and then keeps no remainder: 0.2 s would be six, and 0.14 s (4.2 steps) loses its
  // last 0.0067 s too.
  const Case cases[] = {{0.2F, 4, 0.0F}, {0.14F, 4, 0.0F}, {0.05F, 1, 0.016666665F}};
  for (const Case& c : cases) {
    ParticleClock clock;
    EXPECT_EQ(particle_steps(clock, c.seconds, false, 7), c.steps) << c.seconds;
    EXPECT_NEAR(clock.accumulator, c.left, 1e-7F) << c.seconds;
    // The network counter is recorded under local timing as well, so a later network call counts
    // on from 7.
    EXPECT_EQ(clock.last_net_step, 7U);
  }
  ParticleClock clock;
  EXPECT_EQ(particle_steps(clock, 0.02F, false, 0), 0U);
  EXPECT_EQ(particle_steps(clock, 0.02F, false, 0), 1U);  // the backlog carries over
}

TEST(Particles, NetworkStepsCountTheCounter) {
  ParticleClock clock;
  clock.accumulator = 0.5F;
  EXPECT_EQ(particle_steps(clock, 1.0F, true, 10), 10U);  // no cap, no accumulator
  EXPECT_EQ(clock.accumulator, 0.5F);
  EXPECT_EQ(particle_steps(clock, 1.0F, true, 16), 6U);
  // The lower counter is still stored: the next call returns 5 - 3 = 2 instead of waiting until 16
  // is passed again.
  EXPECT_EQ(particle_steps(clock, 1.0F, true, 3), 0U);  // went back
  EXPECT_EQ(particle_steps(clock, 1.0F, true, 5), 2U);
}

TEST(Particles, TextureNames) {
  // Without a name, the additive flag picks between two default textures. A given name is
  // upper-cased, which is the spelling the package tables use as keys.
  EXPECT_EQ(particle_texture_name(std::nullopt, kEmitterAdditive), "PARTICLE2_XP");
  EXPECT_EQ(particle_texture_name(std::nullopt, 0), "PARTICLE2_A");
  EXPECT_EQ(particle_texture_name("p_Torch", kEmitterAdditive), "P_TORCH");
}

TEST(Particles, LightColourFromTheTexture) {
  struct Case {
    std::vector<std::uint8_t> rgba;
    std::optional<Float3> colour;
  };
  // The colour is scaled until its largest channel is 1: 200, 100, 0 is divided by 200. In the
  // last case red and blue come from different pixels of equal alpha and both reach 1. Black has
  // no positive channel to divide by, so it gives no colour.
  const Case cases[] = {
      {{200, 100, 0, 255, 0, 0, 0, 0}, Float3{1.0F, 0.5F, 0.0F}},  // transparent pixel ignored
      {{255, 255, 255, 0}, std::nullopt},                          // fully transparent
      {{0, 0, 0, 255}, std::nullopt},                              // black
      {{100, 0, 0, 128, 0, 0, 100, 128}, Float3{1.0F, 0.0F, 1.0F}},
  };
  for (const Case& c : cases) EXPECT_EQ(texture_light_colour(c.rgba), c.colour);
}

TEST(Particles, MaterialFromTheRenderFlags) {
  const engine::ImageHandle texture{};
  // The default-constructed handle still counts as a texture because the optional is engaged:
  // options[0] is 1 here and 0 for nullopt below. Bit 0x10 turns on multiply in the blended
  // material but is dropped in the additive one.
  const GsMaterial add =
      particle_material(texture, kEmitterAdditive | kEmitterNoDepthWrite, 0x10 | 0x20, nullptr);
  EXPECT_EQ(add.alpha_mode.kind, AlphaModeKind::Add);
  EXPECT_TRUE(add.key.additive && add.key.no_depth_write && add.key.fixed_alpha);
  EXPECT_FALSE(add.key.multiply);  // never with additive
  EXPECT_FALSE(add.key.depth_always || add.key.cull_back || add.lit);
  EXPECT_EQ(add.params.options, (client::render::Vec4{1, 0, 0, 0}));
  EXPECT_EQ(add.params.light_dir, (client::render::Vec4{0, 0, 0, -1}));

  const GsMaterial blend = particle_material(std::nullopt, kEmitterDepthAlways, 0x10, nullptr);
  EXPECT_EQ(blend.alpha_mode.kind, AlphaModeKind::Blend);
  EXPECT_TRUE(blend.key.multiply && blend.key.depth_always);
  EXPECT_FALSE(blend.key.additive || blend.key.fixed_alpha);
  EXPECT_EQ(blend.params.options[0], 0.0F);  // untextured
}

TEST(Particles, QuadsFaceTheCamera) {
  core::ParticleDraw p;
  p.size = 2.0F;
  p.red = 128;
  p.green = 64;
  p.blue = 0;
  p.alpha = 255;
  core::ParticleDraw q = p;
  q.position = {10, 0, 0};
  const std::vector<core::ParticleDraw> particles = {p, q};
  const engine::MeshAsset mesh = particle_mesh(particles, {1, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(mesh.positions() && mesh.colours && mesh.uv0 && mesh.normals);
  // A corner is the position plus or minus half the size along right and up, starting at the lower
  // left and going counter-clockwise: size 2 at x = 10 spans 9 to 11.
  EXPECT_EQ(*mesh.positions(), (std::vector<std::array<float, 3>>{{-1, -1, 0},
                                                                  {1, -1, 0},
                                                                  {1, 1, 0},
                                                                  {-1, 1, 0},
                                                                  {9, -1, 0},
                                                                  {11, -1, 0},
                                                                  {11, 1, 0},
                                                                  {9, 1, 0}}));
  // The two triangles of a quad share its diagonal 0-2; the second quad's indices start at 4.
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  // Colour bytes are divided by 128, not 255: 64 gives 0.5, and an alpha of 255 goes above 1 to
  // 255 / 128 = 1.9921875.
  EXPECT_EQ((*mesh.colours)[5], (std::array<float, 4>{1.0F, 0.5F, 0.0F, 1.9921875F}));
  EXPECT_EQ((*mesh.uv0)[2], (std::array<float, 2>{1, 1}));
  EXPECT_EQ((*mesh.normals)[7], (std::array<float, 3>{0, 0, 1}));
  // The buffers have no spare room: 4 corners and 6 indices for each of the two particles.
  EXPECT_EQ(mesh.positions()->capacity(), 8U);
  EXPECT_EQ(mesh.indices.capacity(), 12U);
}

// Emits one particle a step forever.
core::PsysEmitter steady() {
  core::PsysEmitter e = core::psys::new_emitter(0);
  e.emitter_flags = core::kEmitterRepeat;
  e.phase1 = core::kForever;
  e.rate = {1, 1, 1, 1};
  // Without spread a new particle sits exactly at its emitter, which the position check in the
  // culling test relies on.
  e.spread = 0.0F;
  e.cull_radius = 1.0F;
  return e;
}

// An emitter spawns hidden with an empty mesh of its own, which build_particle_meshes later fills
// and shows. stores() hands out the scene's own stores, so the meshes and materials made by a
// build can be looked up here afterwards.
struct ParticleScene {
  engine::World world;
  engine::ImageStore images;
  engine::MeshStore meshes;
  client::render::MaterialStore materials;
  PackageAssetMap assets;
  std::vector<std::string> active;
  core::ParticlePool pool = core::psys::new_particle_pool(1);

  engine::Entity emitter(Float3 position, std::uint8_t state = core::kStateDelay) {
    Emitter e;
    e.effect = steady();
    e.effect.state = state;
    e.position = position;
    return world.spawn(std::move(e), engine::Mesh3d{meshes.add(engine::MeshAsset{})},
                       engine::Visibility::kHidden);
  }
  ParticleStores stores() { return {assets, active, images, meshes, materials, nullptr}; }
  const Emitter& get(engine::Entity e) { return *world.get<Emitter>(e); }
};

// A frustum whose only plane keeps x > 0 (world coordinates).
engine::Frustum right_half() {
  engine::Frustum f;
  // A zero normal with distance 1e9 puts any point far on the inner side, so these planes never
  // cull. Plane 0 then makes the signed distance equal to x.
  f.planes.fill({0, 0, 0, 1e9F});
  f.planes[0] = {1, 0, 0, 0};
  return f;
}

TEST(Particles, StepsCullAndSwitchOffEmitters) {
  ParticleScene s;
  // Game x is mirrored: game x -5 is world x 5, inside.
  const engine::Entity inside = s.emitter({-5, 0, 0});
  const engine::Entity outside = s.emitter({5, 0, 0});
  const engine::Entity off = s.emitter({-5, 0, 0}, 7);
  // The outside emitter is at world x -5, well beyond its radius of 1, and has no particles yet,
  // so it is skipped. The one in state 7 is in view but emits nothing. The pool counter grows by
  // the number of steps, however many emitters there are.
  step_emitters(s.world, s.pool, 3, right_half());
  EXPECT_EQ(s.pool.step, 3U);
  EXPECT_FALSE(s.get(inside).vertices.empty());
  // Vertices stay in game coordinates: x is -5 here although the frustum saw the emitter at 5.
  EXPECT_EQ(s.get(inside).vertices[0].position[0], -5.0F);  // placed at the emitter
  EXPECT_TRUE(s.get(outside).vertices.empty());
  EXPECT_EQ(s.get(outside).effect.age, 0U);  // never updated
  EXPECT_TRUE(s.get(off).vertices.empty());

  step_emitters(s.world, s.pool, 1, std::nullopt);  // no frustum: all seen
  EXPECT_FALSE(s.get(outside).vertices.empty());
  const std::uint32_t age = s.get(outside).effect.age;
  // Once an emitter holds particles, leaving the view no longer stops it: it keeps ageing with
  // visible at 0, unlike in the first call, where it had none.
  step_emitters(s.world, s.pool, 1, right_half());  // outside with particles: updated unseen
  EXPECT_EQ(s.get(outside).effect.visible, 0U);
  EXPECT_GT(s.get(outside).effect.age, age);
}

TEST(Particles, MaterialWaitsForTheStaticPackage) {
  ParticleScene s;
  const engine::Entity e = s.emitter({0, 0, 0});
  s.world.get_mut<Emitter>(e)->emits_light = true;
  step_emitters(s.world, s.pool, 1, std::nullopt);
  // Vertices exist by now, yet without a "STATIC" entry the build leaves material and visibility
  // alone. An empty package under that name is enough to let it go on.
  build_particle_meshes(s.world, {1, 0, 0}, {0, 1, 0}, s.stores());
  EXPECT_FALSE(s.get(e).material);
  EXPECT_EQ(*s.world.get<engine::Visibility>(e), engine::Visibility::kHidden);  // untouched

  s.assets.packages["STATIC"] = {};
  // Set beforehand so that the check below shows the build clearing it, not merely leaving it at
  // zero.
  s.world.get_mut<Emitter>(e)->light_flag = 1;
  build_particle_meshes(s.world, {1, 0, 0}, {0, 1, 0}, s.stores());
  ASSERT_TRUE(s.get(e).material);
  EXPECT_EQ(s.get(e).light_flag, 0U);  // no texture, no light
  EXPECT_EQ(s.materials.get(*s.get(e).material)->params.options[0], 0.0F);
  const auto* handle = s.world.get<engine::MeshMaterial3d<GsMaterial>>(e);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->material, *s.get(e).material);
  EXPECT_EQ(*s.world.get<engine::Visibility>(e), engine::Visibility::kInherited);
  const auto* mesh = s.meshes.get(s.world.get<engine::Mesh3d>(e)->mesh);
  EXPECT_EQ(mesh->indices.size(), 6 * s.get(e).vertices.size());
}

TEST(Particles, TextureSearchOrderAndLight) {
  ParticleScene s;
  auto image = [&](std::vector<std::uint8_t> rgba) {
    engine::ImageAsset a;
    a.width = static_cast<std::uint32_t>(rgba.size() / 4);
    a.height = 1;
    a.data = std::move(rgba);
    return s.images.add(std::move(a));
  };
  const engine::ImageHandle level = image({0, 255, 0, 255});
  const engine::ImageHandle weapons = image({255, 128, 0, 255});
  const engine::ImageHandle own = image({0, 0, 255, 255});
  s.assets.packages["LEVEL"].images_by_name["P_TORCH"] = level;
  s.active = {"LEVEL"};
  Emitter e;
  e.effect.texture = "p_torch";
  const std::string name = particle_texture_name(e.effect.texture, 0);
  // The three lookups add sources of rising priority: active packages come last, the emitter's own
  // image goes before them, and "WEAPONS" before both, although it is not in the active list.
  EXPECT_EQ(find_particle_texture(name, e, s.stores()), level);
  e.texture = own;
  EXPECT_EQ(find_particle_texture(name, e, s.stores()), own);
  s.assets.packages["WEAPONS"].images_by_name["P_TORCH"] = weapons;
  EXPECT_EQ(find_particle_texture(name, e, s.stores()), weapons);

  s.assets.packages["STATIC"] = {};
  const engine::Entity torch = s.emitter({0, 0, 0});
  Emitter* lit = s.world.get_mut<Emitter>(torch);
  lit->effect.texture = "p_torch";
  lit->emits_light = true;
  build_particle_meshes(s.world, {1, 0, 0}, {0, 1, 0}, s.stores());
  // The light is worked out even with no particles to draw. The "WEAPONS" image wins again, and
  // its pixel 255, 128, 0 is divided by 255.
  EXPECT_EQ(s.get(torch).light_flag, 1U);
  EXPECT_EQ(s.get(torch).light_colour, (Float3{1.0F, 128.0F / 255.0F, 0.0F}));
  EXPECT_EQ(*s.world.get<engine::Visibility>(torch), engine::Visibility::kHidden);  // no particles
}

TEST(Particles, NothingWithoutTheGameCamera) {
  ParticleScene s;
  const engine::Entity e = s.emitter({0, 0, 0});
  core::Game game;
  draw_particles(s.world, game, 2, s.pool, s.stores());
  // The camera gates the stepping as well as the drawing, so the pool stands still without it.
  // With it, one call both advances the pool and builds the material.
  EXPECT_EQ(s.pool.step, 0U);
  game.camera.state.emplace();
  game.camera.state->view.right = {1, 0, 0};
  game.camera.state->view.up = {0, 1, 0};
  s.assets.packages["STATIC"] = {};
  draw_particles(s.world, game, 2, s.pool, s.stores());
  EXPECT_EQ(s.pool.step, 2U);
  EXPECT_TRUE(s.get(e).material);
}

}  // namespace
}  // namespace zef::play
