// Enemies and bosses: the enemy records, the enemy grid, the enemy tuning
// tables and the boss state.
//
// An enemy is a 944-byte EnemyRecord; its index in the table is its number.
// The enemy grid chains the active enemies (and, in its other half, the item
// instances) per cell and is rebuilt every tick by the "dyn_grid" step.
// `EnemyState` is this subsystem's part of the Game. The boss critter's
// number (critter slot + 1) is `Game::extra.boss_crit_inst`.
//
// The per-enemy side tables (local and ground matrices, shadows, opacity,
// fade, skin entries) hold one entry per enemy record; a writer skips a slot
// past a table's end. The per-type tables turn a type into health, variant
// and fight value; `init_logic_state` sets a move logic's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/game/collision/collision.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/state/start_state.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

struct Game;

using EnemyRecord = FixedRecord<944>;

inline constexpr std::size_t kEnemyRecords = 25;

// Byte offsets of the enemy record read outside the enemy code.
namespace enemy_field {
inline constexpr std::size_t kPosition = 80;  // f32 x3
inline constexpr std::size_t kState = 200;    // i32, 0 = inactive
inline constexpr std::size_t kRadius = 588;   // f32
}  // namespace enemy_field

// Byte offsets of the enemy record used by the enemy code itself.
namespace enemy_field {
inline constexpr std::size_t kType = 0;             // i32, 0-33
inline constexpr std::size_t kMatrix = 16;          // f32 x16, row 3 the position
inline constexpr std::size_t kPos = 64;             // f32 x3
inline constexpr std::size_t kAttnPos = 80;         // f32 x3, the attention point
inline constexpr std::size_t kCollPos = 96;         // f32 x3, the collision point
inline constexpr std::size_t kPointFlags = 116;     // i32: bit 0 the position, bit 1 unrotated
inline constexpr std::size_t kAnimated = 128;       // i32
inline constexpr std::size_t kClipWord = 148;       // i16: sequence word of the clip last started
inline constexpr std::size_t kActionClock = 156;    // f32
inline constexpr std::size_t kAnimRun = 162;        // i16
inline constexpr std::size_t kClockStart = 164;     // f32
inline constexpr std::size_t kClipFlag = 184;       // i16
inline constexpr std::size_t kInvSpeed = 204;       // f32
inline constexpr std::size_t kFight = 208;          // f32
inline constexpr std::size_t kArmor = 212;          // f32
inline constexpr std::size_t kDamageType = 216;     // i32
inline constexpr std::size_t kArmorType = 220;      // i32
inline constexpr std::size_t kAction = 224;         // i32, 0-32
inline constexpr std::size_t kActionRequest = 228;  // i32
inline constexpr std::size_t kActionClips = 232;    // 33 x {i32 clip, i32 value}
inline constexpr std::size_t kEffectSlot = 500;     // i32, -1 none
inline constexpr std::size_t kSkin = 504;           // the 24-byte skin effect block
inline constexpr std::size_t kGridNext = 528;       // i16: next slot in the same grid cell, -1 last
inline constexpr std::size_t kBlockKind = 530;      // i16; while dying the killer's row
inline constexpr std::size_t kHealth = 532;         // f32
inline constexpr std::size_t kHitCount = 536;       // i16
inline constexpr std::size_t kVariant = 538;        // u16, 0-3
inline constexpr std::size_t kTouchTimer = 540;     // i32
inline constexpr std::size_t kHoldTimer = 544;      // i32
inline constexpr std::size_t kStep = 548;           // f32 x3
inline constexpr std::size_t kLift = 560;           // f32
inline constexpr std::size_t kAttnOffset = 564;     // f32 x3 in body axes
inline constexpr std::size_t kCollOffset = 576;     // f32 x3 in body axes
inline constexpr std::size_t kHeight = 592;         // f32, half the table height
inline constexpr std::size_t kAngles = 596;         // f32 x3: pitch, facing, roll
inline constexpr std::size_t kFacing = 600;         // f32
inline constexpr std::size_t kHeading = 608;        // f32
inline constexpr std::size_t kPrevHeading = 612;    // f32
inline constexpr std::size_t kBlockHeading = 616;   // f32 bits
inline constexpr std::size_t kSpawnYaw = 620;       // f32
inline constexpr std::size_t kKnock = 624;          // f32 x3
inline constexpr std::size_t kKnockFacing = 636;    // f32
inline constexpr std::size_t kKnockPower = 640;     // f32
inline constexpr std::size_t kTarget = 648;         // i16, -1 none
inline constexpr std::size_t kPrevTarget = 650;     // i16
inline constexpr std::size_t kTargetScore = 652;    // f32
inline constexpr std::size_t kTargetDist = 656;     // f32
inline constexpr std::size_t kMoved = 660;          // u16
inline constexpr std::size_t kIdleCount = 662;      // i16
inline constexpr std::size_t kContactPlayer = 664;  // i32, -1 none
inline constexpr std::size_t kContactEnemy = 668;   // i32, -1 none
inline constexpr std::size_t kContactItem = 672;    // i32, item + 1
inline constexpr std::size_t kGenerator = 676;      // i32, item + 1
inline constexpr std::size_t kGroundY = 680;        // f32
inline constexpr std::size_t kGround = 684;         // i32, object + 1
inline constexpr std::size_t kGroundFlags = 688;    // u32
inline constexpr std::size_t kPendingDamage = 692;  // f32
inline constexpr std::size_t kPendingFlags = 696;   // u32
inline constexpr std::size_t kPendingKnock = 700;   // f32 x3
inline constexpr std::size_t kStruckPlayer = 736;   // i16
inline constexpr std::size_t kTouchCount = 738;     // u16
inline constexpr std::size_t kStrikeFlags = 740;    // u32
inline constexpr std::size_t kTouchDelay = 744;     // i16
inline constexpr std::size_t kSinceHit = 746;       // i16
inline constexpr std::size_t kBomberExempt = 748;   // u16
inline constexpr std::size_t kVisible = 750;        // u16
inline constexpr std::size_t kNear = 752;           // u16
inline constexpr std::size_t kAware = 754;          // u16
inline constexpr std::size_t kLogic12Vector = 756;  // f32 x3
inline constexpr std::size_t kHome = 768;           // f32 x3
inline constexpr std::size_t kViewAngle = 784;      // f32
inline constexpr std::size_t kAwareRange = 788;     // f32
inline constexpr std::size_t kHeadingCache = 792;   // f32 x3: sine, cosine, heading
inline constexpr std::size_t kLogic = 804;          // u16
inline constexpr std::size_t kNextLogic = 806;      // u16
inline constexpr std::size_t kPrevLogic = 808;      // u16
inline constexpr std::size_t kLogicStage = 810;     // i16
inline constexpr std::size_t kLogicA = 816;         // i32, then logic words B, C, D
inline constexpr std::size_t kLogicB = 820;         // i32
inline constexpr std::size_t kLogicC = 824;         // i32
inline constexpr std::size_t kLogicD = 828;         // i32
inline constexpr std::size_t kItemTimer = 832;      // i32
inline constexpr std::size_t kLogicFlags = 836;     // i32
inline constexpr std::size_t kGenPrev = 840;        // i32, -1 none
inline constexpr std::size_t kGenNext = 844;        // i32, -1 none
inline constexpr std::size_t kLogic8Words = 848;    // i32 0, i32 -1, f32 100000
inline constexpr std::size_t kTargetWord = 860;     // i32
inline constexpr std::size_t kTargetResetA = 864;   // i32
inline constexpr std::size_t kTargetResetB = 868;   // i32
inline constexpr std::size_t kSide = 872;           // i32: +1, -1, 0 undecided
inline constexpr std::size_t kBlockTimer = 876;     // i32
inline constexpr std::size_t kLogicTimer = 880;     // i32
inline constexpr std::size_t kAvoidStep = 888;      // i16
inline constexpr std::size_t kBlockedProbes = 890;  // i16
inline constexpr std::size_t kReaimPeriod = 892;    // i32
inline constexpr std::size_t kReaimCount = 896;     // i32
inline constexpr std::size_t kAvgLevel = 900;       // i32
inline constexpr std::size_t kSwitchCount = 904;    // i32
inline constexpr std::size_t kThrowRate = 908;      // f32
inline constexpr std::size_t kAttackCooldown = 912;   // f32 seconds
inline constexpr std::size_t kThrowCarry = 916;       // f32
inline constexpr std::size_t kCarriedItem = 920;      // i32, item + 1
inline constexpr std::size_t kFade = 924;             // i32
inline constexpr std::size_t kPrevActionClock = 928;  // f32
inline constexpr std::size_t kRequestMet = 932;       // i32: -1 action = request, else 0
}  // namespace enemy_field

