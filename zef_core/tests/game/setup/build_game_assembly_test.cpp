// The assembly of the Game and the closing steps of level setup, and a first
// tick on the result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "build_game_helpers.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/testkit/synthetic_level.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test::build_error;
using test::build_ok;

// Sets just the play state and the quest-item word; the other fields keep the record's defaults. A
// level start takes players as hex text, so the result goes through testkit::player_hex first.
PlayerRecord player_in_state(std::int32_t state, std::int32_t quest_word = 0) {
  PlayerRecord p;
  p.set_i32(player_field::kPlayState, state);
  p.set_i32(player_field::kQuestItem, quest_word);
  return p;
}

// A world with only `count` transmitters of kind 5, at x = 0, 1, 2, ...
testkit::SyntheticLevel level_with_milestones(std::size_t count) {
  testkit::SyntheticLevel level;
  // A fresh builder drops the synthetic world's own transmitters, among them its milestone.
  // Otherwise the counts would be off by one and the tests at the 128 limit would fail. The y of 7
  // serves as the fallback height when no floor is found.
  level.world = testkit::WorldBuilder();
  level.world.node({.name = "root"});
  for (std::size_t i = 0; i < count; ++i) {
    level.world.transmitter({.kind = 5, .first_vector = {static_cast<float>(i), 7.0F, 1.0F}});
  }
  return level;
}

// An item setup that does what the module does, then edits the state it made.
using ItemSetupFn = decltype(SetupSteps::setup_items);
// The edit is moved into the returned closure, so it outlives this call, but whatever the edit
// itself holds by reference must live until build_game returns. It runs on the state before setup
// continues, which lets a test plant data for the closing steps.
ItemSetupFn item_setup_then(std::function<void(ItemState&)> edit) {
  return [edit = std::move(edit)](const ItemLevelData& data, CollisionWorld& world,
                                  WorldTables tables, ItemSetupContext context, std::int32_t seed,
                                  const ItemSetupHook& first, const ItemSetupHook& second) {
    auto state =
        items::setup_items(data, world, std::move(tables), std::move(context), seed, first, second);
    // A failed setup has no state to edit and its error is handed on unchanged.
    if (state) edit(*state);
    return state;
  };
}

// ---- The whole level ----

