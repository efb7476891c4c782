// The UI trace: with ZEF_UI_TRACE naming a file, one line per frame tells
// what the interface shows (level state, pause, menu screen, the play
// state's active parts, errors, overlay, attract), and the file gets the
// frame number and the line whenever the line changes. Once the program is
// asked to close, the line is "exit". Open and write errors are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zef/client/app/front_end.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/messages.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The system's memory between frames.
struct UiTrace {
  std::string last_line;
  std::optional<std::string> path;
  std::uint64_t frame = 0;
  bool read = false;
  engine::MessageCursor<engine::AppExit> exits;
};

// What one line describes; absent resources are null.
struct UiView {
  const FrontEnd* front = nullptr;
  const bool* in_level = nullptr;  // the InLevel flag
  bool paused = false;
  const PlayState* play = nullptr;
  bool overlay_open = false;
  bool attract_icon = false;
};

// "{playing|ended|none} paused={} {screen} | {play state}" and the optional
// " | ending finish {count}[ burn]", " | overlay" and " | attract[ icon]"
// parts.
std::string ui_line(const UiView& view);

// One frame of the trace over the world's resources.
void trace_ui(engine::World& world, UiTrace& trace, const EnvLookup& env);

}  // namespace zef::play
