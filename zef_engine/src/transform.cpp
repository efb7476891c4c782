/*
 * Converts between matrices and translation, rotation and scale, and passes transforms down the
 * entity tree. propagate() first gives each entity with a Transform a GlobalTransform, then
 * multiplies local matrices from parent to child; the plugin runs it in PostUpdate.
 */
#include "zef/engine/transform.hpp"

#include <cmath>
#include <vector>

#include "walk.hpp"

namespace zef::engine {

Transform Transform::from_matrix(const Mat4& m) {
  Vec3 x(m[0]);
  Vec3 y(m[1]);
  Vec3 z(m[2]);
  float det = glm::determinant(Mat3(x, y, z));
  // A mirroring matrix holds no pure rotation, so the flip goes into scale.x. For diag(1, -1, 1)
  // the scale is (-1, 1, 1) and the rotation a half turn about z.
  Vec3 scale(glm::length(x) * (det < 0.0F ? -1.0F : 1.0F), glm::length(y), glm::length(z));
  // A collapsed axis keeps its scale of 0 and turns like the identity's.
  const auto axis = [](const Vec3& v, float length, Vec3 unit) {
    return length != 0.0F ? v / length : unit;
  };
  Mat3 rotation(axis(x, scale.x, Vec3(1, 0, 0)), axis(y, scale.y, Vec3(0, 1, 0)),
                axis(z, scale.z, Vec3(0, 0, 1)));
  return Transform{Vec3(m[3]), math::quat_from_mat3(rotation), scale};
}

Mat4 Transform::to_matrix() const {
  Mat3 r = glm::mat3_cast(rotation);
  Mat4 m(1.0F);
  m[0] = Vec4(r[0] * scale.x, 0.0F);
  m[1] = Vec4(r[1] * scale.y, 0.0F);
  m[2] = Vec4(r[2] * scale.z, 0.0F);
  m[3] = Vec4(translation, 1.0F);
  return m;
}

namespace transform {

void propagate(World& world) {
  // Collected first so that nothing is inserted while the query is being walked.
  std::vector<Entity> missing;
  for (auto [e] : world.query<Entity, With<Transform>, Without<GlobalTransform>>()) {
    missing.push_back(e);
  }
  for (Entity e : missing) world.insert(e, GlobalTransform{});

  detail::walk_down(world, Mat4(1.0F), [&](Entity e, const Mat4& parent) {
    const Transform* local = world.get<Transform>(e);
    // An entity without a Transform hands its parent's matrix on unchanged.
    if (local == nullptr) return parent;
    Mat4 global = parent * local->to_matrix();
    // Written only on a difference; the lookup relies on the inserts above.
    if (world.get<GlobalTransform>(e)->matrix() != global) {
      *world.get_mut<GlobalTransform>(e) = GlobalTransform(global);
    }
    return global;
  });
}

}  // namespace transform

void TransformPlugin::build(App& app) {
  app.add_systems(Stage::kPostUpdate,
                  system([](World& world) { transform::propagate(world); }, "propagate_transforms")
                      .in_set(kTransformPropagation));
}

}  // namespace zef::engine
