// Effects: missiles, explosions, magic and shield effects, lighting.
//
// Every live effect occupies one of 64 slots of the effect table, a 240-byte
// console effect record each. `EffectState` (the effect table and the
// level's effect tables) and `LightingState` (the lightning list and the
// light flash) are this subsystem's part of the Game.
//
// A slot is free (end time 0 or less), live (end time above 0) or held (live
// past its end while its hold-until time lies ahead). Each slot has an
// `EffectNode` companion that the client draws from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zef/core/game/state/record.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

struct Game;

// One slot of the effect table: the console effect record.
using EffectSlot = FixedRecord<240>;

inline constexpr std::size_t kEffectSlots = 64;

namespace effect_field {
inline constexpr std::size_t kHeader = 96;  // i32: the effect header the slot was started from
}  // namespace effect_field

// What an effect draws.
namespace effect_source {
struct Missile {
  std::uint64_t player = 0;
  bool operator==(const Missile&) const = default;
};
struct Header {
  std::uint64_t header = 0;
  bool operator==(const Header&) const = default;
};
struct EnemyMissile {
  std::int32_t t = 0;
  std::uint8_t kind = 0;
  bool operator==(const EnemyMissile&) const = default;
};
struct Familiar {
  std::uint64_t player = 0;
  bool phoenix = false;
  bool operator==(const Familiar&) const = default;
};
// An animation tree with the header fields of its first sequence.
struct Tree {
  std::uint64_t tree = 0;
  std::uint16_t frames = 0;
  std::uint16_t timing = 0;
  std::uint16_t repeat = 0;
  std::uint8_t source = 0;
  bool operator==(const Tree&) const = default;
};
}  // namespace effect_source

using EffectSourceRef =
    std::variant<effect_source::Missile, effect_source::Header, effect_source::EnemyMissile,
                 effect_source::Familiar, effect_source::Tree>;

// One effect header: an animation tree with its frame count and timing.
struct EffectHeader {
  std::uint64_t tree = 0;
  std::uint16_t frames = 0;
  std::uint16_t timing = 0;
  std::uint16_t repeat = 0;
  std::uint8_t source = 0;
  bool operator==(const EffectHeader&) const = default;
};

// One animation tree of the effect sets: the header fields of its first
// sequence and the set it came from.
struct EffectTree {
  std::string name;
  std::uint64_t tree = 0;  // index within its set
  std::uint16_t frames = 0;
  std::uint16_t timing = 0;
  std::uint16_t repeat = 0;
  std::uint8_t source = 0;  // 0 WEAPONS, 1 POWERUPS, 0x80 and 0x81 added level sets
  bool operator==(const EffectTree&) const = default;
};

// A further animation set of the level that the client added to the tree list.
struct LevelEffectSet {
  std::uint8_t present = 0;
  std::uint8_t source = 0;
  bool operator==(const LevelEffectSet&) const = default;
};

inline constexpr std::size_t kEffectHeaders = 218;
using MissileRow = std::array<std::uint32_t, 12>;  // one 48-byte missile record

// The effect tables of the level, read from the console executable and the
// WEAPONS and POWERUPS animation sets (effect_tables.hpp).
struct EffectTables {
  std::vector<MissileRow> player_missiles;  // 8 rows
  std::vector<std::uint32_t> wall_hits;     // a header number per damage type
  std::array<float, 12> missile_tuning{};
  // Experience: damaged by weapon, killed by weapon, damaged and killed by attack.
  std::array<std::vector<std::uint32_t>, 4> experience;
  std::vector<std::optional<EffectHeader>> headers;  // absent entry: the header does not exist
  // Beside each header: its draw-level and alpha words.
  std::vector<std::array<std::int32_t, 2>> header_words;
  std::array<std::uint32_t, 5> magic{};
  std::array<std::uint32_t, 5> shield{};
  std::array<std::uint32_t, 5> throw_magic{};
  std::array<std::int32_t, 5> magic_colours{};   // 0-6, into light_colours
  std::array<std::int32_t, 4> player_colours{};  // 0-6, into light_colours
  std::array<Vec3, 7> light_colours{};
  std::vector<MissileRow> enemy_missiles;
  std::array<std::string, 3> enemy_missile_names;
  MissileRow ballista{};
  MissileRow boss_elec{};
  MissileRow boss_acid{};
  Vec3 pojo_offset{};
  std::array<std::string, 5> damage_type_names;
  std::vector<EffectTree> trees;
  std::array<LevelEffectSet, 2> level_sets{};
  bool operator==(const EffectTables&) const = default;
};

