/*
 * Drives the attract sequence from small script tables, turns hex player records into a save
 * capture and builds a HUD image from package bitmaps. The attract tests share one pattern: a
 * fixture fills the script, movies and default demo, the test seeds fields that must change or
 * survive, and a call to advance_attract or start_attract moves the state. The outcome is read
 * back as the variant index of the current step. Table cases build their own FrontEnd, so no
 * script position leaks between them, while successive calls within a test continue from the state
 * the last one left.
 */
#include "zef/client/app/front_end.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "zef/client/start/front_end_load.hpp"
#include "zef/core/save/save.hpp"

namespace zef::play {
namespace {

using Script = std::vector<std::pair<std::int32_t, std::int32_t>>;
namespace page = client::menu::page;

// Gives all four strings of a movie the same text, so a test can tell which movie was chosen, M0
// to M4, whichever string the step takes its name from. The default demo 0x0101 goes with a level
// of world 1 and index 1, which the demo test relies on.
FrontEnd front_with(Script table) {
  FrontEnd front;
  front.attract.table = std::move(table);
  front.attract.default_demo = 0x0101;
  for (int m = 0; m < 5; ++m) {
    const std::string p = "M" + std::to_string(m);
    front.attract.movies.push_back({p, p, p, p});
  }
  return front;
}

LevelEntry level(std::string name, std::int32_t world, std::uint64_t index) {
  LevelEntry entry;
  entry.name = std::move(name);
  entry.world = world;
  entry.index = index;
  return entry;
}

// Returns 99 when there is no step; that is beyond the indices the tests expect, so an empty
// optional can't pass for a real kind.
std::size_t kind_of(const FrontEnd& front) {
  return front.attract_step ? front.attract_step->kind.index() : 99;
}

TEST(AdvanceAttract, TurnsScriptStepsIntoAttractSteps) {
  struct Case {
    const char* name;
    Script table;
    std::int32_t request;
    bool after_game;
    std::size_t kind;
  };
  // The movie case has two pairs with the requested code 0x8002; after a game the second must win,
  // so its argument 4 leads to M4 and not to M1. The two 0x8004 cases differ only in the argument:
  // 0 gives the boot screen, 3 a picture.
  const Case cases[] = {
      {"movie after a game", {{0x8002, 1}, {0x8002, 4}}, 0x8002, true, 2},
      {"company picture", {{0x8004, 3}}, -1, false, 1},
      {"boot screen", {{0x8004, 0}}, -1, false, 0},
      {"credits", {{0x8007, 0}, {-1, 0}, {0x8009, 0}}, -1, false, 3},
  };
  for (const Case& c : cases) {
    FrontEnd front = front_with(c.table);
    front.attract.after_game = c.after_game;
    // Carry and scroll start nonzero so that the resets checked below are visible.
    front.attract_carry = 0.5f;
    front.credits.scroll = 7;
    advance_attract(front, c.request);
    EXPECT_EQ(kind_of(front), c.kind) << c.name;
    EXPECT_EQ(front.attract_carry, 0.0f) << c.name;
    EXPECT_FALSE(front.attract_step->movie_started) << c.name;
    if (c.kind == 2) {
      EXPECT_EQ(std::get<attract_step::MovieStep>(front.attract_step->kind).name, "M4") << c.name;
    }
    if (c.kind == 3) {
      EXPECT_EQ(front.credits.scroll, 0) << c.name;
    }
  }
}

TEST(AdvanceAttract, ThirtyTwoDemosWithoutALevelLeaveTheStep) {
  // The table holds nothing but a demo pair, and the only level is in world 2, which the default
  // demo doesn't match. The search has to give up after a bounded number of tries, and the seeded
  // picture with countdown 5 stays current.
  FrontEnd front = front_with({{0x8006, 0}});
  front.config.levels = {level("other", 2, 1)};
  front.attract_step = AttractStep{.kind = attract_step::Picture{.countdown = 5}, .movie = nullptr};
  advance_attract(front, -1);
  ASSERT_EQ(kind_of(front), 1U);
  EXPECT_EQ(std::get<attract_step::Picture>(front.attract_step->kind).countdown, 5);
  EXPECT_EQ(front.demo_request, std::nullopt);

  // Once a level of world 1 and index 1 exists, the same table yields a demo step; the failed
  // search before it must not block this one.
  front.config.levels.push_back(level("castle", 1, 1));
  advance_attract(front, -1);
  EXPECT_EQ(kind_of(front), kDemoStepKind);
  EXPECT_EQ(front.demo_request, 1U);
}

TEST(AdvanceAttract, OneBootScreenPerRun) {
  FrontEnd front = front_with({{0x8004, 0}, {0x8004, 0}, {0x8004, 3}});
  advance_attract(front, -1);
  EXPECT_EQ(kind_of(front), 0U);
  // The next pair has argument 0 again, but the boot screen was already shown, so this call must
  // end on a picture.
  advance_attract(front, -1);
  EXPECT_EQ(kind_of(front), 1U);
  advance_attract(front, -1);
  EXPECT_EQ(kind_of(front), 1U);
}

TEST(AdvanceAttract, FlybyShowsPressStartAndRestartsTheIdleTimer) {
  FrontEnd front = front_with({{0x8009, 0}});
  // Starts on another page with the idle timer almost run down, so both the change to screen 0 and
  // the reset to 1800 can be seen.
  front.menu.screen = client::menu::Screen{page::Options{.at = 2, .back = {}}};
  front.attract_idle = 3.0f;
  advance_attract(front, -1);
  EXPECT_EQ(kind_of(front), 5U);
  EXPECT_EQ(front.menu.screen.number(), 0U);
  EXPECT_EQ(front.attract_idle, 1800.0f);
}

TEST(StartAttract, SwitchesPositionTheScriptFirstMatchWinning) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Env env;
    std::size_t kind;  // 99: no step
    std::optional<std::size_t> demo;
    std::int32_t boot_shown;
  };
  // The order of precedence is fly-by, credits, no attract. An empty value still counts as set.
  // Level names are case-sensitive: "Tower" finds no level, so a fly-by without a demo (kind 5)
  // starts. A value that isn't Unicode is passed over, which leaves ZEF_NO_ATTRACT to decide the
  // third case.
  const Case cases[] = {
      {"fly-by names a level", {{"ZEF_DEBUG_FLYBY", "tower"}, {"ZEF_DEBUG_CREDITS", ""}}, 4, 1, 2},
      {"fly-by names none", {{"ZEF_DEBUG_FLYBY", "Tower"}}, 5, std::nullopt, 0},
      {"fly-by not Unicode",
       {{"ZEF_DEBUG_FLYBY", "tow\xff"}, {"ZEF_NO_ATTRACT", "1"}},
       99,
       std::nullopt,
       0},
      {"credits win over no attract",
       {{"ZEF_DEBUG_CREDITS", ""}, {"ZEF_NO_ATTRACT", ""}},
       3,
       std::nullopt,
       0},
      {"no attract", {{"ZEF_NO_ATTRACT", ""}}, 99, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    FrontEnd front = front_with({{0x8009, 0}, {0x8000, 0}});
    // Two levels share the name tower; the expected demo 1 stands for the first of them.
    front.config.levels = {level("castle", 1, 1), level("tower", 12, 1), level("tower", 12, 2)};
    // Keeps a missing name (nullopt) apart from one set to an empty text, since the cases above
    // depend on that difference.
    start_attract(front, [&](const char* name) -> std::optional<std::string> {
      const auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    });
    EXPECT_EQ(kind_of(front), c.kind) << c.name;
    EXPECT_EQ(front.demo_request, c.demo) << c.name;
    EXPECT_EQ(front.attract.boot_shown, c.boot_shown) << c.name;
  }
}

std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  return core::save::hex_encode(bytes);
}

