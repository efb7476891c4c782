/*
 * Checks the path from local Transforms to world-space GlobalTransforms, together with the
 * quaternion and matrix helpers beside it. Propagation combines each entity's Transform with its
 * ancestors' and writes the entities whose result is affected, which the tests observe through a
 * registered change-detecting system. Edits to a Transform or to the hierarchy therefore show in
 * GlobalTransform only after the next propagation, whether called directly or run in PostUpdate.
 * The maths tests compare rotations and matrices by their effect, since one rotation or one
 * mirrored matrix has several valid representations.
 */
#include "zef/engine/transform.hpp"

#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/app.hpp"
#include "zef/engine/platform/plugins.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;
constexpr float kPi = std::numbers::pi_v<float>;

void expect_near(Vec3 actual, Vec3 expected, float tolerance = 1e-5F) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// glm matrices are indexed by column and then row; a failure prints the two indices in that order.
void expect_near(const Mat4& actual, const Mat4& expected, float tolerance = 1e-5F) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << c << r;
  }
}

// The same rotation: q and -q are one rotation.
void expect_same_rotation(Quat actual, Quat expected) {
  EXPECT_NEAR(std::abs(glm::dot(actual, expected)), 1.0F, 1e-6F);
  // The dot product alone could reach 1 with a quaternion that is not of unit length, so the
  // length is checked too.
  EXPECT_NEAR(glm::length(actual), 1.0F, 1e-6F);
}

// Normalizes the axis, so callers may pass any nonzero direction, such as (1, 1, 1).
Quat turn(float radians, Vec3 axis) {
  return glm::angleAxis(radians, glm::normalize(axis));
}

// Run it as a registered system: Changed is measured against that system's previous run, so each
// call reports the entities written since the last one, and the first call reports them all.
std::vector<Entity> changed_globals(Query<Entity, Changed<GlobalTransform>> query) {
  std::vector<Entity> out;
  for (auto [e] : query) out.push_back(e);
  return out;
}

TEST(Transform, PropagatesThroughAThreeLevelHierarchy) {
  World world;
  Entity root = world.spawn(Transform{Vec3(1, 0, 0), turn(kPi / 2, {0, 0, 1}), Vec3(2)});
  Entity mid = world.spawn(Transform::from_translation({1, 0, 0}));
  Entity leaf = world.spawn(Transform::from_translation({0, 1, 0}));
  Entity other = world.spawn(Transform::from_translation({0, 0, 3}));
  hierarchy::set_parent(world, mid, root);
  hierarchy::set_parent(world, leaf, mid);
  auto changed = systems::register_system(world, changed_globals);

  transform::propagate(world);
  // root: scale 2, a quarter turn about z, then (1, 0, 0).
  expect_near(world.get<GlobalTransform>(mid)->translation(), {1, 2, 0});
  // The leaf sits at (1, 1, 0) in the root's frame. Scaled by 2 that is (2, 2, 0), turned it is
  // (-2, 2, 0), and moved by (1, 0, 0) it is (-1, 2, 0).
  expect_near(world.get<GlobalTransform>(leaf)->translation(), {-1, 2, 0});
  expect_near(world.get<GlobalTransform>(leaf)->transform_point({1, 0, 0}), {-1, 4, 0});
  expect_near(world.get<GlobalTransform>(other)->translation(), {0, 0, 3});
  EXPECT_EQ(systems::run(world, changed), (std::vector<Entity>{root, mid, leaf, other}));

  // Moving the middle moves the leaf; nothing else is written.
  world.get_mut<Transform>(mid)->translation = Vec3(0, 0, 1);
  transform::propagate(world);
  // Now the leaf is at (0, 1, 1) in the root's frame: scaled (0, 2, 2), turned (-2, 0, 2), moved
  // (-1, 0, 2).
  expect_near(world.get<GlobalTransform>(leaf)->translation(), {-1, 0, 2});
  EXPECT_EQ(systems::run(world, changed), (std::vector<Entity>{mid, leaf}));
  transform::propagate(world);
  // A pass with nothing to update must not mark anything as changed.
  EXPECT_EQ(systems::run(world, changed), std::vector<Entity>{});

  // A new parent places the leaf in its frame.
  hierarchy::set_parent(world, leaf, other);
  transform::propagate(world);
  // Changing the parent leaves the local Transform alone: (0, 1, 0) is now read in the frame of
  // other, at z 3. Without a parent it is the world position itself.
  expect_near(world.get<GlobalTransform>(leaf)->translation(), {0, 1, 3});
  hierarchy::remove_parent(world, leaf);
  transform::propagate(world);
  expect_near(world.get<GlobalTransform>(leaf)->translation(), {0, 1, 0});
}

