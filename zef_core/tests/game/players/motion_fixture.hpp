// A small world for the motion step's scenarios: a floor of 100 x 100 units
// at height 0 (its collision object 0), one player standing on it at the
// origin, facing +z, and a camera whose yaw is pi (the stick angle 0 walks
// along -z). The other modules' operations are the real ones except the
// control request, which answers `request`, and those a test replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::motion_test {

namespace pf = player_field;
namespace mf = motion_field;

inline constexpr float kSpf = 1.0F / 60.0F;
inline constexpr float kWalk = 6.0F;
inline constexpr Vec3 kCentreOffset{0.0F, 1.0F, 0.0F};

// A small attack test for the motion tests: the nearest active enemy whose
// ground distance less its radius is within 10 of `point`, else 999999.
inline std::expected<float, std::string> nearest_enemy_attack(Game& game, std::size_t,
                                                              const Vec3& point, const Vec3&, Vec3&,
                                                              std::int32_t& target, std::int32_t&) {
  float best = 999999.0F;
  target = -1;
  for (std::size_t i = 0; i < game.enemies.records.size(); ++i) {
    const EnemyRecord& e = game.enemies.records[i];
    if (e.i32_at(enemy_field::kState) == 0) continue;
    const ps2fpu::Result dx = ps2fpu::add(e.f32_at(96), -point[0]);
    const ps2fpu::Result dz = ps2fpu::add(e.f32_at(104), -point[2]);
    if (!dx || !dz) return std::unexpected(std::string("attack test: numeric domain"));
    const ps2fpu::Result h = ps2fpu::hypot(*dx, *dz);
    if (!h) return std::unexpected(std::string("attack test: numeric domain"));
    const ps2fpu::Result d = ps2fpu::add(*h, -e.f32_at(enemy_field::kRadius));
    if (!d) return std::unexpected(std::string("attack test: numeric domain"));
    if (*d <= 10.0F && *d < best) {
      best = *d;
      target = static_cast<std::int32_t>(i);
    }
  }
  return best;
}

struct MotionWorld {
  Game game;
  MotionOps ops = [] {
    MotionOps o = pmotion::default_motion_ops();
    o.apply_player_attack = nearest_enemy_attack;
    return o;
  }();
  std::int32_t request = 1;
  std::vector<std::string> calls;

  explicit MotionWorld(float floor_y = 0.0F) {
    testkit::CollisionWorldBuilder b;
    const std::size_t ground = b.node();
    b.floor(ground, -48, -48, 48, 48, floor_y);
    game = testkit::GameBuilder().mode(0x4010).player(0, 1).build();
    game.collision.world = b.world();
    game.globals.spf = kSpf;
    game.globals.time = 10.0F;
    game.globals.boss_type = -1;
    game.globals.boss_index = -1;
    game.globals.world_bottom = -100.0F;
    game.globals.camera_90 = 0.0F;
    game.globals.camera_98 = 1.0F;
    PlayerRecord& p = game.players[0];
    for (std::size_t k = 0; k < 16; ++k) p.set_f32(pf::kMatrix + 4 * k, kIdentity4[k]);
    p.set_f32(pf::kSpeed, kWalk);
    p.set_f32(mf::kStickFactor, 1.0F);
    p.set_f32(mf::kStepMultiplier, 1.0F);
    p.set_f32(mf::kTurnMultiplier, 1.0F);
    p.set_f32(pf::kReach, 0.5F);
    p.set_f32(pf::kReach2, 1.0F);
    p.set_f32(pf::kFloorHeight, floor_y);
    p.set_i32(pf::kFloorObject, static_cast<std::int32_t>(ground + 1));
    p.set_f32(pf::kTurbo, 50.0F);
    p.set_i32(pf::kPreviousState, 1);
    // One looping clip that every motion code plays.
    for (PlayerAnim& anim : game.player_state.anims) {
      anim.clips = {SequenceWord{.frame_count = 30, .ticks_per_frame = 2, .looping = 1}};
    }
    ops.control_request = [this](Game&, std::size_t, float) { return request; };
  }

  PlayerRecord& player(std::size_t row = 0) { return game.players[row]; }
  PadRecord& pad(std::size_t row = 0) { return game.player_state.pads.records[row]; }

  void stick(float angle, float magnitude, std::size_t row = 0) {
    pad(row).set_f32(pad_word::kMoveAngle, angle);
    pad(row).set_f32(pad_word::kMoveMagnitude, magnitude);
  }

  void place(const Vec3& at, std::size_t row = 0) {
    record::write_vec3(player(row), pf::kTranslation, at);
  }

  // One motion step of `row`, its collision centre first put above its feet
  // as the pose step would.
  StepError tick(std::size_t row = 0) {
    const Vec3 at = record::read_vec3(player(row), pf::kTranslation);
    record::write_vec3(
        player(row), pf::kCentre,
        {at[0] + kCentreOffset[0], at[1] + kCentreOffset[1], at[2] + kCentreOffset[2]});
    return pmotion::move_player(game, row, ops);
  }

  Vec3 position(std::size_t row = 0) { return record::read_vec3(player(row), pf::kTranslation); }
  Vec3 displacement(std::size_t row = 0) {
    return record::read_vec3(player(row), mf::kDisplacement);
  }
};

}  // namespace zef::core::motion_test
