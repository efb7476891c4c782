// The level reload: the running session moves to another entry of its level
// list. The new level's world and packages are loaded, the characters of
// players whose look changed are reloaded, the next game is built from the
// start state with the finished game's players, pad state and carried
// globals, and the scene is spawned again.
//
// The session's new level, title and worlds are committed only when the
// next game was built; a failure leaves the running game, scene and level
// as they were (packages already loaded stay for the next attempt) and puts
// "loading level <name>: <error>" in the play state's error line. The
// carried globals pass into the session in either case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "zef/client/session/scene_setup.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/tick/stage.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Resumes a restarted game at the stage of `save`: every player in play at
// the saved start (`stage::move_players_to_start`), then the items' statuses,
// the world animations' nodes and the camera (`stage::restore_stage`).
std::expected<void, std::string> resume_stage(core::Game& game, const core::StageSave& save);

// The operations the reload calls that tests replace.
struct ReloadSteps {
  LevelStartSteps level;
  // Loads player `player`'s character for `look` into the store and the
  // character slots.
  std::function<std::expected<void, std::string>(const LevelData&, PackageStore&, PlayerCharacters&,
                                                 std::size_t player, const CharacterLook&)>
      reload_character;
  // Resumes the next game at the stage of `save` (`resume_stage`).
  std::function<std::expected<void, std::string>(core::Game&, const core::StageSave&)>
      resume_stage = play::resume_stage;
  // Replaces the old level's scene by the new one's under the mirror root.
  std::function<std::expected<void, std::string>(engine::World&, std::span<const std::string>,
                                                 bool)>
      change_level_scene = play::change_level_scene;

  ReloadSteps();
};

// The characters of players 0 (always) to 3 (those in play) whose look
// differs from the one their slot was loaded for; the first error stops.
// True when any was reloaded.
std::expected<bool, std::string> reload_characters(const LevelData& level, PackageStore& store,
                                                   PlayerCharacters& characters,
                                                   const std::array<core::PlayerRecord, 4>& records,
                                                   const ReloadSteps& steps);

// Reloads level `level` (an index into the session's level list; outside it
// is a program fault) on a world with a running session.
void reload_level(engine::World& world, std::size_t level, const EnvLookup& env = process_env,
                  const ReloadSteps& steps = {});

}  // namespace zef::play
