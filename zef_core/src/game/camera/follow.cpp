/*
 * Moves the in-game camera with the players: it picks a transmitter for the viewing angles, aims
 * at the players' centre and sets a distance that keeps them in view. player_camera_update is the
 * entry for each frame; cam_wait decides whether it waits, runs the zoom at the start of a stage
 * or makes one follow step. Focus and distance go through ring buffers in the Cam record that
 * share one index, so a slot must be advanced and filled before it is smoothed. The chosen
 * transmitter is kept in CameraState, and a changed choice restarts the rotation.
 */
#include "zef/core/game/camera/follow.hpp"

#include <algorithm>
#include <cmath>

#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/geometry.hpp"
#include "zef/core/game/camera/pose.hpp"
#include "zef/core/game/camera/screen.hpp"
#include "zef/core/game/camera/transmitters.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::camera {

namespace {

using detail::bits;
using detail::Exact;
namespace cf = cam_field;

constexpr float kPi = bits(0x40490FDB);
constexpr float kInitialFov = bits(0x3F860A92);
// Scores are squared distances, so 4 / 9 stands for 2 / 3 of the distance: a current transmitter 9
// away gives way only to one about 6 away or nearer.
constexpr float kKeepShare = bits(0x3EE38E39);  // 4 / 9
constexpr std::uint32_t kScreenCentre = 5;      // screen space, second positions
constexpr std::uint32_t kPositionsCentre = 2;
constexpr std::uint32_t kSecondCentre = 4;
// Upper bound for settle, which would otherwise loop for as long as the pose keeps changing.
constexpr int kSettleSteps = 100;
constexpr int kZoomEndSteps = 9;
constexpr std::size_t kLeftOutFlags = 2364;
constexpr std::uint8_t kLeftOut = 0x20;

// Clears the bytes from `from` up to but not including `to`, one 4-byte word at a time, so the
// length has to be a multiple of 4.
void zero(CamRecord& cam, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; at += 4) cam.set_i32(at, 0);
}

void write_vec(CamRecord& cam, std::size_t at, const Vec3& v) {
  record::write_vec3(cam, at, v);
}
Vec3 read_vec(const CamRecord& cam, std::size_t at) {
  return record::read_vec3(cam, at);
}

// Decides which players fit_distance must keep in view; the others may be outside the picture.
bool counts(const PlayerRecord& p) {
  const std::int32_t state = p.i32_at(player_field::kPlayState);
  return (state == 1 || state == 4) && (p.u8_at(kLeftOutFlags) & kLeftOut) == 0;
}

// Advances the history index; answers the new slot.
std::size_t advance_history(const CameraState& state, CamRecord& cam) {
  // With 9 slots the index runs from 0 to 8 and then back to 0. The first assertion guards the
  // modulo against 0; the second stops a bad stored index, such as a negative one, before it
  // becomes an offset into the record.
  const std::int32_t hist = state.consts.cam_hist_size;
  ZEF_ASSERT(hist > 0, "camera history size " + std::to_string(hist));
  const std::int32_t index = (cam.i32_at(cf::kHistoryIndex) + 1) % hist;
  cam.set_i32(cf::kHistoryIndex, index);
  ZEF_ASSERT(index >= 0 && index < 9, "camera history index " + std::to_string(index));
  return static_cast<std::size_t>(index);
}

// A focus entry is three floats, 12 bytes, and a distance entry one float, 4 bytes; both histories
// use the same slot number.
std::size_t focus_slot(std::size_t slot) {
  return cf::kFocusHistory + slot * 12;
}
std::size_t distance_slot(std::size_t slot) {
  return cf::kDistanceHistory + slot * 4;
}

// A transmitter by index, as the choice reads it: -1 the default, past both
// lists all zeros, past 255 an error.
std::expected<Transmitter, std::string> choice_transmitter(const CameraState& state,
                                                           std::int64_t index) {
  return get_transmitter(state, index);
}

// Runs follow steps and view updates until `hist` unchanged steps in a row.
StepError settle(CameraState& state, const PlayerCamInput& input, CamRecord& cam) {
  // Each step refills one slot, so `hist` unchanged steps in a row mean that the whole history has
  // been replaced without moving the pose. Reaching the step limit first is not an error: the pose
  // is then used as it stands.
  const std::int32_t hist = state.consts.cam_hist_size;
  if (hist <= 0) return std::nullopt;
  std::int32_t quiet = 0;
  for (int step = 0; step < kSettleSteps && quiet < hist; ++step) {
    const std::expected<bool, std::string> changed = player_follow_step(state, input, cam);
    if (!changed) return changed.error();
    if (StepError err = update_view(state.view, state.window)) return err;
    quiet = *changed ? 0 : quiet + 1;
  }
  return std::nullopt;
}

