// Items: every object of a level that is neither a player, a critter nor an
// enemy (pickups, chests, generators, triggers, doors, hazards ...).
//
// An item definition is an 80-byte ItemDef of the level's WORLDS file; the
// definition table is shared read-only between copies of a Game. An item in
// the level is a 272-byte ItemInstance; a status word of -1 marks a free
// slot. `ItemState` is this subsystem's part of the Game.
//
// Only the fields that level setup and the tick touch are declared so far;
// the item module adds the rest. The operations are stand-ins
// (src/game/standins/items.cpp) until the item module is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zef/core/game/collision.hpp"
#include "zef/core/game/record.hpp"
#include "zef/core/game/start_state.hpp"
#include "zef/core/game/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

struct Game;

using ItemDef = FixedRecord<80>;
using ItemInstance = FixedRecord<272>;

// The definition table, shared read-only by every copy of a Game; a writer
// that changes a definition takes a private copy first.
using ItemDefs = std::shared_ptr<const std::vector<ItemDef>>;

namespace item_field {
inline constexpr std::size_t kDefIndex = 0;   // u32 (instance)
inline constexpr std::size_t kDefKind = 0;    // i32 (definition)
inline constexpr std::size_t kPosition = 64;  // f32 x3 (instance): matrix translation
inline constexpr std::size_t kStatus = 216;   // u16 (instance), 0xFFFF = free slot
inline constexpr std::uint16_t kFree = 0xFFFF;
}  // namespace item_field

// The world tables of the console executable; their contents come with the
// item module.
struct WorldTables {
  bool operator==(const WorldTables&) const = default;
};

// What level setup hands to the item setup.
struct ItemSetupContext {
  std::vector<std::pair<std::string, std::int32_t>> sounds;
  std::int32_t bossgen_type = 0;
  std::int32_t type3_enemy = 0;
  std::array<std::int32_t, 3> type45_enemies{};
  std::array<float, 5> level_values{};
  std::int32_t bossgen_off = 0;
  std::int32_t cur_world = 0;
  std::int32_t num_virtual_players = 0;
  std::int32_t game_mode = 0;
  std::int32_t global_958 = 0;
  std::int32_t use_logic_table = 0;
  std::uint32_t random_counter = 0;
  std::uint8_t gol_statue = 0;
  std::uint8_t death_statue = 0;
  std::uint8_t gol_statue_alt = 0;
  std::uint8_t gar_statue = 0;
  std::uint8_t tower_crystals_removed = 0;
  std::uint8_t tower_special_triggers = 0;
  std::uint8_t tower_crystals_tracked = 0;
  bool operator==(const ItemSetupContext&) const = default;
};

// A world object of the level data: its record bytes and two link values.
struct WorldObjectEntry {
  std::vector<std::uint8_t> record;
  std::int16_t link_a = -1;
  std::int16_t link_b = -1;
};

// One item placement of the level.
struct ItemPlacement {
  std::vector<std::uint8_t> record;
  Vec3 position{};
  Vec3 angles{};
  std::int16_t definition = 0;
};

// The level data of the items.
struct ItemLevelData {
  std::vector<std::vector<std::uint8_t>> definitions;  // 80 bytes each
  std::vector<WorldObjectEntry> objects;
  std::vector<ItemPlacement> placements;
};

// The item part of the Game.
struct ItemState {
  std::optional<std::size_t> rune_item;
  std::optional<std::size_t> legend_item;
  WorldTables world_tables;
  ItemSetupContext setup;
  std::vector<ItemInstance> instances;
  std::vector<std::uint64_t> object_words;  // per world object: flags, value << 32
  std::vector<float> node_heights;
  std::vector<std::uint8_t> node_flags;
  ItemDefs defs = std::make_shared<const std::vector<ItemDef>>();
  std::size_t free_hint = 0;
  std::size_t max_items = 0;
  std::int32_t seed = 0;
  std::int32_t coin_count = 0;  // coins placed by the item setup (the level's max_level_coins)
  // Left by the load-time pass for the end of level setup: items whose fade
  // value becomes 255, and nodes whose world animation goes to its last frame.
  std::vector<std::uint64_t> pending_fade_ids;
  std::vector<std::uint64_t> pending_anim_ids;
  std::unordered_map<std::uint64_t, std::uint8_t> fade_map;  // item -> fade value (255 hidden)
  std::vector<std::vector<std::uint8_t>> instance_lists;     // one per item instance
  std::uint8_t front_end_byte = 0;  // copied into the front-end block at level setup
  std::int32_t exit_portal_state = 0;  // above 9: joining players leave with the others
  bool operator==(const ItemState&) const = default;
};

