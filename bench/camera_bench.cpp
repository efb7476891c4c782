// The camera's view update beside a plain loop of as many console-exact
// operations (338: 33 for the projection, 81 for the orientation, 224 for
// the two matrix products; the projection's sine and cosine come on top), so
// that the ratio of the two shows the cost of the update's own bookkeeping.
// The point projection and unprojection are timed in ns per call. The
// camera step in play (four players following) and the first frame of the
// level-start zoom (which settles a target camera) are timed beside them, as
// are a boss-phase step of the boss camera and an attract fly-by frame whose
// module steps do nothing: each should stay within 8 times the view update.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/boss.hpp"
#include "zef/core/game/camera/flyby.hpp"
#include "zef/core/game/camera/follow.hpp"
#include "zef/core/game/camera/screen.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/game_factory.hpp"

namespace {

using zef::core::CameraView;
using zef::core::Vec3;
using zef::core::Window;
namespace camera = zef::core::camera;
namespace ps2fpu = zef::core::ps2fpu;

constexpr int kUpdateViewOps = 338;

CameraView placed_view() {
  CameraView v;
  v.eye = {10.0F, 20.0F, -30.0F};
  v.look = {0.3F, -0.4F, 0.8F};
  return v;
}

void BM_UpdateView(benchmark::State& state) {
  CameraView view = placed_view();
  const Window window;
  for (auto _ : state) {
    view.look = {0.3F, -0.4F, 0.8F};
    benchmark::DoNotOptimize(camera::update_view(view, window));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UpdateView);

// Alternating products and sums over a small array, each checked as the
// camera code checks them.
void BM_PlainOps(benchmark::State& state) {
  std::array<float, 8> v{1.1F, 0.9F, 1.3F, 0.7F, 1.05F, 0.95F, 1.2F, 0.8F};
  for (auto _ : state) {
    bool failed = false;
    float acc = 1.0F;
    for (int i = 0; i < kUpdateViewOps; ++i) {
      const float x = v[static_cast<std::size_t>(i) & 7U];
      const ps2fpu::Result r = (i & 1) != 0 ? ps2fpu::mul(acc, x) : ps2fpu::add(acc, x * 0.01F);
      failed |= !r;
      acc = r ? *r : 0.0F;
    }
    benchmark::DoNotOptimize(acc);
    benchmark::DoNotOptimize(failed);
  }
}
BENCHMARK(BM_PlainOps);

// A level in play: a start transmitter, three ordinary ones, four players.
zef::core::Game following_game() {
  using namespace zef::core;
  Game game = zef::testkit::GameBuilder().mode(0x4010).build();
  game.globals.vb_elapsed = 2;
  game.globals.spf = 1.0F / 30.0F;
  game.globals.num_in_game_players = 4;
  for (std::size_t row = 0; row < 4; ++row) {
    PlayerRecord& p = game.players[row];
    const float x = static_cast<float>(row) * 20.0F - 30.0F;
    p.set_i32(player_field::kPlayState, 1);
    record::write_vec3(p, player_field::kTranslation, {x, 0.0F, 5.0F});
    record::write_vec3(p, player_field::kPosition, {x, 4.0F, 5.0F});
  }
  AddTransmitter t;
  t.transmitters.push_back({.flag = 3, .pos = {0.0F, 60.0F, -120.0F}, .pitch = 0.4F, .yaw = 3.1F});
  for (const Vec3& pos : {Vec3{-100, 50, 0}, Vec3{100, 50, 0}, Vec3{0, 80, 150}}) {
    t.transmitters.push_back({.flag = 0, .pos = pos, .pitch = 0.5F, .yaw = 3.0F});
  }
  t.start_list[0] = 0;
  t.start_count = 4;
  const CamConsts consts{.cam_hist_size = 9,
                         .max_zoom_frames = 30,
                         .zoom_adjust = 10.0F,
                         .max_zoom_adjust = 40.0F,
                         .adjust_spf = 1,
                         .adjust_max_rad = 1.0F,
                         .adjust_max_rad_1player = 1.0F,
                         .cam_rot_frames = 30,
                         .cam_epsilon = 0.1F};
  const LevelCamera level{.record = {},
                          .group_pitch_limit = 0.3F,
                          .bounds = {-500, -50, -500, 500, 200, 500},
                          .base_distance = 150.0F,
                          .base_radius = 120.0F,
                          .has_bounds = 1};
  game.camera.state = *camera::new_camera(consts, t, level, {}, {});
  (void)camera::init_level_camera(game);
  return game;
}

void BM_DoCameraInPlay(benchmark::State& state) {
  zef::core::Game game = following_game();
  game.globals.cam_wait = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(camera::do_camera(game));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DoCameraInPlay);

void BM_FirstZoomFrame(benchmark::State& state) {
  const zef::core::Game game = following_game();
  const zef::core::PlayerCamInput input = camera::player_cam_input(game);
  for (auto _ : state) {
    state.PauseTiming();
    zef::core::CameraState cam = *game.camera.state;
    std::int32_t wait = 1;
    std::int32_t start = 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(camera::player_camera_update(cam, input, wait, start));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FirstZoomFrame);

// The boss fight under way: BCAM with a cone and a distance range, the boss
// among the subjects, the camera already placed.
void BM_BossPhaseStep(benchmark::State& state) {
  using namespace zef::core;
  Game game = following_game();
  std::vector<std::uint8_t> bcam(camera::bcam_field::kSize, 0);
  auto put = [&bcam](std::size_t at, float v) { std::memcpy(&bcam[at], &v, 4); };
  const std::uint32_t flags = camera::bcam_flag::kIncludeBoss;
  std::memcpy(bcam.data(), &flags, 4);
  put(camera::bcam_field::kConeAngle, 1.0F);
  put(camera::bcam_field::kBossClosest, 60.0F);
  put(camera::bcam_field::kBossDistance, 150.0F);
  put(camera::bcam_field::kNearPitch, 0.2F);
  put(camera::bcam_field::kFarPitch, 0.5F);
  BossCamState boss = camera::new_cam(
      BossCamConsts{{90.0F, 1.25F, 3.0F, 6.0F, 2.0F, 4.0F, 60.0F, 120.0F, 4.0F, 8.0F}}, bcam, -1,
      9);
  std::vector<std::uint8_t> record(2928, 0);
  const float boss_pos[3] = {0.0F, 0.0F, 60.0F};
  std::memcpy(&record[camera::boss_record_field::kPosition], boss_pos, 12);
  std::memcpy(&record[camera::boss_record_field::kFocus], boss_pos, 12);
  const float facing_z = -1.0F;
  std::memcpy(&record[camera::boss_record_field::kFacingZ], &facing_z, 4);
  CameraState cam = *game.camera.state;
  camera::BossCamInputs in{.players = game.players};
  in.boss = record;
  in.boss_radius = 10.0F;
  in.spf = game.globals.spf;
  in.game_mode = 0x4010;
  std::int32_t wait = 0;
  std::int32_t start = 0;
  (void)camera::BossCameraUpdate(boss, cam, in, {.cam_wait = wait, .start_of_stage = start});
  in.boss_active = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        camera::BossCameraUpdate(boss, cam, in, {.cam_wait = wait, .start_of_stage = start}));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BossPhaseStep);

// An attract frame over candidate transmitters with no-op module steps.
void BM_FlyByFrame(benchmark::State& state) {
  using namespace zef::core;
  Game game = following_game();
  CameraState& cam = *game.camera.state;
  for (std::size_t i = 1; i < cam.transmitters.size(); ++i) {
    cam.transmitters[i].flag = 1;
    cam.transmitters[i].word_02 = 1;
  }
  cam.flyby_transmitter = 0;
  cam.attract_cam_mode = -1;
  auto fly = flyby::init_flyby(game, 1, 2, 0.0F);
  flyby::FlyBySteps none;
  none.track_started = [](AudioQueue&, float, const zef::formats::AudioTable*) {};
  none.emit_due = [](Game&) { return false; };
  none.world_animation = [](Game&) -> StepError { return std::nullopt; };
  none.sync_collision = [](Game&, CollisionWorld&) {};
  none.dyn_grid = [](Game&) -> StepError { return std::nullopt; };
  none.update_lighting = [](Game&) -> StepError { return std::nullopt; };
  none.do_items = [](Game&) -> StepError { return std::nullopt; };
  none.do_enemies = [](Game&, const EnemyVisibilityTest*) -> StepError { return std::nullopt; };
  none.process_effects = [](Game&) -> StepError { return std::nullopt; };
  for (auto _ : state) {
    game.globals.vb_elapsed = 2;
    fly->elapsed = 0;
    benchmark::DoNotOptimize(flyby::run_flyby_frame(game, *fly, none));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FlyByFrame);

void BM_ProjectPoint(benchmark::State& state) {
  CameraView view = placed_view();
  const Window window;
  (void)camera::update_view(view, window);
  Vec3 p{12.0F, 18.0F, -25.0F};
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(camera::project_point(view, window, p));
  }
}
BENCHMARK(BM_ProjectPoint);

void BM_UnprojectPoint(benchmark::State& state) {
  CameraView view = placed_view();
  const Window window;
  (void)camera::update_view(view, window);
  Vec3 s{256.0F, 170.0F, 8.0F};
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(camera::unproject_point(view, window, s));
  }
}
BENCHMARK(BM_UnprojectPoint);

}  // namespace

BENCHMARK_MAIN();