// The zoom's increments towards the settled following pose.
StepError zoom_increments(CameraState& state, const PlayerCamInput& input, CamRecord& q) {
  // The goal is found by running the follow camera to rest on a scratch record, and the way there
  // from q is divided over the zoom frames. Only the record is scratch: the steps work on the real
  // state, so the transmitter they choose stays in cur3d_transmitter.
  CamRecord n;
  init_cam(n, state.consts.cam_hist_size);
  std::optional<std::int64_t> start;
  if (state.current_transmitter) start = static_cast<std::int64_t>(*state.current_transmitter);
  if (StepError err = place_at_transmitter(state, input, n, start)) return err;
  if (StepError err = settle(state, input, n)) return err;

  const float z = static_cast<float>(state.consts.max_zoom_frames);
  if (z == 0.0F) return errors::numeric_domain();
  Exact e;
  // fix_angle brings the difference back into range, so the zoom does not take the long way round
  // when the two yaws lie on either side of the wrap.
  const std::expected<float, std::string> dyaw =
      fix_angle(e.sub(n.f32_at(cf::kYaw), q.f32_at(cf::kYaw)));
  if (!dyaw) return dyaw.error();
  const std::expected<float, std::string> dpitch =
      fix_angle(e.sub(n.f32_at(cf::kPitch), q.f32_at(cf::kPitch)));
  if (!dpitch) return dpitch.error();
  const float yaw_step = e.div(*dyaw, z);
  const float pitch_step = e.div(*dpitch, z);
  const float distance_step = e.div(e.sub(n.f32_at(cf::kDistance), q.f32_at(cf::kDistance)), z);
  const float k = e.div(1.0F, z);
  const Vec3 nf = read_vec(n, cf::kFocus);
  const Vec3 qf = read_vec(q, cf::kFocus);
  const Vec3 focus_step{e.mul(k, e.sub(nf[0], qf[0])), e.mul(k, e.sub(nf[1], qf[1])),
                        e.mul(k, e.sub(nf[2], qf[2]))};
  // One check covers the whole group of steps; q gets either all four increments or none.
  if (e.failed) return errors::numeric_domain();
  q.set_f32(cf::kYawStep, yaw_step);
  q.set_f32(cf::kPitchStep, pitch_step);
  q.set_f32(cf::kDistanceStep, distance_step);
  write_vec(q, cf::kFocusStep, focus_step);
  return std::nullopt;
}

// One frame of the level-start zoom; answers whether the zoom is done.
std::expected<bool, std::string> zoom_frame(CameraState& state, const PlayerCamInput& input,
                                            CamRecord& q) {
  // True on the first frame only, as the counter drops from then on; the increments stay fixed for
  // the whole zoom. With max_zoom_frames at 3, frames at 3, 2 and 1 count down and a fourth at 0
  // makes the last step and finishes.
  if (state.zoom_frames_left == state.consts.max_zoom_frames) {
    if (StepError err = zoom_increments(state, input, q)) return std::unexpected(std::move(*err));
  }
  Exact e;
  const std::expected<float, std::string> yaw =
      fix_angle(e.add(q.f32_at(cf::kYawStep), q.f32_at(cf::kYaw)));
  if (!yaw) return std::unexpected(yaw.error());
  const std::expected<float, std::string> pitch =
      fix_angle(e.add(q.f32_at(cf::kPitchStep), q.f32_at(cf::kPitch)));
  if (!pitch) return std::unexpected(pitch.error());
  const float distance = e.add(q.f32_at(cf::kDistanceStep), q.f32_at(cf::kDistance));
  const Vec3 f = read_vec(q, cf::kFocus);
  const Vec3 s = read_vec(q, cf::kFocusStep);
  const Vec3 focus{e.add(f[0], s[0]), e.add(f[1], s[1]), e.add(f[2], s[2])};
  if (e.failed) return std::unexpected(errors::numeric_domain());
  q.set_f32(cf::kYaw, *yaw);
  q.set_f32(cf::kPitch, *pitch);
  q.set_f32(cf::kDistance, distance);
  write_vec(q, cf::kFocus, focus);
  // The zoom fills the history as it goes, so the follow steps at the end smooth from the zoom's
  // own path and not from old entries.
  const std::size_t slot = advance_history(state, q);
  write_vec(q, focus_slot(slot), focus);
  q.set_f32(distance_slot(slot), distance);
  if (StepError err = update_pose(state, input, q)) return std::unexpected(std::move(*err));

  if (state.zoom_frames_left > 0) {
    --state.zoom_frames_left;
    return false;
  }
  // Nine follow steps, one for each history slot, replace the zoom's entries before normal
  // following takes over.
  for (int i = 0; i < kZoomEndSteps; ++i) {
    const std::expected<bool, std::string> changed = player_follow_step(state, input, q);
    if (!changed) return std::unexpected(changed.error());
    if (StepError err = update_view(state.view, state.window)) {
      return std::unexpected(std::move(*err));
    }
  }
  // Leaves the counter at -2, which can't equal max_zoom_frames, so a finished zoom does not
  // compute its increments again.
  state.zoom_frames_left -= 2;
  return true;
}

