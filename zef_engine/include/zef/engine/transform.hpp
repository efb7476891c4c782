// Transforms: an entity's place relative to its parent (Transform) and in the
// world (GlobalTransform).
//
// The engine's transform propagation runs in PostUpdate, in the set
// kTransformPropagation: every entity with a Transform gets a GlobalTransform
// (added when missing) equal to its parent's GlobalTransform times its own
// matrix; a root's is its own matrix. An entity without a Transform counts as
// the identity, so its children are placed in its parent's frame. A
// GlobalTransform is written only when its value changes, so "changed" means
// moved. Systems that write Transforms for this frame order themselves
// .before(kTransformPropagation); those that read GlobalTransforms .after it.
#pragma once

#include "zef/engine/app.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/schedule.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

inline constexpr SystemSet kTransformPropagation{"transform_propagation"};

struct Transform {
  Vec3 translation{0.0F};
  Quat rotation = kIdentityQuat;
  Vec3 scale{1.0F};

  static Transform from_translation(Vec3 translation) {
    return {translation, kIdentityQuat, Vec3(1.0F)};
  }
  static Transform from_rotation(Quat rotation) { return {Vec3(0.0F), rotation, Vec3(1.0F)}; }
  static Transform from_scale(Vec3 scale) { return {Vec3(0.0F), kIdentityQuat, scale}; }
  // The affine decomposition of a matrix whose last row is (0, 0, 0, 1):
  // scale = the lengths of the first three columns, the first negated when
  // the determinant is negative; rotation = those columns divided by their
  // scales (a column of length 0 counts as the identity's); translation =
  // the fourth column.
  static Transform from_matrix(const Mat4& matrix);

  // Scale, then rotate, then translate.
  Mat4 to_matrix() const;
  Vec3 transform_point(Vec3 point) const { return translation + rotation * (scale * point); }

  friend bool operator==(const Transform&, const Transform&) = default;
};

class GlobalTransform {
 public:
  GlobalTransform() = default;
  explicit GlobalTransform(const Mat4& matrix) : matrix_(matrix) {}
  static GlobalTransform from(const Transform& transform) {
    return GlobalTransform(transform.to_matrix());
  }

  const Mat4& matrix() const { return matrix_; }
  Vec3 translation() const { return Vec3(matrix_[3]); }
  Vec3 transform_point(Vec3 point) const { return Vec3(matrix_ * Vec4(point, 1.0F)); }
  // The child's world transform: this one times the child's local matrix.
  GlobalTransform mul_transform(const Transform& local) const {
    return GlobalTransform(matrix_ * local.to_matrix());
  }
  // Scale, rotation and translation of the matrix (Transform::from_matrix).
  Transform to_transform() const { return Transform::from_matrix(matrix_); }

  friend bool operator==(const GlobalTransform&, const GlobalTransform&) = default;

 private:
  Mat4 matrix_{1.0F};
};

namespace transform {

// Adds the missing GlobalTransforms and recomputes them all down the
// hierarchy, writing those that differ.
void propagate(World& world);

}  // namespace transform

// Runs transform::propagate in PostUpdate, in kTransformPropagation.
class TransformPlugin : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace zef::engine