inline constexpr std::uint64_t kFreeEffectNode = 2;

// The in-memory companion of an effect slot: its links, transform and look.
struct EffectNode {
  std::uint64_t kind = kFreeEffectNode;  // 0 placed, 1 homing on a critter node, 2 free
  std::uint64_t homing_critter = 0;
  std::uint64_t homing_node = 0;
  std::uint64_t parent_effect_present = 0;
  std::uint64_t parent_effect = 0;
  std::uint64_t parent_kind = 2;  // bit 0: enemy, else player; 2 or 3: neither
  std::uint64_t parent_enemy = 0;
  std::uint64_t parent_critter = 0;
  std::uint64_t critter_link_kind = 2;  // 2: none
  std::uint64_t critter_node = 0;
  std::uint64_t parent_player = 0;
  Vec3 local_offset{};
  Mat3 local_rotation{};
  std::uint32_t tint_present = 0;
  std::uint32_t tint = 0;  // 0xRRGGBB
  std::uint32_t alpha_present = 0;
  std::int32_t alpha = 0;
  std::uint32_t option_present = 0;
  std::uint32_t option = 0;
  EffectSourceRef source;
  std::uint32_t streak = 0;
  std::array<float, 12> streak_corners{};
  std::uint32_t streak_colour = 0;  // 0xRRGGBB
  std::uint8_t streak_alpha = 0;
  Mat3 world_rotation{};
  Vec3 world_position{};
  float scale = 0.0F;
  Vec3 axis_scales{};
  float start_time = 0.0F;
  std::uint16_t draw_level = 0;  // the client divides it by 255
  bool operator==(const EffectNode&) const = default;
};

// One weapon pose of a player's ribbon.
struct TrailPoint {
  std::int32_t alpha = 0;  // 0 when added, up to 255
  Mat4 pose{};
  std::uint8_t state = 0;  // 0 just added, 1 fading, 2 gone
  bool operator==(const TrailPoint&) const = default;
};

inline constexpr std::size_t kTrailPoints = 8;
using WeaponRibbon = std::array<TrailPoint, kTrailPoints>;

inline constexpr std::size_t kFxEnemyTypes = 45;  // enemy types with hit and death headers

// An item effect by name at the transform of its item (the first three
// floats of each row of the item's matrix).
struct NamedItemEffect {
  std::string name;
  std::array<float, 12> transform{};
  bool operator==(const NamedItemEffect&) const = default;
};

// The effect table and the level's effect tables.
struct EffectState {
  std::vector<EffectSlot> records;
  std::vector<EffectNode> nodes;  // one per slot
  EffectTables tables;
  std::size_t used_slots = 0;              // slots ever handed out (high-water mark)
  std::uint32_t dynamic_header_count = 0;  // headers handed out from 97 upward
  // Per player and damage kind 0-4: the missile trail header, -1 none.
  std::array<std::array<std::int32_t, 5>, 4> trail_headers{};
  std::array<std::int32_t, 5> launched_missiles{};  // effect slots, -1 none
  // The damage chain playing now: whether it names another player, and which.
  std::uint32_t chain_with_other = 0;
  std::uint32_t chain_other = 0;
  std::uint32_t serial = 256;  // stamped into a slot when it is cleared
  // Per enemy type: the hit and death effect headers, -1 none.
  std::array<std::int32_t, kFxEnemyTypes> hit_headers{};
  std::array<std::int32_t, kFxEnemyTypes> death_headers{};
  std::array<WeaponRibbon, 4> ribbons{};  // one per player
  // The names stored for item instances.
  std::map<std::size_t, std::string> item_names;
  // The named item effects the HUD shows, oldest first.
  std::vector<NamedItemEffect> named_item_effects;
  std::int32_t magic_turn = 0;   // the next magic of type 0 is turn mod 4 + 1
  std::int32_t impact_turn = 0;  // alternates the plain impact headers 6/7 and 8/9
  bool operator==(const EffectState&) const = default;
};