// Sum over the history of (entry - current) per component, its mean added.
template <std::size_t N>
std::expected<bool, std::string> smooth(std::int32_t hist_size, CamRecord& cam,
                                        std::size_t value_at, std::size_t history_at) {
  Exact e;
  std::array<float, N> current{};
  for (std::size_t c = 0; c < N; ++c) current[c] = cam.f32_at(value_at + c * 4);
  std::array<float, N> sum{};
  const std::int32_t index = cam.i32_at(cf::kHistoryIndex);
  for (const std::size_t slot : history_order(hist_size, index)) {
    for (std::size_t c = 0; c < N; ++c) {
      const float h = cam.f32_at(history_at + slot * N * 4 + c * 4);
      // Adding the mean of these differences puts the value at the mean of the history: with a
      // current value of 10, eight entries of 10 and one of 19, the sum is 9, the offset 1 and the
      // result 11.
      sum[c] = e.add(sum[c], e.sub(h, current[c]));
    }
  }
  const float k = e.div(1.0F, static_cast<float>(hist_size));
  std::array<float, N> offset{};
  offset[0] = e.mul(sum[0], k);
  for (std::size_t c = 1; c < N; ++c) offset[c] = e.mul(k, sum[c]);
  bool moved = false;
  for (std::size_t c = 0; c < N; ++c) {
    current[c] = e.add(current[c], offset[c]);
    // Any nonzero offset counts as movement, however small; settle relies on this to know when the
    // pose has come to rest.
    moved = moved || offset[c] != 0.0F;
  }
  if (e.failed) return std::unexpected(errors::numeric_domain());
  for (std::size_t c = 0; c < N; ++c) cam.set_f32(value_at + c * 4, current[c]);
  return moved;
}

}  // namespace

void init_cam(CamRecord& cam, std::int32_t hist_size) {
  // The focus history must end at or before the index that follows it in the record; a larger size
  // would make the clearing below run over that index.
  ZEF_ASSERT(hist_size >= 0 &&
                 cf::kFocusHistory + static_cast<std::size_t>(hist_size) * 12 <= cf::kHistoryIndex,
             "camera history size " + std::to_string(hist_size) + " past the Cam record");
  cam.set_f32(cf::kYaw, kPi);
  cam.set_f32(cf::kFov, kInitialFov);
  // The offsets leave gaps on purpose to this function: the bytes between the ranges keep what
  // they held, apart from the fields set by name.
  zero(cam, 164, 176);
  zero(cam, 188, 220);
  zero(cam, 224, 236);
  zero(cam, 240, 252);
  zero(cam, 256, 268);
  zero(cam, 272, 276);
  for (std::size_t plane = 0; plane < 4; ++plane) {
    const std::size_t at = cf::kPlanes + plane * cf::kPlaneStride;
    zero(cam, at, at + 12);
  }
  zero(cam, cf::kFocusHistory, cf::kFocusHistory + static_cast<std::size_t>(hist_size) * 12);
  cam.set_i32(cf::kHistoryIndex, 0);
  // No transmitter has index -1, so the first follow step that has chosen one sees a new target
  // and works out the rotation steps.
  cam.set_i32(cf::kRotationTarget, -1);
  cam.set_f32(cf::kRotationFrames, 0.0F);
}

