// The boss camera's boss phase: what to frame, the side to look from inside
// the cone around the boss's facing, the zoom and the tilt; and the
// horizontal direction of the subjects that picks the side.

#include <algorithm>
#include <string>

#include "boss_bytes.hpp"
#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/boss.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::camera {

namespace {

using detail::bits;
using detail::Exact;
using detail::f32_of;
using detail::vec3_of;
namespace bf = boss_cam_field;
namespace br = boss_record_field;
namespace bk = bcam_field;
namespace cf = cam_field;

constexpr float kPi = bits(0x40490FDB);
constexpr float kHalfPi = bits(0x3FC90FDB);
constexpr float kDegree = bits(0x3BB60B61);        // 0.00555555569, nearest 1/180
// The distance span must exceed this before BossCamBossCalc divides by it.
constexpr float kFractionSpan = bits(0x3C23D70A);  // 0.01
constexpr std::size_t kPlayerFlags = 2364;
// Bit of the byte at kPlayerFlags that makes GetActualAvgVec read a player's position from
// kAlternativePosition.
constexpr std::uint8_t kAlternative = 0x20;
constexpr std::size_t kAlternativePosition = 240;

float abs(float v) {
  return collision::detail::abs(v);
}

std::unexpected<std::string> domain() {
  return std::unexpected(errors::numeric_domain());
}

// Hands an error on from a result of any value type. Call it only on a failed result, since
// error() is not valid on one that holds a value.
template <class T>
std::unexpected<std::string> fail(const std::expected<T, std::string>& r) {
  return std::unexpected(r.error());
}

// The subjects' point framed this tick.
struct Framing {
  // The camera's target moves toward `focus`, while `aim` and `margin` go to the view cone test.
  // The two points can differ by the offset from the BCAM record.
  Vec3 focus{};
  Vec3 aim{};
  float margin = 0.0F;
  // Becomes the snap code in BossCamBossCalc when the focus jumps too far in one tick.
  std::int32_t mode = 1;
};

Vec3 add3(Exact& e, const Vec3& a, const Vec3& b) {
  return {e.add(a[0], b[0]), e.add(a[1], b[1]), e.add(a[2], b[2])};
}

// Picks the subject by priority: a wizard that is present, an event point, holding the current
// target, then the boss. A wizard that is set but not present still gives way to an event point.
std::expected<Framing, std::string> framing(const BossCamState& boss, const CameraState& state,
                                            const BossCamInputs& in,
                                            std::span<const std::uint8_t> copy,
                                            std::span<const std::uint8_t> rec) {
  // Sums through `e` note a failure in e.failed instead of returning it, so each path tests the
  // flag before it hands out a result.
  Exact e;
  const Vec3 target = record::read_vec3(boss.cam, cf::kFocus);
  if (in.good_wizard != 0 && in.good_wizard_present) {
    const Vec3 focus = add3(e, in.good_wizard_pos, vec3_of(copy, bk::kWizardOffset));
    if (e.failed) return domain();
    return Framing{.focus = focus, .aim = in.good_wizard_pos, .margin = 4.0F, .mode = 2};
  }
  if (in.event_point_set != 0) {
    const Vec3 focus = add3(e, in.event_point, vec3_of(copy, bk::kEventOffset));
    if (e.failed) return domain();
    return Framing{.focus = focus, .aim = in.event_point, .margin = 5.0F, .mode = 2};
  }
  // Focus equals the present target here, so the jump measured by the caller is zero.
  if (in.good_wizard != 0 || in.hold_word != 0) {
    return Framing{.focus = target, .aim = target, .margin = 5.0F, .mode = 1};
  }
  const std::uint32_t flags = detail::u32_of(copy, bk::kFlags);
  const Vec3 boss_pos = vec3_of(rec, br::kPosition);
  Vec3 base{};
  // kCentreFocus wins when both flags are set; with neither, the record's own focus point is the
  // base.
  if ((flags & bcam_flag::kCentreFocus) != 0) {
    const std::expected<PlayerBox, std::string> box = GetPlayerAvgPos(in.players, 1, state);
    if (!box) return fail(box);
    const std::expected<Vec3, std::string> c = box_centre_with(box->min, box->max, boss_pos);
    if (!c) return fail(c);
    base = *c;
  } else if ((flags & bcam_flag::kBossPosition) != 0) {
    base = boss_pos;
  } else {
    base = vec3_of(rec, br::kFocus);
  }
  // The fraction was stored by an earlier call, because BossCamBossCalc writes it only after
  // framing has run.
  const float h = boss.cam.f32_at(bf::kFraction);
  const Vec3 near = vec3_of(copy, bk::kNearOffset);
  const Vec3 far = vec3_of(copy, bk::kFarOffset);
  Vec3 offset{};
  // A straight blend from near to far: near 2, far 6 and h 0.25 give 3.
  for (std::size_t k = 0; k < 3; ++k) offset[k] = e.add(near[k], e.mul(h, e.sub(far[k], near[k])));
  const Vec3 focus = add3(e, base, offset);
  if (e.failed) return domain();
  return Framing{.focus = focus, .aim = boss_pos, .margin = in.boss_radius, .mode = 1};
}

// The side (S, V) from the subjects toward the target, or nullopt when none.
std::expected<std::optional<std::pair<float, float>>, std::string> side_of(
    const BossCamState& boss, const CameraState& state, const BossCamInputs& in,
    std::uint32_t flags, std::span<const std::uint8_t> rec) {
  const Vec3 target = record::read_vec3(boss.cam, cf::kFocus);
  const bool include = (flags & bcam_flag::kIncludeBoss) != 0;
  if ((flags & bcam_flag::kSideFromCentre) != 0) {
    const std::expected<PlayerBox, std::string> box = GetPlayerAvgPos(in.players, 1, state);
    if (!box) return fail(box);
    Vec3 pc = box->centre;
    if (include) {
      const auto c = box_centre_with(box->min, box->max, vec3_of(rec, br::kPosition));
      if (!c) return fail(c);
      pc = *c;
    }
    std::expected<Vec3, std::string> d = vec_sub(target, pc);
    if (!d) return fail(d);
    const std::expected<float, std::string> len = flatten_normalize(*d);
    if (!len) return fail(len);
    // Subjects this close to the target give no usable direction, so the caller keeps the present
    // yaw.
    if (*len < 1.0F) return std::nullopt;
    return std::pair{(*d)[0], (*d)[2]};
  }
  const std::expected<AvgVec, std::string> avg =
      GetActualAvgVec(boss, in.players, rec, target, include);
  if (!avg) return fail(avg);
  if (avg->count == 0.0F) return std::nullopt;
  return std::pair{avg->direction[0], avg->direction[2]};
}

// The desired yaw for the side (S, V): the side nearer the current view
// direction, kept inside the cone around the boss's facing.
std::expected<float, std::string> yaw_for_side(const BossCamState& boss,
                                               std::span<const std::uint8_t> copy,
                                               std::uint32_t flags,
                                               std::span<const std::uint8_t> rec, float s,
                                               float v) {
  Exact e;
  const float cosmax = f32_of(copy, bk::kConeCos);
  const float ai = f32_of(rec, br::kFacingX);
  const float ah = f32_of(rec, br::kFacingZ);
  const Vec3 eye = record::read_vec3(boss.cam, cf::kEye);
  const Vec3 target = record::read_vec3(boss.cam, cf::kFocus);
  // The height is left at 0, so only the horizontal part of the view, from target to eye, is
  // compared with the sides.
  Vec3 cdir{e.sub(eye[0], target[0]), 0.0F, e.sub(eye[2], target[2])};
  if (e.failed) return domain();
  if (auto n = normalize_flat(cdir); !n) return fail(n);
  // -1 is the lowest dot product of two unit vectors, so a side that its flag rules out, or that
  // lies outside the cone, cannot win the comparison below.
  float w = -1.0F;
  float a = -1.0F;
  if ((flags & bcam_flag::kNoFirstSide) == 0) {
    w = e.add(e.mul(s, ai), e.mul(v, ah));
    // With a cone cosine of 0.5, a side 40 degrees off the facing (0.77) qualifies and one 80
    // degrees off (0.17) does not.
    if (w >= cosmax) a = e.add(e.mul(cdir[0], s), e.mul(cdir[2], v));
  }
  if ((flags & bcam_flag::kNoSecondSide) == 0) {
    const float w2 = e.add(e.mul(-s, ai), e.mul(-v, ah));
    const float b = w2 >= cosmax ? e.add(e.mul(cdir[0], -s), e.mul(cdir[2], -v)) : -1.0F;
    // A tie keeps the first side. If neither side qualifies, both scores are -1 and w still reads
    // below cosmax, which leads to the cone edge.
    if (a < b) {
      s = -s;
      v = -v;
      w = w2;
    }
  }
  float angle = 0.0F;
  if (cosmax > w) {
    const float t = e.atan2(ai, ah);
    // The sign tells which edge is nearer the side. Facing (0, 1) and side (1, 0) give t = 0 and
    // cross = -1, so the yaw goes to t + half, toward the side.
    const float cross = e.sub(e.mul(v, ai), e.mul(s, ah));
    const float half = f32_of(copy, bk::kConeAngle);
    angle = cross >= 0.0F ? e.sub(t, half) : e.add(t, half);
  } else {
    angle = e.atan2(s, v);
  }
  // The yaw lies half a turn from the chosen angle: an angle of 0 gives pi before fix_angle.
  const float turned = e.add(angle, kPi);
  if (e.failed) return domain();
  return fix_angle(turned);
}

}  // namespace

