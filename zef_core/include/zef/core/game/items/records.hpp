// Item definitions and instances: the named byte positions of the 80-byte
// ItemDef and the 272-byte ItemInstance, slot allocation, run-time creation,
// the definition lookups and the random-item counter's picks.
//
// A slot whose status word is -1 is free; slots are never removed from the
// instance table, and `alloc_instance` reuses free ones from `free_hint` up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zef/base/fault.hpp"
#include "zef/core/game/items/items.hpp"

namespace zef::core {

// ItemDef byte positions.
namespace def_field {
inline constexpr std::size_t kKind = 0;          // i32, -1 = random definition
inline constexpr std::size_t kSubtype = 4;       // i32; random: the number of alternatives
inline constexpr std::size_t kAlternatives = 8;  // i16 x up to 36 (random definitions)
inline constexpr std::size_t kMaxAlternatives = 36;
inline constexpr std::size_t kPlacement = 10;  // u8, bit 0: not placed on the floor
inline constexpr std::size_t kRadius = 12;     // f32
inline constexpr std::size_t kHeight = 16;     // f32
inline constexpr std::size_t kCentre = 28;     // f32 x3: collision centre offset
inline constexpr std::size_t kName = 40;       // 20 bytes, NUL-padded
inline constexpr std::size_t kNameSize = 20;
inline constexpr std::size_t kGeneratorWord = 40;  // i32 (generators in worlds 5 and 6)
inline constexpr std::size_t kPickupWord = 60;     // i32
inline constexpr std::size_t kValue = 64;          // i16
inline constexpr std::size_t kDamageFlags = 66;    // u8
inline constexpr std::size_t kHitPoints = 68;      // u16
inline constexpr std::size_t kStatus = 70;         // u16: the instance's first status word
inline constexpr std::size_t kTimer = 72;          // i16
inline constexpr std::size_t kDuration = 74;       // i16, seconds
}  // namespace def_field

// Item kinds (ItemDef i32 at 0).
namespace item_kind {
inline constexpr std::int32_t kRandom = -1;
inline constexpr std::int32_t kPickup = 1;
inline constexpr std::int32_t kContainer = 2;
inline constexpr std::int32_t kGenerator = 3;
inline constexpr std::int32_t kPost = 4;
inline constexpr std::int32_t kTrigger = 5;
inline constexpr std::int32_t kDoor = 7;
inline constexpr std::int32_t kHazard = 8;
inline constexpr std::int32_t kExitGate = 9;
inline constexpr std::int32_t kDebris = 10;
inline constexpr std::int32_t kPaired = 11;
inline constexpr std::int32_t kRotator = 12;
inline constexpr std::int32_t kEmitter = 13;
}  // namespace item_kind

// ItemInstance byte positions.
namespace item_field {
inline constexpr std::size_t kRotation = 16;        // f32 rows at 16, 32, 48 (fourth column 0)
inline constexpr std::size_t kMatrix = 16;          // f32 x16
inline constexpr std::size_t kCentre = 80;          // f32 x3
inline constexpr std::size_t kCentreCopy = 96;      // f32 x3
inline constexpr std::size_t kCentreMode = 116;     // i32
inline constexpr std::size_t kSequenceCount = 144;  // i16
inline constexpr std::size_t kSequence = 146;       // i16
inline constexpr std::size_t kFrameCount = 148;     // i16
inline constexpr std::size_t kRuntimeFlags = 151;   // u8
inline constexpr std::size_t kOne = 172;            // f32
inline constexpr std::size_t kDisplay = 184;        // i16
inline constexpr std::size_t kNameValue = 188;      // i32
inline constexpr std::size_t kCentreOffset = 200;   // f32 x3
inline constexpr std::size_t kLink = 212;           // i16, -1 none
inline constexpr std::size_t kSecondWord = 214;     // i16
inline constexpr std::size_t kTimer = 218;          // i16
inline constexpr std::size_t kStateNow = 220;       // u8
inline constexpr std::size_t kStateTarget = 222;    // u8
inline constexpr std::size_t kOwner = 223;          // i8, -1 placed
inline constexpr std::size_t kPlayerNeed = 224;     // i8
inline constexpr std::size_t kAbsent = 225;         // u8, 1 = not present at this player count
inline constexpr std::size_t kDamageFlags = 227;    // u8
inline constexpr std::size_t kHitPoints = 228;      // u16
inline constexpr std::size_t kKept = 230;           // u16, kept when the slot is reused
inline constexpr std::size_t kReach = 232;          // f32
inline constexpr std::size_t kKind240 = 240;        // per-kind fields from here
inline constexpr std::size_t kChildLink = 252;      // i32, linked item + 1 (kinds 1 and 2)
}  // namespace item_field

// Status word bits (instance u16 at 216).
namespace item_status {
inline constexpr std::uint16_t kArmed = 0x0001;
inline constexpr std::uint16_t kTargetOff = 0x0004;
inline constexpr std::uint16_t kAnimated = 0x0040;
inline constexpr std::uint16_t kCrystalFade = 0x0800;
}  // namespace item_status

// A run-time item's place: a 3 x 3 rotation by rows and a position.
struct ItemTransform {
  Mat3 rotation{};
  Vec3 position{};
};

namespace items {

// Items set up with no placement at all.
inline constexpr std::size_t kSlotsBeyondPlacements = 500;

// Definition getters.
inline std::int32_t def_kind(const ItemDef& def) {
  return def.i32_at(def_field::kKind);
}
inline std::int32_t def_subtype(const ItemDef& def) {
  return def.i32_at(def_field::kSubtype);
}
// Bytes 40-59 up to the first NUL, as bytes.
std::string def_name(const ItemDef& def);

// Instance getters and setters. The item step reads these for every item,
// so they are inline and check each whole range once.
inline std::uint32_t instance_def_index(const ItemInstance& item) {
  return item.u32_at(item_field::kDefIndex);
}
inline bool instance_is_live(const ItemInstance& item) {
  return item.u16_at(item_field::kStatus) != item_field::kFree;
}
inline Vec3 instance_vec3(const ItemInstance& item, std::size_t offset) {
  return item.f32s_at<3>(offset);
}
inline Vec3 instance_position(const ItemInstance& item) {
  return instance_vec3(item, item_field::kPosition);
}
Mat3 instance_rotation(const ItemInstance& item);
inline Mat4 instance_matrix(const ItemInstance& item) {
  return item.f32s_at<16>(item_field::kMatrix);
}
inline void set_instance_matrix(ItemInstance& item, const Mat4& m) {
  item.set_f32s(item_field::kMatrix, m);
}
void instance_or_u16(ItemInstance& item, std::size_t offset, std::uint16_t bits);
void instance_and_u16(ItemInstance& item, std::size_t offset, std::uint16_t bits);

// The definition of slot `slot`; a slot or definition index out of range is
// a program fault.
inline const ItemDef& instance_def(const ItemState& state, std::size_t slot) {
  ZEF_ASSERT(slot < state.instances.size(), "item slot " + std::to_string(slot));
  const std::uint32_t d = instance_def_index(state.instances[slot]);
  ZEF_ASSERT(d < state.defs->size(), "item definition " + std::to_string(d));
  return (*state.defs)[d];
}

// The bytes up to the first NUL (all of them without one).
std::string cstr_bytes(std::span<const std::uint8_t> bytes);

// Appends zeroed records until the table holds `n` slots.
void grow_instances(ItemState& state, std::size_t n);

// A zeroed free slot below `cap` (its u16 at 230 kept, link -1), or
// "MaxItems exceeded (FatalErrorC)" with nothing changed.
std::expected<std::size_t, std::string> alloc_instance(ItemState& state, std::size_t cap);

// The first definition of that kind, that subtype (0 = any) and exactly that name.
std::optional<std::size_t> find_def(const ItemState& state, std::int32_t kind, std::int32_t subtype,
                                    std::string_view name);

// A new item at run time, placed on the floor when a transform is given.
// An error leaves the slot allocated.
std::expected<std::size_t, std::string> create_item(Game& game, std::uint32_t def,
                                                    const std::optional<ItemTransform>& transform);

// The random-definition pick for `slot`: ((counter / 32) + slot) mod
// alternatives (0 without alternatives); the counter steps by 439.
std::uint32_t random_def_pick(ItemState& state, std::size_t slot, std::uint32_t alternatives);
// (a + counter / 32) mod b (0 when b is 0); the next form steps the counter by 439.
std::uint32_t next_random_pick(ItemState& state, std::uint32_t a, std::uint32_t b);
std::uint32_t peek_random_pick(const ItemState& state, std::uint32_t a, std::uint32_t b);
// a when above 0, the default for 0; below 0 one step of the item seed and
// a draw in [m / 2, m / 2 + m) with m = -a.
std::int32_t random_count(ItemState& state, std::int32_t a, std::int32_t fallback);
// One step of the item seed.
std::int32_t step_item_seed(ItemState& state);

// The player-count test of requirement `need` (instance byte 224).
bool player_count_present(const ItemSetupContext& context, std::int8_t need);

}  // namespace items
}  // namespace zef::core
