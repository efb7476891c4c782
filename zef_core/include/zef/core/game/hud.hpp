// Front end and HUD logic: the HUD state with its sprite slots and text
// requests, the pickup notices, and the summary of a saved character.
//
// `HudState` and `FrontEndBlock` are this subsystem's part of the Game. The
// game logic never draws: it edits HudItem quads and text requests, and the
// client collects and draws them after the tick.
//
// `profile::summarize` is built, and the rest of the profile module in
// frontend/; the other operations are stand-ins (src/game/standins/hud.cpp)
// until the HUD module is built. Only the fields that level setup and the
// tick touch are declared so far.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/record.hpp"
#include "zef/core/game/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

// A reference to one frame of one registered HUD image.
struct SpriteRef {
  std::uint16_t valid = 0;
  std::uint16_t image = 0;
  std::uint16_t frame = 0;
  bool operator==(const SpriteRef&) const = default;
};

// One screen quad of the HUD.
struct HudItem {
  std::uint32_t flags = 0;
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
  float u0 = 0.0F;
  float u1 = 1.0F;
  float v0 = 0.0F;
  float v1 = 1.0F;
  std::array<std::array<std::uint8_t, 4>, 4> colours{};  // RGBA per corner
  float depth = 1.0F;
  SpriteRef sprite;
  bool operator==(const HudItem&) const = default;
};

// One text request of the tick.
struct TextItem {
  std::string text;
  bool operator==(const TextItem&) const = default;
};

// One of the 24 pickup notices.
struct PickupNotice {
  std::optional<std::size_t> plate;
  std::optional<std::size_t> icon;
  std::uint64_t player = 0;
  std::int32_t state = 0;  // 0 free
  std::int32_t item_class = 0;
  std::int32_t value = 0;
  std::int32_t hold = 0;
  bool operator==(const PickupNotice&) const = default;
};

inline constexpr std::size_t kPickupNotices = 24;

// The HUD tables of the console executable; their contents come with the HUD module.
struct HudTables {
  bool operator==(const HudTables&) const = default;
};

// The HUD's message box: its item slot and countdowns.
struct MessageBox {
  std::uint8_t active = 0;
  std::uint8_t active2 = 0;  // cleared with the active byte
  std::optional<std::size_t> item;
  std::int32_t display = 0;  // frames the box stays up
  std::int32_t second = 0;   // a second countdown, held while paused
  std::int32_t hide = 0;     // not 0: the HUD is hidden
  bool operator==(const MessageBox&) const = default;
};

// Set in a HudItem's flags while it is not drawn.
inline constexpr std::uint32_t kHudItemHidden = 0x10;

struct HudState {
  std::vector<std::optional<HudItem>> items;   // slot table
  std::vector<HudItem> overlay;                // per-tick draw list
  std::vector<TextItem> texts;                 // per-tick text list
  std::optional<std::size_t> transition_item;  // the backdrop's slot
  std::optional<HudTables> tables;
  std::optional<std::vector<std::string>> names;
  std::vector<PickupNotice> notices;
  MessageBox message_box;
  bool operator==(const HudState&) const = default;
};

// The front end's state within the Game; its fields come with the front-end
// module. Level setup fills the item byte and sets the level float from it
// (0.0 when the byte is set, else -1.0).
struct FrontEndBlock {
  std::uint8_t item_byte = 0;
  float item_level = 0.0F;
  bool operator==(const FrontEndBlock&) const = default;
};

// A saved character of the console game.
using ProfileRecord = FixedRecord<4212>;

// What the save store and the client show of a saved character.
struct ProfileSummary {
  std::string name;
  std::int32_t level = 0;
  std::int32_t gold = 0;
  std::uint16_t class_id = 0;
  std::uint16_t total_level = 0;
  std::uint8_t colour = 0;
  bool operator==(const ProfileSummary&) const = default;
};

namespace hud {

std::expected<HudTables, SetupError> read_hud_tables(const formats::ElfFile& exe);

// The empty HUD state around the tables.
HudState new_hud(HudTables tables);

// Shows the persistent backdrop slot of the transition screen.
void transition_backdrop(HudState& hud, bool raised);

}  // namespace hud

namespace profile {

// Byte offsets of the profile record.
inline constexpr std::size_t kName = 0;  // 8 bytes
inline constexpr std::size_t kNameLength = 8;
inline constexpr std::size_t kClass = 8;         // u16, below 16 in a valid record
inline constexpr std::size_t kColour = 10;       // u8
inline constexpr std::size_t kSaveState = 11;    // u8: 255 fresh, 1 loaded, 0 level started
inline constexpr std::size_t kTotalLevel = 14;   // u16
inline constexpr std::size_t kClassBlocks = 16;  // 24 bytes per class; i32 experience first
inline constexpr std::size_t kClassBlockSize = 24;
inline constexpr std::size_t kProgress = 848;  // 180 bytes per class
inline constexpr std::size_t kProgressSize = 180;
inline constexpr std::size_t kProgressGold = 48;  // i32 within a progress record
inline constexpr std::size_t kOptions = 3952;     // four bytes: the player's control options
inline constexpr std::size_t kOptionTail = 3956;  // 256 bytes after the options
inline constexpr std::uint16_t kClasses = 16;

// Within a class block.
inline constexpr std::size_t kBlockExperience = 0;  // i32
inline constexpr std::size_t kBlockHealth = 4;      // f32; 0.0: the class was never played
inline constexpr std::size_t kBlockBonuses = 8;     // f32 x4: strength, armour, magic, speed

// Within a class progress record.
inline constexpr std::size_t kProgressPotions = 0;          // i16
inline constexpr std::size_t kProgressKeys = 2;             // i16
inline constexpr std::size_t kProgressFirstFlags = 4;       // u16, merged with OR
inline constexpr std::size_t kProgressFlags = 6;            // u16, merged with OR
inline constexpr std::size_t kProgressAfterInventory = 10;  // i16: the player's word after it
inline constexpr std::size_t kProgressInventory = 52;       // the player's 128 inventory bytes

// The summary of a saved character, or nothing when `bytes` is not a valid
// profile record (exactly 4,212 bytes with a class below 16).
std::optional<ProfileSummary> summarize(std::span<const std::uint8_t> bytes);

}  // namespace profile

}  // namespace zef::core
