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

#include "zef/core/game/state/anim_channel.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/state/types.hpp"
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
inline constexpr std::size_t kClipSequence = 146;    // i16: copies of the channel
inline constexpr std::size_t kClipFrames = 148;      // i16: frame count of the playing clip
inline constexpr std::size_t kClipFrame = 156;       // f32
inline constexpr std::size_t kStunTime = 164;        // f32: time held while stunned
inline constexpr std::size_t kJointYaw = 268;        // f32 x 2: stored yaw of the look-at nodes
inline constexpr std::size_t kJointPitch = 276;      // f32 x 2
inline constexpr std::size_t kWoundLevel = 284;      // f32: 0.5 unhurt .. 5.0
inline constexpr std::size_t kWoundInverse = 288;    // f32
inline constexpr std::size_t kMoveIndex = 292;       // i16: current move, -1 none
inline constexpr std::size_t kNextMove = 294;        // i16, -1 none
inline constexpr std::size_t kPattern = 296;         // i16: running pattern, -1 none
inline constexpr std::size_t kPendingPattern = 298;  // i16: -1 none, -2 by the group rules
inline constexpr std::size_t kPatternStep = 300;     // i16: 0..7, -1 none
inline constexpr std::size_t kMoveStart = 302;       // i16: non-zero on a move's first frame
inline constexpr std::size_t kMoveTarget = 304;      // i16: player, -1 none
inline constexpr std::size_t kChosenTarget = 306;    // i16: chosen with the next move
inline constexpr std::size_t kLinkedPlayer = 308;    // i16
inline constexpr std::size_t kTargetCount = 310;     // i16: 0..4
inline constexpr std::size_t kTargets = 320;         // 48-byte entries
inline constexpr std::size_t kTargetSize = 48;
inline constexpr std::size_t kPlayerDamage = 512;   // per player 16 bytes: dealt, time, taken, time
inline constexpr std::size_t kGoalPoint = 576;      // f32 x 3
inline constexpr std::size_t kMoveEndTime = 600;    // f32, 0 none
inline constexpr std::size_t kMoveStamps = 604;     // f32 per move: when its last play ends
inline constexpr std::size_t kPatternStarts = 860;  // f32 per pattern: when it last started
inline constexpr std::size_t kHitMatrix = 992;
inline constexpr std::size_t kHomeAxes = 1056;  // three rows at 1056, 1072, 1088
inline constexpr std::size_t kHomePosition = 1120;
inline constexpr std::size_t kHitOrigin = 1136;
inline constexpr std::size_t kMoveFlags = 1152;  // u32
inline constexpr std::size_t kMeterChannel = 1164;
inline constexpr std::size_t kHealthMeter = 1156;   // i16, -1 none
inline constexpr std::size_t kChildCount = 1158;    // u8: chain members when the move was chosen
inline constexpr std::size_t kMembersAlive = 1159;  // u8
inline constexpr std::size_t kBasePoint = 1248;
inline constexpr std::size_t kAnchorDistance = 1264;
inline constexpr std::size_t kHealth = 1268;          // f32: life, above 0 alive
inline constexpr std::size_t kReactionDamage = 1272;  // f32: taken since the last reaction
inline constexpr std::size_t kReactionFlags = 1276;   // u32: damage flags OR-ed in
inline constexpr std::size_t kPush = 1280;            // f32 x 3
inline constexpr std::size_t kVelocity = 1296;        // f32 x 3
inline constexpr std::size_t kLastHitTime = 1312;     // f32
inline constexpr std::size_t kAttackerIds = 1316;     // 4 x i16
inline constexpr std::size_t kAttackerUntil = 1324;   // 4 x f32
inline constexpr std::size_t kNodeBlocks = 1360;      // 96 bytes per block
inline constexpr std::size_t kNodeBlockSize = 96;
inline constexpr std::size_t kBlockCentre = 48;  // within a block: the matrix's translation
inline constexpr std::size_t kBlockFlash = 68;   // i32, -1 idle
inline constexpr std::size_t kBlockHealth = 72;
inline constexpr std::size_t kBlockDamage = 76;
inline constexpr std::size_t kHitBlock = 2880;        // i16
inline constexpr std::size_t kEffectSlot = 2882;      // i16: started by the move, -1 none
inline constexpr std::size_t kFlash = 2884;           // i16
inline constexpr std::size_t kFade = 2886;            // i16
inline constexpr std::size_t kWord2888 = 2888;        // i32
inline constexpr std::size_t kBlink = 2892;           // i16: also the stun timer, the clip holds
inline constexpr std::size_t kNoTargetTimer = 2894;   // i16
inline constexpr std::size_t kEngageDistance = 2904;  // f32
inline constexpr std::size_t kLookout = 2908;         // i32: lookout (waypoint) index + 1, 0 none

