/*
 * Checks the order, results and errors of a whole level setup by running it with services that
 * write down their calls. A Recorder holds the script and the log: recording_steps turns it into a
 * set of services that log a name, fail if an error is scripted for that name, and otherwise
 * return a real or an empty result. A test changes the level and the Recorder first, then builds,
 * then reads the game and the log. The tests near the end call single setup helpers directly and
 * need no Recorder.
 */
#include "zef/core/game/setup/build_game.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/game/setup/setup_routines.hpp"
#include "zef/core/save/save.hpp"
#include "zef/testkit/synthetic_level.hpp"

// Designated initializers of the builder field structs leave the other fields at their
// defaults on purpose; g++ 12 warns about that.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the recording services saw, and the errors they are told to give.
struct Recorder {
  // Names in call order. A call that fails is logged too, so the last entry can be the one that
  // ended setup.
  std::vector<std::string> calls;
  // The key is the full logged text including a number: "load_item_instance 1" fails the second
  // instance and lets the first through.
  std::map<std::string, std::string, std::less<>> errors;  // call -> error text

  // Logs the name before it looks for an error. Callers must act on the result themselves; a fake
  // that drops it can't be made to fail through the errors map.
  StepError call(std::string name) {
    calls.push_back(name);
    const auto it = errors.find(name);
    if (it == errors.end()) return std::nullopt;
    return it->second;
  }

  // The item setup's view of the level, as the item setup got it.
  std::optional<ItemSetupContext> context;
  // The random seed that the item setup was given.
  std::int32_t seed = 0;

  // What the item setup fake makes: world objects, item instances, coins.
  std::size_t objects = 3;
  // Sets how many load_item_instance calls appear in the log: the default of 2 gives the calls 0
  // and 1.
  std::size_t instances = 2;
  // Becomes the coin count of the item state, from which the game's max_level_coins is taken.
  std::int32_t coins = 0;

  // The world animation set that the fake animation builder makes.
  std::vector<WorldAnim> anims;
  // Entry index -> the node that animate_object reports for a refresh.
  std::map<std::size_t, std::uint64_t> refresh;
  // The object words as the world-animation hook left them.
  std::vector<std::uint64_t> marked;
  // How often update_dyn_grid may succeed before its scripted error.
  int dyn_grid_successes = 0;
};

// An animation of the given node, with the other fields at their defaults. The node is an object
// number and need not equal the position in the list of animations.
WorldAnim anim(std::uint64_t node, bool enabled) {
  WorldAnim a;
  a.node = node;
  a.enabled = enabled;
  return a;
}