TEST(StartCapture, WholePairsGiveTheProfileAndItsDigest) {
  std::vector<std::uint8_t> record(6700);
  // Neighbouring bytes differ by 7 modulo 256, so a slice taken one byte early or late would not
  // equal the profile.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<std::uint8_t> profile(record.begin() + 2460, record.begin() + 6672);
  std::string text = hex_of(record);
  std::string broken = text;
  // Character 4000 is the first digit of byte 2000, which lies before the profile's start at 2460:
  // bad hex fails the capture even outside the bytes it keeps.
  broken[4000] = 'g';  // one bad pair would shift every later byte
  struct Case {
    const char* name;
    nlohmann::json document;
    bool capture;
    bool complaint;
  };
  // Bad hex is refused with a message, whereas an absent, non-text or too short record is refused
  // silently. The short record has 6671 bytes, one less than the profile's end at 6672.
  const Case cases[] = {
      {"whole pairs", {{"players", {text}}}, true, false},
      {"upper case",
       {{"players", {[&] {
           std::string up = text;
           for (char& ch : up) ch = static_cast<char>(std::toupper(ch));
           return up;
         }()}}},
       true,
       false},
      {"a bad pair", {{"players", {broken}}}, false, true},
      {"odd length", {{"players", {text + "0"}}}, false, true},
      {"short record", {{"players", {text.substr(0, 2 * 6671)}}}, false, false},
      {"no players", {{"players", nlohmann::json::array()}}, false, false},
      {"not a text", {{"players", {7}}}, false, false},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    const auto capture = start_capture(c.document, err);
    ASSERT_EQ(capture.has_value(), c.capture) << c.name;
    EXPECT_EQ(!err.str().empty(), c.complaint) << c.name << err.str();
    if (capture) {
      EXPECT_EQ(capture->bytes, profile) << c.name;
      EXPECT_EQ(capture->digest, core::save::sha256(profile)) << c.name;
    }
  }
}

