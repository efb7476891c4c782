/*
 * Checks the step that moves a running game between levels, the shop, movies and the player
 * select, and the reload it calls. Flow builds a world with a running level and replaces the
 * reload by a recorder, so most tests set one request or state, run one update and look at which
 * list place was reloaded or what was asked for instead. The reload tests then call the real
 * functions: with a missing level file, with changed characters, and with a stage saved at an exit
 * gate.
 */
#include "zef/client/session/level_load.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "request_fixture.hpp"
#include "zef/client/session/level_reload.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

// Offset of the 32-bit play state in a player record, as taken by set_i32.
constexpr std::size_t kPlayStateWord = 252;

// The index is the level's number within its world, which is separate from its place in the list.
// The path does not exist, so a real load of such an entry fails.
LevelEntry level(std::string name, std::int32_t world, std::uint64_t index) {
  LevelEntry e;
  e.name = std::move(name);
  e.world = world;
  e.index = index;
  e.worlds = "/nonexistent/zef/WORLDS.WAD";
  return e;
}

// A running level 0 of world 1 in a list of two world-1 levels and the tower.
struct Flow {
  Fixture f;
  LevelLoadSteps steps;
  std::vector<std::size_t> reloads;
  std::map<std::string, std::string> env;

  // Reloads and shop targets are places in this list: 0 is ONE, 1 is TWO and 2 is TOWER. The
  // expected numbers in the tests below rest on that order.
  explicit Flow(std::vector<LevelEntry> levels = {level("ONE", 1, 0), level("TWO", 1, 1),
                                                  level("TOWER", 13, 0)}) {
    f.enter_level();
    f.world.resource_mut<MenuFlags>().paused = false;
    LevelSession& s = session();
    s.levels = std::move(levels);
    s.level = 0;
    s.world = 1;
    s.player_data.assign(16, formats::PlayerData{});  // the select resets dropped players
    game().globals.game_mode = core::game_mode::kInPlay;
    // Player 0 must count as in play. Otherwise the update would find nobody playing and head for
    // the shop, which would hide what a test is looking at.
    game().players[0].set_i32(kPlayStateWord, 1);
    // The lambda holds this Flow's address, so a Flow must stay where it was constructed and not
    // be copied or moved.
    steps.reload = [this](engine::World&, std::size_t l) { reloads.push_back(l); };
    // Replaces the shop's setup with an empty state, so entering the shop needs no item data.
    steps.init_shop = [](core::Game&, std::span<const core::ShopItem>) {
      return core::shopflow::ShopState{};
    };
  }
  LevelSession& session() { return f.world.resource_mut<LevelSession>(); }
  PlayState& play() { return f.world.resource_mut<PlayState>(); }
  core::Game& game() { return play().game; }
  void update(LevelLoadInput input = {}) { run_level_load(f.world, input, env_of(env), steps); }
};

// The whole word is compared: 260 has 4 in its low byte and still does not count. Asking about
// players 0 and 1 must not see player 2, which shows that the range stops before its upper bound.
TEST(LevelLoad, AnyPlayerActiveOnlyForStatesOneFourEight) {
  const struct {
    std::int32_t state;
    bool active;
  } cases[] = {{1, true},  {4, true},  {8, true},   {0, false},  {2, false},
               {5, false}, {9, false}, {11, false}, {-1, false}, {260, false}};
  for (const auto& c : cases) {
    core::Game game;
    game.players[2].set_i32(kPlayStateWord, c.state);
    EXPECT_EQ(any_player_active(game, 0, 4), c.active) << c.state;
    EXPECT_FALSE(any_player_active(game, 0, 2)) << c.state;
  }
}

