/*
 * Steps the screen shown between levels and checks when its dashes, glow, sounds and end occur. A
 * screen is started from a map layout and then advanced by repeated calls, each moving time by two
 * units, until a call returns true. Dashes come first, then the glow, then the "Loading..." text,
 * while a plain screen just counts down. The overlay is not cleared by the screen calls, so tests
 * that look at one step's drawing clear it before the call.
 */
#include "zef/core/game/hud/transition.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "../sound/sound_fixture.hpp"
#include "zef/testkit/menu_hud.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::hud {
namespace menu_test = zef::testkit::menu_test;
namespace {

// Index into map_dot; the speech and the dash sounds are chosen separately.
constexpr std::int32_t kCue = 3;

Game transition_game(bool sound) {
  testkit::GameBuilder builder;
  if (sound) builder.sound_on();
  Game game = builder.build();
  // Two units pass per step, so unit times in these tests are twice the step count: 120 units take
  // 60 steps.
  game.globals.vb_elapsed = 2;
  game.hud = menu_test::menu_hud();
  // The tables exist only with sound on. The entry at kCue alone gets a playable handle, so a
  // wrong index would play nothing.
  if (game.sound.tables) game.sound.tables->map_dot = {-1, -1, -1, 0x10007};
  return game;
}

// An x of -1 marks an unused dash or, for glow_x, a map without a glow. Unused places are filled
// first and the given dashes copied over them; there must be no more dashes than the layout has
// room for.
MapLayout map(std::vector<std::pair<float, float>> dashes, float glow_x = 300.0F) {
  MapLayout layout;
  layout.kind = 1;
  layout.glow_x = glow_x;
  layout.glow_y = 40.5F;
  for (auto& dash : layout.dashes) dash = {-1.0F, 0.0F};
  std::ranges::copy(dashes, layout.dashes.begin());
  return layout;
}

// Every screen gets a countdown of 120 units and speech numbers 5 and 6. Even a plain start is
// handed the full map layout, so the tests can see it being dropped.
TransitionScreen start(Game& game, const MapLayout& layout, bool plain = false) {
  const TransitionAudio audio{.speech = {.kind = 1, .first = 5, .second = 6}, .cue = kCue};
  return start_transition(game, 120, plain, "W1", layout, audio);
}

// The dash sounds (priority 30; the speech lines have their own).
std::vector<event::Sound> dash_sounds(const Game& game) {
  std::vector<event::Sound> out;
  for (const GameEvent& e : game.events) {
    // get_if gives null for other kinds of event, which are passed over.
    const auto* s = std::get_if<event::Sound>(&e);
    if (s != nullptr && s->priority == 30) out.push_back(*s);
  }
  return out;
}

// The quad of the named sprite on this step's overlay.
std::optional<HudItem> drawn(const Game& game, std::string_view name) {
  const SpriteRef ref = find_sprite(game.hud, name);
  for (const HudItem& item : game.hud.overlay) {
    // A name that is not found gives an invalid reference, which could equal that of an item drawn
    // without a sprite; checking valid first keeps it from matching.
    if (ref.valid != 0 && item.sprite == ref) return item;
  }
  return std::nullopt;
}

bool loading_shown(const Game& game) {
  for (const menu_test::Row& r : menu_test::rows(game.hud.overlay)) {
    if (r.text == "Loading...") return true;
  }
  return false;
}

// Steps until the screen ends; the step that ended it (0: not within `limit`).
int run(Game& game, TransitionScreen& screen, int limit) {
  for (int step = 1; step <= limit; ++step) {
    game.hud.overlay.clear();
    if (transition_screen(game, screen)) return step;
  }
  return 0;
}

TEST(Transition, PlainScreenEndsAtStep60WithAndWithoutSound) {
  for (const bool sound : {false, true}) {
    Game game = transition_game(sound);
    TransitionScreen screen = start(game, map({{10.0F, 20.0F}}), true);
    EXPECT_EQ(game.globals.game_mode, game_mode::kLevelMap);
    // The layout came in as kind 1; a plain start sets it to 0, so neither its dash nor its glow
    // delays the end at 120 / 2 = 60 steps.
    EXPECT_EQ(screen.layout.kind, 0);
    EXPECT_EQ(run(game, screen, 200), 60) << sound;
  }
}

TEST(Transition, OnlyTheMapScreenQueuesTheSpeech) {
  for (const bool plain : {false, true}) {
    Game game = transition_game(true);
    // Five filler lines put LINE_A and LINE_B at positions 5 and 6, the numbers that start passes
    // as speech.
    game.sound.tables->audio_table =
        sound_test::make_audio({{{"L0"}, {"L1"}, {"L2"}, {"L3"}, {"L4"}, {"LINE_A"}, {"LINE_B"}}});
    TransitionScreen screen = start(game, map({{10.0F, 20.0F}}), plain);
    transition_screen(game, screen);
    EXPECT_EQ(game.sound.queue.rows[1].size(), plain ? 0U : 2U) << plain;
  }
}

// The unused third dash ends the row, so the fourth never appears although it has a position. A
// negative handle, or sound turned off, silences the dashes without changing their timing.
TEST(Transition, DashesAppearEvery30UnitsWithOneSoundEachThenTheGlow) {
  struct Case {
    bool sound;
    std::int32_t handle;  // of map_dot[kCue]
    std::size_t sounds;
  };
  const Case cases[] = {{true, 0x10007, 2}, {true, -4, 0}, {false, 0, 0}};
  for (const Case& c : cases) {
    Game game = transition_game(c.sound);
    if (game.sound.tables) game.sound.tables->map_dot[kCue] = c.handle;
    TransitionScreen screen =
        start(game, map({{10.0F, 20.0F}, {30.9F, 40.0F}, {-1.0F, 0.0F}, {50.0F, 60.0F}}));
    // Events from the start are dropped, so only sounds made while stepping are counted.
    game.events.clear();
    std::vector<std::int32_t> shown_at;
    for (int step = 1; step <= 20; ++step) {
      // The step changes the flags in place, so a copy is needed to tell which dash is new.
      const std::array<bool, 8> before = screen.dash_shown;
      ASSERT_FALSE(transition_screen(game, screen));
      for (std::size_t i = 0; i < 8; ++i) {
        if (screen.dash_shown[i] && !before[i]) shown_at.push_back(screen.elapsed);
      }
      if (step == 15) {
        EXPECT_FALSE(screen.glow_started);
      }
    }
    EXPECT_EQ(shown_at, (std::vector<std::int32_t>{2, 32}));  // due at 1 and 31
    EXPECT_TRUE(screen.glow_started);
    // The glow begins at step 16, when 32 units have passed, and steps 16 to 20 add 5 x 2 = 10.
    EXPECT_EQ(screen.glow_time, 10);  // from step 16 on
    EXPECT_FALSE(screen.dash_shown[3]);
    const std::vector<event::Sound> played = dash_sounds(game);
    ASSERT_EQ(played.size(), c.sounds);
    for (const event::Sound& s : played) {
      EXPECT_EQ(s, (event::Sound{.id = c.handle,
                                 .position = std::nullopt,
                                 .volume = 224,
                                 .priority = 30,
                                 .pan = 127}));
    }
  }
}

TEST(Transition, GlowPulsesThenFadesAndTheScreenEndsAt390) {
  Game game = transition_game(false);
  menu_test::add_sprite_image(game.hud, "map_W1glow");
  menu_test::add_sprite_image(game.hud, "ldmap_W1_00");
  // With no dashes the glow starts on the first step, so glow time is twice the step number.
  TransitionScreen screen = start(game, map({}));
  struct Seen {
    std::int32_t glow_time, glow_alpha_byte, fade;
    bool loading;
  };
  std::vector<Seen> seen;
  int ended = 0;
  for (int step = 1; step <= 300 && ended == 0; ++step) {
    game.hud.overlay.clear();
    if (transition_screen(game, screen)) ended = step;
    const std::optional<HudItem> glow = drawn(game, "map_W1glow");
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->x, 300.0F);
    // The layout's 40.5 is cut to a whole 40 when drawn.
    EXPECT_EQ(glow->y, 40.0F);
    EXPECT_EQ(glow->depth, 64080.0F);
    seen.push_back({screen.glow_time, glow->colours[0][3], screen.fade, loading_shown(game)});
  }
  // Looks up the first snapshot with the given glow time. Times rise by two, so only even ones can
  // be found. A miss is recorded with ADD_FAILURE because a fatal assertion cannot be used in a
  // lambda that returns a value.
  const auto at = [&](std::int32_t glow_time) {
    for (const Seen& s : seen) {
      if (s.glow_time == glow_time) return s;
    }
    ADD_FAILURE() << "glow time " << glow_time << " not seen";
    return Seen{};
  };
  EXPECT_EQ(at(130).glow_alpha_byte, 3);  // t 0
  EXPECT_EQ(at(60).glow_alpha_byte, 126);
  EXPECT_EQ(at(120).glow_alpha_byte, 3);
  EXPECT_EQ(at(128).glow_alpha_byte, 3);
  EXPECT_FALSE(at(272).loading);
  // The fade reaches its full 255 in the same step in which "Loading..." first shows.
  EXPECT_EQ(at(274).fade, 255);
  EXPECT_TRUE(at(274).loading);
  EXPECT_EQ(seen.back().glow_time, 390);
  // 390 units at two per step make 195 steps.
  EXPECT_EQ(ended, 195);
  EXPECT_EQ(drawn(game, "ldmap_W1_00")->colours[0][3], 128);
}