// Services that record each call and otherwise behave as the real modules,
// with an item setup that makes world objects and instances.
SetupSteps recording_steps(Recorder& r) {
  // The lambdas keep a reference to the Recorder, which must therefore outlive the steps.
  SetupSteps s;
  s.build_world =
      [&r](std::shared_ptr<const formats::World> w) -> std::expected<CollisionWorld, std::string> {
    // A scripted error is returned in place of the module's own, so the real collision world is
    // built only when the script lets it.
    if (StepError e = r.call("build_world")) return std::unexpected(*e);
    return collision::build_world(std::move(w));
  };
  s.update_dyn_grid = [&r](CollisionWorld&) -> StepError {
    // The call is logged whether or not it is let through. The success counter matters only with a
    // scripted error: at 1, the first call succeeds and lowers it to 0, and the second call fails.
    StepError e = r.call("update_dyn_grid");
    if (e && r.dyn_grid_successes > 0) {
      --r.dyn_grid_successes;
      return std::nullopt;
    }
    return e;
  };
  s.build_world_animations = [&r](SharedBytes data, const WorldAnimTable&) {
    // The result is dropped, so this step is logged but can't fail.
    r.call("build_world_animations");
    WorldAnimSet set;
    set.data = std::move(data);
    // The scripted animations replace whatever the table describes. Tests choose them freely,
    // without encoding them in the world data.
    set.entries = r.anims;
    return set;
  };
  s.animate_object = [&r](WorldAnimSet&, std::size_t j, std::span<std::uint64_t>, CollisionWorld&,
                          float, bool) -> std::expected<std::optional<std::uint64_t>, std::string> {
    // The number in the log is the position of the entry in the set, not its node.
    if (StepError e = r.call("animate_object " + std::to_string(j))) return std::unexpected(*e);
    const auto it = r.refresh.find(j);
    // A value asks for a refresh of that node, and nullopt asks for none. Node 0 is a valid
    // request and differs from nullopt.
    if (it != r.refresh.end()) return it->second;
    return std::nullopt;
  };
  s.read_world_tables = [&r](const formats::ElfFile&) -> std::expected<WorldTables, SetupError> {
    if (StepError e = r.call("read_world_tables")) return std::unexpected(SetupError{*e});
    return WorldTables{};
  };
  s.setup_items = [&r](const ItemLevelData&, CollisionWorld& world, WorldTables,
                       ItemSetupContext context, std::int32_t seed, const ItemSetupHook& first,
                       const ItemSetupHook& second) -> std::expected<ItemState, std::string> {
    // A scripted error ends the item setup before either hook runs, and context and seed then stay
    // unset.
    if (StepError e = r.call("setup_items")) return std::unexpected(*e);
    r.context = context;
    r.seed = seed;
    ItemState state;
    // The words start at zero, so bits found in them afterwards were set by the first hook.
    state.object_words.assign(r.objects, 0);
    // The first hook runs while there are no instances yet. Its error is passed on as the item
    // setup's own, which is why errors of load-time steps reach the caller as item errors.
    if (StepError e = first(state, world)) return std::unexpected(*e);
    // Saved between the two hooks, so that later changes to the words don't show up in marked.
    r.marked = state.object_words;
    state.instances.resize(r.instances);
    state.coin_count = r.coins;
    // The second hook needs the instances and the coin count in place, so it has to come after the
    // lines that set them.
    if (StepError e = second(state, world)) return std::unexpected(*e);
    return state;
  };
  // The recorded item setup makes instances without definitions, which the
  // ambush links would read.
  s.setup_enemy_pickup_items = [](Game&) -> StepError { return std::nullopt; };
  // Logged without touching the collision world. The step has no result, so it can't fail.
  s.sync_collision = [&r](const ItemState&, CollisionWorld&) { r.call("sync_collision"); };
  s.load_item_instance = [&r](ItemState&, std::size_t i, CollisionWorld&,
                              std::span<const std::uint64_t>) {
    return r.call("load_item_instance " + std::to_string(i));
  };
  s.process_item_wobjs = [&r](ItemState&, std::span<std::uint32_t>, const ItemFrameContext&,
                              ItemCollector&) { return r.call("process_item_wobjs"); };
  s.new_item_grid = [&r](const Vec3& lo, const Vec3& hi, float a,
                         float b) -> std::expected<EnemyGrid, std::string> {
    if (StepError e = r.call("new_item_grid")) return std::unexpected(*e);
    // The real grid is built, since the game keeps it.
    return item_collision::new_grid(lo, hi, a, b);
  };
  s.read_hud_tables = [&r](const formats::ElfFile&) -> std::expected<HudTables, SetupError> {
    if (StepError e = r.call("read_hud_tables")) return std::unexpected(SetupError{*e});
    // Empty tables are enough here, because these tests look at the order and the errors and not
    // at the contents. The same holds for the pad and class tables below.
    return HudTables{};
  };
  s.new_hud = [&r](HudTables t) {
    r.call("new_hud");
    return hud::new_hud(std::move(t));
  };
  s.load_pad_tables = [&r](const formats::ElfFile&) -> std::expected<Controls, SetupError> {
    if (StepError e = r.call("load_pad_tables")) return std::unexpected(SetupError{*e});
    return Controls{};
  };
  s.load_class_tables =
      [&r](const formats::ElfFile&) -> std::expected<PlayerClassTables, std::string> {
    if (StepError e = r.call("load_class_tables")) return std::unexpected(*e);
    return PlayerClassTables{};
  };
  return s;
}

// A player record of `size` bytes in hexadecimal.
std::string hex_of_size(std::size_t size, std::uint8_t fill = 0) {
  // The size counts bytes. The text is twice as long, with two digits for each byte.
  return save::hex_encode(std::vector<std::uint8_t>(size, fill));
}

// One byte stands in for a whole class record. It survives the copy into a player's slot and so
// tells which entry the slot was filled from.
ClassData class_tagged(std::uint8_t tag) {
  ClassData c;
  c.raw_hex = {tag};
  return c;
}

class BuildGame : public ::testing::Test {
 protected:
  // Takes the level as it is at the moment of the call, so changes to level_ must come first. The
  // log in rec_ is not cleared: a second build in the same test would append to it.
  std::expected<Game, SetupError> build() {
    return setup::build_game(level_.input(), recording_steps(rec_));
  }

  testkit::SyntheticLevel level_;
  Recorder rec_;
};

// ---- Checks before anything is built ----

TEST_F(BuildGame, InputChecksComeFirstAndInOrder) {
  struct Case {
    const char* name;
    std::size_t level;
    std::uint32_t schema;
    std::size_t players;
    std::vector<std::optional<ClassData>> classes;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"level equal to the level count", 1, 5, 3, {}, "level index"},
      {"schema 5", 0, 5, 4, {class_tagged(1)}, "start state v6 expected"},
      {"three players", 0, 6, 3, {class_tagged(1)}, "start state v6 expected"},
      {"schema before classes", 0, 5, 4, {}, "start state v6 expected"},
      {"no classes", 0, 6, 4, {}, "player 0 class data"},
      {"class 0 without record", 0, 6, 4, {std::nullopt, class_tagged(1)}, "player 0 class data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    testkit::SyntheticLevel level;
    level.level = c.level;
    level.start.schema_version = c.schema;
    // Shortens the list or fills it up with zeroed records of the right size, so that the number
    // of players is what gets checked and not their contents.
    level.start.players.resize(c.players, hex_of_size(PlayerRecord::kSize));
    level.start.classes = c.classes;
    auto game = setup::build_game(level.input(), recording_steps(rec));
    ASSERT_FALSE(game.has_value());
    EXPECT_EQ(game.error(), SetupError{std::string(c.error)});
    // The checks must finish before the first service is called.
    EXPECT_THAT(rec.calls, IsEmpty());
  }
}

