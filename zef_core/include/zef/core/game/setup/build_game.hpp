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
// When every part is prepared, the Game is assembled in one step and a
// fixed list of closing steps runs on it: the module setups that take the
// whole Game, the transmitter table, the boss locators, the quest items, the
// milestones, the music state and the rune display timer.
//
// Module errors are returned unchanged, except where setup names the console
// routine or step around them: "CreateDynobjGrid: ", "load-time
// DoWorldAnimation: ", "load-time CreateDynobjGrid: ", "load-time
// ProcessItemWobjs: ", "transmitters: ", "camera: ", "lightning: ",
// "DuruziInit: ", "critter types: ", "boss locator: ", "AddBoss: ",
// "SetItemGeo: ", "DoEnemyPickupItems: ", "EnterTower: " and
// "init_wave_timer: ". The item setup's errors (a load-time hook's among
// them) become UnsupportedItem, the collision world's and the milestone floor
// query's UnsupportedCollision. Most executable tables are required (a
// missing one ends setup with its ParseError); "crystal_sidx", "garg_sidx",
// "shard_sidx", "WorldOrder", "WorldCrystal" and "ComboEffects" are optional
// and give empty lists. Two failures are only warnings, kept in the Game's
// step-error map with the count 0: the player panel tables and an enemy
// load that differs from the start state's.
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
#include <string_view>
#include <utility>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_checks.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/core/game/setup/setup_routines.hpp"
#include "zef/formats/animation.hpp"
#include "zef/formats/audio_table.hpp"
#include "zef/formats/elf.hpp"
#include "zef/formats/wdata.hpp"
#include "zef/formats/world.hpp"

namespace zef::core {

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
  // The animation sets of the level's first two item packages: level effect
  // sets 0 and 1 and item lists 0 and 1 (absent: the level has no such package).
  std::array<std::shared_ptr<const formats::AnimFile>, 2> item_sets;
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

  // Executable tables, enemies, cameras, effects and sound.
  std::function<std::expected<EnemyTables, std::string>(const formats::ElfFile&)>
      load_enemy_tables = enemies::load_enemy_tables;
  std::function<std::expected<AddTransmitter, std::string>(const formats::World&, std::int32_t)>
      add_transmitters = camera::add_transmitters;
  std::function<std::expected<CamConsts, SetupError>(const formats::ElfFile&)> load_cam_consts =
      camera::load_cam_consts;
  std::function<std::expected<CameraState, std::string>(
      const CamConsts&, AddTransmitter, const LevelCamera&, const Vec3&, const Vec3&)>
      new_camera = camera::new_camera;
  std::function<std::expected<BossCamConsts, SetupError>(const formats::ElfFile&)>
      load_boss_cam_consts = camera::load_boss_cam_consts;
  std::function<BossCamState(const BossCamConsts&, std::optional<std::vector<std::uint8_t>>,
                             std::int32_t, std::int32_t)>
      new_cam = camera::new_cam;
  std::function<std::expected<PlayerLightTables, SetupError>(const formats::ElfFile&)>
      read_player_light = lighting::read_player_light;
  std::function<std::expected<SoundTables, SetupError>(
      const formats::ElfFile&, std::shared_ptr<const formats::AudioTable>,
      std::vector<LevelEnemySound>, std::int32_t, char, std::vector<LevelSound>,
      std::optional<MusicTable>)>
      build_sound_tables = sound::build_tables;

  // The closing steps on the assembled Game.
  std::function<void(ItemCollector, Game&)> finish_item_wobjs = item_runtime::finish_item_wobjs;
  std::function<void(Game&)> resolve_elevator_sounds = sound::resolve_elevator_sounds;
  std::function<StepError(Game&)> find_lightning_objects = lighting::find_lightning_objects;
  std::function<StepError(Game&, std::vector<SequenceWord>,
                          std::optional<std::vector<SequenceWord>>)>
      init_tower_wizard = [](Game& game, std::vector<SequenceWord> gwiz,
                             std::optional<std::vector<SequenceWord>> wizard) {
        return setup::init_tower_wizard(game, std::move(gwiz), std::move(wizard));
      };
  std::function<void(Game&)> find_fx_headers = effects::find_fx_headers;
  std::function<StepError(Game&)> link_critter_types = critters::link_critter_types;
  std::function<std::expected<Mat4, std::string>(float, float, float)> rotation_matrix =
      enemy_ai::rotation_matrix;
  std::function<StepError(Game&, const Mat4&)> add_boss = [](Game& game, const Mat4& locator) {
    return setup::add_boss(game, locator);
  };
  std::function<StepError(Game&, std::size_t)> reset_item_state = item_runtime::reset_item_state;
  std::function<StepError(Game&)> setup_enemy_pickup_items = item_runtime::setup_enemy_pickup_items;
  std::function<bool(const Game&, std::size_t, std::uint32_t)> player_level_bits =
      pickups::player_level_bits;
  std::function<std::expected<FloorHit, std::string>(CollisionWorld&, float, float, const Vec3&,
                                                     std::uint32_t)>
      floor_below = collision::floor_below;
  std::function<void(Game&)> link_trigger_cameras = camera::link_trigger_cameras;
  std::function<StepError(Game&)> setup_tower = tower::setup_tower;
  std::function<StepError(Game&)> init_wave_timer = wavetimer::init_wave_timer;
  std::function<void(Game&, const Vec3&, const Vec3&)> setup_thermometer =
      thermometer::setup_thermometer;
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

// A symbol of the executable read as consecutive little-endian 32-bit words
// (a tail of one to three bytes is ignored); the symbol's ParseError when it
// cannot be read.
formats::ParseResult<std::vector<std::int32_t>> symbol_i32s(const formats::ElfFile& exe,
                                                            std::string_view name);
formats::ParseResult<std::vector<float>> symbol_f32s(const formats::ElfFile& exe,
                                                     std::string_view name);

// The letter of a world in per-level sound names: 'A'-'K' for worlds 1-11,
// 'S' for 12, 'L' for 13, 'A' for any other world.
char level_letter(std::int32_t world);

// The camera's view of a CAMS record.
LevelCamera level_camera(const formats::CameraEntry& entry);

// The music entry of an AUDS record: the base name at 24, the section count
// at 40, the variant counts of the sections at 44-58 and the sound index at 16.
MusicTable music_table(const formats::LevelAudio& entry);

// The sound tables' view of the level's SNDS records: bytes 20-21 as the
// volume, 22-23 as the priority.
std::vector<LevelSound> level_sounds(std::span<const formats::SoundEntry> sounds);

// The level's lookouts: the first 20 transmitters of kind 8 or 10, in file
// order, each with its u16 at bytes 2-3 as the link and its byte 1 as the
// camera column.
std::vector<Lookout> level_lookouts(const formats::World& world);

// The level's enemy count: the signed 16-bit value at bytes 52-53 of the
// camera entry the level selects, else the one at bytes 142-143 of the level
// record.
std::int32_t level_enemy_count(const formats::WorldData& level_data,
                               const formats::LevelEntry& entry, const ByteRecord& level_record);

}  // namespace setup
}  // namespace zef::core
