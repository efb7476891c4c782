// A scripted tower visit through the game tick: a player brings the last of
// the eight window shards; the hub announces it, shows it, fades the light
// ray and the world-5 portal in and ends with "AllShards".

#include <gtest/gtest.h>

#include <cstring>

#include "tower_fixture.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/tower/tower.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using namespace tower_test;
namespace tower_cam = tower::tower_cam;

constexpr std::size_t kShardWord = 3312;        // class 0, first copy
constexpr std::size_t kSecondShardWord = 7548;  // class 0, second copy

Game visit_game() {
  testkit::GameBuilder b = tower_builder();
  b.player(0, 1, {0.0F, 0.0F, 0.0F});
  const std::size_t portal = add_portal(b, 0x500);
  (void)portal;
  Game game = b.build();
  Globals& g = game.globals;
  g.vb_elapsed = 1;
  g.spf = 1.0F / 60.0F;
  g.time = 50.0F;
  g.welcome_flag = -1;
  PlayerRecord& p = game.players[0];
  p.set_u16(kShardWord, 0x1F6);  // every window shard but 3
  p.set_u16(kSecondShardWord, 0x1F6);
  p.set_u16(player_field::kFirstFlags, 0x008);  // shard 3 brought from the level
  formats::TextRom rom;
  rom.fonts = {"font32"};
  formats::TextDef shards{.name = "NewShards", .lines = {"S0", "S1", "S2", "Shard three", "S4"}};
  const float scale = 1.0F;
  std::memcpy(shards.extra_bytes.data(), &scale, sizeof scale);
  rom.definitions = {shards};
  game.hud.text = rom;
  game.lookouts = {Lookout{.position = {0.0F, 0.0F, 10.0F}, .link = -1, .column = 2}};
  game.camera.state = CameraState{};
  for (int i = 0; i < 48; ++i) {
    game.camera.state->transmitters.push_back(
        Transmitter{.flag = 2, .pos = {static_cast<float>(i), 5.0F, 0.0F}, .pitch = 0.1F});
  }
  game.camera.tower_cams[tower_cam::kLookoutRows[1] + 2] = tower_cam::kLookoutRows[1] + 2;
  game.camera.tower_cams[tower_cam::kSlots + 3] = tower_cam::kSlots + 3;
  return game;
}

struct Trace {
  std::vector<std::int32_t> hub_states;
  std::vector<std::int32_t> kinds;
  std::vector<std::size_t> camera_slots;  // where each tower move went
  bool shard_text = false;
};

// Runs the visit for `frames` ticks, recording each change.
Trace run_visit(Game& game, int frames) {
  Trace trace;
  const PlayersCallback players = [](Game&) -> StepError { return std::nullopt; };
  const auto note = [](std::vector<std::int32_t>& v, std::int32_t x) {
    if (v.empty() || v.back() != x) v.push_back(x);
  };
  EXPECT_EQ(tower::setup_tower(game), std::nullopt);
  note(trace.kinds, game.tower.message_kind);
  Vec3 eye = game.trigger_cam.eye;
  std::int32_t delay = game.globals.trig_cam_delay;
  for (int f = 0; f < frames; ++f) {
    game.hud.texts.clear();
    mod::do_frame(game, nullptr, players);
    note(trace.hub_states, game.tower.hub_state);
    note(trace.kinds, game.tower.message_kind);
    for (const TextItem& t : game.hud.texts) trace.shard_text |= t.text == "Shard three";
    if (game.globals.trig_cam_delay > delay || game.trigger_cam.eye != eye) {
      trace.camera_slots.push_back(static_cast<std::size_t>(game.trigger_cam.eye[0]));
    }
    eye = game.trigger_cam.eye;
    delay = game.globals.trig_cam_delay;
  }
  return trace;
}

TEST(TowerVisit, NewShardThroughTheTick) {
  Game game = visit_game();
  const Trace trace = run_visit(game, 1500);
  EXPECT_EQ(trace.kinds, (std::vector<std::int32_t>{3, 16}));
  EXPECT_EQ(trace.hub_states, (std::vector<std::int32_t>{0, 10, 11, 116, 16, 0}));
  EXPECT_EQ(trace.camera_slots,
            (std::vector<std::size_t>{tower_cam::kLookoutRows[1] + 2, tower_cam::kSlots + 3,
                                      tower_cam::kSlots + 3, tower_cam::kLookoutRows[1] + 2}));
  EXPECT_TRUE(trace.shard_text);
  for (const auto& [error, count] : game.step_errors) {
    EXPECT_FALSE(error.starts_with("do_players")) << error;
  }
  // Both copies hold the shard; SHARD3 joined the seven placed at setup.
  EXPECT_EQ(game.players[0].u16_at(kSecondShardWord), 0x1FE);
  EXPECT_EQ(game.effects.dynamic_header_count, 8U);
  // The fade showed the light ray and the portal.
  const std::size_t ray = node_of("L1XPLIGHTRAY01");
  EXPECT_EQ(game.collision.nodes.pairs[ray], (std::array<std::uint8_t, 2>{1, 0}));
  EXPECT_EQ(game.collision.nodes.words_a[ray] & 2U, 0U);
  EXPECT_EQ(game.items.fade_map.at(0), 0);
  EXPECT_LE(game.tower.message_timer, 0.0F);  // "AllShards" has finished

  Game again = visit_game();
  run_visit(again, 1500);
  // The item definitions are shared per game: compare what the visit changes.
  EXPECT_TRUE(again.tower == game.tower);
  EXPECT_TRUE(again.globals == game.globals);
  EXPECT_TRUE(again.events == game.events);
  EXPECT_TRUE(again.players == game.players);
  EXPECT_TRUE(again.trigger_cam == game.trigger_cam);
  EXPECT_TRUE(again.collision.nodes == game.collision.nodes);
  EXPECT_TRUE(again.items.instances == game.items.instances);
  EXPECT_TRUE(again.items.fade_map == game.items.fade_map);
  EXPECT_TRUE(again.effects.records == game.effects.records);
  EXPECT_TRUE(again.effects.nodes == game.effects.nodes);
  EXPECT_TRUE(again.step_errors == game.step_errors);
}

}  // namespace
}  // namespace zef::core
