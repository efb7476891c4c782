// The screen saver: the idle count, the four flyers' seeding, flight and
// steering inside the camera's view volume, and the end on input.

#include <cmath>
#include <numbers>

#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::core::saver {

namespace {

constexpr std::uint32_t kFrontEndModes = 0x8000;
constexpr std::uint32_t kIdleHoldMode = 0x4015;
constexpr std::size_t kFlyers = 4;

struct FlyerStart {
  Vec3 point;
  Vec3 direction;
};
constexpr std::array<FlyerStart, kFlyers> kStarts{{
    {{20.0F, 0.0F, 1.0F}, {-1.0F, 0.0F, 1.0F}},
    {{-20.0F, 0.0F, 1.0F}, {1.0F, 0.0F, 1.0F}},
    {{0.0F, 20.0F, 1.0F}, {0.0F, -1.0F, 1.0F}},
    {{0.0F, -20.0F, 1.0F}, {0.0F, 1.0F, 1.0F}},
}};
// Each flyer adds 0 to 14 to its own base, giving 1 to 15, 31 to 45, 61 to 75 and 91 to 105. The
// ranges do not overlap, so the flyers appear one after another.
constexpr std::array<std::int32_t, kFlyers> kFirstWait{1, 31, 61, 91};
constexpr std::uint32_t kWaitSpread = 15;

constexpr float kLifeFrames = 600.0F;
constexpr float kWaitFrames = 180.0F;
constexpr float kHalf = 0.5F;
constexpr float kSpeedBase = 0.9F;
constexpr float kFramesPerStep = 30.0F;
constexpr float kStepDistance = 10.0F;
constexpr float kTwoPi = 2.0F * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kFar = 40.0F;
constexpr float kNear = 5.0F;
constexpr float kViewMargin = -1.0F;
constexpr std::int32_t kCoolDown = -10;

constexpr std::int32_t kGreeting = 0xC0000;
constexpr std::int32_t kGreetingVolume = 100;
constexpr std::int32_t kGreetingPriority = 1;

constexpr std::int32_t kAllPadsReset = -2;

using Draw = std::expected<float, std::string>;

// The length is a divisor, so the vector must not be zero.
void normalise(Vec3& v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (float& c : v) c /= length;
}

// The life of a flyer from a draw of 0 to 1.
std::int32_t life_of(float r) {
  // A draw of 0 gives 300 and a draw of 1 gives 900.
  return static_cast<std::int32_t>((r + kHalf) * kLifeFrames);
}

// In these modes update_timers keeps the idle count at zero, so the saver cannot start.
bool idle_held(std::uint32_t mode) {
  return (mode & kFrontEndModes) != 0 || mode == kIdleHoldMode || mode == game_mode::kMovie;
}

StepError start_saver(Game& game) {
  audio_queue::clear(game);
  game.events.emplace_back(event::MusicStop{});
  SaverState& s = game.saver;
  s.active = 1;
  for (std::size_t n = 0; n < kFlyers; ++n) {
    SaverFlyer& f = s.flyers[n];
    f.position = kStarts[n].point;
    f.velocity = kStarts[n].direction;
    f.started = 0;
    // The last flyer takes its life from reset_flyer, which also sets appear_at, but that value is
    // replaced below. Both branches make two float draws, followed by one seed step for each
    // flyer.
    if (n + 1 == kFlyers) {
      if (StepError e = reset_flyer(game, n)) return e;
    } else {
      // r1 is only tested for failure, yet the draw moves the generator on; without it the later
      // values would change.
      const Draw r1 = effects::rand_float(game, 1.0F);
      if (!r1) return r1.error();
      const Draw r2 = effects::rand_float(game, 1.0F);
      if (!r2) return r2.error();
      f.life = life_of(*r2);
      f.clock = 0;
    }
    const std::uint32_t seed = effects::next_seed(game) & 0x7FFF'FFFFU;
    // For flyer 2 with a remainder of 7 this gives 7 + 61 = 68.
    f.appear_at = static_cast<std::int32_t>(seed % kWaitSpread) + kFirstWait[n];
  }
  return std::nullopt;
}

// Sends the flyer back along depth with a new depth speed.
StepError turn_back(Game& game, SaverFlyer& f) {
  const Draw r = effects::rand_float(game, kHalf);
  if (!r) return r.error();
  // The depth speed lands between -0.5 and -1, so the flyer comes back towards the near side.
  f.velocity[2] = -(*r + kHalf);
  return std::nullopt;
}

// Steers the flyer back into the view from side `side`.
StepError steer_from_side(Game& game, SaverFlyer& f, std::int32_t side) {
  namespace vs = item_runtime::view_side;
  const Draw r = effects::rand_float(game, kHalf);
  if (!r) return r.error();
  const float speed = *r + kHalf;
  switch (side) {
    case vs::kLeft:
    case vs::kRight:
    case vs::kAbove:
    case vs::kBelow: {
      // The side picks the axis to correct: left and right act on component 0, above and below on
      // component 1. Left and below need a positive speed to get back in, the other two a negative
      // one.
      const bool horizontal = side == vs::kLeft || side == vs::kRight;
      const bool positive = side == vs::kLeft || side == vs::kBelow;
      f.velocity[horizontal ? 0 : 1] = positive ? speed : -speed;
      const Draw d = effects::rand_float(game, 2.0F);
      if (!d) return d.error();
      // A draw of 0 to 2 becomes a nudge of -0.1 to 0.1 on the other axis, so the flyer does not
      // return along the same line.
      f.velocity[horizontal ? 1 : 0] += *d * 0.1F - 0.1F;
      break;
    }
    case vs::kFar:
      f.velocity[2] = -speed;
      break;
    default:
      f.velocity[2] = speed;
      break;
  }
  return std::nullopt;
}

// Without a valid camera, or without an answer from the volume test, the point counts as inside
// and no steering follows.
std::int32_t view_side(const Game& game, const Vec3& at) {
  const CameraSnapshot& view = game.camera.snapshot;
  if (view.valid != 1) return item_runtime::view_side::kInside;
  const auto side = item_runtime::view_volume_test(view.volume, kViewMargin,
                                                   item_runtime::view_to_world(view.volume, at));
  return side ? *side : item_runtime::view_side::kInside;
}

// `steer` tells whether the flyer may be turned: 0 after launch until it is first seen inside,
// positive when a turn is allowed, negative right after a turn. The next call replaces the
// negative value with the elapsed count, so two turns never come in successive calls.
StepError fly(Game& game, std::size_t n, std::int32_t a) {
  SaverFlyer& f = game.saver.flyers[n];
  f.clock += a;
  if (f.clock < f.appear_at) return std::nullopt;
  // Runs once per flight. appear_at is zeroed below, and only a reset or a new saver start makes
  // it positive again.
  if (f.appear_at >= 1 && f.started == 0) {
    f.age = 0;
    const Draw r1 = effects::rand_float(game, 0.2F);
    if (!r1) return r1.error();
    const Draw r2 = effects::rand_float(game, 0.2F);
    if (!r2) return r2.error();
    f.position = kStarts[n].point;
    // The start direction is brought to unit length: (-1, 0, 1) becomes about (-0.71, 0, 0.71).
    f.velocity = {kStarts[n].direction[0], kStarts[n].direction[1], 1.0F};
    normalise(f.velocity);
    f.steer = 0;
    f.speed = {kStepDistance * (*r1 + kSpeedBase), kTwoPi * (*r2 + kSpeedBase)};
    f.started = 1;
    f.angle = 0.0F;
  }
  f.appear_at = 0;

  // j is the share of a 30-frame step. With a = 3 it is 0.1, so a unit velocity moves the flyer by
  // 1.0.
  const float j = static_cast<float>(a) / kFramesPerStep;
  f.position[0] += f.velocity[0] * (kStepDistance * j);
  f.position[1] += f.velocity[1] * (kStepDistance * j);
  f.position[2] += kStepDistance * j * f.velocity[2];
  // One full turn per 30 frames, brought back into the range above -pi up to and including pi.
  f.angle -= kTwoPi * j;
  while (f.angle > kPi) f.angle -= kTwoPi;
  while (f.angle <= -kPi) f.angle += kTwoPi;

  const auto cool_off = [&f, a] {
    if (f.steer < 0) f.steer = a;
  };
  // A flyer's life can end only here, at the far end. Until then it goes on flying, even when its
  // clock has passed its life. After a reset the lines at the end still run, and the next call
  // waits for appear_at again.
  if (f.position[2] > kFar) {
    if (f.steer > 0) {
      if (StepError e = turn_back(game, f)) return e;
      if (f.life >= f.clock) {
        normalise(f.velocity);
        f.steer = kCoolDown;
      } else if (StepError e = reset_flyer(game, n)) {
        return e;
      }
    } else {
      cool_off();
    }
  } else if (f.position[2] < kNear) {
    // Too near: the depth speed becomes 0.5 to 1, away from the viewer.
    if (f.steer >= 1) {
      const Draw r = effects::rand_float(game, kHalf);
      if (!r) return r.error();
      f.velocity[2] = *r + kHalf;
      normalise(f.velocity);
      f.steer = kCoolDown;
    } else {
      cool_off();
    }
  } else {
    const std::int32_t side = view_side(game, f.position);
    if (f.steer > 0) {
      if (side != item_runtime::view_side::kInside) {
        if (StepError e = steer_from_side(game, f, side)) return e;
        normalise(f.velocity);
        f.steer = kCoolDown;
      }
    } else if (f.steer < 0) {
      f.steer = a;
    } else if (side == item_runtime::view_side::kInside) {
      // The flyers start out to the side, so leaving the view counts only after they have once
      // been in it.
      f.steer = 1;
    }
  }
  f.transform = enemy_ai::direction_matrix(f.velocity, f.angle);
  f.age += a;
  return std::nullopt;
}

// Clears the idle count as well, so a full idle period must pass before the saver can start again.
void end_saver(Game& game) {
  SaverState& s = game.saver;
  for (SaverFlyer& f : s.flyers) f.started = 0;
  s.active = 0;
  s.idle = 0;
  pad::reset_pads(game.player_state.pads, kAllPadsReset);
  if (game.globals.game_mode == game_mode::kShop) {
    mod::play_shop_sound(game);
  } else if (game.globals.game_mode == game_mode::kPlayerSelect && s.select_sound_played == 0) {
    // The flag lets the player select sound play only once, however often the saver ends there.
    s.select_sound_played = 1;
    sound::play_centered(game, kGreeting, kGreetingVolume, kGreetingPriority);
  }
}

}  // namespace