TEST(Transition, PausedNeverEndsAndTheEndReleasesTheScreenSound) {
  Game game = transition_game(true);
  TransitionScreen paused = start(game, map({{10.0F, 20.0F}}));
  game.globals.paused = 1;
  // 300 steps would be far more than this screen needs, so a result of 0 shows that the pause
  // holds it.
  EXPECT_EQ(run(game, paused, 300), 0);
  game.globals.paused = 0;
  // A map without a glow still shows "Loading..." and ends after the countdown.
  TransitionScreen screen = start(game, map({{10.0F, 20.0F}}, -1.0F));
  game.screen_sound_on = 1;
  game.screen_sound = 0x20001;
  game.events.clear();
  // Without a glow only the 120-unit countdown is left, hence 60 steps, and the dash does not add
  // to it.
  EXPECT_EQ(run(game, screen, 100), 60);
  EXPECT_TRUE(loading_shown(game));
  EXPECT_EQ(game.screen_sound_on, 0);
  ASSERT_FALSE(game.events.empty());
  // Stopping the screen's sound must be the last event, and it must name the handle that was set
  // above.
  EXPECT_EQ(std::get<event::StopSound>(game.events.back()).id, 0x20001);
}

// Two games built and stepped alike must match in screen, HUD, events and sound queue, so nothing
// may depend on state outside the game. The return value is ignored, and stepping goes on for all
// 300 steps.
TEST(Transition, EqualTransitionsStayEqual) {
  std::array<Game, 2> games = {transition_game(true), transition_game(true)};
  std::vector<TransitionScreen> screens;
  for (Game& g : games) screens.push_back(start(g, map({{10.0F, 20.0F}, {30.0F, 40.0F}})));
  for (int step = 0; step < 300; ++step) {
    for (std::size_t i = 0; i < 2; ++i) transition_screen(games[i], screens[i]);
  }
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_TRUE(games[0].hud == games[1].hud);
  EXPECT_EQ(games[0].events, games[1].events);
  EXPECT_EQ(games[0].sound.queue, games[1].sound.queue);
}

TEST(Transition, LongPressLatchesAbove120) {
  for (const std::int32_t count : {120, 121}) {
    // A fresh game per count is needed, because a latched flag would carry over into the next
    // case.
    Game game = transition_game(false);
    game.player_state.pads.ports[5].both_held_count = count;
    EXPECT_EQ(latch_long_press(game), count > 120);
    game.player_state.pads.ports[5].both_held_count = 0;
    // The count is back at 0, so a true result can come only from the stored flag; after 120,
    // which is not enough, it stays false.
    EXPECT_EQ(latch_long_press(game), count > 120) << "the flag stays";
  }
}

}  // namespace
}  // namespace zef::core::hud