StepError player_camera_update(CameraState& state, const PlayerCamInput& input,
                               std::int32_t& cam_wait, std::int32_t& start_of_stage) {
  // Without an elapsed blank there is nothing to advance, and a step would still push an entry
  // into the history.
  if (input.paused != 0 || input.vb_elapsed == 0 || input.game_mode != 0x4010) return std::nullopt;
  // A wait of 3 or more drops to 2 in one call, and at 2 the function does nothing; it never
  // lowers 2 to 1 itself. At 1 it runs the zoom, and at 0 or below it follows the players.
  if (cam_wait >= 3) {
    cam_wait = 2;
    return std::nullopt;
  }
  if (cam_wait == 1) {
    // The record is moved out so that the steps can change the state and the record separately. It
    // is put back before the error check, so a failure does not lose it; until then the steps must
    // use `cam` and not state.cam.
    CamRecord cam = std::move(state.cam);
    const std::expected<bool, std::string> done = zoom_frame(state, input, cam);
    state.cam = std::move(cam);
    if (!done) return done.error();
    if (*done) {
      start_of_stage = 0;
      cam_wait = 0;
    }
  }
  if (cam_wait > 0) return std::nullopt;
  CamRecord cam = std::move(state.cam);
  StepError err;
  // A one-time request: the stored pose is applied again as it is, and following resumes with the
  // next call.
  if (state.restore_view != 0) {
    state.restore_view = 0;
    err = apply_cam(state, cam);
  } else if (std::expected<bool, std::string> step = player_follow_step(state, input, cam); !step) {
    err = std::move(step.error());
  }
  state.cam = std::move(cam);
  return err;
}

