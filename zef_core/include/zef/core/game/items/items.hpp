// Items: every object of a level that is neither a player, a critter nor an
// enemy (pickups, chests, generators, triggers, doors, hazards ...).
//
// An item definition is an 80-byte ItemDef of the level's WORLDS file; the
// definition table is shared read-only between copies of a Game. An item in
// the level is a 272-byte ItemInstance; a status word of -1 marks a free
// slot. `ItemState` is this subsystem's part of the Game.
//
// The records, the world tables, instance set-up, level setup and placement
// live in src/game/items/ (items/records.hpp, items/world_tables.hpp,
// items/init.hpp, items/setup.hpp, items/placement.hpp); the animation entries,
// reset and removal in items/item_anim.hpp; the item runtime's tick in
// items/runtime.hpp; container contents and the pickups' player words in
// items/contents.hpp and items/pickup_words.hpp. Touching and collecting
// items are declared here and built in src/game/items/touch.cpp and
// collect.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zef/core/game/state/anim_channel.hpp"
#include "zef/core/game/collision/collision.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/items/thermometer.hpp"
#include "zef/core/game/items/wavetimer.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/state/start_state.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

struct Game;

using ItemDef = FixedRecord<80>;
using ItemInstance = FixedRecord<272>;

// The definition table, shared read-only by every copy of a Game; a writer
// that changes a definition takes a private copy first (`write`). Two tables
// are equal when their definitions are.
class ItemDefs {
 public:
  ItemDefs() : ptr_(std::make_shared<const std::vector<ItemDef>>()) {}
  // Shares `defs` read-only; its first write clones it.
  ItemDefs(std::shared_ptr<const std::vector<ItemDef>> defs)  // NOLINT(google-explicit-constructor)
      : ptr_(defs ? std::move(defs) : std::make_shared<const std::vector<ItemDef>>()) {}
  explicit ItemDefs(std::vector<ItemDef> defs)
      : ptr_(std::make_shared<std::vector<ItemDef>>(std::move(defs))), owned_(true) {}

  const std::vector<ItemDef>& operator*() const { return *ptr_; }
  const std::vector<ItemDef>* operator->() const { return ptr_.get(); }
  const std::vector<ItemDef>* get() const { return ptr_.get(); }
  bool shares_with(const ItemDefs& other) const { return ptr_ == other.ptr_; }

  // The table for writing: a private copy unless this is its only holder.
  std::vector<ItemDef>& write() {
    if (!owned_ || ptr_.use_count() > 1) {
      ptr_ = std::make_shared<std::vector<ItemDef>>(*ptr_);
      owned_ = true;
    }
    // Made non-const by this class (owned_) and held by no one else.
    return const_cast<std::vector<ItemDef>&>(*ptr_);
  }

  friend bool operator==(const ItemDefs& a, const ItemDefs& b) {
    return a.ptr_ == b.ptr_ || *a.ptr_ == *b.ptr_;
  }

 private:
  std::shared_ptr<const std::vector<ItemDef>> ptr_;
  bool owned_ = false;  // the vector was made here, not const
};

namespace item_field {
inline constexpr std::size_t kDefIndex = 0;   // u32 (instance)
inline constexpr std::size_t kDefKind = 0;    // i32 (definition)
inline constexpr std::size_t kPosition = 64;  // f32 x3 (instance): matrix translation
inline constexpr std::size_t kStatus = 216;   // u16 (instance), 0xFFFF = free slot
inline constexpr std::uint16_t kFree = 0xFFFF;
}  // namespace item_field

// An entry of "worlddatas": a world code and its letter.
struct WorldDataEntry {
  std::uint32_t code = 0;
  std::uint8_t letter = 0;
  bool operator==(const WorldDataEntry&) const = default;
};

// The 32-byte block of tuning values kept for the item runtime.
struct ExeBlock {
  std::uint32_t head = 0;
  std::array<float, 5> values{};
  std::array<std::uint32_t, 2> tail{};
  bool operator==(const ExeBlock&) const = default;
};

