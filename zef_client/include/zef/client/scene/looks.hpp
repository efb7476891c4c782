// Power-up and death looks: the game's skin entries of players, enemies and
// critters, and its blinking items, become textures and strengths in the
// frame's looks. A chrome look lays its texture over the material, a death
// look or a hit flash replaces the base texture, and every look adds its
// strength.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Bound on the upward walks through a critter's node parents.
inline constexpr std::size_t kNodeWalkLimit = 512;

// The look kind of a skin code; 0 for codes without a look.
std::uint32_t look_kind(std::int32_t code);

// The image `frame` textures after the first of the named texture group (a
// negative frame counts as 0); none when the group or the image is missing
// or the index passes 0xFFFF.
std::optional<engine::ImageHandle> package_texture_frame(std::string_view group, std::int32_t frame,
                                                         const PackageAssets& package);

// Where look textures come from: the packages' assets and the current
// level's own packages, in order.
struct LookSources {
  const PackageAssetMap& assets;
  std::span<const std::string> level_packages;
};

// The texture of a skin code at `frame`; none for kind 0 or when missing.
std::optional<engine::ImageHandle> look_texture(const LookSources& sources, std::int32_t code,
                                                std::int32_t frame);

// One look on the entities of `start` and all their descendants. `kind` is
// the skin code, `time` the frame, `value` the strength (0..255) and `flags`
// the mode (-3 chrome, -4 other looks; -1 and above do nothing).
void apply_skin_look(engine::World& world, const LookSources& sources,
                     std::vector<engine::Entity> start, const core::SkinDrawEntry& look,
                     LookOverrides& looks);

// Whether walking up `parents` from `node` (at most kNodeWalkLimit steps, a
// negative or outside index ends the walk) meets `target`.
bool node_reaches(std::span<const std::int32_t> parents, std::int64_t node, std::uint64_t target);

// Enemy and item slots, player rigs, then critter parts.
void file_looks(engine::World& world, const core::Game& game, const LookSources& sources);

}  // namespace zef::play
