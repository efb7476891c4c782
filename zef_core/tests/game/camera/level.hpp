// A small synthetic level for the camera tests: a start transmitter and
// ordinary transmitters around the origin, players in play, the camera built
// and aimed as the client's level start does it.
#pragma once

#include <array>
#include <vector>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/follow.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::camera_level {

inline CamConsts consts() {
  return CamConsts{.cam_hist_size = 9,
                   .max_zoom_frames = 30,
                   .zoom_adjust = 10.0F,
                   .max_zoom_adjust = 40.0F,
                   .adjust_spf = 1,
                   .adjust_max_rad = 1.0F,
                   .adjust_max_rad_1player = 1.0F,
                   .cam_rot_frames = 30,
                   .cam_epsilon = 0.1F,
                   .cam_performance_test = 0};
}

inline Transmitter transmitter(std::uint8_t flag, const Vec3& pos, float pitch, float yaw,
                               std::uint8_t radius = 0) {
  return Transmitter{
      .flag = flag, .radius = radius, .word_02 = 1, .pos = pos, .pitch = pitch, .yaw = yaw};
}

// Start transmitter 0 behind the origin, ordinary ones at the given places.
inline AddTransmitter transmitters(const std::vector<Vec3>& ordinary) {
  AddTransmitter t;
  t.transmitters.push_back(transmitter(3, {0.0F, 60.0F, -120.0F}, 0.4F, 3.14159274F));
  for (const Vec3& p : ordinary) t.transmitters.push_back(transmitter(0, p, 0.5F, 3.0F));
  t.start_list[0] = 0;
  t.start_count = static_cast<std::int32_t>(t.transmitters.size());
  return t;
}

inline CameraState state(const std::vector<Vec3>& ordinary) {
  LevelCamera level{.record = {},
                    .group_pitch_limit = 0.3F,
                    .bounds = {-500.0F, -50.0F, -500.0F, 500.0F, 200.0F, 500.0F},
                    .base_distance = 150.0F,
                    .base_radius = 120.0F,
                    .has_bounds = 1};
  auto s = camera::new_camera(consts(), transmitters(ordinary), level, {}, {});
  ZEF_ASSERT(s.has_value(), "synthetic camera");
  return *s;
}

inline void place_player(Game& game, std::size_t row, const Vec3& p) {
  PlayerRecord& rec = game.players[row];
  rec.set_i32(player_field::kPlayState, 1);
  record::write_vec3(rec, player_field::kTranslation, p);
  record::write_vec3(rec, player_field::kPosition, {p[0], p[1] + 4.0F, p[2]});
  record::write_vec3(rec, player_field::kCentre, {p[0], p[1] + 2.0F, p[2]});
}

// A game in play with `players` players and the camera aimed at level start.
inline Game game(std::size_t players, const std::vector<Vec3>& ordinary = {{-100.0F, 50.0F, 0.0F},
                                                                           {100.0F, 50.0F, 0.0F}}) {
  Game g = testkit::GameBuilder().mode(0x4010).build();
  g.globals.vb_elapsed = 2;
  g.globals.spf = 1.0F / 30.0F;
  g.globals.num_in_game_players = static_cast<std::int32_t>(players);
  for (std::size_t row = 0; row < players; ++row) {
    place_player(g, row, {static_cast<float>(row) * 10.0F - 15.0F, 0.0F, 5.0F});
  }
  g.camera.state = state(ordinary);
  g.camera.boss = BossCamState{};
  return g;
}

}  // namespace zef::core::camera_level