TEST(AssembledGame, TheSyntheticLevelGivesACompleteGameThatTicks) {
  // The start values are deliberately unlike the expected results, which shows what setup carries
  // over and what it replaces: time 12.5 becomes the stage start time, while the rune timer of 7
  // is overwritten with 300.
  testkit::SyntheticLevel level;
  level.start.globals.time = 12.5F;
  level.start.globals.rune_disp_timer = 7;
  level.start.extra.start_enemyinfo = 3;
  level.start.extra.randpottype = 2;
  level.start.camera.newcam_mode = 9;
  level.start.camera.distance = 40.0F;
  // The edits to the level start come before this call, since it gathers them into the setup input
  // that build_game consumes.
  SetupInput in = level.input();
  in.config_map = ConfigMap{{"fps", "30"}};
  auto built = setup::build_game(std::move(in));
  // Reading the game out of a failed result would be undefined, so the test stops here and prints
  // the setup error.
  ASSERT_TRUE(built.has_value()) << built.error().display();
  Game& game = *built;

  EXPECT_THAT(game.step_errors, IsEmpty());
  EXPECT_EQ(game.level_count, 1U);
  EXPECT_EQ(game.stage_start_time, 12.5F);
  EXPECT_EQ(game.extra.randpottype, 2);
  // The 3 from the start data does not come through as it was; the game holds 1.
  EXPECT_EQ(game.start_enemyinfo, 1);
  EXPECT_EQ(game.prev_enemy_shrink, 1.0F);
  EXPECT_EQ(game.next_world_code, -1);
  EXPECT_EQ(game.config_map, (ConfigMap{{"fps", "30"}}));
  EXPECT_EQ(game.globals.rune_disp_timer, 300);
  EXPECT_EQ(game.globals.num_enemies, 12);  // the camera entry's count
  EXPECT_EQ(game.player_start,
            (PlayerStartLocator{testkit::kSyntheticStartPosition, testkit::kSyntheticStartYaw}));
  EXPECT_EQ(game.player_start_position, testkit::kSyntheticStartPosition);
  EXPECT_EQ(game.enemies.boss.position, testkit::kSyntheticBossLocator);
  // This is the synthetic world's one milestone, already placed at its final height.
  EXPECT_THAT(game.milestones, ElementsAre(Vec3{-20.0F, 3.5F, 8.0F}));
  EXPECT_THAT(game.lookouts, ElementsAre(Lookout{{-5.0F, 0.0F, 5.0F}, {}, 3, 0},
                                         Lookout{{5.0F, 0.0F, -5.0F}, {}, 4, 1}));
  EXPECT_THAT(game.collision.nodes.names, ElementsAre("root", "door", "lift"));
  ASSERT_TRUE(game.camera.start_pose.has_value());
  EXPECT_EQ(*game.camera.start_pose, level.start.camera);
  EXPECT_EQ(game.camera.newcam_mode, 9);
  // The table is filled up to its fixed size however few transmitters the level has.
  EXPECT_EQ(game.globals.transmitter_table.size(), kTransmitterTableSize);

  // Per-enemy side tables, one entry per enemy record: no shadow, fully
  // opaque, no fade, no skin effect, no animation.
  ASSERT_EQ(game.enemies.records.size(), kEnemyRecords);
  ASSERT_EQ(game.enemies.shadows.size(), kEnemyRecords);
  EXPECT_EQ(game.enemies.shadows[0].i32_at(0), kNoShadow);
  EXPECT_EQ(game.enemies.alpha, std::vector<std::int32_t>(kEnemyRecords, kOpaque));
  EXPECT_EQ(game.enemies.fade, std::vector<EnemyFadeRecord>(kEnemyRecords));
  EXPECT_EQ(game.enemies.skins, std::vector<SkinDrawEntry>(kEnemyRecords));
  EXPECT_EQ(game.enemies.local.size(), kEnemyRecords);
  EXPECT_EQ(game.enemies.ground.size(), kEnemyRecords);
  EXPECT_EQ(game.enemy_anims.size(), kEnemyRecords);
  EXPECT_EQ(game.player_state.pad_block, pad::new_pad_block());
  EXPECT_EQ(game.effects.records.size(), kEffectSlots);
  EXPECT_EQ(game.items.instance_lists.size(), game.items.instances.size());

  // The music starts at its target volume.
  EXPECT_EQ(game.music_volume, testkit::kSyntheticMusicVolume);
  EXPECT_EQ(game.music_enabled, 1);
  EXPECT_EQ(game.music_started, 1);

  // The client's level start aims the camera before the first tick.
  ASSERT_EQ(camera::init_level_camera(game), std::nullopt);
  // The player step is replaced by one that does nothing and succeeds, so the tick exercises the
  // rest of the frame.
  const PlayersCallback players = [](Game&) -> StepError { return std::nullopt; };
  const std::vector<ProfileEntry>& profile = mod::do_frame(game, nullptr, players);
  EXPECT_EQ(profile.size(), 11U);
  // do_frame returns just its profile entries. Failures inside the tick are collected in
  // step_errors, so the list is checked again after the frame.
  EXPECT_THAT(game.step_errors, IsEmpty());
}

// Row 24 is the last one accepted and 25 the first refused. -1 passes too and is kept as it is, so
// the check must not treat a negative index as out of range.
TEST(AssembledGame, ABossSlotPastTheEnemyTableIsRefused) {
  struct Case {
    std::int32_t boss_index;
    const char* error;  // nullptr: setup passes
  };
  const std::vector<Case> cases = {
      {-1, nullptr},
      {24, nullptr},
      {25, "boss_index 25 past the enemy table"},
      {1000, "boss_index 1000 past the enemy table"},
  };
  for (const Case& c : cases) {
    testkit::SyntheticLevel level;
    level.start.globals.boss_index = c.boss_index;
    if (c.error == nullptr) {
      const Game game = build_ok(level);
      EXPECT_EQ(game.globals.boss_index, c.boss_index);
    } else {
      EXPECT_EQ(build_error(level).display(), c.error);
    }
  }
}