std::expected<AvgVec, std::string> GetActualAvgVec(
    const BossCamState& boss, std::span<const PlayerRecord, 4> players,
    std::optional<std::span<const std::uint8_t>> boss_record, const Vec3& reference,
    bool include_boss) {
  // Tested first because the record is read without another check below; it may be absent when the
  // boss is not counted.
  if (include_boss && !boss_record) return std::unexpected(std::string(kAvgVecNoBoss));
  std::vector<Vec3> subjects;
  if (include_boss) subjects.push_back(vec3_of(*boss_record, br::kPosition));
  for (const PlayerRecord& p : players) {
    if (p.i32_at(player_field::kPlayState) != 1) continue;
    const bool alt = (p.u8_at(kPlayerFlags) & kAlternative) != 0;
    subjects.push_back(
        record::read_vec3(p, alt ? kAlternativePosition : player_field::kTranslation));
  }
  Exact e;
  float first = 0.0F;
  float second = 0.0F;
  Vec3 first_dir{};
  Vec3 second_dir{};
  int changes = 0;
  float count = 0.0F;
  for (const Vec3& subject : subjects) {
    std::expected<Vec3, std::string> d = vec_sub(subject, reference);
    if (!d) return fail(d);
    const std::expected<float, std::string> len = flatten_normalize(*d);
    if (!len) return fail(len);
    // Keeps the two farthest subjects only. Lengths 3, 8 and 5 end with first 8 and second 5: the
    // 3 moves down when 8 arrives and is then replaced.
    if (*len > first) {
      if (first > 0.0F) {
        second = first;
        second_dir = first_dir;
      }
      first = *len;
      first_dir = *d;
      ++changes;
    } else if (*len > second) {
      second = *len;
      second_dir = *d;
      ++changes;
    }
    // Counts each subject, even one at zero distance that sets no direction.
    count = e.add(count, 1.0F);
  }
  // Reached with no subjects, or with all of them exactly at the reference point.
  if (changes == 0) return AvgVec{};
  float theta = e.atan2(first_dir[0], first_dir[2]);
  if (changes > 1) {
    const float a1 = theta;
    const float a2 = e.atan2(second_dir[0], second_dir[2]);
    if (e.failed) return domain();
    auto wrapped = fix_angle(e.mul(e.add(a1, a2), 0.5F));
    if (!wrapped || e.failed) return domain();
    float m = *wrapped;
    auto off = fix_angle(e.sub(m, a1));
    if (!off || e.failed) return domain();
    // Half the sum of two angles can point the wrong way: 170 and -170 degrees give 0, though
    // their middle is 180. A mean more than a quarter turn from a1 is therefore flipped.
    if (abs(*off) > kHalfPi) {
      auto flipped = flip_angle(m);
      if (!flipped) return fail(flipped);
      m = *flipped;
    }
    // The tuning value is in degrees: 90 becomes about 1.571.
    const float lim = e.mul(e.mul(boss.consts.values[boss_const::kMinFlipAngle], kPi), kDegree);
    auto spread = fix_angle(e.sub(a1, a2));
    auto from_view = fix_angle(e.sub(boss.cam.f32_at(cf::kYaw), m));
    if (!spread || !from_view || e.failed) return domain();
    // For a wide spread, the middle direction within a quarter turn of the present yaw is taken,
    // which keeps the result from changing sides. A narrow spread keeps its mean whatever the yaw.
    if (abs(*spread) > lim && abs(*from_view) > kHalfPi) {
      auto flipped = flip_angle(m);
      if (!flipped) return fail(flipped);
      m = *flipped;
    }
    theta = m;
  }
  // Negated, so it points from the subjects toward the reference, as in side_of's other path; a
  // theta of 0 gives z = -1.
  const Vec3 dir{-e.sin(theta), 0.0F, -e.cos(theta)};
  if (e.failed) return domain();
  return AvgVec{.direction = dir, .count = count};
}

