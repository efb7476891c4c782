// What a critter's attacks do: the DAMG actions of its moves (melee sweeps,
// beams, grabs and throws, effects on target items, loot), the missiles and
// effects they launch, the SFXX chains of effects, flashes, sounds and
// shakes, the hits on players, the attack tests against a critter's zones and
// body, and the breaking of its links. One source per concern: damg.cpp,
// missiles.cpp, sfxx.cpp, player_hits.cpp, hit_tests.cpp and links.cpp.
//
// Every operation answers with an error text or its value; what was written
// before an error stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/game/sound/sound.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core::critter_hits {

// Byte offsets of a DAMG record.
namespace damg_field {
inline constexpr std::size_t kKind = 0;           // u16: 0..9
inline constexpr std::size_t kAimFlags = 2;       // u8
inline constexpr std::size_t kFlags = 3;          // u8
inline constexpr std::size_t kDamageFlags = 4;    // u32
inline constexpr std::size_t kThickness = 8;      // f32: beam thickness; effect parameter B
inline constexpr std::size_t kReach = 12;         // f32: melee radius, beam length
inline constexpr std::size_t kMinimum = 16;       // f32: beam minimum distance
inline constexpr std::size_t kYaw = 20;           // f32
inline constexpr std::size_t kCone = 24;          // f32: cosine of the loot spread
inline constexpr std::size_t kPitch = 28;         // f32
inline constexpr std::size_t kOffset = 32;        // f32 x 3
inline constexpr std::size_t kDamage = 44;        // f32
inline constexpr std::size_t kSpeed = 48;         // f32: at the lowest wound level
inline constexpr std::size_t kWoundedSpeed = 52;  // f32
inline constexpr std::size_t kMotion = 56;        // f32: effect parameter A
inline constexpr std::size_t kHoldTime = 60;      // f32
inline constexpr std::size_t kLaunchSfxx = 64;    // i16
inline constexpr std::size_t kHitSfxx = 66;       // i16
inline constexpr std::size_t kWord68 = 68;        // i16
inline constexpr std::size_t kSpread = 72;        // f32: random yaw spread of kind 1

inline constexpr std::uint8_t kBusyGate = 0x40;  // of the flags byte
}  // namespace damg_field

// Byte offsets of an SFXX record.
namespace sfxx_field {
inline constexpr std::size_t kFlags = 0;      // u32
inline constexpr std::size_t kNext = 4;       // i32, negative: the chain ends
inline constexpr std::size_t kEffect = 8;     // i32: EffectHeader, or the flash kind
inline constexpr std::size_t kSound = 12;     // i32, negative: none
inline constexpr std::size_t kOffset = 48;    // f32 x 3
inline constexpr std::size_t kDuration = 60;  // f32
inline constexpr std::size_t kRate = 64;      // f32: flash rate
inline constexpr std::size_t kRepeats = 68;   // i16: flash repeats

inline constexpr std::uint32_t kAttachOwn = 0x1;
inline constexpr std::uint32_t kShake = 0x2;
inline constexpr std::uint32_t kGroundSnap = 0x10;  // also effect flag 0x200000
inline constexpr std::uint32_t kArenaTrigger = 0x20;
inline constexpr std::uint32_t kAtActiveNode = 0x40;
inline constexpr std::uint32_t kAtBasePoint = 0x80;
inline constexpr std::uint32_t kSkinFlash = 0x100;
inline constexpr std::uint32_t kEveryZone = 0x200;
inline constexpr std::uint32_t kNotInAuxLevels = 0x400;
inline constexpr std::uint32_t kAttachParent = 0x800;
inline constexpr std::uint32_t kMoveEffect = 0x40000;
inline constexpr std::uint32_t kNoVisual = 0xF000000;
}  // namespace sfxx_field

