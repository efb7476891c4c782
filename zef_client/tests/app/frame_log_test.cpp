/*
 * Checks the frame log in three stages: turning one record into text, filling a record from the
 * world, and appending records to a file. The first two tests call the formatter and the field
 * reader directly. The last drives write_frame_log frame by frame with made-up instants and an
 * environment held in a local variable, so its timings are exact. One FrameLog carries the started
 * flag, the last instant and the frame number from call to call.
 */
#include "zef/client/app/frame_log.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using std::chrono::milliseconds;
using Instant = std::chrono::steady_clock::time_point;

// A file that cannot be opened gives an empty vector, just as an empty file does, so the lazy-open
// test also checks started.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The counts all differ, so two swapped columns would change the text. Precision depends on the
// column: 16.666 becomes 16.67 with two decimals, 33.3333 becomes 33.333 with three, and
// coordinates take four.
TEST(FrameLogLine, FifteenFieldsWithFixedDecimals) {
  FrameLogLine line;
  line.frame = 12;
  line.since_last_ms = 16.666;
  line.entities = 300;
  line.step = 45;
  line.motion = -2;
  line.materials = 9;
  line.drawn = 5;
  line.drawn_materials = 2;
  line.camera = {1.5F, -0.25F, 100.0F};
  line.delta_ms = 33.3333;
  line.character = {0.0F, 2.0F, -3.125F};
  EXPECT_EQ(format_frame_log_line(line),
            "12 16.67 300 45 -2 9 5 2 1.5000 -0.2500 100.0000 33.333 0.0000 2.0000 -3.1250");
}

// The six entities are three meshes, one camera and two characters. Two meshes are visible and
// share a material, which gives drawn 2 but drawn_materials 1.
TEST(FrameLogFields, CountsTheWorldAndReadsPlayerZero) {
  engine::World world;
  PlayState play;
  play.update_counter = 7;
  play.game.players[0].set_i32(core::player_field::kMotion, -3);
  world.insert_resource(std::move(play));
  client::render::MaterialStore materials;
  const auto shared = materials.add(client::render::GsMaterial{});
  const auto other = materials.add(client::render::GsMaterial{});
  // No mesh uses this third material, yet materials is 3: that field counts the store, not what is
  // in use.
  materials.add(client::render::GsMaterial{});
  world.insert_resource(std::move(materials));
  engine::Time time;
  time.advance(milliseconds(20));
  world.insert_resource(time);
  using Material = engine::MeshMaterial3d<client::render::GsMaterial>;
  world.spawn(Material{shared}, engine::ViewVisibility{true});
  world.spawn(Material{shared}, engine::ViewVisibility{true});
  world.spawn(Material{other}, engine::ViewVisibility{false});
  world.spawn(engine::GlobalTransform(glm::translate(engine::Mat4(1.0F), {1.0F, 2.0F, 3.0F})),
              FollowCamera{});
  // Character 1 is spawned before character 0, so taking the first root found would give 9, 9, 9
  // instead of 4, 5, 6.
  world.spawn(CharacterRoot{1},
              engine::GlobalTransform(glm::translate(engine::Mat4(1.0F), {9.0F, 9.0F, 9.0F})));
  world.spawn(CharacterRoot{0},
              engine::GlobalTransform(glm::translate(engine::Mat4(1.0F), {4.0F, 5.0F, 6.0F})));
  const FrameLogLine line = frame_log_fields(world);
  EXPECT_EQ(line.entities, 6U);
  EXPECT_EQ(line.step, 7U);
  EXPECT_EQ(line.motion, -3);
  EXPECT_EQ(line.materials, 3U);
  EXPECT_EQ(line.drawn, 2U);
  EXPECT_EQ(line.drawn_materials, 1U);
  EXPECT_EQ(line.camera, engine::Vec3(1.0F, 2.0F, 3.0F));
  EXPECT_EQ(line.character, engine::Vec3(4.0F, 5.0F, 6.0F));
  EXPECT_DOUBLE_EQ(line.delta_ms, 20.0);
}

TEST(WriteFrameLog, OpensLazilyAndNumbersFromOne) {
  const testkit::TempDir dir;
  const std::filesystem::path path = dir.path() / "later" / "frames.log";
  std::optional<std::string> value;
  // The lambda captures value by reference, so assigning it later acts like setting the variable
  // between frames.
  const EnvLookup env = [&](const char* name) {
    return std::string_view(name) == "ZEF_FRAME_LOG" ? value : std::nullopt;
  };
  engine::World world;  // the front end: no play state, camera or character
  FrameLog log;
  const Instant t0{};
  write_frame_log(world, log, env, t0);
  EXPECT_FALSE(log.started) << "unset: nothing";

  value = path.string();
  write_frame_log(world, log, env, t0 + milliseconds(10));
  EXPECT_FALSE(log.started) << "a missing folder: tried again next frame";
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));

  std::filesystem::create_directory(path.parent_path());
  write_frame_log(world, log, env, t0 + milliseconds(20));
  EXPECT_TRUE(log.started);
  EXPECT_TRUE(lines_of(path).empty()) << "the opening frame writes no line";
  world.spawn();
  // Elapsed time runs from the opening frame at 20 ms, not from the failed try at 10 ms: 45 - 20
  // gives 25.00, then 50 - 45 gives 5.00.
  write_frame_log(world, log, env, t0 + milliseconds(45));
  write_frame_log(world, log, env, t0 + milliseconds(50));
  // The log object is still alive here, so each line must reach the file without waiting for its
  // destruction.
  EXPECT_EQ(lines_of(path),
            (std::vector<std::string>{
                "1 25.00 1 0 0 0 0 0 0.0000 0.0000 0.0000 0.000 0.0000 0.0000 0.0000",
                "2 5.00 1 0 0 0 0 0 0.0000 0.0000 0.0000 0.000 0.0000 0.0000 0.0000"}));

  // A second run appends after the first one's lines.
  FrameLog again;
  // The opening call again writes nothing, so two calls add one line to the two already there, and
  // numbering restarts at 1.
  write_frame_log(world, again, env, t0);
  write_frame_log(world, again, env, t0 + milliseconds(1));
  EXPECT_EQ(lines_of(path).size(), 3U);
  EXPECT_TRUE(lines_of(path).back().starts_with("1 1.00 "));
}

}  // namespace
}  // namespace zef::play
