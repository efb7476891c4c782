/*
 * Checks how a stage starts, how its state is collected and restored, and how an enemy is judged
 * to be in view. The start tests set up a pending start, call the update and read start_of_stage,
 * cam_wait and the queued events. The restore tests build item slots and players, apply a
 * StageSave and read the record fields back; collect_link_states makes the item part of such a
 * save, and one test runs both in turn. The view tests pass in a recording function as the volume
 * test, and its shared vectors must be set up before each run.
 */
#include "zef/core/game/tick/stage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

// A level in play whose stage start is pending, with a camera and the
// stage-start effect header.
Game stage_game(float elapsed) {
  Game game = testkit::GameBuilder().sound_on().player(1, play_state::kInPlay).build();
  game.camera.state = CameraState{};
  // Index 67 is the header that the stage start uses, so 68 entries are the fewest that hold it.
  game.effects.tables.headers.resize(68);
  game.effects.tables.headers[67] = EffectHeader{.tree = 4, .frames = 12, .timing = 3};
  game.stage_start_time = 2.0F;
  // The update works on the difference between the clock and stage_start_time, so each test picks
  // that difference directly.
  game.globals.time = 2.0F + elapsed;
  // 1 means that the start is pending. The update moves it to 2 when it handles the start, and
  // with 0 it does nothing.
  game.globals.start_of_stage = 1;
  return game;
}

const GameEvent kStartSound =
    event::Sound{.id = 2, .position = std::nullopt, .volume = 224, .priority = 9, .pan = 0};

// Too early, the call changes nothing and can be repeated on later ticks. Once the time is
// reached, a single call moves the state to 2, puts the effect in record 0 and queues the sound.
TEST(StageStart, WaitsATenthOfASecondThenStartsOnce) {
  Game early = stage_game(0.05F);
  EXPECT_EQ(stage::update_stage_start(early), std::nullopt);
  EXPECT_EQ(early.globals.start_of_stage, 1);
  EXPECT_TRUE(early.events.empty());

  Game game = stage_game(0.125F);
  EXPECT_EQ(stage::update_stage_start(game), std::nullopt);
  EXPECT_EQ(game.globals.start_of_stage, 2);
  EXPECT_EQ(game.effects.records[0].i32_at(effect_field::kHeader), 67);
  EXPECT_EQ(game.events, std::vector<GameEvent>{kStartSound});

  // State 2 keeps a second call from starting again, so the list still holds one sound.
  EXPECT_EQ(stage::update_stage_start(game), std::nullopt);
  EXPECT_EQ(game.events.size(), 1U);

  // Exactly 0.1 s after the start is late enough.
  Game exact = stage_game(0.0F);
  // Starting from 0 makes the difference exactly 0.1F. With a start at 2.0F, adding and
  // subtracting would round it to a slightly different value.
  exact.stage_start_time = 0.0F;
  exact.globals.time = 0.1F;
  stage::update_stage_start(exact);
  EXPECT_EQ(exact.globals.start_of_stage, 2);
}

// The state moves to 2 although the start fails. Without that step the same message would come
// back on each tick.
TEST(StageStart, WithoutACameraReportsOnce) {
  Game game = stage_game(0.5F);
  game.camera.state.reset();
  EXPECT_EQ(stage::update_stage_start(game),
            "start of stage with no valid player (PlayerStartPos)");
  EXPECT_EQ(game.globals.start_of_stage, 2);
  EXPECT_EQ(stage::update_stage_start(game), std::nullopt);
  EXPECT_TRUE(game.events.empty());
}

// A cam_wait above 1 drops to 1 once three seconds have passed, with 3.0 itself included. Values
// of 1 and 0 are left alone, so 0 does not turn into 1.
TEST(StageStart, ReleasesTheCameraAfterThreeSeconds) {
  struct Case {
    std::int32_t cam_wait;
    float elapsed;
    std::int32_t after;
  };
  const Case cases[] = {{91, 2.5F, 91}, {91, 3.0F, 1}, {2, 7.0F, 1}, {1, 7.0F, 1}, {0, 7.0F, 0}};
  for (const Case& c : cases) {
    Game game = stage_game(c.elapsed);
    // State 2 skips the start, so only the camera release acts and no sound is queued.
    game.globals.start_of_stage = 2;
    game.globals.cam_wait = c.cam_wait;
    EXPECT_EQ(stage::update_stage_start(game), std::nullopt);
    EXPECT_EQ(game.globals.cam_wait, c.after) << c.cam_wait << " " << c.elapsed;
    EXPECT_TRUE(game.events.empty());
  }
}