// The world tables of the console executable (items/world_tables.hpp).
struct WorldTables {
  std::vector<EnemyTableEntry> enemy_table;  // "enemy_table": type (id) and name
  std::vector<std::int32_t> enemy_logic_num;
  std::vector<std::int32_t> crystal_order;
  std::vector<WorldDataEntry> worlddatas;
  std::vector<std::int32_t> max_crystals;
  std::vector<std::int32_t> max_garg_items;
  ExeBlock exe_block;
  std::array<std::int32_t, 3> gen_maxenemies{};   // by player count 1, 2, 3 or more
  std::array<std::int32_t, 3> gen_mininterval{};  // by player count 1, 2, 3 or more
  std::uint32_t world5_generator_word = 0;
  std::uint32_t world6_generator_word = 0;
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

// A world object moved by a trigger: its node, base height, the current
// value added to it, the targets while closed and open, and the sound code
// (negative silent, 0-5 a looping mover sound, 10 and up a one-shot row + 10).
struct WorldObjectMotion {
  std::uint32_t node = 0;
  float base_height = 0.0F;
  float travel_a = 0.0F;   // current value
  float travel_b = 0.0F;   // closed value
  float third = 0.0F;      // open value
  std::int32_t count = 0;  // sound code
  bool operator==(const WorldObjectMotion&) const = default;
};

// The moving node an item stands on and the item's matrix relative to it.
struct ItemParent {
  bool present = false;
  std::uint32_t node = 0;
  Mat4 matrix{};
  bool operator==(const ItemParent&) const = default;
};

// The matrix an item had when it was bound to a node.
struct ItemAnchor {
  std::int32_t set = 0;
  Mat4 matrix{};
  bool operator==(const ItemAnchor&) const = default;
};

// The collision centres that the item step made, by slot, each beside the
// bit patterns it was made from (the matrix, the centre offset and mode), so
// that an item that has not moved keeps its centre without the console
// steps. A cache of a pure function: it never changes a result, and two
// states are equal whatever their caches hold.
struct ItemCentreCache {
  struct Entry {
    std::array<std::uint32_t, 20> from{};
    Vec3 centre{};
    bool valid = false;
  };
  std::vector<Entry> entries;
  bool operator==(const ItemCentreCache&) const { return true; }
};

// An item's animation: the sequence words of its object name (the level's
// list, shared by every copy of the Game) and its channel, whose `looping`
// word is the display value copied to the instance's i16 at 184.
struct ItemAnimEntry {
  SharedConst<std::vector<SequenceWord>> sequences;
  AnimChannel channel;
  float speed = 1.0F;
  std::int32_t request = -1;
  std::uint8_t request_state = 255;
  std::uint8_t finish = 0;    // 2 after a looping sequence finished
  std::uint16_t current = 0;  // the sequence it plays
  std::uint8_t loop = 0;      // the name's loop flag
  bool operator==(const ItemAnimEntry&) const = default;
};

// The words the item runtime's tick keeps between frames.
struct ItemRuntimeState {
  std::array<std::int32_t, 2> music_zone{-1, 0};  // zone index, zone flags
  std::array<std::int32_t, 2> launch{};           // current, previous launch word
  std::array<float, 8> spin_factors{};            // debris spin per index & 7; no step sets them
  std::int16_t emitter_serial = 0;                // 1 to 0x3FFF
  std::uint8_t force_two_players = 0;  // item requirements read two players
  std::int32_t node_suspend = 0;       // not 0: rotators of suspended nodes stand
  bool operator==(const ItemRuntimeState&) const = default;
};

// The item part of the Game.
struct ItemState {
  ItemRuntimeState runtime;
  std::optional<std::size_t> rune_item;
  std::optional<std::size_t> legend_item;
  WorldTables world_tables;
  ItemSetupContext setup;
  std::vector<ItemInstance> instances;
  std::vector<WorldObjectMotion> object_motions;           // at most 149
  std::vector<std::uint64_t> object_words;                 // per world object: flags, value << 32
  std::vector<std::optional<std::uint32_t>> node_parents;  // per collision node
  std::vector<Vec3> node_offsets;                          // per collision node
  // Per world object (node) its first child and its next sibling; object
  // triggers walk them.
  std::vector<std::optional<std::int16_t>> object_link_b;  // first child
  std::vector<std::optional<std::int16_t>> object_link_a;  // next sibling
  std::vector<float> node_heights;
  std::vector<std::uint8_t> node_flags;
  std::vector<std::size_t> tower_trigger_objects;
  std::vector<std::size_t> tower_crystal_items;
  // Per slot, grown on demand; a table shorter than a slot reads as empty.
  std::vector<ItemParent> parents;
  std::vector<std::optional<std::uint64_t>> anim_nodes;
  std::vector<ItemAnchor> anchors;
  std::vector<std::uint8_t> animate_flags;
  std::vector<std::optional<std::string>> object_names;
  std::vector<std::optional<std::string>> record_names;
  std::vector<std::uint8_t> matrix_reset;
  ItemCentreCache centre_cache;
  ItemDefs defs;
  std::size_t free_hint = 0;
  std::size_t max_items = 0;
  std::int32_t door_count = 0;
  Vec3 rune_item_pos{};
  std::int32_t seed = 0;
  std::vector<std::expected<std::size_t, std::string>> place_results;
  // Gold pickups placed by the item setup for the player count (the level's
  // max_level_coins).
  std::int32_t coin_count = 0;
  std::uint32_t random_picks = 0;
  // The animation entries by slot and the blinking items.
  std::vector<std::optional<ItemAnimEntry>> anims;
  std::set<std::size_t> blink_set;
  // Left by the load-time pass for the end of level setup: items whose fade
  // value becomes 255, and nodes whose world animation goes to its last frame.
  std::vector<std::uint64_t> pending_fade_ids;
  std::vector<std::uint64_t> pending_anim_ids;
  std::unordered_map<std::uint64_t, std::uint8_t> fade_map;  // item -> fade value (255 hidden)
  std::vector<std::vector<std::uint8_t>> instance_lists;     // one per item instance
  std::uint8_t front_end_byte = 0;     // copied into the front-end block at level setup
  // Written by the gates each tick: above 9 joining players leave with the
  // others, above 13 the waiting players may agree on an exit.
  std::int32_t exit_portal_state = 0;
  // The coin sequence: the step reached, the all-steps flag and the override step.
  std::int32_t coin_step = 0;
  std::int32_t coin_all_steps = 0;
  std::int32_t coin_override = 0;
  // Per level the coin room's code, read in world 12 (negative: none). Level
  // setup has no table to fill it from, so it stays empty.
  std::vector<std::int32_t> coin_room_codes;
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

}  // namespace zef::core
