// Level setup's executable tables, enemy load, cameras and sound tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "build_game_helpers.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/front_end_tables.hpp"
#include "zef/testkit/synthetic_level.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test::build_error;
using test::build_ok;

formats::ElfFile parse_exe(const std::vector<std::uint8_t>& bytes) {
  auto exe = formats::elf::parse(bytes);
  EXPECT_TRUE(exe.has_value());
  return *exe;
}

// Words are read whole and little-endian, and a rest of fewer than four bytes is dropped. "five"
// holds 01 00 00 80 09, so it gives the one word 0x80000001 and loses the 9. "three" is too short
// for a word, which gives an empty list and no error.
TEST(SymbolWords, WholeLittleEndianWordsOfADataObject) {
  const std::vector<std::uint8_t> bytes = testkit::ElfBuilder()
                                              .object("five", {1, 0, 0, 0x80, 9})
                                              .object("three", {1, 2, 3})
                                              .object_floats("halves", {0.5F, -1.5F})
                                              .function("code", 0x1000, 8)
                                              .build()
                                              .bytes;
  const formats::ElfFile exe = parse_exe(bytes);
  EXPECT_THAT(*setup::symbol_i32s(exe, "five"),
              ElementsAre(static_cast<std::int32_t>(0x8000'0001)));
  EXPECT_THAT(*setup::symbol_i32s(exe, "three"), IsEmpty());
  EXPECT_THAT(*setup::symbol_f32s(exe, "halves"), ElementsAre(0.5F, -1.5F));

  // An absent symbol is an error, unlike a present one that is too short.
  auto missing = setup::symbol_i32s(exe, "absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().reason, "ELF: missing symbol absent");
  // A function symbol is refused as data, although its size of 8 would hold two floats.
  EXPECT_FALSE(setup::symbol_f32s(exe, "code").has_value());
}

// Worlds 1 to 11 count up from 'A', so world 5 gives 'E'. Worlds 12 and 13 have letters of their
// own outside that run. Numbers outside 1 to 13, such as 0, 14 and -1, fall back to 'A' instead of
// failing.
TEST(LevelLetter, WorldsOneToElevenThenSecretAndTower) {
  const std::vector<std::pair<std::int32_t, char>> cases = {
      {1, 'A'}, {5, 'E'}, {11, 'K'}, {12, 'S'}, {13, 'L'}, {0, 'A'}, {14, 'A'}, {-1, 'A'}};
  for (const auto& [world, letter] : cases) {
    EXPECT_EQ(setup::level_letter(world), letter) << "world " << world;
  }
}

// ---- Tables read by symbol name ----

TEST(ExecutableTables, TheSyntheticLevelsTablesReachTheGame) {
  // The level is left at its defaults, so the numbers below are the ones the testkit puts into its
  // executable. A change to the testkit tables has to be followed here.
  testkit::SyntheticLevel level;
  const Game game = build_ok(level);
  EXPECT_THAT(game.index_tables.at("garg_sidx"), ElementsAre(201, 202, 203));
  EXPECT_EQ(game.index_tables.at("shard_sidx").size(), 9U);
  EXPECT_THAT(game.world_order, ElementsAre(0x100, 0x200, 0x300));
  EXPECT_THAT(game.world_crystal, ElementsAre(1, 0, 2));
  EXPECT_THAT(game.angoff07, ElementsAre(0.0F, 0.5F, -0.5F, 1.0F, -1.0F, 1.5F, -1.5F, 2.0F, -2.0F));
  EXPECT_THAT(game.angoff00,
              ElementsAre(0.0F, 0.25F, -0.25F, -0.25F, 0.75F, -1.0F, 1.25F, -1.5F, 1.75F));
  EXPECT_EQ(game.offset_step5.size(), 5U);
  EXPECT_EQ(game.e_actpri.size(), 33U);
  EXPECT_THAT(game.combo_effects, ElementsAre(7, 8));
  EXPECT_THAT(game.secret_char, ElementsAre(3, 5, 9));
  EXPECT_EQ(game.weaptrail_dalpha, 16);
  EXPECT_EQ(game.music_volume_target, testkit::kSyntheticMusicVolume);
  ASSERT_EQ(game.enemies.boss_items.size(), 2U);
  EXPECT_EQ(game.enemies.boss_items[1],
            (BossItemRow{.name = {'K', 'E', 'Y'}, .word = 2, .value = 20}));
  ASSERT_EQ(game.player_state.gwiz_table.size(), goodwiz::kWizardRecords);
  // Index 12 belongs to world 13: the entries count from 0 and the worlds from 1. Its mask is the
  // single bit 12.
  EXPECT_EQ(game.player_state.gwiz_table[12],
            (GoodWizardEntry{.world = 13, .item_mask = 1U << 12, .item_count = 12}));
}

// These symbols may be absent from an executable, and setup then goes on with an empty list. The
// index tables are fetched with at(), which throws on an unknown key, so the three names must stay
// in the map even when their lists are empty.
TEST(ExecutableTables, AMissingOptionalTableGivesAnEmptyList) {
  using Pick = std::function<std::vector<std::int32_t>(const Game&)>;
  // Pairs the symbol to remove with the place in the game where its list ends up.
  const std::vector<std::pair<std::string, Pick>> cases = {
      {"crystal_sidx", [](const Game& g) { return g.index_tables.at("crystal_sidx"); }},
      {"garg_sidx", [](const Game& g) { return g.index_tables.at("garg_sidx"); }},
      {"shard_sidx", [](const Game& g) { return g.index_tables.at("shard_sidx"); }},
      {"WorldOrder", [](const Game& g) { return g.world_order; }},
      {"WorldCrystal", [](const Game& g) { return g.world_crystal; }},
      {"ComboEffects", [](const Game& g) { return g.combo_effects; }},
  };
  for (const auto& [name, pick] : cases) {
    SCOPED_TRACE(name);
    testkit::SyntheticLevel level;
    // The symbol has to go before build_ok, which asks the level for its input.
    level.symbols.erase(name);
    const Game game = build_ok(level);
    EXPECT_THAT(pick(game), IsEmpty());
  }
}

// Here a missing symbol ends setup, and the error stays a ParseError that names the symbol. Moving
// a table between this list and the optional one changes which executables setup accepts.
TEST(ExecutableTables, AMissingRequiredTableEndsSetupNamingIt) {
  for (const std::string name : {"angoff07", "angoff00", "offset_step5", "e_actpri",
                                 "weaptrail_dalpha", "secret_char", "boss1_items"}) {
    SCOPED_TRACE(name);
    testkit::SyntheticLevel level;
    level.symbols.erase(name);
    const SetupError error = build_error(level);
    ASSERT_TRUE(std::holds_alternative<formats::ParseError>(error.kind));
    EXPECT_EQ(std::get<formats::ParseError>(error.kind).reason, "ELF: missing symbol " + name);
  }
}

// These two are found by address and not by symbol, and they treat a gap differently: the volume
// word is required, while the wizard table may be short or absent.
TEST(ExecutableTables, MusicVolumeWordAndWizardTableAtTheirAddresses) {
  testkit::SyntheticLevel no_volume;
  // Without these bytes the address 0x21f6c8 has no file contents behind it, which gives the
  // ParseError below.
  no_volume.addressed.erase(0x0021'F6C8);
  const SetupError error = build_error(no_volume);
  ASSERT_TRUE(std::holds_alternative<formats::ParseError>(error.kind));
  EXPECT_EQ(std::get<formats::ParseError>(error.kind).reason,
            "ELF: address 0x21f6c8 is not file-backed");

  // Records that cannot be read are skipped: five whole records are read.
  testkit::SyntheticLevel short_table;
  // Five whole records plus 20 bytes of a sixth. The cut record is left out and the five before it
  // are kept.
  short_table.addressed[goodwiz::kWizardTable].resize(5 * goodwiz::kWizardRecordSize + 20);
  EXPECT_EQ(build_ok(short_table).player_state.gwiz_table.size(), 5U);

  testkit::SyntheticLevel no_table;
  // With no bytes at the table's address not even the first record can be read, so the list is
  // empty and setup still succeeds.
  no_table.addressed.erase(goodwiz::kWizardTable);
  EXPECT_THAT(build_ok(no_table).player_state.gwiz_table, IsEmpty());
}

// The symbols exist here but have odd sizes. That is a different case from a missing symbol and
// gives a different kind of error.
TEST(ExecutableTables, WeaponTrailNeedsOneWholeWordAndBossItemsWholeRecords) {
  testkit::SyntheticLevel three_bytes;
  three_bytes.symbols["weaptrail_dalpha"] = {1, 2, 3};
  // Three bytes hold no whole word. The error is the plain table name as a string and not a
  // ParseError, because the lookup of the symbol itself succeeded.
  EXPECT_EQ(build_error(three_bytes), SetupError{std::string("weaptrail_dalpha")});

  testkit::SyntheticLevel five_bytes;
  // The first word is 0x2A, which is 42. The fifth byte belongs to no whole word and is ignored.
  five_bytes.symbols["weaptrail_dalpha"] = {0x2A, 0, 0, 0, 0xFF};
  EXPECT_EQ(build_ok(five_bytes).weaptrail_dalpha, 42);

  testkit::SyntheticLevel sixty_bytes;
  // 60 bytes hold two whole records and a rest. The rest must not turn into a third row filled
  // from the 0xEE bytes.
  sixty_bytes.symbols["boss1_items"].resize(60, 0xEE);
  EXPECT_EQ(build_ok(sixty_bytes).enemies.boss_items.size(), 2U);
}

// ---- Enemies ----

TEST(EnemyRecords, TwentyFiveZeroRecordsTheDerivedLoadAndTheSeed) {
  testkit::SyntheticLevel level;
  // The start state's counter is used twice: it stays in the extra state and it also seeds the
  // random numbers. 777 makes both copies easy to recognise.
  level.start.extra.vb_counter = 777;
  const Game game = build_ok(level);
  ASSERT_EQ(game.enemies.records.size(), kEnemyRecords);
  EXPECT_EQ(game.enemies.records[24], EnemyRecord{});
  // The load is derived during setup and compared with the one in the start state. They agree for
  // the unchanged synthetic level, so no step error is recorded.
  EXPECT_EQ(game.enemies.load, level.start.enemy_load);
  EXPECT_EQ(game.rand_seed, 777U);
  EXPECT_EQ(game.extra.vb_counter, 777U);
  EXPECT_THAT(game.step_errors, IsEmpty());
}

// The load in the start state serves as a check value. Where it differs, setup records a warning
// and goes on with the derived load.
TEST(EnemyRecords, AnEnemyLoadThatDiffersIsAWarningAndTheDerivedLoadIsKept) {
  testkit::SyntheticLevel level;
  // Two different lists are changed at two different types, to show that the differences are
  // gathered into one warning that names types 3 and 17 together.
  level.start.enemy_load.model[3] = 5;
  level.start.enemy_load.loaded[17] = 2;
  const Game game = build_ok(level);
  EXPECT_EQ(game.step_errors,
            (StepErrors{{"derived enemy_load differs from the captured G1 table for types [3, 17] "
                         "(no package supplied, or another level)",
                         0}}));
  // These are the derived values, not the 5 and 2 written into the start state above.
  EXPECT_EQ(game.enemies.load.model[3], -1);
  EXPECT_EQ(game.enemies.load.loaded[17], 0);
}

// Both problems are present, but the step errors hold one entry at the end: the later panel
// failure takes the place of the load warning. Code that reads step_errors therefore can't
// conclude from a panel error that the enemy loads agreed.
TEST(EnemyRecords, APlayerPanelFailureReplacesTheEnemyLoadWarning) {
  testkit::SyntheticLevel level;
  level.start.enemy_load.model[3] = 5;
  level.symbols.erase("font_space");
  const Game game = build_ok(level);
  EXPECT_EQ(game.step_errors,
            (StepErrors{{"player panel tables: data at 0x0, entry None: ELF: missing symbol "
                         "font_space",
                         0}}));
  // After a panel failure the player panel is left in its default state.
  EXPECT_EQ(game.hud, HudState{});
}

TEST(EnemyRecords, TheSyntheticLevelsHudTablesAreRead) {
  const Game game = build_ok(testkit::SyntheticLevel());
  // An assertion that stops the test, because the next line reads through the tables.
  ASSERT_TRUE(game.hud.tables);
  EXPECT_EQ(game.hud.tables->font_desc, testkit::HudTableFields().font_desc);
  EXPECT_EQ(game.hud.text_depth, 0.25F);
}

// Lists that are too short are an error and not a warning: loaded and genfx must cover the entries
// of model. Here genfx is cut to 44.
TEST(EnemyRecords, AnEnemyLoadWithShortListsEndsSetup) {
  testkit::SyntheticLevel level;
  level.start.enemy_load.genfx.resize(44);
  EXPECT_EQ(
      build_error(level),
      SetupError{std::string("enemy_load: loaded and genfx need an entry for every model entry")});
}

// ---- Module errors of these steps ----

TEST(TableSteps, ModuleErrorsAreReturnedOrWrappedAsTheStepsSay) {
  struct Case {
    const char* name;
    // Replaces one service with a failing one. The other services keep what a default SetupSteps
    // holds.
    std::function<void(SetupSteps&)> fail;
    SetupError error;
  };
  // The expected errors are of the plain string kind, so a wrapped kind with the same text would
  // not compare equal.
  const auto text = [](const char* t) { return SetupError{std::string(t)}; };
  const std::vector<Case> cases = {
      {"enemy tables",
       [](SetupSteps& s) {
         s.load_enemy_tables =
             [](const formats::ElfFile&) -> std::expected<EnemyTables, std::string> {
           return std::unexpected("ene_height");
         };
       },
       text("ene_height")},
      {"transmitters",
       [](SetupSteps& s) {
         // This fake fails at its first call. The failure of a later call, on a level without a
         // camera, is covered by a test of its own below.
         s.add_transmitters = [](const formats::World&,
                                 std::int32_t) -> std::expected<AddTransmitter, std::string> {
           return std::unexpected("AddTransmitter: more than 0x100 transmitters (FatalErrorC)");
         };
       },
       text("transmitters: AddTransmitter: more than 0x100 transmitters (FatalErrorC)")},
      {"camera constants",
       [](SetupSteps& s) {
         s.load_cam_consts = [](const formats::ElfFile&) -> std::expected<CamConsts, SetupError> {
           return std::unexpected(SetupError{std::string("CAM_HIST_SIZE")});
         };
       },
       text("CAM_HIST_SIZE")},
      {"camera",
       [](SetupSteps& s) {
         s.new_camera = [](const CamConsts&, AddTransmitter, const LevelCamera&, const Vec3&,
                           const Vec3&) -> std::expected<CameraState, std::string> {
           return std::unexpected("bounds");
         };
       },
       text("camera: bounds")},
      {"boss camera constants",
       [](SetupSteps& s) {
         s.load_boss_cam_consts =
             [](const formats::ElfFile&) -> std::expected<BossCamConsts, SetupError> {
           return std::unexpected(SetupError{std::string("bosscam")});
         };
       },
       text("bosscam")},
      {"player light",
       [](SetupSteps& s) {
         s.read_player_light =
             [](const formats::ElfFile&) -> std::expected<PlayerLightTables, SetupError> {
           return std::unexpected(SetupError{std::string("player_lightrad")});
         };
       },
       text("player_lightrad")},
      {"sound tables",
       [](SetupSteps& s) {
         s.build_sound_tables =
             [](const formats::ElfFile&, std::shared_ptr<const formats::AudioTable>,
                std::vector<LevelEnemySound>, std::int32_t, char, std::vector<LevelSound>,
                std::optional<MusicTable>) -> std::expected<SoundTables, SetupError> {
           return std::unexpected(SetupError{std::string("throw")});
         };
       },
       text("throw")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New steps for each case keep the failing service of one case out of the next.
    SetupSteps steps;
    c.fail(steps);
    EXPECT_EQ(build_error(testkit::SyntheticLevel{}, steps), c.error);
  }
}

// ---- Cameras ----

TEST(LevelCamera, TheCameraEntryAndTheStartStateMakeTheCamera) {
  testkit::SyntheticLevel level;
  // The two transmitter numbers differ on purpose: 4 must reach the level camera and 6 the boss
  // camera. With equal numbers a mix-up would go unnoticed.
  level.start.globals.cur3d_transmitter = 4;
  level.start.globals.cur_transmitter = 6;
  std::optional<LevelCamera> seen;
  std::optional<std::vector<std::uint8_t>> seen_bcam;
  std::int32_t seen_transmitter = 0;
  SetupSteps steps;
  // Both replaced services note their arguments and then call the real function, so the game still
  // gets a working camera state.
  steps.new_camera = [&seen](const CamConsts& consts, AddTransmitter t, const LevelCamera& camera,
                             const Vec3& lo, const Vec3& hi) {
    seen = camera;
    return camera::new_camera(consts, std::move(t), camera, lo, hi);
  };
  steps.new_cam = [&](const BossCamConsts& c, std::optional<std::vector<std::uint8_t>> bcam,
                      std::int32_t transmitter, std::int32_t hist) {
    // The copy has to be made before the call below, which moves bcam away.
    seen_bcam = bcam;
    seen_transmitter = transmitter;
    return camera::new_cam(c, std::move(bcam), transmitter, hist);
  };
  const Game game = build_ok(level, steps);
  ASSERT_TRUE(game.camera.state.has_value());
  EXPECT_EQ(game.camera.state->cur3d_transmitter, 4);
  // Stays empty if new_camera was not called, and the checks after it read through it.
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->group_pitch_limit, 0.5F);
  EXPECT_EQ(seen->bounds, (std::array<float, 6>{-90.0F, 0.0F, -90.0F, 90.0F, 40.0F, 90.0F}));
  EXPECT_EQ(seen->base_distance, 25.0F);
  EXPECT_EQ(seen->base_radius, 12.0F);
  EXPECT_EQ(seen->has_bounds, 1);
  // The whole record travels along with the fields decoded from it.
  EXPECT_EQ(seen->record.size(), formats::kCameraRecordSize);
  EXPECT_EQ(seen_bcam, std::vector<std::uint8_t>(formats::kBossCameraRecordSize, 0));
  EXPECT_EQ(seen_transmitter, 6);
}

// Two separate absences: no camera entry means that no level camera is made, and a boss camera
// index of -1 means that new_cam gets no record.
TEST(LevelCamera, ALevelWithoutCameraEntriesHasNoCameraAndANegativeIndexNoBossCamera) {
  testkit::SyntheticLevel level;
  // A boss camera record is supplied all the same. This shows that the index of -1 decides, and
  // not a lack of records.
  level.level_data = testkit::WdataBuilder()
                         .level({.boss_camera_index = -1})
                         .boss_camera_record(std::vector<std::uint8_t>(84, 1));
  int camera_calls = 0;
  int transmitter_calls = 0;
  // Starts as a present but empty vector. The check at the end can then pass only if new_cam ran
  // and was handed no record.
  std::optional<std::vector<std::uint8_t>> seen_bcam{std::vector<std::uint8_t>{}};
  SetupSteps steps;
  steps.new_camera = [&camera_calls](const CamConsts&, AddTransmitter, const LevelCamera&,
                                     const Vec3&, const Vec3&) {
    ++camera_calls;
    return std::expected<CameraState, std::string>(CameraState{});
  };
  steps.add_transmitters = [&transmitter_calls](const formats::World& w, std::int32_t world) {
    ++transmitter_calls;
    return camera::add_transmitters(w, world);
  };
  steps.new_cam = [&seen_bcam](const BossCamConsts& c,
                               std::optional<std::vector<std::uint8_t>> bcam, std::int32_t t,
                               std::int32_t h) {
    // Copied first, since the next line moves the vector on.
    seen_bcam = bcam;
    return camera::new_cam(c, std::move(bcam), t, h);
  };
  const Game game = build_ok(level, steps);
  EXPECT_FALSE(game.camera.state.has_value());
  EXPECT_EQ(camera_calls, 0);
  EXPECT_EQ(transmitter_calls, 2);  // again for the transmitter table
  EXPECT_FALSE(seen_bcam.has_value());
}

// On a level without a camera the transmitters are added twice, and both calls must report errors
// with the same prefix.
TEST(LevelCamera, WithoutACameraTheTransmittersAddedAgainKeepTheirPrefix) {
  testkit::SyntheticLevel level;
  level.level_data = testkit::WdataBuilder().level({});
  int calls = 0;
  SetupSteps steps;
  steps.add_transmitters = [&calls](
                               const formats::World& w,
                               std::int32_t world) -> std::expected<AddTransmitter, std::string> {
    // The first call succeeds and the second fails, so the error below can come only from the
    // second use.
    if (++calls == 2) return std::unexpected("table full");
    return camera::add_transmitters(w, world);
  };
  EXPECT_EQ(build_error(level, steps), SetupError{std::string("transmitters: table full")});
  EXPECT_EQ(calls, 2);
}

// ---- Sound ----

TEST(SoundTables, TheLevelsSoundsMusicAndLetterReachTheSoundTables) {
  testkit::SyntheticLevel level;
  // World 5 makes the letter 'E' through level_letter.
  level.start.globals.cur_world = 5;
  // The replaced service fills this with a brace list, so the order of the fields has to match the
  // order of the values there.
  struct Seen {
    std::int32_t variant = 0;
    char letter = 0;
    std::vector<LevelSound> sounds;
    std::optional<MusicTable> music;
    std::size_t enemy_rows = 0;
  } seen;
  SetupSteps steps;
  steps.build_sound_tables =
      [&seen](const formats::ElfFile& exe, std::shared_ptr<const formats::AudioTable> audio,
              std::vector<LevelEnemySound> enemies, std::int32_t variant, char letter,
              std::vector<LevelSound> sounds, std::optional<MusicTable> music) {
        // Noted before the call below moves the three containers. Read afterwards, the sounds, the
        // music and the row count could be gone.
        seen = {variant, letter, sounds, music, enemies.size()};
        return sound::build_tables(exe, std::move(audio), std::move(enemies), variant, letter,
                                   std::move(sounds), std::move(music));
      };
  const Game game = build_ok(level, steps);
  EXPECT_EQ(seen.variant, -1);
  EXPECT_EQ(seen.letter, 'E');
  // The enemy rows come one for each level slot.
  EXPECT_EQ(seen.enemy_rows, kLevelEnemySlots);
  ASSERT_EQ(seen.sounds.size(), 2U);
  EXPECT_EQ(seen.sounds[0].name, "S_DOOR");
  EXPECT_EQ(seen.sounds[0].volume, 200);
  EXPECT_EQ(seen.sounds[0].priority, 20);
  // The same music table must arrive in two places: as an argument of the sound table builder, and
  // in the game's own sound state.
  const MusicTable music{
      .base = "MUS1", .sections = 2, .variants = {1, 3, 0, 0, 0, 0, 0, 0}, .sound_index = 1};
  EXPECT_EQ(seen.music, music);
  EXPECT_EQ(game.sound.music, music);
  EXPECT_EQ(game.world_name, "FOREST");
  EXPECT_TRUE(game.sound.tables.has_value());
}

// Missing audio and a missing name are ordinary level data here: the music stays unset and the
// name is an empty string, with no error.
TEST(SoundTables, ALevelWithoutAudioEntryOrWorldNameHasNeither) {
  testkit::SyntheticLevel level;
  level.level_data = testkit::WdataBuilder().level({});
  const Game game = build_ok(level);
  EXPECT_FALSE(game.sound.music.has_value());
  EXPECT_EQ(game.world_name, "");
}

}  // namespace
}  // namespace zef::core
