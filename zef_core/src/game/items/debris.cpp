// Debris items (kind 10): blinking, fading, launching and the spinning fall
// out of the world; and the angles of a rotation that the spin works on.

#include <cmath>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::item_runtime {

namespace {

using collision::detail::Exact;

constexpr std::size_t kBlinkCount = 244;  // i16
constexpr std::size_t kBlinkPhase = 246;  // i16, ticks
constexpr std::size_t kVelocity = 248;    // f32 x3, units per second
// Phases 0 to 29 put the item in blink_set and phases 30 to 60 take it out, which makes one period
// of 61 ticks.
constexpr std::int16_t kBlinkShown = 29;
constexpr std::int16_t kBlinkPeriod = 61;
constexpr std::int32_t kLastSubtype = 53;
constexpr float kFadeRate = 2.83F;
constexpr std::int16_t kFadeWindow = 104;
constexpr float kHelpRange = 9.0F;
// Starting distance for the nearest-player search. It lies far above kHelpRange, so no help
// appears when nobody is in play.
constexpr float kNobodyNear = 100000.0F;
constexpr std::uint64_t kAllPlayers = 4;
constexpr std::int32_t kLaunched = 51;
constexpr float kFallMargin = 200.0F;
constexpr float kNearlyUpright = 0.0001F;
constexpr float kHalfPi = 1.5707964F;

// The two numbers are applied differently in fly: gravity is taken off the vertical speed whole at
// each update, while rate is in radians per second and is scaled by the frame time.
struct Spin {
  float gravity;
  float rate;
};

// The rates are 1, 10 and 20 degrees in radians. A subtype that has no entry here never reaches
// fly, even with its moving bit set.
std::optional<Spin> spin_of(std::int32_t subtype) {
  switch (subtype) {
    case 53:
      return Spin{2.0F, 0.0174533F};
    case 49:
      return Spin{1.0F, 0.174533F};
    case 40:
    case 51:
    case 52:
      return Spin{2.0F, 0.349066F};
    default:
      return std::nullopt;
  }
}

// The count falls by one per period, but 2 goes straight to 0. A start value of 3 thus blinks for
// two periods. A count of 1 is a special request: the item is in the set for one update and is
// taken out by the next.
void blink(Game& game, std::size_t index, ItemInstance& it) {
  std::int16_t count = it.i16_at(kBlinkCount);
  std::set<std::size_t>& set = game.items.blink_set;
  if (count == 1) {
    set.insert(index);
    it.set_i16(kBlinkCount, 0);
    it.set_i16(kBlinkPhase, 0);
    return;
  }
  if (count <= 0) {
    set.erase(index);
    return;
  }
  std::int16_t phase = it.i16_at(kBlinkPhase);
  if (phase <= kBlinkShown) {
    set.insert(index);
  } else {
    set.erase(index);
  }
  phase = static_cast<std::int16_t>(phase + game.globals.vb_elapsed);
  // The phase restarts at 0 and drops the surplus ticks: 58 plus 5 elapsed gives 0, not 2.
  if (phase >= kBlinkPeriod) {
    phase = 0;
    count = count == 2 ? 0 : static_cast<std::int16_t>(count - 1);
  }
  it.set_i16(kBlinkPhase, phase);
  it.set_i16(kBlinkCount, count);
}

// State 1 writes a fade value during the last part of its timer, and state 2 removes the item,
// with help shown first if a player is close. Other states leave the item alone.
StepError fade(Game& game, std::size_t index, std::int32_t subtype) {
  const ItemInstance& it = game.items.instances[index];
  const std::uint8_t state = it.u8_at(item_field::kStateNow);
  const std::int16_t timer = it.i16_at(item_field::kTimer);
  if (state == 1 && timer < kFadeWindow) {
    Exact x;
    // The value climbs as the timer runs down: at 103 the product is about 246 and the result 10,
    // at 16 the product is 0 and 256 is cut to 255. The limit matters because the map stores a
    // byte.
    const float f = x.mul(static_cast<float>(timer - 16), kFadeRate);
    if (x.failed) return errors::numeric_domain();
    const std::int32_t value = std::min(255, 256 - collision::detail::sat(f));
    game.items.fade_map.insert_or_assign(index, static_cast<std::uint8_t>(std::max(value, 0)));
  }
  if (state != 2) return std::nullopt;
  const Vec3 centre = items::instance_vec3(it, item_field::kCentre);
  float nearest = kNobodyNear;
  for (const PlayerRecord& p : game.players) {
    if (p.i32_at(player_field::kPlayState) != play_state::kInPlay) continue;
    std::expected<float, std::string> d =
        distance3(record::read_vec3(p, player_field::kTranslation), centre);
    if (!d) return std::move(d.error());
    nearest = std::min(nearest, *d);
  }
  if (nearest <= kHelpRange) {
    mod::new_help(game, static_cast<std::uint32_t>(subtype), kAllPlayers, std::nullopt);
  }
  // Removal does not depend on the help: the item goes even if no player was near. The reference
  // into the instance must not be used after this.
  remove_item(game, index, false);
  return std::nullopt;
}

// Acts when the launch word differs from its copy. do_items makes the two equal at the end of each
// step, so one change of the word is acted on during a single step.
StepError launch(Game& game, ItemInstance& it) {
  const std::array<std::int32_t, 2>& word = game.items.runtime.launch;
  if (word[0] == word[1]) return std::nullopt;
  const auto rand = [&game](float r, float base) -> std::expected<float, std::string> {
    std::expected<float, std::string> v = effects::rand_float(game, r);
    if (!v) return v;
    Exact x;
    const float s = x.add(*v, base);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    return s;
  };
  // The present vertical speed is the default. If the word changed to something other than 1, 2 or
  // 3, the speed stays as it was, but the item is still set moving below.
  std::expected<float, std::string> vy = it.f32_at(kVelocity + 4);
  if (word[0] == 3) {
    // The position is normalised in the horizontal plane and used as a direction, which drives the
    // item away from the world origin at 10 units per second.
    Vec3 h = items::instance_position(it);
    if (std::expected<float, std::string> l = item_collision::normalize_xz(h); !l) {
      return std::move(l.error());
    }
    Exact x;
    const float vx = x.mul(10.0F, h[0]);
    const float vz = x.mul(10.0F, h[2]);
    if (x.failed) return errors::numeric_domain();
    it.set_f32(kVelocity, vx);
    it.set_f32(kVelocity + 8, vz);
    vy = rand(100.0F, 50.0F);
  } else if (word[0] == 2) {
    vy = rand(15.0F, 30.0F);
  } else if (word[0] == 1) {
    vy = rand(10.0F, 20.0F);
  }
  if (!vy) return std::move(vy.error());
  it.set_f32(kVelocity + 4, *vy);
  // Bit 0 is what update_debris tests before it calls fly, so the fall begins in the same update
  // as the launch.
  it.set_u16(item_field::kStatus, it.u16_at(item_field::kStatus) | 0x0001);
  return std::nullopt;
}

// One step of the fall. The rotation is read back from the matrix as angles, turned about x and z
// with y kept, and rebuilt, so no spin angle has to be stored.
StepError fly(Game& game, std::size_t index, const Spin& spin) {
  ItemInstance& it = game.items.instances[index];
  const float dt = game.globals.spf;
  const std::array<float, 8>& factors = game.items.runtime.spin_factors;
  const float f1 = factors[index & 7];
  // Picks the mirrored entry of the eight factors: item 2 uses entries 2 and 5, item 9 uses 1 and
  // 6. Neighbouring items thus take different entries for their two axes.
  const float f2 = factors[(index ^ 7) & 7];
  std::expected<Vec3, std::string> angles = matrix_angles(items::instance_matrix(it));
  if (!angles) return std::move(angles.error());
  Exact x;
  const Vec3 v = items::instance_vec3(it, kVelocity);
  const float vy = x.sub(v[1], spin.gravity);
  const float ax = x.add((*angles)[0], x.mul(dt, x.mul(spin.rate, f1)));
  const float az = x.add((*angles)[2], x.mul(x.mul(f2, spin.rate), dt));
  if (x.failed) return errors::numeric_domain();
  std::expected<Mat4, std::string> r = enemy_ai::rotation_matrix(ax, (*angles)[1], az);
  if (!r) return std::move(r.error());
  // Covers just the first twelve elements. The position is written on its own once its sums have
  // passed the failure check.
  for (std::size_t e = 0; e < 12; ++e) it.set_f32(item_field::kMatrix + 4 * e, (*r)[e]);
  it.set_f32(kVelocity + 4, vy);
  Vec3 p = items::instance_position(it);
  p[0] = x.add(p[0], x.mul(v[0], dt));
  // Uses the vertical speed already lowered by this step's gravity.
  p[1] = x.add(p[1], x.mul(vy, dt));
  p[2] = x.add(p[2], x.mul(v[2], dt));
  if (x.failed) return errors::numeric_domain();
  record::write_vec3(it, item_field::kPosition, p);

  ItemState& s = game.items;
  // For an item with a parent, frame_matrix rebuilds the world matrix from this local one. Without
  // the refresh the next matrix pass would put the item back where it was.
  if (index < s.parents.size() && s.parents[index].present) {
    collision::Outcome<Mat4> local = collision::to_object_local(
        game.collision.world, items::instance_matrix(it), std::size_t{s.parents[index].node});
    if (!local) return "rock node: " + std::string(local.error());
    s.parents[index].matrix = *local;
  }
  const float bottom = x.sub(game.globals.world_bottom, kFallMargin);
  if (x.failed) return errors::numeric_domain();
  // Comes last because it ends the item. With a world bottom of -50, the item goes once it is
  // below -250.
  if (bottom > p[1]) remove_item(game, index, false);
  return std::nullopt;
}

}  // namespace