// The player light tables of the console executable.
struct PlayerLightTables {
  std::vector<std::array<float, 3>> colours;
  float attenuation = 0.0F;
  float radius = 0.0F;
  float height_offset = 0.0F;
  bool operator==(const PlayerLightTables&) const = default;
};

// A world node of the level's lightning.
struct LightningEntry {
  std::uint64_t found = 0;
  std::uint64_t node = 0;
  float next = 0.0F;
  std::int32_t phase = 0;
  bool operator==(const LightningEntry&) const = default;
};

struct LightingState {
  std::vector<LightningEntry> lightning;
  float flash_end = 0.0F;
  float flash_intensity = 0.0F;
  PlayerLightTables player_light;
  bool operator==(const LightingState&) const = default;
};

namespace effect_field {
inline constexpr std::size_t kActive = 20;         // i32
inline constexpr std::size_t kLightRadius = 16;    // f32; light colour at 0, 4, 8
inline constexpr std::size_t kRestartMark = 80;    // i16
inline constexpr std::size_t kFlags = 100;         // u32
inline constexpr std::size_t kEndTime = 104;       // f32, atime seconds
inline constexpr std::size_t kDuration = 108;      // f32
inline constexpr std::size_t kHoldUntil = 112;     // f32, atime seconds
inline constexpr std::size_t kNextDuration = 116;  // f32
inline constexpr std::size_t kAreaDuration = 120;  // f32
inline constexpr std::size_t kBlastDelay = 124;    // f32
inline constexpr std::size_t kVelocity = 128;      // f32 x3
inline constexpr std::size_t kSpin = 140;          // f32 x3
inline constexpr std::size_t kBaseRadius = 152;    // f32
inline constexpr std::size_t kConeLimit = 156;     // f32
inline constexpr std::size_t kFall = 160;          // f32
inline constexpr std::size_t kSlowing = 164;       // f32 x2
inline constexpr std::size_t kDamage = 172;        // f32
inline constexpr std::size_t kChainScale = 176;    // f32
inline constexpr std::size_t kDamageFlags = 180;   // u32
inline constexpr std::size_t kBlastRadius = 184;   // f32
inline constexpr std::size_t kOwner = 188;         // u16
inline constexpr std::size_t kFollowUp = 190;      // i16
inline constexpr std::size_t kSequence = 192;      // i16 x2: current, next
inline constexpr std::size_t kHits = 196;          // i16
inline constexpr std::size_t kFadeOut = 200;       // f32
inline constexpr std::size_t kHitSound = 204;      // i32
inline constexpr std::size_t kDeathSound = 208;    // i32
inline constexpr std::size_t kMotionWord = 212;    // u32
inline constexpr std::size_t kStreak = 216;        // f32 x2: lead, width
inline constexpr std::size_t kChild = 232;         // i16, -1 none
inline constexpr std::size_t kSerial = 234;        // i16
inline constexpr std::size_t kCarriedItem = 236;   // i32, item + 1
}  // namespace effect_field