// Values of the enemy record's `state` word.
namespace enemy_state {
inline constexpr std::int32_t kFree = 0;
inline constexpr std::int32_t kActive = 1;
inline constexpr std::int32_t kNoAi = 6;
inline constexpr std::int32_t kActiveToo = 7;
inline constexpr std::int32_t kDying = 8;
}  // namespace enemy_state

// Enemy action numbers (positions in `kEnemyActionNames`).
namespace enemy_action {
inline constexpr std::int32_t kReady = 0;
inline constexpr std::int32_t kStart = 1;
inline constexpr std::int32_t kWalk = 3;
inline constexpr std::int32_t kRun = 4;
inline constexpr std::int32_t kHit1 = 28;
inline constexpr std::int32_t kHit2 = 29;
inline constexpr std::int32_t kDeath = 32;
}  // namespace enemy_action

// One record of the executable's "enemy_table": an identifier and its name.
struct EnemyTableEntry {
  std::int32_t id = 0;
  std::string name;
  bool operator==(const EnemyTableEntry&) const = default;
};

// The enemy tuning tables of the console executable, one entry per enemy type
// (the rand tables hold four types or logics, the entry table at most 44).
struct EnemyTables {
  std::vector<float> height;
  std::vector<float> width;
  std::vector<float> attn;
  std::vector<float> coll;
  std::vector<float> speed;
  std::vector<float> fight;
  std::vector<float> armor;
  std::vector<float> health;
  std::vector<std::int32_t> logic_num;
  std::vector<std::int32_t> damage_type;
  std::vector<std::int32_t> armor_type;
  std::vector<float> turnval;
  std::vector<std::int32_t> cathedral_rand_enemy;
  std::vector<std::int32_t> cathedral_rand_ai;
  std::vector<std::int32_t> hell_rand_enemy;
  std::vector<std::int32_t> hell_rand_ai;
  std::vector<EnemyTableEntry> entries;
  bool operator==(const EnemyTables&) const = default;
};

