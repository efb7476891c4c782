/*
 * Tests the switches that the client reads from environment variables. SwitchCells takes a lookup
 * function, works out a switch when it is first asked for and keeps that answer, so most tests
 * hand it a map instead of the real environment. The free functions such as no_zmod() go through
 * cells shared by the whole process, and those are tried in a child process. Text that is not
 * UTF-8 counts as unset for the text switches, but a folder is taken as raw bytes.
 */
#include "zef/client/start/switches.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using Env = std::map<std::string, std::string>;

// The closure owns the map. Absent names give nullopt and names set to "" give an empty string, a
// difference that the hidden names and the gamepad filter depend on.
EnvLookup fake(Env vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Neither byte can occur anywhere in UTF-8 text.
const std::string kNotUtf8 = "\xff\xfe";

TEST(client_switches, FlagsOnlyForTheExactValue) {
  const struct {
    std::optional<std::string> value;
    bool on;
  } one_cases[] = {{"1", true},    {"1 ", false}, {"01", false},        {"true", false},
                   {"yes", false}, {"", false},   {std::nullopt, false}};
  for (const auto& c : one_cases) {
    Env env;
    if (c.value) env = {{"ZEF_NO_ENEMY_SHADOWS", *c.value}, {"ZEF_NO_ZMOD", *c.value}};
    const SwitchCells cells(fake(env));
    EXPECT_EQ(cells.no_enemy_shadows(), c.on) << c.value.value_or("<unset>");
    EXPECT_EQ(cells.no_zmod(), c.on) << c.value.value_or("<unset>");
  }
  const struct {
    std::optional<std::string> value;
    bool disabled;
  } predict_cases[] = {{"0", true}, {"00", false}, {"false", false},  {"off", false},
                       {"", false}, {"0 ", false}, {kNotUtf8, false}, {std::nullopt, false}};
  // This switch works the other way round: prediction is disabled only by exactly "0", and
  // anything else leaves it on.
  for (const auto& c : predict_cases) {
    Env env;
    if (c.value) env = {{"ZEF_NET_PREDICT", *c.value}};
    EXPECT_EQ(SwitchCells(fake(env)).net_predict_disabled(), c.disabled)
        << c.value.value_or("<unset>");
  }
}

TEST(client_switches, FrameLists) {
  // The list is cut at commas and its items are trimmed. "x", "-3" and the empty item are dropped,
  // while order and repeats stay, which gives 10, 20, 10.
  const Env with_dir = {{"ZEF_SHOT_FRAMES", " 10, x,+20,-3,,10"}, {"ZEF_SHOT_DIR", "/tmp/shots"}};
  const SwitchCells cells(fake(with_dir));
  ASSERT_TRUE(cells.shot_plan());
  EXPECT_EQ(*cells.shot_plan(), (FramePlan{{10, 20, 10}, "/tmp/shots"}));
  EXPECT_FALSE(cells.scene_dump_plan());
  // The boxes flag is the screenshots' only, and only its value "1" sets it.
  for (const auto& [value, boxes] : {std::pair{"1", true}, {"0", false}, {"yes", false}}) {
    Env env = with_dir;
    env["ZEF_SHOT_BOXES"] = value;
    // Here "1" is a list holding frame 1, not a flag.
    env["ZEF_SCENE_DUMP"] = "1";
    const SwitchCells flagged(fake(env));
    ASSERT_TRUE(flagged.shot_plan());
    EXPECT_EQ(flagged.shot_plan()->boxes, boxes) << value;
    EXPECT_FALSE(flagged.scene_dump_plan()->boxes);
  }

  // A plan needs both the list and the folder. A bad byte spoils the whole list, even with a valid
  // 1 in front of it.
  EXPECT_FALSE(SwitchCells(fake({{"ZEF_SHOT_FRAMES", "10,20"}})).shot_plan());
  EXPECT_FALSE(SwitchCells(fake({{"ZEF_SHOT_DIR", "/tmp"}})).shot_plan());
  EXPECT_FALSE(SwitchCells(fake({{"ZEF_SHOT_FRAMES", "1," + kNotUtf8}, {"ZEF_SHOT_DIR", "/t"}}))
                   .shot_plan());
  // A list without one valid frame still makes a plan; the folder is raw bytes.
  const SwitchCells scene(fake({{"ZEF_SCENE_DUMP", "x"}, {"ZEF_SHOT_DIR", "d" + kNotUtf8}}));
  ASSERT_TRUE(scene.scene_dump_plan());
  EXPECT_EQ(*scene.scene_dump_plan(), (FramePlan{{}, "d" + kNotUtf8}));

  const struct {
    std::string text;
    std::vector<std::uint64_t> frames;
  } list_cases[] = {
      {"1", {1}},
      {"", {}},
      {"+", {}},
      {"++1, 1+, 0x10, 1 2, 1.0", {}},
      {"18446744073709551615,18446744073709551616,99999999999999999999", {18446744073709551615ULL}},
      {"\t7\n,\u00a08\u3000,\u20289\u2029", {7, 8, 9}},
      {"\u00a0", {}},
      {"0,007", {0, 7}},
  };
  for (const auto& c : list_cases) EXPECT_EQ(parse_frame_list(c.text), c.frames) << c.text;
}

// Two commas make three names, empty ones included. A variable set to "" therefore hides one empty
// name, whereas an unset one hides none.
TEST(client_switches, HiddenNamesAreNotTrimmed) {
  EXPECT_EQ(SwitchCells(fake({{"ZEF_DEBUG_HIDE", "a, b"}})).debug_hide_names(),
            (std::vector<std::string>{"a", " b"}));
  EXPECT_EQ(SwitchCells(fake({{"ZEF_DEBUG_HIDE", ",x,"}})).debug_hide_names(),
            (std::vector<std::string>{"", "x", ""}));
  EXPECT_EQ(SwitchCells(fake({{"ZEF_DEBUG_HIDE", ""}})).debug_hide_names(),
            (std::vector<std::string>{""}));
  EXPECT_TRUE(SwitchCells(fake({})).debug_hide_names().empty());
  EXPECT_TRUE(SwitchCells(fake({{"ZEF_DEBUG_HIDE", kNotUtf8}})).debug_hide_names().empty());
}

// Without a filter any pad is admitted, named or not. With one, the pad needs a name that contains
// the filter in the same letter case. An empty filter is contained in any name, so it turns away
// just the unnamed pads.
TEST(client_switches, GamepadAdmission) {
  using Name = std::optional<std::string>;
  const struct {
    Name only;
    Name pad;
    bool admitted;
  } cases[] = {
      {"Xbox", "Xbox Wireless Controller", true},
      {"Xbox", "xbox pad", false},
      {"Xbox", std::nullopt, false},
      {"", std::nullopt, false},
      {"", "", true},
      {"", "Any Pad", true},
      {std::nullopt, std::nullopt, true},
      {std::nullopt, "Any Pad", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gamepad_admitted(c.only, c.pad), c.admitted)
        << c.only.value_or("<unset>") << " / " << c.pad.value_or("<unnamed>");
  }
  EXPECT_EQ(SwitchCells(fake({{"ZEF_GAMEPAD_ONLY", "Xbox"}})).gamepad_only(), "Xbox");
  EXPECT_FALSE(SwitchCells(fake({{"ZEF_GAMEPAD_ONLY", kNotUtf8}})).gamepad_only());
}

TEST(client_switches, DebugCameraFile) {
  testkit::TempDir dir;
  // The same file is overwritten on each call, so new cells are made to read it afresh.
  const auto camera = [&](std::string_view text) {
    const auto path = dir.write_text("camera.json", text);
    return SwitchCells(fake({{"ZEF_DEBUG_CAMERA", path.string()}})).debug_camera();
  };
  const auto good =
      camera(R"({"eye": [1, 2.5, -3], "up": [0, 1, 0], "forward": [0.0, 0, 1e40], "note": "x"})");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->eye, (std::array<float, 3>{1.0F, 2.5F, -3.0F}));
  EXPECT_EQ(good->up, (std::array<float, 3>{0.0F, 1.0F, 0.0F}));
  // 1e40 is beyond the range of float (about 3.4e38) and becomes infinity instead of making the
  // file invalid. The unknown "note" field is ignored.
  EXPECT_EQ(good->forward[2], std::numeric_limits<float>::infinity());

  // One fault per file, and any of them discards the camera: a vector that is absent, too long,
  // null or holds a string, a wrong outer type, trailing text, or no JSON at all.
  const char* bad_files[] = {
      R"({"eye": [1, 2, 3], "up": [0, 1, 0]})",
      R"({"eye": [1, 2, 3], "up": [0, 1, 0], "forward": [0, 0, 1, 0]})",
      R"({"eye": [1, 2, 3], "up": [0, 1, 0], "forward": [0, 0, "1"]})",
      R"({"eye": [1, 2, 3], "up": null, "forward": [0, 0, 1]})",
      R"([[1, 2, 3], [0, 1, 0], [0, 0, 1]])",
      R"({"eye": [1, 2, 3], "up": [0, 1, 0], "forward": [0, 0, 1]} x)",
      "not json",
      "",
  };
  for (const char* text : bad_files) EXPECT_FALSE(camera(text)) << text;
  EXPECT_FALSE(camera("{\"eye\": [1, 2, 3], \"up\": [0, 1, 0], \"forward\": [0, 0, 1]}\xff"));
  EXPECT_FALSE(
      SwitchCells(fake({{"ZEF_DEBUG_CAMERA", (dir / "missing").string()}})).debug_camera());
  // The path exists but is a folder, so there is no text to read.
  EXPECT_FALSE(SwitchCells(fake({{"ZEF_DEBUG_CAMERA", dir.path().string()}})).debug_camera());
}