// F9, and the test harness's exit into a named level, which F9's path takes.
TEST(LevelLoad, F9FinishesTheLevel) {
  // A harness code has the world in its upper part and the level number in its low byte: 0x101 is
  // level 1 of world 1, at list place 1, and 0x100 is place 0. Shift leads to the tower through
  // the shop, except when the game is already in the tower or the harness has named a level.
  const struct {
    const char* what;
    std::size_t level;
    std::int32_t world;
    bool shift;
    std::optional<std::int32_t> enter;
    std::vector<std::size_t> reloads;
    std::optional<std::size_t> shop;
    std::optional<std::string> end_message;
  } cases[] = {
      {"next level", 0, 1, false, {}, {1}, std::nullopt, std::nullopt},
      {"to the tower through the shop", 0, 1, true, {}, {}, 2, std::nullopt},
      {"in the tower no shop", 2, 13, true, {}, {2}, std::nullopt, std::nullopt},
      {"last level",
       2,
       13,
       false,
       {},
       {},
       std::nullopt,
       "TOWER COMPLETE. The exit leads to wave 0xdff, which is not in this build's level list. "
       "Thanks for testing! (Esc to quit)"},
      {"the harness's level from the tower", 2, 13, false, 0x101, {1}, std::nullopt, std::nullopt},
      {"the harness's level over Shift", 2, 13, true, 0x100, {0}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Flow flow;
    flow.session().level = c.level;
    flow.session().world = c.world;
    // The harness cases leave F9 unpressed, so the named level alone must start the exit.
    flow.update({.delta = 0.0F, .f9 = !c.enter, .shift = c.shift, .enter = c.enter});
    EXPECT_EQ(flow.reloads, c.reloads) << c.what;
    EXPECT_EQ(flow.play().shop, c.shop) << c.what;
    EXPECT_EQ(flow.session().end_message, c.end_message) << c.what;
    // The exit is handled within the same update, and both flags must be down again after it. A
    // flag left up would finish the next level at once.
    EXPECT_FALSE(flow.play().debug_exit) << c.what;
    EXPECT_FALSE(flow.game().player_state.players_done) << c.what;
  }
}

// The finished level is recorded by its number in the world, which need not
// be its place in the list.
TEST(LevelLoad, F9RecordsTheLevelNumber) {
  // FIVE is at list place 1 but has number 5 in world 2, so recording the place instead of the
  // number would give 1.
  Flow flow({level("FOUR", 2, 4), level("FIVE", 2, 5), level("TOWER", 13, 0)});
  flow.session().world = 2;
  flow.session().level = 1;
  flow.update({.delta = 0.0F, .f9 = true, .shift = true});
  EXPECT_EQ(flow.game().globals.last_finished_world, 2);
  EXPECT_EQ(flow.game().globals.last_finished_level, 5);
}

TEST(LevelLoad, F9IgnoredWhenBlocked) {
  const struct {
    const char* what;
    // A plain function pointer is enough, because none of these lambdas captures anything.
    void (*set)(Flow&);
  } cases[] = {
      {"paused", [](Flow& f) { f.f.world.resource_mut<MenuFlags>().paused = true; }},
      {"network game", [](Flow& f) { f.f.world.resource_mut<NetPlay>().game = NetGame{}; }},
      {"notice",
       [](Flow& f) {
         f.session().notice = std::pair{5.0F, std::string("hi")};
       }},
      {"exit set",
       [](Flow& f) { f.game().player_state.flow.request = {.flag = 1, .code = 0x101}; }},
  };
  for (const auto& c : cases) {
    Flow flow;
    c.set(flow);
    flow.game().globals.game_mode = core::game_mode::kShop;  // keeps step 7 out
    flow.update({.delta = 0.0F, .f9 = true, .shift = false});
    // Neither flag may rise, so the key press is dropped and not kept for when the block ends.
    EXPECT_FALSE(flow.play().debug_exit) << c.what;
    EXPECT_FALSE(flow.game().player_state.players_done) << c.what;
  }
}

TEST(LevelLoad, LoadRequestReloadsInTheSameUpdate) {
  Flow flow;
  flow.play().level_request = {LevelRequestKind::kLoad, 1};
  flow.update({.delta = 0.016F});
  // The request becomes a pending load and is carried out within one update, because no notice is
  // in its way. Both are cleared, so the level is not loaded a second time.
  EXPECT_EQ(flow.reloads, std::vector<std::size_t>{1});
  EXPECT_FALSE(flow.session().notice);
  EXPECT_FALSE(flow.session().pending_load);
  EXPECT_EQ(flow.play().level_request.first, LevelRequestKind::kNone);
}

TEST(LevelLoad, NoticeHoldsThePendingLoad) {
  Flow flow;
  flow.session().pending_load = 1;
  flow.session().notice = std::pair{0.5F, std::string("GET READY")};
  // The notice counts down from 0.5 to 0.2 seconds and still holds the load. The second 0.3
  // seconds use it up, and the load runs in that same update.
  flow.update({.delta = 0.3F});
  EXPECT_TRUE(flow.reloads.empty());
  ASSERT_TRUE(flow.session().notice);
  EXPECT_FLOAT_EQ(flow.session().notice->first, 0.2F);
  flow.update({.delta = 0.3F});
  EXPECT_EQ(flow.reloads, std::vector<std::size_t>{1});
}

TEST(LevelLoad, NobodyInPlayGoesToTheShop) {
  const struct {
    const char* what;
    std::int32_t other_state;
    std::optional<std::size_t> shop;
  } cases[] = {{"nobody", 0, 2},
               {"player 2 in play", 1, std::nullopt},
               {"player 2 state 8", 8, std::nullopt},
               {"player 2 state 11", 11, 2}};
  for (const auto& c : cases) {
    Flow flow;
    // Takes player 0 out of play, undoing what Flow set, so the second player's state alone
    // decides. State 11 does not count as playing but 8 does.
    flow.game().players[0].set_i32(kPlayStateWord, 11);
    flow.game().players[1].set_i32(kPlayStateWord, c.other_state);
    flow.update();
    EXPECT_EQ(flow.play().shop, c.shop) << c.what;
  }
}

// The last bosses' levels end the game: their movie, not to be skipped,
// then the tower through the shop.
TEST(LevelLoad, TheLastBossesEndWithTheirMovieThenTheTower) {
  const struct {
    std::int32_t boss;
    std::string movie;
  } cases[] = {{43, "garm"}, {44, "victory"}};
  for (const auto& c : cases) {
    Flow flow;
    core::Globals& g = flow.game().globals;
    g.active_players = 1;
    g.cur_world = 12;
    g.cur_level = 3;
    g.boss_type = c.boss;
    // Ends the level the way the game does, without F9. The boss type then decides whether a movie
    // comes first.
    flow.game().player_state.players_done = true;
    flow.update();
    const PlayState& play = flow.play();
    // The pair holds what follows the movie and where to go: here the shop, with the tower at list
    // place 2 as the level after it.
    EXPECT_EQ(play.movie, (std::pair{MovieKind::kThenShop, std::size_t{2}})) << c.movie;
    ASSERT_TRUE(play.movie_request) << c.movie;
    EXPECT_EQ(play.movie_request->name, c.movie);
    EXPECT_EQ(play.saver_movie.kind, 2) << "a special movie is not skipped";
    EXPECT_EQ(flow.game().globals.game_mode, core::game_mode::kMovie);
    EXPECT_EQ(g.last_finished_world, 12) << "the level is recorded as done";
    EXPECT_TRUE(flow.reloads.empty());
    EXPECT_FALSE(play.shop) << "the shop waits for the movie";
  }
}

// The level after the select is chosen in a fixed order: the remembered place, then the debug
// level named in the environment, then the tower. A name not in the list falls through to the
// tower, and with no tower either, nothing is loaded.
TEST(LevelLoad, SelectEndFallbacks) {
  const struct {
    const char* what;
    std::optional<std::size_t> remembered;
    std::optional<std::string> debug_level;
    bool tower;
    std::vector<std::size_t> reloads;
  } cases[] = {
      {"remembered", 1, "ONE", true, {1}},
      {"debug level", std::nullopt, "ONE", true, {0}},
      {"unknown debug level", std::nullopt, "NINE", true, {2}},
      {"tower", std::nullopt, std::nullopt, true, {2}},
      {"nothing", std::nullopt, std::nullopt, false, {}},
  };
  for (const auto& c : cases) {
    // Both branches are temporaries of the same type, so flow is constructed in place and the
    // address held by its reload lambda stays right.
    Flow flow = c.tower ? Flow() : Flow({level("ONE", 1, 0), level("TWO", 1, 1)});
    flow.play().select_finished = true;
    flow.play().level_after_select = c.remembered;
    if (c.debug_level) flow.env["ZEF_DEBUG_LEVEL"] = *c.debug_level;
    flow.update();
    EXPECT_EQ(flow.reloads, c.reloads) << c.what;
    EXPECT_FALSE(flow.session().notice) << c.what;
  }
}

TEST(LevelLoad, AMovieBeforeTheLevelAsksForItsPlayback) {
  // The movie is the one the level's record names, not the level's name.
  const struct {
    std::string name;
    std::string record_movie;
    std::optional<std::string> movie;  // none: the level loads without a movie
  } cases[] = {
      {"TWO", "INTRO2", "INTRO2"}, {"TWO", "", std::nullopt}, {"TWO", "../x", std::nullopt}};
  // The name "../x" is treated like an empty one: no movie is asked for and the level loads at
  // once. A movie name from a level record therefore cannot lead out of the movie folder.
  for (const auto& c : cases) {
    LevelEntry second = level(c.name, 1, 1);
    second.movie = c.record_movie;
    Flow flow({level("ONE", 1, 0), second});
    // Holds a place in the level list, here that of the second level.
    flow.play().movie_then_level = 1;
    flow.update();
    const PlayState& play = flow.play();
    if (c.movie) {
      EXPECT_EQ(play.movie, (std::pair{MovieKind::kThenLevel, std::size_t{1}})) << c.name;
      ASSERT_TRUE(play.movie_request) << c.name;
      EXPECT_EQ(play.movie_request->name, c.movie);
      EXPECT_EQ(play.movie_request->folder, "MPEG");
      EXPECT_FALSE(play.movie_request->started) << "the playback has not begun";
      // The name is also given to saver_movie, so both records of the movie have to agree.
      EXPECT_EQ(play.saver_movie.name, c.movie);
      EXPECT_TRUE(flow.reloads.empty());
    } else {
      EXPECT_EQ(play.movie.first, MovieKind::kNone) << c.name;
      EXPECT_FALSE(play.movie_request) << c.name;
      EXPECT_EQ(flow.reloads, std::vector<std::size_t>{1}) << "loads at once: " << c.name;
    }
  }
}

TEST(LevelLoad, SelectRequestEntersTheSelect) {
  Flow flow;
  flow.play().level_request = {LevelRequestKind::kSelectFirst, 1};
  flow.update();
  ASSERT_TRUE(flow.play().select);
  EXPECT_EQ(flow.play().select->type, 2);
  // The requested level is kept while the players choose. The end of the select looks here first.
  EXPECT_EQ(flow.play().level_after_select, 1u);

  Flow failing;
  // Replaces the select's setup with one that fails, to follow its error text to the player.
  failing.steps.enter_select =
      [](core::Game&, std::int32_t,
         const std::vector<formats::PlayerData>&) -> std::expected<SelectState, std::string> {
    return std::unexpected("no pads");
  };
  failing.play().level_request = {LevelRequestKind::kSelectFirst, 1};
  failing.update();
  EXPECT_EQ(failing.play().error_line, "init_player_select: no pads");
  // The request is cleared even on failure. Otherwise the next update would try the same select
  // again.
  EXPECT_EQ(failing.play().level_request.first, LevelRequestKind::kNone);
}

// The real reload over a level whose WORLDS file is missing.
TEST(LevelReload, MissingWorldsLeavesTheGameAndCarriesProgress) {
  // A reload carries progress over to the next level. Leaving the tower, world 13, clears the last
  // finished world to -1, while leaving another world keeps it. The tower counter is carried in
  // both cases.
  const struct {
    const char* what;
    std::int32_t from_world;
    std::int32_t carried_world;
  } cases[] = {{"leaving the tower", 13, -1}, {"between worlds", 1, 1}};
  for (const auto& c : cases) {
    Flow flow;
    flow.f.world.insert_resource(PackageStore{});
    flow.session().world = c.from_world;
    core::Globals& g = flow.game().globals;
    g.cur_world = c.from_world;
    g.last_finished_world = 1;
    g.last_finished_level = 3;
    g.tower_counter = 7;
    // Marks the running game. A failed load must leave this game in place, so the seed has to be
    // the same afterwards.
    flow.game().rand_seed = 1234;
    reload_level(flow.f.world, 1, env_of({}));
    // value_or returns a new string, and binding it to a const reference keeps it alive to the end
    // of the block.
    const std::string& line = flow.play().error_line.value_or("");
    EXPECT_TRUE(line.starts_with("loading level TWO: ")) << c.what << ": " << line;
    EXPECT_GT(line.size(), std::string("loading level TWO: ").size()) << c.what;
    EXPECT_EQ(flow.game().rand_seed, 1234u) << c.what;
    EXPECT_EQ(flow.session().level, 0u) << c.what;
    EXPECT_EQ(flow.session().world, c.from_world) << c.what;
    EXPECT_EQ(flow.session().carried.last_finished_world, c.carried_world) << c.what;
    EXPECT_EQ(flow.session().carried.tower_counter, 7) << c.what;
  }
}

TEST(LevelReload, OnlyChangedCharactersReload) {
  std::array<core::PlayerRecord, 4> records{};
  records[0].set_u32(12, 2);  // class
  records[1].set_u32(12, 3);
  records[1].set_i32(kPlayStateWord, 1);
  records[2].set_u32(12, 4);  // not in play
  PackageStore store;
  // Player 0's stored look already matches the record, so that slot needs no reload. Player 1 is
  // in play with no stored look and does.
  store.looks[0] = character_look(records[0]);
  std::vector<std::size_t> reloaded;
  ReloadSteps steps;
  // Records the slot and reports success without loading anything, so the test sees just the
  // choice of slots.
  steps.reload_character = [&](const LevelData&, PackageStore&, PlayerCharacters&, std::size_t p,
                               const CharacterLook&) -> std::expected<void, std::string> {
    reloaded.push_back(p);
    return {};
  };
  const LevelData level;
  PlayerCharacters characters;
  const auto first = reload_characters(level, store, characters, records, steps);
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first) << "a character was reloaded";
  EXPECT_EQ(reloaded, std::vector<std::size_t>{1});
  // A successful reload stores the new look. Later calls compare against it, and without it they
  // would load the same character again.
  EXPECT_EQ(store.looks[1], character_look(records[1]));

  // Player 0's look is compared even out of play; the same looks reload nothing.
  reloaded.clear();
  records[0].set_u32(12, 5);
  ASSERT_TRUE(reload_characters(level, store, characters, records, steps));
  EXPECT_EQ(reloaded, std::vector<std::size_t>{0});
  reloaded.clear();
  const auto none = reload_characters(level, store, characters, records, steps);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none) << "nothing was reloaded";
  EXPECT_TRUE(reloaded.empty());

  steps.reload_character = [](const LevelData&, PackageStore&, PlayerCharacters&, std::size_t,
                              const CharacterLook&) -> std::expected<void, std::string> {
    return std::unexpected("no rig");
  };
  // A changed class is needed to reach the failing step at all, since unchanged looks are skipped.
  // The step's error comes back without added text.
  records[1].set_u32(12, 6);
  EXPECT_EQ(reload_characters(level, store, characters, records, steps).error(), "no rig");
}

