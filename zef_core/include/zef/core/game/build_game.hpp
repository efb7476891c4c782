// Level setup: one start state and the data of one level become a Game.
//
// `setup::build_game` is the only maker of a Game. The client's level start
// parses the level's files, registers its enemy models and animation trees,
// fills a SetupInput and moves it in. Setup first checks the input ("level
// index", "start state v6 expected", "player 0 class data"), then runs one
// strictly ordered list of steps: each reads parts of the input (start-state
// fields, the level's WORLDS and WDATA data, tables of the console executable
// by symbol name) and fills a part of the game state or calls the setup
// routine of a game-logic module. The first failing step ends setup with its
// error and nothing of the half-built state is returned.
//
// Module errors are returned unchanged, except where setup names the console
// routine or step around them: "CreateDynobjGrid: ", "load-time
// DoWorldAnimation: ", "load-time CreateDynobjGrid: ", "load-time
// ProcessItemWobjs: " and the prefixes of the later steps. The item setup's
// errors (a load-time hook's among them) become UnsupportedItem, the
// collision world's UnsupportedCollision.
//
// The module operations that setup calls come in a `SetupSteps` table whose
// default is the real modules, so that tests can watch them and make them fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/game/game.hpp"
#include "zef/core/game/setup_checks.hpp"
#include "zef/core/game/setup_models.hpp"
#include "zef/formats/audio_table.hpp"
#include "zef/formats/elf.hpp"
#include "zef/formats/wdata.hpp"
#include "zef/formats/world.hpp"