TEST(Transform, AnEntityWithoutTransformCountsAsTheIdentity) {
  World world;
  Entity root = world.spawn(Transform::from_translation({5, 0, 0}));
  Entity group = world.spawn();
  Entity leaf = world.spawn(Transform::from_scale(Vec3(3)));
  hierarchy::set_parent(world, group, root);
  hierarchy::set_parent(world, leaf, group);
  transform::propagate(world);
  EXPECT_FALSE(world.has<GlobalTransform>(group));
  // The group adds nothing but still links the leaf to the root: 1 * 3 + 5 = 8.
  expect_near(world.get<GlobalTransform>(leaf)->transform_point({1, 0, 0}), {8, 0, 0});
}

TEST(Transform, SystemsOrderAroundThePropagationInTheFrame) {
  App app;
  struct Seen {
    std::vector<Vec3> positions;
  };
  app.insert_resource(Seen{});
  // Added before the engine's plug-ins, constrained against their set.
  app.add_systems(Stage::kPostUpdate, system(
                                          [](Query<const GlobalTransform&> q, ResMut<Seen> seen) {
                                            q.each([&](const GlobalTransform& g) {
                                              seen->positions.push_back(g.translation());
                                            });
                                          },
                                          "reader")
                                          .after(kTransformPropagation));
  PluginGroup plugins = default_plugins();
  // No window: the platform's plug-ins stay out.
  plugins.disable<WindowPlugin>().disable<GamepadPlugin>();
  app.add_plugins(std::move(plugins));
  // Added after it: the set constraint, not the order of adding, puts it first.
  app.add_systems(
      Stage::kPostUpdate,
      system([](Query<Transform&> q) { q.each([](Transform& t) { t.translation.x += 1; }); },
             "mover")
          .before(kTransformPropagation));
  app.world().spawn(Transform{});
  run_headless(app, 2, 16ms);
  // The mover adds 1 before each propagation and the reader looks after it, so the frames show 1
  // and 2. A mover that ran after propagation would give 0 and 1.
  EXPECT_EQ(app.world().resource<Seen>().positions, (std::vector<Vec3>{{1, 0, 0}, {2, 0, 0}}));
}

// The half turns have w = 0, and the third of a turn about (1, 1, 1) has all four components equal
// to 0.5, a tie between the branches. The 3.1 radian turns have a w of only about 0.02, where
// dividing by w would lose precision.
TEST(Quaternions, FromARotationMatrix) {
  // Cover each of the four branches (largest of w, x, y, z) and half turns.
  const Quat rotations[] = {
      kIdentityQuat,
      turn(kPi / 2, {1, 0, 0}),
      turn(kPi, {1, 0, 0}),
      turn(kPi, {0, 1, 0}),
      turn(kPi, {0, 0, 1}),
      turn(2 * kPi / 3, {1, 1, 1}),
      turn(-kPi / 4, {0, 0, 1}),
      turn(3.1f, {0.2F, -0.7F, 0.4F}),
      turn(3.1f, {-0.9F, 0.1F, 0.3F}),
  };
  for (const Quat& q : rotations) {
    SCOPED_TRACE(testing::Message() << q.w << " " << q.x << " " << q.y << " " << q.z);
    expect_same_rotation(math::quat_from_mat3(glm::mat3_cast(q)), q);
  }
}

