// The state of one level setup between its steps, and the steps themselves.
//
// Each step reads the input and the parts that earlier steps prepared and
// fills its own parts; the assembly moves them into the Game. Steps are
// listed in build_game.cpp in the order they run.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/setup/build_game.hpp"

namespace zef::core::setup::detail {

struct LevelBuild {
  LevelBuild(SetupInput& input, const SetupSteps& setup_steps)
      : in(input),
        steps(setup_steps),
        world(*input.world),
        level_data(*input.level_data),
        exec(*input.exec),
        entry(input.level_data->levels[input.level]) {}

  SetupInput& in;
  const SetupSteps& steps;
  const formats::World& world;
  const formats::WorldData& level_data;
  const formats::ElfFile& exec;
  const formats::LevelEntry& entry;

  // Classes, level record and players.
  std::array<ClassData, 4> class_data;
  LevelEnemyList enemy_list;
  ByteRecord level_record;
  LevelContext context;
  std::array<PlayerRecord, 4> players;
  std::optional<std::string> deferred_warning;
  HudState hud;
  PadState pads;
  std::optional<Controls> controls;
  PlayerClassTables class_tables;
  PlayerStartLocator locator;

  // Collision world, world animations and items.
  CollisionWorld collision;
  WorldAnimSet world_anims;
  bool items_active = false;
  std::vector<std::uint64_t> anim_ids;
  ItemState items;
  ItemCollector collector;
  EnemyGrid item_grid;
  Globals globals;
  TreeWords tree_words;
  TreeEntries tree_entries;
  WorldNodeLists node_lists;

  // Executable tables, enemies, cameras, effects and sound.
  std::vector<EnemyRecord> enemy_records;
  std::uint32_t rand_seed = 0;
  EnemyTables enemy_tables;
  EnemyLoad enemy_load;
  std::map<std::string, std::vector<std::int32_t>, std::less<>> index_tables;
  std::vector<std::int32_t> world_order;
  std::vector<std::int32_t> world_crystal;
  std::vector<float> angoff07;
  std::vector<float> angoff00;
  std::vector<float> offset_step5;
  std::vector<std::int32_t> e_actpri;
  std::vector<std::int32_t> combo_effects;
  std::vector<std::vector<std::uint8_t>> instance_lists;
  std::optional<CameraState> camera;  // absent: the level has no camera
  BossCamState boss_cam;
  EffectState effects;
  CritterState critters;
  PadBlock pad_block;
  std::optional<std::vector<SequenceWord>> wizard_words;
  std::vector<GoodWizardEntry> gwiz_table;
  std::int32_t music_volume_target = 0;
  std::int32_t weaptrail_dalpha = 0;
  std::vector<std::int32_t> secret_char;
  std::vector<BossItemRow> boss_items;
  std::vector<Lookout> lookouts;
  PlayerLightTables player_light;
  std::vector<EnemySlotName> slot_names;
  std::string world_name;
  std::vector<LevelEnemySound> slot_sounds;  // for the sound tables only
  std::vector<LevelSound> level_sounds;      // for the sound tables only
  std::optional<MusicTable> music;
  SoundTables sound_tables;
};

using StepResult = std::expected<void, SetupError>;

inline std::unexpected<SetupError> fail(SetupError::Kind kind) {
  return std::unexpected(SetupError{std::move(kind)});
}

// Classes, level record and players.
StepResult class_data(LevelBuild& b);
StepResult level_record(LevelBuild& b);
StepResult context_words(LevelBuild& b);
StepResult player_checks(LevelBuild& b);
StepResult tower_save_check(LevelBuild& b);
StepResult player_records(LevelBuild& b);
StepResult player_panels(LevelBuild& b);
StepResult pads_and_classes(LevelBuild& b);
StepResult player_start(LevelBuild& b);

// Collision world, world animations and items.
StepResult audio_pairing(LevelBuild& b);
StepResult collision_world(LevelBuild& b);
StepResult world_animations(LevelBuild& b);
StepResult items(LevelBuild& b);
StepResult collision_sync(LevelBuild& b);
StepResult item_grid(LevelBuild& b);
StepResult console_globals(LevelBuild& b);
StepResult tree_maps(LevelBuild& b);
StepResult world_nodes(LevelBuild& b);

// Executable tables, enemies, cameras, effects and sound.
StepResult enemy_records(LevelBuild& b);
StepResult enemy_load(LevelBuild& b);
StepResult index_tables(LevelBuild& b);
StepResult executable_tables(LevelBuild& b);
StepResult level_camera(LevelBuild& b);
StepResult boss_and_trigger_cameras(LevelBuild& b);
StepResult effects_and_lists(LevelBuild& b);
StepResult fixed_tables(LevelBuild& b);
StepResult lookouts(LevelBuild& b);
StepResult light_and_level_lists(LevelBuild& b);
StepResult sound_tables(LevelBuild& b);

// Assembly and the closing steps on the assembled Game.
Game assemble(LevelBuild& b);
std::expected<void, SetupError> close_game(LevelBuild& b, Game& game);

}  // namespace zef::core::setup::detail
