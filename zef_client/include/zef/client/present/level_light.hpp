// Level light on the materials: the level record's directional light, the
// ambient value and the flash's fade level go into every console-style
// material, lit ones getting the light and the ambient, pre-lit ones the
// fade level as their colour add. Materials are written only when an input
// or the number of materials changed, and then only those whose own values
// differ.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "zef/client/render/package_materials.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct LevelLight {
  float ambient = 0.0f;
  std::array<float, 3> direction{};  // engine axes, unit or (0, 1, 0)
  std::array<float, 3> colour{};     // times the intensity
  float fade_add = 0.0f;
};

// None while the level record is shorter than 268 bytes. With
// `reduce_flashes` a positive fade level counts 30 %.
std::optional<LevelLight> level_light(const core::Game& game, bool reduce_flashes);

// The light applied last and the number of materials then.
struct LevelLightState {
  bool set = false;
  LevelLight kept{};
  std::size_t materials = 0;
};

// Writes the light into the materials whose values differ, unless it and
// the number of materials equal the kept ones.
void light_materials(client::render::MaterialStore& store, const LevelLight& light,
                     LevelLightState& state);

// The system's work: PlayState's game, Settings and the material store.
void light_materials(engine::World& world, LevelLightState& state);

}  // namespace zef::play