// ---- A whole setup ----

TEST_F(BuildGame, RunsTheStepsInOrderOnASmallLevel) {
  // The second animation is disabled, so the log has animate_object 0 but no animate_object 1.
  rec_.anims = {anim(1, true), anim(2, false)};
  // Without a reference record the step build_world_animations would be skipped.
  level_.world.reference({.words = {1, 0, 0}});
  level_.start.globals.num_in_game_players = 1;

  auto game = build();
  ASSERT_TRUE(game.has_value()) << game.error().display();
  // The dynamic grid is made twice: once at load time before the instances are loaded, and once
  // more after the item setup. Each time the collision is synchronised first.
  EXPECT_THAT(rec_.calls,
              ElementsAre("build_world", "build_world_animations", "read_world_tables",
                          "setup_items", "animate_object 0", "sync_collision", "update_dyn_grid",
                          "load_item_instance 0", "load_item_instance 1", "process_item_wobjs",
                          "sync_collision", "sync_collision", "update_dyn_grid", "new_item_grid",
                          "read_hud_tables", "new_hud", "load_pad_tables", "load_class_tables"));
  EXPECT_THAT(game->step_errors, IsEmpty());
}

TEST_F(BuildGame, FillsThePlayersAndTheStaticWorld) {
  PlayerRecord p1;
  p1.set_i32(player_field::kPlayState, play_state::kInPlay);
  p1.set_i32(player_field::kQuestItem, 77);
  level_.start.players[1] = testkit::player_hex(p1);
  // Slot 1 has no record and slot 3 lies past the end of the list; both must take entry 0. That
  // gives the tags 1, 1, 3, 1.
  level_.start.classes = {class_tagged(1), std::nullopt, class_tagged(3)};
  // Seeds the query stamp. The floor probe during setup raises it by one, hence the 201 checked
  // below.
  level_.start.globals.check_num = 200;
  level_.start.globals.boss_type = 9;  // replaced by the level's
  // World 12 is what sets secret_world to 1 below.
  level_.start.globals.cur_world = 12;
  // One entry in the start state; setup brings the table to its fixed size.
  level_.start.globals.transmitter_table = {Transmitter{.flag = 4}};
  rec_.coins = 37;

  auto game = build();
  ASSERT_TRUE(game.has_value()) << game.error().display();
  EXPECT_EQ(game->players[1], p1);
  // Player 0 keeps the zeroed record of the synthetic start state, so the change to player 1
  // stayed in its slot.
  EXPECT_EQ(game->players[0], PlayerRecord{});
  EXPECT_EQ(game->class_data[0].raw_hex, std::vector<std::uint8_t>{1});
  EXPECT_EQ(game->class_data[1].raw_hex, std::vector<std::uint8_t>{1});
  EXPECT_EQ(game->class_data[2].raw_hex, std::vector<std::uint8_t>{3});
  EXPECT_EQ(game->class_data[3].raw_hex, std::vector<std::uint8_t>{1});
  // Seeded from check_num, then one floor probe under the milestone.
  EXPECT_EQ(game->collision.world.query_stamp, 201U);
  EXPECT_EQ(game->globals.world_bottom, -4.5F);
  EXPECT_EQ(game->globals.boss_type, -1);
  EXPECT_EQ(game->globals.secret_world, 1);
  EXPECT_EQ(game->globals.max_level_coins, 37);
  ASSERT_EQ(game->globals.transmitter_table.size(), kTransmitterTableSize);
  // The level's transmitters come first, then the start state's table.
  const std::size_t level_count =
      game->camera.state ? game->camera.state->transmitters.size() : std::size_t{0};
  for (std::size_t i = 0; i < level_count; ++i) {
    EXPECT_EQ(game->globals.transmitter_table[i], game->camera.state->transmitters[i]) << i;
  }
  // The start table is not shifted behind the level's entries: slot level_count must hold the
  // entry that had the same index in the start table. The guard keeps the index inside that table.
  if (level_count < level_.start.globals.transmitter_table.size()) {
    EXPECT_EQ(game->globals.transmitter_table[level_count],
              level_.start.globals.transmitter_table[level_count]);
  }
  EXPECT_EQ(game->items.coin_count, 37);
  EXPECT_EQ(game->level_record.size(), formats::kLevelRecordSize);
  // A nonzero marker means that the level record kept in the game is the scaled one.
  EXPECT_NE(game->level_record.u16_at(level::kScaledMarker), 0);
  EXPECT_TRUE(game->player_state.controls.has_value());
}

