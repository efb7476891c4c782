// The boss camera's state (its constants read by symbol, its construction)
// and its tick: first-run preparation, the view cone, one placement phase,
// then the eye behind the target and the pose handed to the view.

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "boss_bytes.hpp"
#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/boss.hpp"
#include "zef/core/game/camera/follow.hpp"
#include "zef/core/game/camera/pose.hpp"

namespace zef::core::camera {

namespace {

using detail::Exact;
using detail::f32_of;
using detail::set_f32_of;
namespace bf = boss_cam_field;
namespace bk = bcam_field;
namespace cf = cam_field;

// Order matters: load_boss_cam_consts() stores the symbol at position i in values[i], which the
// motion code reads through the boss_const indexes.
constexpr std::array<std::string_view, 10> kNames = {
    "BOSS_MIN_FLIP_ANGLE", "BOSS_DIST_FACTOR", "CAMMAXYAWVEL", "CAMYAWACCEL",  "CAMMAXPITCHVEL",
    "CAMPITCHACCEL",       "CAMMAXDISTVEL",    "CAMDISTACCEL", "CAMMAXDIRVEL", "CAMDIRACCEL"};

// A far offset whose second component is at least this counts as unset and is replaced by the near
// offset.
constexpr float kUnsetFarOffset = 999998.0F;

// In these modes BossCameraUpdate() runs no placement phase and needs no BCAM record; it only
// places the pose from the fields already in the Cam.
bool special_mode(std::int32_t mode) {
  return mode == 0x400D || mode == 0x4013 || mode == 0x4017;
}

// First-run preparation of the BCAM copy and the Cam's motion fields.
std::expected<void, std::string> prepare(BossCamState& boss) {
  CamRecord& cam = boss.cam;
  if (boss.bcam) {
    std::vector<std::uint8_t>& bcam = *boss.bcam;
    Exact e;
    const float cosine = e.cos(f32_of(bcam, bk::kConeAngle));
    if (e.failed) return std::unexpected(errors::numeric_domain());
    set_f32_of(bcam, bk::kConeCos, cosine);
    // This fallback has to precede the preferred distance below, which is computed from the player
    // distance.
    if (f32_of(bcam, bk::kPlayerDistance) == 0.0F) {
      set_f32_of(bcam, bk::kPlayerDistance, f32_of(bcam, bk::kBossDistance));
    }
    if (f32_of(bcam, bk::kFarOffset + 4) >= kUnsetFarOffset) {
      // Twelve bytes are the three floats of one offset.
      std::memmove(bcam.data() + bk::kFarOffset, bcam.data() + bk::kNearOffset, 12);
    }
    const float preferred = e.mul(boss.consts.values[boss_const::kDistFactor],
                                  e.mul(f32_of(bcam, bk::kPlayerDistance), 1.5F));
    if (e.failed) return std::unexpected(errors::numeric_domain());
    cam.set_f32(cf::kPreferredDistance, preferred);
  }
  for (std::size_t at : {cf::kYawStep, cf::kDistanceStep, bf::kMargin, cf::kPitchStep}) {
    cam.set_f32(at, 0.0F);
  }
  // Stops just before kPreferredDistance, because that field was filled above and must survive the
  // clearing.
  for (std::size_t at = bf::kMoveDirection; at < cf::kPreferredDistance; at += 4) {
    cam.set_f32(at, 0.0F);
  }
  return {};
}

// Works on half the field of view: a horizontal angle of pi/2 gives a tangent of 1 and a cosine of
// about 0.707.
std::expected<ViewCone, std::string> view_cone(const CameraView& view) {
  Exact e;
  const float h = e.mul(view.fov_h, 0.5F);
  const float v = e.mul(view.fov_v, 0.5F);
  const float cos_h = e.cos(h);
  const float cos_v = e.cos(v);
  const ViewCone cone{.tan_h = e.div(e.sin(h), cos_h),
                      .tan_v = e.div(e.sin(v), cos_v),
                      .cos_h = cos_h,
                      .cos_v = cos_v,
                      .near = 1.0F};
  return detail::checked(e, cone);
}

template <class R>
std::unexpected<std::string> wrapped(std::string_view phase, const R& r) {
  return std::unexpected(wrap_phase_error(phase, r.error()));
}

// The Cam's pose from its target, angles and distance, handed to the view.
std::expected<void, std::string> place(BossCamState& boss, CameraState& state,
                                       const BossCamWords& words) {
  CamRecord& cam = boss.cam;
  const std::expected<float, std::string> yaw = fix_angle(cam.f32_at(cf::kYaw));
  if (!yaw) return std::unexpected(yaw.error());
  cam.set_f32(cf::kYaw, *yaw);
  const std::expected<float, std::string> pitch = fix_angle(cam.f32_at(cf::kPitch));
  if (!pitch) return std::unexpected(pitch.error());
  cam.set_f32(cf::kPitch, *pitch);
  const std::expected<Vec3, std::string> d = direction_of(*yaw, *pitch);
  if (!d) return std::unexpected(d.error());
  record::write_vec3(cam, cf::kDirection, *d);

  // The eye read here is last tick's and serves only as input to the shake; it is recomputed
  // below, so the shake reaches the final eye through the target.
  Vec3 eye = record::read_vec3(cam, cf::kEye);
  Vec3 target = record::read_vec3(cam, cf::kFocus);
  if (StepError err =
          apply_shake(state.shake, words.paused, words.help, words.vb_elapsed, eye, target)) {
    return std::unexpected(*err);
  }
  record::write_vec3(cam, cf::kFocus, target);
  Exact e;
  const float nd = -cam.f32_at(cf::kDistance);
  // The eye lies the camera distance behind the target: target (0,0,0), direction (0,0,1) and
  // distance 50 give (0,0,-50).
  eye = {e.add(target[0], e.mul(nd, (*d)[0])), e.add(target[1], e.mul(nd, (*d)[1])),
         e.add(target[2], e.mul(nd, (*d)[2]))};
  if (e.failed) return std::unexpected(errors::numeric_domain());
  record::write_vec3(cam, cf::kEye, eye);
  // The basis goes into the Cam before the view matrix is made from that record.
  if (StepError err = set_cam_basis(cam, *d)) return std::unexpected(*err);
  set_view_matrix(state, cam);
  state.eye_point = eye;
  state.focus_point = target;
  return {};
}

}  // namespace

// Reads each constant as the raw four bytes of its symbol, so the float keeps its exact bits. One
// missing or short symbol fails the whole load.
std::expected<BossCamConsts, SetupError> load_boss_cam_consts(const formats::ElfFile& exe) {
  BossCamConsts c;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const formats::ParseResult<formats::Bytes> bytes = formats::elf::read_symbol(exe, kNames[i]);
    if (!bytes) return std::unexpected(SetupError{bytes.error()});
    if (bytes->size() < 4) {
      return std::unexpected(SetupError{std::string("short boss camera global")});
    }
    // Copying through memcpy avoids any alignment demand on the symbol's bytes.
    std::uint32_t word = 0;
    std::memcpy(&word, bytes->data(), 4);
    c.values[i] = std::bit_cast<float>(word);
  }
  return c;
}