inline constexpr std::size_t kTunedEnemyTypes = 34;
inline constexpr std::size_t kEnemyTableRecord = 36;
inline constexpr std::size_t kEnemyTableMax = 44;

// One record of the "boss1_items" table.
struct BossItemRow {
  std::vector<std::uint8_t> name;  // bytes 0-15 up to the first zero byte, undecoded
  std::uint64_t word = 0;          // bytes 16-23
  std::int32_t value = 0;          // bytes 24-27
  bool operator==(const BossItemRow&) const = default;
};

inline constexpr std::size_t kBossItemRecordSize = 28;

// An enemy slot's type and the name of the WDATA enemy entry it points to.
struct EnemySlotName {
  std::int32_t type = 0;
  std::string name;
  bool operator==(const EnemySlotName&) const = default;
};

// Entries of the per-enemy side tables, one per enemy record.
using EnemyLocalRecord = FixedRecord<68>;   // present flag, then the matrix on its ground object
using EnemyGroundRecord = FixedRecord<16>;  // attached word, ground object index
using EnemyShadowRecord = FixedRecord<52>;  // kind word first: 2 = no shadow
using EnemyFadeRecord = FixedRecord<12>;    // fading flag, value, opaque flag

inline constexpr std::int32_t kNoShadow = 2;
inline constexpr std::int32_t kOpaque = 255;

// The latest world sweep of an enemy or critter: whether it hit, and the
// first word of its hit record.
struct LastEnemyHit {
  std::int32_t hit = 0;
  std::uint64_t object = 0;
  bool operator==(const LastEnemyHit&) const = default;
};

// One thrown boss loot item: its item slot and velocity (units a second)
// while it flies or slides; inactive once its slot was freed.
struct LootFlight {
  std::uint8_t active = 1;
  std::uint64_t slot = 0;
  Vec3 velocity{};
  bool operator==(const LootFlight&) const = default;
};

// The boss: where the level setup added it, the loot it threw (never
// shortened) and the quest item's timer (game seconds, 0 = unset).
struct BossState {
  Vec3 position{};
  std::vector<LootFlight> loot_flights;
  float quest_timer = 0.0F;
  bool operator==(const BossState&) const = default;
};

// Answers, for an enemy number, the two visibility flags of the enemy update.
using EnemyVisibilityTest = std::function<std::pair<bool, bool>(const Game&, std::size_t enemy)>;

