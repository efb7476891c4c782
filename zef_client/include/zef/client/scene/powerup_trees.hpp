// Power-up trees: the animated models some timed power-ups show on a
// character (phoenix, wings, breathing heads, the fire shield, the
// companion). Each of a player's three PowerupTree entities (body node,
// head, wings) shows the model of the first matching row of the power-up
// table when the row's kind is its own, animated by a TreeClock, and fades
// while the power-up runs out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/slot_models.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct PowerupModel {
  std::string_view name;
  std::string_view package;
  PowerupKind kind = PowerupKind::Node;
  bool operator==(const PowerupModel&) const = default;
};

// The first matching row of the power-up table; none when no row matches.
std::optional<PowerupModel> powerup_model(const core::PlayerRecord& player);

// The alpha of a running-out power-up's model: steps of 1/128 as the
// largest matching timer value falls from 1.0 to 0.0; none while no timer
// is below 1.0.
std::optional<float> powerup_fade(const core::PlayerRecord& player);

// A new model's clock and its tree, for tree `tree` of `package`: the
// clock on the given trigger words, the tree posed at (0, 0.0) from `start`.
std::optional<std::pair<EffectTree, TreeClock>> tree_clock_bundle(
    const PackageMap& packages, std::string_view package, std::string_view tree,
    std::uint32_t trigger, std::uint32_t trigger2, float start);

// The trigger words (0 and 1) of a player's visual trigger entry, the
// power-up step's cue of that player.
std::pair<std::uint32_t, std::uint32_t> visual_triggers(const core::Game& game,
                                                        std::uint64_t player);

struct PowerupInputs {
  const core::Game& game;
  const PackageMap& packages;
  const PackageAssetMap& assets;
};

void place_powerup_trees(engine::World& world, const PowerupInputs& in, SpawnStores stores);

// The familiar of an experience level: "FAMILIAR2" from 80, "FAMILIAR1"
// from 30, none below.
std::optional<std::string_view> familiar_model(std::int32_t level);

// Where a player's familiar floats: the three floats at bytes 356, 360 and
// 364 of the player's class record (each 0 where the record ends before
// it), x 1.2 from level 99.
std::array<float, 3> familiar_offset(const core::Game& game, std::uint64_t player);

// The familiars: model, clock, place and visibility.
void place_familiars(engine::World& world, const PowerupInputs& in,
                     const PlayerCharacters& characters, SpawnStores stores);

}  // namespace zef::play
