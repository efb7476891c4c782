// Level setup: the steps that read the executable's remaining tables and
// prepare the enemies, cameras, effects and sound; the assembly of the Game
// and the closing steps that run on it.
//
// Stand-ins: each of these steps is filled in by the next part of level
// setup. Until then a stand-in succeeds and prepares nothing, and the
// assembly moves only the parts that the earlier steps prepared.

#include <utility>

#include "build_game_steps.hpp"

namespace zef::core::setup::detail {

// Filled in by the next part of level setup: the current level record, the
// 25 enemy records, the random seed, the event list and the enemy tuning tables.
StepResult enemy_records(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: the level's enemy load (its
// warning goes to the deferred warning), stop_time and the level count.
StepResult enemy_load(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: the three empty maps and the
// crystal, gargoyle and shard index tables.
StepResult index_tables(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: "WorldOrder", "WorldCrystal",
// "angoff07", "angoff00", "offset_step5", "e_actpri", the per-enemy lists,
// "ComboEffects" and the per-item list.
StepResult executable_tables(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: the transmitters and the level camera.
StepResult level_camera(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: the boss camera constants and
// the trigger camera slot.
StepResult boss_and_trigger_cameras(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: the effect state, the audio
// queues, the pad block, the critter tables and the remaining empty lists.
StepResult effects_and_lists(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: the "WIZARD" sequence words, the
// good-wizard table, the word at 0x21F6C8, "weaptrail_dalpha", "secret_char",
// "boss1_items" and the configuration map.
StepResult fixed_tables(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: the first 20 transmitters of
// kind 8 or 10.
StepResult marker_transmitters(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: the player light, the enemy
// slot names, the world name, and the enemy-slot and sound-name lists with
// the level's AUDS entry for the sound tables.
StepResult light_and_level_lists(LevelBuild&) {
  return {};
}

// Filled in by the next part of level setup: the per-level sound tables.
StepResult sound_tables(LevelBuild&) {
  return {};
}

// Partly a stand-in: moves the parts prepared so far into the Game; the next
// part of level setup adds the other parts and their start values.
Game assemble(LevelBuild& b) {
  Game game;
  game.items = std::move(b.items);
  game.hud = std::move(b.hud);
  game.globals = std::move(b.globals);
  game.level_record = std::move(b.level_record);
  game.players = std::move(b.players);
  game.enemies.grid = std::move(b.item_grid);
  game.collision.world = std::move(b.collision);
  game.collision.world_anims = std::move(b.world_anims);
  game.class_data = std::move(b.class_data);
  game.player_state.pads = std::move(b.pads);
  game.player_state.controls = std::move(b.controls);
  game.player_state.class_tables = std::move(b.class_tables);
  game.enemy_models = std::move(b.in.enemy_models);
  game.tree_words = std::move(b.tree_words);
  game.tree_entries = std::move(b.tree_entries);
  return game;
}

// Partly a stand-in: of the closing steps only the deferred warning is
// entered so far; the next part of level setup fills in the others.
std::expected<void, SetupError> close_game(LevelBuild& b, Game& game) {
  if (b.deferred_warning) game.step_errors.emplace(std::move(*b.deferred_warning), 0);
  return {};
}

}  // namespace zef::core::setup::detail