namespace effects {

// The header duration factor: frames x timing x this is seconds (0x3A91A2AA,
// a little under 1/900).
inline constexpr float kHeaderDuration = 0.00111110997F;

// A new effect state around the level's effect tables: 64 free slots.
EffectState new_effect_state(EffectTables tables);

// Takes a slot (the first ended one, else a new one, else the live one that
// ends first and may be replaced) and starts an effect in it; answers the slot.
std::expected<std::int32_t, std::string> alloc_effect(Game& game, float duration,
                                                      const EffectSourceRef& source,
                                                      std::int16_t frames, std::int16_t timing,
                                                      std::optional<Vec3> position,
                                                      std::uint32_t flags);

// Stops and clears effect slot `slot` and its linked children; unless
// `forced`, an effect held past its end is kept. Slots above 63 are ignored.
void kill_effect(Game& game, std::size_t slot, bool forced);

// Clears the motion and timing fields of a slot's record.
void reset_effect_motion(Game& game, std::size_t slot);

// Starters from header `h`: -1, nothing or none when the header does not exist.
std::expected<std::int32_t, std::string> start_effect(Game& game, float duration, std::int32_t h,
                                                      const std::optional<Vec3>& position,
                                                      std::uint32_t flags);
StepError start_effect_at(Game& game, std::int32_t h, const Vec3& position);
std::expected<std::optional<std::int32_t>, std::string> start_effect_moving(
    Game& game, float duration, std::int32_t h, const Vec3& position, const Vec3& velocity,
    std::uint32_t flags, std::int32_t word);

// Setters of a started effect's record.
void set_effect_light(std::span<EffectSlot> records, std::size_t slot, float radius,
                      const Vec3& colour);
void set_effect_params(std::span<EffectSlot> records, std::size_t slot, float damage,
                       float blast_radius, float blast_delay, std::uint32_t damage_flags,
                       std::uint16_t owner);
void set_effect_sequence(std::span<EffectSlot> records, std::size_t slot, float next_duration,
                         std::int16_t current, std::int16_t next);
void set_effect_chain(std::span<EffectSlot> records, std::size_t slot, std::int16_t follow_up,
                      std::int32_t hit_sound, std::int32_t death_sound);

// The missile enemy `enemy` fires from `base` toward `target`, when its
// model is loaded, the target lies ahead and nothing blocks the start.
StepError launch_enemy_missile(Game& game, std::size_t enemy, const Vec3& target, const Vec3& base);
// The enemy-type names (the executable's enemy table) and the missile
// models the level's enemy types have: trees named after the type, "_" and
// one of the three enemy missile names. Once per level setup.
void find_enemy_missile_models(Game& game);
// Starts effect header `header` (86 or 87: the magic of the type-27 enemy)
// hanging on enemy `enemy` (impacts.cpp); a missing header starts nothing.
StepError start_enemy_magic(Game& game, std::size_t enemy, std::size_t header);

// Stops every live effect hanging on enemy `enemy`.
void kill_owned_effects(Game& game, std::size_t enemy);

// Looks up the level's named effect headers; once per level setup.
void find_fx_headers(Game& game);

// The effect header of enemy type `type`'s tree `name`, when the level has it.
std::optional<EffectHeader> find_enemy_fx(const Game& game, std::int32_t type,
                                          std::string_view name);

// Registers player `player`'s missile trail headers ("WEAP_TW_" and the first
// letter of each damage-type name); once per level start.
void find_weapon_trails(Game& game, std::size_t player);

// The "process_effects" step.
StepError process_effects(Game& game);

}  // namespace effects

namespace weaptrail {

// Ages player `row`'s ribbon and adds the current weapon pose while its
// trail is switched on; once per player per frame.
StepError update_weapon_trail(Game& game, std::size_t row);

}  // namespace weaptrail

namespace lighting {

// The lightning nodes of the level (hidden, first flash 5-15 s away).
StepError find_lightning_objects(Game& game);
std::expected<PlayerLightTables, SetupError> read_player_light(const formats::ElfFile& exe);
// The lightning of one tick.
StepError update_lighting(Game& game);
// A light flash of `duration` seconds (and one frame); a flash that lasts
// longer is kept.
StepError request_flash(Game& game, float duration, float intensity);
// The first four bytes of `name` as a float; "<name>: empty" when shorter.
std::expected<float, SetupError> read_light_float(const formats::ElfFile& exe,
                                                  std::string_view name);
// The first three floats of each whole group of four.
std::vector<Vec3> collect_rgb(std::span<const float> floats);
// Whether the level code (level record bytes 8-11) is `code`, a NUL byte of
// the record standing for any letter.
bool level_code_is(const Game& game, const std::array<char, 4>& code);

}  // namespace lighting

namespace mod {

// Requests help message `help` for player `row` (4 or more: all players);
// records the help event and asks the HUD to show it.
void new_help(Game& game, std::uint32_t help, std::uint64_t row, std::optional<Vec3> position);

}  // namespace mod

}  // namespace zef::core
