// The camera state's construction, its reset and the client's level start.

#include <cmath>

#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/follow.hpp"
#include "zef/core/game/camera/pose.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core::camera {

namespace {

using detail::bits;
namespace cf = cam_field;

constexpr float kBannerStart = bits(0x3CCCCCCD);  // 0.025
constexpr std::size_t kAttractModeAt = 38;
// Same bit as kPositions in screen.cpp. Without the screen-space bit the centre is measured in the
// world, so the view need not be ready yet.
constexpr std::uint32_t kAimCentre = 2;

// True for every mode but these two, including other modes that carry the 0x8000 bit.
bool in_play_mode(std::uint32_t mode) {
  return mode != 0x8003 && mode != 0x8006;
}

}  // namespace

PlayerCamInput player_cam_input(const Game& game) {
  const Globals& g = game.globals;
  return PlayerCamInput{.players = game.players,
                        .num_in_game_players = g.num_in_game_players,
                        .spf = g.spf,
                        .vb_elapsed = g.vb_elapsed,
                        .paused = g.paused,
                        .help = g.help,
                        .game_mode = g.game_mode};
}

// Builds the state from level data and the table made by add_transmitters. The view holds only
// starting values here; reset_camera gives it a pose.
std::expected<CameraState, std::string> new_camera(const CamConsts& consts,
                                                   AddTransmitter transmitters,
                                                   const LevelCamera& level, const Vec3& low,
                                                   const Vec3& high) {
  CameraState state;
  if (level.has_bounds != 0) {
    state.bounds = level.bounds;
  } else {
    detail::Exact e;
    // Minimums first, then maximums, the layout players_centre clamps against. The box is drawn in
    // by 8 in x and z and raised by 4 at the top: corners (0, 0, 0) and (100, 20, 100) give 8 to
    // 92, 0 to 24 and 8 to 92.
    state.bounds = {e.add(low[0], 8.0F),  e.add(low[1], 0.0F),  e.add(low[2], 8.0F),
                    e.sub(high[0], 8.0F), e.add(high[1], 4.0F), e.sub(high[2], 8.0F)};
    bool finite = true;
    for (const float v : state.bounds) finite = finite && std::isfinite(v);
    if (e.failed || !finite) return std::unexpected(errors::numeric_domain());
  }
  state.start_list.assign(transmitters.start_list.begin(), transmitters.start_list.end());
  ZEF_ASSERT(!state.start_list.empty(), "empty StartTransmitterList");
  // Entry 0 is the default start and may itself be empty, in which case the camera has no current
  // transmitter.
  state.current_transmitter = state.start_list[0];
  state.transmitters = std::move(transmitters.transmitters);
  // add_transmitters sets word_02 to 1 in every record; the current start alone gets 0.
  // select_transmitter keeps this up when the start changes.
  if (transmitters.start_count > 0 && state.current_transmitter) {
    ZEF_ASSERT(*state.current_transmitter < state.transmitters.size(),
               "start transmitter outside the level's list");
    state.transmitters[*state.current_transmitter].word_02 = 0;
  }
  state.flyby_transmitter = transmitters.flyby_transmitter;
  state.start_count = transmitters.start_count;
  state.consts = consts;
  state.group_pitch_limit = level.group_pitch_limit;
  state.base_distance = level.base_distance;
  state.base_radius = level.base_radius;
  // Read as a signed little-endian 16-bit value, so bytes FF FF mean -1. A record too short to
  // hold both bytes leaves the member's initial value.
  if (level.record.size() >= kAttractModeAt + 2) {
    state.attract_cam_mode = static_cast<std::int16_t>(level.record[kAttractModeAt] |
                                                       (level.record[kAttractModeAt + 1] << 8));
  }
  state.view = CameraView{};
  state.view.fov_degrees = 60.0F;
  state.view.aspect_scale = 1.0F;
  state.window = Window{};
  state.cur3d_transmitter = -1;
  return state;
}

