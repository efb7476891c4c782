// Critters: the level's multi-part creatures, a boss among them.
//
// Each live critter occupies one slot of the critter table (at most 16
// filled); a slot's CritterInstance holds the console critter structure as a
// 2,928-byte byte record. Slots are never emptied during a level, so a slot
// index names one critter for the rest of it. Critters come into the level
// only through a row of the spawn table. Every critter is one TYPE record of
// one critter set (`CritterType`): the records of one CRITTER file, linked
// once at level setup (critters/linking.hpp), with the set's animation file
// shared read-only by every copy of the Game. `CritterState` is this
// subsystem's part of the Game.
//
// This header holds the types, the record offsets and the accessors; the
// linking, spawning, node transforms, hit tests and vector helpers have their
// own headers under critters/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/anim_channel.hpp"
#include "zef/core/game/players.hpp"
#include "zef/core/game/record.hpp"
#include "zef/core/game/types.hpp"
#include "zef/formats/animation.hpp"
#include "zef/formats/binary.hpp"

namespace zef::core {

struct Game;

// The console critter structure.
using CritterRecord = FixedRecord<2928>;

// Byte offsets of the critter record.
namespace critter_field {
inline constexpr std::size_t kSlotIndex = 0;  // u16
inline constexpr std::size_t kSerial = 2;     // u16
inline constexpr std::size_t kState = 8;      // i32: 0 and 1 cannot be hit
inline constexpr std::size_t kMatrix = 16;    // 4 x 4 f32, rows at 16, 32, 48
inline constexpr std::size_t kPosition = 64;
inline constexpr std::size_t kRaisedPoint = 80;
inline constexpr std::size_t kCentre = 96;
inline constexpr std::size_t kAnimArea = 128;  // bytes 128-195, copied into children
inline constexpr std::size_t kAnimAreaSize = 68;
inline constexpr std::size_t kChannel = 132;  // the channel block's base
inline constexpr std::size_t kSkin = 236;
inline constexpr std::size_t kTargetYaw = 260;
inline constexpr std::size_t kYaw = 264;
inline constexpr std::size_t kMoveIndex = 292;     // i16, -1 none
inline constexpr std::size_t kWord294 = 294;       // i16
inline constexpr std::size_t kWord296 = 296;       // i32
inline constexpr std::size_t kWord300 = 300;       // i16
inline constexpr std::size_t kWord304 = 304;       // i32
inline constexpr std::size_t kLinkedPlayer = 308;  // i16
inline constexpr std::size_t kHitMatrix = 992;
inline constexpr std::size_t kHomeAxes = 1056;  // three rows at 1056, 1072, 1088
inline constexpr std::size_t kHomePosition = 1120;
inline constexpr std::size_t kHitOrigin = 1136;
inline constexpr std::size_t kMoveFlags = 1152;  // u32
inline constexpr std::size_t kMeterChannel = 1164;
inline constexpr std::size_t kHealthMeter = 1156;  // i16, -1 none
inline constexpr std::size_t kChildCount = 1158;   // u8
inline constexpr std::size_t kBasePoint = 1248;
inline constexpr std::size_t kHealth = 1268;
inline constexpr std::size_t kAttackerIds = 1316;    // 4 x i16
inline constexpr std::size_t kAttackerUntil = 1324;  // 4 x f32
inline constexpr std::size_t kNodeBlocks = 1360;     // 96 bytes per block
inline constexpr std::size_t kNodeBlockSize = 96;
inline constexpr std::size_t kBlockCentre = 48;  // within a block: the matrix's translation
inline constexpr std::size_t kBlockFlash = 68;   // i32, -1 idle
inline constexpr std::size_t kBlockHealth = 72;
inline constexpr std::size_t kBlockDamage = 76;
inline constexpr std::size_t kHitBlock = 2880;  // i16
inline constexpr std::size_t kWord2882 = 2882;  // i16
inline constexpr std::size_t kFlash = 2884;     // i16
inline constexpr std::size_t kFade = 2886;      // i16
inline constexpr std::size_t kWord2888 = 2888;  // i32
inline constexpr std::size_t kBlink = 2892;     // i16
inline constexpr std::size_t kLookout = 2908;   // i32: lookout index + 1, 0 none
}  // namespace critter_field

// Byte offsets of the records of a critter set.
namespace critter_type_field {
inline constexpr std::size_t kName = 0;          // 16 bytes
inline constexpr std::size_t kAttachName = 16;   // 16 bytes: the parent's node a child hangs from
inline constexpr std::size_t kNodeNames = 32;    // three 16-byte names at 32, 48, 64
inline constexpr std::size_t kDesc = 80;         // i16
inline constexpr std::size_t kSpawnSlot = 82;    // u16
inline constexpr std::size_t kLinkedNodes = 86;  // three u16 at 86, 88, 90; bit 15 none
inline constexpr std::size_t kFlags = 92;        // u32
inline constexpr std::size_t kLookA = 96;        // f32 x 4 at 96, 100, 104, 108
inline constexpr std::size_t kRadius = 124;
inline constexpr std::size_t kBasePoint = 160;  // f32 x 3
inline constexpr std::size_t kFootOffset = 176;
inline constexpr std::size_t kRaisedHeight = 180;
inline constexpr std::size_t kArmour = 188;
inline constexpr std::size_t kCentreOffset = 192;  // f32 x 3
inline constexpr std::size_t kArmourFlags = 224;   // u32
inline constexpr std::size_t kBaseHealth = 228;
inline constexpr std::size_t kSfxxHeads = 244;  // i16 x 2
inline constexpr std::size_t kMoveCount = 272;  // i16
inline constexpr std::size_t kFirstMove = 274;  // i16
inline constexpr std::size_t kFirstPtrn = 278;  // i16
inline constexpr std::size_t kNodeCount = 280;  // i16
inline constexpr std::size_t kFirstNode = 282;  // i16
inline constexpr std::size_t kNextChild = 284;  // u16, bit 15 none
inline constexpr std::size_t kTreeLink = 286;   // u16, bit 15 by composite name

inline constexpr std::uint32_t kAnchorFlag = 0x1;
inline constexpr std::uint32_t kSpheresFirst = 0x2;
inline constexpr std::uint32_t kLinkParentFlag = 0x10;
inline constexpr std::uint32_t kDigitMoveFlag = 0x10000;
inline constexpr std::uint16_t kNoIndex = 0x8000;  // bit 15 of an index word

inline constexpr std::size_t kDescName = 16;  // DESC: 16 bytes
inline constexpr std::size_t kDescKind = 32;  // DESC: u16

inline constexpr std::size_t kNodeName = 0;          // NODE: 16 bytes
inline constexpr std::size_t kNodeFlags = 16;        // NODE: u16, bit 3 a sphere
inline constexpr std::size_t kNodeModelNode = 20;    // NODE: u16
inline constexpr std::size_t kNodeReach = 24;        // NODE: f32
inline constexpr std::size_t kNodeWeight = 28;       // NODE: f32
inline constexpr std::size_t kNodeOffset = 32;       // NODE: f32 x 3
inline constexpr std::size_t kNodeRadius = 44;       // NODE: f32
inline constexpr std::size_t kNodeSelector = 48;     // NODE: bytes 48, 49; also a 16-byte name
inline constexpr std::size_t kNodeHealthShare = 68;  // NODE: f32
}  // namespace critter_type_field

// One slot of the critter table.
struct CritterInstance {
  // The node-block list entry: the block's model node and its resolved node.
  struct NodeEntry {
    std::uint64_t has_node = 0;
    std::uint64_t node = 0;
    std::uint64_t has_resolved = 0;
    std::uint64_t resolved = 0;
    bool operator==(const NodeEntry&) const = default;
  };
  struct Anchor {
    std::uint64_t mode = 0;
    Vec3 position{};
    bool operator==(const Anchor&) const = default;
  };