TEST(StageStart, RunsOnlyInLevelModesWhileNothingHoldsTheGame) {
  struct Case {
    std::uint32_t mode;
    std::int32_t paused, help, start_of_stage;
    bool runs;
  };
  const Case cases[] = {
      {game_mode::kInLevel, 0, 0, 1, true},     {game_mode::kInPlay, 0, 0, 1, true},
      {game_mode::kTransition, 0, 0, 1, false}, {game_mode::kInPlay, 1, 0, 1, false},
      {game_mode::kInPlay, 0, 1, 1, false},     {game_mode::kInPlay, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Five seconds is past both limits, so one call on a pending start queues the sound and also
    // lowers cam_wait from 5 to 1. When the update is held back, neither happens, which is why
    // both are checked.
    Game game = stage_game(5.0F);
    game.globals.game_mode = c.mode;
    game.globals.paused = c.paused;
    game.globals.help = c.help;
    game.globals.start_of_stage = c.start_of_stage;
    game.globals.cam_wait = 5;
    EXPECT_EQ(stage::update_stage_start(game), std::nullopt);
    EXPECT_EQ(game.globals.cam_wait, c.runs ? 1 : 5) << c.mode;
    EXPECT_EQ(game.events.size(), c.runs ? 1U : 0U) << c.mode;
  }
}

// With an infinite clock the update answers with an error before it changes the state.
// start_of_stage stays 1, so the pending start is not used up.
TEST(StageStart, ReportsANonFiniteClock) {
  Game game = stage_game(0.0F);
  game.globals.time = std::numeric_limits<float>::infinity();
  const StepError e = stage::update_stage_start(game);
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->starts_with("numeric domain: UnsupportedNumericDomain at ")) << *e;
  EXPECT_EQ(game.globals.start_of_stage, 1);
}

TEST(StageEffect, NeedsItsHeader) {
  // These are two ways to lack the header: with 67 entries index 67 lies outside the table, and
  // with 68 the entry exists but is empty. Neither is an error; the effect is left out and the
  // start goes on.
  for (const std::size_t headers : {67U, 68U}) {
    Game game = stage_game(1.0F);
    game.effects.tables.headers.resize(headers);
    if (headers == 68) game.effects.tables.headers[67].reset();
    EXPECT_EQ(stage::update_stage_start(game), std::nullopt);
    EXPECT_EQ(game.effects.records[0].i32_at(effect_field::kHeader), 0) << headers;
    EXPECT_EQ(game.events, std::vector<GameEvent>{kStartSound});  // the sound still plays
  }
}

// Item definitions of kinds 3, 5 and 2.
std::vector<ItemDef> defs() {
  // builder.item takes an index into this vector, not a kind: item(0) has kind 3, item(1) kind 5
  // and item(2) kind 2.
  std::vector<ItemDef> d(3);
  d[0].set_i32(item_field::kDefKind, 3);
  d[1].set_i32(item_field::kDefKind, 5);
  d[2].set_i32(item_field::kDefKind, 2);
  return d;
}

// The status is read as a signed word because -1 marks a free slot.
std::int16_t status(const Game& game, std::size_t slot) {
  return game.items.instances[slot].i16_at(item_field::kStatus);
}

