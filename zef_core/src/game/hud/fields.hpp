// Player record words that the HUD reads and writes, and small readers of
// the HUD tables that give 0 or the empty name past a table's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/core/game/players/record.hpp"

namespace zef::core::hud::field {

inline constexpr std::size_t kColour = 4;            // u32: colour index
inline constexpr std::size_t kCharacter = 12;        // u32: character index
inline constexpr std::size_t kCharacter2 = 16;       // u32: character shown while joining
inline constexpr std::size_t kPlayState = 252;       // i32
inline constexpr std::size_t kFlags = 312;           // u32: bit 0x400 tested by the help text
inline constexpr std::size_t kMeterTarget = 2048;    // f32, 0..100
inline constexpr std::size_t kMeterValue = 2052;     // f32: the value shown
inline constexpr std::size_t kQuestItem = 2060;      // i32: not 0 while carrying it
inline constexpr std::size_t kCounterCode = 2304;    // i32: item of the pick-up counter
inline constexpr std::size_t kCounterTime = 2308;    // f32: seconds left
inline constexpr std::size_t kCounterCoins = 2312;   // i32
inline constexpr std::size_t kRefresh = 2366;        // u16: bit 0 contents, bit 1 key icons
inline constexpr std::size_t kPanelState = 2428;     // i32
inline constexpr std::size_t kName = 2460;           // 32 bytes, zero-ended
inline constexpr std::size_t kKeyBits = 3312;        // u16 + 180 per character
inline constexpr std::size_t kGargCounts = 3332;     // i16 per item + 180 per character
inline constexpr std::size_t kCrystalCounts = 3338;  // i16 per crystal + 180 per character
inline constexpr std::size_t kCharacterStride = 180;
inline constexpr std::size_t kSeen = 6416;          // one byte per help message
inline constexpr std::size_t kHealth = 6672;        // f32
inline constexpr std::size_t kKeys = 6676;          // i32
inline constexpr std::size_t kPotions = 6680;       // i32
inline constexpr std::size_t kCoins = 6688;         // i32
inline constexpr std::size_t kRuneBits = 6694;      // u16
inline constexpr std::size_t kPotionKinds = 10908;  // i32 per carried potion
inline constexpr std::size_t kLevel = 10944;        // i32
inline constexpr std::size_t kJoinStep = 10964;     // i32
inline constexpr std::size_t kFlashState = 10972;   // i32: 0 none, 1 stage change, 2 full
inline constexpr std::size_t kFlashTimer = 10976;   // i32

}  // namespace zef::core::hud::field

namespace zef::core::hud::detail {

inline std::uint32_t word_at(const std::vector<std::uint32_t>& table, std::uint64_t i) {
  return i < table.size() ? table[i] : 0;
}

inline std::string name_at(const std::vector<std::string>& table, std::uint64_t i) {
  return i < table.size() ? table[i] : std::string();
}

// A u16 of a per-character block, 0 when the character's block lies outside the record.
inline std::uint16_t u16_in_record(const PlayerRecord& p, std::uint64_t offset) {
  return offset + 2 <= p.size() ? p.u16_at(offset) : 0;
}

}  // namespace zef::core::hud::detail
