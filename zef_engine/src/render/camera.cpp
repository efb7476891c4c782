/*
 * Works out what a camera sees before visibility is checked. The plug-in runs update in
 * kPostUpdate after the transforms are propagated. It resolves a camera's target to a size, fits
 * the viewport into it, lets a custom projection resize, and inserts the resulting matrices as
 * CameraView and the frustum as View. A camera whose target cannot be resolved still gets both
 * components, but is marked inactive.
 */
#include "zef/engine/render/camera.hpp"

#include <algorithm>

#include "zef/engine/platform/window.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::engine {

Mat4 FixedOrthographic::clip_from_view() const {
  // x and y: the area onto -1..1; z: near onto 1, far onto 0.
  Mat4 m(1.0f);
  m[0][0] = 2.0f / width;
  m[1][1] = 2.0f / height;
  // View space looks down negative z. With near 0 and far 1000 a point at z = -250 gets -0.25 + 1
  // = 0.75, so nearer points have the larger depth. Near and far must differ.
  m[2][2] = 1.0f / (far - near);
  m[3][2] = far / (far - near);
  return m;
}

Mat4 Projection::clip_from_view() const {
  if (const auto* ortho = std::get_if<FixedOrthographic>(&kind)) return ortho->clip_from_view();
  const auto& custom = std::get<std::shared_ptr<CustomProjection>>(kind);
  ZEF_ASSERT(custom != nullptr, "a custom projection without its object");
  return custom->clip_from_view();
}

float Projection::far() const {
  if (const auto* ortho = std::get_if<FixedOrthographic>(&kind)) return ortho->far;
  const auto& custom = std::get<std::shared_ptr<CustomProjection>>(kind);
  ZEF_ASSERT(custom != nullptr, "a custom projection without its object");
  return custom->far();
}

namespace camera {

std::optional<std::array<std::uint32_t, 2>> target_size(const World& world,
                                                        const RenderTarget& target) {
  World& w = const_cast<World&>(world);
  if (const auto* image = std::get_if<ImageTarget>(&target)) {
    if (image->asset) {
      const ImageStore* store = w.get_resource<ImageStore>();
      const ImageAsset* asset = store ? store->get(*image->asset) : nullptr;
      if (asset == nullptr || !asset->render_target) return std::nullopt;
      return std::array{asset->width, asset->height};
    }
    if (image->image == nullptr) return std::nullopt;
    return std::array{image->image->width(), image->image->height()};
  }
  Entity window = std::get<WindowTarget>(target).window;
  // A null window stands for the primary one; should several windows carry PrimaryWindow, the last
  // one the query yields is taken.
  if (window.is_null()) {
    for (auto [e] : w.query<Entity, With<PrimaryWindow>, With<Window>>()) window = e;
  }
  if (window.is_null() || !w.contains(window)) return std::nullopt;
  const Window* component = w.get<Window>(window);
  if (component == nullptr) return std::nullopt;
  return std::array{component->physical_width(), component->physical_height()};
}

ViewportRect viewport_in(const Camera& camera, std::uint32_t width, std::uint32_t height) {
  if (!camera.viewport) return {0, 0, width, height};
  ViewportRect v = *camera.viewport;
  v.x = std::min(v.x, width);
  v.y = std::min(v.y, height);
  // The corner is clamped first, so the subtraction cannot wrap below zero. In a target 800 wide,
  // x 700 with width 200 is cut to 100, and x 900 becomes x 800 with width 0.
  v.width = std::min(v.width, width - v.x);
  v.height = std::min(v.height, height - v.y);
  return v;
}

void update(World& world) {
  struct Pending {
    Entity entity;
    CameraView view;
    bool active;
  };
  // Results are gathered here and inserted once the query has ended, so that the world's
  // components do not change while they are being iterated.
  std::vector<Pending> pending;
  for (auto [e, cam, projection, global] :
       world.query<Entity, const Camera&, Projection&, Opt<const GlobalTransform&>>()) {
    auto size = target_size(world, cam.target);
    CameraView view;
    if (size) {
      view.target_width = (*size)[0];
      view.target_height = (*size)[1];
      view.viewport = viewport_in(cam, view.target_width, view.target_height);
    }
    // The resize has to come before clip_from_view is read below, or the matrix would still belong
    // to the former viewport. An empty viewport is not passed on.
    if (auto* custom = std::get_if<std::shared_ptr<CustomProjection>>(&projection.kind);
        custom != nullptr && *custom != nullptr && view.viewport.width > 0 &&
        view.viewport.height > 0) {
      (*custom)->resize(static_cast<float>(view.viewport.width),
                        static_cast<float>(view.viewport.height));
    }
    const Mat4 world_from_view = global ? global->matrix() : Mat4(1.0f);
    view.clip_from_view = projection.clip_from_view();
    view.view_from_world = glm::inverse(world_from_view);
    view.clip_from_world = view.clip_from_view * view.view_from_world;
    view.position = Vec3(world_from_view[3]);
    pending.push_back({e, view, cam.active && size.has_value()});
  }
  for (const Pending& p : pending) {
    View v{p.active, Frustum::from_clip_from_world(p.view.clip_from_world)};
    world.insert(p.entity, std::move(v), p.view);
  }
}

}  // namespace camera

void CameraPlugin::build(App& app) {
  app.add_systems(Stage::kPostUpdate,
                  system([](World& world) { camera::update(world); }, "update_cameras")
                      .in_set(kCameraUpdate)
                      .after(kTransformPropagation)
                      .before(kCheckVisibility));
}

}  // namespace zef::engine