// Returns the x, y and z angles in radians. m[9] is the sine of the x angle, and z is found first
// because its cosine is needed to recover the cosine of x.
std::expected<Vec3, std::string> matrix_angles(const Mat4& m) {
  const auto atan2 = [](float y, float x) -> std::expected<float, std::string> {
    const auto r = libm::atan2f(y, x);
    if (!r) return std::unexpected(errors::numeric_domain());
    return *r;
  };
  Exact x;
  const float s = x.add(1.0F, -collision::detail::abs(m[9]));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // With x close to a quarter turn, y and z turn about the same axis and cannot be told apart. The
  // whole turn is given to y, and z is set to 0.
  if (collision::detail::abs(s) < kNearlyUpright) {
    std::expected<float, std::string> y = atan2(-m[2], m[0]);
    if (!y) return std::unexpected(std::move(y.error()));
    return Vec3{m[9] > 0.0F ? kHalfPi : -kHalfPi, *y, 0.0F};
  }
  std::expected<float, std::string> z = atan2(-m[1], m[5]);
  if (!z) return std::unexpected(std::move(z.error()));
  const auto q = libm::cosf(*z);
  if (!q) return std::unexpected(errors::numeric_domain());
  std::expected<float, std::string> ax{};
  std::expected<float, std::string> ay{};
  // A z of exactly a quarter turn would mean dividing by zero, so the cosine of x is taken from
  // m[1] instead, with the sign of z deciding the sign.
  if (*q == 0.0F) {
    ax = *z > 0.0F ? atan2(m[9], -m[1]) : atan2(m[9], m[1]);
    ay = *z > 0.0F ? atan2(m[6], -m[4]) : atan2(-m[6], m[4]);
  } else {
    // This quotient is the cosine of x. With m[1] = -0.3 and m[5] = 0.4, the cosine of z is 0.8
    // and the quotient 0.5.
    ps2fpu::Result k =
        ps2fpu::detail::narrow_round(static_cast<double>(m[5]) / static_cast<double>(*q));
    if (!k) return std::unexpected(errors::numeric_domain());
    ax = atan2(m[9], *k);
    const float a = x.div(m[8], *k);
    const float b = x.div(m[10], *k);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    ay = atan2(a, b);
  }
  if (!ax) return std::unexpected(std::move(ax.error()));
  if (!ay) return std::unexpected(std::move(ay.error()));
  return Vec3{*ax, *ay, *z};
}

StepError update_debris(Game& game, std::size_t index) {
  const std::int32_t subtype = items::def_subtype(items::instance_def(game.items, index));
  // Higher subtypes are left out entirely, blinking included.
  if (subtype > kLastSubtype) return std::nullopt;
  blink(game, index, game.items.instances[index]);
  if (subtype == 44 || subtype == 45) return fade(game, index, subtype);
  if (subtype == kLaunched) {
    // Has to run before the status test below, since it may set the bit that the test looks for.
    if (StepError e = launch(game, game.items.instances[index])) return e;
  }
  const std::optional<Spin> spin = spin_of(subtype);
  if (spin && (game.items.instances[index].u16_at(item_field::kStatus) & 0x0001) != 0) {
    return fly(game, index, *spin);
  }
  return std::nullopt;
}

}  // namespace zef::core::item_runtime
