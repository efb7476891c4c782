// The game program's network session, once per frame: the start switches
// (ZEF_NET_HOST, ZEF_NET_JOIN) at the first idle frame, then the session's
// events turned into lobby texts, the joined machine's game start, the
// machines that leave and the end of the session. The host starts its game
// by itself once ZEF_NET_MACHINES machines are in the lobby.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "zef/client/session/net_game.hpp"
#include "zef/client/session/start_requests.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The operations of the frame that tests replace.
struct NetSessionSteps {
  StartRequestSteps requests;
  // The level of a joined machine's game; empty: a fresh game.
  NetLevelStart start_level;
  std::function<void(engine::World&)> tear_down_level;

  NetSessionSteps();
};

// One frame of the session; lines for standard error go to `err`.
void net_session_frame(engine::World& world, const EnvLookup& env, std::ostream& err,
                       const NetSessionSteps& steps = {});

// A decimal number with an optional leading "+" and nothing else, at most
// `limit`; none otherwise.
std::optional<std::uint32_t> parse_net_number(std::string_view text, std::uint32_t limit);

}  // namespace zef::play