std::array<std::uint32_t, 4> pad_words(const Game& game, std::array<std::size_t, 4> pads) {
  std::array<std::uint32_t, 4> words{};
  for (std::size_t i = 0; i < pads.size(); ++i) {
    words[i] = game.player_state.pads.records.at(pads[i]).u32_at(pad_word::kCurrent);
  }
  return words;
}

// Returns true only on the call that starts the saver. Any difference in the pad words, a release
// included, puts the count back to zero.
std::expected<bool, std::string> update_timers(Game& game, std::int32_t elapsed) {
  SaverState& s = game.saver;
  if (idle_held(game.globals.game_mode)) {
    s.idle = 0;
    return false;
  }
  s.idle += elapsed;
  const std::array<std::uint32_t, 4> now = pad_words(game, {0, 1, 2, 3});
  if (now != s.pads) s.idle = 0;
  if (s.idle < kSaverIdleCounts) {
    // The stored words are the ones run_saver_frame compares with, so they must stay unchanged
    // while the saver runs.
    s.pads = now;
    return false;
  }
  if (StepError e = start_saver(game)) return std::unexpected(std::move(*e));
  return true;
}

StepError reset_flyer(Game& game, std::size_t n) {
  SaverFlyer& f = game.saver.flyers.at(n);
  const Draw r1 = effects::rand_float(game, 1.0F);
  if (!r1) return r1.error();
  const Draw r2 = effects::rand_float(game, 1.0F);
  if (!r2) return r2.error();
  f.position = kStarts[n].point;
  f.clock = 0;
  // Gives 91 to 271 for draws of 0 to 1. It is never below 1, which the launch test in fly relies
  // on.
  f.appear_at = static_cast<std::int32_t>((*r1 + kHalf) * kWaitFrames) + 1;
  f.life = life_of(*r2);
  f.started = 0;
  return std::nullopt;
}

// Returns true while the saver goes on. The flyers move before the pads are read, so the frame
// that brings input still advances them once.
std::expected<bool, std::string> run_saver_frame(Game& game, std::int32_t elapsed,
                                                 std::span<const PadStatus, kPorts> input) {
  for (std::size_t n = 0; n < kFlyers; ++n) {
    if (StepError e = fly(game, n, elapsed)) return std::unexpected(std::move(*e));
  }
  if (StepError e = mod::process_pads(game, input)) return std::unexpected(std::move(*e));
  if (pad_words(game, {0, 1, 2, 3}) == game.saver.pads) return true;
  end_saver(game);
  return false;
}

}  // namespace zef::core::saver
