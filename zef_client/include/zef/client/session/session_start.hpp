// The session start: from a save slot, or with a blank player for the
// character select, the first level's game is built and every resource the
// in-game systems need is inserted (PlayState, LevelSession, PackageStore,
// PackageBindings); InLevel then turns true. It runs with exclusive access
// to the engine world. A failure before the resources are inserted leaves
// the world as it was; a failed scene set-up removes the four session
// resources again, so that no later request acts on a half-started game.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "zef/client/session/scene_setup.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The operations the session start calls that tests replace.
struct SessionStartSteps {
  LevelStartSteps level;
  // Spawns the started level's scene.
  std::function<std::expected<void, std::string>(engine::World&)> setup_level_scene =
      play::setup_level_scene;
};

// The level a session starts in: the first level named `debug_level`, else
// the first tower level, else 0.
std::size_t session_level(const std::vector<LevelEntry>& levels,
                          const std::optional<std::string>& debug_level);

// Starts a session from save slot `slot`, or without a save; ZEF_DEBUG_LEVEL
// names the level to start in (its choice is reported on `err`).
std::expected<void, std::string> load_level_data(engine::World& world,
                                                 std::optional<std::uint32_t> slot,
                                                 const EnvLookup& env = process_env,
                                                 std::ostream* err = nullptr,
                                                 const SessionStartSteps& steps = {});

}  // namespace zef::play
