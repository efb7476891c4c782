// Effects: missiles, explosions, magic and shield effects, lighting.
//
// Every live effect occupies one of 64 slots of the effect table, a 240-byte
// console effect record each. `EffectState` (the effect table and the
// level's effect tables) and `LightingState` (the lightning list and the
// light flash) are this subsystem's part of the Game.
//
// Only the fields that level setup and the tick touch are declared so far;
// the effects module adds the rest. The operations are stand-ins
// (src/game/standins/effects.cpp) until the effects module is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zef/core/game/record.hpp"
#include "zef/core/game/types.hpp"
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
struct Tree {
  std::uint64_t tree = 0;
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

// An effect source stored under a name.
struct NamedEffectSource {
  std::string name;
  EffectHeader header;
  bool operator==(const NamedEffectSource&) const = default;
};

// The effect tables of the level; the rest of their contents come with the
// effects module.
struct EffectTables {
  std::vector<std::optional<EffectHeader>> headers;  // absent entry: the header does not exist
  // Beside each header: its draw-level and alpha words.
  std::vector<std::array<std::int32_t, 2>> header_words;
  std::vector<NamedEffectSource> named_sources;
  bool operator==(const EffectTables&) const = default;
};

// One effect's side entry: how the effect hangs on a critter or a player.
struct EffectSideEntry {
  std::int32_t state = 0;     // 2: free, left alone by the pin
  std::int32_t pin_kind = 0;  // 2: pinned to a player
  std::int32_t player = 0;
  Vec3 offset{};
  Mat3 pin_orientation{};
  std::int32_t pin_word = 0;
  bool operator==(const EffectSideEntry&) const = default;
};

// The effect table and the level's effect tables.
struct EffectState {
  std::vector<EffectSlot> records;
  std::vector<EffectSideEntry> side_entries;  // one per slot
  EffectTables tables;
  std::size_t used_slots = 0;
  std::uint32_t dynamic_header_count = 0;  // headers handed out from 97 upward
  // The names stored for item instances, and the world objects' names by key.
  std::map<std::size_t, std::string> item_names;
  std::vector<std::pair<std::int32_t, std::string>> object_names;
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

namespace effects {

// A new effect state around the level's effect tables: 64 free slots.
EffectState new_effect_state(EffectTables tables);

// Takes a free slot and starts an effect in it; answers the slot.
std::expected<std::int32_t, std::string> alloc_effect(Game& game, float duration,
                                                      const EffectSourceRef& source,
                                                      std::int16_t frames, std::int16_t timing,
                                                      std::optional<Vec3> position,
                                                      std::uint32_t flags);

// Looks up the level's named effect headers; once per level setup.
void find_fx_headers(Game& game);

// Stops and clears effect slot `slot`; `forced` ignores its hold time.
void kill_effect(Game& game, std::size_t slot, bool forced);

// The "process_effects" step.
StepError process_effects(Game& game);

// Starts the loop effects of world node `node` at its world matrix and marks
// the node and its ancestors as started.
StepError node_loop_effect(Game& game, std::size_t node, const Mat4& world);

// Shows item instance `item` at its current stage.
StepError update_item_stage(Game& game, std::size_t item);

}  // namespace effects

namespace lighting {

StepError find_lightning_objects(Game& game);
std::expected<PlayerLightTables, SetupError> read_player_light(const formats::ElfFile& exe);
// The lightning and light flash of one tick.
StepError update_lighting(Game& game);

}  // namespace lighting

namespace mod {

// Requests help message `help` for player `row` (4 or more: all players);
// records the help event and asks the HUD to show it.
void new_help(Game& game, std::uint32_t help, std::uint64_t row, std::optional<Vec3> position);

}  // namespace mod

}  // namespace zef::core