// Accepted values are the four player rows, 0 to 3, and -1. The first value past the rows fails
// setup instead of being clamped.
TEST(AssembledGame, ATagHolderPastThePlayersIsRefused) {
  struct Case {
    std::int32_t it;
    const char* error;  // nullptr: setup passes
  };
  const std::vector<Case> cases = {
      {-1, nullptr},
      {3, nullptr},
      {4, "it 4 is not a player row"},
  };
  for (const Case& c : cases) {
    testkit::SyntheticLevel level;
    level.start.globals.it = c.it;
    if (c.error == nullptr) {
      EXPECT_EQ(build_ok(level).globals.it, c.it);
    } else {
      EXPECT_EQ(build_error(level).display(), c.error);
    }
  }
}

// ---- Closing steps ----

TEST(ClosingSteps, TheEnemyCountComesFromTheCameraEntryElseTheLevelRecord) {
  testkit::SyntheticLevel level;
  // This level data has no camera entries, which forces the count to come from the level record at
  // first.
  level.level_data = testkit::WdataBuilder().level({});
  SetupInput in = level.input();
  // A separate copy, so cameras can be added and the camera index changed between the calls.
  formats::WorldData data = *in.level_data;
  ByteRecord record(formats::kLevelRecordSize);
  // The count is a signed 16-bit value at byte 142; a negative number shows that the sign
  // survives.
  record.set_i16(142, -3);
  EXPECT_EQ(setup::level_enemy_count(data, data.levels[0], record), -3);

  formats::CameraEntry camera;
  // Bytes 52 and 53 hold the count with the low byte first: 0xFE, 0xFF reads as 0xFFFE, which is
  // -2 as a signed 16-bit value. It now wins over the record's -3.
  camera.raw[52] = 0xFE;
  camera.raw[53] = 0xFF;
  data.cameras.push_back(camera);
  EXPECT_EQ(setup::level_enemy_count(data, data.levels[0], record), -2);
  // Index 1 is past the single camera entry, so the count falls back to the level record rather
  // than reading outside the list.
  data.levels[0].camera_index = 1;
  EXPECT_EQ(setup::level_enemy_count(data, data.levels[0], record), -3);
}

// The level's transmitters overwrite the table from index 0 and older entries stay wherever they
// are not covered. Here a and b replace old0 and the empty entry, and old2 keeps index 2.
TEST(ClosingSteps, TheTransmitterTablePutsTheLevelsTransmittersFirst) {
  const Transmitter a{.flag = 1, .id = 11};
  const Transmitter b{.flag = 2, .id = 22};
  const Transmitter old0{.flag = 7, .id = 70};
  const Transmitter old2{.flag = 7, .id = 72};
  SetupSteps steps;
  steps.add_transmitters = [&](const formats::World&, std::int32_t) {
    return std::expected<AddTransmitter, std::string>(AddTransmitter{.transmitters = {a, b}});
  };
  // Hands the transmitters straight through to the camera state, so the test controls what the
  // merge step receives.
  steps.new_camera = [](const CamConsts&, AddTransmitter t, const LevelCamera&, const Vec3&,
                        const Vec3&) {
    CameraState state;
    state.transmitters = std::move(t.transmitters);
    return std::expected<CameraState, std::string>(std::move(state));
  };

  for (const bool with_camera : {true, false}) {
    SCOPED_TRACE(with_camera ? "with a camera" : "without a camera");
    testkit::SyntheticLevel level;
    // Level data without a camera entry takes the other path through setup, which must end with
    // the same table.
    if (!with_camera) level.level_data = testkit::WdataBuilder().level({});
    level.start.globals.transmitter_table = {old0, Transmitter{}, old2};
    const Game game = build_ok(level, steps);
    const std::vector<Transmitter>& table = game.globals.transmitter_table;
    ASSERT_EQ(table.size(), kTransmitterTableSize);
    EXPECT_EQ(table[0], a);
    EXPECT_EQ(table[1], b);
    EXPECT_EQ(table[2], old2);
    EXPECT_EQ(table[3], Transmitter{});
    if (with_camera) {
      // The camera state keeps the part of the table behind its own transmitters. With two in
      // front, the rest starts at old index 2, hence old2 comes first.
      ASSERT_EQ(game.camera.state->table_rest.size(), kTransmitterTableSize - 2);
      EXPECT_EQ(game.camera.state->table_rest[0], old2);
    }
  }
}