// Makes one follow step on q and answers whether anything moved. The newest centre goes into the
// history first, then come the choice of transmitter, the rotation, the focus, the distance and
// the pose. An error part way through leaves the earlier stages stored in q.
std::expected<bool, std::string> player_follow_step(CameraState& state, const PlayerCamInput& input,
                                                    CamRecord& q) {
  const std::expected<PlayersCentre, std::string> screen =
      players_centre(state, input.players, kScreenCentre);
  if (!screen) return std::unexpected(screen.error());
  // With no player found the pose stays as it is, yet the answer is true, so settle does not take
  // this for a camera at rest.
  if (!screen->found) return true;
  const std::size_t slot = advance_history(state, q);
  write_vec(q, focus_slot(slot), screen->centre);

  const std::expected<PlayersCentre, std::string> target =
      players_centre(state, input.players, kPositionsCentre);
  if (!target) return std::unexpected(target.error());
  // Updates state.cur3d_transmitter, which the rotation test below compares with the target stored
  // in q.
  const std::expected<TransmitterChoice, std::string> choice =
      choose_transmitter(state, target->centre);
  if (!choice) return std::unexpected(choice.error());
  const std::expected<std::pair<float, float>, std::string> angles =
      transmitter_angles(state, *choice, input.num_in_game_players);
  if (!angles) return std::unexpected(angles.error());
  const auto [ty, tp] = *angles;

  const CamConsts& k = state.consts;
  Exact e;
  float f = 1.0F;
  // Scales the rotation to the frame time with 1/30 s as the unit: at 1/60 s f is 0.5, so twice as
  // many calls make the same turn.
  if (k.adjust_spf != 0 && input.spf > 0.0F) f = e.mul(input.spf, 30.0F);
  if (e.failed) return std::unexpected(errors::numeric_domain());

  const float r = static_cast<float>(k.cam_rot_frames);
  bool rotate = false;
  // A new transmitter fixes the steps once, from the angles at this moment: a yaw gap of 0.6 over
  // 30 rotation frames gives 0.02 for each unit of f. A change during a turn starts over from the
  // angles reached so far.
  if (state.cur3d_transmitter != q.i32_at(cf::kRotationTarget)) {
    q.set_i32(cf::kRotationTarget, state.cur3d_transmitter);
    const std::expected<float, std::string> dy = fix_angle(e.sub(ty, q.f32_at(cf::kYaw)));
    if (!dy) return std::unexpected(dy.error());
    const std::expected<float, std::string> dp = fix_angle(e.sub(tp, q.f32_at(cf::kPitch)));
    if (!dp) return std::unexpected(dp.error());
    const float yaw_step = e.div(*dy, r);
    const float pitch_step = e.div(*dp, r);
    if (e.failed) return std::unexpected(errors::numeric_domain());
    q.set_f32(cf::kYawStep, yaw_step);
    q.set_f32(cf::kPitchStep, pitch_step);
    q.set_f32(cf::kRotationFrames, 0.0F);
    rotate = r > 0.0F;
  } else {
    // kRotationFrames adds up f, not calls, so the turn goes on until that sum reaches
    // cam_rot_frames.
    rotate = r > q.f32_at(cf::kRotationFrames);
  }
  if (rotate) {
    const std::expected<float, std::string> yaw =
        fix_angle(e.add(q.f32_at(cf::kYaw), e.mul(q.f32_at(cf::kYawStep), f)));
    if (!yaw) return std::unexpected(yaw.error());
    const std::expected<float, std::string> pitch =
        fix_angle(e.add(e.mul(q.f32_at(cf::kPitchStep), f), q.f32_at(cf::kPitch)));
    if (!pitch) return std::unexpected(pitch.error());
    const float frames = e.add(f, q.f32_at(cf::kRotationFrames));
    if (e.failed) return std::unexpected(errors::numeric_domain());
    q.set_f32(cf::kYaw, *yaw);
    q.set_f32(cf::kPitch, *pitch);
    q.set_f32(cf::kRotationFrames, frames);
  }

  const std::expected<bool, std::string> m = smooth_focus(k.cam_hist_size, q);
  if (!m) return std::unexpected(m.error());

  float preferred = 0.0F;
  bool chosen = false;
  // A lone player gets the single-player share of base_distance; otherwise a nonzero radius of the
  // transmitter wins over the default from base_radius. A radius of 0 therefore means "not given".
  if (input.num_in_game_players == 1 && k.cam_performance_test == 0) {
    preferred = e.mul(state.base_distance, k.adjust_max_rad_1player);
    chosen = true;
  } else if (choice->present) {
    const std::expected<Transmitter, std::string> t = choice_transmitter(state, choice->index);
    if (!t) return std::unexpected(t.error());
    if (t->radius != 0) {
      preferred = static_cast<float>(t->radius);
      chosen = true;
    }
  }
  if (!chosen) preferred = e.mul(state.base_radius, k.adjust_max_rad);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  q.set_f32(cf::kPreferredDistance, preferred);

  // Gets the newest centre from the history slot and not the smoothed focus, so the distance is
  // measured around where the players are now.
  const std::expected<float, std::string> d = fit_distance(
      state, input.players, input.num_in_game_players, q, preferred, read_vec(q, focus_slot(slot)));
  if (!d) return std::unexpected(d.error());
  // Stored before smoothing, so that the new distance is already part of the mean.
  q.set_f32(distance_slot(slot), *d);
  const std::expected<bool, std::string> s = smooth_distance(k.cam_hist_size, q);
  if (!s) return std::unexpected(s.error());
  if (StepError err = update_pose(state, input, q)) return std::unexpected(std::move(*err));
  return *s || rotate || *m;
}

StepError place_at_transmitter(CameraState& state, const PlayerCamInput& input, CamRecord& q,
                               std::optional<std::int64_t> index) {
  // Without an index the angles come out as for no transmitter, and the eye already in q is kept.
  const TransmitterChoice choice{.present = index.has_value(), .index = index.value_or(-1)};
  const std::expected<std::pair<float, float>, std::string> angles =
      transmitter_angles(state, choice, input.num_in_game_players);
  if (!angles) return angles.error();
  const auto [yaw, pitch] = *angles;
  const std::expected<Vec3, std::string> d = direction_of(yaw, pitch);
  if (!d) return d.error();
  write_vec(q, cf::kDirection, *d);
  q.set_f32(cf::kYaw, yaw);
  q.set_f32(cf::kPitch, pitch);
  if (index) {
    const std::expected<Transmitter, std::string> t = choice_transmitter(state, *index);
    if (!t) return t.error();
    write_vec(q, cf::kEye, t->pos);
  }
  q.set_f32(cf::kPreferredDistance, state.base_radius);
  if (StepError err = set_cam_basis(q, *d)) return err;
  if (StepError err = apply_cam(state, q)) return err;

  const std::expected<PlayersCentre, std::string> centre =
      players_centre(state, input.players, kSecondCentre);
  if (!centre) return centre.error();
  const Vec3 eye = read_vec(q, cf::kEye);
  const Vec3& c = centre->centre;
  Exact e;
  const float ax = e.sub(eye[0], c[0]);
  const float ay = e.sub(eye[1], c[1]);
  const float az = e.sub(eye[2], c[2]);
  float s = e.add(e.add(e.mul(ax, ax), e.mul(ay, ay)), e.mul(az, az));
  if (e.failed || !std::isfinite(s) || s < 0.0F) return errors::numeric_domain();
  // A subnormal is read as zero by the console arithmetic, while the host's sqrt would give a
  // small nonzero root.
  if (std::fpclassify(s) == FP_SUBNORMAL) s = 0.0F;
  const float dist = std::sqrt(s);
  // The focus lies on the view line at the players' distance, not at the players: with the eye at
  // the origin, direction (0, 0, 1) and a centre of (3, 0, 4), the distance is 5 and the focus (0,
  // 0, 5).
  const Vec3 focus{e.add(e.mul((*d)[0], dist), eye[0]), e.add(e.mul((*d)[1], dist), eye[1]),
                   e.add(e.mul((*d)[2], dist), eye[2])};
  if (e.failed) return errors::numeric_domain();
  q.set_f32(cf::kDistance, dist);
  write_vec(q, cf::kFocus, focus);
  return std::nullopt;
}

