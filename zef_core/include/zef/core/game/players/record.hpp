// The player record: one player as the console's 11,008-byte structure.
//
// `player_field` names the byte offsets that more than one players routine
// reads; a field used by one routine alone is named beside it. The record
// holds two copies of the player's profile: the working copy that play
// changes and the snapshot taken at profile load and level start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zef/core/game/state/record.hpp"

namespace zef::core {

// One player: the console player structure.
using PlayerRecord = FixedRecord<11008>;

// Byte offsets of the player record.
namespace player_field {
inline constexpr std::size_t kNumber = 0;         // i32: player number, equal to the row
inline constexpr std::size_t kColourSlot = 4;     // i32: 0 yellow, 1 blue, 2 red, 3 green
inline constexpr std::size_t kClassKind = 8;      // i32: 0..7
inline constexpr std::size_t kCurrentLevel = 12;  // i32: character index n of the profile blocks
inline constexpr std::size_t kCharacter = 12;     // i32: the same word
inline constexpr std::size_t kMatrix = 32;        // f32 x16: world matrix, row-major
inline constexpr std::size_t kForward = 64;       // f32 x3: the third rotation row
inline constexpr std::size_t kTranslation = 80;   // f32 x3: matrix translation (position)
inline constexpr std::size_t kPosition = 96;      // f32 x3: second world point
inline constexpr std::size_t kCentre = 112;       // f32 x3: collision centre in the world
inline constexpr std::size_t kQuitRequest = 128;  // u8
inline constexpr std::size_t kPointFlags = 132;   // i32: how the derived points are placed
inline constexpr std::size_t kChannel = 162;      // 42 bytes: the animation channel
inline constexpr std::size_t kChannelSequence = 162;   // u16
inline constexpr std::size_t kChannelTime = 172;       // f32: time in the current motion
inline constexpr std::size_t kChannelSpeed = 188;      // f32
inline constexpr std::size_t kCameraTime = 180;        // f32: time under the trigger camera
inline constexpr std::size_t kAngles = 216;            // f32 x3: pitch, yaw, roll
inline constexpr std::size_t kPreviousPosition = 228;  // f32 x3: copied before the players move
inline constexpr std::size_t kSavedPosition = 240;     // f32 x3
inline constexpr std::size_t kPlayState = 252;         // i32: 0 absent, 1 in play, 2-5, 8, 11
inline constexpr std::size_t kPreviousState = 256;     // i32: play state at the last update's start
inline constexpr std::size_t kVariant = 260;           // i32: kSpecialVariant marks the special one
inline constexpr std::size_t kStats = 264;             // f32 x4: strength, armour, magic, speed
inline constexpr std::size_t kDerived = 280;           // f32 x6: derived from the four stats
inline constexpr std::size_t kSpeed = 292;             // f32: walking speed
inline constexpr std::size_t kResistance = 308;        // u32
inline constexpr std::size_t kResistanceByte2 = 310;   // u8
inline constexpr std::size_t kFlags = 312;             // u32: bit 3 stops time, bit 9 slows enemies
inline constexpr std::size_t kInventory = 324;         // 8 slots of 16 bytes
inline constexpr std::size_t kInventorySize = 128;
inline constexpr std::size_t kAfterInventory = 452;       // i32
inline constexpr std::size_t kDamageSoundCooldown = 456;  // i16
inline constexpr std::size_t kExitCountdown = 458;        // i16
inline constexpr std::size_t kPanelDelay = 460;           // i16
inline constexpr std::size_t kHeartbeatCountdown = 462;   // i16
inline constexpr std::size_t kStartDisplay = 464;         // i16
inline constexpr std::size_t kTeamCountdown = 466;        // i16
inline constexpr std::size_t kBounceCooldown = 468;       // i16
inline constexpr std::size_t kGuardCooldown = 470;        // i16
inline constexpr std::size_t kIdleCount = 472;            // i16
inline constexpr std::size_t kIdleCount2 = 474;           // i16
inline constexpr std::size_t kRequestCode = 476;          // i32: 1 = stand
inline constexpr std::size_t kMotion = 480;               // i32: current motion code
inline constexpr std::size_t kRequestedMotion = 484;      // i32
inline constexpr std::size_t kMotionTable = 488;       // i32 per 8 bytes: sequence of motion code k
inline constexpr std::size_t kPartner = 1680;          // i32: team partner row + 1
inline constexpr std::size_t kWantedPartner = 1684;    // i32
inline constexpr std::size_t kModelTag = 1688;         // 8 bytes: class and colour tag, "WAR_YEL"
inline constexpr std::size_t kAttachNode = 1716;       // i32: rig node + 1
inline constexpr std::size_t kPresence = 1720;         // i32
inline constexpr std::size_t kFollowUp = 1824;         // i32
inline constexpr std::size_t kSkinBlock = 1972;        // 24 bytes
inline constexpr std::size_t kGlow = 2004;             // f32
inline constexpr std::size_t kTurbo = 2048;            // f32
inline constexpr std::size_t kExitWord = 2056;         // i32: world code asked for, < 0 none
inline constexpr std::size_t kQuestItem = 2060;        // i32: legend state
inline constexpr std::size_t kLocalPoint = 2064;       // f32 x3
inline constexpr std::size_t kLocalCentre = 2076;      // f32 x3
inline constexpr std::size_t kReach = 2088;            // f32: collision radius
inline constexpr std::size_t kReach2 = 2092;           // f32: collision height
inline constexpr std::size_t kPush = 2096;             // f32 x3: push velocity of this tick
inline constexpr std::size_t kPendingPush = 2108;      // f32 x3
inline constexpr std::size_t kKnockBack = 2120;        // f32 x3
inline constexpr std::size_t kPrevious = 2132;         // f32 x3: position before the move
inline constexpr std::size_t kFacingYaw = 2156;        // f32
inline constexpr std::size_t kTouched = 2176;          // i32: item touched + 1
inline constexpr std::size_t kTouchedExit = 2180;      // i32: touched item of kind 9 or 11 + 1
inline constexpr std::size_t kPickUp = 2184;           // i32: item to pick up + 1
inline constexpr std::size_t kFloorHeight = 2188;      // f32
inline constexpr std::size_t kFloorAttributes = 2200;  // u32
inline constexpr std::size_t kFloorObject = 2204;      // i32: floor object + 1
inline constexpr std::size_t kHitFlags = 2220;         // u32
inline constexpr std::size_t kMotionGroup = 2248;      // i32
inline constexpr std::size_t kCountdown2292 = 2292;    // i32: counted down by one per update
inline constexpr std::size_t kDyingRepeats = 2296;     // i32
inline constexpr std::size_t kStreakCount = 2316;      // i32
inline constexpr std::size_t kStreakTime = 2320;       // f32
inline constexpr std::size_t kExitWait = 2344;         // i16
inline constexpr std::size_t kSkinActive = 2354;       // u16
inline constexpr std::size_t kLatch = 2366;            // u16
inline constexpr std::size_t kMotionBits = 2364;       // u16
inline constexpr std::size_t kCycleCounter = 2376;     // i32
inline constexpr std::size_t kCyclePeriod = 2380;      // i32
inline constexpr std::size_t kMilestones = 2384;       // i32 x5: newest first, -1 none
inline constexpr std::size_t kWorkingProfile = 2460;  // the working ProfileRecord copy, 4,212 bytes
inline constexpr std::size_t kProgress = 3308;        // class progress: working profile + 848
inline constexpr std::size_t kProgressSize = 180;
inline constexpr std::size_t kWorldBits = 6188;        // 14 bytes per level v
inline constexpr std::size_t kHealth = 6672;           // f32
inline constexpr std::size_t kKeys = 6676;             // i32
inline constexpr std::size_t kPotions = 6680;          // i32
inline constexpr std::size_t kExperience = 6684;       // i32
inline constexpr std::size_t kGold = 6688;             // i32
inline constexpr std::size_t kFirstFlags = 6692;       // u16
inline constexpr std::size_t kProgressFlags = 6694;    // u16
inline constexpr std::size_t kSnapshotProfile = 6696;  // the snapshot ProfileRecord copy
inline constexpr std::size_t kPotionSlots = 10908;     // i32 x8, the first of nine select words
inline constexpr std::size_t kLevel = 10944;           // i32: experience level 1..99
inline constexpr std::size_t kJoined = 10948;          // i32
inline constexpr std::size_t kLeftLevel = 10964;       // i32
inline constexpr std::size_t kJoined2 = 10968;         // i32
inline constexpr std::size_t kSaveSlot = 10996;        // i32: -1 none

// Per-character blocks of the working copy, 16 characters.
inline constexpr std::size_t kCharacters = 16;
inline constexpr std::size_t kFramesPlayed = 2884;  // f32 + 28 n
inline constexpr std::size_t kStatsBlockSize = 28;
inline constexpr std::size_t kPotionSlotCount = 8;

// The variant word of the special character (with class 2).
inline constexpr std::int32_t kSpecialVariant = 0x2A6C00;
}  // namespace player_field

// Bits of the motion state word.
namespace motion_bit {
inline constexpr std::uint16_t kReattach = 0x1;
inline constexpr std::uint16_t kPushValid = 0x4;
inline constexpr std::uint16_t kPushValidBefore = 0x8;
inline constexpr std::uint16_t kAttached = 0x20;
inline constexpr std::uint16_t kStartPose = 0x1000;
}  // namespace motion_bit

namespace players {

// Refuses a start-state player record whose character index, team partner
// word or potion count lies outside the tables the players code indexes with
// it: "character index above 15", "partner word above 4", "potion count
// above 8", each after "player <row> ".
std::optional<std::string> check_start_record(const PlayerRecord& record, std::size_t row);

}  // namespace players

}  // namespace zef::core