TEST(Quaternions, SlerpTakesTheShorterArc) {
  const Quat quarter = turn(kPi / 2, {0, 0, 1});
  struct Case {
    Quat a, b;
    float t;
    Quat expected;
  };
  const Case cases[] = {
      {kIdentityQuat, quarter, 0.0F, kIdentityQuat},
      {kIdentityQuat, quarter, 1.0F, quarter},
      {kIdentityQuat, quarter, 0.5F, turn(kPi / 4, {0, 0, 1})},
      {kIdentityQuat, -quarter, 0.25F, turn(kPi / 8, {0, 0, 1})},  // -q is the same turn
      {turn(-kPi / 2, {1, 0, 0}), turn(kPi / 2, {1, 0, 0}), 0.75F, turn(kPi / 4, {1, 0, 0})},
      // So close that the arc's sine is 0: a normalized blend.
      {kIdentityQuat, turn(1e-4F, {0, 1, 0}), 0.5F, turn(0.5e-4F, {0, 1, 0})},
  };
  for (const Case& c : cases) {
    Quat q = math::slerp(c.a, c.b, c.t);
    SCOPED_TRACE(c.t);
    // For the 1e-4 radian case the dot product rounds to 1 in float, and dividing by the resulting
    // zero sine would give a not-a-number.
    ASSERT_FALSE(std::isnan(q.w));
    expect_same_rotation(q, c.expected);
    // The dot product hardly reacts to tiny angles. Turning a vector does: in the 1e-4 radian
    // case, returning an endpoint instead of the midpoint would move this one by about 1.6e-4,
    // well over the tolerance.
    expect_near(q * Vec3(1, 2, 3), c.expected * Vec3(1, 2, 3));
  }
}

TEST(Transform, DecomposesAffineMatrices) {
  const Transform cases[] = {
      {},
      Transform{Vec3(1, -2, 3), turn(0.7F, {1, 2, 3}), Vec3(2, 0.5F, 4)},
      // A mirror: the sign goes to the first scale.
      Transform{Vec3(0, 0, -10), turn(0.3F, {1, 0, 0}), Vec3(1.5F, 1.5F, -1.5F)},
      Transform{Vec3(4, 4, 4), turn(kPi, {0, 1, 0}), Vec3(-1, 1, 1)},
  };
  for (const Transform& t : cases) {
    Mat4 matrix = t.to_matrix();
    Transform back = Transform::from_matrix(matrix);
    // The matrix is compared rather than the rotation, because moving a mirror to the x scale
    // changes the rotation that goes with it.
    expect_near(back.to_matrix(), matrix);
    expect_near(back.translation, t.translation);
    EXPECT_GT(back.scale.y, 0.0F);
    EXPECT_GT(back.scale.z, 0.0F);
    // The product of the scales has the sign of the determinant, so x comes back negative exactly
    // when the matrix mirrors.
    EXPECT_EQ(back.scale.x < 0.0F, t.scale.x * t.scale.y * t.scale.z < 0.0F);
    EXPECT_NEAR(std::abs(back.scale.x), std::abs(t.scale.x), 1e-5F);
  }
  // A collapsed matrix (an unused pose of zeros) keeps its translation and
  // collapses again, without a not-a-number; so does a single flat axis.
  Mat4 collapsed(0.0F);
  collapsed[3] = Vec4(1, 2, 3, 1);
  const Transform flat = Transform::from_matrix(collapsed);
  EXPECT_EQ(flat.scale, Vec3(0.0F));
  // With no axis left to take a direction from, the rotation falls back to the identity.
  expect_same_rotation(flat.rotation, kIdentityQuat);
  EXPECT_EQ(flat.to_matrix(), collapsed);
  // The y column is all zeros here, so normalizing it without a check would divide zero by zero.
  Mat4 thin = Transform{Vec3(1, 0, 0), turn(0.4F, {0, 0, 1}), Vec3(2, 0, 3)}.to_matrix();
  const Transform thin_back = Transform::from_matrix(thin);
  EXPECT_FALSE(std::isnan(thin_back.rotation.w));
  EXPECT_EQ(thin_back.scale.y, 0.0F);
  // A uniform scale k mirrored in z decomposes to (-k, k, k).
  Transform mirrored = GlobalTransform::from(Transform::from_scale({2, 2, -2})).to_transform();
  // The rotation makes up the difference: a half turn about y negates x and z, which takes (-2, 2,
  // 2) back to (2, 2, -2).
  expect_near(mirrored.scale, {-2, 2, 2});
  expect_near(mirrored.to_matrix(), Transform::from_scale({2, 2, -2}).to_matrix());
}

}  // namespace
}  // namespace zef::engine
