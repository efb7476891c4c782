// A small synthetic level that level setup runs through from start to end.
//
// The level is made of test-kit builders, so a test changes one thing (a
// transmitter, a symbol, a start-state word) before taking the input:
//
//   SyntheticLevel level;
//   level.start.globals.check_num = 200;
//   level.world.transmitter({.kind = 5, .first_vector = {1, 2, 3}});
//   auto game = core::setup::build_game(level.input());
//
// The world has a root node with two children, one item definition and one
// placed item, the player start transmitter and bounds from (-100, 0, -100)
// to (100, 50, 100). The level data holds one level (no boss, no enemy
// slots, no camera). The executable holds the tables that level setup reads.
// The start state is make_start_state()'s: four absent players.
#pragma once

#include <cstddef>
#include <string>

#include "zef/core/game/build_game.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/wdata_file.hpp"
#include "zef/testkit/world_builder.hpp"

namespace zef::testkit {

// The player start transmitter of the synthetic world.
inline constexpr Float3 kSyntheticStartPosition{10.0F, 2.0F, -6.0F};
inline constexpr float kSyntheticStartYaw = 1.5F;

struct SyntheticLevel {
  SyntheticLevel();

  WorldBuilder world;
  WdataBuilder level_data;
  ElfBuilder exec;
  core::StartState start;
  std::size_t level = 0;

  // Parses the files into a setup input; the input owns the executable's
  // bytes. A file that does not parse is a fault of the test.
  core::SetupInput input() const;
};

// A player record as the start state holds it: hexadecimal text.
std::string player_hex(const core::PlayerRecord& record);

}  // namespace zef::testkit
