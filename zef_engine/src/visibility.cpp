/*
 * Decides which entities each active view sees. propagate() resolves Visibility down the tree into
 * InheritedVisibility; check() then tests the visible entities against each view's layers and
 * frustum, fills the views' VisibleEntities lists and records in ViewVisibility whether at least
 * one view kept the entity. check() reads global matrices and inherited flags without computing
 * them, so the plugin orders it after both propagations.
 */
#include "zef/engine/visibility.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "walk.hpp"
#include "zef/base/fault.hpp"

namespace zef::engine {

RenderLayers RenderLayers::layer(unsigned index) {
  RenderLayers layers;
  // Cleared first so that the layers of a default value don't come along: layer(3) gives the mask
  // 8, and with(0) on that gives 9.
  layers.mask_ = 0;
  return layers.with(index);
}

RenderLayers RenderLayers::with(unsigned index) const {
  ZEF_ASSERT(index < 32, fmt::format("render layer {} is above 31", index));
  RenderLayers layers = *this;
  layers.mask_ |= std::uint32_t{1} << index;
  return layers;
}

Frustum Frustum::from_clip_from_world(const Mat4& m) {
  // glm stores columns, so a row is gathered across all four. The plane normals point inwards;
  // row(2) alone is the plane z = 0, for a clip depth from 0 to w.
  auto row = [&](int r) { return Vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
  const std::array<Vec4, 6> raw = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                                   row(3) - row(1), row(2),          row(3) - row(2)};
  Frustum frustum;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Dividing by the normal's length turns plane distances into world units, so they can be
    // compared with a radius or reach.
    float length = glm::length(Vec3(raw[i]));
    // A plane at infinity (an infinite far plane) keeps everything.
    frustum.planes[i] = length > 0.0F ? raw[i] / length : Vec4(0.0F, 0.0F, 0.0F, 1.0F);
  }
  return frustum;
}

bool Frustum::intersects_sphere(Vec3 center, float radius) const {
  for (const Vec4& p : planes) {
    // For the plane x = 0 facing +x, a centre at x = -2 with radius 1.5 gives -0.5 and is out;
    // mere touching gives 0 and is out too.
    if (glm::dot(Vec3(p), center) + p.w + radius <= 0.0F) return false;
  }
  return true;
}

bool Frustum::intersects_obb(const Aabb& box, const Mat4& world_from_local) const {
  const Vec3 center(world_from_local * Vec4(box.center, 1.0F));
  const Vec3 ax(world_from_local[0]);
  const Vec3 ay(world_from_local[1]);
  const Vec3 az(world_from_local[2]);
  for (const Vec4& p : planes) {
    const Vec3 n(p);
    // Half the box's extent along the normal. The axes carry the matrix's scale, so half extents
    // (1, 2, 3) with x doubled reach 2 along x.
    float reach = std::abs(glm::dot(n, ax)) * box.half_extents.x +
                  std::abs(glm::dot(n, ay)) * box.half_extents.y +
                  std::abs(glm::dot(n, az)) * box.half_extents.z;
    if (glm::dot(n, center) + p.w + reach <= 0.0F) return false;
  }
  return true;
}

std::span<const Entity> VisibleEntities::get(TypeKey kind) const {
  for (const auto& [k, list] : lists_) {
    if (k == kind) return list;
  }
  return {};
}

std::vector<Entity>& VisibleEntities::get_mut(TypeKey kind) {
  for (auto& [k, list] : lists_) {
    if (k == kind) return list;
  }
  // Growing lists_ may move the other lists, so finish with a returned reference before asking for
  // a new kind.
  return lists_.emplace_back(kind, std::vector<Entity>{}).second;
}

void VisibleEntities::clear() {
  // The kinds stay in lists_ with empty vectors, which is why empty() looks inside each list.
  for (auto& entry : lists_) entry.second.clear();
}

bool VisibleEntities::empty() const {
  return std::ranges::all_of(lists_, [](const auto& entry) { return entry.second.empty(); });
}

namespace {

template <class C, class... Filters>
void insert_missing(World& world, C value) {
  std::vector<Entity> missing;
  for (auto [e] : world.query<Entity, Filters..., Without<C>>()) missing.push_back(e);
  for (Entity e : missing) world.insert(e, value);
}

void add_visibility_components(World& world) {
  insert_missing<InheritedVisibility, With<Visibility>>(world, InheritedVisibility{});
  insert_missing<ViewVisibility, With<Visibility>>(world, ViewVisibility{});
}

// Borrows from components for the length of one check(); inserting components while views are held
// could leave the pointers dangling.
struct ActiveView {
  RenderLayers layers;
  const std::optional<Frustum>* frustum;
  VisibleEntities* lists;
};

}  // namespace

