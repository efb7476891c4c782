// What the test actions do to the game. An action is a JSON object whose
// members are looked at in a fixed order: "teleport", "gather", "health",
// "turbo" (player 0's turbo meter), "potions" (player 0's potion count, 0
// to 8; the potion slots keep what they hold), "gold", "exp" (player 0's
// experience, 0 to the largest signed 32-bit value), "boss_kill",
// "critter_kill", "next_coin", "damage_item", "spawn", "disconnect", "save",
// "saver_idle", "enter" and "dump". "enter" ([world, level]) has the level
// flow end the level into that one, as the F9 key does; "saver_idle" (a
// count) sets the screen saver's idle count, as after that many vertical
// blanks of unchanged pads. "gather" (an array of player slots 1 to 3)
// brings each named slot that stands in the level (in play or waiting at an
// exit) beside player 0, the way a joining player is placed (at player 0's
// point when no spot beside it is free), so that test players follow a
// teleport of player 0; the level's placement point stays as it was. A
// member of the wrong form is skipped; a failing game operation leaves
// "TEST <member>: <error>" as the play state's error line (a later failure
// replaces an earlier one) and the other members still run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "zef/client/app/harness.hpp"
#include "zef/client/app/harness_ops.hpp"
#include "zef/client/app/test_dump.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/save/save.hpp"

namespace zef::play {

// What the actions work on besides the game.
struct ActionTargets {
  TestHarness& harness;
  std::optional<std::string>& error_line;  // the play state's
  const core::SaveStore* saves = nullptr;  // the front end's save store
  DumpSources dump;                        // for "dump"
  bool saved = false;                      // "save" wrote its slot
};

// Runs one action object on the game.
void run_test_action(const nlohmann::json& action, core::Game& game, ActionTargets& targets,
                     const HarnessOps& ops = {});

}  // namespace zef::play