// The other modules' operations the attacks call, and where the boss
// fight's state is kept (the game's by default).
struct AttackOps {
  std::function<std::expected<std::int32_t, std::string>(Game&, float, const EffectSourceRef&,
                                                         std::int16_t, std::int16_t,
                                                         std::optional<Vec3>, std::uint32_t)>
      alloc_effect;
  std::function<std::expected<bool, std::string>(Game&, float, std::size_t, std::int32_t,
                                                 std::uint32_t, const HitVector&)>
      damage_player;
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::size_t, std::int32_t,
                                                         std::uint32_t, std::uint32_t,
                                                         const HitVector&, std::int32_t)>
      damage_enemy;
  std::function<std::expected<std::int32_t, std::string>(Game&, const Vec3&, const Vec3&, float)>
      item_between;
  std::function<StepError(float, float, float, float, Vec3&)> shot_trail;
  std::function<StepError(Game&, float, const Vec3&, const Vec3&)> drop_boss_loot;
  std::function<StepError(Game&)> arena_trigger;
  std::function<CritterBossState*(Game&)> boss_state;
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::int32_t,
                                                         const std::optional<Vec3>&, std::uint32_t)>
      start_effect;
  std::function<StepError(Game&, std::int32_t, const SoundRequest&)> play_legend_sound;
  // Player `row` heals by `amount` dealt at `at`.
  std::function<StepError(Game&, float amount, std::int32_t row, const Vec3& at)> heal_player;
  // The impact effect of an elemental hit.
  std::function<StepError(Game&, float size, const Vec3& point, const Mat3& rows,
                          std::uint32_t flags, bool killed, std::int32_t type)>
      start_hit_effect;
};
const AttackOps& default_attack_ops();

// --- SFXX chains (sfxx.cpp) ---

// Plays SFXX record `k` and the records chained after it; the effect slot
// the first record started, or -1. "critter SFXX chain cycle" past 65 records.
std::expected<std::int32_t, std::string> play_sfxx_chain(
    Game& game, std::size_t slot, std::int64_t k, const std::optional<Vec3>& position,
    bool attached, std::int32_t depth = 0, const AttackOps& ops = default_attack_ops());

// Starts the effect of one SFXX record at `position`, free or attached to
// the critter; its slot, or -1 without an effect.
std::expected<std::int32_t, std::string> start_sfxx_effect(
    Game& game, std::size_t slot, const ByteRecord& sfxx, const Vec3& position, bool attached,
    std::uint32_t flags, const AttackOps& ops = default_attack_ops());

// --- DAMG actions (damg.cpp) and missiles (missiles.cpp) ---

// Plays DAMG record `k` of the critter in DAMG slot 1 or 2; `fire` launches
// its effect.
StepError run_damg(Game& game, std::size_t slot, std::int64_t k, std::int32_t damg_slot, bool fire,
                   const AttackOps& ops = default_attack_ops());

// Moves an effect into item `item`'s frame: position = item position +
// item orientation x position.
StepError place_effect_on_item(Game& game, std::int32_t effect, std::size_t item);

// Launches DAMG record `k`'s effect chain and makes the effect a damaging
// projectile; its slot, or -1 when nothing started.
std::expected<std::int32_t, std::string> launch_damg_effect(
    Game& game, std::size_t slot, std::int64_t k, bool attached,
    const std::optional<Vec3>& position, const AttackOps& ops = default_attack_ops());

// (a.x·b.x + a.y·b.y) + a.z·b.z, console-exact.
std::expected<float, std::string> dot3(const Vec3& a, const Vec3& b);

// Gives a started effect its motion: parameter A (f32 160) and B (f32 152)
// when not negative, a velocity (the effect turns to face it) and a spin.
void place_effect(Game& game, std::int32_t slot, float a, float b,
                  const std::optional<Vec3>& velocity, const std::optional<Vec3>& spin);

// --- hits on players (player_hits.cpp) ---

// One hit of the critter's DAMG record on player `row`: the level's damage
// factor, halved while enemies are shrunk (not for kind-4 critters), the hit
// SFXX at the player with `hit_sfxx`, then the 0.25 s cooldown and the tally.
StepError critter_hits_player(Game& game, std::size_t slot, std::size_t row, const ByteRecord& damg,
                              std::uint32_t flags, const Vec3& push, bool hit_sfxx,
                              const AttackOps& ops = default_attack_ops());