// This subsystem's part of the Game.
struct EnemyState {
  std::vector<EnemyRecord> records;
  EnemyGrid grid;
  EnemyTables tables;
  EnemyLoad load;
  BossState boss;
  std::vector<BossItemRow> boss_items;
  std::vector<EnemyLocalRecord> local;
  std::vector<EnemyGroundRecord> ground;
  std::vector<EnemyShadowRecord> shadows;
  std::vector<std::int32_t> alpha;  // opacity 0-255
  std::vector<EnemyFadeRecord> fade;
  std::vector<SkinDrawEntry> skins;  // read by the scene builder after the tick
  std::vector<float> frame_speed;    // per type: this tick's step length
  std::int32_t bomber = -1;          // the enemy acting as the bomber, -1 none
  std::int32_t table_full = 0;       // 1 once a spawn found no free slot
  std::uint8_t drain_flag = 0;       // 1 once a drain left its drainer alive
  float direct_heading = 0.0F;       // the running move logic's heading straight at its target
  LastEnemyHit last_enemy_hit;
  // Filled at level setup: enemy type names, and the (type, object name)
  // of each enemy missile model loaded.
  std::vector<std::pair<std::int32_t, std::string>> type_names;
  std::set<std::pair<std::int32_t, std::string>> missile_models;
  bool operator==(const EnemyState&) const = default;
};

namespace enemies {

// The seventeen tuning arrays, in their fixed order; the first failing symbol
// ends the load. "enemy table size" unless "ene_height" and "enemy_logic_num"
// both have 34 entries.
std::expected<EnemyTables, std::string> load_enemy_tables(const formats::ElfFile& exe);

// The slots the enemy steps look at: the first `num_enemies` when positive,
// else the whole table.
std::size_t processed_slots(const Game& game);

// Sizes every per-enemy side table to the enemy table: no ground, no shadow,
// opaque, no fade, no skin effect, no animation.
void size_side_tables(Game& game);

// Entry `type` of a per-type table; "enemy type {} table" outside it.
std::expected<float, std::string> type_entry(const std::vector<float>& table, std::int32_t type);
std::expected<std::int32_t, std::string> type_entry(const std::vector<std::int32_t>& table,
                                                    std::int32_t type);

// Starting health of `type` spawned at `level`: type 30 the table value,
// types 28 and up the full (level-factored) health, others level x full x
// 0.333.
std::expected<float, std::string> spawn_health(const Game& game, std::int32_t type,
                                               std::int32_t level);
// 3 above 0.667 of the full health, 2 above 0.333, 1 above 0, else 0.
std::expected<std::uint16_t, std::string> variant_from_health(const Game& game, std::int32_t type,
                                                              float health);
// The damage dealt at `health`: full above 0.667 of the full health (and
// always for type 30), else 0.667 or 0.333 of it.
std::expected<float, std::string> enemy_fight(const Game& game, float health, std::int32_t type);

// Sets the logic words of the slot's current logic, draws its re-aim count.
void init_logic_state(Game& game, std::size_t slot);
// The mean level of the players in play, truncated; 1 with none.
std::int32_t average_player_level(const Game& game);
// Resets the slot's shadow (kind, identity basis, level 1-3), opacity and fade.
void reset_side_tables(Game& game, std::size_t slot, std::int32_t level);

// Bytes 16-79 of the record.
Mat4 read_matrix(const std::vector<EnemyRecord>& enemies, std::size_t slot);
// The collision point, then the attention point, from the matrix and offsets.
StepError sync_points(Game& game, std::size_t slot);
// Stores the matrix, relative to the ground object when attached.
StepError attach_ground(Game& game, std::size_t slot);
// Rebuilds the world matrix from the stored one, then the points.
StepError follow_ground(Game& game, std::size_t slot);
// The hit point when the slot's half height is at least 4.0.
std::optional<Vec3> hit_point_if_tall(const std::optional<Vec3>& hit,
                                      const std::vector<EnemyRecord>& enemies, std::size_t slot);

// Candidate enemies of the grid cells around `point`: r above 0 is widened by
// the enemy margin, r of 0 or below covers |r|. Rows of increasing z, then
// columns, then chain order; "enemy grid cycle" on a looping chain.
std::expected<std::vector<std::size_t>, std::string> find_enemies_near(const Game& game,
                                                                       float radius,
                                                                       const Vec3& point);

// The "dyn_grid" step: rebuilds the enemy grid and the collision world's
// dynamic object grid.
StepError dyn_grid(Game& game);

}  // namespace enemies

namespace enemy_ai {

// The "do_enemies" step: the critters, then every active enemy.
StepError do_enemies(Game& game, const EnemyVisibilityTest* visibility);

}  // namespace enemy_ai

namespace boss {

StepError update_good_wizard(Game& game);
StepError update_quest_item(Game& game);

}  // namespace boss

}  // namespace zef::core
