/*
 * Checks how psys effect records become emitters: which records are refused, which defaults
 * survive, and how values are scaled, clamped and masked. The tests fill a zeroed Record and mark
 * its fields as present. They then pass it to applied, which runs a single parse_record on a fresh
 * emitter, or to parse_effect, which first applies a base record with the same key from a table.
 * The two paths differ in the repeat flag: parse_effect sets it even for a record that has no
 * durations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "zef/base/numeric.hpp"
#include "zef/core/particles/psys.hpp"

namespace zef::core {
namespace {

// A psys record built field by field.
struct Record {
  // Starts zeroed, so a field that is marked present but not written reads as zero.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kPsysRecordSize, 0);

  // 0x100 is the lowest version accepted, so a blank record needs it before other fields can be
  // tested.
  Record() { u32(0, 0x100); }
  Record& u16(std::size_t off, std::uint16_t v) {
    bytes[off] = static_cast<std::uint8_t>(v);
    bytes[off + 1] = static_cast<std::uint8_t>(v >> 8);
    return *this;
  }
  Record& u32(std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
  }
  Record& f32(std::size_t off, float v) { return u32(off, float_bits(v)); }
  // Adds to the presence word at offset 16 instead of replacing it, so calls can be chained:
  // present(7).present(13) gives 0x2080. The word is read in host byte order but written low byte
  // first, which relies on a little-endian host.
  Record& present(std::uint32_t bit) {
    std::uint32_t p = 0;
    std::memcpy(&p, &bytes[16], 4);
    return u32(16, p | (1U << bit));
  }
  Record& key(std::uint16_t k) { return present(0).u16(4, k); }
};

// Order matters here: the lookup takes the first record with a matching key and stops at key
// 0xFFFF.
std::vector<std::uint8_t> table_of(std::initializer_list<const Record*> records) {
  std::vector<std::uint8_t> out;
  for (const Record* r : records) out.insert(out.end(), r->bytes.begin(), r->bytes.end());
  return out;
}

// Uses parse_record alone, so the result shows one application, with no base record and no
// direction argument.
PsysEmitter applied(const Record& r) {
  PsysEmitter e = psys::new_emitter(0);
  EXPECT_TRUE(psys::parse_record(e, r.bytes, {}, std::nullopt, false).has_value());
  return e;
}

TEST(PsysParse, ShortOrOldRecordsAreRefused) {
  Record r;
  // One byte short but with a valid version, so the length alone causes the refusal.
  const auto short_bytes = std::span(r.bytes).first(kPsysRecordSize - 1);
  EXPECT_EQ(psys::parse_effect(0, short_bytes, {}, std::nullopt, false).error(),
            "psys record truncated");
  r.u32(0, 0xFF);
  EXPECT_EQ(psys::parse_effect(0, r.bytes, {}, std::nullopt, false).error(),
            "psys record version below 0x100");

  // The family's base record is checked too.
  Record base;
  // The record under test is valid here; the error can come only from the base that its key 7
  // finds in the table.
  base.key(7).u32(0, 0x99);
  Record own;
  own.key(7);
  EXPECT_EQ(psys::parse_effect(0, own.bytes, table_of({&base}), std::nullopt, false).error(),
            "psys record version below 0x100");
}

TEST(PsysParse, ColourOnlyRecordKeepsTheDefaults) {
  Record r;
  // Bit 16 with zeroed colour bytes turns red to 0, while alpha keeps its default of 255 because
  // bit 17 is absent.
  r.present(16);
  const auto e = psys::parse_effect(5, r.bytes, {}, Vec3{0.0F, 0.0F, 2.0F}, false);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->stamp, 5U);
  EXPECT_EQ(e->rate, (std::array<float, 4>{0.0F, 1.0F, 1.0F, 1.0F}));
  EXPECT_EQ(e->phase1, 300);
  EXPECT_EQ(e->phase2, 300);
  EXPECT_EQ(e->particle_phase1, 20);
  EXPECT_EQ(e->particle_phase2, 10);
  EXPECT_EQ(e->speed, 0.06F);
  EXPECT_EQ(e->spread, -1.0F);
  EXPECT_EQ(e->direction, (Vec3{0.0F, 0.0F, 2.0F}));
  EXPECT_EQ(e->red, (std::array<float, 4>{0.0F, 0.0F, 0.0F, 0.0F}));
  EXPECT_EQ(e->alpha, (std::array<float, 4>{255.0F, 255.0F, 255.0F, 255.0F}));
  EXPECT_EQ(e->size[0], 225.0F);
  EXPECT_FALSE(e->texture.has_value());
  // The repeat flag is always set, and nothing else.
  EXPECT_EQ(e->emitter_flags, kEmitterRepeat);

  // No argument, or an all-zero one, gives (0, 1, 0).
  for (const std::optional<Vec3>& arg : {std::optional<Vec3>{}, std::optional<Vec3>{Vec3{}}}) {
    EXPECT_EQ(psys::parse_effect(0, r.bytes, {}, arg, false)->direction, (Vec3{0.0F, 1.0F, 0.0F}));
  }
  // A per-update effect gets flag bits 6 and 7.
  EXPECT_EQ(psys::parse_effect(0, r.bytes, {}, std::nullopt, true)->emitter_flags,
            kEmitterRepeat | kEmitterPerUpdatePositions | kEmitterPerUpdateVelocities);
}

TEST(PsysParse, SpreadAngles) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The record holds a full angle in degrees and the emitter half of it in radians, hence the
  // division by 360: 90 degrees gives about 0.785. Negative, NaN and 359 or more give -1, while an
  // angle below one degree collapses to 0.
  const struct {
    float degrees;
    float spread;
  } cases[] = {{-3.0F, -1.0F}, {nan, -1.0F},       {0.5F, 0.0F},   {1.0F, 3.1415927F / 360.0F},
               {90.0F, 90.0F * 3.1415927F / 360.0F}, {358.9F, 358.9F * 3.1415927F / 360.0F}, {359.0F, -1.0F}};
  for (const auto& c : cases) {
    Record r;
    r.present(6).f32(56, c.degrees);
    EXPECT_EQ(applied(r).spread, c.spread) << c.degrees;
  }
}

TEST(PsysParse, EmitterAndParticleDurations) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Seconds become steps at 30 per second, so 2.0 gives 60. The first phase lasts at least one
  // step (0.01 gives 1), the second may be 0. Values past 16 bits and NaN saturate at 65535. A
  // negative duration in either field also sets the repeat flag.
  const struct {
    float d1, d2;
    std::uint16_t phase1, phase2;
    bool repeat;
  } cases[] = {
      {-1.0F, 5.0F, 0xFFFF, 150, true},  {-1.0F, -1.0F, 0xFFFF, 0, true},
      {2.0F, -1.0F, 60, 0xFFFF, true},   {0.01F, 0.01F, 1, 0, false},
      {3000.0F, nan, 65535, 65535, false}, {nan, 1.0F, 65535, 30, false},
  };
  for (const auto& c : cases) {
    Record r;
    r.present(4).f32(32, c.d1).f32(36, c.d2);
    const PsysEmitter e = applied(r);
    EXPECT_EQ(e.phase1, c.phase1) << c.d1 << " " << c.d2;
    EXPECT_EQ(e.phase2, c.phase2) << c.d1 << " " << c.d2;
    EXPECT_EQ((e.emitter_flags & kEmitterRepeat) != 0, c.repeat) << c.d1 << " " << c.d2;
  }

  // Particle phases use the same 30 steps per second but are stored in a byte: 0.5 gives 15, while
  // 10.0 would be 300 and is held at 255. The first phase is again at least 1.
  const struct {
    float p1, p2;
    std::uint8_t phase1, phase2;
  } particle[] = {{0.0F, -1.0F, 1, 0}, {0.5F, 0.2F, 15, 6}, {10.0F, nan, 255, 255}};
  for (const auto& c : particle) {
    Record r;
    r.present(5).f32(40, c.p1).f32(44, c.p2);
    const PsysEmitter e = applied(r);
    EXPECT_EQ(e.particle_phase1, c.phase1) << c.p1;
    EXPECT_EQ(e.particle_phase2, c.phase2) << c.p2;
  }
}

TEST(PsysParse, DelayKeepsTheLowSixteenBitsOfTheSteps) {
  // 2200 seconds is 66000 steps, which wraps to 464 instead of saturating. At 1e10 seconds the
  // steps no longer fit 32 bits and the result is 0xFFFF. Unlike the durations, NaN gives 0.
  const struct {
    float seconds;
    std::uint16_t delay;
  } cases[] = {{1.0F, 30},
               {0.0F, 0},
               {-4.0F, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {2200.0F, static_cast<std::uint16_t>(66000 & 0xFFFF)},
               {1e10F, 0xFFFF}};
  for (const auto& c : cases) {
    Record r;
    r.present(19).f32(184, c.seconds);
    EXPECT_EQ(applied(r).delay, c.delay) << c.seconds;
  }
}

TEST(PsysParse, ScaledFields) {
  Record r;
  r.present(9).present(10).present(11).present(13).present(8).present(7).present(18);
  for (int k = 0; k < 4; ++k) r.f32(120 + 4 * k, 30.0F * static_cast<float>(k));
  // The jitter field is a percentage, so 50 is stored as 0.5.
  r.f32(136, 50.0F).f32(140, 1.0F).f32(148, 3.0F);
  r.f32(96, 1.0F).f32(100, 2.0F).f32(104, 3.0F).f32(108, 4.0F).f32(112, 5.0F).f32(116, 6.0F);
  // Sizes are clamped to the range 1 to 100000, but NaN passes through, so code that reads sizes
  // cannot count on the clamp. The last value, 0.5, is scaled by 450 to 225.
  r.f32(168, 0.0F).f32(172, 1e9F).f32(176, std::numeric_limits<float>::quiet_NaN()).f32(180, 0.5F);
  const PsysEmitter e = applied(r);
  // About 1/30, which turns per-second values into per-step ones: a speed of 3 becomes about 0.1.
  // It is given as bits because the comparisons below are exact.
  const float per_step = bits_float(0x3D08'8889U);
  EXPECT_EQ(e.rate[1], 30.0F * per_step);
  EXPECT_EQ(e.rate[3], 90.0F * per_step);
  EXPECT_EQ(e.jitter, 0.5F);
  EXPECT_EQ(e.gravity, bits_float(0xBD11'A2B4U));
  EXPECT_EQ(e.speed, 3.0F * per_step);
  EXPECT_EQ(e.direction, (Vec3{1.0F, 2.0F, 3.0F}));
  EXPECT_EQ(e.box, (Vec3{4.0F, 5.0F, 6.0F}));
  EXPECT_EQ(e.size[0], 1.0F);
  EXPECT_EQ(e.size[1], 100000.0F);
  EXPECT_TRUE(std::isnan(e.size[2]));
  EXPECT_EQ(e.size[3], 225.0F);
}

// Converting a byte may round up by at most one float step, never down. A result just under 3
// would become 2 when truncated to an integer, whereas 3.0000002 still gives 3.
TEST(PsysParse, ColourBytesNeverComeOutBelowTheirValue) {
  for (int byte = 0; byte < 256; ++byte) {
    Record r;
    r.present(16).present(17);
    r.bytes[152] = static_cast<std::uint8_t>(byte);
    r.bytes[155] = static_cast<std::uint8_t>(byte);
    const PsysEmitter e = applied(r);
    const auto value = static_cast<float>(byte);
    EXPECT_GE(e.red[0], value) << byte;
    EXPECT_LE(e.red[0], std::nextafter(value, 1000.0F)) << byte;
    EXPECT_EQ(e.alpha[0], e.red[0]);
  }
  Record r;
  r.present(16);
  r.bytes[152] = 3;
  r.bytes[153] = 255;
  EXPECT_EQ(applied(r).red[0], 3.0000002F);
  EXPECT_EQ(applied(r).green[0], 255.0F);
}

TEST(PsysParse, TextureNameEndsAtItsFirstNul) {
  Record r;
  r.present(14);
  std::memcpy(&r.bytes[64], "SPARK\0XY", 8);
  EXPECT_EQ(applied(r).texture, "SPARK");
  std::memset(&r.bytes[64], 'A', 32);
  // 0xFF cannot occur in UTF-8, so it is replaced by the three bytes of U+FFFD. With no NUL in the
  // field, all 32 bytes belong to the name.
  r.bytes[64] = 0xFF;
  EXPECT_EQ(applied(r).texture, "\xEF\xBF\xBD" + std::string(31, 'A'));
}

TEST(PsysParse, FlagValuesApplyUnderTheirMask) {
  // Mask bits do not line up one to one with value bits: gravity's value bit 3 takes effect
  // although mask bit 3 is clear.
  Record r;
  // Values: per-update, burst, client bit 5, render bits 23 and 7, gravity.
  r.u32(8, (1U << 0) | (1U << 1) | (1U << 6) | (1U << 7) | (1U << 11) | (1U << 3));
  // Mask: all but the render bit 7 source (11) and the client bit 5 source (6).
  r.u32(12, (1U << 0) | (1U << 1) | (1U << 2) | (1U << 5) | (1U << 7) | (1U << 8));
  // Built by hand instead of through applied, because the emitter needs a render flag set
  // beforehand to show that parsing clears it.
  PsysEmitter e = psys::new_emitter(0);
  e.render_flags = 1U << 30;  // cleared by the mask's bit 8
  ASSERT_TRUE(psys::parse_record(e, r.bytes, {}, std::nullopt, false).has_value());
  EXPECT_EQ(e.emitter_flags, kEmitterPerUpdatePositions | kEmitterPerUpdateVelocities | kEmitterBurst);
  EXPECT_EQ(e.render_flags, 1U << 23);
  EXPECT_EQ(e.gravity, bits_float(0xBD11'A2B4U));

  // A record's own gravity is kept.
  r.present(11).f32(140, 2.0F);
  EXPECT_EQ(applied(r).gravity, 2.0F * bits_float(0xBD11'A2B4U));
}

TEST(PsysParse, FamilyBaseRecordAppliesFirst) {
  Record other;
  other.key(3).present(13).f32(148, 300.0F);
  Record base;
  base.key(7).present(13).present(11).present(7);
  base.f32(148, 30.0F).f32(140, 1.0F).f32(96, 1.0F);
  Record own;
  own.key(7).present(13).f32(148, 60.0F);
  const float per_step = bits_float(0x3D08'8889U);

  // The lookup skips key 3 and stops at base; own, later in the table with the same key, is not
  // the base. The base sets speed to 30 per second and own then overwrites it with 60.
  auto e = psys::parse_effect(0, own.bytes, table_of({&other, &base, &own}), std::nullopt, false);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->speed, 60.0F * per_step);                    // own field wins
  EXPECT_EQ(e->gravity, bits_float(0xBD11'A2B4U));           // from the base
  EXPECT_EQ(e->direction, (Vec3{0.0F, 1.0F, 0.0F}));         // own application without bit 7

  // The table ends at key 0xFFFF; an empty table applies no base.
  Record end;
  end.key(0xFFFF);
  // The end record stands before base, so base is not reached and gravity stays 0.
  e = psys::parse_effect(0, own.bytes, table_of({&other, &end, &base}), std::nullopt, false);
  EXPECT_EQ(e->gravity, 0.0F);
  e = psys::parse_effect(0, own.bytes, {}, std::nullopt, false);
  EXPECT_EQ(e->speed, 60.0F * per_step);

  // A record that is first of its own family applies twice: the direction
  // comes from the argument in the second application.
  Record self;
  self.key(9).present(6).f32(56, 90.0F);
  e = psys::parse_effect(0, self.bytes, table_of({&self}), Vec3{1.0F, 0.0F, 0.0F}, false);
  EXPECT_EQ(e->direction, (Vec3{1.0F, 0.0F, 0.0F}));
}

}  // namespace
}  // namespace zef::core