// A step that fails ends the build, and its text comes back behind a prefix naming the step. Each
// case replaces one step with a failing one, so a reported error can be traced to its source by
// that prefix.
TEST(ClosingSteps, ModuleErrorsCarryTheirContextPrefix) {
  struct Case {
    const char* name;
    std::int32_t world;
    std::function<void(SetupSteps&)> fail;
    std::string error;
  };
  // Makes a failing step from a text. The closure stores just the pointer, which is fine for the
  // string literals used here.
  const auto failing = [](const char* text) {
    return [text](Game&) -> StepError { return std::string(text); };
  };
  const std::vector<Case> cases = {
      {"lightning", 1, [&](SetupSteps& s) { s.find_lightning_objects = failing("bolt"); },
       "lightning: bolt"},
      {"critter types", 1, [&](SetupSteps& s) { s.link_critter_types = failing("tree link"); },
       "critter types: tree link"},
      {"boss locator", 1,
       [](SetupSteps& s) {
         s.rotation_matrix = [](float, float, float) -> std::expected<Mat4, std::string> {
           return std::unexpected("angle");
         };
       },
       "boss locator: angle"},
      {"add boss", 1,
       [](SetupSteps& s) {
         s.add_boss = [](Game&, const Mat4&) -> StepError { return "spawn row"; };
       },
       "AddBoss: spawn row"},
      {"item reset", 1,
       [](SetupSteps& s) {
         s.reset_item_state = [](Game&, std::size_t) -> StepError { return "geometry"; };
       },
       "SetItemGeo: geometry"},
      {"enemy pickups", 1, [&](SetupSteps& s) { s.setup_enemy_pickup_items = failing("no slot"); },
       "DoEnemyPickupItems: no slot"},
      {"tower", kTowerWorld, [&](SetupSteps& s) { s.setup_tower = failing("hub state"); },
       "EnterTower: hub state"},
      {"wave timer", 1, [&](SetupSteps& s) { s.init_wave_timer = failing("waves"); },
       "init_wave_timer: waves"},
      {"tower wizard", kTowerWorld,
       [](SetupSteps& s) {
         s.init_tower_wizard = [](Game&, std::vector<SequenceWord>,
                                  std::optional<std::vector<SequenceWord>>) -> StepError {
           return "pose";
         };
       },
       "DuruziInit: pose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::SyntheticLevel level;
    level.start.globals.cur_world = c.world;
    SetupSteps steps;
    // reset_item_state is called per item instance, so without at least one instance the "item
    // reset" case would never reach its failing step.
    steps.setup_items = item_setup_then([](ItemState& s) { s.instances.resize(1); });
    c.fail(steps);
    SetupInput in = level.input();
    // The tower wizard step is skipped when this tree is absent, so it is supplied for the case
    // that makes that step fail. In other worlds it has no effect.
    in.tree_words["GWIZ"] = {SequenceWord{}};
    auto game = setup::build_game(std::move(in), steps);
    ASSERT_FALSE(game.has_value());
    EXPECT_EQ(game.error(), SetupError{c.error});
  }
}

// GWIZ decides whether the wizard starts at all, and WIZARD is optional: without it the step still
// runs but gets an empty optional. Outside the tower neither tree matters.
TEST(ClosingSteps, TheTowerWizardStartsOnlyInTheTowerWithItsTree) {
  struct Case {
    const char* name;
    std::int32_t world;
    bool gwiz;
    bool wizard;
    int calls;
  };
  const std::vector<Case> cases = {
      {"tower with both trees", kTowerWorld, true, true, 1},
      {"tower without WIZARD", kTowerWorld, true, false, 1},
      {"tower without GWIZ", kTowerWorld, false, true, 0},
      {"other world", 4, true, true, 0},
  };
  // The words are all default values, so the two lists differ by length alone, 2 against 3. That
  // is enough to notice if they were swapped.
  const std::vector<SequenceWord> gwiz_words(2);
  const std::vector<SequenceWord> wizard_words(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::SyntheticLevel level;
    level.start.globals.cur_world = c.world;
    int calls = 0;
    SetupSteps steps;
    // Checks the arguments and then calls the real function, so the channel checks after the build
    // see its actual effect.
    steps.init_tower_wizard = [&](Game& g, std::vector<SequenceWord> gwiz,
                                  std::optional<std::vector<SequenceWord>> wizard) {
      ++calls;
      EXPECT_EQ(gwiz, gwiz_words);
      EXPECT_EQ(wizard.has_value(), c.wizard);
      if (wizard) {
        EXPECT_EQ(*wizard, wizard_words);
      }
      return setup::init_tower_wizard(g, std::move(gwiz), std::move(wizard));
    };
    SetupInput in = level.input();
    if (c.gwiz) in.tree_words["GWIZ"] = gwiz_words;
    if (c.wizard) in.tree_words["WIZARD"] = wizard_words;
    auto game = setup::build_game(std::move(in), steps);
    ASSERT_TRUE(game.has_value()) << game.error().display();
    EXPECT_EQ(calls, c.calls);
    // The hub's channels get their sequence lists only from this step.
    const TowerState& t = game->tower;
    // The idle channel takes the GWIZ words and the message channel the WIZARD words. Where the
    // step did not run, both must still be empty.
    EXPECT_EQ(t.idle_channel.sequences, c.calls == 1 ? std::optional(gwiz_words) : std::nullopt);
    EXPECT_EQ(t.message_channel.sequences,
              c.calls == 1 && c.wizard ? std::optional(wizard_words) : std::nullopt);
  }
}

TEST(ClosingSteps, BossLocatorsAddTheBossUnlessInPlayerSelect) {
  std::vector<Mat4> locators;
  SetupSteps steps;
  // Puts the three angles on the diagonal in place of a real rotation, so the expected matrices
  // can be read directly: elements 0, 5 and 10 are the angles passed in. Setup then writes the
  // position into elements 12 to 14.
  steps.rotation_matrix = [](float pitch, float yaw, float roll) {
    Mat4 m{};
    m[0] = pitch;
    m[5] = yaw;
    m[10] = roll;
    m[15] = 1.0F;
    return std::expected<Mat4, std::string>(m);
  };
  steps.add_boss = [&locators](Game&, const Mat4& m) -> StepError {
    locators.push_back(m);
    return std::nullopt;
  };
  testkit::SyntheticLevel level;
  // Adds a second boss locator to the one the synthetic level already has. Both lead to a call, in
  // transmitter order, and the second vector supplies the angles.
  level.world.transmitter(
      {.kind = 6, .first_vector = {1.0F, 2.0F, 3.0F}, .second_vector = {0.1F, 0.2F, 0.3F}});
  build_ok(level, steps);
  const Vec3 first = testkit::kSyntheticBossLocator;
  EXPECT_THAT(locators,
              ElementsAre(Mat4{0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, first[0], first[1], first[2], 1},
                          Mat4{0.1F, 0, 0, 0, 0, 0.2F, 0, 0, 0, 0, 0.3F, 0, 1, 2, 3, 1}));

  // The replaced step appends to this list, so the calls of the first build must be removed before
  // the second one is judged.
  locators.clear();
  level.start.globals.game_mode = game_mode::kPlayerSelect;
  build_ok(level, steps);
  EXPECT_THAT(locators, IsEmpty());
}

// Boss types 43 and -1 leave the players' words alone and set the quest state to 0. Otherwise the
// words of players in states 1, 3 and 5 are cleared, and the first of them with the level bits
// gets 1, which also makes the quest state 1. In "first with bits wins" players 1 and 2 both have
// the bits, yet only player 1 gets the item.
TEST(ClosingSteps, QuestItemsGoToTheFirstPlayerInPlayWithTheLevelBits) {
  struct Case {
    const char* name;
    std::int32_t boss_type;
    std::array<std::int32_t, 4> states;
    std::array<bool, 4> bits;
    std::array<std::int32_t, 4> words;  // quest-item words after setup
    std::uint32_t quest_state;
  };
  // Every player starts with the quest-item word 77.
  const std::vector<Case> cases = {
      {"boss type 43", 43, {1, 1, 1, 1}, {true, true, true, true}, {77, 77, 77, 77}, 0},
      {"no boss", -1, {1, 1, 1, 1}, {true, true, true, true}, {77, 77, 77, 77}, 0},
      {"first with bits wins", 0, {1, 1, 1, 1}, {false, true, true, false}, {0, 1, 0, 0}, 1},
      {"states 3 and 5 take part", 42, {3, 0, 5, 2}, {true, true, true, true}, {1, 77, 0, 77}, 1},
      {"nobody has them", 7, {1, 1, 0, 4}, {false, false, true, true}, {0, 0, 77, 77}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::SyntheticLevel level;
    // 0x103 & 0xFF is 3, the world number the bits callback expects.
    level.start.globals.cur_world = 0x103;  // the low byte is asked for
    // A leftover value that none of the cases expects, so the check at the end proves that setup
    // writes the state even when nobody gets an item.
    level.start.globals.quest_item_state = 5;
    level.level_data = testkit::WdataBuilder().level({.boss_type = c.boss_type});
    for (std::size_t i = 0; i < 4; ++i) {
      level.start.players[i] = testkit::player_hex(player_in_state(c.states[i], 77));
    }
    SetupSteps steps;
    steps.player_level_bits = [&c](const Game&, std::size_t row, std::uint32_t world) {
      EXPECT_EQ(world, 3U);
      return c.bits[row];
    };
    const Game game = build_ok(level, steps);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(game.players[i].i32_at(player_field::kQuestItem), c.words[i]) << "player " << i;
    }
    EXPECT_EQ(game.globals.quest_item_state, c.quest_state);
  }
}

TEST(ClosingSteps, MilestonesStandHalfAUnitAboveTheFloor) {
  SetupSteps steps;
  // Finds a floor at height 2 for the milestone at x = 0, giving 2.5. For the other it reports no
  // hit and returns the default height, which is the transmitter's own y of 7, so the half unit is
  // added there as well: 7.5.
  steps.floor_below = [](CollisionWorld&, float default_height, float size, const Vec3& p,
                         std::uint32_t) -> std::expected<FloorHit, std::string> {
    EXPECT_EQ(size, 0.2F);
    FloorHit hit;
    hit.height = p[0] == 0.0F ? 2.0F : default_height;  // a floor under the first only
    hit.kind = p[0] == 0.0F ? FloorHit::kStatic : FloorHit::kNoHit;
    return hit;
  };
  const Game game = build_ok(level_with_milestones(2), steps);
  EXPECT_THAT(game.milestones, ElementsAre(Vec3{0.0F, 2.5F, 1.0F}, Vec3{1.0F, 7.5F, 1.0F}));
}

// 128, or 0x80, still fits. One more makes the whole setup fail; the list is not cut short.
TEST(ClosingSteps, AtMost128Milestones) {
  EXPECT_EQ(build_ok(level_with_milestones(128)).milestones.size(), 128U);
  EXPECT_EQ(build_error(level_with_milestones(129)),
            SetupError{std::string("more than 0x80 milestones (FatalErrorC)")});
}

// Two different failures: an error reported by the floor search, and a search that succeeds with
// an unusable height. They map to separate error types.
TEST(ClosingSteps, MilestoneFloorFailures) {
  SetupSteps collision_error;
  collision_error.floor_below = [](CollisionWorld&, float, float, const Vec3&,
                                   std::uint32_t) -> std::expected<FloorHit, std::string> {
    return std::unexpected("sweep");
  };
  EXPECT_EQ(build_error(level_with_milestones(1), collision_error),
            SetupError{UnsupportedCollision{"sweep"}});

  SetupSteps infinite_floor;
  infinite_floor.floor_below = [](CollisionWorld&, float, float, const Vec3&,
                                  std::uint32_t) -> std::expected<FloorHit, std::string> {
    FloorHit hit;
    // The step itself reports success, so setup has to notice the infinite height on its own
    // before storing the milestone.
    hit.height = std::numeric_limits<float>::infinity();
    return hit;
  };
  EXPECT_EQ(build_error(level_with_milestones(1), infinite_floor),
            SetupError{UnsupportedNumericDomain{}});
}

// In world 12 the rune timer keeps its 7, while the other two worlds get 300. The welcome flag is
// cleared in the rows outside demo mode and keeps its 5 in demo mode. An item byte of 0 goes with
// a front-end level of -1 and the nonzero bytes with 0.
TEST(ClosingSteps, RuneTimerWelcomeFlagAndFrontEndByte) {
  struct Case {
    std::int32_t world;
    std::int32_t demo_mode;
    std::uint8_t item_byte;
    std::int32_t rune_timer;
    std::int32_t welcome;
    float front_end_level;
  };
  const std::vector<Case> cases = {
      {12, 0, 0, 7, 0, -1.0F},
      {1, 0, 1, 300, 0, 0.0F},
      {13, 1, 2, 300, 5, 0.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    testkit::SyntheticLevel level;
    level.start.globals.cur_world = c.world;
    level.start.globals.demo_mode = c.demo_mode;
    level.start.globals.rune_disp_timer = 7;
    level.start.globals.welcome_flag = 5;
    SetupSteps steps;
    // The byte is planted in the item state, and setup is expected to copy it to the front end.
    steps.setup_items = item_setup_then([&c](ItemState& s) { s.front_end_byte = c.item_byte; });
    const Game game = build_ok(level, steps);
    EXPECT_EQ(game.globals.rune_disp_timer, c.rune_timer);
    EXPECT_EQ(game.globals.welcome_flag, c.welcome);
    EXPECT_EQ(game.front_end.item_byte, c.item_byte);
    EXPECT_EQ(game.front_end.item_level, c.front_end_level);
  }
}

TEST(ClosingSteps, PendingIdsHideItemsAndFinishWorldAnimations) {
  testkit::SyntheticLevel level;
  level.world.reference({});
  SetupSteps steps;
  steps.build_world_animations = [](SharedBytes data, const WorldAnimTable&) {
    WorldAnimSet set;
    set.data = std::move(data);
    // Writing out std::pair for the first element fixes the list's type for the braced ones after
    // it. Node 4 appears three times, first disabled and then twice enabled, so the search has
    // both an entry to skip and a duplicate to leave alone.
    for (const auto& [node, enabled] : {std::pair{4U, false}, {4U, true}, {4U, true}, {9U, true}}) {
      WorldAnim a;
      a.node = node;
      a.enabled = enabled;
      a.frame_count = 30;
      set.entries.push_back(a);
    }
    return set;
  };
  steps.setup_items = item_setup_then([](ItemState& s) {
    // Id 6 is listed twice and id 2 already has a fade value of 17. Both end at 255: the duplicate
    // is harmless in a map, and the old value is overwritten.
    s.pending_fade_ids = {6, 2, 6};
    // No animation belongs to node 5, and such an id is passed over without an error.
    s.pending_anim_ids = {4, 5};
    s.fade_map[2] = 17;
  });
  const Game game = build_ok(level, steps);
  EXPECT_EQ(game.items.fade_map,
            (std::unordered_map<std::uint64_t, std::uint8_t>{{2, 255}, {6, 255}}));
  EXPECT_THAT(game.items.pending_fade_ids, IsEmpty());
  EXPECT_THAT(game.items.pending_anim_ids, IsEmpty());
  const std::vector<WorldAnim>& anims = game.collision.world_anims.entries;
  EXPECT_EQ(anims[0].frame, 0.0F);   // not active
  // Finishing means standing on the last frame, so 30 frames give 30 - 1 = 29.
  EXPECT_EQ(anims[1].frame, 29.0F);  // the first active entry of node 4
  EXPECT_EQ(anims[2].frame, 0.0F);
  EXPECT_EQ(anims[3].frame, 0.0F);
}

TEST(ClosingSteps, ActiveWorldAnimationsMarkTheirNodesInTheAssembledItemState) {
  testkit::SyntheticLevel level;
  level.world.reference({});
  SetupSteps steps;
  steps.build_world_animations = [](SharedBytes data, const WorldAnimTable&) {
    WorldAnimSet set;
    set.data = std::move(data);
    // The three cases in turn: node 1 is active and gets its mark, node 3 is disabled and must
    // stay unmarked, and node 9 is active but lies past the four object words, so it has to be
    // skipped rather than written outside the vector.
    for (const auto& [node, enabled] : {std::pair{1U, true}, {3U, false}, {9U, true}}) {
      WorldAnim a;
      a.node = node;
      a.enabled = enabled;
      set.entries.push_back(a);
    }
    return set;
  };
  // The item setup leaves object words without the load-time marks.
  steps.setup_items = item_setup_then([](ItemState& s) { s.object_words.assign(4, 0x10); });
  const Game game = build_ok(level, steps);
  // The flag is combined with the word by OR, so the 0x10 that was already there is kept.
  EXPECT_THAT(game.items.object_words,
              ElementsAre(0x10, 0x10 | setup::kWorldAnimNodeFlag, 0x10, 0x10));
}

TEST(ClosingSteps, EnemyTypeNamesAndMissileModelsComeFromTheEnemyTable) {
  // Record 0 of the enemy table: type 3, the item name "ENEMY0" at byte 4 and
  // the model name "ORC" at byte 20.
  testkit::SyntheticLevel level;
  // A reference into the level's symbols, so the writes below change the level itself and must be
  // done before input() is called.
  std::vector<std::uint8_t>& table = level.symbols.at("enemy_table");
  // Stops the test if the table is not 44 records of 36 bytes, as the raw writes below depend on
  // that size.
  ASSERT_EQ(table.size(), 44U * 36U);
  table[0] = 3;
  // Copies three characters without a terminator; the name's end relies on the bytes already in
  // the table.
  std::memcpy(table.data() + 20, "ORC", 3);
  SetupInput in = level.input();
  // "BOLT" is the second enemy missile name of the synthetic executable.
  for (const char* tree : {"ORC_BOLT", "ORC1", "ENEMY0_BOLT"}) {
    // A missile model must be named after the model, an underscore and a missile name, under the
    // enemy's type. ORC_BOLT fits, ORC1 has no missile name, and ENEMY0_BOLT uses the item name
    // instead of the model name.
    in.enemy_models.tree_index.emplace(TreeKey{3, tree}, 0);
  }
  auto game = setup::build_game(std::move(in), {});
  ASSERT_TRUE(game.has_value()) << game.error().display();
  ASSERT_FALSE(game->enemies.type_names.empty());
  EXPECT_EQ(game->enemies.type_names.front(), (std::pair<std::int32_t, std::string>{3, "ORC"}));
  EXPECT_THAT(game->enemies.missile_models,
              ElementsAre(std::pair<std::int32_t, std::string>{3, "ORC_BOLT"}));
}

// Each step is replaced by one that just notes its name, so the test fixes the calling order
// without depending on what the steps do. A change to the order in setup must be made here too.
TEST(ClosingSteps, TheModulesRunInTheirOrder) {
  std::vector<std::string> calls;
  // The inner closure refers to the shared list and copies the name, so it stays valid after this
  // helper returns.
  const auto note = [&calls](const char* name) {
    return [&calls, name](Game&) -> StepError {
      calls.emplace_back(name);
      return std::nullopt;
    };
  };
  const auto note_void = [&calls](const char* name) {
    return [&calls, name](Game&) { calls.emplace_back(name); };
  };
  SetupSteps steps;
  steps.finish_item_wobjs = [&calls](ItemCollector, Game&) { calls.emplace_back("finish"); };
  steps.resolve_elevator_sounds = note_void("elevators");
  steps.find_lightning_objects = note("lightning");
  steps.find_fx_headers = note_void("fx headers");
  steps.link_critter_types = note("critter types");
  steps.add_boss = [&calls](Game&, const Mat4&) -> StepError {
    calls.emplace_back("boss");
    return std::nullopt;
  };
  steps.reset_item_state = [&calls](Game&, std::size_t i) -> StepError {
    calls.push_back("reset " + std::to_string(i));
    return std::nullopt;
  };
  steps.setup_enemy_pickup_items = note("pickups");
  steps.link_trigger_cameras = note_void("trigger cameras");
  steps.setup_tower = note("tower");
  steps.init_wave_timer = note("wave timer");
  // The thermometer receives the two corners of the synthetic world's bounds, low corner first.
  steps.setup_thermometer = [&calls](Game&, const Vec3& lo, const Vec3& hi) {
    EXPECT_EQ(lo, (Vec3{-100.0F, 0.0F, -100.0F}));
    EXPECT_EQ(hi, (Vec3{100.0F, 50.0F, 100.0F}));
    calls.emplace_back("thermometer");
  };
  // Two instances make the reset step appear twice, with indices 0 and 1 in ascending order.
  steps.setup_items = item_setup_then([](ItemState& s) { s.instances.resize(2); });
  testkit::SyntheticLevel level;
  // The tower step runs in this world, so another one would leave "tower" out of the list.
  level.start.globals.cur_world = kTowerWorld;
  build_ok(level, steps);
  EXPECT_THAT(calls, ElementsAre("finish", "elevators", "lightning", "fx headers", "critter types",
                                 "boss", "reset 0", "reset 1", "pickups", "trigger cameras",
                                 "tower", "wave timer", "thermometer"));
}

}  // namespace
}  // namespace zef::core
