/*
 * Drives the system that shows entities between two game steps by blending from the previous
 * transform to the current one. Each test writes transforms as the game would, then runs display
 * frames with a step number and the time passed since that step. The system writes its blend into
 * the same Transform the game writes, so it must tell its own values from the game's; the Interp
 * component holds the two true ends. A first frame in step 1 gives every test a settled start.
 */
#include "zef/client/present/interpolation.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zef/client/app/cameras.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/time.hpp"

namespace zef::play {
namespace {

using engine::Transform;
using engine::Vec3;
using std::chrono::milliseconds;

Transform at_x(float x) {
  return Transform::from_translation(Vec3(x, 0.0F, 0.0F));
}

struct InterpWorld {
  engine::World world;
  engine::SystemId<void> system;

  InterpWorld() {
    world.insert_resource(PlayState{});
    world.insert_resource(client::Settings{});
    world.insert_resource(engine::FixedClock(milliseconds(100)));
    system = engine::systems::register_system(world, interpolate_transforms);
  }
  // Both ends start equal, so the entity stands still until the game writes.
  engine::Entity spawn(Transform t) { return world.spawn(t, Interp{t, t}); }
  // A game-side write of a transform.
  void write(engine::Entity e, Transform t) { *world.get_mut<Transform>(e) = t; }
  // One display frame in game step `step`, `overstep` into the next step.
  void frame(std::uint64_t step, milliseconds overstep) {
    world.resource_mut<PlayState>().update_counter = step;
    // A new clock each time makes the overstep absolute. With steps of 100 ms, 25 ms gives a blend
    // of 0.25.
    engine::FixedClock clock(milliseconds(100));
    clock.accumulate(overstep);
    world.insert_resource(clock);
    engine::systems::run(world, system);
  }
  float x(engine::Entity e) { return world.get<Transform>(e)->translation.x; }
  const Interp& interp(engine::Entity e) { return *world.get<Interp>(e); }
};

TEST(InterpolateTransforms, BlendsMovesUpToSixAndSnapsLonger) {
  struct Case {
    float move;
    float shown;  // at a quarter of the next step
  };
  // A move of exactly 6 either way still blends, 6 * 0.25 = 1.5. A longer one is shown at its end
  // at once, so a jump across the level does not sweep through it.
  for (const Case c : {Case{6.0F, 1.5F}, Case{6.01F, 6.01F}, Case{-6.0F, -1.5F}}) {
    InterpWorld w;
    const engine::Entity e = w.spawn(at_x(0.0F));
    w.frame(1, milliseconds(0));
    w.write(e, at_x(c.move));
    w.frame(2, milliseconds(25));
    EXPECT_FLOAT_EQ(w.x(e), c.shown) << c.move;
    // The game's value is recorded whether the move was blended or not.
    EXPECT_EQ(w.interp(e).curr, at_x(c.move)) << c.move;
  }
}

TEST(InterpolateTransforms, LaterFramesOfAStepBlendFurtherAndKeepPrev) {
  InterpWorld w;
  const engine::Entity e = w.spawn(at_x(0.0F));
  w.frame(1, milliseconds(0));
  w.write(e, at_x(4.0F));
  w.frame(2, milliseconds(25));
  EXPECT_FLOAT_EQ(w.x(e), 1.0F);
  // The scene writes the same game value again: still the same step.
  w.write(e, at_x(4.0F));
  w.frame(2, milliseconds(75));
  EXPECT_FLOAT_EQ(w.x(e), 3.0F);
  // Rewriting the same value must not start a new blend: prev stays 0, which is what makes 0.75 of
  // the way come out as 3.
  EXPECT_EQ(w.interp(e), (Interp{at_x(0.0F), at_x(4.0F)}));
  // Nothing writes: the blended value is the system's own, not a game value.
  w.frame(2, milliseconds(150));
  // 150 ms would be one and a half steps and is capped, so the entity does not overshoot to 6.
  EXPECT_FLOAT_EQ(w.x(e), 4.0F) << "alpha is at most 1";
  // A step without a write: the entity stands still.
  w.frame(3, milliseconds(50));
  EXPECT_FLOAT_EQ(w.x(e), 4.0F);
  // The new step moves prev up to curr; otherwise the old move from 0 to 4 would play again.
  EXPECT_EQ(w.interp(e), (Interp{at_x(4.0F), at_x(4.0F)}));
}

// A game frozen by the harness is drawn at its last step, whatever part
// of the next step the clock has run.
TEST(InterpolateTransforms, AFrozenGameShowsItsLastStepAtEveryFrame) {
  InterpWorld w;
  // Without the freeze, an overstep of 25 would show 1 instead of 4.
  w.world.resource_mut<PlayState>().freeze_configured = true;
  const engine::Entity e = w.spawn(at_x(0.0F));
  w.frame(1, milliseconds(0));
  w.write(e, at_x(4.0F));
  for (const int overstep : {25, 75, 10}) {
    w.write(e, at_x(4.0F));
    w.frame(2, milliseconds(overstep));
    EXPECT_FLOAT_EQ(w.x(e), 4.0F) << overstep;
  }
}

TEST(InterpolateTransforms, ASecondDifferentWriteInAStepJumps) {
  InterpWorld w;
  const engine::Entity e = w.spawn(at_x(0.0F));
  w.frame(1, milliseconds(0));
  w.write(e, at_x(2.0F));
  w.frame(2, milliseconds(50));
  // Halfway from 0 to 2, before the second write.
  EXPECT_FLOAT_EQ(w.x(e), 1.0F);
  w.write(e, at_x(3.0F));
  w.frame(2, milliseconds(60));
  // Only the first new value of a step is blended. Blending again from 0 would show 1.8, so both
  // ends are set to 3.
  EXPECT_FLOAT_EQ(w.x(e), 3.0F);
  EXPECT_EQ(w.interp(e), (Interp{at_x(3.0F), at_x(3.0F)}));
}

TEST(InterpolateTransforms, BlendsRotationAndScale) {
  InterpWorld w;
  const Transform from = at_x(0.0F);
  const engine::Entity e = w.spawn(from);
  w.frame(1, milliseconds(0));
  // Turns by 1 radian about y and grows to scale 3, so half a step should show 0.5 radians and
  // scale 2.
  const Transform to{Vec3(0.0F), glm::angleAxis(1.0F, Vec3(0.0F, 1.0F, 0.0F)), Vec3(3.0F)};
  w.write(e, to);
  w.frame(2, milliseconds(50));
  const Transform& shown = *w.world.get<Transform>(e);
  EXPECT_FLOAT_EQ(shown.scale.y, 2.0F);
  EXPECT_NEAR(glm::angle(shown.rotation), 0.5F, 1e-6F);
}

TEST(InterpolateTransforms, SwitchingOffRestoresUntouchedEntitiesOnce) {
  InterpWorld w;
  const engine::Entity still = w.spawn(at_x(0.0F));
  const engine::Entity moved = w.spawn(at_x(0.0F));
  w.frame(1, milliseconds(0));
  w.write(still, at_x(4.0F));
  w.write(moved, at_x(4.0F));
  w.frame(2, milliseconds(50));
  // Both entities now hold a blended value, not their game value of 4.
  ASSERT_FLOAT_EQ(w.x(still), 2.0F);

  w.world.resource_mut<client::Settings>().interpolate = false;
  // Only `moved` is written in the frame that switches off. The system must put back `still`,
  // whose transform is its own blend, without overwriting the game's 9 with the recorded 4.
  w.write(moved, at_x(9.0F));
  w.frame(2, milliseconds(60));
  EXPECT_FLOAT_EQ(w.x(still), 4.0F) << "back on its current step";
  EXPECT_FLOAT_EQ(w.x(moved), 9.0F) << "a game-side write of this frame stays";
  // Off: nothing more, although `moved` still differs from its `curr`.
  w.frame(3, milliseconds(0));
  EXPECT_FLOAT_EQ(w.x(moved), 9.0F);
  // Nothing at all without a play state.
  w.world.resource_mut<client::Settings>().interpolate = true;
  w.world.remove_resource<PlayState>();
  engine::systems::run(w.world, w.system);
  EXPECT_FLOAT_EQ(w.x(moved), 9.0F);
}

TEST(InterpolateTransforms, AdoptionSpreadsOneGenerationPerFrame) {
  InterpWorld w;
  // The root only marks the tree; it is not blended itself, but its children are.
  const engine::Entity root = w.world.spawn(Transform{}, MirrorRoot{});
  const engine::Entity child = w.world.spawn(at_x(1.0F));
  const engine::Entity grandchild = w.world.spawn(at_x(2.0F));
  const engine::Entity camera = w.world.spawn(at_x(3.0F), FollowCamera{});
  w.world.spawn(at_x(4.0F));  // no parent, not the camera
  // A parent with neither MirrorRoot nor Interp passes nothing on, so its child stays out.
  const engine::Entity plain_parent = w.world.spawn(Transform{});
  const engine::Entity plain_child = w.world.spawn(at_x(5.0F));
  engine::hierarchy::set_parent(w.world, child, root);
  engine::hierarchy::set_parent(w.world, grandchild, child);
  engine::hierarchy::set_parent(w.world, plain_child, plain_parent);

  const auto adopted = [&] {
    std::vector<engine::Entity> out;
    for (auto [e] : w.world.query<engine::Entity, engine::With<Interp>>()) out.push_back(e);
    return out;
  };
  w.frame(1, milliseconds(0));
  // The grandchild is missing because its parent had no Interp yet when this frame began.
  EXPECT_EQ(adopted(), (std::vector{child, camera}));
  w.frame(1, milliseconds(10));
  // Still step 1: adoption advances with display frames, not with game steps.
  EXPECT_EQ(adopted(), (std::vector{child, grandchild, camera}));
  // An adopted entity starts with both ends at its present transform, so joining causes no visible
  // move.
  EXPECT_EQ(w.interp(grandchild), (Interp{at_x(2.0F), at_x(2.0F)}));
  w.frame(2, milliseconds(0));
  EXPECT_EQ(adopted(), (std::vector{child, grandchild, camera})) << "roots and loose ones stay out";

  // Interpolation off: no adoption.
  w.world.resource_mut<client::Settings>().interpolate = false;
  // Its parent already has Interp, so with interpolation on this entity would be adopted in the
  // next frame.
  const engine::Entity late = w.world.spawn(at_x(6.0F));
  engine::hierarchy::set_parent(w.world, late, grandchild);
  w.frame(3, milliseconds(0));
  EXPECT_FALSE(w.world.has<Interp>(late));
}

}  // namespace
}  // namespace zef::play
