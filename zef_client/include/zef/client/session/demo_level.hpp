// The attract demo levels: a level seen through the fly-by camera, with no
// players, run on the same session resources as a played level. A demo ends
// when the fly-by has run its course (the attract script moves on) or when
// the player interrupts it (the press-start page shows); the next demo
// resumes the fly-by where this one stopped.
//
// A failed start reports "flyby: <error>" in the menu's notice, removes
// whatever session resources it inserted and moves the attract script on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "zef/client/session/scene_setup.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/camera/flyby.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The fly-by's first yaw target: the f32 bits of the executable's first
// "yaw_off" word; 0 without the symbol or with one under 4 bytes.
float demo_yaw(std::span<const std::uint8_t> executable);

struct DemoSteps {
  LevelStartSteps level;
  std::function<std::expected<core::flyby::FlyBy, std::string>(core::Game&, std::int32_t,
                                                               std::int32_t, float)>
      init_flyby = core::flyby::init_flyby;
  std::function<std::expected<void, std::string>(engine::World&)> setup_level_scene =
      play::setup_level_scene;
};

// Starts the demo of level `level` (an index into the configured levels).
void start_demo(engine::World& world, std::size_t level, const EnvLookup& env = process_env,
                const DemoSteps& steps = {});

// Ends the running demo; `interrupted` when the player pressed start or
// confirm.
void end_demo(engine::World& world, bool interrupted);

}  // namespace zef::play
