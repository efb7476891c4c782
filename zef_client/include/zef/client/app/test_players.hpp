// Test players: under ZEF_TEST_PLAYERS=N (a decimal count, at most 4
// counted) players 2 to N join the first level as copies of player 1, each
// on its own controller port, once the level has run two ticks. Those ports
// count as present without a controller (the play state's test ports), so
// the players are not released as disconnected. The switch is read once
// per process; a failure stops the joining with
// "test player K: E" in the play state's notice (loading) or error line
// (placing), and the players added before stay.
#pragma once

#include "zef/client/start/switches.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct TestPlayers {
  bool done = false;
};

void join_test_players(engine::World& world, TestPlayers& state, const EnvLookup& env);

}  // namespace zef::play
