/*
 * Turns the setup input into a Game by running a fixed list of steps over one shared LevelBuild,
 * then assembling the Game from it and running the closing steps on the result. Input errors are
 * found before the build state exists, and the first failing step ends the setup with its error.
 */
#include "zef/core/game/setup/build_game.hpp"

#include <array>

#include "build_game_steps.hpp"
#include "zef/base/fault.hpp"

namespace zef::core::setup {

namespace {

using detail::LevelBuild;
using detail::StepResult;

using Step = StepResult (*)(LevelBuild&);

// Every step before the assembly, in the order they run.
constexpr std::array kSteps = {
    &detail::class_data,
    &detail::level_record,
    &detail::context_words,
    &detail::player_checks,
    &detail::audio_pairing,
    &detail::tower_save_check,
    &detail::collision_world,
    &detail::world_animations,
    &detail::items,
    &detail::collision_sync,
    &detail::player_records,
    &detail::item_grid,
    &detail::console_globals,
    &detail::tree_maps,
    &detail::enemy_records,
    &detail::enemy_load,
    &detail::player_panels,
    &detail::index_tables,
    &detail::executable_tables,
    &detail::level_camera,
    &detail::boss_and_trigger_cameras,
    &detail::pads_and_classes,
    &detail::effects_and_lists,
    &detail::fixed_tables,
    &detail::lookouts,
    &detail::player_start,
    &detail::world_nodes,
    &detail::light_and_level_lists,
    &detail::sound_tables,
};

// The checks made before anything is built, in order.
std::optional<std::string> input_error(const SetupInput& in) {
  // This must pass before LevelBuild is constructed, because its constructor indexes the levels
  // with this value unchecked.
  if (in.level >= in.level_data->levels.size()) return "level index";
  // Later steps index four player entries, and the record decoding asserts that count.
  if (in.start.schema_version != StartState::kSchemaVersion || in.start.players.size() != 4) {
    return "start state v6 expected";
  }
  // Slots without class data of their own copy player 0's, so that entry has to exist.
  if (in.start.classes.empty() || !in.start.classes.front().has_value()) {
    return "player 0 class data";
  }
  return std::nullopt;
}

}  // namespace

std::expected<Game, SetupError> build_game(SetupInput input, const SetupSteps& steps) {
  ZEF_ASSERT(input.world != nullptr && input.level_data != nullptr && input.exec != nullptr,
             "level setup without its world, level data or executable");
  if (std::optional<std::string> e = input_error(input)) {
    return std::unexpected(SetupError{std::move(*e)});
  }

  LevelBuild build(input, steps);
  for (Step step : kSteps) {
    if (StepResult r = step(build); !r) return std::unexpected(std::move(r.error()));
  }
  // Assembly moves the parts out of the build, so close_game may read only what assembly left
  // there, such as the collector, the input's item sets and the deferred warning.
  Game game = detail::assemble(build);
  if (StepResult r = detail::close_game(build, game); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return game;
}

}  // namespace zef::core::setup
