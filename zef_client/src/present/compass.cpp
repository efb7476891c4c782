/*
 * Works out where the compass hangs in front of the camera and keeps a single CompassObj entity
 * there. When none exists, sync_compass spawns one hidden; later calls place and scale it, set its
 * visibility and fade its meshes through the shared LookOverrides. A new compass therefore needs a
 * second call before it can be seen.
 */
#include "zef/client/present/compass.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zef/client/present/shadows.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr float kPictureWidth = 640.0F;
constexpr float kPictureHeight = 384.0F;
constexpr float kDistance = 10.0F;
constexpr float kSideSteps = -8.0F;
constexpr float kUpSteps = 3.333333F;
constexpr std::size_t kCompassWord = 24;  // byte offset of option word 6

}  // namespace

// The span must hold at least 28 bytes, which also keeps the subspan in bounds. One nonzero byte
// among 24 to 27 is enough, so byte order does not matter.
bool compass_shown(std::span<const std::uint8_t> options, bool hide_extras, bool shop_open,
                   bool map_open) {
  if (hide_extras || shop_open || map_open || options.size() < kCompassWord + 4) return false;
  return std::ranges::any_of(options.subspan(kCompassWord, 4),
                             [](std::uint8_t b) { return b != 0; });
}

// The side and up offsets grow with tan(fov / 2), so the compass keeps its place in the picture
// when the field of view changes. At a fov of 90 degrees, t is 1 and a is 0.6: the point lies 10
// forward, 8 against side and 2 along up from the eye.
engine::Vec3 compass_position(float fov, const core::Vec3& eye, const core::Vec3& side,
                              const core::Vec3& up, const core::Vec3& forward) {
  const float t = std::tan(fov * 0.5F);
  const float a = t * kPictureHeight / kPictureWidth;
  const float side_step = (a * kPictureWidth / kPictureHeight) * kSideSteps;
  const float up_step = a * kUpSteps;
  engine::Vec3 p;
  for (int c = 0; c < 3; ++c) {
    const auto i = static_cast<std::size_t>(c);
    p[c] = (up[i] * up_step) + (((forward[i] * kDistance) + eye[i]) + (side[i] * side_step));
  }
  return p;
}

void sync_compass(engine::World& world, const CompassInputs& in, LookOverrides& looks) {
  const engine::Visibility wanted =
      in.shown ? engine::Visibility::kInherited : engine::Visibility::kHidden;
  const auto& camera = in.game.camera.state;
  // Without a camera there is no position to compute, so an existing compass keeps its last place
  // and visibility.
  if (!camera) return;
  const core::CameraView& view = camera->view;
  const engine::Vec3 p = compass_position(in.fov, view.eye, view.right, view.up, view.forward);

  std::vector<engine::Entity> compasses;
  for (auto [e] : world.query<engine::Entity, engine::With<CompassObj>>()) compasses.push_back(e);
  if (compasses.size() == 1) {
    const engine::Entity compass = compasses.front();
    if (engine::Transform* t = world.get_mut<engine::Transform>(compass)) {
      *t = engine::Transform{p, engine::kIdentityQuat, engine::Vec3(kCompassScale)};
    }
    engine::set_visibility(world, compass, wanted);
    if (const auto* children = world.get<engine::Children>(compass)) {
      for (engine::Entity child : *children) {
        // Multiplies into a fade already entered for the child instead of replacing it; 1 is the
        // start when there is none.
        std::optional<float>& fade = looks.entries[child].fade;
        fade = fade.value_or(1.0F) * kCompassAlpha;
      }
    }
    return;
  }
  if (!compasses.empty()) return;

  const auto package = in.assets.packages.find("POWERUPS");
  if (package == in.assets.packages.end()) return;
  const auto parts = package->second.meshes.find("COMPASS");
  if (parts == package->second.meshes.end()) return;
  const AnchorLookup anchor = find_anchor(world);
  if (!anchor.single) return;
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  const engine::Entity compass = commands
                                     .spawn(CompassObj{}, engine::Transform::from_translation(p),
                                            engine::Visibility::kHidden, LevelEntity{})
                                     .set_parent(*anchor.first)
                                     .id();
  spawn_mesh_children(commands, compass, parts->second,
                      [](client::render::MaterialHandle m) { return m; });
  queue.apply(world);
}

}  // namespace zef::play
