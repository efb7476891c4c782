/*
 * Checks the one-line description of what is on screen and the trace that logs it. ui_line builds
 * the text from a UiView of optional pointers, leaving out parts that are not there. trace_ui
 * counts a frame on every call, gathers the view from the world's resources and appends a line,
 * prefixed with the frame number, when the text differs from the last one. The trace is switched
 * on by the path in ZEF_UI_TRACE, which the tests supply through a lookup function instead of the
 * real environment.
 */
#include "zef/client/app/ui_trace.hpp"

#include <gtest/gtest.h>

#include "harness_fixture.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

namespace page = client::menu::page;
using test::file_text;

TEST(UiTrace, LinesDescribeTheVisibleState) {
  FrontEnd title;
  FrontEnd attract;
  // Only a picture step adds the attract part. The flyby step below is also an attract step but
  // leaves the line the same as for the plain title.
  attract.attract_step = AttractStep{attract_step::Picture{}, nullptr, false};
  FrontEnd ending_finish;
  ending_finish.ending.finish = 3;
  FrontEnd ending_burn;
  // Burn is set while finish stays 0, so the line still shows "finish 0" ahead of it.
  ending_burn.ending.burn = true;
  ending_burn.attract_step = AttractStep{attract_step::Picture{}, nullptr, false};
  FrontEnd flyby_title;
  flyby_title.attract_step = AttractStep{attract_step::FlybyStep{}, nullptr, false};
  PlayState busy;
  busy.select = SelectState{};
  // The map's own level, 3, does not reach the line. The world and level shown come from the
  // game's globals, 2 and 1.
  busy.level_map = LevelMap{.screen = {}, .level = 3};
  busy.message_box.emplace();
  busy.game.globals.cur_world = 2;
  busy.game.globals.cur_level = 1;
  busy.error_line = "no pads";
  // The errors are added with move first, yet the line lists aim first: they come out sorted by
  // name, and the counts 2 and 1 are not shown.
  busy.game.step_errors["move: odd"] = 2;
  busy.game.step_errors["aim: odd"] = 1;
  const PlayState idle;
  PlayState saver;
  saver.message_box.emplace();
  saver.game.saver.active = 1;
  // The view refers to the level state by pointer, so these need to be named variables that live
  // as long as the cases. A null pointer reads as "none", which differs from false, "ended".
  const bool playing = true;
  const bool ended = false;

  const struct {
    const char* name;
    UiView view;
    const char* line;
  } cases[] = {
      {"nothing", {}, "none paused=false  | "},
      {"title", {.front = &title, .in_level = &ended}, "ended paused=false PressStart | "},
      {"attract",
       {.front = &attract, .in_level = &ended},
       "ended paused=false PressStart |  | attract"},
      {"attract icon",
       {.front = &attract, .in_level = &ended, .attract_icon = true},
       "ended paused=false PressStart |  | attract icon"},
      {"title step",
       {.front = &flyby_title, .in_level = &ended},
       "ended paused=false PressStart | "},
      {"overlay",
       {.front = &title, .in_level = &ended, .overlay_open = true},
       "ended paused=false PressStart |  | overlay"},
      {"ending finish",
       {.front = &ending_finish, .in_level = &ended},
       "ended paused=false PressStart |  | ending finish 3"},
      {"ending burn before the overlay and attract parts",
       {.front = &ending_burn, .in_level = &ended, .overlay_open = true},
       "ended paused=false PressStart |  | ending finish 0 burn | overlay | attract"},
      {"level",
       {.in_level = &playing, .paused = true, .play = &idle},
       "playing paused=true  |  world 0 level 0"},
      {"busy",
       {.in_level = &playing, .play = &busy},
       "playing paused=false  | select+map+message_box world 2 level 1 | ERROR no pads | "
       "UNSUPPORTED aim: odd; move: odd"},
      {"saver", {.in_level = &playing, .play = &saver},
       "playing paused=false  | message_box+saver world 0 level 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui_line(c.view), c.line) << c.name;
}

// Five calls give three lines. Calls 2 and 4 see an unchanged screen and write nothing, but still
// advance the count, so the lines carry frames 1, 3 and 5.
TEST(UiTrace, OneLinePerChangeWithItsFrameAndExitLast) {
  const testkit::TempDir dir;
  const auto path = dir / "ui.txt";
  const EnvLookup env = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "ZEF_UI_TRACE") return path.string();
    return std::nullopt;
  };
  engine::World world;
  world.insert_resource(FrontEnd{});
  world.insert_resource(InLevel{});
  world.insert_resource(MenuFlags{});
  world.insert_resource(client::enhance::SettingsPage{});
  world.insert_resource(engine::Messages<engine::AppExit>{});
  UiTrace trace;
  trace_ui(world, trace, env);
  trace_ui(world, trace, env);
  world.resource_mut<FrontEnd>().menu.screen = client::menu::Screen{page::Title{}};
  trace_ui(world, trace, env);
  trace_ui(world, trace, env);
  // The exit message is written before the fifth call, which then logs "exit" in place of a screen
  // line.
  world.resource_mut<engine::Messages<engine::AppExit>>().write(engine::AppExit::success());
  trace_ui(world, trace, env);
  EXPECT_EQ(file_text(path),
            "1 ended paused=false PressStart | \n"
            "3 ended paused=false Title { at: 0 } | \n"
            "5 exit\n");
  EXPECT_EQ(trace.frame, 5U);
}

// The world holds only the front end here, so the trace also has to cope with absent resources.
// The missing level state shows as "none" in the line.
TEST(UiTrace, WithoutTheSwitchOnlyFramesCountAndAnUnwritablePathIsNotRetried) {
  engine::World world;
  world.insert_resource(FrontEnd{});
  UiTrace quiet;
  const EnvLookup none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  trace_ui(world, quiet, none);
  trace_ui(world, quiet, none);
  EXPECT_EQ(quiet.frame, 2U);
  // Without a path the line is not even stored, so an idle trace keeps nothing but its frame
  // count.
  EXPECT_TRUE(quiet.last_line.empty());

  const testkit::TempDir dir;
  const EnvLookup blocked = [&](const char*) -> std::optional<std::string> {
    return (dir / "no-such-folder" / "ui.txt").string();
  };
  UiTrace trace;
  trace_ui(world, trace, blocked);
  // The text is remembered although the file could not be opened, and later calls go on counting
  // frames.
  EXPECT_EQ(trace.last_line, "none paused=false PressStart | ");
  trace_ui(world, trace, blocked);
  EXPECT_EQ(trace.frame, 2U);
  // The trace does not create missing parent folders.
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

}  // namespace
}  // namespace zef::play