TEST(client_switches, CellsReadTheEnvironmentOnce) {
  std::map<std::string, int> reads;
  std::string value = "1";
  const SwitchCells cells([&](const char* name) -> std::optional<std::string> {
    ++reads[name];
    // Captured by reference, so the assignment below changes what a second read would return.
    return value;
  });
  EXPECT_TRUE(cells.no_enemy_shadows());
  value = "0";
  EXPECT_TRUE(cells.no_enemy_shadows());
  EXPECT_EQ(reads["ZEF_NO_ENEMY_SHADOWS"], 1);
  // A plan that computed none stays none; the folder was never read for it.
  const SwitchCells none([&](const char* name) -> std::optional<std::string> {
    ++reads[name];
    return std::nullopt;
  });
  EXPECT_FALSE(none.shot_plan());
  EXPECT_FALSE(none.shot_plan());
  EXPECT_EQ(reads["ZEF_SHOT_FRAMES"], 1);
  EXPECT_EQ(reads.count("ZEF_SHOT_DIR"), 0U);
}

// Runs in a child process: the process's cells, then a changed environment.
[[noreturn]] void change_environment_after_first_use() {
  ::setenv("ZEF_NO_ZMOD", "1", 1);
  ::setenv("ZEF_DEBUG_HIDE", "a,b", 1);
  // The first call fills the process's cell, so the variables have to be set before it.
  const bool first = no_zmod();
  // A copy, so that the later comparison is with the old contents and not with the same object.
  const std::vector<std::string> names = debug_hide_names();
  ::unsetenv("ZEF_NO_ZMOD");
  ::setenv("ZEF_DEBUG_HIDE", "c", 1);
  const bool same = first && no_zmod() && debug_hide_names() == names &&
                    names == std::vector<std::string>{"a", "b"};
  // Leaves at once without running static destructors, and the exit code carries the verdict to
  // the parent.
  std::_Exit(same ? 0 : 1);
}