// A saved entry is a status and a kind, matched to an item slot by position. The slot takes the
// status if the kinds agree and is freed if they differ or if the saved list is too short. Kind 3
// has a further rule: an even status frees the slot as well.
TEST(RestoreStage, RestoresOrFreesEveryItemSlot) {
  testkit::GameBuilder builder;
  builder.item_defs(defs());
  // Slots 0, 1, 4 and 6 get kind 5 and slots 2 and 3 get kind 3. Slot 5 names definition 99, past
  // the three in the table, so its kind counts as 0 and matches the saved {2, 0}.
  for (const std::uint32_t def : {1U, 1U, 0U, 0U, 1U, 99U, 1U}) builder.item(def);
  Game game = builder.build();
  // A value other than zero, so that the clearing of this byte can be seen below.
  game.items.instances[2].set_u8(246, 9);
  // The kind of slot 4 matches its saved entry, so only the fact that it is already free keeps it
  // at -1.
  game.items.instances[4].set_i16(item_field::kStatus, -1);

  const StageSave save{.item_states = {{7, 5}, {7, 4}, {4, 3}, {5, 3}, {3, 5}, {2, 0}}};
  EXPECT_EQ(stage::restore_stage(game, save), std::nullopt);
  EXPECT_EQ(status(game, 0), 7);   // same kind: saved status
  EXPECT_EQ(status(game, 1), -1);  // kind differs
  EXPECT_EQ(status(game, 2), -1);  // kind 3 with an even status
  // Freeing a kind 3 slot for its even status also writes 255 to byte 227 and clears byte 246.
  // Slot 3, which keeps its status, still has 0 in byte 227.
  EXPECT_EQ(game.items.instances[2].u8_at(227), 255);
  EXPECT_EQ(game.items.instances[2].u8_at(246), 0);
  EXPECT_EQ(status(game, 3), 5);  // kind 3 with an odd status stays
  EXPECT_EQ(game.items.instances[3].u8_at(227), 0);
  EXPECT_EQ(status(game, 4), -1);  // free stays free
  EXPECT_EQ(status(game, 5), 2);   // kind 0: definition outside the table
  EXPECT_EQ(status(game, 6), -1);  // beyond the saved list
}