// The exit gate takes the stage snapshot; a restart resumes the fresh game
// at it: the players at the gate, every item's status, the animated nodes.
TEST(LevelReload, RestartResumesTheExitGatesStage) {
  // Three definitions serve five items: the gate is item 0, items 1 and 3 are of kind 5, and items
  // 2 and 4 are of kind 3. Each kind thus appears with two different statuses.
  std::vector<core::ItemDef> defs(3);
  defs[0].set_i32(core::def_field::kKind, 9);
  defs[0].set_i32(core::def_field::kSubtype, 50);  // the exit gate
  defs[1].set_i32(core::def_field::kKind, 5);
  defs[2].set_i32(core::def_field::kKind, 3);
  testkit::GameBuilder builder;
  builder.item_defs(defs).item(0).item(1).item(2).item(1).item(2);
  builder.player(0, core::play_state::kInPlay, {1, 1, 1})
      .player(1, core::play_state::kInPlay, {2, 2, 2});
  // Both the finished game and the one that resumes start as copies of this game, so the
  // differences found at the end come from the snapshot.
  const core::Game fresh = builder.build();

  core::Game finished = fresh;
  // Lists node 1 as animated, which makes its object word part of the stage. The resuming game
  // needs the same entry.
  finished.collision.world_anims.entries = {{.node = 1}};
  finished.items.object_words = {0, 0x0003'0000'0000'0000};
  // Player 1 stands on the gate, so this position is the one the snapshot takes for the restart.
  core::record::write_vec3(finished.players[1], core::player_field::kTranslation, {7, 8, 9});
  std::vector<core::ItemInstance>& items = finished.items.instances;
  items[0].set_i16(244, 0b10);  // player 1 stands on the gate
  items[0].set_u8(240, 10);     // exit 10
  items[1].set_i16(core::item_field::kStatus, 6);
  items[2].set_i16(core::item_field::kStatus, 5);  // kind 3, odd: stays
  items[3].set_i16(core::item_field::kStatus, -1);
  items[4].set_i16(core::item_field::kStatus, 4);  // kind 3, even: taken
  ASSERT_EQ(core::item_runtime::update_gate(finished, 0), std::nullopt);
  ASSERT_TRUE(finished.stage_save);
  EXPECT_EQ(finished.globals.skip_wave, 13);  // the reload's restart test passes

  core::Game next = fresh;
  next.collision.world_anims.entries = {{.node = 1}};
  // Differs from the finished game's word, so the later comparison fails unless resuming really
  // writes it.
  next.items.object_words = {0, 0x0001'0000'0000'0000};
  ASSERT_TRUE(resume_stage(next, *finished.stage_save));
  std::vector<std::int16_t> statuses;
  for (const core::ItemInstance& it : next.items.instances) {
    statuses.push_back(it.i16_at(core::item_field::kStatus));
  }
  // Items of kind 5 get their saved status back unchanged, 6 and -1. For kind 3 the parity
  // decides: odd 5 is kept, while even 4 becomes -1.
  EXPECT_EQ(statuses, (std::vector<std::int16_t>{1, 6, 5, -1, -1}));
  EXPECT_EQ(next.items.object_words[1], 0x0003'0000'0000'0000U);
  // The players began at different places, (1, 1, 1) and (2, 2, 2), and both resume at the gate,
  // including player 0 who was not on it.
  for (const std::size_t row : {0U, 1U}) {
    EXPECT_EQ(core::record::read_vec3(next.players[row], core::player_field::kTranslation),
              (core::Vec3{7, 8, 9}))
        << row;
  }
}

}  // namespace
}  // namespace zef::play