TEST_F(BuildGame, TellsTheItemSetupAboutTheLevel) {
  formats::AudioTable audio;
  audio.sounds = {{"DOOR", 4, 1.0F}, {"BELL", 5, 1.0F}, {"GONG", 6, 1.0F}};
  // Two handles for three sounds. The pairs end with the shorter list, so GONG does not reach the
  // item setup.
  audio.handles = {40, 50};
  // The boss type of 3 must arrive as bossgen_off, and the five floats as level_values.
  level_.level_data = testkit::WdataBuilder().level(
      {.boss_type = 3, .start_floats = {2.0F, 3.0F, 4.0F, 5.0F, 6.0F}});
  level_.start.globals.cur_world = 4;
  level_.start.globals.num_virtual_players = 2;
  level_.start.globals.game_mode = 0x4010;
  level_.start.globals.global_958 = 1;
  level_.start.extra.mode_970 = 7;
  level_.start.extra.vb_counter = 1234;
  // The audio table is set on the input itself, after level_.input() has made it.
  SetupInput in = level_.input();
  in.audio_table = std::make_shared<const formats::AudioTable>(audio);

  auto game = setup::build_game(std::move(in), recording_steps(rec_));
  ASSERT_TRUE(game.has_value()) << game.error().display();
  ASSERT_TRUE(rec_.context.has_value());
  const ItemSetupContext& c = *rec_.context;
  EXPECT_EQ(c.sounds,
            (std::vector<std::pair<std::string, std::int32_t>>{{"DOOR", 40}, {"BELL", 50}}));
  EXPECT_EQ(c.bossgen_off, 3);
  EXPECT_EQ(c.cur_world, 4);
  EXPECT_EQ(c.num_virtual_players, 2);
  EXPECT_EQ(c.game_mode, 0x4010);
  EXPECT_EQ(c.global_958, 1);
  EXPECT_EQ(c.use_logic_table, 7);
  // One counter is passed on twice, unsigned in the context and signed as the seed.
  EXPECT_EQ(c.random_counter, 1234U);
  EXPECT_EQ(rec_.seed, 1234);
  // The level's start floats as scaled: a multiplier of 1.0 leaves 204, 208,
  // 212 and 220 and turns 216 into its reciprocal.
  EXPECT_EQ(c.level_values, (std::array<float, 5>{2.0F, 3.0F, 4.0F, 0.2F, 6.0F}));
}

