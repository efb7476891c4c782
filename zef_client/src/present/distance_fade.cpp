/*
 * Sets the tint alpha of materials on DistanceFade entities from how far their centre lies in
 * front of the camera. It needs a play state with a camera and the material store, and does
 * nothing without them.
 */
#include "zef/client/present/distance_fade.hpp"

#include <algorithm>
#include <cmath>

#include "zef/client/present/console_alpha.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::play {
namespace {

constexpr float kAlphaTolerance = 0.0001f;

}  // namespace

// With distance 100, depth 50 gives 127.5, floored to 127; a depth behind the eye is negative and
// clamps to 0.
float distance_fade_alpha(float distance, float depth) {
  // std::clamp keeps a NaN.
  const float v = std::floor(std::clamp((255.0f / distance) * depth, 0.0f, 255.0f));
  return console_alpha(v);
}

void apply_distance_fade(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  auto* store = world.get_resource_mut<client::render::MaterialStore>();
  if (play == nullptr || store == nullptr || !play->game.camera.state) return;
  const core::CameraView& view = play->game.camera.state->view;
  const core::Vec3& eye = view.eye;
  const core::Vec3& forward = view.forward;
  for (auto [fade, slot] :
       world.query<const DistanceFade&,
                   const engine::MeshMaterial3d<client::render::GsMaterial>&>()) {
    // This is depth along the view direction, not straight-line distance, so moving sideways
    // leaves the fade unchanged.
    const float depth = (fade.center[0] - eye[0]) * forward[0] +
                        (fade.center[1] - eye[1]) * forward[1] +
                        (fade.center[2] - eye[2]) * forward[2];
    const float alpha = distance_fade_alpha(fade.distance, depth);
    const client::render::GsMaterial* material = std::as_const(*store).get(slot.material);
    if (material == nullptr) continue;
    // The mutable fetch waits for a real difference. A NaN alpha fails this test, so the old value
    // stays.
    if (std::fabs(material->params.tint[3] - alpha) > kAlphaTolerance) {
      store->get_mut(slot.material)->params.tint[3] = alpha;
    }
  }
}

}  // namespace zef::play
