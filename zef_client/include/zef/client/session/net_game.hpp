// Beginning and ending a network game on this machine: the host's options
// and save slots for everyone, the NetGame record, the 60-step clock, the
// primed first inputs and the level; at the end the session is left, the
// counters are written, the machine's own options come back and the clock
// returns to 30 steps a second.
#pragma once

#include <chrono>

#include <expected>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "zef/client/net/message.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

inline constexpr double kNetStepsPerSecond = 60.0;
inline constexpr double kLocalStepsPerSecond = 30.0;
// What the host says to the others when its game ends.
inline constexpr std::string_view kGameOverText = "the game is over";

// Starts the level of a network game; empty: a fresh game without a save.
using NetLevelStart = std::function<std::expected<void, std::string>(engine::World&)>;

// Begins the started game. A failing level start is returned; the game
// record, its session and the network clock stay.
std::expected<void, std::string> begin_net_game(engine::World& world, client::net::GameStart start,
                                                const EnvLookup& env = process_env,
                                                std::ostream* err = nullptr,
                                                const NetLevelStart& start_level = {});

// Leaves and releases the session, writes the counters ("NETSTATS ...") of
// a running game and gives the machine its own options back. Nothing with
// no session and no game.
void end_net_session(engine::World& world, std::ostream* err = nullptr);

// The same, leaving the session with `text`.
void end_net_session(engine::World& world, std::string_view text, std::ostream* err);

// At the program's exit: ends the session as end_net_session does, after
// waiting (at most `limit`) until its last messages, the host's Goodbye
// among them, have gone out.
void end_net_session_at_exit(engine::World& world,
                             std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace zef::play