// In a child, so that this process's cells stay untouched.
TEST(client_switches, ProcessCellsIgnoreLaterEnvironmentChanges) {
  // The threadsafe style starts the test program anew for the child, so its cells are not
  // inherited already filled from this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(change_environment_after_first_use(), ::testing::ExitedWithCode(0), "");
}

TEST(client_switches, ConcurrentFirstCallsComputeOnce) {
  std::atomic<int> reads{0};
  const SwitchCells cells([&](const char* name) -> std::optional<std::string> {
    ++reads;
    if (std::string_view(name) == "ZEF_DEBUG_HIDE") return "a,b,c";
    if (std::string_view(name) == "ZEF_GAMEPAD_ONLY") return "pad";
    return std::nullopt;
  });
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  // Sized up front so that a thread writes only its own slot and nothing is reallocated.
  std::vector<const std::vector<std::string>*> seen(kThreads);
  // A vector<bool> would pack neighbours into shared bytes, and the threads' writes would race.
  std::vector<std::uint8_t> admitted(kThreads);  // one byte per thread
  {
    // jthread joins in its destructor, so the results are read only after this block has ended.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        ++ready;
        // Spins until all eight threads have arrived, so that their first calls overlap as closely
        // as possible.
        while (ready.load() < kThreads) {
        }
        seen[static_cast<std::size_t>(i)] = &cells.debug_hide_names();
        // "pad" sits at the end of "my pad", so the match need not be at the start of the name.
        admitted[static_cast<std::size_t>(i)] =
            gamepad_admitted(cells.gamepad_only(), std::string("my pad"));
      });
    }
  }
  for (int i = 0; i < kThreads; ++i) {
    // Equal addresses show that the threads share one list, not equal copies.
    EXPECT_EQ(seen[static_cast<std::size_t>(i)], seen[0]);
    EXPECT_TRUE(admitted[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(seen[0]->size(), 3U);
  // One read for ZEF_DEBUG_HIDE and one for ZEF_GAMEPAD_ONLY, in spite of eight callers.
  EXPECT_EQ(reads.load(), 2);
}

TEST(client_switches, LogFiles) {
  testkit::TempDir dir;
  const auto path = dir / "sound.log";
  for (const char* run : {"first", "second"}) {
    // Each pass opens the log again through new cells, so the second line shows that an existing
    // file is appended to.
    const SwitchCells cells(fake({{"ZEF_SOUND_LOG", path.string()}}));
    ASSERT_NE(cells.sound_log(), nullptr);
    cells.sound_log()->write_line(run);
  }
  EXPECT_EQ(testkit::read_text(path), "first\nsecond\n");
  EXPECT_EQ(SwitchCells(fake({{"ZEF_SOUND_LOG", (dir / "no/such/dir").string()}})).sound_log(),
            nullptr);
  EXPECT_EQ(SwitchCells(fake({})).sound_log(), nullptr);

  const auto attract_path = dir / "attract.log";
  const SwitchCells attract(fake({{"ZEF_DEBUG_ATTRACT", attract_path.string()}}));
  ASSERT_NE(attract.attract_log().file, nullptr);
  trace_line(attract.attract_log(), "ATTRACT step");
  // "0.ddd ATTRACT step\n": seconds since the cell was computed, three decimals.
  const std::string line = testkit::read_text(attract_path);
  // Five characters for "0.ddd" and fourteen for the rest, newline included.
  ASSERT_EQ(line.size(), 19U) << line;
  // Holds only while less than a second passes between computing the cell and writing the line.
  EXPECT_EQ(line.substr(0, 2), "0.");
  EXPECT_TRUE(std::all_of(line.begin() + 2, line.begin() + 5, ::isdigit)) << line;
  EXPECT_EQ(line.substr(5), " ATTRACT step\n");
  // "1" opens no file of that name, and a folder that does not exist is not created.
  for (const char* value : {"1", "/no/such/folder/attract.log"}) {
    EXPECT_EQ(SwitchCells(fake({{"ZEF_DEBUG_ATTRACT", value}})).attract_log().file, nullptr);
  }
}

TEST(client_switches, SoundLogLines) {
  const auto names = [](std::uint32_t handle) -> std::optional<std::string> {
    if (handle == 0x1F0) return "DOOR";
    return std::nullopt;
  };
  using namespace core::event;
  // The line gives id, name, volume, pan and priority in hex, which is not the order of the
  // fields: volume 127 is 0x7f, pan 0 comes next and priority 3 is last.
  EXPECT_EQ(sound_log_line(
                Sound{.id = 0x1F0, .position = {}, .volume = 127, .priority = 3, .pan = 0}, names),
            "0x1f0 DOOR 0x7f 0x0 0x3");
  // Negative numbers are printed as 32-bit two's complement, so -2 becomes 0xfffffffe. An id
  // without a name shows a question mark.
  EXPECT_EQ(
      sound_log_line(LoopSound{.id = -1, .position = {}, .volume = -2, .priority = 16, .pan = 255},
                     names),
      "0xffffffff ? 0xfffffffe 0xff 0x10");
  // Stopping a sound writes no line, even though this id has a name.
  EXPECT_EQ(sound_log_line(StopSound{.id = 0x1F0}, names), std::nullopt);
}

}  // namespace
}  // namespace zef::play
