#include "zef/client/hd/census_names.hpp"

#include <cstring>

#include <gtest/gtest.h>

namespace zef::client::hd::census {
namespace {

std::vector<std::uint8_t> effect_record(std::string_view text) {
  // The filler is the letter 'A', not zero, so text without a NUL runs on to the 32-byte limit and
  // shows where reading stops.
  std::vector<std::uint8_t> record(kEffectInfoSize, 0x41);
  std::memcpy(record.data(), text.data(), std::min(text.size(), record.size()));
  return record;
}

TEST(EffectName, FirstThirtyTwoBytes) {
  EXPECT_EQ(effect_name(effect_record(std::string("boom\0x", 6))), "BOOM");
  EXPECT_EQ(effect_name(effect_record("")), std::string(32, 'A'));
  // The stray 0xFF becomes the replacement character and the sharp s becomes SS. The limit counts
  // input bytes: 8 are given, so 24 fillers follow.
  EXPECT_EQ(effect_name(effect_record("\xFFgr\xC3\xB6\xC3\x9F" "e")),
            "\xEF\xBF\xBDGR\xC3\x96SSE" + std::string(24, 'A'));
  EXPECT_FALSE(effect_name(effect_record(std::string("\0boom", 5))));
}

// A particle-system record: the version word, then the given fields.
std::vector<std::uint8_t> psys_record() {
  std::vector<std::uint8_t> record(core::kPsysRecordSize, 0);
  record[1] = 0x01;
  return record;
}

TEST(ParticleTextureName, OwnTextureOrStandIns) {
  auto plain = psys_record();
  EXPECT_EQ(particle_texture_name(plain, {}, std::nullopt, false), "PARTICLE2_A");

  auto extra = psys_record();
  extra[8] = 1U << 7;   // render bit 23 ...
  extra[12] = 1U << 7;  // ... under its mask bit
  EXPECT_EQ(particle_texture_name(extra, {}, std::nullopt, true), "PARTICLE2_XP");

  auto named = extra;
  named[16] = 0;
  named[17] = 1U << 6;  // present bit 14: the texture name at 64
  std::memcpy(&named[64], "spark", 5);
  EXPECT_EQ(particle_texture_name(named, {}, core::Vec3{1, 2, 3}, false), "SPARK");

  EXPECT_FALSE(particle_texture_name(std::vector<std::uint8_t>(10, 0), {}, std::nullopt, false));
}

}  // namespace
}  // namespace zef::client::hd::census
