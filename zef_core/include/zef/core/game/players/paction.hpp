// Player actions: which motion a player takes next.
//
// A motion code names what a player's body is doing (standing, a swing, a
// throw, a hit reaction, riding a partner). Each tick the motion step's
// `pmotion::request_motion` (pmotion.hpp) turns the tick's request kind into
// a requested code (byte 484), and `paction::do_player_action` decides from
// the current code (byte 480) and the requested one which code the player
// takes, starts its clip and, on a change, records what the change means:
// the attack requests that `pmotion::player_attacks` carries out, the guard
// bits, the combo counter, the motion group and the movement factors.
//
// `decide_action` is the pure half (the transition table and its
// refinements); `do_player_action` adds the clip and the bookkeeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// Player record fields of the actions.
namespace action_field {
inline constexpr std::size_t kLastStarted = 164;     // i16: the sequence last started
inline constexpr std::size_t kChannelMark = 166;     // u8: nonzero becomes 2 after the clip call
inline constexpr std::size_t kChannelCalls = 167;    // u8: bit 0x2 on every call
inline constexpr std::size_t kKeep = 200;            // u8
inline constexpr std::size_t kChannelFlag = 202;     // u8
inline constexpr std::size_t kArmour = 284;          // f32
inline constexpr std::size_t kFinisher = 2012;       // i32: 1 after codes 33, 37, 60
inline constexpr std::size_t kHeld = 2252;           // u32: attack buttons held
inline constexpr std::size_t kPresses = 2256;        // u32: presses since the swing began
inline constexpr std::size_t kSwingTime = 2260;      // f32: clock at the last swing start
inline constexpr std::size_t kAttackRequest = 2264;  // u32
inline constexpr std::size_t kCombo = 2272;          // i32
inline constexpr std::size_t kMagicState = 2350;     // i16
inline constexpr std::size_t kPotionWord = 2352;     // i32: cleared by code 117
inline constexpr std::size_t kSecondSpeed = 2416;    // f32
}  // namespace action_field

// The attack-request word (player byte 2264): set by the actions when the
// motion code changes, consumed once per tick by the attacks.
namespace attack_request {
inline constexpr std::uint32_t kSwing = 0x1;
inline constexpr std::uint32_t kHit = 0x2;
inline constexpr std::uint32_t kDoubleHit = 0x4;
inline constexpr std::uint32_t kLowHit = 0x8;  // short enemies take flag 0x20
inline constexpr std::uint32_t kTripleHit = 0x10;
inline constexpr std::uint32_t kTripleHits = 0xF0;  // 0x20-0x80 count as 0x10
inline constexpr std::uint32_t kMelee = 0xFF;
inline constexpr std::uint32_t kThrow = 0x100;
inline constexpr std::uint32_t kPowerThrow = 0x800;
inline constexpr std::uint32_t kDoubleThrow = 0x1000;
inline constexpr std::uint32_t kSpreadThrowA = 0x2000;
inline constexpr std::uint32_t kSpreadThrowB = 0x4000;
inline constexpr std::uint32_t kSpreadThrows = 0x6000;
inline constexpr std::uint32_t kThrows = 0xFF00;
inline constexpr std::uint32_t kSummon = 0x10000;
inline constexpr std::uint32_t kPotion = 0x20000;
inline constexpr std::uint32_t kStrongPotion = 0x40000;
inline constexpr std::uint32_t kPotions = 0x60000;
inline constexpr std::uint32_t kPowerMagic = 0x1000000;
inline constexpr std::uint32_t kGreatMagic = 0x2000000;
inline constexpr std::uint32_t kFollowUp = 0x10000000;
inline constexpr std::uint32_t kTurboSwing = 0x20000000;
}  // namespace attack_request

namespace paction {

// The motion group 0..12 of a motion code; groups above 10 cannot be hit.
std::int32_t motion_group(std::int32_t code);

// What the transition table chose.
struct ActionChoice {
  std::int32_t next = 0;  // N
  std::int32_t mode = 0;  // the clip's play mode
  std::int32_t start_frame = 0;
  float blend = 0.0F;
  bool keep = false;
  bool finisher = false;
  std::optional<bool> event;  // the carried player's motion event and its flag
  bool operator==(const ActionChoice&) const = default;
};

// The next code of a combo swing X: `a`, or `b` when X equals `c`; a
// second-attack press with a combo counter leads to the finisher.
std::int32_t combo_step(const Game& game, std::size_t row, std::int32_t a, std::int32_t b,
                        std::int32_t c);

// Byte 1720 nonzero, class kind not 3 and kind & 3 not 2.
bool is_carried(const Game& game, std::size_t row);

// Steps 1-6 of the action: the next code, the clip's mode, start frame and
// blend; a numeric-domain error when the start frame cannot be formed.
std::expected<ActionChoice, std::string> decide_action(const Game& game, std::size_t row);

// One action step of player `row`.
StepError do_player_action(Game& game, std::size_t row);

}  // namespace paction

}  // namespace zef::core