// Record f32 512 + 16 p += amount; f32 516 + 16 p = time.
StepError record_damage_dealt(Game& game, std::size_t slot, std::size_t row, float amount);

// Where the critter holding player `row` keeps it, if one does.
std::optional<Vec3> linked_critter_position(const Game& game, std::size_t row);

// --- attack tests (hit_tests.cpp) ---

// Segment a-b of `reach` (h2, y2: its squared horizontal and vertical
// lengths) against the critter's hit zones in link order; the zone struck
// (or -1) goes to record i16 2880. `mode` non-zero asks the facing test, 2
// also only zones with NODE flag 0x8.
std::expected<enemies::SegmentHit, std::string> test_zone_hits(Game& game, std::size_t slot,
                                                               float reach, float h2, float y2,
                                                               const Vec3& a, const Vec3& b,
                                                               std::int32_t mode);
// The same segment against the critter's body cylinder.
std::expected<enemies::SegmentHit, std::string> test_body_hit(const Game& game, std::size_t slot,
                                                              float reach, float h2, float y2,
                                                              const Vec3& a, const Vec3& b,
                                                              std::int32_t mode);

// --- damage to critters (damage.cpp) ---

// One hit on a critter: -1 when the slot is empty or the critter not alive,
// 1 when it killed the critter or its chain head, else 0. `attacker` 0..3
// is a player; `source` 0 scripted, 1 physical, 2 effects.
std::expected<std::int32_t, std::string> damage_critter(Game& game, float amount,
                                                        std::size_t critter, std::int32_t attacker,
                                                        std::uint32_t flags,
                                                        const std::optional<Vec3>& point,
                                                        const std::optional<Vec3>& push,
                                                        std::int32_t source, const AttackOps& ops);

// A player's blow on a critter (amount 0: the player's attack strength);
// with a hold time the critter remembers the player and ignores it until
// then (-1).
std::expected<std::int32_t, std::string> player_hits_critter(Game& game, float amount, float hold,
                                                             std::size_t row, std::size_t critter,
                                                             std::uint32_t flags,
                                                             const std::optional<Vec3>& point,
                                                             const AttackOps& ops);

// Whether the critter remembers attacker `id` now.
bool recently_hit_by(const Game& game, std::size_t slot, std::int16_t id);
// The same for the critter, then its chain head (a member) or the members
// linked after it (a head).
bool ignores_attacker(const Game& game, std::size_t slot, std::int16_t id);

// --- effect hits (effect_hits.cpp) ---

// What the effect update asks about one effect in flight.
struct EffectHit {
  std::size_t effect = 0;
  bool area = false;  // area mode; else strike mode along start-point
  float radius = 0.0F;
  Vec3 start{};
  Vec3 point{};
  float dir_x = 0.0F;  // horizontal travel direction (area mode cone)
  float dir_z = 0.0F;
  float amount = 0.0F;
  std::int32_t attacker = -1;
  float memory = 0.0F;      // seconds the critters remember the effect
  float time_value = 0.0F;  // strike mode: effect f32 104 less `atime`
  bool pierce = false;
};

// The answer: the code (strike mode: 0 nothing or pierced, 2 struck, 3
// struck and hurt, -1 or 0 harmless) and the point where the effect stops.
struct EffectStrike {
  std::int32_t code = 0;
  std::optional<Vec3> point;
  bool operator==(const EffectStrike&) const = default;
};

std::expected<EffectStrike, std::string> effect_hits_critters(
    Game& game, const EffectHit& hit, const AttackOps& ops = default_attack_ops());

// --- links (links.cpp) ---

// Breaks hit zone `zone` (NODE record `node`): its break DAMG fires, its
// model node joins the broken list, the node's moves lose it and, with NODE
// flag 0x4, the subtree below it hides ("critter node tree cycle").
StepError break_link(Game& game, std::size_t slot, std::size_t zone, const ByteRecord& node,
                     const AttackOps& ops = default_attack_ops());

}  // namespace zef::core::critter_hits