// A target entry's words.
inline constexpr std::size_t kEntryPlayer = 0;  // i32
inline constexpr std::size_t kEntryCosine = 4;
inline constexpr std::size_t kEntryDistance = 8;
inline constexpr std::size_t kEntryScore = 12;
inline constexpr std::size_t kEntryWeight = 16;
inline constexpr std::size_t kEntryDirX = 32;
inline constexpr std::size_t kEntryDirZ = 40;

inline constexpr std::size_t kMostMoveStamps = 64;
inline constexpr std::size_t kMostPatternStarts = 33;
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
inline constexpr std::size_t kSightRequest = 128;  // 32-byte target request
inline constexpr std::size_t kBasePoint = 160;     // f32 x 3
inline constexpr std::size_t kFootOffset = 176;
inline constexpr std::size_t kRaisedHeight = 180;
inline constexpr std::size_t kArmour = 188;
inline constexpr std::size_t kGoalOffset = 204;    // f32: largest goal-yaw offset
inline constexpr std::size_t kCentreOffset = 192;  // f32 x 3
inline constexpr std::size_t kArmourFlags = 224;   // u32
inline constexpr std::size_t kBaseHealth = 228;    // the life factor
inline constexpr std::size_t kExperience = 232;    // f32
inline constexpr std::size_t kSfxxHeads = 244;     // i16 x 2
inline constexpr std::size_t kMeterKind = 248;     // i16
inline constexpr std::size_t kMeterHeight = 250;   // i16: the stack step
inline constexpr std::size_t kMeterMargins = 252;  // i16 x 2
inline constexpr std::size_t kMoveCount = 272;     // i16
inline constexpr std::size_t kFirstMove = 274;     // i16
inline constexpr std::size_t kPtrnCount = 276;     // i16
inline constexpr std::size_t kFirstPtrn = 278;     // i16
inline constexpr std::size_t kNodeCount = 280;     // i16
inline constexpr std::size_t kFirstNode = 282;     // i16
inline constexpr std::size_t kNextChild = 284;     // u16, bit 15 none
inline constexpr std::size_t kTreeLink = 286;      // u16, bit 15 by composite name

inline constexpr std::uint32_t kAnchorFlag = 0x1;
inline constexpr std::uint32_t kSpheresFirst = 0x2;
inline constexpr std::uint32_t kMeterFlag = 0x4;
inline constexpr std::uint32_t kStackedMeter = 0x8;
inline constexpr std::uint32_t kTurnStraight = 0x400;
inline constexpr std::uint32_t kGaugeFlag = 0x800;
inline constexpr std::uint32_t kLinkParentFlag = 0x10;
inline constexpr std::uint32_t kDigitMoveFlag = 0x10000;  // the type has goal moves
inline constexpr std::uint16_t kNoIndex = 0x8000;         // bit 15 of an index word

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

// Byte offsets of a MOVE record.
namespace critter_move_field {
inline constexpr std::size_t kCode = 0;        // i32: the logic code
inline constexpr std::size_t kFlags = 4;       // u32
inline constexpr std::size_t kPriority = 8;    // i32: also the preference value
inline constexpr std::size_t kSequence = 12;   // i16: the clip, negative none
inline constexpr std::size_t kNode = 14;       // i16: the active node, -1 default
inline constexpr std::size_t kLink = 84;       // i16: the move that follows
inline constexpr std::size_t kMode = 86;       // u16: transition and preference mode
inline constexpr std::size_t kRequest = 96;    // 32-byte target request
inline constexpr std::size_t kCooldown = 128;  // f32 seconds
inline constexpr std::size_t kSpeed = 132;     // f32
inline constexpr std::size_t kTurnRate = 136;  // f32 radians per second

inline constexpr std::uint32_t kOnlyWholeChain = 0x2;
inline constexpr std::uint32_t kNeverByCode = 0x4;
inline constexpr std::uint32_t kNeedsNode = 0x10;
inline constexpr std::uint32_t kTurnToGoal = 0x20;
inline constexpr std::int32_t kInterrupt = 0xF00;
}  // namespace critter_move_field

