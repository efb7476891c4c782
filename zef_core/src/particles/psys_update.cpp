/*
 * Advances one particle emitter by the steps since its last update and appends its live particles
 * to a draw list. update_particles drives the stages in a fixed order: a state machine yields
 * elapsed steps and a rate, expired particles leave the ring, new ones enter, and the survivors
 * are drawn. A particle is just a 16-bit ring entry holding an age gap and two slot numbers; its
 * place, size and colour are worked out afresh from its age. Origins and velocities sit in slot
 * tables that several particles may share, so a slot must not be rewritten while a live particle
 * refers to it.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "zef/base/numeric.hpp"
#include "zef/core/particles/psys.hpp"

namespace zef::core::psys {

namespace {

constexpr float kRandUnit = bits_float(0x3800'0100U);      // 3.0518509e-05, 1/32767
constexpr float kRandDouble = bits_float(0x3880'0100U);    // 6.1037019e-05, 2/32767
constexpr float kRandFifth = bits_float(0x36CC'CE67U);     // 6.103702e-06, 0.2/32767
constexpr float kRandHalfTurn = bits_float(0x38C9'116DU);  // 9.587673e-05, pi/32767
constexpr float kPi = bits_float(0x4049'0FDBU);            // 3.1415927
constexpr float kHalfPi = bits_float(0x3FC9'0FDBU);        // 1.5707964
constexpr float kSin7 = bits_float(0xB950'0D01U);          // -0.0001984127
constexpr float kSin5 = bits_float(0x3C08'8889U);          // 0.008333334
constexpr float kSin3 = bits_float(0x3E2A'AAABU);          // 0.16666667
// Larger than kMaxRing, so a single step at this rate asks for more particles than a ring can
// hold; a burst ends when the ring is full or a slot table refuses.
constexpr float kBurstRate = 100000.0F;
constexpr float kSizeUnits = 450.0F;
// Caps only the estimate made from the rates; a preset count or a burst is bounded by kMaxRing
// instead.
constexpr std::int32_t kMaxBudget = 300;
constexpr std::int32_t kDefaultPositionSlots = 100;
constexpr std::int32_t kDefaultVelocitySlots = 31;
constexpr std::int32_t kMaxVelocitySlots = 31;
constexpr std::int32_t kMaxRing = 0xFFFF;  // the count is 16 bits wide
constexpr std::uint8_t kSaturated = 255;
// After a gap of this many steps or more the emitter advances by one step instead of catching up.
constexpr std::uint32_t kLongGap = 16;
constexpr int kEntryBits = 16;

// How a particle gets its origin slot. Point writes slot 0 on first use and then turns into
// Single; PerUpdate shares one slot among the particles of an update; ByUse shares slots through
// use counts; RoundRobin takes a new slot for each particle.
constexpr std::uint8_t kPositionPoint = 0;
constexpr std::uint8_t kPositionSingle = 1;
constexpr std::uint8_t kPositionPerUpdate = 2;
constexpr std::uint8_t kPositionByUse = 3;
constexpr std::uint8_t kPositionRoundRobin = 4;

// The same scheme for velocities: First turns into Single once slot 0 is written, and Shared picks
// from the pool's unit vectors instead of the emitter's own table.
constexpr std::uint8_t kVelocityFirst = 0;
constexpr std::uint8_t kVelocitySingle = 1;
constexpr std::uint8_t kVelocityPerUpdate = 2;
constexpr std::uint8_t kVelocityShared = 3;
constexpr std::uint8_t kVelocityConeByUse = 4;
constexpr std::uint8_t kVelocityConeRoundRobin = 5;

// Motion bits.
constexpr std::uint8_t kMotionScaled = 1;
constexpr std::uint8_t kMotionGravity = 2;

std::int32_t truncate(float value) {
  return saturating_cast<std::int32_t>(value);
}

float random_unit(ParticlePool& pool) {
  return static_cast<float>(next_random(pool)) * kRandUnit;
}

// One unpacked ring entry. The offset is how many steps older the preceding entry is, so ages come
// from summing offsets back from the newest particle; the other two fields are table indices.
struct Entry {
  std::uint32_t offset;
  std::uint32_t velocity;
  std::uint32_t position;
};

std::uint32_t low_mask(std::uint32_t bits) {
  return (1U << bits) - 1U;
}

// Fields lie from the low bits upward: offset, velocity, position. With widths of 4, 5 and 7 bits,
// 0x0653 decodes to offset 3, velocity 5 and position 3.
Entry decode(const PsysEmitter& e, std::uint16_t raw) {
  return {raw & low_mask(e.delta_bits), (raw >> e.delta_bits) & low_mask(e.velocity_bits),
          (raw >> (e.delta_bits + e.velocity_bits)) & low_mask(e.position_bits)};
}

// Wraps at count, not at ring.size(), because build_tables allocates more elements than the usable
// capacity.
std::uint64_t next_index(const PsysEmitter& e, std::uint64_t i) {
  return i + 1 >= e.count ? 0 : i + 1;
}
std::uint64_t previous_index(const PsysEmitter& e, std::uint64_t i) {
  return i == 0 ? e.count - 1U : i - 1;
}

bool has(const PsysEmitter& e, std::uint16_t flag) {
  return (e.emitter_flags & flag) != 0;
}

Vec3 row(const Mat4& m, std::size_t r) {
  return {m[4 * r], m[4 * r + 1], m[4 * r + 2]};
}

// x·row 0 + y·row 1 + z·row 2, summed from row 0.
Vec3 rotate(const Vec3& v, const Mat4& m) {
  Vec3 w{};
  for (std::size_t c = 0; c < 3; ++c) w[c] = v[2] * m[8 + c] + (v[1] * m[4 + c] + v[0] * m[c]);
  return w;
}

// A squared length from 0.7 to 1.3 is taken as 1 to skip the square root, so the result may be
// somewhat off the exact speed: at 1.21 it is 10% faster.
Vec3 world_direction_at_speed(const PsysEmitter& e, const Mat4& m) {
  const Vec3 w = rotate(e.direction, m);
  const float s2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
  const float k = (s2 >= 0.7F && s2 <= 1.3F) ? e.speed : e.speed / std::sqrt(s2);
  return {w[0] * k, w[1] * k, w[2] * k};
}

// A random point of the emitter's box, in world space.
Vec3 box_position(const PsysEmitter& e, ParticlePool& pool, const Mat4& m) {
  Vec3 b{};
  for (std::size_t c = 0; c < 3; ++c) b[c] = (random_unit(pool) - 0.5F) * e.box[c];
  Vec3 p = rotate(b, m);
  for (std::size_t c = 0; c < 3; ++c) p[c] = p[c] + m[12 + c];
  return p;
}

// Taylor polynomial up to the seventh power, accurate only between -pi/2 and pi/2 (at pi/2 it
// gives about 0.9998). Callers must fold larger angles into that range first.
float sine(float x) {
  const float x2 = x * x;
  return ((x2 * kSin7 + kSin5) * x2 - kSin3) * x * x2 + x;
}

// Hands out slot `cursor` and moves it down, unless the oldest live particle
// holds that slot (or the table has no such slot): then -1.
std::int32_t round_robin(std::uint16_t& cursor, std::int16_t oldest, std::size_t slots,
                         std::size_t table) {
  // The cursor moves downward, so the oldest live particle's slot is the first occupied one it can
  // meet. With no live particles, oldest is -1 and blocks no real slot.
  if (static_cast<std::int16_t>(cursor) == oldest || cursor >= table) return -1;
  const std::int32_t slot = cursor;
  cursor = cursor == 0 ? static_cast<std::uint16_t>(slots - 1) : static_cast<std::uint16_t>(cursor - 1);
  return slot;
}

// Takes a random slot of `uses` whose count is not saturated, searching
// downward with wrap-around; `fresh` tells that its count has just become 1.
std::int32_t pick_by_use(std::span<std::uint8_t> uses, ParticlePool& pool, bool& fresh) {
  const auto n = static_cast<std::int32_t>(uses.size());
  // A draw at the top of the scale yields n itself, one past the last slot, hence the cap at n -
  // 1.
  const std::int32_t s =
      std::min(truncate(static_cast<float>(n) * static_cast<float>(next_random(pool)) * kRandUnit), n - 1);
  for (std::int32_t j = 0; j < n; ++j) {
    // s - j turns negative once the search passes slot 0, and % keeps the sign, so n is added
    // back. With n = 8 and s = 2 the order is 2, 1, 0, 7, 6 and so on.
    const std::int32_t slot = ((s - j) % n + n) % n;
    if (uses[slot] < kSaturated) {
      ++uses[slot];
      fresh = uses[slot] == 1;
      return slot;
    }
  }
  // With every count saturated, slot 0 is handed out uncounted, and fresh stays false so that the
  // vector its users read is not replaced.
  fresh = false;
  return 0;
}

// A count of 0 stays at 0; decrementing it would wrap to 255 and make an unused slot look
// saturated.
void release(std::span<std::uint8_t> uses, std::uint32_t slot) {
  if (slot < uses.size() && uses[slot] > 0) --uses[slot];
}

// The number of shared vectors an emitter may pick: those whose index fits
// its ring entries' velocity field.
std::size_t shared_pick_range(const PsysEmitter& e) {
  return std::min<std::size_t>(kSharedVectorCount, std::size_t{1} << e.velocity_bits);
}

// Turns four keys (start and end of each phase) into two lines in place: k[0] + k[1]·t before age
// p1, k[2] + k[3]·t after it. The second line also takes the full age, so its base is extrapolated
// back to age 0. Keys 0, 100, 100, 0 with p1 = 10 and p2 = 20 become 0, 10, 150, -5, which gives
// 100 at age 10 and 0 at age 30.
void make_segments(std::array<float, 4>& k, float p1, float p2) {
  k[1] = k[1] == k[0] ? 0.0F : (k[1] - k[0]) * (1.0F / p1);
  if (p2 > 0.0F && k[2] != k[3]) {
    const float k2 = k[2];
    k[2] = (k2 - k[3]) * p1 * (1.0F / p2) + k2;
    k[3] = (k[3] - k2) * (1.0F / p2);
  } else {
    k[3] = 0.0F;
  }
}

// Estimated ring capacity n with the figures behind it. A preset count or a burst leaves average
// and window at 0, and choose_modes then falls back on the capacity.
struct Budget {
  std::int32_t n;
  float average;  // the peak average rate
  float window;
};

// Estimates how many particles live at once as average rate times a window: the emitter's whole
// run if particles outlast it, otherwise one particle life. A steady rate of 2 with a life of 30
// and a phase of 60 steps gives 2 · 30 = 60. The divisions rely on make_lines having raised the
// first phases to at least 1.
Budget particle_budget(const PsysEmitter& e) {
  const float r0 = e.rate[0];
  const float s1 = e.rate[1];
  const float c2 = e.rate[2];
  const float s2 = e.rate[3];
  if (e.count != 0) return {e.count, 0.0F, 0.0F};
  if (has(e, kEmitterBurst)) return {truncate(r0 * 30.0F), 0.0F, 0.0F};
  const auto h = static_cast<float>(e.phase1);
  const auto a = static_cast<float>(e.phase2);
  const float big_t = h + a;
  const float l = static_cast<float>(e.particle_phase1) + static_cast<float>(e.particle_phase2);
  if (big_t <= l) {
    const float avg = ((c2 + s2 * a * 0.5F) * a + (r0 + s1 * h * 0.5F) * h) / big_t;
    return {std::min(truncate(big_t * avg), kMaxBudget), avg, big_t};
  }
  const float m1 = s1 * l * 0.5F + r0;
  const float m2 = ((c2 + s2 * (l - h) * 0.5F) * (l - h) + h * (r0 + h * s1 * 0.5F)) / l;
  const float d = l - a;
  const float e1 = c2 + s2 * a + l * s2 * -0.5F;
  const float f = ((c2 + s2 * a * 0.5F) * a + (r0 + h * s1 - d * s1 * 0.5F) * d) / l;
  const float first = h < l ? m2 : m1;
  const float second = a >= l ? e1 : f;
  float avg = 0.0F;
  // The slopes decide where the busiest window lies: at the start when the rate only falls, at the
  // end when it only rises, and across the phase boundary when it rises and then falls, with g
  // steps before the boundary and u after it. In the remaining cases the larger of the two ends is
  // taken.
  if (s1 <= 0.0F && s2 < 0.0F) {
    avg = first;
  } else if (s1 > 0.0F && s2 >= 0.0F) {
    avg = second;
  } else if (s1 > 0.0F && s2 < 0.0F) {
    float g = (-s2 / c2) * l;
    float u = l - h;
    if (h < g) {
      g = h;
    } else {
      u = l - g;
      if (a < u) {
        g = d;
        u = a;
      }
    }
    avg = ((c2 + s2 * u * 0.5F) * u + (r0 + h * s1 - g * s1 * 0.5F) * g) / l;
  } else {
    avg = std::max(first, second);
  }
  return {std::min(truncate(l * avg), kMaxBudget), avg, l};
}

// Turns the rate keys into phase lines over emitter steps, and the colour
// and size keys into lines over particle age.
void make_lines(PsysEmitter& e) {
  // Zero first phases become 1 because they are divided by below and in particle_budget. The keys
  // are overwritten in place, so a second run would read slopes as keys; a repeating emitter goes
  // back to kStatePhase1, which bypasses this conversion.
  if (e.particle_phase1 == 0) e.particle_phase1 = 1;
  if (e.phase1 == 0) e.phase1 = 1;
  const auto h = static_cast<float>(e.phase1);
  const auto a = static_cast<float>(e.phase2);
  const auto [r0, r1, r2, r3] = e.rate;
  e.rate[1] = (1.0F / h) * (r1 - r0);
  if (e.phase2 > 0) {
    e.rate[2] = (r2 - r3) * h * (1.0F / a) + r2;
    e.rate[3] = (r3 - r2) * (1.0F / a);
  } else {
    e.rate[3] = 0.0F;
  }
  const auto p1 = static_cast<float>(e.particle_phase1);
  const auto p2 = static_cast<float>(e.particle_phase2);
  for (auto* keys : {&e.size, &e.alpha, &e.blue, &e.green, &e.red}) make_segments(*keys, p1, p2);
}

struct SlotDemand {
  std::int32_t positions;
  std::int32_t velocities;
};

// Chooses the position and velocity modes and motion for a ring of
// `capacity`, and says how many slots of each the modes want.
SlotDemand choose_modes(PsysEmitter& e, const Budget& budget, std::int32_t capacity) {
  const std::int32_t t = capacity;
  const bool burst = has(e, kEmitterBurst);
  const bool point = e.box[0] == 0.0F && e.box[1] == 0.0F && e.box[2] == 0.0F;
  // Without a requested size, a table gets room for about ten steps of emission, at least 8 slots,
  // and no more than the capacity when the budget is smaller. An average of 2 over a window of 30
  // with a budget of 60 gives 20 slots.
  std::int32_t b = budget.window >= 10.0F ? truncate(budget.average * 10.0F) : t;
  if (b < 9) b = 8;
  const auto demand = [&](std::uint16_t given) -> std::int32_t {
    if (given != 0) return given;
    return budget.n < b ? t : b;
  };

  std::int32_t u = 0;
  if (burst) {
    e.position_mode = point ? kPositionPoint : kPositionRoundRobin;
    u = point ? 1 : t;
  } else if (point) {
    const bool per_update = has(e, kEmitterPerUpdatePositions);
    e.position_mode = per_update ? kPositionPerUpdate : kPositionPoint;
    u = per_update ? truncate(budget.window) : 1;
  } else if (!has(e, kEmitterPerUpdatePositions)) {
    e.position_mode = kPositionByUse;
    u = demand(e.position_slots);
  } else {
    e.position_mode = kPositionRoundRobin;
    u = t;
  }

  // Even kinds are the default choice and the odd kind above each is its variant. Spread 0 means
  // one direction, exactly -1 means any direction, and any other value a cone. A burst with spread
  // already has its odd kind, so the flag must not add 1 again.
  int kind = 0;
  if (e.spread == 0.0F) {
    kind = 0;
  } else if (e.spread == -1.0F) {
    kind = burst ? 3 : 2;
  } else {
    kind = burst ? 5 : 4;
  }
  if (!burst && has(e, kEmitterPerUpdateVelocities)) kind += 1;
  std::int32_t v = 1;
  switch (kind) {
    case 0: e.velocity_mode = kVelocityFirst; v = 1; break;
    case 1: e.velocity_mode = kVelocityPerUpdate; v = truncate(budget.window); break;
    case 2:
    case 3: e.velocity_mode = kVelocityShared; v = static_cast<std::int32_t>(kSharedVectorCount); break;
    case 4: e.velocity_mode = kVelocityConeByUse; v = demand(e.velocity_slots); break;
    default: e.velocity_mode = kVelocityConeRoundRobin; v = t; break;
  }
  e.shared_velocities = e.velocity_mode == kVelocityShared ? 1 : 0;
  // A NaN gravity counts as gravity.
  e.motion = static_cast<std::uint8_t>((e.shared_velocities != 0 ? kMotionScaled : 0) |
                                       (e.gravity != 0.0F ? kMotionGravity : 0));
  return {u, v};
}

// Sizes the ring and the slot tables and empties them. False when the slot
// indices and age offsets do not fit a 16-bit entry.
bool build_tables(PsysEmitter& e, std::int32_t capacity, SlotDemand demand) {
  const std::int32_t t = capacity;
  // position_slots and velocity_slots are read here as requested limits, with 0 selecting the
  // default, and are overwritten below with the real table sizes.
  const std::int32_t g = e.position_slots != 0 ? e.position_slots : kDefaultPositionSlots;
  const std::int32_t h = e.velocity_slots != 0 ? e.velocity_slots : kDefaultVelocitySlots;
  const std::int32_t p = std::max(0, std::min({t, g, demand.positions}));
  std::int32_t o = e.shared_velocities != 0 ? static_cast<std::int32_t>(kSharedVectorCount)
                                            : std::min(std::min(t, h), demand.velocities);
  o = std::clamp(o, 1, kMaxVelocitySlots);
  e.count = static_cast<std::uint16_t>(t);
  e.position_slots = static_cast<std::uint16_t>(p);
  e.velocity_slots = static_cast<std::uint16_t>(o);
  e.emitter_flags |= kEmitterStarted | kEmitterSingleUnwritten;

  const int velocity_bits = std::bit_width(static_cast<std::uint32_t>(o));
  const int position_bits = std::bit_width(static_cast<std::uint32_t>(p));
  // At least one bit must remain for the age offset. With 31 velocity and 100 position slots the
  // widths are 5 and 7, leaving 4 bits and offsets up to 15. On failure the size fields have
  // already changed, and start marks the emitter dead.
  if (velocity_bits + position_bits > kEntryBits - 1) return false;
  e.velocity_bits = static_cast<std::uint8_t>(velocity_bits);
  e.position_bits = static_cast<std::uint8_t>(position_bits);
  e.delta_bits = static_cast<std::uint8_t>(kEntryBits - velocity_bits - position_bits);
  e.ring.assign(static_cast<std::size_t>((t + 1) | 1), 0);
  e.positions.assign(static_cast<std::size_t>(std::max(p, 1)), Vec3{});
  if (e.shared_velocities != 0) {
    e.velocities.clear();
  } else {
    e.velocities.assign(static_cast<std::size_t>(o), Vec3{});
  }
  e.velocity_uses.reset();
  e.position_uses.reset();
  if (e.velocity_mode == kVelocityConeByUse) {
    e.velocity_uses.emplace(static_cast<std::size_t>(o), std::uint8_t{0});
  }
  if (e.position_mode == kPositionByUse) {
    e.position_uses.emplace(static_cast<std::size_t>(p), std::uint8_t{0});
  }

  // Cursors begin at the top slot because round_robin counts downward. The -1 values mark that no
  // live particle holds a slot.
  e.velocity_cursor = static_cast<std::uint16_t>(o - 1);
  e.position_cursor = static_cast<std::uint16_t>(p - 1);
  e.oldest_velocity_slot = -1;
  e.oldest_position_slot = -1;
  e.live = 0;
  e.oldest_age = 0;
  e.pending = 0;
  e.carry = 0.0F;
  // The last index counts as newest, so the first particle lands at index 0. emit relies on an
  // empty ring starting there.
  e.newest = static_cast<std::uint64_t>(t - 1);
  return true;
}

// The start: lines, budget, modes and tables. False when the emitter dies.
bool start(PsysEmitter& e) {
  // The order matters: particle_budget works on the slopes and non-zero phases from make_lines,
  // and build_tables needs the shared_velocities flag and slot demand set by choose_modes.
  make_lines(e);
  const Budget budget = particle_budget(e);
  // The ring's capacity is stored in the 16-bit count.
  const std::int32_t capacity = std::clamp(budget.n, 1, kMaxRing);
  const SlotDemand demand = choose_modes(e, budget, capacity);
  if (!build_tables(e, capacity, demand)) {
    e.state = kStateDead;
    return false;
  }
  e.state = kStatePhase1;
  return true;
}

struct Step {
  std::uint32_t elapsed;
  float rate;
};

// Runs the state machine until it sets a rate; nothing when the update ends
// here.
std::optional<Step> advance_state(PsysEmitter& e, ParticlePool& pool, bool allowed) {
  // Unsigned subtraction keeps the gap right when the step counter wraps.
  const std::uint32_t gap = pool.step - e.stamp;
  std::uint32_t u = gap < kLongGap ? gap : 1;
  e.stamp = pool.step;
  std::uint32_t v = e.age + u;
  const auto h = static_cast<std::uint32_t>(e.phase1);
  const auto a = static_cast<std::uint32_t>(e.phase2);
  const bool repeat = has(e, kEmitterRepeat);
  std::optional<float> rate;
  const auto past_end = [&] {
    if (!repeat) {
      e.state = kStateStopping;
    } else {
      e.state = kStatePhase1;
      v = 0;
      rate = e.rate[0];
    }
  };
  while (!rate) {
    switch (e.state) {
      case kStateDelay:
        // The start waits until the age exceeds the delay; the steps beyond it become both elapsed
        // time and age. With a delay of 10 and a new age of 12, the emitter starts with u = v = 2.
        if (e.delay > 0 && e.delay >= v) {
          e.age = v;
          return std::nullopt;
        }
        if (e.delay > 0) u = v = v - e.delay;
        e.state = kStateStart;
        break;
      case kStateStart:
        if (!start(e)) return std::nullopt;
        if (has(e, kEmitterBurst)) {
          // A burst goes straight to stopping while still returning its rate, so this update emits
          // everything and later ones only age the particles out.
          e.state = kStateStopping;
          u = v = 1;
          rate = kBurstRate;
        } else {
          // With zero elapsed steps the product of steps and rate would be 0 and nothing would
          // appear on the starting update, so one step is forced.
          if (u == 0) {
            u = 1;
            ++v;
          }
          if (repeat && e.phase1 == kForever) e.state = kStateHeld1;
        }
        break;
      case kStatePhase1:
        if (v <= e.phase1) {
          rate = static_cast<float>(v) * e.rate[1] + e.rate[0];
        } else if (repeat && e.phase2 == kForever) {
          e.state = kStateHeld2;
        } else if (v <= h + a) {
          e.state = kStatePhase2;
        } else {
          past_end();
        }
        break;
      case kStatePhase2:
        if (v <= h + a) {
          rate = static_cast<float>(v) * e.rate[3] + e.rate[2];
        } else {
          past_end();
        }
        break;
      case kStateHeld1: rate = e.rate[0]; break;
      case kStateHeld2: rate = e.rate[2]; break;
      case kStateStopping:
        // Dropping the carry ends emission; the emitter stays in this state at rate 0 until retire
        // has removed its last particle.
        e.carry = 0.0F;
        if (e.live == 0) {
          e.state = kStateDead;
          return std::nullopt;
        }
        rate = 0.0F;
        break;
      default: return std::nullopt;
    }
  }
  float r = *rate;
  // Suppressed emission zeroes only the rate; state and age move on and live particles keep
  // ageing.
  if (!allowed || (e.render_flags & kRenderNoEmission) != 0) {
    r = 0.0F;
  } else if (r > 0.0F && e.jitter > 0.0F) {
    // Scales the rate by a random factor between 1 - jitter and 1 + jitter: a rate of 4 with
    // jitter 0.25 lands between 3 and 5.
    r = r * (e.jitter * (static_cast<float>(next_random(pool)) * kRandDouble - 1.0F) + 1.0F);
  }
  e.age = v;
  return Step{u, r};
}

void release_entry(PsysEmitter& e, ParticlePool& pool, std::uint16_t raw) {
  const Entry en = decode(e, raw);
  if (e.position_uses) release(*e.position_uses, en.position);
  if (e.shared_velocities != 0) {
    release(pool.shared_uses, en.velocity);
  } else if (e.velocity_uses) {
    release(*e.velocity_uses, en.velocity);
  }
}

void retire(PsysEmitter& e, ParticlePool& pool, std::uint32_t u) {
  const std::int32_t life = e.particle_phase1 + e.particle_phase2;
  // k is how far the oldest particle has outlived its life; 0 already counts as expired.
  // Subtracting the next entry's offset gives the same measure for that entry. With life 30,
  // oldest age 28 and 3 steps, k is 1; a next offset of 2 makes it -1, so that particle survives
  // as the oldest at age 29.
  std::int32_t k = static_cast<std::int32_t>(u) + e.oldest_age - life;
  if (e.live == 0 || k < 0) {
    e.oldest_age = static_cast<std::uint16_t>(u + e.oldest_age);
    return;
  }
  std::uint64_t i = e.oldest;
  for (;;) {
    release_entry(e, pool, e.ring[i]);
    if (i == e.newest) {
      // The ring is empty again: newest returns to the last index so that the next batch starts at
      // 0, and the slot marks are cleared so that they do not block the cursors.
      e.live = 0;
      e.newest = e.count - 1U;
      e.oldest_velocity_slot = -1;
      e.oldest_position_slot = -1;
      break;
    }
    i = next_index(e, i);
    const Entry en = decode(e, e.ring[i]);
    k -= static_cast<std::int32_t>(en.offset);
    if (k < 0) {
      e.oldest = i;
      e.oldest_velocity_slot = static_cast<std::int16_t>(en.velocity);
      e.oldest_position_slot = static_cast<std::int16_t>(en.position);
      break;
    }
  }
  e.oldest_age = static_cast<std::uint16_t>(life + k);
}

// Slot fillers: each hands out a slot of `table` (or -1 when none is free)
// and writes `value()` into it when the slot is new to its use.
template <class Make>
std::int32_t fill_round_robin(std::uint16_t& cursor, std::int16_t oldest, std::uint16_t slots,
                              std::span<Vec3> table, Make value) {
  const std::int32_t slot = round_robin(cursor, oldest, slots, table.size());
  if (slot >= 0) table[static_cast<std::size_t>(slot)] = value();
  return slot;
}

// Round-robin, one slot for all particles of this update.
template <class Make>
std::int32_t fill_per_update(std::int32_t& cached, std::uint16_t& cursor, std::int16_t oldest,
                             std::uint16_t slots, std::span<Vec3> table, Make value) {
  // The cached slot is used by the particles of one update. A refusal is not cached, so the next
  // caller tries again.
  if (cached >= 0) return cached;
  const std::int32_t slot = fill_round_robin(cursor, oldest, slots, table, value);
  if (slot >= 0) cached = slot;
  return slot;
}

template <class Make>
std::int32_t fill_by_use(std::span<std::uint8_t> uses, ParticlePool& pool, std::span<Vec3> table,
                         Make value) {
  bool fresh = false;
  const std::int32_t slot = pick_by_use(uses, pool, fresh);
  // Only a slot that had no users is written. Particles are placed from their slot's vector at
  // each draw, so overwriting a used slot would make its live particles jump.
  if (fresh) table[static_cast<std::size_t>(slot)] = value();
  return slot;
}

std::int32_t position_slot(PsysEmitter& e, ParticlePool& pool, const Mat4& m) {
  const auto here = [&m] { return row(m, 3); };
  const auto in_box = [&] { return box_position(e, pool, m); };
  switch (e.position_mode) {
    case kPositionPoint:
      // Slot 0 keeps the matrix position of this first emission; once the mode is Single, later
      // matrices are not read here.
      e.positions[0] = here();
      e.emitter_flags &= static_cast<std::uint16_t>(~kEmitterSingleUnwritten);
      e.position_mode = kPositionSingle;
      return 0;
    case kPositionSingle: return 0;
    case kPositionPerUpdate:
      return fill_per_update(pool.cached_position_slot, e.position_cursor, e.oldest_position_slot,
                             e.position_slots, e.positions, here);
    case kPositionByUse: return fill_by_use(*e.position_uses, pool, e.positions, in_box);
    default:
      return fill_round_robin(e.position_cursor, e.oldest_position_slot, e.position_slots,
                              e.positions, in_box);
  }
}

Vec3 random_unit_vector(ParticlePool& pool) {
  Vec3 v{};
  // Picks a point in a small cube around zero and normalizes it. An exact zero vector is returned
  // unchanged to avoid dividing by 0.
  for (float& c : v) c = static_cast<float>(next_random(pool)) * kRandFifth - 0.1F;
  const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (sq > 0.0F) {
    const float length = std::sqrt(sq);
    for (float& c : v) c = c / length;
  }
  return v;
}

std::int32_t velocity_slot(PsysEmitter& e, ParticlePool& pool, const Mat4& m) {
  const auto along = [&] { return world_direction_at_speed(e, m); };
  const auto in_cone = [&] { return random_cone_direction(e, pool, m); };
  switch (e.velocity_mode) {
    case kVelocityFirst:
      e.velocities[0] = along();
      e.emitter_flags &= static_cast<std::uint16_t>(~kEmitterSingleUnwritten);
      e.velocity_mode = kVelocitySingle;
      return 0;
    case kVelocitySingle: return 0;
    case kVelocityPerUpdate:
      return fill_per_update(pool.cached_velocity_slot, e.velocity_cursor, e.oldest_velocity_slot,
                             e.velocity_slots, e.velocities, along);
    case kVelocityShared:
      return fill_by_use(std::span(pool.shared_uses).first(shared_pick_range(e)), pool, pool.shared,
                         [&pool] { return random_unit_vector(pool); });
    case kVelocityConeByUse: return fill_by_use(*e.velocity_uses, pool, e.velocities, in_cone);
    default:
      return fill_round_robin(e.velocity_cursor, e.oldest_velocity_slot, e.velocity_slots,
                              e.velocities, in_cone);
  }
}

// Spreads the age offsets over a batch written from ring index `first` to
// `last`, so that each step holds about `rate` particles.
void age_batch(PsysEmitter& e, std::uint64_t first, std::uint64_t last, bool whole_ring,
               std::uint32_t u, float rate) {
  // Works back from the newest entry, with b counting the particles still due in the current step;
  // each time it runs out, the entry takes one more step of offset. At rate 2 the offsets run 0,
  // 1, 0, 1, and at rate 0.5 each is 2. The cap at the largest storable offset also ends the loop
  // for tiny rates.
  const std::uint32_t largest = low_mask(e.delta_bits);
  float b = rate - 1.0F;
  std::uint32_t sum = 0;
  for (std::uint64_t i = last; i != first; i = previous_index(e, i)) {
    if (b <= 0.0F) {
      std::uint32_t c = 0;
      while (b <= 0.0F && c < largest) {
        b += rate;
        ++c;
      }
      // OR is enough because emit writes entries with their offset bits clear.
      e.ring[i] = static_cast<std::uint16_t>(e.ring[i] | c);
      sum += c;
    }
    b -= 1.0F;
  }
  // With no earlier particles the batch's first entry is the oldest, so its age is the sum of the
  // offsets after it.
  if (whole_ring) {
    e.oldest_age = static_cast<std::uint16_t>(sum);
    e.pending = 0;
    return;
  }
  // The previous newest particle is now u + pending steps old and the batch's first entry is sum
  // steps old; the difference is the first entry's offset, or 0 if negative. If offsets hold at
  // most 15 and the gap is 20, the first entry stores 15 and 5 pass to the next.
  const std::int64_t gap = static_cast<std::int64_t>(u) + e.pending - sum;
  auto excess = static_cast<std::uint64_t>(std::max<std::int64_t>(gap, 0));
  e.pending = 0;
  // Offsets that do not fit move to newer entries of the batch; what remains
  // after its newest entry is dropped.
  for (std::uint64_t i = first;; i = next_index(e, i)) {
    const std::uint32_t offset = e.ring[i] & largest;
    const std::uint64_t wanted = offset + excess;
    const std::uint32_t stored = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, largest));
    e.ring[i] = static_cast<std::uint16_t>((e.ring[i] & ~largest) | stored);
    excess = wanted - stored;
    if (excess == 0 || i == last) break;
  }
}

void emit(PsysEmitter& e, ParticlePool& pool, const Mat4& m, std::uint32_t u, float rate) {
  const std::uint64_t first = next_index(e, e.newest);
  // A full ring takes nothing. The elapsed steps go into pending, which is the age of the newest
  // particle, and the unmet demand is dropped.
  if (e.live != 0 && first == e.oldest) {
    e.carry = 0.0F;
    e.pending = static_cast<std::uint16_t>(e.pending + u);
    return;
  }
  const bool was_live = e.live != 0;
  // A particle is emitted as soon as any fraction is owed, and the overshoot is carried as a debt.
  // At rate 0.4 with one step per update, q is 0.4 (emit, carry -0.6), then -0.2, then 0.2 (emit,
  // carry -0.8).
  float q = static_cast<float>(u) * rate + e.carry;
  std::uint64_t i = first;
  std::uint64_t last = first;
  bool wrote = false;
  while (q > 0.0F) {
    const std::int32_t position = position_slot(e, pool, m);
    if (position < 0) break;
    const std::int32_t velocity = velocity_slot(e, pool, m);
    if (velocity < 0) break;
    const auto entry = (static_cast<std::uint32_t>(position) << (e.delta_bits + e.velocity_bits)) |
                       (static_cast<std::uint32_t>(velocity) << e.delta_bits);
    e.ring[i] = static_cast<std::uint16_t>(entry);
    last = i;
    wrote = true;
    q -= 1.0F;
    i = next_index(e, i);
    // In an empty ring the oldest index is stale, so the full check below is skipped until the
    // batch has wrapped to 0; setting it here makes that check stop before the first entry is
    // overwritten.
    if (i == 0 && e.live == 0) {
      e.live = 1;
      e.oldest = first;
    }
    if (e.live != 0 && i == e.oldest) break;
  }
  // A positive q means the loop was cut short by a lack of room; that demand is forgotten, while a
  // debt is kept.
  e.carry = q <= 0.0F ? q : 0.0F;
  if (!wrote) {
    e.pending = static_cast<std::uint16_t>(e.pending + u);
    return;
  }
  if (e.live == 0) {
    e.live = 1;
    e.oldest = first;
  }
  e.newest = last;
  age_batch(e, first, last, !was_live, u, rate);
}

// Keeps the low byte of the truncated value, so a line that reaches 256 gives 0, not 255.
std::uint8_t channel(const std::array<float, 4>& k, bool second, float t) {
  const float base = second ? k[2] : k[0];
  const float slope = second ? k[3] : k[1];
  const float value = slope == 0.0F ? base : t * slope + base;
  return static_cast<std::uint8_t>(truncate(value) & 0xFF);
}

// Closed form from birth, with no state kept between updates. Shared vectors have unit length, so
// speed is applied here. Gravity adds gravity · t² without a factor of one half: an upward speed
// of 4 with gravity -0.5 at age 4 gives a rise of 8.
Vec3 particle_position(const PsysEmitter& e, Vec3 v, const Vec3& start, float t) {
  if ((e.motion & kMotionScaled) != 0) {
    for (float& c : v) c = c * e.speed;
  }
  if ((e.motion & kMotionGravity) != 0) {
    return {v[0] * t + start[0], (v[1] + e.gravity * t) * t + start[1], v[2] * t + start[2]};
  }
  return {start[0] + v[0] * t, start[1] + v[1] * t, start[2] + v[2] * t};
}

void draw(PsysEmitter& e, ParticlePool& pool, float size_scale, std::vector<ParticleDraw>& draws) {
  e.drawn = 0;
  if (e.live == 0) return;
  // The newest particle is pending steps old, and each offset leads to the next older one. Ages
  // never fall along this walk, so once second is set it stays set.
  std::uint32_t age = e.pending;
  bool second = age >= e.particle_phase1;
  for (std::uint64_t i = e.newest;; i = previous_index(e, i)) {
    const Entry en = decode(e, e.ring[i]);
    Vec3 v{};
    if (e.shared_velocities != 0) {
      if (en.velocity < pool.shared.size()) v = pool.shared[en.velocity];
    } else if (en.velocity < e.velocities.size()) {
      v = e.velocities[en.velocity];
    }
    const Vec3 start = en.position < e.positions.size() ? e.positions[en.position] : Vec3{};
    const auto t = static_cast<float>(age);
    ++e.drawn;
    if (pool.draw_count <= kDrawLimit) {
      ++pool.draw_count;
      const float base = second ? e.size[2] : e.size[0];
      const float slope = second ? e.size[3] : e.size[1];
      draws.push_back(ParticleDraw{
          .position = particle_position(e, v, start, t),
          .size = ((base + slope * t) / kSizeUnits) * size_scale,
          .blue = channel(e.blue, second, t),
          .green = channel(e.green, second, t),
          .red = channel(e.red, second, t),
          .alpha = static_cast<std::uint8_t>(channel(e.alpha, second, t) >> 1),
      });
    }
    if (i == e.oldest) break;
    age += en.offset;
    if (age >= e.particle_phase1) second = true;
  }
}

}  // namespace

// Tilts the emitter's direction by a random angle up to spread, around a random turn. e1 and e2
// are perpendicular to v and to each other but not normalized, so the sideways part varies with
// the length and direction of v.
Vec3 random_cone_direction(const PsysEmitter& emitter, ParticlePool& pool, const Mat4& matrix) {
  const Vec3 v = world_direction_at_speed(emitter, matrix);
  Vec3 e1{};
  Vec3 e2{};
  // The first basis vanishes when v lies along the z axis, so small x and y with a non-zero z use
  // the other one, whose vectors cannot both be zero there.
  if (v[2] == 0.0F || v[0] >= 0.1F || v[1] >= 0.1F) {
    e1 = {v[1], -v[0], 0.0F};
    e2 = {v[2] * v[0], v[1] * v[2], -(v[0] * v[0]) - v[1] * v[1]};
  } else {
    e1 = {-v[2], 0.0F, v[0]};
    e2 = {v[1] * v[0], -(v[2] * v[2]) - v[0] * v[0], v[1] * v[2]};
  }
  const float theta = static_cast<float>(next_random(pool)) * emitter.spread * kRandUnit;
  const float phi = static_cast<float>(next_random(pool)) * kRandHalfTurn;
  // This value is discarded, but the call still takes its place in the random sequence, and the
  // seed is read below only after it.
  next_random(pool);
  // Angles above pi/2 are mirrored into the range where sine is accurate, and the cosine is taken
  // as the sine of the complement.
  const float sin_theta = sine(theta > kHalfPi ? kPi - theta : theta);
  const float cos_theta = sine(kHalfPi - theta);
  float sin_phi = sine(phi > kHalfPi ? kPi - phi : phi);
  const float cos_phi = sine(kHalfPi - phi);
  // phi covers only half a turn; flipping the sign by a seed bit supplies the other half.
  if ((pool.seed & 4) != 0) sin_phi = -sin_phi;
  Vec3 out{};
  for (std::size_t c = 0; c < 3; ++c) {
    out[c] = v[c] * cos_theta + e1[c] * (cos_phi * sin_theta) + e2[c] * (sin_phi * sin_theta);
  }
  return out;
}

void update_particles(PsysEmitter& emitter, ParticlePool& pool, const Mat4& matrix,
                      float size_scale, bool visible, std::vector<ParticleDraw>& draws) {
  // The caches live in the pool and hold for one call; a leftover value could name a slot from an
  // earlier update or another emitter's table.
  pool.cached_velocity_slot = -1;
  pool.cached_position_slot = -1;
  // A hidden emitter that is already stopping still counts as allowed.
  const bool allowed = visible || emitter.state >= kStateStopping;
  emitter.visible = allowed ? 1 : 0;
  const std::optional<Step> step = advance_state(emitter, pool, allowed);
  if (!step) return;
  // Retiring first frees ring places and slots for emit, and drawing last sees the final ages.
  // When advance_state returns nothing, no stage runs and draws is left as it was.
  retire(emitter, pool, step->elapsed);
  emit(emitter, pool, matrix, step->elapsed, step->rate);
  draw(emitter, pool, size_scale, draws);
}

}  // namespace zef::core::psys