namespace zef::core {

// The client's configuration values, handed through setup into the Game unchanged.
using ConfigMap = std::map<std::string, std::string, std::less<>>;

// What the client hands to level setup. `world`, `level_data` and `exec` must
// be set; the executable's bytes must outlive the call.
struct SetupInput {
  StartState start;
  EffectTables effect_data;                                // kept by the effect state
  std::vector<CritterSource> critter_sources;              // the level's critters
  std::shared_ptr<const formats::AudioTable> audio_table;  // absent: no audio table
  std::optional<std::int32_t> in_game_override;  // replaces num_in_game_players for items_active
  std::shared_ptr<const formats::World> world;
  std::shared_ptr<const formats::WorldData> level_data;
  std::shared_ptr<const formats::ElfFile> exec;
  EnemyModels enemy_models;
  TreeWords tree_words;
  TreeEntries tree_entries;
  std::size_t level = 0;  // the level's position in level_data.levels
  std::optional<ConfigMap> config_map;
};

// What setup gathers for the item setup, in the console's order.
struct LevelContext {
  std::vector<std::pair<std::string, std::int32_t>> audio_pairs;  // {sound name, handle}
  std::array<std::int32_t, kLevelEnemySlots> types{};             // of the level's enemy list
  std::array<std::int32_t, kLevelEnemySlots> type_by_subtype{};
  std::array<std::uint32_t, level::kStartWordCount> start_words{};
  std::int32_t boss_type = 0;  // the level entry's
  std::int32_t cur_world = 0;
  std::int32_t num_virtual_players = 0;
  std::uint32_t game_mode = 0;
  std::int32_t global_958 = 0;
  std::int32_t mode_970 = 0;
  std::uint32_t vb_counter = 0;
  std::uint8_t enemy29 = 0;      // enemy type 29 has models
  std::uint8_t enemy30 = 0;      // enemy type 30 has models
  std::uint8_t critter3 = 0;     // a critter of kind 3 is in the level
  std::uint8_t critter7 = 0;     // a critter of kind 7 is in the level
  std::uint8_t crystals = 0;     // the crystal check
  std::uint8_t quest_flag = 0;   // the quest-flag check
  std::uint8_t fresh_party = 0;  // the tower's save check
  bool operator==(const LevelContext&) const = default;
};

// Where the players start: the first kind-7 transmitter whose u16 at bytes
// 2-3 is 0 (its first vector, and the y of its second vector as the yaw).
struct PlayerStartLocator {
  Vec3 position{};
  float yaw = 0.0F;
  bool operator==(const PlayerStartLocator&) const = default;
};

// The per-node lists of the world's nodes, in node order.
struct WorldNodeLists {
  std::vector<std::string> names;
  std::vector<std::uint32_t> words_a;              // zeroed
  std::vector<std::uint32_t> words_b;              // zeroed
  std::vector<std::array<std::uint8_t, 2>> pairs;  // zeroed
  bool operator==(const WorldNodeLists&) const = default;
};

// The module operations that level setup calls.
struct SetupSteps {
  std::function<std::expected<CollisionWorld, std::string>(std::shared_ptr<const formats::World>)>
      build_world = collision::build_world;
  std::function<StepError(CollisionWorld&)> update_dyn_grid = collision::update_dyn_grid;
  std::function<WorldAnimSet(SharedBytes, const WorldAnimTable&)> build_world_animations =
      world_anim::build_set;
  std::function<std::expected<std::optional<std::uint64_t>, std::string>(
      WorldAnimSet&, std::size_t, std::span<std::uint64_t>, CollisionWorld&, float, bool)>
      animate_object = world_anim::animate_object;
  std::function<std::expected<WorldTables, SetupError>(const formats::ElfFile&)> read_world_tables =
      items::read_world_tables;
  std::function<std::expected<ItemState, std::string>(const ItemLevelData&, CollisionWorld&,
                                                      WorldTables, ItemSetupContext, std::int32_t,
                                                      const ItemSetupHook&, const ItemSetupHook&)>
      setup_items = items::setup_items;
  std::function<void(const ItemState&, CollisionWorld&)> sync_collision =
      static_cast<void (*)(const ItemState&, CollisionWorld&)>(items::sync_collision);
  std::function<StepError(ItemState&, std::size_t, CollisionWorld&, std::span<const std::uint64_t>)>
      load_item_instance = item_runtime::load_item_instance;
  std::function<StepError(ItemState&, std::span<std::uint32_t>, const ItemFrameContext&,
                          ItemCollector&)>
      process_item_wobjs = item_runtime::process_item_wobjs;
  std::function<std::expected<EnemyGrid, std::string>(const Vec3&, const Vec3&, float, float)>
      new_item_grid = item_collision::new_grid;
  std::function<std::expected<HudTables, SetupError>(const formats::ElfFile&)> read_hud_tables =
      hud::read_hud_tables;
  std::function<HudState(HudTables)> new_hud = hud::new_hud;
  std::function<std::expected<Controls, SetupError>(const formats::ElfFile&)> load_pad_tables =
      pad::load_pad_tables;
  std::function<std::expected<PlayerClassTables, std::string>(const formats::ElfFile&)>
      load_class_tables = player_class::load_class_tables;
};

namespace setup {

// Bit of a world object's flag word (the low half of its item-state word)
// that marks a node moved by a world animation.
inline constexpr std::uint64_t kWorldAnimNodeFlag = 0x0200'0000;

// The Game of one level, or the first error of its setup.
std::expected<Game, SetupError> build_game(SetupInput input, const SetupSteps& steps = {});

// The class data of the four player slots: entry i of `classes` when it is
// present, else entry 0 (which must be present).
std::array<ClassData, 4> class_slots(std::span<const std::optional<ClassData>> classes);

// The four player records decoded from their hexadecimal texts, in player
// order; the first text that does not decode, or decodes to other than
// 11,008 bytes ("player record size"), ends the decoding with its error.
std::expected<std::array<PlayerRecord, 4>, std::string> player_records(
    std::span<const std::string> players);

// {name, handle} of each sound of the audio table, as far as both of its
// lists go; empty without a table.
std::vector<std::pair<std::string, std::int32_t>> audio_pairs(const formats::AudioTable* table);

// Whether items are active at load time: a player count (the override, else
// num_in_game_players) above 0 or bit 15 of game_mode, trig_cam_delay not in
// 11..99,999, neither paused nor help.
bool items_active(const Globals& globals, std::optional<std::int32_t> in_game_override);

// The item setup's view of the level context.
ItemSetupContext item_setup_context(const LevelContext& context);

// The item setup's view of the world: its item definitions, its nodes as the
// world objects (next-sibling and first-child links) and its item instances
// as placements.
ItemLevelData item_level_data(const formats::World& world);

// The world animation table of the world's reference records (empty without them).
WorldAnimTable world_anim_table(const formats::World& world);

// The nodes of the enabled world animations, in entry order.
std::vector<std::uint64_t> world_anim_ids(const WorldAnimSet& set);

// Sets kWorldAnimNodeFlag in the object word of every enabled world
// animation's node that has one.
void mark_world_anim_nodes(const WorldAnimSet& set, std::span<std::uint64_t> object_words);

// Starts the collision world's query stamp at the start state's check number.
// The collision sweeps count 1..255 and compare stamps as bytes, so a number
// above 255 would let every 256th sweep skip triangles: it is refused.
std::expected<void, SetupError> seed_query_stamp(CollisionWorld& world, std::uint32_t check_num);

PlayerStartLocator player_start_locator(const formats::World& world);

WorldNodeLists world_node_lists(const formats::World& world);

}  // namespace setup
}  // namespace zef::core
