// One steady frame of the scene systems over a busy level: 2,000 world
// parts, 4 rigs of 20 parts, 25 enemy, 200 item and 64 effect slots (each
// effect with a weapon streak), 100 game lights and 50 torch emitters with
// about 2,000 particles between them. A frame runs the slot models, the
// emitter anchors, the particle drawing, the point lights, the texture
// animation and the streaks, then the PostUpdate passes (transforms,
// visibility, mesh bounds, view culling). "budget_percent" is the share of
// a 1/60 s frame one takes; "particles" the particles drawn in the last.
// BM_SceneFrameShadowsAo adds the shadow light and shadow casters (after
// their first full pass) and, with argument 1, the graphics settings
// applied anew every frame with ambient occlusion on (the worst case: a
// settings change each frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "busy_slots.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/render/graphics_settings.hpp"
#include "zef/client/render/shadow_systems.hpp"
#include "zef/client/scene/emitter_anchors.hpp"
#include "zef/client/scene/particles.hpp"
#include "zef/client/scene/scene_lights.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/client/scene/weapon_streaks.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/system.hpp"

namespace {

using namespace zef;
using namespace zef::play;

// The budget counter divides by this, and frame() also passes it as the elapsed time, so the
// simulated step stays 1/60 s however long a frame really takes.
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kWorldParts = 2000;
constexpr int kRigs = 4;
constexpr int kRigParts = 20;
constexpr int kGameLights = 100;
constexpr int kTorches = 50;

engine::MeshAsset triangle() {
  engine::MeshAsset mesh;
  mesh.set_positions(std::vector<std::array<float, 3>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh.indices = {0, 1, 2};
  return mesh;
}

// Emits 4 particles every 3 steps, each living 30 steps: about 40 live.
core::PsysEmitter torch_effect() {
  // The 4/3 set below, times a life of 30 steps, gives about 40 live particles per torch, so 50
  // torches hold about 2,000.
  core::PsysEmitter e = core::psys::new_emitter(0);
  e.emitter_flags = core::kEmitterRepeat;
  e.phase1 = core::kForever;
  e.rate = {4.0F / 3.0F, 4.0F / 3.0F, 4.0F / 3.0F, 4.0F / 3.0F};
  e.texture = "P_TORCH";
  return e;
}

// One level and all the stores its frame needs. The constructor builds the level once; frame()
// then runs on it repeatedly. Some members are references into slots, so a copy would still refer
// to the original's slots.
struct BusyFrame {
  bench::BusySlots slots;
  // Members are initialised in declaration order, so slots must stay declared above the references
  // bound to it.
  engine::World& world = slots.world;
  engine::ImageStore images;
  engine::MeshStore meshes;
  client::render::MaterialStore& materials = slots.materials;
  PackageAssetMap& assets = slots.assets;
  std::vector<std::string> active;
  core::ParticlePool pool = core::psys::new_particle_pool(1);
  ParticleClock clock;
  SceneLights lights;
  std::vector<GameLight> game_lights;
  std::vector<StreakSource> streaks;

  BusyFrame() {
    // frame() fetches this resource to clear its mesh list, so it has to be in the world before
    // the first frame.
    world.insert_resource(engine::RenderAssetChanges{});
    // The x scale of -1 mirrors everything parented below: a part at local x 96 ends up at world x
    // -96. World parts, rigs and torches all hang from this root.
    const engine::Entity root = world.spawn(engine::Transform::from_scale({-1, 1, 1}),
                                            engine::Visibility::kInherited, MirrorRoot{});
    const engine::MeshHandle mesh = meshes.add(triangle());
    // Spawns one triangle and then parents it. The 2,000 world parts and 80 rig parts share a
    // single mesh handle and differ in parent and position.
    auto part = [&](engine::Entity parent, float x, float y) {
      const engine::Entity e = world.spawn(
          engine::Mesh3d{mesh}, engine::Transform::from_translation({x, y, -20}),
          engine::Visibility::kInherited, engine::VisibilityClass::of<engine::Mesh3d>());
      engine::hierarchy::set_parent(world, e, parent);
    };
    for (int i = 0; i < kWorldParts; ++i) {
      // A grid of 50 columns and 40 rows, 4 units apart; i / 50 is an integer division on purpose.
      // The last part, i = 1999, has column 49 and row 39, so x = 96 and y = 156.
      part(root, static_cast<float>(i % 50) * 4.0F - 100.0F, static_cast<float>(i / 50) * 4.0F);
    }
    for (int r = 0; r < kRigs; ++r) {
      // Rigs stand at x 0, 10, 20 and 30. Their parts sit one level deeper than the world parts,
      // so transform and visibility propagation also has root, rig, part chains to walk.
      const engine::Entity rig = world.spawn(engine::Transform::from_translation({r * 10.0F, 0, 0}),
                                             engine::Visibility::kInherited);
      engine::hierarchy::set_parent(world, rig, root);
      for (int p = 0; p < kRigParts; ++p) part(rig, 0, static_cast<float>(p));
    }
    // The eye is 170 units from the parts' plane at z = -20, where a vertical angle of 1 radian
    // covers y from about -43 to 143. The topmost rows, up to y = 156, are therefore outside, and
    // culling has parts to reject as well as to keep.
    engine::Mat4 clip =
        glm::perspective(1.0F, 4.0F / 3.0F, 1.0F, 1000.0F) *
        glm::lookAt(engine::Vec3(0, 50, 150), engine::Vec3(0, 50, 0), engine::Vec3(0, 1, 0));
    world.spawn(engine::View{true, engine::Frustum::from_clip_from_world(clip)}, FollowCamera{},
                engine::Transform{});

    // 2 x 2 texels of 4 bytes make the 16 bytes below.
    engine::ImageAsset flame;
    flame.width = 2;
    flame.height = 2;
    flame.data = std::vector<std::uint8_t>{255, 128, 0, 255, 255, 96,  0, 255,
                                           255, 160, 0, 255, 255, 128, 0, 128};
    // The key must equal the texture name set in torch_effect().
    assets.packages["STATIC"].images_by_name["P_TORCH"] = images.add(flame);
    assets.packages["WEAPONS"].images_by_name["WEP_STREAK"] = images.add(flame);
    for (int t = 0; t < kTorches; ++t) {
      // Unlike the parts, a torch gets a mesh of its own, which starts empty, and its entity
      // starts hidden. The torches form a grid of 10 by 5: t = 37 gives x = 20, y = 30.
      Emitter emitter;
      emitter.effect = torch_effect();
      emitter.emits_light = true;
      emitter.position = {static_cast<float>(t % 10) * 10.0F - 50.0F,
                          static_cast<float>(t / 10) * 10.0F, 0};
      const engine::Entity e = world.spawn(
          std::move(emitter), engine::Mesh3d{meshes.add(engine::MeshAsset{})}, engine::Transform{},
          engine::Visibility::kHidden, engine::VisibilityClass::of<engine::Mesh3d>());
      engine::hierarchy::set_parent(world, e, root);
    }
    for (int l = 0; l < kGameLights; ++l) {
      game_lights.push_back({8, 1, {static_cast<float>(l) - 50.0F, 20, 0}, {1, 1, 1}});
    }
    // One streak per effect slot: quads 1 unit wide and 5 high, side by side along x.
    for (std::size_t x = 0; x < kEffectSlots; ++x) {
      StreakSource s;
      s.end_time = 1;
      s.free = false;
      s.flags = 1;
      const float u = static_cast<float>(x);
      s.quad.corners = {{{u, 0, 0}, {u + 1, 0, 0}, {u + 1, 5, 0}, {u, 5, 0}}};
      streaks.push_back(s);
    }
    // The same eye as in the view matrix above and in frame()'s light inputs; change the three
    // together. Looking down -z makes +x the right vector.
    core::CameraState camera;
    camera.view.eye = {0, 50, 150};
    camera.view.right = {1, 0, 0};
    camera.view.up = {0, 1, 0};
    slots.game.camera.state = camera;
  }

  // Runs one frame in a fixed order: the slots are updated first, then the systems that work on
  // them, then the passes that derive world transforms and visibility. Returns the number of
  // particles drawn.
  std::size_t frame() {
    slots.update();
    follow_emitter_anchors(world, slots.game.items);
    const ParticleStores stores{assets, active, images, meshes, materials, nullptr};
    draw_particles(world, slots.game,
                   particle_steps(clock, static_cast<float>(kFrameSeconds), false, 0), pool,
                   stores);
    // Taken after draw_particles, so the torch lights are gathered from this frame's emitters.
    const std::vector<TorchSource> torches = torch_sources(world);
    LightInputs in{.game_lights = game_lights, .torches = torches};
    in.eye = Float3{0, 50, 150};
    // Finds the view by its FollowCamera tag. The constructor spawns one such entity; with
    // several, the last one visited would win.
    for (auto [view] : world.query<const engine::View&, engine::With<FollowCamera>>()) {
      in.frustum = view.frustum;
    }
    (void)refresh_point_lights(in, lights, nullptr);
    animate_textures(world, {static_cast<float>(kFrameSeconds), false, 0}, images, materials);
    update_weapon_streaks(world, collect_streak_quads(streaks),
                          {assets, meshes, materials, nullptr});
    // The propagation and bounds passes come before the culling check, so that it judges this
    // frame's positions and not the previous ones.
    engine::transform::propagate(world);
    engine::visibility::propagate(world);
    engine::render::compute_bounds(world);
    engine::visibility::check(world);
    // Emptied once the passes above have run, so the list of changed meshes does not pile up from
    // frame to frame.
    world.resource_mut<engine::RenderAssetChanges>().meshes.clear();
    std::size_t drawn = 0;
    for (auto [emitter] : world.query<const Emitter&>()) drawn += emitter.vertices.size();
    return drawn;
  }
};

void BM_SceneFrameSteady(benchmark::State& state) {
  BusyFrame level;
  std::size_t drawn = 0;
  // 120 frames are 2 simulated seconds. Running them before the clock starts keeps the build-up of
  // particles and the first setting of keys out of the result.
  for (int i = 0; i < 120; ++i) drawn = level.frame();  // particles and keys settle
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) drawn = level.frame();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  // Mean time per frame as a share of 1/60 s: 1,000 frames in 2 s are 2 ms each, which gives 12
  // percent.
  state.counters["budget_percent"] =
      100.0 * spent.count() / static_cast<double>(state.iterations()) / kFrameSeconds;
  state.counters["particles"] = static_cast<double>(drawn);
}
BENCHMARK(BM_SceneFrameSteady)->Unit(benchmark::kMicrosecond);

void BM_SceneFrameShadowsAo(benchmark::State& state) {
  const bool settings_each_frame = state.range(0) != 0;
  BusyFrame level;
  client::Settings settings;
  settings.shadows = true;
  settings.ambient_occlusion = true;
  level.world.insert_resource(settings);
  level.world.insert_resource(InLevel{true});
  level.world.insert_resource(PlayState{});
  // The systems are created once and reused, so creating them is not part of the measured time.
  auto casters = engine::make_system(update_shadow_casters);
  auto light = engine::make_system(update_shadow_light);
  auto graphics = engine::make_system(apply_graphics_settings);
  auto frame = [&] {
    if (settings_each_frame) {
      auto& s = level.world.resource_mut<client::Settings>();
      // Switches between 40 and 41, so the settings really differ from the previous frame's each
      // time; any other starting value becomes 40 first.
      s.sharpen = s.sharpen == 40 ? 41 : 40;
      graphics->run(level.world);
    }
    // Light and casters run before level.frame(), so its propagation and culling passes work on
    // what they changed in the same frame.
    light->run(level.world);
    casters->run(level.world);
    return level.frame();
  };
  std::size_t drawn = 0;
  // The warm-up uses the same lambda as the measurement, so the casters' first full pass falls in
  // here.
  for (int i = 0; i < 120; ++i) drawn = frame();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) drawn = frame();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  state.counters["budget_percent"] =
      100.0 * spent.count() / static_cast<double>(state.iterations()) / kFrameSeconds;
  state.counters["particles"] = static_cast<double>(drawn);
}
BENCHMARK(BM_SceneFrameShadowsAo)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// Expands to the program's main(), so an executable can hold it in only one of its sources.
BENCHMARK_MAIN();
