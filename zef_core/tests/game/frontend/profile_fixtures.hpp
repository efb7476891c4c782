// Record builders of the profile tests: PDAT records, the class tables and
// player records with a working profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/players.hpp"

namespace zef::core::profile::test {

namespace pf = player_field;

// Stat bases 10, 30, 40, 20 (strength, armour, magic, speed) with caps ten
// times as high; PDAT f32 72 = 6.0 and recognisable words at 76, 80 and 84.
inline ByteRecord pdat_record(std::size_t size = 0x180) {
  ByteRecord r(0x180);
  r.set_f32(kPdatStrengthBase, 10.0F);
  r.set_f32(kPdatStrengthBase + 4, 100.0F);
  r.set_f32(kPdatSpeedBase, 20.0F);
  r.set_f32(kPdatSpeedBase + 4, 200.0F);
  r.set_f32(kPdatArmourBase, 30.0F);
  r.set_f32(kPdatArmourBase + 4, 300.0F);
  r.set_f32(kPdatMagicBase, 40.0F);
  r.set_f32(kPdatMagicBase + 4, 400.0F);
  r.set_f32(kPdatReach2, 6.0F);
  r.set_u32(kPdatReach, 0x7676'7676U);
  r.set_u32(kPdatLocalPointY, 0x8080'8080U);
  r.set_u32(kPdatLocalCentreY, 0x8484'8484U);
  return ByteRecord(r.range(0, size));
}

// One PDAT record for each of the 16 classes.
inline std::vector<ByteRecord> pdat_table() {
  return std::vector<ByteRecord>(16, pdat_record());
}

// Every range 0..1000, so a derived value is about its stat.
inline PlayerClassTables class_tables() {
  PlayerClassTables t;
  t.ranges.fill({0.0F, 1000.0F});
  return t;
}

inline std::size_t block(std::int32_t n, std::size_t profile = pf::kWorkingProfile) {
  return profile + kClassBlocks + kClassBlockSize * static_cast<std::size_t>(n);
}
inline std::size_t progress(std::int32_t n, std::size_t profile = pf::kWorkingProfile) {
  return profile + kProgress + kProgressSize * static_cast<std::size_t>(n);
}

// A 4,212-byte region: class k with its block and gold set, colour 1.
inline std::vector<std::uint8_t> region(std::uint16_t k, std::int32_t experience = 3360,
                                        float health = 700.0F, std::int32_t gold = 1234) {
  ProfileRecord r;
  r.set_u16(kClass, k);
  r.set_u8(kColour, 1);
  if (k < kClasses) {
    r.set_i32(kClassBlocks + kClassBlockSize * k + kBlockExperience, experience);
    r.set_f32(kClassBlocks + kClassBlockSize * k + kBlockHealth, health);
    r.set_i32(kProgress + kProgressSize * k + kProgressGold, gold);
  }
  const auto bytes = r.bytes();
  return {bytes.begin(), bytes.end()};
}

// The working profile of a record as a region.
inline std::vector<std::uint8_t> working(const PlayerRecord& r,
                                         std::size_t at = pf::kWorkingProfile) {
  const auto bytes = r.range(at, ProfileRecord::kSize);
  return {bytes.begin(), bytes.end()};
}

}  // namespace zef::core::profile::test
