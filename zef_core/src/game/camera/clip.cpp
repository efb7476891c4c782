/*
 * Keeps a player's movement inside four planes held in the camera record, tested from a point
 * behind the focus. A move that crosses a plane outward is either cancelled or slid along it, and
 * the caller's `blocked` test can veto the slide. The movement is edited in place, and each plane
 * sees what the earlier ones left of it.
 */
#include "zef/core/game/camera/clip.hpp"

#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::camera {

namespace {

using detail::Exact;
namespace cf = cam_field;

constexpr std::size_t kPlaneCount = 4;
constexpr std::size_t kEyeSidePlane = 3;  // tested with the translation, the others with the centre

}  // namespace

std::expected<Vec3, std::string> offset_from_eye(const Vec3& point, const Vec3& position,
                                                 const Vec3& movement) {
  Exact e;
  Vec3 out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = e.sub(e.add(position[i], movement[i]), point[i]);
  return detail::checked(e, out);
}

std::expected<ClipResult, std::string> clip_player_move(const CameraState& state,
                                                        const CamRecord& cam,
                                                        const PlayerRecord& player, Vec3& movement,
                                                        bool slide, const MoveTest& blocked) {
  const Vec3 focus = record::read_vec3(cam, cf::kFocus);
  const Vec3 d = record::read_vec3(cam, cf::kDirection);
  // The point uses the preferred distance, not the smoothed current one, so the limits do not
  // shift while the camera is still zooming.
  const float nx = -cam.f32_at(cf::kPreferredDistance);
  Exact e;
  const Vec3 p{e.add(focus[0], e.mul(d[0], nx)), e.add(focus[1], e.mul(d[1], nx)),
               e.add(focus[2], e.mul(d[2], nx))};
  if (e.failed) return std::unexpected(errors::numeric_domain());
  const Vec3 translation = record::read_vec3(player, player_field::kTranslation);
  const Vec3 centre = record::read_vec3(player, player_field::kCentre);
  const std::expected<Vec3, std::string> v1 = offset_from_eye(p, translation, movement);
  if (!v1) return std::unexpected(v1.error());
  const std::expected<Vec3, std::string> v2 = offset_from_eye(p, centre, movement);
  if (!v2) return std::unexpected(v2.error());

  // Holds the vertical component to restore at the end; stopping or sliding sets it to 0, so a
  // clipped move is flat.
  float z = movement[1];
  ClipResult result;
  const float eps = state.consts.cam_epsilon;
  for (std::size_t k = 0; k < kPlaneCount; ++k) {
    const Vec3 plane = record::read_vec3(cam, cf::kPlanes + k * cf::kPlaneStride);
    const Vec3& v = k == kEyeSidePlane ? *v1 : *v2;
    const float side = detail::dot(e, plane, v);
    if (e.failed) return std::unexpected(errors::numeric_domain());
    // Zero or less is inside. The offsets come from the original movement and are not refreshed
    // after a slide.
    if (side <= 0.0F) continue;
    Vec3 n = plane;
    if (auto len = collision::normalize_vector(n); !len) {
      return std::unexpected(std::string(len.error()));
    }
    const float t = detail::dot(e, movement, plane);
    if (e.failed) return std::unexpected(errors::numeric_domain());
    // The code is set for being outside, even when the movement does not head further out and is
    // left alone.
    result.code = 5;
    if (t <= 0.0F) continue;
    if (!slide) {
      movement = {0.0F, 0.0F, 0.0F};
      z = 0.0F;
      continue;
    }
    // Removes the part along the unit normal: movement (3,0,4) against normal (1,0,0) becomes
    // (0,0,4).
    const float a = detail::dot(e, movement, n);
    const Vec3 moved{e.add(e.mul(-a, n[0]), movement[0]), e.add(e.mul(-a, n[1]), movement[1]),
                     e.add(e.mul(-a, n[2]), movement[2])};
    const Vec3 target{e.add(centre[0], moved[0]), e.add(centre[1], moved[1]),
                      e.add(centre[2], moved[2])};
    if (e.failed) return std::unexpected(errors::numeric_domain());
    movement = moved;
    const std::expected<bool, std::string> hit = blocked(centre, target);
    if (!hit) return std::unexpected(hit.error());
    if (*hit) movement = {0.0F, 0.0F, 0.0F};
    const float s = detail::dot(e, movement, plane);
    const float across = e.mul(s, s);
    const float length =
        e.add(e.add(e.mul(movement[0], movement[0]), e.mul(movement[1], movement[1])),
              e.mul(movement[2], movement[2]));
    // Cancels a slide that still leans on the plane by more than the epsilon allows. Both sides
    // are squared, which avoids a square root.
    const float limit = e.mul(length, e.mul(eps, eps));
    if (e.failed) return std::unexpected(errors::numeric_domain());
    if (across > limit) movement = {0.0F, 0.0F, 0.0F};
    z = 0.0F;
    result.slid = true;
  }
  movement[1] = z;
  return result;
}

}  // namespace zef::core::camera
