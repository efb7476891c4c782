// Special texture animation: entities with SpecialTexmod show a run of
// consecutive textures of their package, one frame every `period` game
// steps, filed each frame as their look's replacement texture. One phase,
// advanced by the first entity that sees a new step counter, serves all.
#pragma once

#include <cstdint>

#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The step counter seen last and the shared frame phase.
struct SpecialPhase {
  std::uint64_t counter = 0;
  std::uint32_t phase = 0;
};

// Advances the phase by the whole periods crossed since the kept counter
// (a counter that went back keeps it); a period or frame count of 0 counts
// as 1. Does nothing while the counter is the kept one.
void advance_special_phase(SpecialPhase& state, std::uint64_t counter, std::uint32_t period,
                           std::uint32_t frames);

// The texture of frame `phase` after the package's texture `first_name`;
// none when the package, the name or the index is missing. Indices wrap at
// 65536.
std::optional<engine::ImageHandle> special_texture(const PackageAssetMap& packages,
                                                   const std::string& package,
                                                   const std::string& first_name,
                                                   std::uint32_t phase);

// The system's work: PlayState's step counter, the package asset map and
// LookOverrides.
void file_special_textures(engine::World& world, SpecialPhase& state);

}  // namespace zef::play