  std::optional<std::size_t> child;   // the next critter of the chain from the root
  std::optional<std::size_t> parent;  // the critter this one hangs from
  std::optional<std::size_t> base_node;
  std::array<std::optional<std::size_t>, 3> linked_nodes{};
  std::optional<Anchor> anchor;
  std::uint64_t ground_attached = 0;
  std::uint64_t ground_object = 0;
  CritterRecord record;
  std::vector<SequenceWord> anim_list;
  std::vector<Mat4> node_matrices;
  std::vector<std::int32_t> parent_nodes;
  std::vector<NodeEntry> node_list;
  std::vector<std::uint64_t> aux_list;  // kept for the critter behaviours
  std::uint32_t aux_word = 0;           // kept for the critter behaviours
  std::uint64_t set_index = 0;
  std::uint64_t type_index = 0;
  std::uint64_t attach_node = 0;
  std::map<std::uint64_t, std::uint64_t> aux_map;  // kept for the critter behaviours
  std::int32_t chain_mode = 0;
  Mat4 placement{};
  std::array<float, 2> scales{1.0F, 1.0F};  // kept for the critter behaviours
  AnimChannel anim = creation_channel();
  std::uint16_t anim_word = 0;

  // The channel of a slot before its spawn starts one.
  static constexpr AnimChannel creation_channel() {
    AnimChannel ch;
    ch.sequence = -1;
    ch.running_sequence = -1;
    ch.flags = 0xFF;
    ch.state = 0;
    return ch;
  }
  bool operator==(const CritterInstance&) const = default;
};

// A set's link of one TYPE record to a tree of its animation file.
struct CritterTreeLink {
  static constexpr std::uint64_t kNone = 0;
  static constexpr std::uint64_t kLinked = 1;
  static constexpr std::uint64_t kUnresolved = 2;
  std::uint64_t tag = kUnresolved;
  std::uint64_t index = 0;
  bool operator==(const CritterTreeLink&) const = default;
};

// A critter set's animation file with its texture-modifier table.
struct CritterAnimSet {
  formats::AnimFile file;
  // Absent when the file's table did not read.
  std::optional<std::vector<formats::TexmodEntry>> texmods;
  bool operator==(const CritterAnimSet&) const = default;
};

// One critter set of the level: one CRITTER file and its animation set.
// Linking writes resolved indices into the records.
struct CritterType {
  std::string name;
  std::vector<formats::ChunkEntry> directory;
  std::vector<ByteRecord> types;            // TYPE, 320 bytes
  std::vector<ByteRecord> descs;            // DESC, 48
  std::vector<ByteRecord> addas;            // ADDA, 48
  std::vector<ByteRecord> nodes;            // NODE, 80
  std::vector<ByteRecord> moves;            // MOVE, 144
  std::vector<ByteRecord> ptrns;            // PTRN, 80
  std::vector<ByteRecord> damgs;            // DAMG, 80
  std::vector<ByteRecord> sfxxs;            // SFXX, 80
  std::vector<CritterTreeLink> tree_links;  // one per TYPE record
  std::shared_ptr<const CritterAnimSet> anim;