StepError settle_camera(CameraState& state, const PlayerCamInput& input, CamRecord& cam) {
  return settle(state, input, cam);
}

// The squared distance, enough for comparing; kKeepShare is squared to match. The y term is added
// first, unlike in the fly-by's distance, and the order affects the last bits.
float transmitter_score(const Vec3& point, const Transmitter& t) {
  Exact e;
  const float dx = e.sub(point[0], t.pos[0]);
  const float dy = e.sub(point[1], t.pos[1]);
  const float dz = e.sub(point[2], t.pos[2]);
  return e.add(e.add(e.mul(dy, dy), e.mul(dx, dx)), e.mul(dz, dz));
}

std::expected<TransmitterChoice, std::string> choose_transmitter(CameraState& state,
                                                                 const Vec3& point) {
  // An empty list answers "not present" and leaves cur3d_transmitter alone.
  if (state.transmitters.empty()) return TransmitterChoice{};
  const std::int32_t b = state.cur3d_transmitter;
  std::int64_t best = -1;
  float best_score = 0.0F;
  for (std::size_t i = 0; i < state.transmitters.size(); ++i) {
    const Transmitter& t = state.transmitters[i];
    // The current transmitter is left out here because it is scored separately below, with its
    // bonus.
    if (t.flag != 0 || static_cast<std::int64_t>(i) == b) continue;
    const float score = transmitter_score(point, t);
    // On equal scores the lower index stays, since the comparison is strict.
    if (best < 0 || score < best_score) {
      best = static_cast<std::int64_t>(i);
      best_score = score;
    }
  }
  if (b < 0) {
    state.cur3d_transmitter = static_cast<std::int32_t>(best);
    return TransmitterChoice{.present = true, .index = best};
  }
  const std::expected<Transmitter, std::string> current = get_transmitter(state, b);
  if (!current) return std::unexpected(current.error());
  Exact e;
  const float kept = e.mul(transmitter_score(point, *current), kKeepShare);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  // The bonus keeps the camera from flipping between two transmitters about equally far away. With
  // squared distances of 81 for the current one and 49 for the best other, 81 * 4 / 9 = 36 is
  // below 49 and the current one stays; at 25 the other takes over.
  if (!(kept < best_score)) {
    state.cur3d_transmitter = static_cast<std::int32_t>(best);
    return TransmitterChoice{.present = true, .index = best};
  }
  return TransmitterChoice{.present = true, .index = b};
}

std::expected<std::pair<float, float>, std::string> transmitter_angles(
    const CameraState& state, const TransmitterChoice& choice, std::int32_t num_in_game_players) {
  float yaw = 0.0F;
  float pitch = 0.0F;
  if (choice.present) {
    const std::expected<Transmitter, std::string> t = get_transmitter(state, choice.index);
    if (!t) return std::unexpected(t.error());
    Exact e;
    // The camera looks along the reversed angles of the transmitter: a yaw of 1.57 becomes -1.57
    // and a pitch of 0.5 becomes -0.5.
    const std::expected<float, std::string> fixed = fix_angle(e.sub(t->yaw, kPi));
    if (!fixed) return std::unexpected(fixed.error());
    if (e.failed) return std::unexpected(errors::numeric_domain());
    yaw = *fixed;
    pitch = -t->pitch;
  }
  // With several players the pitch is held at or below the negative limit: for a limit of 0.6,
  // -0.5 becomes -0.6 and -0.8 stays. This also holds without a transmitter, where the pitch
  // starts at 0.
  if (num_in_game_players > 1) pitch = std::min(pitch, -state.group_pitch_limit);
  return std::pair{yaw, pitch};
}

