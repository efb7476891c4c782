#include <gtest/gtest.h>

#include <cstdint>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/screen.hpp"
#include "zef/core/game/enemies/boss.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

namespace zef::core {
namespace {

namespace cf = cam_field;
namespace pf = player_field;

constexpr std::size_t kCameraFloor = 2212;

// A camera looking along +z from the origin (focus 10 ahead, preferred
// distance 10) with one side plane x = z in the state's own Cam record.
CameraState camera_state() {
  CameraState state;
  state.consts.cam_epsilon = 0.1F;
  state.view.fov_h = 1.1F;
  state.view.fov_v = 0.8F;
  record::write_vec3(state.cam, cf::kFocus, {0, 0, 10});
  record::write_vec3(state.cam, cf::kDirection, {0, 0, 1});
  state.cam.set_f32(cf::kPreferredDistance, 10.0F);
  record::write_vec3(state.cam, cf::kPlanes, {1, 0, -1});
  return state;
}

// Player 0 in play at (19, 0, 20), just inside the plane, floor height 7.5.
Game camera_game() {
  Game game = testkit::GameBuilder().player(0, 1, {19, 0, 20}).build();
  record::write_vec3(game.players[0], pf::kCentre, {19, 0, 20});
  game.players[0].set_f32(pf::kFloorHeight, 7.5F);
  game.camera.state = camera_state();
  return game;
}

// A dead boss of `kind` with the boss camera running and a coin down.
Game coin_hold_game(std::int32_t kind) {
  Game game = camera_game();
  game.items.defs = std::make_shared<const std::vector<ItemDef>>(
      std::vector<ItemDef>{testkit::ItemDefBuilder().kind(1).subtype(1).build()});
  game.items.instances.emplace_back();
  game.globals.boss_type = kind;
  game.globals.boss_is_dead = 1;
  BossCamState boss;
  boss.running = 1;
  record::write_vec3(boss.cam, cf::kDirection, {0, 0, 1});
  game.camera.boss = boss;
  return game;
}

TEST(TrialCamera, DeadBossCoinsHoldTheCamera) {
  struct Case {
    std::int32_t kind;
    bool held;
  };
  for (const Case c : {Case{36, true}, Case{37, true}, Case{41, true}, Case{38, false}}) {
    Game game = coin_hold_game(c.kind);
    const Game before = game;
    Vec3 d{2, 2, 0};
    const auto r = boss::trial_camera(game, 0, d, true);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, 1) << c.kind;
    EXPECT_EQ(d, (Vec3{2, 2, 0})) << c.kind;
    // Held: nothing changes; run: the boss camera's planes are refreshed.
    EXPECT_EQ(game == before, c.held) << c.kind;
  }

  // Once the last coin is taken the step runs again.
  Game game = coin_hold_game(36);
  game.items.instances[0].set_u16(item_field::kStatus, item_field::kFree);
  Vec3 d{2, 2, 0};
  ASSERT_EQ(boss::trial_camera(game, 0, d, true), 1);
  const auto planes = camera::frustum_planes(camera_state(), 0.0F, {0, 0, 1});
  ASSERT_TRUE(planes.has_value());
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(record::read_vec3(game.camera.boss->cam, cf::kPlanes + k * cf::kPlaneStride),
              (*planes)[k])
        << k;
  }
  EXPECT_EQ(d, (Vec3{2, 2, 0}));  // the boss camera keeps the move
}

TEST(TrialCamera, NoCameraGivesOne) {
  Game game = camera_game();
  game.camera.state.reset();
  const Game before = game;
  Vec3 d{5, 5, 5};
  EXPECT_EQ(boss::trial_camera(game, 0, d, true), 1);
  EXPECT_EQ(d, (Vec3{5, 5, 5}));
  EXPECT_TRUE(game == before);
}

TEST(TrialCamera, OnlyTheCameraFloorOfThePlayerChanges) {
  struct Case {
    const char* what;
    Vec3 move;
    bool slide;
    std::int32_t code;
    Vec3 d;       // the move afterwards: only y may change
    float floor;  // byte 2212 afterwards
  };
  const Case cases[] = {
      {"inside", {-1, 2, 1}, true, 1, {-1, 2, 1}, 0.0F},
      {"stopped", {3, 2, 0}, false, 5, {3, 0, 0}, 0.0F},
      {"slides", {2, 2, 0}, true, 5, {2, 0, 0}, 7.5F},
  };
  for (const Case& c : cases) {
    Game game = camera_game();
    const PlayerRecord before = game.players[0];
    Vec3 d = c.move;
    const auto r = boss::trial_camera(game, 0, d, c.slide);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.code) << c.what;
    EXPECT_EQ(d, c.d) << c.what;
    EXPECT_EQ(game.players[0].f32_at(kCameraFloor), c.floor) << c.what;
    PlayerRecord rest = game.players[0];
    rest.set_f32(kCameraFloor, 0.0F);
    EXPECT_TRUE(rest == before) << c.what;
    EXPECT_TRUE(game.camera.state.has_value()) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
