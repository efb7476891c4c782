/*
 * Runs the two shadow systems against small hand-made worlds and checks the entities and markers
 * they leave behind. The light system turns a vector in the level record into one directional
 * light, and removes that light when a condition for it fails. The caster system decides which
 * meshes carry the marker that keeps them from casting. Each fixture keeps one system object next
 * to its world, and many tests run it several times, since what a later run does depends on what
 * earlier runs left.
 */
#include "zef/client/render/shadow_systems.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zef/client/app/resources.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/render/lights.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/system.hpp"

namespace zef::play {
namespace {

using client::render::AlphaMode;
using client::render::AlphaModeKind;
using client::render::GsMaterial;
using engine::Entity;
using engine::Vec3;
using Handle = engine::AssetHandle<GsMaterial>;

// ---- The shadow light ----

struct LightWorld {
  engine::World world;
  std::unique_ptr<engine::TypedSystem<void>> system = engine::make_system(update_shadow_light);

  // Builds the resources the system reads. The light vector is written only when the record is
  // long enough to hold it, so a test can ask for a short record without writing past its end.
  LightWorld(bool shadows, bool in_level, std::size_t record_size, Vec3 light) {
    client::Settings settings;
    settings.shadows = shadows;
    world.insert_resource(settings);
    world.insert_resource(InLevel{in_level});
    PlayState play;
    play.game.level_record = core::ByteRecord(record_size);
    // The three components lie four bytes apart, with x at kLevelLightOffset, y at +4 and z at +8.
    if (record_size >= kLevelLightRecordSize) {
      for (int i = 0; i < 3; ++i)
        play.game.level_record.set_f32(kLevelLightOffset + 4 * i, light[i]);
    }
    world.insert_resource(std::move(play));
  }
  std::vector<Entity> lights() {
    std::vector<Entity> out;
    for (auto [e] : world.query<Entity, engine::With<ShadowLight>>()) out.push_back(e);
    return out;
  }
};

void expect_near(Vec3 actual, Vec3 expected) {
  // The expected vectors are written with four decimals, so an exact comparison would fail. The
  // tolerance of 0.001 is wider than that rounding.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3f) << "component " << i;
}

TEST(ShadowLight, PointsAlongTheFlippedLevelLightVector) {
  struct Case {
    Vec3 vector;
    Vec3 dir;
    Vec3 up;
  };
  // The x component changes sign and the result is normalised: {1, -2, 0} becomes {-1, -2, 0}, and
  // divided by its length of about 2.236 gives {-0.4472, -0.8944, 0}. A zero vector has no
  // direction, so the light points straight down. When it points straight down, y would be
  // parallel to it and cannot serve as up, so z is used.
  const Case cases[] = {
      {{0, 0, 0}, {0, -1, 0}, {0, 0, 1}},
      {{1, -2, 0}, {-0.4472f, -0.8944f, 0}, {0, 1, 0}},
      {{0, -5, 0}, {0, -1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vector.x << ", " << c.vector.y << ", " << c.vector.z);
    LightWorld f(true, true, kLevelLightRecordSize, c.vector);
    f.system->run(f.world);
    auto lights = f.lights();
    ASSERT_EQ(lights.size(), 1u);
    const auto& t = *f.world.get<engine::Transform>(lights[0]);
    // A light shines along its local negative z axis, so rotating that axis gives the direction in
    // the world.
    expect_near(t.rotation * Vec3(0, 0, -1), c.dir);
    // The light's own up axis lies in the plane of dir and the chosen up.
    const Vec3 own_up = t.rotation * Vec3(0, 1, 0);
    // The cross product is the normal of that plane, and a zero dot product means no part of the
    // axis leaves it. For {0, -1, 0} with up {0, 0, 1} the normal is {-1, 0, 0}, so the axis may
    // have no x part.
    EXPECT_NEAR(glm::dot(glm::cross(c.dir, c.up), own_up), 0.0f, 1e-3f);
    // An axis turned by half a circle would also lie in the plane, so the sign has to be checked
    // as well.
    EXPECT_GT(glm::dot(own_up, c.up), 0.0f);
    expect_near(t.translation, Vec3(0));
    const auto* light = f.world.get<engine::DirectionalLight>(lights[0]);
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->shadows_enabled);
    EXPECT_FLOAT_EQ(light->shadow_depth_bias, 0.02f);
    EXPECT_FLOAT_EQ(light->shadow_normal_bias, 1.8f);
    const auto* cascades = f.world.get<engine::CascadeShadowConfig>(lights[0]);
    ASSERT_NE(cascades, nullptr);
    EXPECT_EQ(cascades->num_cascades, 1u);
    EXPECT_FLOAT_EQ(cascades->maximum_distance, 120.0f);
    EXPECT_TRUE(f.world.has<LevelEntity>(lights[0]));
  }
}

TEST(ShadowLight, IsRemovedWhenNotWanted) {
  struct Case {
    const char* name;
    bool shadows;
    bool in_level;
    std::size_t record;
  };
  // Each case breaks one condition and keeps the other two. The short record lacks a single byte,
  // which pins the exact limit.
  const Case cases[] = {
      {"shadows off", false, true, kLevelLightRecordSize},
      {"out of a level", true, false, kLevelLightRecordSize},
      {"a short level record", true, true, kLevelLightRecordSize - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The world starts with every condition met and a light in place, so the empty result further
    // down is a removal and not a light that never came.
    LightWorld f(true, true, kLevelLightRecordSize, {0, -1, 0});
    f.system->run(f.world);
    ASSERT_EQ(f.lights().size(), 1u);
    f.world.resource_mut<client::Settings>().shadows = c.shadows;
    f.world.resource_mut<InLevel>().value = c.in_level;
    f.world.resource_mut<PlayState>().game.level_record = core::ByteRecord(c.record);
    f.system->run(f.world);
    EXPECT_TRUE(f.lights().empty());
    // Wanted again: spawned again.
    f.world.resource_mut<client::Settings>().shadows = true;
    f.world.resource_mut<InLevel>().value = true;
    // No light vector is written into this new record, so only the presence of the light is
    // checked, not its direction.
    f.world.resource_mut<PlayState>().game.level_record = core::ByteRecord(kLevelLightRecordSize);
    f.system->run(f.world);
    EXPECT_EQ(f.lights().size(), 1u);
  }
}

TEST(ShadowLight, AnUnchangedLightIsNotWrittenAndAMovedOneFollows) {
  LightWorld f(true, true, kLevelLightRecordSize, {0, -1, 0});
  f.system->run(f.world);
  const Entity light = f.lights().at(0);
  // is_changed compares against the previous run of the system that asks, so the watcher is a
  // system of its own and is kept for the whole test.
  auto watch = engine::make_system(
      [](engine::Query<engine::Ref<engine::Transform>, engine::With<ShadowLight>> q) {
        bool changed = false;
        for (auto [t] : q) changed = changed || t.is_changed();
        return changed;
      });
  // This run takes in the change made by spawning the light. Without it the check below would
  // report the spawn as a write.
  watch->run(f.world);
  f.system->run(f.world);
  EXPECT_FALSE(watch->run(f.world));
  // The vector goes from {0, -1, 0} to {1, -1, 0}, so the direction turns from straight down to
  // about {-0.7071, -0.7071, 0} and the transform has to be written.
  f.world.resource_mut<PlayState>().game.level_record.set_f32(kLevelLightOffset, 1.0f);
  f.system->run(f.world);
  EXPECT_TRUE(watch->run(f.world));
  // The same entity is still there: a moved light is updated in place, not removed and spawned
  // again.
  EXPECT_EQ(f.lights(), std::vector<Entity>{light});
}

// ---- The shadow casters ----

struct CasterWorld {
  engine::World world;
  std::unique_ptr<engine::TypedSystem<void>> system = engine::make_system(update_shadow_casters);
  // Refers to the store inside the world. The world is declared first and so exists before this is
  // bound, and the store has to keep its address while the constructor inserts further resources.
  engine::AssetStore<GsMaterial>& store;

  explicit CasterWorld(bool shadows)
      : store(world.init_resource<engine::AssetStore<GsMaterial>>()) {
    client::Settings settings;
    settings.shadows = shadows;
    world.insert_resource(settings);
  }
  // The adjustment runs before the material enters the store, so the system meets it with its
  // final key and parameters. Lambdas without captures convert to this plain function pointer.
  Handle material(AlphaModeKind kind, void (*adjust)(GsMaterial&) = nullptr) {
    GsMaterial m = GsMaterial::create({1, 1, 1, 1}, AlphaMode{kind}, nullptr);
    if (adjust != nullptr) adjust(m);
    return store.add(m);
  }
  Entity mesh(Handle material, std::optional<Entity> parent) {
    Entity e = world.spawn(engine::MeshMaterial3d<GsMaterial>{material});
    if (parent) engine::hierarchy::set_parent(world, e, *parent);
    return e;
  }
  // The marker has the negative sense: true means that the mesh does not cast a shadow.
  bool marked(Entity e) { return world.has<engine::NotShadowCaster>(e); }
};

TEST(ShadowCasters, OnlyCastingMaterialsBelowCasterAncestorsLoseTheMarker) {
  CasterWorld f(true);
  const Entity character = f.world.spawn(CharacterRoot{});
  const Entity critter = f.world.spawn(CritterSlot{});
  const Entity item = f.world.spawn(Slot{std::nullopt, 0, SlotKind::Item});
  const Entity enemy = f.world.spawn(Slot{std::nullopt, 0, SlotKind::Enemy});
  const Entity effect = f.world.spawn(Slot{std::nullopt, 0, SlotKind::Effect});
  const Entity plain = f.world.spawn(engine::Transform{});
  const Entity weapon_hand = f.world.spawn(engine::Transform{});
  // This entity has nothing but a transform. A mesh below it can cast only if the search for an
  // ancestor goes on past the direct parent.
  engine::hierarchy::set_parent(f.world, weapon_hand, character);

  const Handle opaque = f.material(AlphaModeKind::Opaque);
  struct Case {
    const char* name;
    Handle material;
    std::optional<Entity> parent;
    bool casts;
  };
  // A mesh casts when two things hold: its material is opaque or masked with none of the excluding
  // flags set, and a character, critter, item or enemy stands somewhere above it. The failing
  // cases each break one of the two. Handle 999 was never added to the store, so it stands for a
  // material that has not arrived.
  const Case cases[] = {
      {"opaque under a character", opaque, character, true},
      {"opaque below a character's child (held weapon)", opaque, weapon_hand, true},
      {"opaque under a critter slot", opaque, critter, true},
      {"opaque under an item slot", opaque, item, true},
      {"opaque under an enemy slot", opaque, enemy, true},
      {"mask under a character", f.material(AlphaModeKind::Mask), character, true},
      {"opaque under an effect slot", opaque, effect, false},
      {"opaque under a plain entity", opaque, plain, false},
      {"opaque without a parent", opaque, std::nullopt, false},
      {"blend under a character", f.material(AlphaModeKind::Blend), character, false},
      {"additive under a character",
       f.material(AlphaModeKind::Opaque, [](GsMaterial& m) { m.key.additive = true; }), character,
       false},
      {"lightmap pass under a character",
       f.material(AlphaModeKind::Opaque, [](GsMaterial& m) { m.key.lightmap_pass = true; }),
       character, false},
      {"depth only under a character",
       f.material(AlphaModeKind::Opaque, [](GsMaterial& m) { m.key.depth_only = true; }), character,
       false},
      {"an unlit sprite under a character",
       f.material(AlphaModeKind::Opaque, [](GsMaterial& m) { m.params.light_dir[3] = -1.0f; }),
       character, false},
      {"a material still loading", Handle{999, 0}, character, false},
  };
  std::vector<Entity> meshes;
  for (const Case& c : cases) meshes.push_back(f.mesh(c.material, c.parent));
  // One caster starts with the marker: the pass removes it.
  f.world.insert(meshes[0], engine::NotShadowCaster{});
  f.system->run(f.world);
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    EXPECT_EQ(f.marked(meshes[i]), !cases[i].casts) << cases[i].name;
  }
}

TEST(ShadowCasters, AfterTheFullPassOnlyChangedMaterialsAreDecidedAgain) {
  CasterWorld f(true);
  const Entity character = f.world.spawn(CharacterRoot{});
  const Entity mesh = f.mesh(Handle{999, 0}, character);  // still loading
  const Entity lone = f.mesh(f.material(AlphaModeKind::Opaque), std::nullopt);
  f.system->run(f.world);
  // A handle without a material behind it counts as not casting, so the mesh is marked until its
  // material is there.
  EXPECT_TRUE(f.marked(mesh));
  EXPECT_TRUE(f.marked(lone));

  // The marker taken away by hand stays away: the material did not change.
  f.world.remove<engine::NotShadowCaster>(lone);
  f.system->run(f.world);
  EXPECT_FALSE(f.marked(lone));

  // The loaded material replaces the handle: decided again.
  f.world.insert(mesh, engine::MeshMaterial3d<GsMaterial>{f.material(AlphaModeKind::Opaque)});
  f.system->run(f.world);
  EXPECT_FALSE(f.marked(mesh));

  // Off, then on: the next run with the setting on is a full pass.
  f.world.resource_mut<client::Settings>().shadows = false;
  f.system->run(f.world);
  // The run with the setting off touches no markers, so the one removed by hand is still missing.
  EXPECT_FALSE(f.marked(lone));
  f.world.resource_mut<client::Settings>().shadows = true;
  f.system->run(f.world);
  // Nothing about this mesh has changed since its marker was removed, so only a pass over all
  // meshes can bring the marker back.
  EXPECT_TRUE(f.marked(lone));
}

TEST(ShadowCasters, WithShadowsOffNothingIsQueued) {
  CasterWorld f(false);
  const Entity lone = f.mesh(f.material(AlphaModeKind::Opaque), std::nullopt);
  const Entity marked_caster =
      f.mesh(f.material(AlphaModeKind::Opaque), f.world.spawn(CritterSlot{}));
  // Both meshes now have the opposite of what a working pass would give them, so any work done
  // while shadows are off would show.
  f.world.insert(marked_caster, engine::NotShadowCaster{});
  setenv("ZEF_DEBUG_SHADOWS", "", 1);
  // Capturing starts before the run. With the debug variable set, the empty output proves that the
  // system stopped before its report.
  testing::internal::CaptureStderr();
  f.system->run(f.world);
  const std::string printed = testing::internal::GetCapturedStderr();
  unsetenv("ZEF_DEBUG_SHADOWS");
  EXPECT_FALSE(f.marked(lone));
  EXPECT_TRUE(f.marked(marked_caster));
  EXPECT_EQ(printed, "");
}

TEST(ShadowCasters, TheDebugLineCountsTheStateBeforeTheRunsCommands) {
  CasterWorld f(true);
  const Handle opaque = f.material(AlphaModeKind::Opaque);
  f.mesh(opaque, std::nullopt);
  f.mesh(opaque, std::nullopt);
  const Entity third = f.mesh(opaque, std::nullopt);
  f.world.insert(third, engine::NotShadowCaster{});
  setenv("ZEF_DEBUG_SHADOWS", "", 1);
  testing::internal::CaptureStderr();
  f.system->run(f.world);
  f.system->run(f.world);
  const std::string printed = testing::internal::GetCapturedStderr();
  unsetenv("ZEF_DEBUG_SHADOWS");
  // When the first run starts, two of the three meshes lack the marker, hence the 2. Counted after
  // the run's own commands it would be 0, since none of them has a parent and all get marked. The
  // second run finds all three marked and nothing changed, which gives 0, 0 and still 3 meshes.
  EXPECT_EQ(printed, shadow_caster_line(3, 2, 3) + "\n" + shadow_caster_line(0, 0, 3) + "\n");
}

}  // namespace
}  // namespace zef::play
