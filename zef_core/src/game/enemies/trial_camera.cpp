// The player camera's trial of a player's move: the view's side planes clip
// the move on a copy of the player. On boss levels the boss camera's planes
// are refreshed first, and while the dead boss's coins lie on the ground the
// trial is withheld on three boss kinds.

#include <cstdint>
#include <string>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/clip.hpp"
#include "zef/core/game/camera/screen.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/enemies/boss.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::boss {

namespace {

namespace pf = player_field;
namespace cf = cam_field;

constexpr std::int32_t kInView = 1;
constexpr std::size_t kCameraFloor = 2212;  // f32 written back to the real player
constexpr std::size_t kPlayerFields = 2224;

bool holds_for_coins(std::int32_t kind) {
  return kind == 36 || kind == 37 || kind == 41;
}

// The boss camera counts once it has placed the camera.
bool boss_camera_on(const Game& game) {
  return game.camera.boss && game.camera.boss->running != 0;
}

// What the trial move of the player copy runs with.
player_collision::TrialBody trial_body(const Game& game, const PlayerRecord& p) {
  player_collision::GroundContact contact;
  const std::int32_t standing = p.i32_at(pf::kFloorObject);
  if (standing != 0) contact.standing = static_cast<std::uint64_t>(standing - 1);
  contact.rest_y = p.f32_at(pf::kFloorHeight);
  contact.flags = p.u32_at(pf::kHitFlags);
  contact.state = p.i32_at(pf::kPreviousState);
  contact.body_y = p.f32_at(pf::kTranslation + 4);
  return player_collision::TrialBody{.radius = p.f32_at(pf::kReach),
                                     .motion_state = p.i32_at(pf::kMotion),
                                     .reach = p.f32_at(pf::kReach2),
                                     .contact = contact,
                                     .fallback_y = game.globals.world_bottom};
}

}  // namespace

std::expected<std::int32_t, std::string> trial_camera(Game& game, std::size_t row, Vec3& d,
                                                      bool slide) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  ZEF_ASSERT(game.players[row].size() >= kPlayerFields, "short player record");
  const Globals& g = game.globals;
  const bool boss_on = boss_camera_on(game);
  if (boss_on && (game.extra.boss_is_dying != 0 || g.boss_is_dead != 0) &&
      holds_for_coins(g.boss_type) && coins_on_ground(game)) {
    return kInView;
  }
  if (!game.camera.state) return kInView;

  CameraState state = std::move(*game.camera.state);
  game.camera.state.reset();
  std::optional<BossCamState> boss;
  if (boss_on) {
    boss = std::move(*game.camera.boss);
    game.camera.boss.reset();
    CamRecord& cam = boss->cam;
    const auto planes =
        camera::frustum_planes(state, cam.f32_at(cf::kYaw), record::read_vec3(cam, cf::kDirection));
    if (!planes) {
      game.camera.state = std::move(state);
      game.camera.boss = std::move(boss);
      return std::unexpected(planes.error());
    }
    for (std::size_t k = 0; k < planes->size(); ++k) {
      record::write_vec3(cam, cf::kPlanes + k * cf::kPlaneStride, (*planes)[k]);
    }
  }

  const PlayerRecord copy = game.players[row];
  player_collision::TrialBody body = trial_body(game, copy);
  CollisionWorld& world = game.collision.world;
  const camera::MoveTest blocked = [&world, &body](const Vec3& from, const Vec3& to) {
    return player_collision::trial_move(world, body, from, to);
  };
  Vec3 movement = d;
  const std::expected<camera::ClipResult, std::string> clip =
      camera::clip_player_move(state, boss ? boss->cam : state.cam, copy, movement, slide, blocked);

  game.camera.state = std::move(state);
  if (boss) game.camera.boss = std::move(boss);
  if (!clip) return std::unexpected(clip.error());
  if (clip->slid) game.players[row].set_f32(kCameraFloor, copy.f32_at(pf::kFloorHeight));
  if (boss_on) return kInView;
  d[1] = movement[1];
  return clip->code;
}

}  // namespace zef::core::boss
