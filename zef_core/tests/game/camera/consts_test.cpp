/*
 * Builds small ELF images from a map of symbol names to bytes and reads the camera constants back
 * from them. Each test takes the synthetic level's valid symbols, then replaces or erases some to
 * reach one outcome. The loaders are called directly for exact values and error order, and through
 * level setup to show that the same errors stop it. A missing symbol is reported as a ParseError,
 * while short data and broken rules are reported as plain strings.
 */
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "../setup/build_game_helpers.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/formats/elf.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core {
namespace {

using test::build_error;
using Symbols = std::map<std::string, std::vector<std::uint8_t>>;

// Returns a new map on each call, so changes in one test cannot reach another. The values expected
// below that a test does not set itself come from this synthetic level.
Symbols good_symbols() {
  return testkit::SyntheticLevel().symbols;
}

// `bytes` is a named local so that it outlives both the parse and the load, whether or not the
// parsed ELF refers to it.
std::expected<CamConsts, SetupError> load(const Symbols& symbols) {
  testkit::ElfBuilder builder;
  for (const auto& [name, bytes] : symbols) builder.object(name, bytes);
  const std::vector<std::uint8_t> bytes = builder.build().bytes;
  const auto exe = formats::elf::parse(bytes);
  EXPECT_TRUE(exe.has_value());
  return camera::load_cam_consts(*exe);
}

// Folds success into the text "ok" so a case table can hold good and bad outcomes in one column.
std::string text_of(const std::expected<CamConsts, SetupError>& r) {
  return r ? std::string("ok") : r.error().display();
}

TEST(CamConsts, ReadsTheTenWordsInOrder) {
  // The three replaced words show that values are stored as read: 0xFFFFFFFF arrives as the signed
  // value -1, not as 1, and a negative epsilon is accepted.
  Symbols s = good_symbols();
  s["ADJUST_SPF"] = testkit::le_words({0xFFFF'FFFFU});   // any non-zero value is on
  s["ZOOM_ADJUST"] = testkit::le_words({0x7FC0'0000U});  // a NaN is taken as it is
  s["CAM_EPSILON"] = testkit::le_floats({-0.5F});
  const auto c = load(s);
  ASSERT_TRUE(c.has_value()) << text_of(c);
  EXPECT_EQ(c->cam_hist_size, 9);
  EXPECT_EQ(c->max_zoom_frames, 30);
  // Compared as bits because a NaN is unequal to itself.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(c->zoom_adjust), 0x7FC0'0000U);
  EXPECT_EQ(c->max_zoom_adjust, 2.0F);
  EXPECT_EQ(c->adjust_spf, -1);
  EXPECT_EQ(c->adjust_max_rad, 0.5F);
  EXPECT_EQ(c->adjust_max_rad_1player, 0.25F);
  EXPECT_EQ(c->cam_rot_frames, 30);
  EXPECT_EQ(c->cam_epsilon, -0.5F);
  EXPECT_EQ(c->cam_performance_test, 0);
}

TEST(CamConsts, SymbolSizesAndLayoutRules) {
  constexpr std::string_view kShort = "short camera global";
  constexpr std::string_view kLayout = "camera history/frame constants outside the record layout";
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string_view expected;
  };
  // The history size must be exactly 9, so both neighbours 8 and 10 fail. The two frame counts are
  // signed and must be at least 1: 0, 0x80000000 (the lowest int32) and 0xFFFFFFFF (-1) fail,
  // while 1 passes. A symbol needs at least four bytes; longer ones are accepted and their tail is
  // ignored.
  const std::vector<Case> cases = {
      {"CAM_HIST_SIZE", {9, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD}, "ok"},  // only four bytes read
      {"MAX_ZOOM_FRAMES", {1, 0, 0}, kShort},
      {"camPerformanceTest", {1, 0, 0}, kShort},
      {"CAM_HIST_SIZE", testkit::le_words({8}), kLayout},
      {"CAM_HIST_SIZE", testkit::le_words({10}), kLayout},
      {"MAX_ZOOM_FRAMES", testkit::le_words({0}), kLayout},
      {"MAX_ZOOM_FRAMES", testkit::le_words({0x8000'0000U}), kLayout},
      {"CAM_ROT_FRAMES", testkit::le_words({0}), kLayout},
      {"CAM_ROT_FRAMES", testkit::le_words({0xFFFF'FFFFU}), kLayout},
      {"MAX_ZOOM_FRAMES", testkit::le_words({1}), "ok"},
  };
  for (const Case& c : cases) {
    Symbols s = good_symbols();
    s[c.name] = c.bytes;
    EXPECT_EQ(text_of(load(s)), c.expected) << c.name;
  }
}

// Three things are wrong at once, so the result shows the order of the steps: symbols are looked
// up and read before the layout rules are applied. A loader that checked each value as it read it
// would report the history size first.
TEST(CamConsts, LookupErrorsComeFirst) {
  Symbols s = good_symbols();
  s["CAM_HIST_SIZE"] = testkit::le_words({8});  // breaks a layout rule
  s["MAX_ZOOM_FRAMES"] = testkit::le_words({0});
  s.erase("CAM_EPSILON");
  const auto missing = load(s);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(std::holds_alternative<formats::ParseError>(missing.error().kind));

  // A short symbol read before the checks wins over the broken rules.
  s["CAM_EPSILON"] = {1, 2};
  EXPECT_EQ(text_of(load(s)), "short camera global");
}

// Runs the same failures through the whole level setup. The errors must arrive unwrapped, with
// their kind and text as the loader made them.
TEST(CamConsts, BadWordsEndLevelSetup) {
  testkit::SyntheticLevel missing;
  missing.symbols.erase("CAM_ROT_FRAMES");
  const SetupError error = build_error(missing);
  ASSERT_TRUE(std::holds_alternative<formats::ParseError>(error.kind));
  EXPECT_EQ(std::get<formats::ParseError>(error.kind).reason, "ELF: missing symbol CAM_ROT_FRAMES");

  testkit::SyntheticLevel short_word;
  short_word.symbols["ZOOM_ADJUST"] = {0, 0};
  EXPECT_EQ(build_error(short_word), SetupError{std::string("short camera global")});

  testkit::SyntheticLevel history;
  history.symbols["CAM_HIST_SIZE"] = testkit::le_words({8});
  EXPECT_EQ(build_error(history),
            SetupError{std::string("camera history/frame constants outside the record layout")});
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

// Joins the values into one string, so a swapped pair shows up as a plain text difference.
// std::to_string prints six decimals and each value is followed by a space, hence the trailing
// space in the expected text.
std::string boss_text(const Symbols& symbols) {
  testkit::ElfBuilder builder;
  for (const auto& [name, bytes] : symbols) builder.object(name, bytes);
  const std::vector<std::uint8_t> bytes = builder.build().bytes;
  const auto exe = formats::elf::parse(bytes);
  EXPECT_TRUE(exe.has_value());
  const auto c = camera::load_boss_cam_consts(*exe);
  if (!c) return c.error().display();
  std::string out;
  for (float v : c->values) out += std::to_string(v) + " ";
  return out;
}

TEST(BossCamConsts, TenFloatsInOrderAndTheirErrors) {
  Symbols s = good_symbols();
  // Eight bytes holding two floats: -4.5 has to appear as the ninth value, and 99 nowhere.
  s["CAMMAXDIRVEL"] = testkit::le_floats({-4.5F, 99.0F});  // only the first word is read
  EXPECT_EQ(boss_text(s),
            "90.000000 1.250000 3.000000 6.000000 2.000000 4.000000 60.000000 120.000000 "
            "-4.500000 8.000000 ");

  // A short symbol here has its own text, "short boss camera global", so a message tells which of
  // the two loaders failed.
  Symbols short_last = good_symbols();
  short_last["CAMDIRACCEL"] = {1, 2};
  EXPECT_EQ(boss_text(short_last), "short boss camera global");

  testkit::SyntheticLevel missing;
  missing.symbols.erase("BOSS_DIST_FACTOR");
  const SetupError error = test::build_error(missing);
  ASSERT_TRUE(std::holds_alternative<formats::ParseError>(error.kind));
  EXPECT_EQ(std::get<formats::ParseError>(error.kind).reason,
            "ELF: missing symbol BOSS_DIST_FACTOR");
  testkit::SyntheticLevel short_word;
  short_word.symbols["CAMYAWACCEL"] = {0, 0};
  EXPECT_EQ(test::build_error(short_word), SetupError{std::string("short boss camera global")});
}

}  // namespace
}  // namespace zef::core