// Lists the slots from the newest onwards, then from the oldest up: index 7 of 9 gives 7, 8, 0 and
// so on to 6. The sum in smooth is rounded at each step, so this order is part of its result. A
// size of 0 gives an empty list.
std::vector<std::size_t> history_order(std::int32_t hist_size, std::int32_t index) {
  std::vector<std::size_t> order;
  for (std::int32_t i = 0; i < hist_size; ++i) {
    std::int32_t slot = (index + i) % hist_size;
    if (slot < 0) slot += hist_size;
    order.push_back(static_cast<std::size_t>(slot));
  }
  return order;
}

std::expected<bool, std::string> smooth_focus(std::int32_t hist_size, CamRecord& cam) {
  return smooth<3>(hist_size, cam, cf::kFocus, cf::kFocusHistory);
}

std::expected<bool, std::string> smooth_distance(std::int32_t hist_size, CamRecord& cam) {
  return smooth<1>(hist_size, cam, cf::kDistance, cf::kDistanceHistory);
}

std::expected<float, std::string> fit_distance(CameraState& state,
                                               std::span<const PlayerRecord, 4> players,
                                               std::int32_t num_in_game_players, CamRecord& q,
                                               float preferred, const Vec3& point) {
  const Vec3 direction = read_vec(q, cf::kDirection);
  const std::expected<std::array<Vec3, 4>, std::string> planes =
      frustum_planes(state, q.f32_at(cf::kYaw), direction);
  if (!planes) return std::unexpected(planes.error());
  // The planes are stored in the record before the single-player return, so they are up to date in
  // either case.
  for (std::size_t k = 0; k < 4; ++k) {
    write_vec(q, cf::kPlanes + k * cf::kPlaneStride, (*planes)[k]);
  }
  const CamConsts& k = state.consts;
  Exact e;
  if (num_in_game_players == 1) {
    if (k.cam_performance_test == 0) return state.base_distance;
    const float v = e.add(k.max_zoom_adjust, preferred);
    return detail::checked(e, v);
  }
  // Starting at 0 keeps the distance from going negative when all players lie well inside the
  // planes.
  float d = 0.0F;
  for (const Vec3& n : *planes) {
    const float l = detail::dot(e, n, direction);
    // A plane almost parallel to the view direction gives a product of zero or nearly zero; it is
    // refused here because the next line divides by it.
    if (e.failed || !std::isnormal(l)) return std::unexpected(errors::numeric_domain());
    const float q_inv = e.div(1.0F, l);
    const float m = detail::dot(e, n, point);
    for (const PlayerRecord& p : players) {
      if (!counts(p)) continue;
      for (const std::size_t at : {player_field::kPosition, player_field::kTranslation}) {
        // How far back from `point` along the view direction the eye must be for this plane to
        // pass through the player: with n·direction 0.5, n·point 0 and n·player -3 it is 6. The
        // largest value over all planes and both stored positions keeps everyone in view.
        const float v = e.mul(e.sub(m, detail::dot(e, n, record::read_vec3(p, at))), q_inv);
        if (v >= d) d = v;
      }
    }
    if (e.failed) return std::unexpected(errors::numeric_domain());
  }
  const float z = k.zoom_adjust;
  const float y = k.max_zoom_adjust;
  const float b = state.base_distance;
  float result = b;
  // Take a base distance of 100, a preferred one of 150, zoom_adjust 20 and max_zoom_adjust 5.
  // Then d up to 80 gives 100, up to 130 gives d + 20, up to 145 gives 150, and beyond that d + 5.
  // The pieces meet at their borders, so the camera does not jump from one case to the next.
  if (preferred <= b || d > e.sub(b, z)) {
    if (d <= e.sub(preferred, z)) {
      result = e.add(d, z);
    } else if (d > e.sub(preferred, y)) {
      result = e.add(d, y);
    } else {
      result = preferred;
    }
  }
  return detail::checked(e, result);
}

}  // namespace zef::core::camera
