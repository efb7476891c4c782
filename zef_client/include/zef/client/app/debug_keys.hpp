// The developer's function keys inside a running level: F2 prints the
// state of the game, the session and the nearby items to standard error (a
// line per record, "DEBUG F2 ..."), with left Shift held also every live
// item; F1 flips the menu flags' debug toggle. The lines are built only when
// F2 was pressed.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "zef/client/session/start_level.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The F2 lines, without line feeds: player, critters, (with `all_items`
// every live item,) state, flow, session and the items within 6 units of
// player 1 or named "GEM...". `paused` is the menu flag; `session` may be
// absent.
std::vector<std::string> debug_state_lines(const PlayState& play, const LevelSession* session,
                                           bool paused, bool all_items);

// The keys of this frame: F2 and F1 just pressed, left Shift held. Nothing
// without a play state. The lines go to `out`, each with a line feed.
void serve_debug_keys(engine::World& world, std::FILE* out = stderr);

}  // namespace zef::play
