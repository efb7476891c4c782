// Visibility: whether an entity is shown, down the hierarchy and per view.
//
// Visibility is the entity's own setting: kVisible shows it whatever its
// ancestors are, kHidden hides it and, unless they override it, its
// descendants, kInherited follows the nearest ancestor that has a
// Visibility (shown when there is none). Two PostUpdate passes compute:
// - InheritedVisibility, in kVisibilityPropagation;
// - ViewVisibility and each view's VisibleEntities, in kCheckVisibility,
//   after transform propagation and the inherited pass. An entity is in a
//   view when it is inherited-visible, shares a render layer with the view
//   and, unless culling does not apply, its bounds reach into the view's
//   frustum. ViewVisibility is true when the entity is in at least one
//   active view this frame.
// Both passes add InheritedVisibility and ViewVisibility to entities with a
// Visibility (and VisibleEntities to views) when missing, and write values
// only when they change.
//
// Culling applies to entities with an Aabb and a GlobalTransform, seen by a
// view with a frustum; NoFrustumCulling turns it off for an entity. A view is
// any entity with View (a camera keeps its frustum up to date, ordering
// itself .after(kTransformPropagation).before(kCheckVisibility)). Entities
// are listed in a view's VisibleEntities by their VisibilityClass (the kind
// of renderable, such as a mesh type); entities without one are in no list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zef/engine/app.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/schedule.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/type_info.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

inline constexpr SystemSet kVisibilityPropagation{"visibility_propagation"};
inline constexpr SystemSet kCheckVisibility{"check_visibility"};

enum class Visibility : std::uint8_t { kInherited, kHidden, kVisible };

struct InheritedVisibility {
  bool visible = true;
  friend bool operator==(const InheritedVisibility&, const InheritedVisibility&) = default;
};

struct ViewVisibility {
  bool visible = false;
  friend bool operator==(const ViewVisibility&, const ViewVisibility&) = default;
};

// Layers 0 to 31. Entities and views without RenderLayers are on layer 0.
class RenderLayers {
 public:
  RenderLayers() = default;
  // One layer; a layer above 31 is a program fault.
  static RenderLayers layer(unsigned index);
  RenderLayers with(unsigned index) const;
  bool intersects(RenderLayers other) const { return (mask_ & other.mask_) != 0; }
  std::uint32_t mask() const { return mask_; }
  friend bool operator==(RenderLayers, RenderLayers) = default;

 private:
  std::uint32_t mask_ = 1;
};

struct NoFrustumCulling {};

// Bounds in the entity's own space.
struct Aabb {
  Vec3 center{0.0F};
  Vec3 half_extents{0.0F};
};

// Six planes (xyz a unit normal pointing inwards, w the distance): a point p
// is inside a plane when dot(normal, p) + w >= 0.
struct Frustum {
  std::array<Vec4, 6> planes{};

  // The frustum of a clip-from-world matrix with depth 0 to 1: left, right,
  // bottom, top, near, far.
  static Frustum from_clip_from_world(const Mat4& clip_from_world);
  // False when the sphere lies wholly outside a plane: dot(n, c) + w + r <= 0.
  bool intersects_sphere(Vec3 center, float radius) const;
  // The same test for a box placed by a world-from-local matrix.
  bool intersects_obb(const Aabb& box, const Mat4& world_from_local) const;
};

// An entity that sees. Without a frustum it sees everything on its layers.
struct View {
  bool active = true;
  std::optional<Frustum> frustum;
};

// The kind of renderable an entity is, keying its list in VisibleEntities.
struct VisibilityClass {
  TypeKey kind = nullptr;
  template <class T>
  static VisibilityClass of() {
    return VisibilityClass{type_key<T>()};
  }
};

// A view's visible entities of each kind, in entity order; rebuilt (and
// marked changed) by every visibility check. Systems after the check may
// reorder a list in place.
class VisibleEntities {
 public:
  std::span<const Entity> get(TypeKey kind) const;
  template <class T>
  std::span<const Entity> get() const {
    return get(type_key<T>());
  }
  // The list of a kind, created empty when missing.
  std::vector<Entity>& get_mut(TypeKey kind);
  // Empties every list (keeping their storage).
  void clear();
  // No list holds an entity.
  bool empty() const;

 private:
  std::vector<std::pair<TypeKey, std::vector<Entity>>> lists_;
};

namespace visibility {

// Computes InheritedVisibility down the hierarchy.
void propagate(World& world);
// Computes ViewVisibility and every view's VisibleEntities.
void check(World& world);

}  // namespace visibility

// Writes an entity's Visibility only when it differs, so change detection
// sees real changes only. set_visibility adds the component when missing;
// update_visibility leaves an entity without one untouched.
void set_visibility(World& world, Entity e, Visibility wanted);
void update_visibility(World& world, Entity e, Visibility wanted);

// Runs visibility::propagate in kVisibilityPropagation and visibility::check
// in kCheckVisibility, after kTransformPropagation, in PostUpdate.
class VisibilityPlugin : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace zef::engine
