// The attract fly-by's start, its frame (run in place of the game tick) and
// the publication of its camera.

#include <bit>
#include <string>

#include "exact.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/flyby.hpp"
#include "zef/core/game/camera/pose.hpp"
#include "zef/core/game/collision/item_sweep.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/tick/stage.hpp"

namespace zef::core::flyby {

namespace {

constexpr std::uint32_t kAttractMode = 0x8008;
constexpr float kAimDistance = 20.0F;
constexpr float kStartPitch = std::bit_cast<float>(0x3F333333U);  // 0.7
constexpr float kFieldOfView = 1.0471976F;                        // pi / 3
constexpr std::uint32_t kEndButtons = 0x0010'0000U | 0x0020'0000U;
// Compared with the sum of vb_elapsed, not with the number of calls: a sum of 3600 still runs on,
// 3601 ends the fly-by.
constexpr std::int32_t kAttractFrames = 3600;
constexpr std::int32_t kUnpairedLimit = 31;
constexpr std::uint32_t kAuxAttractLevels = 0x4;
constexpr std::size_t kLevelStageWord = 72;

constexpr std::string_view kWorldUpdate = "world_update";
constexpr std::string_view kDoItems = "do_items";
constexpr std::string_view kDoEnemies = "do_enemies";
constexpr std::string_view kEffects = "ProcessEffects";
constexpr std::string_view kCamera = "flyby camera";

// An empty error means success and stores nothing. A failure is logged under its tag and the frame
// goes on with its next step.
void record(Game& game, std::string_view tag, StepError error) {
  if (error) setup::record_step_error(game.step_errors, tag, std::move(*error));
}

void preamble(Game& game, const FlyBySteps& steps) {
  Globals& g = game.globals;
  game.frame_count += 1;
  // Only positive counts are added, because the cast would turn a negative one into a huge
  // unsigned step.
  if (g.vb_elapsed > 0) game.extra.vb_counter += static_cast<std::uint32_t>(g.vb_elapsed);
  const formats::AudioTable* audio_table =
      game.sound.tables ? game.sound.tables->audio_table.get() : nullptr;
  steps.track_started(game.sound.queue, static_cast<float>(game.extra.vb_counter), audio_table);
  steps.emit_due(game);
  mod::update_fade(game);
  game.hud.overlay.clear();
  game.hud.texts.clear();
  mod::update_time_scale(game);
  g.time = g.time + g.spf;
  g.atime = g.atime + g.spf;
  // A time of 2.5 gives 2500; saturation holds a very large time at the integer limit, where a
  // plain conversion would be undefined.
  g.itime = saturating_cast<std::int32_t>(g.time * 1000.0F);
  if (g.start_of_stage == 0) {
    game.start_enemyinfo = 1;
  } else {
    // The size test comes first, so the four bytes at offset 72 exist before they are read; a
    // shorter record counts as 0.
    game.start_enemyinfo = game.level_record.size() >= kLevelStageWord + 4 &&
                           game.level_record.u32_at(kLevelStageWord) != 0;
  }
}

// The end test; true when the frame reports the end at once.
bool end_test(Game& game, FlyBy& fly, bool& ended_now) {
  const Globals& g = game.globals;
  const std::uint32_t buttons = game.player_state.pads.ports[0].current;
  if ((buttons & kEndButtons) != 0) {
    if (fly.ending == 1) {
      audio_queue::clear(game);
      return true;
    }
    return false;
  }
  fly.elapsed = wrapping_add(fly.elapsed, g.vb_elapsed);
  if (fly.ending == 1) {
    audio_queue::clear(game);
    return true;
  }
  const bool timed_out = fly.elapsed > kAttractFrames;
  // Up to 30 unpaired blanks only the timeout can end the run. From 31 on, a level without the 0x4
  // bit in aux_levels ends it too.
  const bool ends = fly.unpaired_frames < kUnpairedLimit
                        ? timed_out
                        : timed_out || (g.aux_levels & kAuxAttractLevels) == 0;
  if (ends) {
    // Ending takes two frames: this one only marks it, and still runs its effects and camera. The
    // next unpaused frame finds ending at 1, clears the audio queue and reports the end.
    fly.ending = 1;
    ended_now = true;
  }
  return false;
}

StepError camera_step(Game& game, FlyBy& fly) {
  Globals& g = game.globals;
  // While paused or in help the path stands still, but the last pose is published again.
  if (g.paused != 0 || g.help != 0) return publish_camera(game, fly, false);
  g.cam_wait = 0;
  std::int32_t n = g.vb_elapsed;
  // The first two camera steps count as one blank each, however long the frame took, and the
  // global is overwritten so that later readers agree. With start_frames at 0, the first call
  // raises it to 1 and path_step returns at once; the second raises it to 2 and the path moves.
  if (fly.start_frames < 2) {
    g.vb_elapsed = 1;
    fly.start_frames += 1;
    n = 1;
  }
  if (!game.camera.state) return std::nullopt;
  // The order matters: path_step moves the position and the aim point, orient_to_aim builds the
  // axes from both, and publish_camera reads the axes and the eye. An error returns before
  // anything is written to the camera record.
  if (StepError err = path_step(fly, game.camera.state->transmitters, n)) return err;
  if (StepError err = orient_to_aim(fly)) return err;
  fly.eye = fly.position;
  return publish_camera(game, fly, false);
}

}  // namespace

std::expected<FlyBy, std::string> init_flyby(Game& game, std::int32_t first, std::int32_t second,
                                             float target_yaw) {
  Globals& g = game.globals;
  // The mode, the flags and the players are changed before the checks below, so a failed start
  // does not leave the game as it was.
  g.game_mode = kAttractMode;
  g.skip_wave = 0;
  g.active_players = 0;
  g.start_of_stage = 0;
  g.end_of_stage = 0;
  g.cam_wait = 0;
  g.paused = 0;
  for (std::size_t row = 0; row < 4; ++row) players::remove_player(game, row);
  if (!game.camera.state) return std::unexpected(std::string(kNoCamera));
  CameraState& state = *game.camera.state;
  if (state.attract_cam_mode >= 0 || !state.flyby_transmitter) {
    return std::unexpected("flyby attract_cam_mode " + std::to_string(state.attract_cam_mode) +
                           " (no disc attract level uses it)");
  }
  if (*state.flyby_transmitter >= state.transmitters.size()) {
    return std::unexpected(std::string(kStaleIndex));
  }
  const Transmitter t = state.transmitters[*state.flyby_transmitter];

  FlyBy fly;
  fly.orientation = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  fly.position = t.pos;
  fly.pitch = t.pitch;
  fly.yaw = t.yaw;
  fly.roll = t.roll;
  fly.aim_distance = kAimDistance;
  fly.near_index = first;
  fly.next_index = second;
  // No index equals -1, so the first transmitter chosen counts as a change and choose_transmitters
  // works out the turn speeds.
  fly.view_target_index = -1;
  fly.turn_direction = 1;
  // The first pitch speed is worked out from this 0.7; the transmitter's own pitch replaces it
  // further down, after the choice.
  fly.target_pitch = kStartPitch;
  fly.view_pitch = kStartPitch;

  const std::expected<Mat4, std::string> r = enemy_ai::rotation_matrix(t.pitch, t.yaw, t.roll);
  if (!r) return std::unexpected(r.error());
  const Mat3 m{(*r)[0], (*r)[1], (*r)[2], (*r)[4], (*r)[5], (*r)[6], (*r)[8], (*r)[9], (*r)[10]};
  camera::detail::Exact e;
  for (std::size_t c = 0; c < 3; ++c) {
    // Puts the aim point 20 units ahead of the position: with no rotation it is the position plus
    // (0, 0, 20). orient_to_aim needs it set.
    const collision::Outcome<float> v =
        player_collision::dot_matrix_column({0, 0, kAimDistance}, m, c);
    if (!v) return std::unexpected(errors::numeric_domain());
    fly.aim_point[c] = e.add(fly.position[c], *v);
  }
  if (e.failed) return std::unexpected(errors::numeric_domain());
  if (StepError err = orient_to_aim(fly)) return std::unexpected(*err);
  if (StepError err = choose_transmitters(fly, state.transmitters, g.vb_elapsed)) {
    return std::unexpected(*err);
  }
  if (StepError err = aim_motion_at_next(fly, state.transmitters)) return std::unexpected(*err);
  // Travel starts out already pointing at the next transmitter instead of turning towards it from
  // 0.
  fly.motion_pitch = fly.next_pitch;
  fly.motion_yaw = fly.next_yaw;
  // These lines replace the targets that choose_transmitters has just set; moved above that call,
  // they would be lost.
  fly.target_pitch = fly.pitch;
  fly.view_pitch = fly.pitch;
  fly.target_yaw = target_yaw;
  fly.yaw_history = {};
  fly.eye = fly.position;
  if (StepError err = publish_camera(game, fly, true)) return std::unexpected(*err);
  return fly;
}

bool run_flyby_frame(Game& game, FlyBy& fly, const FlyBySteps& steps) {
  Globals& g = game.globals;
  preamble(game, steps);
  if (g.paused == 0 && g.help == 0) {
    record(game, kWorldUpdate, steps.world_animation(game));
    steps.sync_collision(game, game.collision.world);
    record(game, kWorldUpdate, steps.dyn_grid(game));
    record(game, kWorldUpdate, steps.update_lighting(game));
  }
  record(game, kDoItems, steps.do_items(game));
  // The test is handed over by address and lives only in this function, so do_enemies must not
  // keep the pointer.
  const EnemyVisibilityTest view_test = setup::flyby_view_test;
  record(game, kDoEnemies, steps.do_enemies(game, &view_test));
  if (g.paused == 0) {
    bool ended_now = false;
    // A true result leaves before the effects and the camera step, so the closing frame publishes
    // no new pose.
    if (end_test(game, fly, ended_now)) return true;
    record(game, kEffects, steps.process_effects(game));
    if (!ended_now) {
      const std::vector<HudItem> text =
          hud::glow_text(game.hud, 1.0F, -256, 320, "Press Start", game.frame_count);
      game.hud.overlay.insert(game.hud.overlay.end(), text.begin(), text.end());
    }
  }
  record(game, kCamera, camera_step(game, fly));
  return false;
}

StepError publish_camera(Game& game, const FlyBy& fly, bool reset) {
  if (!game.camera.state) return std::nullopt;
  CameraState& state = *game.camera.state;
  CamRecord& cam = state.cam;
  record::write_vec3(cam, cam_field::kRight, fly.orientation[0]);
  record::write_vec3(cam, cam_field::kUp, fly.orientation[1]);
  record::write_vec3(cam, cam_field::kForward, fly.orientation[2]);
  record::write_vec3(cam, cam_field::kEye, fly.eye);
  record::write_vec3(cam, cam_field::kFocus, fly.aim_point);
  if (reset) {
    Window& w = state.window;
    // The window is put back to full height without margins before set_fov and update_view get to
    // work with it.
    w.margin_left = w.margin_right = w.margin_top = w.margin_bottom = 0.0F;
    w.view_height = static_cast<float>(w.height);
    if (StepError err = camera::set_fov(state, kFieldOfView)) return err;
  }
  // The matrix is built from a copy, so set_view_matrix is not given a reference into the very
  // state it changes.
  CamRecord copy = cam;
  camera::set_view_matrix(state, copy);
  if (StepError err = camera::update_view(state.view, state.window)) return err;
  camera::publish_view(game, game.camera.newcam_mode);
  return std::nullopt;
}

}  // namespace zef::core::flyby