// A hook of level setup called by the item setup with the state under
// construction and the collision world.
using ItemSetupHook = std::function<StepError(ItemState& items, CollisionWorld& world)>;

// The record that the load-time item world-object pass fills: a list of
// {id, kind 0-2, value} and a map from id to value. Level setup makes it
// empty and hands it to the item runtime after the Game is assembled.
struct ItemCollector {
  struct Entry {
    std::uint64_t id = 0;
    std::uint8_t kind = 0;
    std::int32_t value = 0;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::uint64_t, std::int32_t> values;

  // The map's value of `id`; 0 when it has none.
  std::int32_t read(std::uint64_t id) const {
    const auto it = values.find(id);
    return it == values.end() ? 0 : it->second;
  }
  // Appends {id, 0, value}.
  void append_0(std::uint64_t id, std::int32_t value) { entries.push_back({id, 0, value}); }
  // Appends {id, 1, value}.
  void append_1(std::uint64_t id, std::int32_t value) { entries.push_back({id, 1, value}); }
  // map[id] = value clamped to 0..255, then appends {id, 2, value}.
  void set(std::uint64_t id, std::int32_t value) {
    values[id] = value < 0 ? 0 : (value > 255 ? 255 : value);
    entries.push_back({id, 2, value});
  }
};

// The frame values handed to the load-time world-object pass.
struct ItemFrameContext {
  float spf = 0.0F;
  bool start_of_stage = false;
  std::int32_t vb_elapsed = 0;
};

// The camera's view volume record: near and far distance, the side planes'
// depth and side factors, three axes, the eye origin and two further values.
using ViewVolume = std::array<float, 20>;

namespace items {

std::expected<WorldTables, SetupError> read_world_tables(const formats::ElfFile& exe);

// Builds the item state of a level: the first hook runs once the state is
// built, the second after the placements; a hook's error ends the setup.
std::expected<ItemState, std::string> setup_items(const ItemLevelData& level, CollisionWorld& world,
                                                  WorldTables tables, ItemSetupContext context,
                                                  std::int32_t seed, const ItemSetupHook& first,
                                                  const ItemSetupHook& second);

// Copies the world objects' enable words, flag bytes and animated heights
// into the collision world.
void sync_collision(Game& game, CollisionWorld& world);
// The same from an item state that is still being built (level setup's hooks).
void sync_collision(const ItemState& items, CollisionWorld& world);

}  // namespace items

namespace item_runtime {

// The "do_items" step.
StepError do_items(Game& game);

// Resets item instance `index` to its start state.
StepError reset_item_state(Game& game, std::size_t index);

// The side of the view volume, widened by `margin`, that `point` lies beyond
// (0 inside, 1-6 a side).
std::expected<std::int32_t, std::string> view_volume_test(const ViewVolume& view, float margin,
                                                          const Vec3& point);

// The load-time work of level setup's item-object callback.
StepError load_item_instance(ItemState& items, std::size_t index, CollisionWorld& world,
                             std::span<const std::uint64_t> anim_ids);
StepError process_item_wobjs(ItemState& items, std::span<std::uint32_t> words,
                             const ItemFrameContext& frame, ItemCollector& collector);

// Completes the load-time item work on the assembled Game.
void finish_item_wobjs(ItemCollector collector, Game& game);

StepError setup_enemy_pickup_items(Game& game);

// The console-exact distance from a to b.
std::expected<float, std::string> distance3(const Vec3& a, const Vec3& b);

// The distance from `point` to the nearest player in play, 1000 at most (and
// when no player is in play).
std::expected<float, std::string> nearest_player_distance(const Game& game, const Vec3& point);

}  // namespace item_runtime

namespace pickups {

// The player's contact with item instance `instance`: a contact word or an error.
std::expected<std::uint32_t, std::string> touch_item(Game& game, std::size_t row,
                                                     std::size_t instance);

// Collects item instance `instance` for player `row`.
StepError pick_up_item(Game& game, std::size_t row, std::size_t instance,
                       const ClassData& class_data);

// Bit `bit` (mod 16) of the player's level bits; false for an absent player.
bool player_level_bits(const Game& game, std::size_t row, std::uint32_t bit);

}  // namespace pickups

namespace thermometer {

void setup_thermometer(Game& game, const Vec3& a, const Vec3& b);
// The tick's rune cues.
void rune_audio(Game& game);

}  // namespace thermometer

namespace wavetimer {

StepError init_wave_timer(Game& game);
// The "do_wave_timer" step.
StepError do_wave_timer(Game& game);

}  // namespace wavetimer

}  // namespace zef::core
