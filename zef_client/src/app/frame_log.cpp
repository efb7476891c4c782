/*
 * Appends one line of figures per frame to the log file that ZEF_FRAME_LOG names. frame_log
 * supplies the process environment and the steady clock to write_frame_log, which gathers the
 * figures through frame_log_fields and has them turned into text by format_frame_log_line. The
 * first call that manages to open the file only sets the time origin, so the lines begin with the
 * call after it. FrameLog carries the open file, the previous instant and the line count from call
 * to call.
 */
#include "zef/client/app/frame_log.hpp"

#include <unordered_set>

#include <fmt/format.h>

#include "zef/base/float_text.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/time.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

std::string position(engine::Vec3 v) {
  return fmt::format("{} {} {}", fixed_float(v.x, 4), fixed_float(v.y, 4), fixed_float(v.z, 4));
}

}  // namespace

std::string format_frame_log_line(const FrameLogLine& line) {
  return fmt::format("{} {} {} {} {} {} {} {} {} {} {}", line.frame,
                     fixed_float(line.since_last_ms, 2), line.entities, line.step, line.motion,
                     line.materials, line.drawn, line.drawn_materials, position(line.camera),
                     fixed_float(line.delta_ms, 3), position(line.character));
}

FrameLogLine frame_log_fields(engine::World& world) {
  FrameLogLine line;
  for (auto [e] : world.query<engine::Entity>()) {
    (void)e;
    ++line.entities;
  }
  // A resource that is absent is skipped, which leaves its fields at their FrameLogLine defaults.
  if (const PlayState* play = world.get_resource<PlayState>()) {
    line.step = play->update_counter;
    line.motion = play->game.players[0].i32_at(core::player_field::kMotion);
  }
  if (const auto* materials = world.get_resource<client::render::MaterialStore>()) {
    line.materials = materials->size();
  }
  std::unordered_set<std::uint64_t> seen;  // generation, then slot
  for (auto [material, visibility] :
       world.query<const engine::MeshMaterial3d<client::render::GsMaterial>&,
                   const engine::ViewVisibility&>()) {
    if (!visibility.visible) continue;
    ++line.drawn;
    // Entities that share a material are counted once. Generation 1 with slot 5 gives 0x100000005,
    // so the same slot under another generation is a different key.
    seen.insert(std::uint64_t{material.material.generation} << 32 | material.material.slot);
  }
  line.drawn_materials = seen.size();
  for (auto [global] : world.query<const engine::GlobalTransform&, engine::With<FollowCamera>>()) {
    line.camera = global.translation();
    // Only the first match is logged.
    break;
  }
  for (auto [root, global] : world.query<const CharacterRoot&, const engine::GlobalTransform&>()) {
    if (root.player != 0) continue;
    line.character = global.translation();
    break;
  }
  if (const auto* time = world.get_resource<engine::Time>()) {
    line.delta_ms = time->delta_secs_f64() * 1000.0;
  }
  return line;
}

void write_frame_log(engine::World& world, FrameLog& log, const EnvLookup& env,
                     std::chrono::steady_clock::time_point now) {
  if (!log.started) {
    const std::optional<std::string> path = env("ZEF_FRAME_LOG");
    // Neither early return sets started, so the variable and the file are tried again on the next
    // call.
    if (!path) return;
    std::unique_ptr<LogFile> file = LogFile::open_append(*path);
    if (file == nullptr) return;
    log.file = std::move(file);
    log.last = now;
    log.count = 0;
    log.started = true;
    return;
  }
  FrameLogLine line = frame_log_fields(world);
  // Measured between calls on the steady clock, whereas delta_ms is what the engine's Time reports
  // for the frame.
  line.since_last_ms = std::chrono::duration<double, std::milli>(now - log.last).count();
  log.last = now;
  line.frame = ++log.count;
  log.file->write_line(format_frame_log_line(line));
}

void frame_log(engine::World& world, engine::Local<FrameLog> log) {
  write_frame_log(world, *log, process_env, std::chrono::steady_clock::now());
}

}  // namespace zef::play
