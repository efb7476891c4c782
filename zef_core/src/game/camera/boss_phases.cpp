// The boss camera's start phase and player phase, and the zoom rule both the
// player and the boss phase share.

#include <string>

#include "boss_bytes.hpp"
#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/boss.hpp"

namespace zef::core::camera {

namespace {

using detail::bits;
using detail::Exact;
namespace bf = boss_cam_field;
namespace cf = cam_field;

constexpr float kHysteresis = bits(0x3F2AC083);  // 0.667
constexpr float kDefaultYaw = -100000.0F;
constexpr float kPi = bits(0x40490FDB);
constexpr std::int64_t kTableLast = static_cast<std::int64_t>(kTransmitterTableSize) - 1;

std::unexpected<std::string> domain() {
  return std::unexpected(errors::numeric_domain());
}

// Entry `index` (not negative) of the 256-entry table: the level's list, then
// the table's rest; nullptr past both.
std::expected<const Transmitter*, std::string> table_entry(const CameraState& state,
                                                           std::int64_t index) {
  const auto len = static_cast<std::int64_t>(state.transmitters.size());
  // The level's list is tested before the limit, so a list longer than the table still resolves
  // its own entries. With 10 transmitters, index 12 is entry 2 of the rest.
  if (index < len) return &state.transmitters[static_cast<std::size_t>(index)];
  if (index > kTableLast) return std::unexpected(std::string(kPastTransmitterTable));
  const auto rest = static_cast<std::size_t>(index - len);
  if (rest < state.table_rest.size()) return &state.table_rest[rest];
  return nullptr;
}

// The ordinary transmitter nearest `centre`, other than `skip`; -1 and 0.0
// without one.
std::expected<std::pair<std::int32_t, float>, std::string> nearest_ordinary(
    const CameraState& state, const Vec3& centre, std::int32_t skip) {
  std::int32_t best = -1;
  float best_distance = 0.0F;
  for (std::size_t i = 0; i < state.transmitters.size(); ++i) {
    const Transmitter& t = state.transmitters[i];
    // Entries with a nonzero flag are not candidates, and a `skip` of -1 excludes nothing. The
    // strict comparison below keeps the lower index on a tie.
    if (t.flag != 0 || static_cast<std::int64_t>(i) == skip) continue;
    const std::expected<float, std::string> d = flat_distance(t.pos, centre);
    if (!d) return std::unexpected(d.error());
    if (best < 0 || *d < best_distance) {
      best = static_cast<std::int32_t>(i);
      best_distance = *d;
    }
  }
  return std::pair{best, best_distance};
}

// The transmitter the player phase takes its angles from; nullopt for none.
std::expected<std::optional<std::int64_t>, std::string> choose_transmitter(
    BossCamState& boss, const CameraState& state, const Vec3& centre, std::int32_t start_of_stage) {
  // While the start-of-stage word is set, the state's current transmitter decides and
  // boss.transmitter is left alone.
  if (start_of_stage != 0) {
    if (!state.current_transmitter) return std::nullopt;
    return static_cast<std::int64_t>(*state.current_transmitter);
  }
  if (state.transmitters.empty()) return std::nullopt;
  const auto best = nearest_ordinary(state, centre, boss.transmitter);
  if (!best) return std::unexpected(best.error());
  const auto [best_index, best_distance] = *best;
  // With no transmitter held yet, the nearest one is taken without hysteresis. It can be -1 when
  // no ordinary one exists, which angles_of() handles.
  if (boss.transmitter < 0) {
    boss.transmitter = best_index;
    return best_index;
  }
  const std::expected<const Transmitter*, std::string> cur = table_entry(state, boss.transmitter);
  if (!cur) return std::unexpected(cur.error());
  // A table slot without an entry counts as standing at the origin.
  const Vec3 p = *cur ? (*cur)->pos : Vec3{};
  const std::expected<float, std::string> d = flat_distance(centre, p);
  if (!d) return std::unexpected(d.error());
  // A rival must be clearly nearer to take over, which stops flicker between two similar
  // distances. A held transmitter 30 away counts as about 20, so a rival at 25 loses and one at 18
  // wins.
  const ps2fpu::Result scaled = ps2fpu::mul(*d, kHysteresis);
  if (!scaled) return domain();
  if (!(*scaled < best_distance)) boss.transmitter = best_index;
  return boss.transmitter;
}

// (yaw target, pitch target) of transmitter `u`.
std::expected<std::pair<float, float>, std::string> angles_of(const CameraState& state,
                                                              std::optional<std::int64_t> u) {
  // No transmitter gives zero angles directly, without the half turn below. An index of -1 or an
  // empty slot does go through that turn.
  if (!u) return std::pair{0.0F, 0.0F};
  float pitch = 0.0F;
  float yaw = 0.0F;
  if (*u == -1) {
    yaw = kDefaultYaw;
  } else {
    const std::expected<const Transmitter*, std::string> t = table_entry(state, *u);
    if (!t) return std::unexpected(t.error());
    if (*t) {
      pitch = (*t)->pitch;
      yaw = (*t)->yaw;
    }
  }
  // The yaw is turned half a circle and the pitch negated, so a stored yaw of pi becomes a target
  // of 0.
  const ps2fpu::Result turned = ps2fpu::add(yaw, -kPi);
  if (!turned) return domain();
  const std::expected<float, std::string> wrapped = fix_angle(*turned);
  if (!wrapped) return std::unexpected(wrapped.error());
  return std::pair{*wrapped, -pitch};
}

// The player phase's zoom rule: the distance `current` with the view margin
// `m` against the phase distance `far`; `flags` is last tick's word.
float zoom_players(Exact& e, float current, float m, float far, std::uint32_t flags,
                   std::uint32_t& out) {
  // Both bits are cleared first, so the word returned describes this tick's decision only; other
  // bits pass through.
  out = flags & ~(bcam_flag::kGrown | bcam_flag::kShrunk);
  const bool grown = (flags & bcam_flag::kGrown) != 0;
  const bool shrunk = (flags & bcam_flag::kShrunk) != 0;
  // A negative margin widens by a fixed 10 whatever `far` is; the caller's cap still applies.
  if (m < 0.0F) {
    out |= bcam_flag::kGrown;
    return e.add(current, 10.0F);
  }
  // Growing starts below a margin of 2 but, once begun, continues up to 2.25, as long as the
  // distance is under `far`. A current distance of 50 with margin 1 gains twice 1.5 and becomes
  // 53.
  if ((m < 2.0F && far > current) || (m < 2.25F && far > current && grown)) {
    out |= bcam_flag::kGrown;
    const float gap = e.sub(2.5F, m);
    return e.add(current, e.add(gap, gap));
  }
  // Shrinking starts above 2.5 and, once begun, continues down to 2.25. Margin 3 takes off 1;
  // margin 2.4 takes off about 0.3 if the last tick shrank and otherwise changes nothing.
  if (m > 2.5F) {
    out |= bcam_flag::kShrunk;
    const float over = e.sub(m, 2.5F);
    return e.sub(current, e.add(over, over));
  }
  if (m > 2.25F && shrunk) {
    out |= bcam_flag::kShrunk;
    const float over = e.sub(m, 2.25F);
    return e.sub(current, e.add(over, over));
  }
  return current;
}

}  // namespace

// Sets the camera up without smoothing: angles and distance come from the vector from the current
// transmitter to the players' centre, so place() puts the eye at the transmitter. The Cam is
// written only after every calculation has succeeded, but `start_of_stage` becomes 1 even on
// failure.
std::expected<void, std::string> BossCamStartCalc(CamRecord& cam, const CameraState& state,
                                                  std::span<const PlayerRecord, 4> players,
                                                  std::int32_t& start_of_stage) {
  start_of_stage = 1;
  if (!state.current_transmitter) return std::unexpected(std::string(kNoStartTransmitter));
  const std::expected<PlayerBox, std::string> box = GetPlayerAvgPos(players, 1, state);
  if (!box) return std::unexpected(box.error());
  const std::size_t index = *state.current_transmitter;
  // The caller must keep the index within the level's list; the table's rest is not consulted
  // here.
  ZEF_ASSERT(index < state.transmitters.size(),
             "current transmitter " + std::to_string(index) + " past the level's list");
  const std::expected<Vec3, std::string> v = vec_sub(box->centre, state.transmitters[index].pos);
  if (!v) return std::unexpected(v.error());
  const std::expected<float, std::string> d = vec_length(*v);
  if (!d) return std::unexpected(d.error());
  const auto angles = yaw_pitch_of(*v);
  if (!angles) return std::unexpected(angles.error());
  record::write_vec3(cam, cf::kFocus, box->centre);
  record::write_vec3(cam, bf::kTargetBase, box->centre);
  cam.set_f32(cf::kYaw, angles->first);
  cam.set_f32(cf::kPitch, angles->second);
  cam.set_f32(cf::kDistance, *d);
  return {};
}

std::expected<void, std::string> BossCamPlayerCalc(BossCamState& boss, const CameraState& state,
                                                   std::span<const PlayerRecord, 4> players,
                                                   float spf, const ViewCone& cone,
                                                   std::int32_t& start_of_stage) {
  if (!boss.bcam) return std::unexpected(std::string(kNoBcam));
  std::vector<std::uint8_t>& bcam = *boss.bcam;
  CamRecord& cam = boss.cam;
  Exact e;
  // prepare() forms the preferred distance from the same product, so the two must change together.
  const float far = e.mul(detail::f32_of(bcam, bcam_field::kPlayerDistance), 1.5F);
  const float preferred = e.mul(boss.consts.values[boss_const::kDistFactor], far);
  if (e.failed) return domain();
  cam.set_f32(cf::kPreferredDistance, preferred);

  const std::expected<PlayerBox, std::string> box = GetPlayerAvgPos(players, 2, state);
  if (!box) return std::unexpected(box.error());
  const auto u = choose_transmitter(boss, state, box->centre, start_of_stage);
  if (!u) return std::unexpected(u.error());
  const auto targets = angles_of(state, *u);
  if (!targets) return std::unexpected(targets.error());

  // The margin is measured before this tick's focus, angles and distance are written, so it judges
  // the pose left by the previous tick.
  const std::expected<float, std::string> m = players_frustum_margin(cam, cone, players);
  if (!m) return std::unexpected(m.error());
  cam.set_f32(bf::kMargin, *m);

  const float current = cam.f32_at(cf::kDistance);
  std::uint32_t flags = 0;
  float wanted = zoom_players(e, current, *m, far, detail::u32_of(bcam, bcam_field::kFlags), flags);
  const float twice = e.add(far, far);
  if (e.failed) return domain();
  // The flags are stored only once the zoom arithmetic has succeeded; the next tick reads them for
  // its hysteresis.
  detail::set_u32_of(bcam, bcam_field::kFlags, flags);
  // The goal is held between the record's closest distance and twice `far`. A player distance of
  // 20 gives a `far` of 30 and a cap of 60.
  const float closest = detail::f32_of(bcam, bcam_field::kPlayerClosest);
  if (closest > wanted) {
    wanted = closest;
  } else if (wanted > twice) {
    wanted = twice;
  }
  const float gap = e.sub(wanted, current);
  if (e.failed) return domain();
  // The opening ends once the zoom goal is within 5 of the present distance, after which
  // choose_transmitter() picks by nearness.
  if (start_of_stage != 0 && collision::detail::abs(gap) < 5.0F) start_of_stage = 0;
  // The focus follows the players at once, unsmoothed. The base is set too, so a later
  // move_boss_target() measures from this point.
  record::write_vec3(cam, cf::kFocus, box->centre);
  record::write_vec3(cam, bf::kTargetBase, box->centre);
  return boss_cam_move(boss, spf, targets->first, wanted, targets->second);
}

}  // namespace zef::core::camera
