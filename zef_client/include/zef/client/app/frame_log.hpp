// The frame log: with ZEF_FRAME_LOG set, one line of 15 fields per displayed
// frame appended to the file it names (frame number, wall milliseconds since
// the previous frame, entities, step counter, player 0's motion code,
// console-style materials, their drawn entities and distinct materials, the
// game camera's and player 0's character world positions, the frame delta).
// The file opens lazily: an unset switch or a failed open is tried again on
// the next frame, and the frame that opens it writes no line.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "zef/client/start/switches.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/system_params.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct FrameLogLine {
  std::uint64_t frame = 0;
  double since_last_ms = 0.0;
  std::uint64_t entities = 0;
  std::uint64_t step = 0;
  std::int32_t motion = 0;
  std::uint64_t materials = 0;
  std::uint64_t drawn = 0;            // GsMaterial entities in some view this frame
  std::uint64_t drawn_materials = 0;  // distinct materials among them
  engine::Vec3 camera{0.0F};
  double delta_ms = 0.0;
  engine::Vec3 character{0.0F};
};

// The fields joined by single spaces (2 decimals for field 2, 4 for the
// positions, 3 for the delta), without the line feed.
std::string format_frame_log_line(const FrameLogLine& line);

// Fields 3 to 15 of the world as it is now.
FrameLogLine frame_log_fields(engine::World& world);

// The system's own state.
struct FrameLog {
  bool started = false;
  std::chrono::steady_clock::time_point last;
  std::uint64_t count = 0;
  std::shared_ptr<LogFile> file;
};

// One frame of the log at `now`, the switch read through `env`.
void write_frame_log(engine::World& world, FrameLog& log, const EnvLookup& env,
                     std::chrono::steady_clock::time_point now);

// The system (Last, after frame pacing), over the process's environment.
void frame_log(engine::World& world, engine::Local<FrameLog> log);

}  // namespace zef::play