// Restarts the camera record, then either places it at the current transmitter or, with `aim`,
// points it at the players. The record is moved out of the state so that helpers can take state
// and record as separate arguments.
StepError reset_camera(CameraState& state, const PlayerCamInput& input, bool aim) {
  CamRecord cam = std::move(state.cam);
  init_cam(cam, state.consts.cam_hist_size);
  state.restore_view = 0;
  state.zoom_frames_left = state.consts.max_zoom_frames;
  // Wrapping the steps in a lambda lets each one return early while the record is still put back
  // below, even half filled after an error.
  auto run = [&]() -> StepError {
    if (!aim) {
      std::optional<std::int64_t> index;
      if (state.current_transmitter) index = static_cast<std::int64_t>(*state.current_transmitter);
      return place_at_transmitter(state, input, cam, index);
    }
    const std::expected<PlayersCentre, std::string> centre =
        players_centre(state, input.players, kAimCentre);
    if (!centre) return centre.error();
    // `found` is not consulted: with no eligible player the target is the origin clamped into the
    // bounds.
    const Vec3 t = centre->centre;
    const std::expected<TransmitterChoice, std::string> choice = choose_transmitter(state, t);
    if (!choice) return choice.error();
    const std::expected<std::pair<float, float>, std::string> angles =
        transmitter_angles(state, *choice, input.num_in_game_players);
    if (!angles) return angles.error();
    cam.set_f32(cf::kYaw, angles->first);
    cam.set_f32(cf::kPitch, angles->second);
    const std::expected<Vec3, std::string> d = direction_of(angles->first, angles->second);
    if (!d) return d.error();
    record::write_vec3(cam, cf::kDirection, *d);
    record::write_vec3(cam, cf::kFocus, t);
    cam.set_f32(cf::kDistance, state.base_distance);
    cam.set_f32(cf::kPreferredDistance, state.base_radius);
    detail::Exact e;
    const float nd = -state.base_distance;
    // Steps back from the target along the view direction. A distance of 10, direction (0, 0, 1)
    // and target (0, 0, 50) put the eye at (0, 0, 40).
    const Vec3 eye{e.add(e.mul((*d)[0], nd), t[0]), e.add(e.mul((*d)[1], nd), t[1]),
                   e.add(e.mul((*d)[2], nd), t[2])};
    if (e.failed) return errors::numeric_domain();
    record::write_vec3(cam, cf::kEye, eye);
    if (StepError err = set_cam_basis(cam, *d)) return err;
    // The order matters: the record needs its eye and basis before it is applied to the state, and
    // the view is updated from that before settling starts.
    if (StepError err = apply_cam(state, cam)) return err;
    if (StepError err = update_view(state.view, state.window)) return err;
    return settle_camera(state, input, cam);
  };
  StepError err = run();
  state.cam = std::move(cam);
  return err;
}

// Does nothing without a camera. The state is moved out during the reset and put back before the
// error is returned, so a failure does not lose the camera.
StepError init_level_camera(Game& game) {
  if (!game.camera.state) return std::nullopt;
  CameraState state = std::move(*game.camera.state);
  game.camera.state.reset();
  Globals& g = game.globals;
  if (in_play_mode(g.game_mode) && state.current_transmitter) {
    // title_banner cuts this to 2 on its first call; any value of 2 or more lets the banner start
    // growing.
    g.cam_wait = 91;
    g.start_of_stage = 1;
    game.banner_scale = kBannerStart;
    const std::uint32_t first = game.level_record.u32_at(0);
    // Tests the two bits that title_banner uses to choose a banner kind, so the box is enabled
    // only for levels that have one.
    game.banner_box = (first & 0x5U) != 0 ? 1 : 0;
  }
  StepError err = reset_camera(state, player_cam_input(game), false);
  if (!err) err = update_view(state.view, state.window);
  game.camera.state = std::move(state);
  if (err) return err;
  g.camera_90 = game.camera.state->view.forward[0];
  g.camera_98 = game.camera.state->view.forward[2];
  return std::nullopt;
}

// Copies the finished view to where the rest of the game reads it. Without a start pose only the
// two globals change and the snapshot keeps its earlier contents.
void publish_view(Game& game, std::int32_t mode) {
  if (!game.camera.state) return;
  const CameraState& state = *game.camera.state;
  const CameraView& view = state.view;
  game.globals.camera_90 = view.forward[0];
  game.globals.camera_98 = view.forward[2];
  if (!game.camera.start_pose) return;
  const StartCamera& pose = *game.camera.start_pose;
  CameraSnapshot& snap = game.camera.snapshot;
  snap.valid = 1;
  auto out = snap.volume.begin();
  // The planes come from the start pose, while the vectors after them are from the current view.
  // `volume` must have room for the planes plus 14 floats: four vectors and the first two focus
  // components. The third goes to focus_z.
  out = std::copy(pose.planes.begin(), pose.planes.end(), out);
  for (const Vec3* v : {&view.right, &view.up, &view.forward, &view.eye}) {
    out = std::copy(v->begin(), v->end(), out);
  }
  *out++ = state.cam.f32_at(cf::kFocus);
  *out++ = state.cam.f32_at(cf::kFocus + 4);
  snap.focus_z = state.cam.f32_at(cf::kFocus + 8);
  snap.mode = mode;
}

}  // namespace zef::core::camera