// The later rows differ from the first in one condition, and that one condition is enough to turn
// the flag off. The flag needs the tower world, a tower counter of 0 and no player with progress.
TEST_F(BuildGame, TowerSaveCheckTellsWhetherThePartyIsFresh) {
  PlayerRecord veteran;
  veteran.set_i32(player_field::kPlayState, play_state::kInPlay);
  // The progress that makes a veteran sits in the class blocks, at the offset of a working profile
  // field inside them. The newcomer differs only in lacking it.
  veteran.set_i32(profile::kClassBlocks + player_field::kWorkingProfile, 1);
  PlayerRecord newcomer;
  newcomer.set_i32(player_field::kPlayState, play_state::kInPlay);
  struct Case {
    const char* name;
    std::int32_t world;
    std::int32_t tower_counter;
    PlayerRecord player;
    std::uint8_t fresh;
  };
  const std::vector<Case> cases = {
      {"fresh party in the tower", kTowerWorld, 0, newcomer, 1},
      {"experienced player", kTowerWorld, 0, veteran, 0},
      {"tower counter set", kTowerWorld, 1, newcomer, 0},
      {"outside the tower", 1, 0, newcomer, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    testkit::SyntheticLevel level;
    level.start.globals.cur_world = c.world;
    level.start.globals.tower_counter = c.tower_counter;
    // Slot 2 is used so that a check that looks at the first player alone would fail.
    level.start.players[2] = testkit::player_hex(c.player);
    auto game = setup::build_game(level.input(), recording_steps(rec));
    ASSERT_TRUE(game.has_value()) << game.error().display();
    ASSERT_TRUE(rec.context.has_value());
    EXPECT_EQ(rec.context->tower_crystals_tracked, c.fresh);
  }
}

// In the tower the check for a fresh party decodes the player records early, so a bad record is
// found before the first service runs. Outside the tower the same fault shows up much later, as in
// the next test.
TEST_F(BuildGame, ShortPlayerRecordInTheTowerEndsSetupBeforeTheWorldIsBuilt) {
  level_.start.globals.cur_world = kTowerWorld;
  level_.start.globals.demo_mode = 1;  // the crystal check decodes nothing
  level_.start.players[3] = hex_of_size(5000);
  auto game = build();
  ASSERT_FALSE(game.has_value());
  EXPECT_EQ(game.error(), SetupError{std::string("player record size")});
  EXPECT_THAT(rec_.calls, IsEmpty());
}

// Outside the tower the records are decoded after the collision world and the items are done. One
// byte too many is refused just like a record that is too short.
TEST_F(BuildGame, LongPlayerRecordEndsSetupAtThePlayerRecords) {
  level_.start.players[2] = hex_of_size(PlayerRecord::kSize + 1);
  auto game = build();
  ASSERT_FALSE(game.has_value());
  EXPECT_EQ(game.error(), SetupError{std::string("player record size")});
  EXPECT_EQ(rec_.calls.back(), "update_dyn_grid");  // the collision sync ran, the item grid not
}

// The one module failure here that does not end setup: the game is returned with a warning and
// with the default player panel.
TEST_F(BuildGame, PlayerPanelTablesFailureIsOnlyAWarning) {
  rec_.errors["read_hud_tables"] = "HUD tables missing";
  auto game = build();
  ASSERT_TRUE(game.has_value()) << game.error().display();
  EXPECT_EQ(game->step_errors, (StepErrors{{"player panel tables: HUD tables missing", 0}}));
  EXPECT_EQ(game->hud, setup::default_hud_state());
}

// ---- Errors of the modules ----

TEST_F(BuildGame, ModuleErrorsAreWrappedAsTheStepsSay) {
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> errors;
    // Chooses which of the two dynamic grid calls fails: 0 for the load-time one, 1 for the one
    // after the item setup. The same module error gives an item error in the first case and a
    // plain string in the second.
    int dyn_grid_successes;
    SetupError error;
  };
  const std::vector<Case> cases = {
      {"collision world",
       {{"build_world", "bad node"}},
       0,
       SetupError{UnsupportedCollision{"bad node"}}},
      {"world tables unchanged",
       {{"read_world_tables", "enemy_table size"}},
       0,
       SetupError{std::string("enemy_table size")}},
      {"item setup",
       {{"setup_items", "definition size"}},
       0,
       SetupError{UnsupportedItem{"definition size"}}},
      {"load-time world animation",
       {{"animate_object 0", "keys"}},
       0,
       SetupError{UnsupportedItem{"load-time DoWorldAnimation: keys"}}},
      {"load-time dynamic grid",
       {{"update_dyn_grid", "dyngrid dimensions"}},
       0,
       SetupError{UnsupportedItem{
           "load-time CreateDynobjGrid: UnsupportedCollision(\"dyngrid dimensions\")"}}},
      {"item instance unchanged",
       {{"load_item_instance 1", "definition index"}},
       0,
       SetupError{UnsupportedItem{"definition index"}}},
      {"item world objects",
       {{"process_item_wobjs", "too many item wobjs (FatalErrorC)"}},
       0,
       SetupError{
           UnsupportedItem{"load-time ProcessItemWobjs: too many item wobjs (FatalErrorC)"}}},
      {"dynamic grid after the items",
       {{"update_dyn_grid", "dyngrid dimensions"}},
       1,
       SetupError{std::string("CreateDynobjGrid: UnsupportedCollision(\"dyngrid dimensions\")")}},
      {"item collision grid",
       {{"new_item_grid", "grid extent"}},
       0,
       SetupError{UnsupportedItem{"grid extent"}}},
      {"pad tables unchanged",
       {{"load_pad_tables", "angidx size"}},
       0,
       SetupError{std::string("angidx size")}},
      {"class tables unchanged",
       {{"load_class_tables", "class table size"}},
       0,
       SetupError{std::string("class table size")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    // The script must be set before the build. recording_steps refers to this Recorder and reads
    // the errors at the time of the calls.
    rec.errors = c.errors;
    rec.dyn_grid_successes = c.dyn_grid_successes;
    // One enabled animation, one reference record and one player in the game give the case for
    // animate_object 0 a call that can fail. The other cases don't depend on them.
    rec.anims = {anim(0, true)};
    testkit::SyntheticLevel level;
    level.world.reference({});
    level.start.globals.num_in_game_players = 1;
    auto game = setup::build_game(level.input(), recording_steps(rec));
    ASSERT_FALSE(game.has_value());
    EXPECT_EQ(game.error(), c.error);
  }
}

TEST_F(BuildGame, ARefreshRequestAtLoadTimeDoesNotEndSetup) {
  rec_.anims = {anim(0, true), anim(1, true)};
  // Entry 0 asks for a refresh of node 0. The request must neither be taken for an error nor keep
  // entry 1 from running.
  rec_.refresh[0] = 0;
  level_.world.reference({});
  level_.start.globals.num_in_game_players = 1;
  auto game = build();
  ASSERT_TRUE(game.has_value()) << game.error().display();
  EXPECT_THAT(rec_.calls, ::testing::IsSupersetOf({"animate_object 0", "animate_object 1"}));
}

// The default steps are used here, with no recording services. A missing difficulty table and a
// bad index come back as plain strings, and a missing MAX_CRYSTALS symbol as a ParseError.
TEST_F(BuildGame, LevelDataErrorsReachTheCallerUnchanged) {
  testkit::SyntheticLevel no_table;
  no_table.symbols.erase("diff_mul_tab.15");
  testkit::SyntheticLevel bad_difficulty;
  // This field serves as the difficulty index, and -1 is outside the table.
  bad_difficulty.start.extra.target_cone_mode = -1;
  testkit::SyntheticLevel no_crystals;
  no_crystals.symbols.erase("MAX_CRYSTALS");

  for (const auto& [level, text] : std::vector<std::pair<testkit::SyntheticLevel, std::string>>{
           {no_table, "diff_mul_tab.15 symbol"}, {bad_difficulty, "difficulty index"}}) {
    SCOPED_TRACE(text);
    auto game = setup::build_game(level.input());
    ASSERT_FALSE(game.has_value());
    EXPECT_EQ(game.error(), SetupError{text});
  }
  // Kept out of the loop because its error is of another kind, and only the kind is checked.
  auto game = setup::build_game(no_crystals.input());
  ASSERT_FALSE(game.has_value());
  EXPECT_TRUE(std::holds_alternative<formats::ParseError>(game.error().kind));
}

TEST_F(BuildGame, NonFiniteWorldBottomIsANumericDomainError) {
  SetupInput in = level_.input();
  // The input shares a constant world, so the test changes a copy and puts that in its place.
  auto world = std::make_shared<formats::World>(*in.world);
  // The lower y bound feeds the world bottom. Infinity there must end setup with an error instead
  // of reaching the game as a height.
  world->bounds_min[1] = std::numeric_limits<float>::infinity();
  in.world = world;
  auto game = setup::build_game(std::move(in), recording_steps(rec_));
  ASSERT_FALSE(game.has_value());
  EXPECT_EQ(game.error(), SetupError{UnsupportedNumericDomain{}});
}

// ---- The world-animation hook ----

TEST_F(BuildGame, WorldAnimationHookMarksNodesAndRunsActiveAnimations) {
  rec_.objects = 3;
  // Marking goes by node, running by entry. Node 1 is disabled and gets neither. Node 7 lies
  // outside the three objects, so there is no word to mark, yet its animation runs as entry 3.
  rec_.anims = {anim(0, true), anim(1, false), anim(2, true), anim(7, true)};
  level_.world.reference({});
  level_.start.globals.num_in_game_players = 1;
  ASSERT_TRUE(build().has_value());
  EXPECT_THAT(rec_.marked, ElementsAre(setup::kWorldAnimNodeFlag, 0, setup::kWorldAnimNodeFlag));
  EXPECT_THAT(rec_.calls, ::testing::IsSupersetOf(
                              {"animate_object 0", "animate_object 2", "animate_object 3"}));
  EXPECT_THAT(rec_.calls, ::testing::Not(::testing::Contains("animate_object 1")));
}

// Marking the nodes does not depend on the pause, but running the animations does.
TEST_F(BuildGame, PausedLevelMarksNodesButRunsNoAnimation) {
  rec_.objects = 2;
  rec_.anims = {anim(1, true)};
  level_.world.reference({});
  level_.start.globals.num_in_game_players = 1;
  level_.start.globals.paused = 1;
  ASSERT_TRUE(build().has_value());
  EXPECT_THAT(rec_.marked, ElementsAre(0, setup::kWorldAnimNodeFlag));
  // rfind with position 0 finds the text only at the start of the name, so 0 means that the name
  // begins with it. The name build_world_animations is therefore not caught.
  for (const std::string& call : rec_.calls) EXPECT_NE(call.rfind("animate_object", 0), 0U);
}

// The Recorder has an animation to offer, but the builder is not asked for one. The empty set thus
// comes from the missing reference records.
TEST_F(BuildGame, WorldWithoutReferencesHasNoWorldAnimations) {
  rec_.anims = {anim(0, true)};
  level_.start.globals.num_in_game_players = 1;
  auto game = build();
  ASSERT_TRUE(game.has_value());
  EXPECT_THAT(game->collision.world_anims.entries, IsEmpty());
  EXPECT_THAT(rec_.calls, ::testing::Not(::testing::Contains("build_world_animations")));
}

// ---- What the steps are made of ----

TEST(ClassSlots, MissingEntriesTakeEntryZero) {
  struct Case {
    std::vector<std::optional<ClassData>> classes;
    std::array<std::uint8_t, 4> tags;
  };
  const std::vector<Case> cases = {
      {{class_tagged(1)}, {1, 1, 1, 1}},
      {{class_tagged(1), class_tagged(2), std::nullopt, class_tagged(4)}, {1, 2, 1, 4}},
      {{class_tagged(1), class_tagged(2)}, {1, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    const std::array<ClassData, 4> slots = setup::class_slots(c.classes);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(slots[i].raw_hex, std::vector<std::uint8_t>{c.tags[i]}) << "slot " << i;
    }
  }
}

// Two rows hold two bad records of different kinds, and the first one in player order must decide
// the error. In the last row the bad digits in slot 1 win over the wrong size in slot 2.
TEST(PlayerRecords, DecodeInOrderAndStopAtTheFirstBadRecord) {
  PlayerRecord p;
  p.set_i32(player_field::kPlayState, play_state::kInPlay);
  const std::string good = testkit::player_hex(p);
  const std::string zero = hex_of_size(PlayerRecord::kSize);

  auto ok = setup::player_records(std::vector<std::string>{zero, good, zero, good});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ((*ok)[1], p);
  EXPECT_EQ((*ok)[2], PlayerRecord{});

  struct Case {
    std::vector<std::string> players;
    std::string error;
  };
  // A wrong size and bad digits give different texts. The size is checked in both directions, one
  // byte below and one byte above.
  const std::vector<Case> cases = {
      {{good, hex_of_size(PlayerRecord::kSize - 1), "zz", good}, "player record size"},
      {{good, hex_of_size(PlayerRecord::kSize + 1), "zz", good}, "player record size"},
      {{good, "zz", hex_of_size(3), good}, "invalid digit found in string"},
  };
  for (const Case& c : cases) {
    auto r = setup::player_records(c.players);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
}

// The item logic needs a player, except in attract mode, and stops while the game is paused or
// help is shown. An override replaces the player count in both directions, so 0 turns the items
// off even with two players.
TEST(ItemsActive, FollowsPlayersTriggerDelayPauseAndHelp) {
  struct Case {
    const char* name;
    std::int32_t players;
    std::optional<std::int32_t> override_players;
    std::uint32_t mode;
    std::int32_t trig_cam_delay;
    std::int32_t paused;
    std::int32_t help;
    bool active;
  };
  // The trigger delay blocks the items in a range: 10 is still active, 11 to 99999 is not, and
  // 100000 is active again. The rows sit on both edges of that range.
  const std::vector<Case> cases = {
      {"one player", 1, {}, 0x4010, 0, 0, 0, true},
      {"no players", 0, {}, 0x4010, 0, 0, 0, false},
      {"no players in attract mode", 0, {}, 0x8008, 0, 0, 0, true},
      {"override 0 wins over two players", 2, 0, 0x4010, 0, 0, 0, false},
      {"override 1 wins over no players", 0, 1, 0x4010, 0, 0, 0, true},
      {"trigger delay 10", 1, {}, 0x4010, 10, 0, 0, true},
      {"trigger delay 11", 1, {}, 0x4010, 11, 0, 0, false},
      {"trigger delay 99999", 1, {}, 0x4010, 99'999, 0, 0, false},
      {"trigger delay 100000", 1, {}, 0x4010, 100'000, 0, 0, true},
      {"paused", 1, {}, 0x4010, 0, 1, 0, false},
      {"help shown", 1, {}, 0x4010, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    Globals g;
    g.num_in_game_players = c.players;
    g.game_mode = c.mode;
    g.trig_cam_delay = c.trig_cam_delay;
    g.paused = c.paused;
    g.help = c.help;
    EXPECT_EQ(setup::items_active(g, c.override_players), c.active) << c.name;
  }
}

// Sounds and handles are matched by position, so sound 9 gets handle 100 + 9 = 109. A null table
// gives no pairs and is not an error.
TEST(AudioPairs, PairEachSoundWithItsHandle) {
  formats::AudioTable ten;
  for (std::uint32_t i = 0; i < 10; ++i) {
    ten.sounds.push_back({"S" + std::to_string(i), i, 0.0F});
    ten.handles.push_back(100 + i);
  }
  const auto pairs = setup::audio_pairs(&ten);
  ASSERT_EQ(pairs.size(), 10U);
  EXPECT_EQ(pairs[9], (std::pair<std::string, std::int32_t>{"S9", 109}));
  EXPECT_THAT(setup::audio_pairs(nullptr), IsEmpty());
}

// 255 is the highest number accepted. At 256 the call fails and leaves the stamp as it was, which
// the last line checks.
TEST(QueryStamp, CheckNumbersAbove255AreRefused) {
  CollisionWorld world;
  ASSERT_TRUE(setup::seed_query_stamp(world, 255).has_value());
  EXPECT_EQ(world.query_stamp, 255U);
  auto r = setup::seed_query_stamp(world, 256);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), SetupError{std::string("check_num 256 above 255")});
  EXPECT_EQ(world.query_stamp, 255U);
}

formats::World parse_world(const testkit::WorldBuilder& builder) {
  const std::vector<std::uint8_t> bytes = builder.build();
  auto w = formats::world::parse(bytes);
  EXPECT_TRUE(w.has_value());
  return *w;
}

// A transmitter counts if its kind is 7 and its number 0. Of the four below, the first has number
// 1 and the second kind 6, so the third is taken, and the fourth comes too late. With no match the
// default locator is returned.
TEST(PlayerStartLocator, FirstKindSevenTransmitterWithNumberZero) {
  testkit::WorldBuilder none;
  none.transmitter({.kind = 5, .first_vector = {1.0F, 1.0F, 1.0F}});
  EXPECT_EQ(setup::player_start_locator(parse_world(none)), PlayerStartLocator{});

  testkit::WorldBuilder several;
  several.transmitter({.kind = 7, .number = 1, .first_vector = {1.0F, 1.0F, 1.0F}})
      .transmitter({.kind = 6, .first_vector = {2.0F, 2.0F, 2.0F}})
      .transmitter({.kind = 7, .first_vector = {3.0F, 4.0F, 5.0F}, .second_vector = {9, 0.25F, 9}})
      .transmitter({.kind = 7, .first_vector = {6.0F, 6.0F, 6.0F}});
  // The angle is the middle component of the second vector, 0.25. The two nines around it must not
  // be picked up.
  EXPECT_EQ(setup::player_start_locator(parse_world(several)),
            (PlayerStartLocator{{3.0F, 4.0F, 5.0F}, 0.25F}));
}

// The first word of a reference record is the node, read as a signed 16-bit number, so 0xFFFF
// becomes -1.
TEST(WorldAnimTable, ReferenceRecordsGiveTheWorldAnimations) {
  testkit::WorldBuilder builder;
  builder.reference({.words = {0xFFFF, 12, 0x0017}, .key_offset = 64})
      .reference({.words = {3, 1, 0}, .key_offset = 8});
  const formats::World world = parse_world(builder);
  const WorldAnimTable table = setup::world_anim_table(world);
  // The start of the key data is kept apart from the records, whose key offsets stay as stored: 64
  // and 8, without the base added.
  EXPECT_EQ(table.key_base_offset, world.references->offsets[3]);
  EXPECT_EQ(table.delta_offsets[2], world.references->offsets[2]);
  ASSERT_EQ(table.records.size(), 2U);
  EXPECT_EQ(table.records[0].node, -1);
  EXPECT_EQ(table.records[0].key_offset, 64U);
  EXPECT_EQ(table.records[1].node, 3);
  EXPECT_EQ(table.records[1].key_offset, 8U);

  // A world without reference records gives an empty table and not an error.
  EXPECT_THAT(setup::world_anim_table(parse_world(testkit::WorldBuilder())).records, IsEmpty());
}

TEST(ItemLevelData, DefinitionsNodesAndPlacementsOfTheWorld) {
  testkit::SyntheticLevel level;
  const SetupInput in = level.input();
  const ItemLevelData data = setup::item_level_data(*in.world);
  ASSERT_EQ(data.definitions.size(), 1U);
  EXPECT_EQ(data.definitions[0].size(), formats::kItemDefSize);
  ASSERT_EQ(data.objects.size(), 3U);
  // The nodes are linked by index. link_b leads to the first child and link_a to the next sibling,
  // with -1 at the end of the chain: the root leads to 1, 1 to 2, and 2 ends it.
  EXPECT_EQ(data.objects[0].link_b, 1);  // root -> first child
  EXPECT_EQ(data.objects[1].link_a, 2);  // door -> next sibling
  EXPECT_EQ(data.objects[2].link_a, -1);
  ASSERT_EQ(data.placements.size(), 1U);
  EXPECT_EQ(data.placements[0].position, (Vec3{2.0F, 0.0F, 2.0F}));
  EXPECT_EQ(data.placements[0].definition, 0);
  EXPECT_EQ(data.placements[0].record.size(), formats::kWorldItemInstanceSize);
}

// The lists run parallel to the nodes, so one index serves them all. The word lists start at zero.
TEST(WorldNodeLists, NamesAndZeroedEntriesPerNode) {
  testkit::SyntheticLevel level;
  const WorldNodeLists lists = setup::world_node_lists(*level.input().world);
  EXPECT_THAT(lists.names, ElementsAre("root", "door", "lift"));
  EXPECT_THAT(lists.words_a, ElementsAre(0, 0, 0));
  EXPECT_THAT(lists.words_b, ElementsAre(0, 0, 0));
  EXPECT_EQ(lists.pairs.size(), 3U);
}

// read returns a value clamped to 0 to 255, so 300 reads as 255 and -5 as 0. An id that was not
// set reads as 0.
TEST(ItemCollector, ReadsAppendsAndSetsClamped) {
  ItemCollector c;
  EXPECT_EQ(c.read(9), 0);
  c.append_0(9, -3);
  c.append_1(9, 4);
  c.set(9, 300);
  c.set(8, -5);
  EXPECT_EQ(c.read(9), 255);
  EXPECT_EQ(c.read(8), 0);
  // The log keeps the values as given, before clamping, in call order. The middle number tells the
  // calls apart: 0 and 1 for the two appends, 2 for set.
  EXPECT_THAT(c.entries,
              ElementsAre(ItemCollector::Entry{9, 0, -3}, ItemCollector::Entry{9, 1, 4},
                          ItemCollector::Entry{9, 2, 300}, ItemCollector::Entry{8, 2, -5}));
}

}  // namespace
}  // namespace zef::core
