/*
 * Runs front_end_input one frame at a time against a fixture world and checks which inputs reach
 * the menu, the demo, the pause or the network game. Scripted replaces the outer steps: it
 * supplies the frame's input and records the codes and demo endings it is handed. Because its menu
 * handler changes nothing by itself, a changed screen or flag comes from front_end_input, except
 * where a test installs its own handler. Each test sets up the world first, then calls frame, then
 * reads the resources back.
 */
#include "zef/client/app/front_end_input.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "../session/request_fixture.hpp"
#include "zef/engine/time.hpp"

namespace zef::play {
namespace {

namespace menu = client::menu;
namespace page = client::menu::page;
namespace action = client::menu::action;

// Input steps that hand out a fixed frame's input and record what the menu
// and the demo steps were given.
struct Scripted {
  FrameInput input;
  std::vector<std::uint32_t> handled;
  std::vector<bool> demo_ends;
  std::map<std::uint32_t, menu::MenuAction> table;  // code -> request; else None
  FrontEndInputSteps steps;

  // The lambdas capture this, so a Scripted must not be copied or moved once built. The same input
  // is returned on each frame until the test changes it.
  Scripted() {
    steps.menu_inputs = [this](engine::World&, bool) { return input; };
    steps.handle_input = [this](menu::Menu&, std::uint32_t code) -> menu::MenuAction {
      // Recorded before the lookup, so codes with no table entry show up in handled too.
      handled.push_back(code);
      const auto found = table.find(code);
      return found != table.end() ? found->second : menu::MenuAction{action::None{}};
    };
    // The first direction is reported as held on every frame; the audio test relies on this to
    // lower the music volume.
    steps.held_directions = [](engine::World&) { return std::pair{true, false}; };
    steps.typed_character = [](engine::World&) -> std::optional<std::uint32_t> { return 'A'; };
    steps.end_demo = [this](engine::World&, bool interrupted) { demo_ends.push_back(interrupted); };
  }
};

void frame(Fixture& f, Scripted& s, std::map<std::string, std::string> env = {}) {
  front_end_input(f.world, env_of(std::move(env)), s.steps);
}

TEST(front_end_input, AutostartsOnce) {
  Fixture f;
  Scripted s;
  // Slot 3 holds nothing: the start fails, and is tried only once.
  frame(f, s, {{"ZEF_TEST_AUTOSTART", "1"}, {"ZEF_TEST_LOAD_SLOT", "+3"}});
  EXPECT_TRUE(f.world.resource<TestHarness>().autostart_done);
  EXPECT_TRUE(f.front().menu.notice.starts_with("ERROR: ")) << f.front().menu.notice;
  // Clearing the notice makes a second attempt visible, since another failed start would write a
  // new error. autostart_done is set even though the start failed, so the same environment does
  // nothing on the next frame.
  f.front().menu.notice.clear();
  frame(f, s, {{"ZEF_TEST_AUTOSTART", "1"}, {"ZEF_TEST_LOAD_SLOT", "+3"}});
  EXPECT_TRUE(f.front().menu.notice.empty());
}

// The limit is inclusive: a banner aged 41.9 stays and one at exactly 42.0 is removed.
TEST(front_end_input, BannerAgesOutAtFortyTwoFrames) {
  const struct {
    float age;
    bool stays;
  } cases[] = {{41.9f, true}, {42.0f, false}};
  for (const auto& c : cases) {
    Fixture f;
    Scripted s;
    f.front().banner = "left";
    f.front().banner_age = c.age;
    frame(f, s);
    EXPECT_EQ(f.front().banner.has_value(), c.stays) << c.age;
  }
}

TEST(front_end_input, ANoticeBlocksStartButNotConfirm) {
  Fixture f;
  Scripted s;
  f.front().notices.push_back(Notice{});
  f.front().attract_idle = 3.0f;
  // Confirm and Start arrive in the same frame. Only confirm may appear in handled, while the idle
  // count is refilled from 3 to its full value.
  s.input = FrameInput{.codes = {menu::kConfirm}, .start = true, .start_pad = 0};
  s.table[menu::kStart] = action::Exit{};
  frame(f, s);
  EXPECT_EQ(s.handled, (std::vector<std::uint32_t>{menu::kConfirm}));
  EXPECT_EQ(f.front().attract_idle, kAttractIdleFrames);
}

// A confirm press ends a running demo as interrupted, a finished fly-by ends without any input as
// not interrupted, and Up does neither. The demo keeps all codes from the menu, so handled stays
// empty in each case.
TEST(front_end_input, CrossInterruptsADemo) {
  const struct {
    FrameInput input;
    bool done;
    std::vector<bool> ends;
  } cases[] = {
      {FrameInput{.codes = {menu::kConfirm}, .start = false, .start_pad = 0}, false, {true}},
      {FrameInput{}, true, {false}},
      {FrameInput{.codes = {menu::kUp}, .start = false, .start_pad = 0}, false, {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    Scripted s;
    f.enter_level();
    f.world.resource_mut<PlayState>().flyby = std::pair{0, 0};
    f.world.resource_mut<PlayState>().flyby_done = c.done;
    s.input = c.input;
    frame(f, s);
    EXPECT_EQ(s.demo_ends, c.ends);
    EXPECT_TRUE(s.handled.empty());
  }
}

// A press ends the attract step; on the fly-by, which shows the Press Start
// page, the page takes it too (the first press in a new window counts).
TEST(front_end_input, APressEndsTheAttractStepAndOnTheFlybyReachesThePage) {
  const struct {
    AttractStep step;
    std::vector<std::uint32_t> handled;
  } cases[] = {
      {AttractStep{attract_step::FlybyStep{}, nullptr, false}, {menu::kConfirm}},
      {AttractStep{attract_step::MovieStep{"INTRO"}, nullptr, false}, {}},
      {AttractStep{attract_step::CreditsStep{}, nullptr, false}, {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    Scripted s;
    f.front().attract_step = c.step;
    s.input = FrameInput{.codes = {menu::kConfirm}, .start = false, .start_pad = 0};
    frame(f, s);
    EXPECT_FALSE(f.front().attract_step.has_value()) << c.step.kind.index();
    EXPECT_EQ(s.handled, c.handled) << c.step.kind.index();
    // The scripted handler returns None, so the page stays on Press Start even when the press is
    // passed on to it.
    EXPECT_TRUE(std::holds_alternative<page::PressStart>(f.front().menu.screen.kind));
  }
}

// A level in play: players present, nothing blocking the pause.
void in_play(Fixture& f) {
  f.enter_level();
  f.world.resource_mut<MenuFlags>().paused = false;
  PlayState& play = f.world.resource_mut<PlayState>();
  play.game.globals.welcome_flag = -1;
  play.game.players[0].set_i32(252, 1);
}

// The level ends on the game's latched long press; a held pad alone does
// not end it.
TEST(front_end_input, TheLatchedLongPressEndsTheLevel) {
  const struct {
    std::uint8_t latched;
    std::int32_t held;
    bool ends;
  } cases[] = {{1, 0, true}, {0, 500, false}, {0, 0, false}};
  for (const auto& c : cases) {
    Fixture f;
    Scripted s;
    in_play(f);
    core::Game& game = f.world.resource_mut<PlayState>().game;
    game.long_press = c.latched;
    game.player_state.pads.ports[0].both_held_count = c.held;
    // Starting from the title page makes the switch to Press Start visible when the level ends,
    // and shows that the page is left alone when it does not.
    f.front().menu.screen = menu::Screen{page::Title{.at = 0}};
    frame(f, s);
    EXPECT_EQ(f.world.resource<InLevel>().value, !c.ends) << int{c.latched} << " " << c.held;
    EXPECT_EQ(std::holds_alternative<page::PressStart>(f.front().menu.screen.kind), c.ends);
  }
}

TEST(front_end_input, TheShopBlocksThePause) {
  for (const bool shop : {false, true}) {
    Fixture f;
    Scripted s;
    in_play(f);
    // Having a shop at all is what blocks the pause; the value 0 is enough.
    if (shop) f.world.resource_mut<PlayState>().shop = 0;
    s.input.start = true;
    frame(f, s);
    EXPECT_EQ(f.world.resource<MenuFlags>().paused, !shop);
    EXPECT_EQ(std::holds_alternative<page::Paused>(f.front().menu.screen.kind), !shop);
  }
}

// Port 2 is mapped to player 1, so that player owns the pause and the menu loads that player's
// settings. Ports 5 and 9 fall back to player 0. Quitting the level is blocked in world 12 but not
// in world 3.
TEST(front_end_input, ThePauseOpensForThePlayerOfThePort) {
  const struct {
    std::size_t start_pad;
    std::int32_t world;
    std::size_t player;
    bool quit_blocked;
  } cases[] = {{2, 3, 1, false}, {5, 12, 0, true}, {9, 3, 0, false}};
  for (const auto& c : cases) {
    Fixture f;
    Scripted s;
    in_play(f);
    core::Game& game = f.world.resource_mut<PlayState>().game;
    game.player_state.pads.port_player[2] = 1;
    game.globals.cur_world = c.world;
    // Player 1's record is filled in every case, so the zeros expected for player 0 prove that the
    // settings come from the pausing player's own record.
    core::PadRecord& pad = game.player_state.pads.records[1];
    pad.set_i32(44, 3);
    pad.set_i32(48, 1);
    pad.set_i32(52, 7);
    pad.set_i32(56, 9);
    f.front().menu.notice = "old";
    s.input = FrameInput{.codes = {}, .start = true, .start_pad = c.start_pad};
    frame(f, s);
    const menu::Menu& m = f.front().menu;
    EXPECT_EQ(f.front().pause_player, c.player);
    EXPECT_EQ(m.screen, (menu::Screen{page::Paused{.tower = false, .at = 0}}));
    EXPECT_EQ(m.quit_level_blocked, c.quit_blocked);
    EXPECT_TRUE(m.notice.empty());
    EXPECT_TRUE(f.world.resource<MenuFlags>().paused);
    // The last two settings are stored in the opposite order to this array: offset 52 holds
    // auto_aim (7) and offset 56 holds auto_attack (9).
    const std::array<std::uint32_t, 4> expected =
        c.player == 1 ? std::array{3u, 1u, 9u, 7u} : std::array{0u, 0u, 0u, 0u};
    EXPECT_EQ((std::array{m.control_style, m.rumble, m.auto_attack, m.auto_aim}), expected);
  }
}

// The paused flag and the pause page are separate state, so both are set up here before Start is
// pressed.
TEST(front_end_input, StartOnThePausePageResumesWithSoundThree) {
  Fixture f;
  Scripted s;
  in_play(f);
  f.world.resource_mut<MenuFlags>().paused = true;
  menu::open_pause(f.front().menu, false);
  s.input.start = true;
  frame(f, s);
  EXPECT_FALSE(f.world.resource<MenuFlags>().paused);
  EXPECT_EQ(f.front().menu.events, (std::vector<menu::MenuEvent>{{3, 0}}));
}

TEST(front_end_input, ALevelStartEndsTheCodeLoop) {
  Fixture f;
  Scripted s;
  // The menu code that starts a level in this test: confirm.
  s.steps.handle_input = [&](menu::Menu&, std::uint32_t code) -> menu::MenuAction {
    s.handled.push_back(code);
    if (code == menu::kConfirm) f.world.resource_mut<InLevel>().value = true;
    return action::None{};
  };
  s.input =
      FrameInput{.codes = {menu::kDown, menu::kConfirm, menu::kUp}, .start = false, .start_pad = 0};
  frame(f, s);
  EXPECT_EQ(s.handled, (std::vector<std::uint32_t>{menu::kDown, menu::kConfirm}));
}

// In a network game local input is not acted on at once: Up and Start go out as bytes in
// pending_actions. The menu is driven by step_actions instead, which is why handled holds a
// confirm that was never pressed locally. The step actions are emptied once used, so they cannot
// run again on the next frame.
TEST(front_end_input, NetworkGameMenuBytes) {
  Fixture f;
  Scripted s;
  in_play(f);
  f.world.resource_mut<MenuFlags>().paused = true;
  f.front().menu.screen = menu::Screen{page::Hints{.at = 0}};
  auto& net = f.world.resource_mut<NetPlay>();
  net.game = NetGame{};
  net.step_actions = {{5}, {16, 193}};
  s.input = FrameInput{.codes = {menu::kUp, 'x'}, .start = true, .start_pad = 0};
  frame(f, s);
  EXPECT_EQ(f.world.resource<NetPlay>().pending_actions, (std::vector<std::uint8_t>{1, 16, 193}));
  EXPECT_TRUE(f.world.resource<NetPlay>().step_actions.empty());
  EXPECT_EQ(s.handled, (std::vector<std::uint32_t>{menu::kConfirm}));
}

// Holding a direction changes the volume once per whole frame of 1/59.94 s, and hold_frames keeps
// the remainder. Each advance is 0.6 of a frame, about 10.01 ms: the first leaves 0.6 and music at
// 100, the second reaches 1.2, which takes one step to 99 and carries 0.2.
TEST(front_end_input, AudioHoldCarriesTheFraction) {
  Fixture f;
  Scripted s;
  f.world.insert_resource(engine::Time{});
  f.front().menu.screen =
      menu::Screen{page::Audio{.at = 0, .back = menu::Back(menu::Screen{page::Title{}})}};
  f.front().menu.music = 100;
  const auto point_six = std::chrono::nanoseconds(static_cast<std::int64_t>(0.6 / 59.94 * 1e9));
  f.world.resource_mut<engine::Time>().advance(point_six);
  frame(f, s);
  EXPECT_NEAR(f.front().hold_frames, 0.6f, 1e-4f);
  EXPECT_EQ(f.front().menu.music, 100);
  f.world.resource_mut<engine::Time>().advance(point_six);
  frame(f, s);
  EXPECT_NEAR(f.front().hold_frames, 0.2f, 1e-3f);
  EXPECT_EQ(f.front().menu.music, 99);
  // Leaving the page drops the carry.
  f.front().menu.screen = menu::Screen{page::Title{}};
  frame(f, s);
  // Compared exactly because the carry is reset to zero, not worked down to it by arithmetic.
  EXPECT_EQ(f.front().hold_frames, 0.0f);
}

}  // namespace
}  // namespace zef::play