// A camera without a BCAM record is allowed, but its updates then return false outside the special
// modes. A record that is given must have the full size, because its fields are read by offset.
// `running` at 0 makes the first update prepare the state.
BossCamState new_cam(const BossCamConsts& consts, std::optional<std::vector<std::uint8_t>> bcam,
                     std::int32_t transmitter, std::int32_t hist_size) {
  if (bcam) {
    ZEF_ASSERT(bcam->size() >= bk::kSize,
               "BCAM record of " + std::to_string(bcam->size()) + " bytes");
  }
  BossCamState s;
  init_cam(s.cam, hist_size);
  s.bcam = std::move(bcam);
  s.consts = consts;
  s.transmitter = transmitter;
  s.running = 0;
  return s;
}

std::string wrap_phase_error(std::string_view phase, std::string_view text) {
  std::string out(phase);
  out += ": ";
  out += text;
  return out;
}

// Returns true when a pose was placed and false when there is no BCAM record to work from; errors
// from a phase carry that phase's name.
std::expected<bool, std::string> BossCameraUpdate(BossCamState& boss, CameraState& state,
                                                  const BossCamInputs& in, BossCamWords words) {
  if (words.start_of_stage == 0) words.cam_wait = 0;
  if (boss.running == 0) {
    if (auto r = prepare(boss); !r) return std::unexpected(r.error());
  }
  const std::expected<ViewCone, std::string> cone = view_cone(state.view);
  if (!cone) return std::unexpected(cone.error());
  if (special_mode(in.game_mode)) {
    // Set before placing, so leaving a special mode later goes straight to the boss or player
    // phase and the start phase is skipped.
    boss.running = 1;
  } else {
    if (!boss.bcam) return false;
    // The first tick always takes the start phase, even with the boss active, because the other
    // phases smooth from angles and a distance that it sets.
    if (boss.running == 0) {
      if (auto r = BossCamStartCalc(boss.cam, state, in.players, words.start_of_stage); !r) {
        return wrapped("BossCamStartCalc", r);
      }
    } else if (in.boss_active != 0) {
      if (auto r = BossCamBossCalc(boss, state, in, *cone, words.start_of_stage); !r) {
        return wrapped("BossCamBossCalc", r);
      }
    } else if (auto r =
                   BossCamPlayerCalc(boss, state, in.players, in.spf, *cone, words.start_of_stage);
               !r) {
      return wrapped("BossCamPlayerCalc", r);
    }
  }
  if (auto r = place(boss, state, words); !r) return std::unexpected(r.error());
  // Reached only after a successful placement, so outside the special modes a failed first tick is
  // prepared and started again.
  boss.running = 1;
  return true;
}

}  // namespace zef::core::camera