  // The tree a TYPE record is linked to; nothing without a link or animation set.
  const formats::AnimTree* tree_of(std::size_t type) const;
  bool operator==(const CritterType& o) const;
};

// A filled entry of the spawn table: the critter's set and TYPE record.
struct CritterSpawn {
  std::uint64_t set_index = 0;
  std::uint64_t type_index = 0;
  bool operator==(const CritterSpawn&) const = default;
};

// Nine rows (one per DESC kind) of six optional entries; a row is in use when
// its first entry is filled. Row 4 is the boss.
using CritterSpawnTable = std::array<std::array<std::optional<CritterSpawn>, 6>, 9>;

inline constexpr std::size_t kMaxCritters = 16;

// The serial counter wraps to 1 when it would reach this.
inline constexpr std::uint16_t kCritterSerialWrap = 4096;

// A boss or critter health bar as the critter code keeps it.
struct HealthMeter {
  std::string name;           // may be empty
  std::int32_t segments = 0;  // 256-pixel segments
  std::int32_t x = 0;         // left x of the first segment
  std::int32_t left_margin = 0;
  std::int32_t right_margin = 0;
  float maximum = 0.0F;
  float current = 0.0F;
  std::uint8_t background = 0;  // 1: background sprites are drawn
  bool operator==(const HealthMeter&) const = default;
};

struct HealthMeters {
  std::vector<HealthMeter> meters;
  bool hidden = false;  // no meter is drawn while set
  bool operator==(const HealthMeters&) const = default;
};

// This subsystem's part of the Game.
struct CritterState {
  std::vector<CritterType> types;
  CritterSpawnTable spawns{};
  std::uint8_t damg6 = 0;  // set by linking when a DAMG record has kind 6
  std::vector<std::optional<CritterInstance>> table;
  std::uint16_t serial = 0;                    // the next critter's serial
  std::map<std::uint64_t, CritterSkin> skins;  // by slot
  HealthMeters health_meters;
  bool operator==(const CritterState&) const = default;
};

namespace critters {

// Live slot lookups: an index past the table or an empty slot ("live
// critter") is a program fault.
CritterInstance& get_live_critter(Game& game, std::size_t slot);
const CritterInstance& get_live_critter(const Game& game, std::size_t slot);
CritterInstance& get_live_slot(std::span<std::optional<CritterInstance>> slots, std::size_t slot);
const CritterInstance& get_live_slot(std::span<const std::optional<CritterInstance>> slots,
                                     std::size_t slot);
CritterRecord& live_record(Game& game, std::size_t slot);
const CritterRecord& get_live_record(std::span<const std::optional<CritterInstance>> slots,
                                     std::size_t slot);

// The set and TYPE record of a critter; bad indices are program faults.
const CritterType& set_of(const Game& game, std::size_t slot);
const ByteRecord& type_record(const Game& game, std::size_t slot);
const ByteRecord& type_record_of(std::span<const CritterType> sets, std::size_t set,
                                 std::size_t type);
float read_type_f32(const Game& game, std::size_t slot, std::size_t offset);
std::uint16_t read_type_u16(const Game& game, std::size_t slot, std::size_t offset);
std::uint32_t read_type_u32(const Game& game, std::size_t slot, std::size_t offset);

// The critter's kind: the u16 at 32 of the DESC record TYPE i16 80 names.
std::int32_t get_kind(const Game& game, std::size_t slot);

// Record k of the critter's MOVE records (from TYPE i16 274), and owned
// copies of DAMG and SFXX record k.
const ByteRecord& move_record(const Game& game, std::size_t slot, std::int64_t k);
// Record k of the critter's PTRN records (from TYPE i16 278). Linking does
// not check that index, so one outside the list is the error "critter PTRN
// index" rather than a fault.
std::expected<const ByteRecord*, std::string> ptrn_record(const Game& game, std::size_t slot,
                                                          std::int64_t k);
ByteRecord damg_record(const Game& game, std::size_t slot, std::size_t k);
ByteRecord sfxx_record(const Game& game, std::size_t slot, std::size_t k);

// The chained children of `slot`, in chain order; at most 17.
std::vector<std::size_t> child_chain(std::span<const std::optional<CritterInstance>> slots,
                                     std::size_t slot);

// Orientation row k (0..2) of the record's matrix.
Vec3 record_row(const Game& game, std::size_t slot, std::size_t k);

// Poses the critter, then turns its two look-at nodes toward its target
// unless its current move asks for nothing but bit 4.
StepError aim_linked_nodes(Game& game, std::size_t slot);

// Checked readers and writers over any byte array.
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset);
float read_f32(std::span<const std::uint8_t> bytes, std::size_t offset);
void write_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);
void write_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
Vec3 read_f32x3(std::span<const std::uint8_t> bytes, std::size_t offset);
std::array<float, 8> read_f32x8(std::span<const std::uint8_t> bytes, std::size_t offset);

// Resolves the level's critter sets; runs once per level (critters/linking.hpp).
StepError link_critter_types(Game& game);

// Creates the critters of spawn row `row` at `placement` (row 2 the facing,
// row 3 the position). Answers the root critter's slot, if one was made
// (critters/spawning.hpp).
std::expected<std::optional<std::size_t>, std::string> spawn_child_critter(Game& game,
                                                                           std::size_t row,
                                                                           const Mat4& placement);

}  // namespace critters

}  // namespace zef::core