// Only the first player in play moves. Player 0 has state 3 and is passed over, player 1 takes the
// saved position, and player 2 stays where it is although it is in play too.
TEST(RestoreStage, PlacesTheFirstPlayerInPlayAndTheAnimatedNodes) {
  Game game = testkit::GameBuilder()
                  .player(0, 3, {1, 1, 1})
                  .player(1, play_state::kInPlay, {2, 2, 2})
                  .player(2, play_state::kInPlay, {3, 3, 3})
                  .build();
  // Animation i belongs to saved word i, and its node number picks the object word that is
  // changed.
  game.collision.world_anims.entries = {{.node = 1}, {.node = 5}, {.node = 0}};
  // The saved 0xAAAA lands in the top 16 bits of word 1, where it takes the place of 0x1234, while
  // the 0x22 at the bottom stays.
  game.items.object_words = {0x0000'0000'0000'0011, 0x1234'0000'0000'0022, 7};
  const StageSave save{.animation_states = {0xAAAA, 0xBBBB}, .player_position = {9, 8, 7}};
  EXPECT_EQ(stage::restore_stage(game, save), std::nullopt);

  EXPECT_EQ(record::read_vec3(game.players[0], player_field::kTranslation), (Vec3{1, 1, 1}));
  EXPECT_EQ(record::read_vec3(game.players[1], player_field::kTranslation), (Vec3{9, 8, 7}));
  EXPECT_EQ(record::read_vec3(game.players[2], player_field::kTranslation), (Vec3{3, 3, 3}));
  // Node 1 takes the first state word; node 5 is outside the table; the third
  // animation has no saved word.
  EXPECT_EQ(game.items.object_words, (std::vector<std::uint64_t>{0x11, 0xAAAA'0000'0000'0022, 7}));
}

// Every player in play goes to the saved position, is attached where it
// stands and has its collision centre moved with it; the others stay.
TEST(MovePlayersToStart, PlacesAndAttachesEveryPlayerInPlay) {
  Game game = testkit::GameBuilder()
                  .player(0, play_state::kInPlay, {1, 1, 1})
                  .player(1, 11, {2, 2, 2})
                  .player(2, play_state::kInPlay, {3, 3, 3})
                  .build();
  for (PlayerRecord& p : game.players) {
    // As an offset, this gives a centre of {9 + 0, 8 + 4, 7 + 0} = {9, 12, 7} after the move.
    record::write_vec3(p, player_field::kLocalCentre, {0, 4, 0});
    p.set_u32(player_field::kPointFlags, 2);  // the local point is an offset
  }
  const StageSave save{.player_position = {9, 8, 7}};
  EXPECT_EQ(stage::move_players_to_start(game, save), std::nullopt);

  // Player 1 has state 11, so only rows 0 and 2 are moved and attached.
  for (const std::size_t row : {0U, 2U}) {
    const PlayerRecord& p = game.players[row];
    EXPECT_EQ(record::read_vec3(p, player_field::kTranslation), (Vec3{9, 8, 7})) << row;
    EXPECT_EQ(record::read_vec3(p, player_field::kCentre), (Vec3{9, 12, 7})) << row;
    const Attachment& a = game.player_state.attachments[row];
    EXPECT_EQ(a.valid, 1) << row;
    // Elements 12 to 14 hold the translation of the attachment matrix, so they must equal the new
    // position. The old one here would mean that the attach ran before the move.
    EXPECT_EQ((Vec3{a.matrix[12], a.matrix[13], a.matrix[14]}), (Vec3{9, 8, 7})) << row;
  }
  EXPECT_EQ(record::read_vec3(game.players[1], player_field::kTranslation), (Vec3{2, 2, 2}));
  EXPECT_EQ(game.player_state.attachments[1].valid, 0);
}

// A pose that cannot be attached stops the placement at that player.
TEST(MovePlayersToStart, TheFirstAttachErrorStops) {
  Game game = testkit::GameBuilder()
                  .player(0, play_state::kInPlay, {1, 1, 1})
                  .player(1, play_state::kInPlay, {2, 2, 2})
                  .build();
  // An infinite matrix element makes the attach of player 0 fail with a numeric error.
  game.players[0].set_f32(player_field::kMatrix, std::numeric_limits<float>::infinity());
  const StepError error =
      stage::move_players_to_start(game, StageSave{.player_position = {5, 5, 5}});
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("numeric domain"), std::string::npos) << *error;
  // Player 1 is in play too, but its turn comes after the failure, so it has not moved.
  EXPECT_EQ(record::read_vec3(game.players[1], player_field::kTranslation), (Vec3{2, 2, 2}));
}

TEST(RestoreStage, RestoresItemsWithNoPlayerInPlay) {
  testkit::GameBuilder builder;
  builder.item_defs(defs()).item(1).item(1).player(0, 3, {1, 1, 1});
  Game game = builder.build();
  // There is one entry for two slots: slot 0 has kind 5 and takes status 6, slot 1 has no entry
  // and is freed. The saved position goes unused, and that is not an error.
  const StageSave save{.item_states = {{6, 5}}, .player_position = {9, 9, 9}};
  EXPECT_EQ(stage::restore_stage(game, save), std::nullopt);
  EXPECT_EQ(status(game, 0), 6);
  EXPECT_EQ(status(game, 1), -1);
  EXPECT_EQ(record::read_vec3(game.players[0], player_field::kTranslation), (Vec3{1, 1, 1}));
}

// Covers three situations. With a camera but no start pose, the globals are refreshed and the
// snapshot stays at its default; with both, the snapshot is filled; with no camera, the call
// changes nothing, even if a start pose is set.
TEST(StageCamera, ResetFillsTheSnapshotWhileTheStartPoseIsPresent) {
  Game game = testkit::make_game();
  CameraState cam;
  // A placed view: the view update needs a look direction.
  cam.view = {
      .eye = {10, 11, 12}, .look = {7, 8, 9}, .right = {1, 2, 3}, .up = {4, 5, 6}, .forward = {7, 8, 9}};
  // These three words end up in the snapshot: 164 and 168 close the volume, and 172 becomes
  // focus_z.
  cam.cam.set_f32(164, 13);
  cam.cam.set_f32(168, 14);
  cam.cam.set_f32(172, 15);
  game.camera.state = cam;

  // The copy is taken before the start pose is set, so the two runs differ in that alone.
  Game no_pose = game;
  EXPECT_EQ(stage::reset_stage_camera(no_pose), std::nullopt);
  const CameraView& v = no_pose.camera.state->view;
  // The expected values are read from the view after the call and not from the numbers placed
  // above, because the reset also updates the view.
  EXPECT_EQ(no_pose.globals.camera_90, v.forward[0]);
  EXPECT_EQ(no_pose.globals.camera_98, v.forward[2]);
  EXPECT_EQ(no_pose.camera.snapshot, CameraSnapshot{});

  game.camera.start_pose = StartCamera{.planes = {-1, -2, -3, -4, -5, -6}, .newcam_mode = 3};
  EXPECT_EQ(stage::reset_stage_camera(game), std::nullopt);
  const CameraState& after = *game.camera.state;
  const CameraView& w = after.view;
  // The volume is put together from 6 planes of the start pose, 4 view vectors of 3 values each
  // and 2 camera words: 6 + 12 + 2 = 20 values.
  const CameraSnapshot expected{
      .valid = 1,
      .volume = {-1, -2, -3, -4, -5, -6, w.right[0], w.right[1], w.right[2], w.up[0], w.up[1],
                 w.up[2], w.forward[0], w.forward[1], w.forward[2], w.eye[0], w.eye[1], w.eye[2],
                 after.cam.f32_at(164), after.cam.f32_at(168)},
      .focus_z = after.cam.f32_at(172),
      .mode = 3};
  EXPECT_EQ(game.camera.snapshot, expected);
  EXPECT_TRUE(game.camera.state.has_value());

  Game no_camera = testkit::make_game();
  no_camera.camera.start_pose = StartCamera{};
  const Game before = no_camera;
  EXPECT_EQ(stage::reset_stage_camera(no_camera), std::nullopt);
  EXPECT_EQ(no_camera, before);
}

// The numbers passed to collect_link_states are the first slot, the slot after the last, and one
// slot to leave out.
TEST(LinkStates, CollectGivesStatusAndKindOrGone) {
  testkit::GameBuilder builder;
  builder.item_defs(defs());
  for (const std::uint32_t def : {1U, 2U, 2U, 0U, 1U, 1U}) builder.item(def);
  Game game = builder.build();
  std::vector<ItemInstance>& it = game.items.instances;
  it[0].set_i16(item_field::kStatus, 4);
  it[1].set_i8(220, 1);   // kind 2 with a positive byte 220
  it[2].set_i8(220, -1);  // kind 2, byte 220 negative as a signed byte
  it[3].set_i16(item_field::kStatus, 6);
  it[4].set_i16(item_field::kStatus, -1);
  const std::vector<ItemDef>& d = *game.items.defs;

  // A gone slot is written as {-1, 1}: slot 1 because byte 220 is positive, slot 4 because it is
  // free, slot 5 because it is the one left out. Slot 2 has the same kind as slot 1 but stays,
  // since its byte 220 is below zero.
  const std::vector<LinkState> expected = {{4, 5}, {-1, 1}, {0, 2}, {6, 3}, {-1, 1}, {-1, 1}};
  EXPECT_EQ(stage::collect_link_states(it, d, 0, 6, 5), expected);

  // This overload appends and keeps what the vector already holds. The range 2 to 4 covers slots 2
  // and 3, and 99 matches no slot in it, so none is left out.
  std::vector<LinkState> appended = {{9, 9}};
  stage::collect_link_states(appended, it, d, 2, 4, 99);
  EXPECT_EQ(appended, (std::vector<LinkState>{{9, 9}, {0, 2}, {6, 3}}));

  // The six slots have indexes 0 to 5, so a range that ends at 7 runs into slot 6 and ends the
  // process.
  EXPECT_DEATH(stage::collect_link_states(it, d, 4, 7, 99), "item slot 6 outside the item table");
}

// The mark for a gone slot carries kind 1, which none of the three definitions has. On restore the
// kinds therefore differ and the slot is freed, which is how both functions agree without a flag
// of their own.
TEST(LinkStates, ACollectedSnapshotRestoresTheSameSlots) {
  testkit::GameBuilder builder;
  builder.item_defs(defs());
  for (const std::uint32_t def : {1U, 2U, 0U, 0U, 1U}) builder.item(def);
  Game game = builder.build();
  std::vector<ItemInstance>& it = game.items.instances;
  it[0].set_i16(item_field::kStatus, 3);
  it[1].set_i8(220, 2);
  // The status is odd on purpose: slot 2 has kind 3, and an even status would be freed on restore.
  it[2].set_i16(item_field::kStatus, 5);
  it[3].set_i16(item_field::kStatus, 1);
  it[4].set_i16(item_field::kStatus, -1);
  const StageSave save{.item_states = stage::collect_link_states(it, *game.items.defs, 0, 5, 3)};

  Game later = game;
  // No saved status is 8, so a slot that the restore passed over would show up as 8.
  for (ItemInstance& i : later.items.instances) i.set_i16(item_field::kStatus, 8);
  EXPECT_EQ(stage::restore_stage(later, save), std::nullopt);
  // Slots collected as gone (kind 2 with byte 220 set, the excluded slot, a
  // free slot) come back free.
  std::vector<std::int16_t> statuses;
  for (std::size_t i = 0; i < later.items.instances.size(); ++i)
    statuses.push_back(status(later, i));
  EXPECT_EQ(statuses, (std::vector<std::int16_t>{3, -1, 5, -1, -1}));
}

TEST(ViewTest, EveryEnemyIsInViewWithoutACameraSnapshot) {
  Game game = testkit::make_game();
  game.enemies.records[3].set_f32(enemy_field::kRadius, 10.0F);
  // An enemy this far away would lie outside an ordinary view, so the two true answers come from
  // the lack of a snapshot and not from its position.
  game.enemies.records[3].set_f32(enemy_field::kPosition, 1e30F);
  EXPECT_EQ(setup::default_view_test(game, 3), (std::pair{true, true}));
  EXPECT_EQ(setup::flyby_view_test(game, 3), (std::pair{true, true}));
}

// What the volume test was asked, and its answers in call order.
struct VolumeCall {
  float margin = 0.0F;
  Vec3 point{};
  float near = 0.0F;  // the first value of the volume it was given
  bool operator==(const VolumeCall&) const = default;
};
// Both vectors are shared state. Clear volume_calls and set volume_answers before each run,
// because the number of recorded calls also picks the next answer.
std::vector<VolumeCall> volume_calls;
std::vector<std::expected<std::int32_t, std::string>> volume_answers;

std::expected<std::int32_t, std::string> recording_volume_test(const ViewVolume& volume,
                                                               float margin, const Vec3& point) {
  volume_calls.push_back({.margin = margin, .point = point, .near = volume[0]});
  // The call just recorded has index size - 1. at() throws if there are more calls than prepared
  // answers.
  return volume_answers.at(volume_calls.size() - 1);
}

Game game_in_view(float radius) {
  Game game = testkit::make_game();
  game.camera.snapshot.valid = 1;
  // A recognisable first value: it comes back as near in each VolumeCall and shows that the
  // snapshot's volume was passed on.
  game.camera.snapshot.volume[0] = 0.5F;
  game.enemies.records[3].set_f32(enemy_field::kRadius, radius);
  record::write_vec3(game.enemies.records[3], enemy_field::kPosition, {1, 2, 3});
  return game;
}

// An answer of 0 means in view; any other number and an error both count as out of view. The two
// answers fill the pair independently, and the second question is asked even when the first has
// failed.
TEST(ViewTest, TestsTwiceTheRadiusThenFifteenMoreAndFailsClosed) {
  using Answer = std::expected<std::int32_t, std::string>;
  const Answer error = std::unexpected(std::string("numeric domain"));
  struct Case {
    Answer near, far;
    std::pair<bool, bool> expected;
  };
  const Case cases[] = {
      {0, 0, {true, true}},   {0, 5, {true, false}},     {2, 0, {false, true}},
      {6, 1, {false, false}}, {error, 0, {false, true}}, {0, error, {true, false}},
  };
  for (const Case& c : cases) {
    volume_calls.clear();
    volume_answers = {c.near, c.far};
    EXPECT_EQ(setup::enemy_in_view(game_in_view(10.0F), 3, recording_volume_test), c.expected);
    // Radius 10 gives the margins 10 + 10 = 20 and 20 + 15 = 35, both asked for the enemy's own
    // position.
    EXPECT_EQ(volume_calls,
              (std::vector<VolumeCall>{{20.0F, {1, 2, 3}, 0.5F}, {35.0F, {1, 2, 3}, 0.5F}}));
  }

  // The margins are host sums, rounded to nearest, not console-exact ones.
  const float doubled = 0.3F + 0.3F;
  const ps2fpu::Result exact = ps2fpu::add(doubled, 15.0F);
  ASSERT_TRUE(exact.has_value());
  // The margin check below tells the two kinds of addition apart only if their sums differ, so the
  // test makes sure that they do for this radius.
  ASSERT_NE(*exact, doubled + 15.0F);
  volume_calls.clear();
  volume_answers = {0, 0};
  setup::enemy_in_view(game_in_view(0.3F), 3, recording_volume_test);
  ASSERT_EQ(volume_calls.size(), 2U);
  EXPECT_EQ(volume_calls[1].margin, doubled + 15.0F);

  // Without a valid snapshot the volume is not asked.
  Game no_snapshot = game_in_view(10.0F);
  // Only 1 counts as valid. With 2 the snapshot is ignored, so a test for any value other than
  // zero would fail here.
  no_snapshot.camera.snapshot.valid = 2;
  volume_calls.clear();
  EXPECT_EQ(setup::enemy_in_view(no_snapshot, 3, recording_volume_test), (std::pair{true, true}));
  EXPECT_TRUE(volume_calls.empty());
}

}  // namespace
}  // namespace zef::core
