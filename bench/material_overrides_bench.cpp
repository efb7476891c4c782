// override_materials in the steady state: 10,000 entities whose looks ask
// for the same change every frame, so each frame only recomputes and
// compares and writes nothing. The counter "ratio" is its time over a plain
// loop comparing the same 10,000 copies with their wanted materials in the
// same run; the goal is at most 3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "zef/client/present/material_overrides.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"

namespace {

using namespace zef;
using client::render::GsMaterial;
using client::render::MaterialHandle;
using client::render::MaterialStore;
using Clock = std::chrono::steady_clock;

// Builds a world in which each entity has its own material and a fixed look, then times repeated
// override passes that should find nothing to change. The Level constructor runs one full frame
// first and records the resulting handles and material values. Each iteration requests the looks
// again untimed, times override_materials, and then times the plain comparison against the
// recorded values. The store's notice count, taken before the loop, shows at the end whether a
// material was written.
constexpr int kEntities = 10'000;

struct Level {
  engine::World world;
  play::OverrideCopies copies;
  std::vector<std::pair<engine::Entity, play::LookOverride>> looks;
  std::vector<MaterialHandle> shown;
  std::vector<GsMaterial> wanted;

  Level() {
    world.insert_resource(MaterialStore{});
    world.insert_resource(play::LookOverrides{});
    world.spawn(engine::Camera{}, engine::GlobalTransform(glm::translate(
                                      engine::Mat4(1.0f), engine::Vec3(10.0f, 5.0f, 3.0f))));
    auto& store = world.resource_mut<MaterialStore>();
    for (int i = 0; i < kEntities; ++i) {
      GsMaterial base;
      base.params.tint = {1.0f, 1.0f, 1.0f, 1.0f};
      // The 10,000 materials share 64 texture handles.
      base.base_texture = engine::ImageHandle{static_cast<std::uint32_t>(i % 64), 0};
      const MaterialHandle handle = store.add(base);
      // Lays the entities out on a 100 by 100 grid; entity 250 stands at x 50, z 2.
      const engine::Vec3 at(static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100));
      const engine::Entity e =
          world.spawn(engine::MeshMaterial3d<GsMaterial>{handle},
                      engine::GlobalTransform(glm::translate(engine::Mat4(1.0f), at)));
      play::LookOverride look;
      look.fade = 0.5f;
      // Even entities ask for chrome and odd ones do not, so both cases are measured in equal
      // number.
      look.chrome = (i % 2) == 0;
      look.colour_add = 0.25f;
      looks.emplace_back(e, look);
    }
    frame();  // the copies are made and written once
    // The handles are read back from the entities after the frame, since the pass may have
    // replaced the base ones given at spawn.
    for (const auto& [e, look] : looks) {
      shown.push_back(world.get<engine::MeshMaterial3d<GsMaterial>>(e)->material);
      wanted.push_back(*world.resource<MaterialStore>().get(shown.back()));
    }
  }
  void request() {
    auto& entries = world.resource_mut<play::LookOverrides>().entries;
    // Assigning by entity replaces an entry that is still there instead of adding a second.
    for (const auto& [e, look] : looks) entries[e] = look;
  }
  void frame() {
    request();
    play::override_materials(world, copies);
  }
};

void BM_MaterialOverridesSteady(benchmark::State& state) {
  Level level;
  // Read after the constructor, so the writes of the first frame do not count.
  const std::uint64_t notices = level.world.resource<MaterialStore>().modified_notices();
  Clock::duration overrides{};
  Clock::duration plain{};
  std::int64_t equal = 0;
  for (auto _ : state) {
    // Kept before the clock starts, so filling the requests is in neither measured time.
    level.request();
    const auto start = Clock::now();
    play::override_materials(level.world, level.copies);
    const auto middle = Clock::now();
    const MaterialStore& store = level.world.resource<MaterialStore>();
    for (std::size_t i = 0; i < level.shown.size(); ++i) {
      equal += *store.get(level.shown[i]) == level.wanted[i] ? 1 : 0;
    }
    // Makes the sum count as used; otherwise the comparison loop could be optimised away and the
    // ratio would lose its base.
    benchmark::DoNotOptimize(equal);
    const auto end = Clock::now();
    overrides += middle - start;
    plain += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  // One modified notice during the loop is enough to mark the result as an error.
  if (level.world.resource<MaterialStore>().modified_notices() != notices) {
    state.SkipWithError("the steady state wrote materials");
  }
  state.counters["ratio"] = std::chrono::duration<double>(overrides).count() /
                            std::chrono::duration<double>(plain).count();
}
BENCHMARK(BM_MaterialOverridesSteady)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// Expands to main, which runs the registered benchmarks; an executable can hold only one.
BENCHMARK_MAIN();
