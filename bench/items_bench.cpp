// Cost of one item step (`item_runtime::do_items`): 500 live items of mixed
// kinds, 50 of them inside the camera's view volume, and 20 moving world
// nodes with their door sounds. Reported per step and as the number of steps
// that fit in a 60 Hz frame; the goal is under 0.5 % of a frame (83 us, 200
// steps per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace core = zef::core;
using core::Game;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr std::size_t kItems = 500;
constexpr std::size_t kInView = 50;
constexpr std::size_t kNodes = 20;

Game item_level() {
  zef::testkit::CollisionWorldBuilder cb;
  const std::size_t ground = cb.node();
  cb.floor(ground, -64, -64, 64, 64, 0.0F);
  std::vector<std::size_t> doors;
  for (std::size_t n = 0; n < kNodes; ++n) {
    doors.push_back(cb.node({.name = "DOOR" + std::to_string(n), .flags = 0x1000}));
  }
  std::vector<core::ItemDef> defs;
  for (const std::int32_t kind : {1, 2, 6, 8, 10, 13}) {
    defs.push_back(
        zef::testkit::ItemDefBuilder().kind(kind).subtype(0).timer(4).duration(4).build());
  }
  zef::testkit::GameBuilder b;
  b.mode(core::game_mode::kInPlay)
      .item_defs(defs)
      .player(0, core::play_state::kInPlay, {0, 0, 0})
      .player(1, core::play_state::kInPlay, {2, 0, 0});
  for (std::size_t i = 0; i < kItems; ++i) {
    // The first 50 stand ahead of the camera, the rest behind it.
    const float z = i < kInView ? 10.0F + static_cast<float>(i % 10) : -20.0F;
    b.item(static_cast<std::uint32_t>(i % defs.size()),
           {static_cast<float>(i % 10) - 5.25F, 0.25F, z});
  }
  Game game = b.sound_on().build();
  game.collision.world = cb.world();
  const std::size_t n = game.collision.world.nodes->size();
  game.items.object_words.assign(n, 0);
  game.items.node_flags.assign(n, 0);
  game.items.node_heights.assign(n, 0.0F);
  game.items.node_offsets.assign(n, core::Vec3{});
  for (const std::size_t d : doors) {
    game.items.object_words[d] = (std::uint64_t{20} << 32) | (std::uint64_t{0x30} << 48);
    game.items.object_motions.push_back(
        {.node = static_cast<std::uint32_t>(d), .travel_b = 0.0F, .third = 1.0e6F, .count = 0});
  }
  game.globals.vb_elapsed = 2;
  game.globals.spf = 1.0F / 30.0F;
  game.globals.num_virtual_players = 2;
  game.globals.boss_type = -1;
  game.globals.world_bottom = -100.0F;
  game.extra.item_active_dist = 1.0e6F;
  game.level_record.set_f32(152, 1.0F);
  game.camera.snapshot.valid = 1;
  game.camera.snapshot.volume = {1.0F, 100.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 0, 0,
                                 0,    1.0F,   0,    0,    0,    1.0F, 0,    0, 0};
  for (core::ItemInstance& it : game.items.instances) {
    for (const std::size_t diagonal : {16U, 36U, 56U}) it.set_f32(diagonal, 1.0F);
    it.set_f32(core::item_field::kReach, 0.5F);
    it.set_u16(core::item_field::kStatus, 0x0005);  // animated and toggling
  }
  return game;
}

void BM_DoItems(benchmark::State& state) {
  const Game level = item_level();
  Game game = level;
  int steps = 0;
  for (auto _ : state) {
    if (steps == 300) {
      state.PauseTiming();
      game = level;
      steps = 0;
      state.ResumeTiming();
    }
    if (core::StepError err = core::item_runtime::do_items(game)) {
      state.SkipWithError(err->c_str());
      break;
    }
    game.events.clear();
    ++steps;
  }
  // Steps that fit in one 60 Hz frame; the goal is at least 200.
  state.counters["per_frame"] = benchmark::Counter(
      kFrameSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DoItems)->Unit(benchmark::kMicrosecond);

}  // namespace