using Page = std::pair<std::uint16_t, std::uint16_t>;

Page page_of(const core::HudFrame& f) {
  return {f.page_width, f.page_height};
}

TEST(HudImageFromPackage, FramesTakeTheirPageFromTheFirstNameThatRefersToThem) {
  client::LoadedPackage package;
  for (const auto& [w, h, flags] :
       {std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>{16, 8, 1},
        {32, 32, 0},
        {4, 2, 0}}) {
    formats::ObjectBitmap bitmap;
    bitmap.size_a = w;
    bitmap.size_b = h;
    bitmap.word_8 = flags;
    package.objects.bitmaps.push_back(bitmap);
  }
  auto named = [](std::string name, std::int16_t frame, std::uint16_t w, std::uint16_t h) {
    formats::BitmapDefinition d;
    d.name = std::move(name);
    d.bitmap_index = frame;
    // Page width and height are stored as little-endian 16-bit values: 256 becomes the bytes 0x00,
    // 0x01.
    d.bytes_32 = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                  static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)};
    return d;
  };
  package.objects.bitmap_definitions = {named("B", 1, 256, 128), named("A", 0, 64, 64),
                                        named("A2", 0, 512, 512)};
  // Frame 0 has two names, A (64 by 64) and later A2 (512 by 512), so its page must be 64 by 64.
  const core::HudImage image = hud_image_from_package("TITLE", package);
  EXPECT_EQ(image.name, "TITLE");
  ASSERT_EQ(image.frames.size(), 3U);
  EXPECT_EQ(image.frames[0].frame_flags, 1);
  EXPECT_EQ(image.frames[0].width, 16);
  EXPECT_EQ(page_of(image.frames[0]), Page(64, 64));
  EXPECT_EQ(page_of(image.frames[1]), Page(256, 128));
  // No name refers to frame 2: its own size and no texture identity.
  EXPECT_EQ(page_of(image.frames[2]), Page(4, 2));
  EXPECT_EQ(image.frames[2].texture, 0U);
  EXPECT_NE(image.frames[0].texture, 0U);
  EXPECT_NE(image.frames[0].texture, image.frames[1].texture);
  // The name list keeps the order of the definitions and does not merge names of one frame: A and
  // A2 both stay, pointing at 0.
  const std::vector<std::pair<std::string, std::uint16_t>> names{{"B", 1}, {"A", 0}, {"A2", 0}};
  EXPECT_EQ(image.sprite_names, names);
}

}  // namespace
}  // namespace zef::play
