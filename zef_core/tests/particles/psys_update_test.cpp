/*
 * Steps particle emitters through their lives and checks what they emit, what they draw and when
 * they die. A Scene holds the pool, matrix and draw list; its step advances the pool's counter,
 * drops the previous draws and calls update_particles, which appends draws and changes the
 * emitter's state. Emitters updated within one step must share a single next_step call, because
 * the draw limit is counted in the pool. With the steady helper a particle rises one unit per
 * step, so its height is its age.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <set>
#include <vector>

#include "zef/core/particles/psys.hpp"

namespace zef::core {
namespace {

// One pool shared by the emitters of a test, stepped as the client does.
struct Scene {
  ParticlePool pool = psys::new_particle_pool(1);
  Mat4 matrix = kIdentity4;
  std::vector<ParticleDraw> draws;

  // Resetting draw_count reopens the pool's per-step draw limit; without it, later steps would run
  // out of draws.
  void next_step() {
    ++pool.step;
    pool.draw_count = 0;
    draws.clear();
  }
  void update(PsysEmitter& e, bool visible = true) {
    psys::update_particles(e, pool, matrix, 1.0F, visible, draws);
  }
  void step(PsysEmitter& e, bool visible = true) {
    next_step();
    update(e, visible);
  }
};

// A spread of 0 sends the particles exactly along the emitter's direction, which keeps positions
// predictable.
PsysEmitter burst(std::uint16_t count) {
  PsysEmitter e = psys::new_emitter(0);
  e.emitter_flags = kEmitterBurst;
  e.count = count;
  e.spread = 0.0F;
  return e;
}

// Emits `rate` particles per step forever.
PsysEmitter steady(float rate) {
  // The count stays 0 here, which makes the emitter work out its own capacity when it starts;
  // tests that need a fixed capacity set it afterwards.
  PsysEmitter e = psys::new_emitter(0);
  e.emitter_flags = kEmitterRepeat;
  e.phase1 = kForever;
  e.rate = {rate, rate, rate, rate};
  e.spread = 0.0F;
  e.speed = 1.0F;
  return e;
}

std::vector<float> heights(const std::vector<ParticleDraw>& draws) {
  std::vector<float> y;
  for (const ParticleDraw& d : draws) y.push_back(d.position[1]);
  return y;
}

TEST(PsysUpdate, ColourRampsOverTheParticleLife) {
  Scene scene;
  // The emitter's x axis points up; it sits at (1, 2, 3).
  scene.matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  PsysEmitter e = burst(1);
  e.direction = {1.0F, 0.0F, 0.0F};
  // Entries 0 and 1 are the ends of the first particle phase (20 steps by default), entries 2 and
  // 3 those of the second (10 steps). Red therefore fades only in the second phase, while green
  // drops at once where it begins.
  e.red = {255.0F, 255.0F, 255.0F, 0.0F};
  e.green = {255.0F, 255.0F, 0.0F, 0.0F};

  std::vector<int> red;
  std::vector<int> green;
  for (int age = 0; age < 30; ++age) {
    scene.step(e);
    ASSERT_EQ(scene.draws.size(), 1U) << age;
    const ParticleDraw& d = scene.draws[0];
    red.push_back(d.red);
    green.push_back(d.green);
    EXPECT_EQ(d.position, (Vec3{1.0F, 2.0F + 0.06F * static_cast<float>(age), 3.0F})) << age;
    EXPECT_EQ(d.alpha, 127);
    EXPECT_EQ(d.size, 0.5F);
  }
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[20], 255);
  // One tenth into the second phase: 255 * 0.9 is 229.5, truncated to 229. At age 29 one tenth is
  // left, 25.5, giving 25.
  EXPECT_EQ(red[21], 229);
  EXPECT_EQ(red[29], 25);
  EXPECT_EQ(green[19], 255);
  EXPECT_EQ(green[20], 0);

  // Retired at the particle life, then dead.
  scene.step(e);
  EXPECT_TRUE(scene.draws.empty());
  EXPECT_EQ(e.drawn, 0);
  // Death takes a further step: one update retires the last particle, the next finds none left and
  // ends the emitter.
  scene.step(e);
  EXPECT_EQ(e.state, kStateDead);
}

TEST(PsysUpdate, BurstEmitsItsCountOnceAndDies) {
  Scene scene;
  PsysEmitter e = burst(10);
  scene.step(e);
  EXPECT_EQ(scene.draws.size(), 10U);
  // The ring has room for one entry more than the count, rounded up to an odd size: (10 + 1) | 1
  // is 11.
  EXPECT_EQ(e.ring.size(), 11U);
  EXPECT_EQ(e.state, kStateStopping);
  for (int age = 1; age < 30; ++age) {
    scene.step(e);
    EXPECT_EQ(e.drawn, 10) << age;
  }
  scene.step(e);
  EXPECT_EQ(e.drawn, 0);
  EXPECT_EQ(e.live, 0U);
  scene.step(e);
  EXPECT_EQ(e.state, kStateDead);
  scene.step(e);
  EXPECT_TRUE(scene.draws.empty());
}

TEST(PsysUpdate, AnInvisibleBurstNeverEmits) {
  Scene scene;
  PsysEmitter e = burst(10);
  // The first update uses up the burst even when invisible, so becoming visible afterwards brings
  // nothing back.
  scene.step(e, false);
  EXPECT_TRUE(scene.draws.empty());
  scene.step(e, true);
  EXPECT_EQ(e.state, kStateDead);
}

TEST(PsysUpdate, HalfARatePerStepAlternates) {
  Scene scene;
  PsysEmitter e = steady(0.5F);
  e.count = 50;
  for (int n = 1; n <= 6; ++n) {
    scene.step(e);
    EXPECT_EQ(e.drawn, (n + 1) / 2) << n;
    // A particle is emitted while the carry is above zero, and each one takes 1 off it. Update 1
    // goes from 0.5 to -0.5 with one particle; update 2 comes back to 0 and emits none.
    EXPECT_EQ(e.carry, n % 2 == 1 ? -0.5F : 0.0F) << n;
  }
  // Particles of updates 1, 3 and 5, now aged 5, 3 and 1.
  EXPECT_EQ(heights(scene.draws), (std::vector<float>{1.0F, 3.0F, 5.0F}));
}

TEST(PsysUpdate, SeveralParticlesPerStepShareTheirSteps) {
  Scene scene;
  PsysEmitter e = steady(2.0F);
  e.count = 50;
  for (int n = 0; n < 3; ++n) scene.step(e);
  EXPECT_EQ(heights(scene.draws), (std::vector<float>{0, 0, 1, 1, 2, 2}));
}

TEST(PsysUpdate, DelayedEmitterStartsAfterItsDelay) {
  Scene scene;
  PsysEmitter e = steady(1.0F);
  e.delay = 30;
  for (std::uint32_t n = 1; n <= 30; ++n) {
    scene.step(e);
    EXPECT_TRUE(scene.draws.empty()) << n;
    EXPECT_EQ(e.state, kStateDelay);
    EXPECT_EQ(e.age, n);
  }
  // Update 31 leaves the delay, restarts the age at 1 and emits within the same call.
  scene.step(e);
  EXPECT_EQ(e.state, kStateHeld1);
  EXPECT_EQ(e.age, 1U);
  EXPECT_EQ(scene.draws.size(), 1U);
}

TEST(PsysUpdate, LongOrBackwardStepGapsCountAsOne) {
  Scene scene;
  PsysEmitter e = steady(1.0F);
  // The long delay keeps the emitter waiting, so its age simply adds up the steps counted by each
  // update.
  e.delay = 1000;
  const struct {
    std::uint32_t step;
    std::uint32_t age;
  } cases[] = {{5, 5}, {20, 20}, {36, 21}, {4, 22}, {4, 22}, {0xFFFF'FFF0U, 23}, {0xFFFF'FFFEU, 37}, {3, 42}};
  for (const auto& c : cases) {
    scene.pool.step = c.step;
    scene.update(e);
    EXPECT_EQ(e.age, c.age) << c.step;
  }
}

TEST(PsysUpdate, PoolDrawsAtMost2049PerStep) {
  Scene scene;
  // Eight bursts of 300 make 2400 particles. Six fit whole and the seventh gets 249 draws, yet
  // drawn still reports 300 for every emitter, so it does not measure what reached the draw list.
  // The second round shows that the limit is per step.
  std::vector<PsysEmitter> emitters(8, burst(300));
  for (int round = 0; round < 2; ++round) {
    scene.next_step();
    for (PsysEmitter& e : emitters) {
      scene.update(e);
      EXPECT_EQ(e.drawn, 300);
    }
    EXPECT_EQ(scene.draws.size(), 2049U);
  }
}

TEST(PsysUpdate, FullRingStopsEmissionAndKeepsAgeing) {
  Scene scene;
  PsysEmitter e = steady(1.0F);
  e.count = 3;
  // The three places fill in steps 1 to 3. Steps 4 and 5 emit nothing, and the carry stays at 0
  // rather than saving up particles for later.
  for (int n = 0; n < 5; ++n) scene.step(e);
  EXPECT_EQ(e.carry, 0.0F);
  EXPECT_EQ(heights(scene.draws), (std::vector<float>{2.0F, 3.0F, 4.0F}));
}

// With the count already given and no box, the position slots stay at 0 and no particle can take
// one. When the count is left at 0, as in the start cases below, the same flag yields 30 slots.
TEST(PsysUpdate, PointEmitterWithCountAndPerUpdatePositionsEmitsNothing) {
  Scene scene;
  PsysEmitter e = steady(1.0F);
  e.count = 5;
  e.emitter_flags |= kEmitterPerUpdatePositions;
  for (int n = 0; n < 3; ++n) scene.step(e);
  EXPECT_EQ(e.position_slots, 0);
  EXPECT_EQ(e.live, 0U);
  EXPECT_TRUE(scene.draws.empty());
}

TEST(PsysUpdate, SlotsThatDoNotFitAnEntryKillTheEmitter) {
  Scene scene;
  PsysEmitter e = steady(1.0F);
  e.box = {1.0F, 1.0F, 1.0F};
  e.count = 20000;
  // An entry has 16 bits for the position slot, velocity slot and step delta together; 20000 slots
  // alone need 15 of them.
  e.position_slots = 20000;
  scene.step(e);
  EXPECT_EQ(e.state, kStateDead);
  EXPECT_TRUE(scene.draws.empty());
}

TEST(PsysUpdate, BurstRingIsBoundedByTheSixteenBitCount) {
  Scene scene;
  PsysEmitter e = burst(0);
  // The huge rate would ask for far more than the 16-bit count can hold, so the count stops at
  // 0xFFFF. The ring size must be wider than 16 bits, since (0xFFFF + 1) | 1 is 0x10001.
  e.rate[0] = 1e9F;
  scene.step(e);
  EXPECT_EQ(e.count, 0xFFFF);
  EXPECT_EQ(e.ring.size(), 0x10001U);
  EXPECT_EQ(e.drawn, 0xFFFF);
  EXPECT_EQ(scene.draws.size(), 2049U);
}

// The delta bits are what the two slot numbers leave of 16: slot counts of 30 and 30 take 5 bits
// each and leave 6, while 1 and 31 take 1 and 5 and leave 10. The derived count is the highest
// rate times the steps that matter: 1 * 30 for the defaults, but 3 * 20 for the short emitter,
// whose phases end before a particle's 30-step life does.
TEST(PsysUpdate, StartSizesTheRingAndChoosesTheModes) {
  struct Case {
    const char* name;
    PsysEmitter emitter;
    std::uint16_t count, position_slots, velocity_slots;
    std::uint8_t position_mode, velocity_mode, delta_bits;
  };
  const auto with = [](auto change) {
    PsysEmitter e = psys::new_emitter(0);
    e.emitter_flags = kEmitterRepeat;
    change(e);
    return e;
  };
  const Case cases[] = {
      {"defaults", with([](PsysEmitter&) {}), 30, 1, 31, 0, 3, 10},
      {"box and cone", with([](PsysEmitter& e) {
         e.box = {1.0F, 1.0F, 1.0F};
         e.spread = 0.5F;
       }),
       30, 10, 10, 3, 4, 8},
      {"per update along one direction", with([](PsysEmitter& e) {
         e.emitter_flags |= kEmitterPerUpdatePositions | kEmitterPerUpdateVelocities;
         e.spread = 0.0F;
       }),
       30, 30, 30, 2, 2, 6},
      {"burst from a box", with([](PsysEmitter& e) {
         e.emitter_flags |= kEmitterBurst;
         e.count = 10;
         e.box = {1.0F, 1.0F, 1.0F};
         e.spread = 0.5F;
       }),
       10, 10, 10, 4, 5, 8},
      {"short emitter", with([](PsysEmitter& e) {
         e.phase1 = 10;
         e.phase2 = 10;
         e.rate = {3.0F, 3.0F, 3.0F, 3.0F};
         e.box = {1.0F, 1.0F, 1.0F};
         e.spread = 0.5F;
       }),
       60, 30, 30, 3, 4, 6},
  };
  for (const Case& c : cases) {
    Scene scene;
    PsysEmitter e = c.emitter;
    scene.step(e, false);  // starts without emitting
    EXPECT_EQ(e.count, c.count) << c.name;
    EXPECT_EQ(e.ring.size(), static_cast<std::size_t>((c.count + 1) | 1)) << c.name;
    EXPECT_EQ(e.position_slots, c.position_slots) << c.name;
    EXPECT_EQ(e.velocity_slots, c.velocity_slots) << c.name;
    EXPECT_EQ(e.position_mode, c.position_mode) << c.name;
    EXPECT_EQ(e.velocity_mode, c.velocity_mode) << c.name;
    EXPECT_EQ(e.delta_bits, c.delta_bits) << c.name;
  }
}

TEST(PsysUpdate, PhasesRunTheirRatesThenStopOrRepeat) {
  for (const bool repeat : {false, true}) {
    Scene scene;
    PsysEmitter e = psys::new_emitter(0);
    e.emitter_flags = repeat ? kEmitterRepeat : 0;
    e.phase1 = 2;
    e.phase2 = 2;
    // The rate is taken at the end of each step, so the second phase emits 2 and then 0, not 4 and
    // then 2. Particles outlive the six steps, which makes drawn the running total: 1, 2, 4, 4.
    e.rate = {1.0F, 1.0F, 4.0F, 0.0F};  // phase 2 falls from 4 to 0
    e.count = 20;
    e.spread = 0.0F;
    std::vector<int> drawn;
    std::vector<int> states;
    for (int n = 0; n < 6; ++n) {
      scene.step(e);
      drawn.push_back(e.drawn);
      states.push_back(e.state);
    }
    if (repeat) {
      EXPECT_EQ(drawn, (std::vector<int>{1, 2, 4, 4, 5, 6}));
      EXPECT_EQ(states, (std::vector<int>{2, 2, 3, 3, 2, 2}));
    } else {
      EXPECT_EQ(drawn, (std::vector<int>{1, 2, 4, 4, 4, 4}));
      EXPECT_EQ(states, (std::vector<int>{2, 2, 3, 3, 6, 6}));
    }
  }
}

TEST(PsysUpdate, ConeDirectionsStayInsideTheSpread) {
  ParticlePool pool = psys::new_particle_pool(1);
  PsysEmitter e = psys::new_emitter(0);
  e.speed = 1.0F;
  e.spread = 0.3F;
  std::set<float> xs;
  for (int n = 0; n < 200; ++n) {
    const Vec3 v = psys::random_cone_direction(e, pool, kIdentity4);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_NEAR(length, 1.0F, 1e-3F);  // the sine is a short polynomial
    // The default direction is (0, 1, 0), so y over length is the cosine of the angle to the axis;
    // the spread is a half angle.
    EXPECT_GE(v[1] / length, std::cos(0.3F) - 1e-3F);
    xs.insert(v[0]);
  }
  // Guards against a picker that stays in the cone by returning the same few directions.
  EXPECT_GT(xs.size(), 150U);
}

// Random slots are protected by use counts: each live particle holds one use
// of its slots, and its draw reads the vector its pick wrote.
struct UseCase {
  float spread;
  Vec3 box;
};
class PsysUseCounts : public testing::TestWithParam<UseCase> {};

TEST_P(PsysUseCounts, StayBalancedOverTenThousandParticles) {
  Scene scene;
  PsysEmitter e = steady(2.0F);
  e.spread = GetParam().spread;
  e.box = GetParam().box;
  const auto sum = [](std::span<const std::uint8_t> uses) {
    return std::accumulate(uses.begin(), uses.end(), 0);
  };
  std::set<std::size_t> shared_slots_seen;
  // Two particles a step for 5000 steps; each lives 30 steps.
  for (int n = 1; n <= 5000; ++n) {
    scene.step(e);
    // Two particles a step with a life of 30 steps level off at 60.
    ASSERT_EQ(e.drawn, std::min(2 * n, 60)) << n;
    // Without a use table for positions there is nothing to count, so the check is satisfied by
    // drawn itself.
    const int positions = e.position_uses ? sum(*e.position_uses) : e.drawn;
    ASSERT_EQ(positions, e.drawn) << n;
    if (e.shared_velocities == 0) {
      ASSERT_EQ(sum(*e.velocity_uses), e.drawn) << n;
      // The distance check below needs particles that start at the origin, which the case with a
      // box does not give.
      continue;
    }
    // The shared counts belong to the pool, so this sum equals drawn only because the scene has a
    // single emitter.
    ASSERT_EQ(sum(scene.pool.shared_uses), e.drawn) << n;
    for (std::size_t s = 0; s < kSharedVectorCount; ++s) {
      if (scene.pool.shared_uses[s] != 0) shared_slots_seen.insert(s);
    }
    // From the emitter at the origin, each particle has moved its age at
    // speed 1 along its unit vector: two particles of each age.
    std::vector<int> ages;
    for (const ParticleDraw& d : scene.draws) {
      const float distance = std::sqrt(d.position[0] * d.position[0] +
                                       d.position[1] * d.position[1] + d.position[2] * d.position[2]);
      ASSERT_NEAR(distance, std::round(distance), 1e-3F) << n;
      ages.push_back(static_cast<int>(std::round(distance)));
    }
    // Draws come newest first and in pairs, so the ages read 0, 0, 1, 1 up to 29, 29. A slot
    // overwritten while in use would mix age and vector and break the whole distances.
    for (std::size_t i = 0; i < ages.size(); ++i) ASSERT_EQ(ages[i], static_cast<int>(i / 2)) << n;
  }
  if (e.shared_velocities != 0) {
    EXPECT_GT(shared_slots_seen.size(), 16U);
  }

  // Stopping ends emission while live particles age out. Forty steps cover the 30-step life and
  // the step that ends the emitter, after which every use must have been given back.
  e.state = kStateStopping;
  for (int n = 0; n < 40; ++n) scene.step(e);
  EXPECT_EQ(e.state, kStateDead);
  EXPECT_EQ(sum(scene.pool.shared_uses), 0);
  if (e.position_uses) {
    EXPECT_EQ(sum(*e.position_uses), 0);
  }
  if (e.velocity_uses) {
    EXPECT_EQ(sum(*e.velocity_uses), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(SharedVectorsAndCones, PsysUseCounts,
                         testing::Values(UseCase{-1.0F, {0.0F, 0.0F, 0.0F}},
                                         UseCase{0.4F, {4.0F, 4.0F, 4.0F}}));

}  // namespace
}  // namespace zef::core