namespace visibility {

void propagate(World& world) {
  add_visibility_components(world);
  detail::walk_down(world, true, [&](Entity e, bool parent_visible) {
    const Visibility* own = world.get<Visibility>(e);
    if (own == nullptr) return parent_visible;
    // kVisible shows the entity even under a hidden parent.
    bool visible =
        *own == Visibility::kVisible || (*own == Visibility::kInherited && parent_visible);
    if (world.get<InheritedVisibility>(e)->visible != visible) {
      world.get_mut<InheritedVisibility>(e)->visible = visible;
    }
    return visible;
  });
}

void check(World& world) {
  add_visibility_components(world);
  insert_missing<VisibleEntities, With<View>>(world, VisibleEntities{});

  std::vector<ActiveView> views;
  world.query<const View&, Opt<const RenderLayers&>, VisibleEntities&>().each(
      [&](const View& view, const RenderLayers* layers, VisibleEntities& lists) {
        // Inactive views are emptied as well, so they don't keep an earlier result.
        lists.clear();
        if (view.active)
          views.push_back({layers ? *layers : RenderLayers{}, &view.frustum, &lists});
      });

  std::vector<Entity> seen;
  world
      .query<Entity, const InheritedVisibility&, With<ViewVisibility>, Opt<const RenderLayers&>,
             Opt<const Aabb&>, Opt<const GlobalTransform&>, Opt<const VisibilityClass&>,
             Opt<const NoFrustumCulling&>>()
      .each([&](Entity e, const InheritedVisibility& inherited, const RenderLayers* layers,
                const Aabb* aabb, const GlobalTransform* global, const VisibilityClass* kind,
                const NoFrustumCulling* no_culling) {
        if (!inherited.visible) return;
        const RenderLayers own = layers ? *layers : RenderLayers{};
        // Without both a box and a matrix there is nothing to test, so the entity passes every
        // frustum.
        const bool cullable = aabb != nullptr && global != nullptr && no_culling == nullptr;
        bool in_any = false;
        for (ActiveView& view : views) {
          if (!view.layers.intersects(own)) continue;
          if (cullable && view.frustum->has_value() &&
              !(*view.frustum)->intersects_obb(*aabb, global->matrix())) {
            continue;
          }
          // The loop goes on after a hit because each view needs its own entry. An entity without
          // a VisibilityClass counts as seen but enters no list.
          in_any = true;
          if (kind != nullptr) view.lists->get_mut(kind->kind).push_back(e);
        }
        if (in_any) seen.push_back(e);
      });

  // Both walks are in entity order.
  std::size_t next = 0;
  for (auto [e, view_visibility] : world.query<Entity, Mut<ViewVisibility>>()) {
    // seen is a subsequence of this walk, so one index suffices: with entities a, b, c and seen
    // {a, c}, b doesn't match c and gets false, then c matches.
    bool visible = next < seen.size() && seen[next] == e;
    if (visible) ++next;
    view_visibility.set_if_neq(ViewVisibility{visible});
  }
}

}  // namespace visibility

void set_visibility(World& world, Entity e, Visibility wanted) {
  // Adds the component where it is missing, whereas update_visibility() leaves such an entity
  // alone.
  const Visibility* now = world.get<Visibility>(e);
  if (now == nullptr || *now != wanted) world.insert(e, wanted);
}

void update_visibility(World& world, Entity e, Visibility wanted) {
  const Visibility* now = world.get<Visibility>(e);
  if (now != nullptr && *now != wanted) *world.get_mut<Visibility>(e) = wanted;
}

void VisibilityPlugin::build(App& app) {
  app.add_systems(Stage::kPostUpdate,
                  system([](World& world) { visibility::propagate(world); }, "propagate_visibility")
                      .in_set(kVisibilityPropagation));
  // Schedule::build() faults on a set without members, so the schedule this lands in also needs a
  // system in kTransformPropagation.
  app.add_systems(Stage::kPostUpdate,
                  system([](World& world) { visibility::check(world); }, "check_visibility")
                      .in_set(kCheckVisibility)
                      .after(kTransformPropagation)
                      .after(kVisibilityPropagation));
}

}  // namespace zef::engine