// Framing, side and margins are worked out from the camera as it stood before the call; the target
// moves only near the end. An error can come after the preferred distance, margin, flags or
// fraction have been written, so a failed call may leave the camera partly updated.
std::expected<void, std::string> BossCamBossCalc(BossCamState& boss, const CameraState& state,
                                                 const BossCamInputs& in, const ViewCone& cone,
                                                 std::int32_t& start_of_stage) {
  start_of_stage = 0;
  if (!boss.bcam) return std::unexpected(std::string(kNoBcam));
  // A copy, so that later reads still see the values from the start of the call after the new
  // flags go into the record.
  const std::vector<std::uint8_t> copy = *boss.bcam;
  if (!in.boss) return std::unexpected(std::string(kNoBossRecord));
  const std::span<const std::uint8_t> rec = *in.boss;
  ZEF_ASSERT(rec.size() >= br::kMinSize, "boss record shorter than the boss camera reads");
  CamRecord& cam = boss.cam;
  const auto& k = boss.consts.values;
  Exact e;
  const float boss_distance = f32_of(copy, bk::kBossDistance);
  const float preferred = e.mul(k[boss_const::kDistFactor], boss_distance);
  if (e.failed) return domain();
  cam.set_f32(cf::kPreferredDistance, preferred);

  const std::expected<Framing, std::string> frame = framing(boss, state, in, copy, rec);
  if (!frame) return fail(frame);
  const std::expected<Vec3, std::string> jump =
      vec_sub(record::read_vec3(cam, cf::kFocus), frame->focus);
  if (!jump) return fail(jump);
  const std::expected<float, std::string> jump_len = vec_length(*jump);
  if (!jump_len) return fail(jump_len);
  // The farthest the focus may shift in one tick: a limit of 60 with an spf of 1/60 allows 1 unit.
  // A longer jump snaps.
  const float reach = e.mul(k[boss_const::kMaxDistVel], in.spf);
  if (e.failed) return domain();
  const std::int32_t snap = *jump_len > reach ? frame->mode : 0;

  const std::uint32_t flags = detail::u32_of(copy, bk::kFlags);
  float yaw = cam.f32_at(cf::kYaw);
  const auto side = side_of(boss, state, in, flags, rec);
  if (!side) return fail(side);
  if (*side) {
    const std::expected<float, std::string> y =
        yaw_for_side(boss, copy, flags, rec, (*side)->first, (*side)->second);
    if (!y) return fail(y);
    yaw = *y;
  }

  const std::expected<float, std::string> m1 = players_frustum_margin(cam, cone, in.players);
  if (!m1) return fail(m1);
  const std::expected<float, std::string> m2 = frustum_margin(cam, cone, frame->margin, frame->aim);
  if (!m2) return fail(m2);
  // The tighter margin rules: players at 3 and the subject at -1 give -1, and the camera backs
  // off.
  const float margin = std::min(*m1, *m2);
  cam.set_f32(bf::kMargin, margin);

  // Zoom: grow while the subjects leave the view, shrink while they sit deep inside.
  const float g = in.good_wizard != 0 ? e.add(boss_distance, boss_distance) : boss_distance;
  const float current = cam.f32_at(cf::kDistance);
  float a = current;
  // The old bits say which way the last call zoomed; they are cleared here and set again only if
  // this call zooms too.
  std::uint32_t out = flags & ~(bcam_flag::kGrown | bcam_flag::kShrunk);
  const bool grown = (flags & bcam_flag::kGrown) != 0;
  const bool shrunk = (flags & bcam_flag::kShrunk) != 0;
  // The limits depend on the last direction: growing starts below 2.0 and goes on below 2.25,
  // while shrinking starts above 4.0 and goes on above 2.5. The gap between them keeps the zoom
  // from switching back and forth.
  if (margin < 0.0F) {
    a = e.add(a, 10.0F);
    out |= bcam_flag::kGrown;
  } else if ((margin < 2.0F && g > a) || (margin < 2.25F && grown && g > a)) {
    const float gap = e.sub(2.5F, margin);
    // A margin of 1.5 leaves a gap of 1 and adds 2 to the distance.
    a = e.add(a, e.add(gap, gap));
    out |= bcam_flag::kGrown;
  } else if (margin > 4.0F || (shrunk && margin > 2.5F)) {
    a = e.sub(a, e.sub(margin, 2.5F));
    out |= bcam_flag::kShrunk;
  }
  const float twice = e.add(g, g);
  if (e.failed) return domain();
  detail::set_u32_of(*boss.bcam, bk::kFlags, out);
  const float closest = f32_of(copy, bk::kBossClosest);
  // The lower bound is tested first, so `closest` wins even if it exceeds twice g. With closest 20
  // and g 50, 15 becomes 20 and 110 becomes 100.
  const float wanted = closest > a ? closest : (a > twice ? twice : a);

  const float span = e.sub(boss_distance, closest);
  float q = 1.0F;
  // Places the current distance between closest and boss distance: 20, 60 and a current 30 give
  // 0.25. A tiny or negative span skips the division and leaves 1.
  if (span > kFractionSpan) q = e.div(e.sub(current, closest), span);
  if (e.failed) return domain();
  if (q < 0.0F) q = 0.0F;
  if (q > 1.0F) q = 1.0F;
  cam.set_f32(bf::kFraction, q);

  float pitch = cam.f32_at(cf::kPitch);
  const float off = e.sub(current, wanted);
  if (e.failed) return domain();
  // The pitch follows the fraction only once the distance is within 10 of its goal; until then the
  // present pitch stays the goal.
  if (abs(off) < 10.0F) {
    const float near = f32_of(copy, bk::kNearPitch);
    pitch = -e.add(near, e.mul(e.sub(f32_of(copy, bk::kFarPitch), near), q));
    if (e.failed) return domain();
  }

  // Must run before both endings, since the snap below measures from the eye to the target that
  // this call leaves.
  if (auto moved = move_boss_target(boss, in.spf, frame->focus); !moved) return moved;
  if (snap == 0) return boss_cam_move(boss, in.spf, yaw, wanted, pitch);
  // A snap takes its angles from the line between eye and target, and the yaw, distance and pitch
  // goals worked out above go unused.
  const std::expected<Vec3, std::string> v =
      vec_sub(record::read_vec3(cam, cf::kFocus), record::read_vec3(cam, cf::kEye));
  if (!v) return fail(v);
  const auto angles = yaw_pitch_of(*v);
  if (!angles) return fail(angles);
  const std::expected<float, std::string> len = vec_length(*v);
  if (!len) return fail(len);
  cam.set_f32(cf::kYaw, angles->first);
  cam.set_f32(cf::kPitch, angles->second);
  // Mode 2 takes the measured length in any case; mode 1 takes it only when it is longer than the
  // current distance, so that snap never shortens the distance.
  if (!(snap == 1 && !(*len > current))) cam.set_f32(cf::kDistance, *len);
  return {};
}

}  // namespace zef::core::camera
