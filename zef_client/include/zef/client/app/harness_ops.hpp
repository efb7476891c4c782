// The game operations that the test actions and the debug switches call, as
// a table that tests replace. The placement, item damage, enemy spawning and
// the boss kill are the game's own; the others are not offered by the game
// logic yet and stand in until their subsystems land: the critter kill
// answers -1 (no such critter), no next coin is found, the save preparation
// leaves the stored profile copy as it is, the screen-saver countdown is not
// kept and the weapon-throw effect slots read 0.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/enemies/boss.hpp"
#include "zef/core/game/enemies/placement.hpp"
#include "zef/core/game/enemies/spawning.hpp"
#include "zef/core/game/players/placement.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::play {

struct HarnessOps {
  std::function<core::StepError(core::Game&, std::size_t, const core::Vec3&, float)>
      place_player_at = [](core::Game& game, std::size_t row, const core::Vec3& at, float yaw) {
        return core::doplayers::place_player_at(game, row, at, yaw);
      };
  // Puts a player beside the players in play, as a joining player is put.
  std::function<core::StepError(core::Game&, std::size_t)> place_joining_player =
      [](core::Game& game, std::size_t row) {
        return core::doplayers::place_joining_player(game, row);
      };
  std::function<std::expected<std::int32_t, std::string>(core::Game&, float, std::size_t,
                                                         std::uint32_t, std::int32_t)>
      damage_item = core::effects::damage_item;
  std::function<std::expected<std::int32_t, std::string>(
      core::Game&, float, const core::Vec3&, std::int32_t, std::int32_t, const core::Vec3&,
      std::int32_t, std::int32_t, std::int16_t)>
      spawn_enemy = [](core::Game& game, float radius, const core::Vec3& at, std::int32_t type,
                       std::int32_t variant, const core::Vec3& direction, std::int32_t logic,
                       std::int32_t generator, std::int16_t recycle) {
        return core::enemies::spawn_enemy(game, radius, at, type, variant, direction, logic,
                                          generator, recycle);
      };
  std::function<std::expected<std::int32_t, std::string>(
      core::Game&, const core::Vec3&, const std::optional<core::Vec3>&, std::size_t)>
      try_place_enemy = core::enemies::try_place_enemy;
  // Deals the live boss critter its killing blow: the damage call's answer.
  std::function<std::expected<std::int32_t, std::string>(core::Game&)> kill_boss =
      core::boss::kill_boss;
  // Kills critter `slot` unless it is already dead.
  std::function<std::expected<std::int32_t, std::string>(core::Game&, std::uint64_t)> kill_critter =
      [](core::Game& game, std::uint64_t slot) -> std::expected<std::int32_t, std::string> {
    if (slot >= game.critters.table.size()) return -1;
    return core::goodwiz::kill_critter(game, static_cast<std::size_t>(slot));
  };
  // Where the next coin of the coin world lies.
  std::function<std::expected<std::optional<core::Vec3>, std::string>(core::Game&)>
      next_coin_position =
          [](core::Game&) -> std::expected<std::optional<core::Vec3>, std::string> {
    return std::nullopt;
  };
  // Brings player 0's stored profile copy up to date before a save.
  std::function<std::expected<void, std::string>(core::Game&)> prepare_save =
      [](core::Game&) -> std::expected<void, std::string> { return {}; };
  // The screen saver's countdown.
  std::function<void(core::Game&, std::int32_t)> set_saver_countdown = [](core::Game&,
                                                                          std::int32_t) {};
  // The five weapon-throw effect slots.
  std::function<std::array<std::int32_t, 5>(const core::Game&)> weapon_throw_fx =
      [](const core::Game&) { return std::array<std::int32_t, 5>{}; };
};

}  // namespace zef::play
