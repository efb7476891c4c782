/*
 * Checks the setup steps that bring a level into a known state: the tower's hub channels, the
 * boss, the collision data of world nodes, the lighting and a single tick. The tests fill fields
 * with leftover values first, so a step that forgets to write one is noticed. Pose and spawn work
 * is passed in as functions, and the small ones defined here succeed, find nothing or fail on
 * purpose. That makes visible what a step has stored by the time such a call fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/core/game/setup/setup_routines.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

// A pose that shows which placement it was made from: the position as translation.
std::expected<Mat4, std::string> pose_at(const PlacedObject& object) {
  Mat4 m = kIdentity4;
  m[12] = object.position[0];
  m[13] = object.position[1];
  m[14] = object.position[2];
  // The second angle goes into a corner that the translation leaves alone, so the pose also tells
  // whose angles were used.
  m[0] = object.angles[1];
  return m;
}

// Used both for an error that must reach the caller and, where success is expected, as proof that
// no pose was asked for.
std::expected<Mat4, std::string> pose_fails(const PlacedObject&) {
  return std::unexpected(std::string("angles out of range"));
}

TEST(InitTowerWizard, InstallsTheHubChannelsAtTheFirstLookoutOfColumnZero) {
  Game game = testkit::make_game();
  // A column 1 lookout comes first and another of column 0 last, so only a search that stops at
  // the first match in column 0 gives the position 4, 5, 6.
  game.lookouts = {
      {.position = {1, 2, 3}, .angles = {0, 9, 0}, .link = 5, .column = 1},
      {.position = {4, 5, 6}, .angles = {0, 0.5F, 0}, .link = 6, .column = 0},
      {.position = {7, 8, 9}, .angles = {}, .link = 7, .column = 0},
  };
  TowerState& t = game.tower;
  t.idle_channel.channel.frame = 12.0F;
  t.idle_channel.next = 6;
  t.message_channel.running = 1;
  t.hub_state = 116;
  t.greet_player = -1;
  t.message_kind = 3;
  t.intro_done = 1;
  const std::vector<SequenceWord> gwiz = {{10, 2, 1, 0}, {4, 1, 0, 1}};
  const std::vector<SequenceWord> wizard = {{3, 3, 3, 3}};
  ASSERT_EQ(setup::init_tower_wizard(game, gwiz, wizard, pose_at), std::nullopt);

  Mat4 pose = kIdentity4;
  pose[12] = 4;
  pose[13] = 5;
  pose[14] = 6;
  pose[0] = 0.5F;
  AnimChannel stopped;
  stopped.sequence = -1;
  stopped.running_sequence = -1;
  stopped.flags = 0x00FF;
  stopped.state = 0;
  // Fields not set on this expected value must be back at their defaults, among them the frame
  // that was 12 and the next index that was 6.
  HubIdleChannel idle;
  idle.sequences = gwiz;
  idle.channel = stopped;
  idle.placement = pose;
  EXPECT_EQ(t.idle_channel, idle);
  HubMessageChannel message;
  message.sequences = wizard;
  EXPECT_EQ(t.message_channel, message);
  EXPECT_EQ(t.hub_state, 0);
  EXPECT_EQ(t.greet_player, 0);
  EXPECT_EQ(t.message_kind, -1);
  EXPECT_EQ(t.message_delay, 60);
  EXPECT_EQ(t.intro_done, 0);
  EXPECT_EQ(t.greet_effect, (std::array<std::int32_t, 2>{-1, -1}));
}

TEST(InitTowerWizard, IdentityPoseWithoutALookoutOfColumnZero) {
  Game game = testkit::make_game();
  game.lookouts = {{.position = {1, 2, 3}, .column = 2}};
  // Index 5 lies on the diagonal, where the identity has 1, so a placement left as it was would be
  // noticed.
  game.tower.idle_channel.placement[5] = 3.0F;
  ASSERT_EQ(setup::init_tower_wizard(game, {}, std::nullopt, pose_fails), std::nullopt);
  EXPECT_EQ(game.tower.idle_channel.placement, kIdentity4);
  EXPECT_EQ(game.tower.message_channel.sequences, std::nullopt);
}

TEST(InitTowerWizard, APoseErrorStoresNothing) {
  Game game = testkit::make_game();
  game.lookouts = {{.column = 0}};
  game.tower.idle_channel.sequences = std::vector<SequenceWord>{{1, 1, 1, 1}};
  // The final comparison with this copy covers the whole game, so the pose has to be worked out
  // before the first field is stored.
  const Game before = game;
  EXPECT_EQ(setup::init_tower_wizard(game, {{2, 2, 2, 2}}, std::nullopt, pose_fails),
            std::optional<std::string>("angles out of range"));
  EXPECT_EQ(game, before);
}

Mat4 locator() {
  Mat4 m = kIdentity4;
  m[12] = 10.0F;
  m[13] = -2.0F;
  m[14] = 30.5F;
  return m;
}

// Spawns into slot 3 when asked for the boss row at the locator.
std::expected<std::optional<std::size_t>, std::string> spawn_slot_3(Game&, std::size_t row,
                                                                    const Mat4& placement) {
  // Wrong arguments come back as an error, which fails the case that expects none.
  if (row != kBossSpawnRow || placement != locator()) return std::unexpected(std::string("asked"));
  return std::optional<std::size_t>{3};
}
std::expected<std::optional<std::size_t>, std::string> spawn_none(Game&, std::size_t, const Mat4&) {
  return std::optional<std::size_t>{};
}
std::expected<std::optional<std::size_t>, std::string> spawn_fails(Game&, std::size_t,
                                                                   const Mat4&) {
  return std::unexpected(std::string("no critter slot"));
}

TEST(AddBoss, PositionAndBossCritter) {
  struct Case {
    const char* name;
    bool row_in_use;
    SpawnCritterFn spawn;
    StepError error;
    std::int32_t boss_crit_inst;
  };
  // The stored instance is the slot plus one: slot 3 gives 4, and 0 means no boss critter. The
  // first case pairs an unused row with a spawner that fails, so the absence of an error shows
  // that the spawner was not called.
  const Case cases[] = {
      {"boss row not in use", false, spawn_fails, std::nullopt, 0},
      {"spawned into slot 3", true, spawn_slot_3, std::nullopt, 4},
      {"nothing spawned", true, spawn_none, std::nullopt, 0},
      {"spawn error", true, spawn_fails, "no critter slot", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game = testkit::make_game();
    game.extra.boss_crit_inst = 9;
    if (c.row_in_use) game.critters.spawns[kBossSpawnRow][0] = CritterSpawn{1, 2};
    game.critters.spawns[3][0] = CritterSpawn{};  // another row does not count
    EXPECT_EQ(setup::add_boss(game, locator(), c.spawn), c.error);
    // The position comes from elements 12 to 14 of the matrix and is stored even when nothing
    // spawns or the spawn fails.
    EXPECT_EQ(game.enemies.boss.position, (Vec3{10.0F, -2.0F, 30.5F}));
    EXPECT_EQ(game.extra.boss_crit_inst, c.boss_crit_inst);
  }
}

// A game with three world nodes on both sides and a world animation on node 2.
Game node_game() {
  Game game = testkit::make_game();
  // The two halves of each word differ, because the collision side keeps the low 32 bits. The last
  // word has 5 in its upper half and 9 in its lower one, as the shift binds tighter than the or.
  game.items.object_words = {0x1111'2222'3333'4444ULL, 0xAAAA'BBBB'CCCC'DDDDULL, 0x5ULL << 32 | 9};
  game.items.node_flags = {1, 2, 3};
  game.items.node_heights = {0.5F, 1.5F, 2.5F};
  CollisionWorld& w = game.collision.world;
  w.node_flags = {0, 0, 0};
  w.node_flag_bytes = {0, 0, 0};
  w.node_heights = {std::nullopt, 7.0F, std::nullopt};
  // Node 0 is animated too, so its empty height would be filled if syncing another node reached
  // it. Node 1 has no animation and must keep its 7.
  game.collision.world_anims.entries = {WorldAnim{.node = 0, .enabled = true},
                                        WorldAnim{.node = 2}};
  return game;
}

TEST(SyncNodeCollision, CopiesOneNode) {
  Game game = node_game();
  setup::sync_node_collision(game, 1);
  const CollisionWorld& w = game.collision.world;
  EXPECT_EQ(w.node_flags, (std::vector<std::uint32_t>{0, 0xCCCC'DDDD, 0}));
  EXPECT_EQ(w.node_flag_bytes, (std::vector<std::uint8_t>{0, 2, 0}));
  EXPECT_EQ(w.node_heights[1], 7.0F);  // no world animation: kept

  setup::sync_node_collision(game, 2);
  EXPECT_EQ(w.node_flags[2], 9U);
  EXPECT_EQ(w.node_flag_bytes[2], 3);
  EXPECT_EQ(w.node_heights[2], 2.5F);
  EXPECT_EQ(w.node_heights[0], std::nullopt);  // other nodes untouched
}

TEST(SyncNodeCollisionDeathTest, ANodeOutsideTheTablesIsAFault) {
  Game game = node_game();
  // GoogleTest runs the dying statement in a child process, so the game here stays usable for the
  // next check.
  EXPECT_DEATH(setup::sync_node_collision(game, 3), "world node 3");
  // With two heights against three flags, node 2 passes the flag tables and fails at the height,
  // which is needed because the node is animated.
  game.collision.world.node_heights.resize(2);
  EXPECT_DEATH(setup::sync_node_collision(game, 2), "animated world node 2");
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

TEST(InitLighting, FadeScaleFromTheLevelRecordAndOneFadeStep) {
  struct Case {
    std::size_t record_size;
    float fade_scale;
  };
  // The scale is a four-byte float at offset 236, so 240 bytes is the shortest record that holds
  // it. At 239 the last byte is missing and the scale falls back to 1.
  const Case cases[] = {{268, 0.75F}, {240, 0.75F}, {239, 1.0F}, {236, 1.0F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record_size);
    Game game = testkit::make_game();
    game.level_record = ByteRecord(c.record_size);
    if (c.record_size >= 240) game.level_record.set_f32(236, 0.75F);
    game.stage_end_fade = 0.5F;
    game.fade_level = 0.3F;
    game.stage_end_start = 2.0F;
    game.fade_out_level = 0.2F;
    game.lighting.lightning.resize(2);
    game.lighting.flash_end = 9.0F;
    game.lighting.flash_intensity = 0.5F;
    setup::init_lighting(game);
    EXPECT_EQ(game.fade_scale, c.fade_scale);
    EXPECT_EQ(game.stage_end_fade, 1.0F);
    EXPECT_EQ(game.fade_level, 0.0F);
    EXPECT_EQ(game.stage_end_start, 0.0F);
    EXPECT_EQ(game.fade_out, c.fade_scale);  // the fade step ran
    EXPECT_EQ(game.fade_out_level, 0.0F);
    EXPECT_TRUE(game.lighting.lightning.empty());
    EXPECT_EQ(game.lighting.flash_end, 0.0F);
    EXPECT_EQ(game.lighting.flash_intensity, 0.0F);
  }
}

TEST(TickWithoutPlayers, RunsOneTickAndReturnsItsProfile) {
  Game game = testkit::make_game();
  // Read beforehand, because the tick advances the count in the very game it is given.
  const std::uint32_t frames = game.frame_count;
  const std::vector<ProfileEntry> profile = setup::tick_without_players(game, nullptr);
  EXPECT_EQ(game.frame_count, frames + 1);
  EXPECT_EQ(profile, game.profile);
  EXPECT_TRUE(
      std::ranges::any_of(profile, [](const ProfileEntry& e) { return e.step == "do_players"; }));
  EXPECT_TRUE(game.step_errors.empty());
}

}  // namespace
}  // namespace zef::core
