/*
 * Decodes fixed-size binary particle records into PsysEmitter settings and supplies the pool's
 * random numbers. parse_effect creates an emitter and passes it to parse_record, which checks the
 * record, applies a base record from the table if a key asks for one, and then lays the record's
 * own values on top. Fields are written where their present bit is set, so the base shows through
 * elsewhere, apart from the direction. Times and rates given per second are converted to steps of
 * 1/30 second.
 */
#include <algorithm>
#include <cstring>

#include "zef/base/numeric.hpp"
#include "zef/base/text.hpp"
#include "zef/core/particles/psys.hpp"

namespace zef::core::psys {

namespace {

// Record offsets.
constexpr std::size_t kVersion = 0;
constexpr std::size_t kKey = 4;
constexpr std::size_t kFlagValues = 8;
constexpr std::size_t kFlagMask = 12;
constexpr std::size_t kPresent = 16;
constexpr std::size_t kCount = 20;
constexpr std::size_t kVelocitySlots = 24;
constexpr std::size_t kPositionSlots = 28;
constexpr std::size_t kEmitterPhases = 32;
constexpr std::size_t kParticlePhases = 40;
constexpr std::size_t kSpreadAngle = 56;
constexpr std::size_t kTexture = 64;
constexpr std::size_t kTextureLength = 32;
constexpr std::size_t kDirection = 96;
constexpr std::size_t kBox = 108;
constexpr std::size_t kRates = 120;
constexpr std::size_t kJitter = 136;
constexpr std::size_t kGravity = 140;
constexpr std::size_t kSpeed = 148;
constexpr std::size_t kColours = 152;
constexpr std::size_t kSizes = 168;
constexpr std::size_t kDelay = 184;

constexpr std::uint32_t kMinVersion = 0x100;
constexpr std::uint16_t kTableEnd = 0xFFFF;

// Present bits.
constexpr std::uint32_t kHasKey = 1U << 0;
constexpr std::uint32_t kHasCount = 1U << 1;
constexpr std::uint32_t kHasVelocitySlots = 1U << 2;
constexpr std::uint32_t kHasPositionSlots = 1U << 3;
constexpr std::uint32_t kHasEmitterPhases = 1U << 4;
constexpr std::uint32_t kHasParticlePhases = 1U << 5;
constexpr std::uint32_t kHasSpread = 1U << 6;
constexpr std::uint32_t kHasDirection = 1U << 7;
constexpr std::uint32_t kHasBox = 1U << 8;
constexpr std::uint32_t kHasRates = 1U << 9;
constexpr std::uint32_t kHasJitter = 1U << 10;
constexpr std::uint32_t kHasGravity = 1U << 11;
constexpr std::uint32_t kHasSpeed = 1U << 13;
constexpr std::uint32_t kHasTexture = 1U << 14;
constexpr std::uint32_t kHasColour = 1U << 16;
constexpr std::uint32_t kHasAlpha = 1U << 17;
constexpr std::uint32_t kHasSizes = 1U << 18;
constexpr std::uint32_t kHasDelay = 1U << 19;

constexpr float kStepsPerSecond = 30.0F;
constexpr float kPerStep = bits_float(0x3D08'8889U);        // 0.033333335
constexpr float kPercent = 0.01F;
constexpr float kGravityScale = bits_float(0xBD11'A2B4U);  // -0.035555556
constexpr float kByteUnit = bits_float(0x3B80'8081U);      // 0.003921569 (1/255)
constexpr float kSizeUnits = 450.0F;
constexpr float kPi = bits_float(0x4049'0FDBU);  // 3.1415927

// Little-endian reads without a bounds check; parse_record verifies the record size before any of
// them run.
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) |
         (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
float f32_at(std::span<const std::uint8_t> b, std::size_t off) {
  return bits_float(u32_at(b, off));
}
Vec3 vec3_at(std::span<const std::uint8_t> b, std::size_t off) {
  return {f32_at(b, off), f32_at(b, off + 4), f32_at(b, off + 8)};
}

// Truncates into [low, high]; NaN gives high.
template <class Int>
Int truncate_clamped(float value, Int low, Int high) {
  if (value != value || value > static_cast<float>(high)) return high;
  if (value < static_cast<float>(low)) return low;
  return static_cast<Int>(value);
}

// Turns a full cone angle in degrees into half of it in radians: 90 gives about 0.785. Below 1
// degree it is 0, while NaN, negative angles and 359 or more give -1.
float spread_from_angle(float angle) {
  if (angle != angle || angle < 0.0F) return -1.0F;
  if (angle < 1.0F) return 0.0F;
  if (angle >= 359.0F) return -1.0F;
  return (angle * kPi) / 360.0F;
}

// The scaling to 0..1 and back keeps the float rounding of both steps, and min stops that rounding
// from passing 255.
float colour_value(std::uint8_t byte) {
  return std::min(255.0F, (static_cast<float>(byte) * kByteUnit) * 255.0F);
}

void set_bit(std::uint16_t& word, std::uint16_t bit, bool on) {
  word = on ? static_cast<std::uint16_t>(word | bit) : static_cast<std::uint16_t>(word & ~bit);
}
void set_bit(std::uint32_t& word, std::uint32_t bit, bool on) {
  word = on ? (word | bit) : (word & ~bit);
}

// A bit of values is copied where the same bit of mask is set; otherwise the emitter keeps its
// state, including one set by a base record.
void apply_flags(PsysEmitter& e, std::uint32_t values, std::uint32_t mask) {
  // Bit 3 ignores the mask and supplies gravity when none is set, so apply_fields has to run first
  // for an explicit value to win.
  if ((values & (1U << 3)) != 0 && e.gravity == 0.0F) e.gravity = kGravityScale;
  const auto value = [values](int bit) { return (values & (1U << bit)) != 0; };
  const auto masked = [mask](int bit) { return (mask & (1U << bit)) != 0; };
  if (masked(0)) {
    set_bit(e.emitter_flags, kEmitterPerUpdatePositions | kEmitterPerUpdateVelocities, value(0));
  }
  if (masked(1)) set_bit(e.emitter_flags, kEmitterBurst, value(1));
  if (masked(2)) set_bit(e.emitter_flags, kEmitterRepeat, value(2));
  if (masked(6)) set_bit(e.emitter_flags, kEmitterClient5, value(6));
  if (masked(5)) set_bit(e.emitter_flags, kEmitterClient4, value(5));
  if (masked(7)) set_bit(e.render_flags, 1U << 23, value(7));
  if (masked(8)) set_bit(e.render_flags, 1U << 30, value(8));
  if (masked(9)) set_bit(e.render_flags, 1U << 11, value(9));
  if (masked(10)) set_bit(e.render_flags, 1U << 6, value(10));
  if (masked(11)) set_bit(e.render_flags, 1U << 7, value(11));
}

// With inherited set, the record is a base record and a missing direction is left alone for the
// outer record to settle.
void apply_fields(PsysEmitter& e, std::span<const std::uint8_t> r, std::uint32_t present,
                  std::optional<Vec3> direction, bool inherited) {
  const auto has = [present](std::uint32_t bit) { return (present & bit) != 0; };
  if (has(kHasCount)) e.count = u16_at(r, kCount);
  if (has(kHasVelocitySlots)) e.velocity_slots = u16_at(r, kVelocitySlots);
  if (has(kHasPositionSlots)) e.position_slots = u16_at(r, kPositionSlots);
  if (has(kHasEmitterPhases)) {
    const float d1 = f32_at(r, kEmitterPhases);
    const float d2 = f32_at(r, kEmitterPhases + 4);
    // Phase 1 lasts at least one step: 0.5 seconds gives 15 steps and 0 gives 1.
    e.phase1 = truncate_clamped<std::uint16_t>(d1 * kStepsPerSecond, 1, 65535);
    e.phase2 = truncate_clamped<std::uint16_t>(d2 * kStepsPerSecond, 0, 65535);
    // A negative duration means forever and replaces the clamped value just stored. The second
    // duration is tested when the first is not negative, so with both negative phase2 stays 0.
    if (d1 < 0.0F) {
      e.phase1 = kForever;
      e.emitter_flags |= kEmitterRepeat;
    } else if (d2 < 0.0F) {
      e.phase2 = kForever;
      e.emitter_flags |= kEmitterRepeat;
    }
  }
  if (has(kHasParticlePhases)) {
    // Particle phases are stored in 8 bits and stop at 255 steps, which is 8.5 seconds.
    e.particle_phase1 =
        truncate_clamped<std::uint8_t>(f32_at(r, kParticlePhases) * kStepsPerSecond, 1, 255);
    e.particle_phase2 =
        truncate_clamped<std::uint8_t>(f32_at(r, kParticlePhases + 4) * kStepsPerSecond, 0, 255);
  }
  if (has(kHasSpread)) e.spread = spread_from_angle(f32_at(r, kSpreadAngle));
  if (has(kHasDelay)) {
    const float steps = f32_at(r, kDelay) * kStepsPerSecond;
    const std::int32_t whole = steps > 0.0F ? saturating_cast<std::int32_t>(steps) : 0;
    // The delay wraps at 16 bits where the phases clamp: 2200 seconds is 66000 steps and is stored
    // as 464. Negative and NaN delays become 0.
    e.delay = static_cast<std::uint16_t>(whole & 0xFFFF);
  }
  if (has(kHasDirection)) {
    e.direction = vec3_at(r, kDirection);
  } else if (!inherited) {
    // An outer record without its own direction takes the caller's, or straight up along the
    // second axis if that is missing or all zero. This also replaces a direction set by the base
    // record.
    const bool usable = direction.has_value() &&
                        ((*direction)[0] != 0.0F || (*direction)[1] != 0.0F ||
                         (*direction)[2] != 0.0F);
    e.direction = usable ? *direction : Vec3{0.0F, 1.0F, 0.0F};
  }
  if (has(kHasBox)) e.box = vec3_at(r, kBox);
  if (has(kHasRates)) {
    for (std::size_t k = 0; k < 4; ++k) e.rate[k] = f32_at(r, kRates + 4 * k) * kPerStep;
  }
  if (has(kHasJitter)) e.jitter = f32_at(r, kJitter) * kPercent;
  // The scale is negative, so a positive value in the record is stored as a negative gravity.
  if (has(kHasGravity)) e.gravity = f32_at(r, kGravity) * kGravityScale;
  if (has(kHasSpeed)) e.speed = f32_at(r, kSpeed) * kPerStep;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t key = kColours + 4 * k;
    // Each of the four keys packs red, green, blue and alpha into one word, but colour and alpha
    // have separate present bits, so a record can override one and inherit the other.
    if (has(kHasColour)) {
      e.red[k] = colour_value(r[key]);
      e.green[k] = colour_value(r[key + 1]);
      e.blue[k] = colour_value(r[key + 2]);
    }
    if (has(kHasAlpha)) e.alpha[k] = colour_value(r[key + 3]);
  }
  if (has(kHasSizes)) {
    for (std::size_t k = 0; k < 4; ++k) {
      const float s = f32_at(r, kSizes + 4 * k) * kSizeUnits;
      // Sizes stay within 1 to 100000 after scaling: 0.01 becomes 4.5, while 0.001 would be 0.45
      // and is raised to 1. NaN is passed through.
      e.size[k] = s != s ? s : std::clamp(s, 1.0F, 100000.0F);
    }
  }
  if (has(kHasTexture)) {
    const auto name = r.subspan(kTexture, kTextureLength);
    // The name ends at the first zero byte, or fills all 32 bytes when there is none.
    const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    e.texture = utf8_lossy(name.first(static_cast<std::size_t>(end - name.begin())));
  }
}

}  // namespace

ParticlePool new_particle_pool(std::int32_t seed) {
  ParticlePool pool;
  pool.seed = seed;
  return pool;
}

std::int32_t next_random(ParticlePool& pool) {
  // The arithmetic is unsigned so that overflow wraps, which would be undefined for a signed seed.
  // The full 32 bits become the next seed while the caller gets the low 15; seed 0 returns 12345.
  const std::uint32_t next = static_cast<std::uint32_t>(pool.seed) * 1103515245U + 12345U;
  pool.seed = static_cast<std::int32_t>(next);
  return static_cast<std::int32_t>(next & 0x7FFFU);
}

PsysEmitter new_emitter(std::uint32_t stamp) {
  PsysEmitter e;
  e.stamp = stamp;
  return e;
}

// Both checks come before any write, and the base record's checks do too, so a failed call leaves
// the emitter unchanged.
std::expected<void, std::string> parse_record(PsysEmitter& emitter,
                                              std::span<const std::uint8_t> record,
                                              std::span<const std::uint8_t> table,
                                              std::optional<Vec3> direction, bool inherited) {
  if (record.size() < kPsysRecordSize) return std::unexpected("psys record truncated");
  if (u32_at(record, kVersion) < kMinVersion) {
    return std::unexpected("psys record version below 0x100");
  }
  const std::uint32_t present = u32_at(record, kPresent);
  // Base records are parsed with inherited set, so their own key is not followed and the lookup
  // goes one level deep.
  if ((present & kHasKey) != 0 && !inherited) {
    const std::uint16_t key = u16_at(record, kKey);
    // Stops at the end marker or when less than a whole record remains. A key without a match is
    // not an error; the record is then applied alone.
    for (std::size_t at = 0; table.size() - at >= kPsysRecordSize; at += kPsysRecordSize) {
      const auto base = table.subspan(at, kPsysRecordSize);
      const std::uint16_t base_key = u16_at(base, kKey);
      if (base_key == kTableEnd) break;
      if (base_key == key) {
        if (auto applied = parse_record(emitter, base, table, std::nullopt, true); !applied) {
          return applied;
        }
        break;
      }
    }
  }
  apply_fields(emitter, record, present, direction, inherited);
  // Runs after the fields, so a masked repeat bit can override the repeat flag that a negative
  // phase has set.
  apply_flags(emitter, u32_at(record, kFlagValues), u32_at(record, kFlagMask));
  return {};
}

std::expected<PsysEmitter, std::string> parse_effect(std::uint32_t stamp,
                                                     std::span<const std::uint8_t> record,
                                                     std::span<const std::uint8_t> table,
                                                     std::optional<Vec3> direction,
                                                     bool per_update) {
  PsysEmitter emitter = new_emitter(stamp);
  // Set before parsing, so it acts as a default that flag bit 0 of a record can still change.
  if (per_update) emitter.emitter_flags |= kEmitterPerUpdatePositions | kEmitterPerUpdateVelocities;
  if (auto applied = parse_record(emitter, record, table, direction, false); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  // Set after parsing, so the repeat flag is on whatever the record says.
  emitter.emitter_flags |= kEmitterRepeat;
  return emitter;
}

}  // namespace zef::core::psys
