/*
 * Extracts a few float fields from a PDAT block while keeping the whole block as raw bytes, and
 * separately decides whether a party has made no progress yet. Each numeric field passes through
 * one little-endian reader that relies on the size check made first.
 */
#include "zef/core/class_data.hpp"

#include <bit>
#include <cstring>

#include "zef/core/game/hud/hud.hpp"

namespace zef::core::save {
namespace {

constexpr std::size_t kPowerupTime = 0x58;
constexpr std::size_t kMissileOrigin5c = 0x5c;
constexpr std::size_t kMissileOrigin158 = 0x158;

// Assembling the bytes by shifts makes the result independent of host byte order and alignment: 00
// 00 80 3F gives 1.0.
float f32_at(std::span<const std::uint8_t> block, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{block[at + i]} << (8 * i);
  return std::bit_cast<float>(bits);
}

Vec3 vec3_at(std::span<const std::uint8_t> block, std::size_t at) {
  return {f32_at(block, at), f32_at(block, at + 4), f32_at(block, at + 8)};
}

}  // namespace

std::expected<ClassData, std::string> parse_pdat(std::span<const std::uint8_t> block) {
  if (block.size() < kPdatReadEnd) return std::unexpected("PDAT shorter than its read fields");
  ClassData data;
  data.raw_hex.assign(block.begin(), block.end());
  data.powerup_time_58 = f32_at(block, kPowerupTime);
  data.missile_origin_5c = vec3_at(block, kMissileOrigin5c);
  data.missile_origin_158 = vec3_at(block, kMissileOrigin158);
  return data;
}

// Players whose play state is 0 are skipped, so a party without active players is fresh when the
// flag word is 0. One class block with a positive first word ends that.
bool party_is_fresh(std::int32_t flag_word, std::span<const PlayerRecord> players) {
  if (flag_word != 0) return false;
  for (const PlayerRecord& player : players) {
    if (player.i32_at(player_field::kPlayState) == 0) continue;
    for (std::size_t k = 0; k < profile::kClasses; ++k) {
      const std::size_t at =
          player_field::kWorkingProfile + profile::kClassBlocks + profile::kClassBlockSize * k;
      if (player.i32_at(at) > 0) return false;
    }
  }
  return true;
}

}  // namespace zef::core::save