// Byte offsets of a PTRN record.
namespace critter_ptrn_field {
inline constexpr std::size_t kFlags = 16;     // u8: 0x2 only with the whole chain alive
inline constexpr std::size_t kFlags2 = 17;    // u8: 0x10 never chosen
inline constexpr std::size_t kCooldown = 20;  // f32
inline constexpr std::size_t kSteps = 32;     // i16 x 8: the move of each step
inline constexpr std::size_t kRequest = 48;   // 32-byte target request
inline constexpr std::size_t kStepCount = 8;
}  // namespace critter_ptrn_field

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

  std::optional<std::size_t> child;      // the next critter of the chain from the root
  std::optional<std::size_t> parent;     // the critter this one hangs from (its chain head)
  std::optional<std::size_t> base_node;  // a member's node on its head, or the move's node
  std::array<std::optional<std::size_t>, 3> linked_nodes{};
  std::optional<Anchor> anchor;  // also the shadow: mode 1 a valid shadow point
  std::uint64_t ground_attached = 0;
  std::uint64_t ground_object = 0;
  CritterRecord record;
  std::vector<SequenceWord> anim_list;
  std::vector<Mat4> node_matrices;
  std::vector<std::int32_t> parent_nodes;
  std::vector<NodeEntry> node_list;
  std::vector<std::uint64_t> aux_list;  // kept for the critter behaviours
  std::uint32_t fade_flag = 0;          // 1 while the critter fades out
  std::int32_t fade_alpha = 0;          // 0..255
  std::uint64_t set_index = 0;
  std::uint64_t type_index = 0;
  std::uint64_t attach_node = 0;
  std::map<std::uint64_t, std::uint64_t> aux_map;  // kept for the critter behaviours
  std::int32_t chain_mode = 0;
  Mat4 placement{};
  // The figure's scale and the shadow's: the critter update keeps both at
  // the enemy shrink.
  std::array<float, 2> scales{1.0F, 1.0F};
  AnimChannel anim = creation_channel();
  std::uint16_t anim_word = 0;  // the playing clip's index
  // Read by the scene: non-zero hides the figure (its parts stay), and the
  // number of the shadow object SHADOW<n>L1. No game step changes them.
  std::uint8_t hidden = 0;
  std::uint64_t shadow_size = 0;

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
  std::vector<std::uint8_t> bytes;  // the file, for the key tracks of its skeletal nodes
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

// The level's target items that the item attacks (DAMG kinds 5 and 6) aim
// at: up to 16 item instances with a timer (seconds) each, the count (0 not
// built yet, -1 built and empty) and the chosen entry.
struct CritterTargetItems {
  std::vector<std::int32_t> items;
  std::vector<float> timers;
  std::int32_t count = 0;
  std::int32_t chosen = 0;
  bool operator==(const CritterTargetItems&) const = default;
};

// The boss fight's state: the target items that the attacks use, and what
// the boss's end leaves.
struct CritterBossState {
  CritterTargetItems target_items;
  // Left by the boss's removal for the camera: the key's point, and the
  // boss critter's last record with its TYPE f32 120.
  std::optional<Vec3> key_focus;
  std::vector<std::uint8_t> kept_record;
  float kept_type_value = 0.0F;
  bool operator==(const CritterBossState&) const = default;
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
  std::int32_t meter_offset = 0;          // offset of the last stacked meter
  std::int32_t meter_running_offset = 0;  // where the next stacked meter goes
  // Per-tick words of the critter update.
  std::uint16_t update_counter = 0;
  std::uint64_t players_in_play = 0;
  std::array<float, 4> targeted{};  // critters that chose each player this tick
  float boss_timer = 0.0F;          // game time, 0 not started
  std::int32_t boss_started = 0;
  CritterBossState boss;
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
