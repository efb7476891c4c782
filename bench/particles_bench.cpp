// One pool step of `update_particles` over 64 emitters that each keep 300
// particles alive (10 a step for a life of 30 steps): a third with random
// directions from the pool's shared vectors, a third with cones from a box,
// a third along one direction. The "particles" counter is the rate of live
// particles updated; the pool draws at most 2049 of them a step.
#include <benchmark/benchmark.h>

#include <vector>

#include "zef/core/particles/psys.hpp"

namespace {

using zef::core::Mat4;
using zef::core::ParticleDraw;
using zef::core::ParticlePool;
using zef::core::PsysEmitter;
namespace psys = zef::core::psys;

constexpr int kEmitters = 64;
constexpr std::uint16_t kParticles = 300;
constexpr float kRate = 10.0F;

PsysEmitter make_emitter(int index) {
  PsysEmitter e = psys::new_emitter(0);
  e.emitter_flags = zef::core::kEmitterRepeat;
  e.phase1 = zef::core::kForever;
  e.rate = {kRate, kRate, kRate, kRate};
  e.count = kParticles;
  e.gravity = -0.03F;
  switch (index % 3) {
    case 0: e.spread = -1.0F; break;
    case 1:
      e.spread = 0.5F;
      e.box = {2.0F, 1.0F, 2.0F};
      break;
    default: e.spread = 0.0F; break;
  }
  return e;
}

struct Scene {
  ParticlePool pool = psys::new_particle_pool(1);
  std::vector<PsysEmitter> emitters;
  std::vector<Mat4> matrices;
  std::vector<std::vector<ParticleDraw>> draws;

  Scene() {
    for (int i = 0; i < kEmitters; ++i) {
      emitters.push_back(make_emitter(i));
      Mat4 m = zef::core::kIdentity4;
      m[12] = static_cast<float>(i % 8) * 5.0F;
      m[14] = static_cast<float>(i / 8) * 5.0F;
      matrices.push_back(m);
    }
    draws.resize(kEmitters);
  }

  void step() {
    ++pool.step;
    pool.draw_count = 0;
    for (std::size_t i = 0; i < emitters.size(); ++i) {
      draws[i].clear();
      psys::update_particles(emitters[i], pool, matrices[i], 1.0F, true, draws[i]);
    }
  }
};

void BM_UpdateParticles(benchmark::State& state) {
  Scene scene;
  for (int warm = 0; warm < 60; ++warm) scene.step();
  std::int64_t particles = 0;
  for (auto _ : state) {
    scene.step();
    for (const PsysEmitter& e : scene.emitters) particles += e.drawn;
    benchmark::DoNotOptimize(scene.draws.data());
  }
  state.counters["particles"] =
      benchmark::Counter(static_cast<double>(particles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpdateParticles)->Unit(benchmark::kMicrosecond);

}  // namespace
