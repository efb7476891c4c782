/*
 * Checks the loading of the front-end script tables from a built executable, the stepping through
 * that script, and the memory card check. The loading tests fill ExecutableTables, change or
 * remove something, build a BuiltExe and read it through elf(). The stepping tests write an
 * AttractScript by hand and call next_step on it. Position, pass, variant and demo code live in
 * the script and carry over from call to call, so the order and number of calls decide what is
 * answered. The card check keeps its state in a CardCheck in the same way.
 */
#include "zef/core/game/frontend/attract.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exe_fixture.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::core {
namespace {

using testing::BuiltExe;
using testing::kUnmapped;
using testkit::ExecutableTables;
using Kind = AttractOp::Kind;
using Script = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The default demo code 0x0101 differs from the codes the tests expect from a normal search, so it
// shows when the fallback was used.
AttractScript script_of(Script table) {
  AttractScript s;
  s.table = std::move(table);
  s.default_demo = 0x0101;
  return s;
}

// The expected answer for a movie step. Its value is 0 because the comparison covers the whole
// AttractOp.
AttractOp movie(std::string name) {
  return {Kind::Movie, std::move(name), 0};
}

TEST(Attract, LoadReadsTheScriptMoviesWorldsAndDefaults) {
  ExecutableTables t;
  testkit::AttractFields f;
  f.worlds = {{1, 2}, {13, -4}};
  f.movies.push_back({std::nullopt, "B1", "B2", "B3"});
  f.transmitter1 = -9;
  f.transmitter2 = 33;
  testkit::add_attract_tables(f, t);
  const BuiltExe exe(t);

  const auto s = attract::load_attract_tables(exe.elf());
  ASSERT_TRUE(s) << s.error();
  AttractScript want;
  want.table = f.script;
  want.movies = {{"INTRO", "INTRO", std::nullopt, "END"}, {std::nullopt, "B1", "B2", "B3"}};
  // The builder gives the world number first and the cursor second, while the loaded entry has
  // level flags, cursor, world. A negative cursor is loaded as 0: {13, -4} becomes cursor 0 of
  // world 13.
  want.worlds = {{std::nullopt, 2, 1}, {std::nullopt, 0, 13}};
  // The two transmitter words are read as signed numbers, so -9 must stay -9.
  want.flyby_resume = {-9, 33};
  want.default_demo = f.default_demo;
  EXPECT_EQ(*s, want);
}

TEST(Attract, LoadFailsWithTheTextOfTheFirstFailedRead) {
  struct Case {
    const char* name;
    void (*breaks)(ExecutableTables&);
    std::string error;
  };
  // One item is damaged per row and the rest stays complete, so the text must name that item. The
  // default demo code is found by a fixed address and not by a symbol, which is why its row erases
  // from addressed.
  const Case cases[] = {
      {"no world table", [](ExecutableTables& t) { t.symbols.erase("worlddatas"); },
       "data at 0x0, entry None: ELF: missing symbol worlddatas"},
      {"short transmitter",
       [](ExecutableTables& t) {
         t.symbols["transmitter2"] = {1, 2};
       },
       "data at 0x0, entry None: ELF: transmitter2 is shorter than 4 bytes"},
      {"no default demo code",
       [](ExecutableTables& t) { t.addressed.erase(attract::kDefaultDemoAddress); },
       "data at 0x0, entry None: ELF: address 0x20f96c is not file-backed"},
  };
  for (const Case& c : cases) {
    // The tables are made anew for each row, since breaks changes them in place.
    ExecutableTables t;
    testkit::add_attract_tables({}, t);
    c.breaks(t);
    const BuiltExe exe(t);
    const auto s = attract::load_attract_tables(exe.elf());
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error(), c.error) << c.name;
  }
}

TEST(Attract, ReadTextFallsBackToShorterReads) {
  struct Case {
    std::size_t room;  // bytes the segment holds from the text on
    std::optional<std::string> text;
  };
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const Case cases[] = {
      {200, letters},               // 128 bytes read, cut at the zero
      {62, letters.substr(0, 32)},  // 64 fails, 32 succeeds
      {20, letters.substr(0, 16)},  // 16 bytes without a zero
      {15, std::nullopt},           // no read fits
  };
  for (const Case& c : cases) {
    ExecutableTables t;
    std::vector<std::uint8_t> bytes(letters.begin(), letters.end());
    // Resizing pads with zeros or cuts. The text has 62 letters, so 200 adds 138 zeros and gives
    // the read its terminator, while 20 and 15 cut letters off.
    bytes.resize(c.room);
    constexpr std::uint32_t kAt = 0x0050'0000;
    t.addressed[kAt] = bytes;
    const BuiltExe exe(t);
    EXPECT_EQ(attract::read_text(exe.elf(), kAt), c.text) << c.room;
  }
  ExecutableTables t;
  // The byte E9 does not form a valid UTF-8 sequence here. It is replaced by U+FFFD, whose UTF-8
  // bytes are EF BF BD, and the rest of the text survives.
  const std::uint32_t bad = t.text("Caf\xE9");
  const BuiltExe exe(t);
  EXPECT_EQ(attract::read_text(exe.elf(), bad), "Caf\xEF\xBF\xBD");
  EXPECT_EQ(attract::read_text(exe.elf(), 0), std::nullopt);
}

TEST(Attract, CreditsReadThreeListsAndKeepUnreadableLinesEmpty) {
  ExecutableTables t;
  testkit::AttractFields f;
  testkit::add_attract_tables(f, t);
  auto& second = t.symbols["credit_text2"];
  // kUnmapped lies in no segment, so the line cannot be read. It keeps its place as an empty
  // string and the list does not get shorter.
  const auto extra = testkit::le_words({kUnmapped, 0});
  second.insert(second.end(), extra.begin(), extra.end());
  {
    const BuiltExe exe(t);
    const auto credits = attract::load_credits(exe.elf());
    ASSERT_TRUE(credits) << credits.error();
    Credits want;
    want.lines = {{{"ZEF", "Programming"}, {"Art", "", ""}, {"Thanks for playing"}}};
    EXPECT_EQ(*credits, want);
  }
  // BuiltExe makes its image in the constructor, so the erased symbol is missing just from the
  // executable built after this line. One missing list fails the whole load, although the other
  // two can still be read.
  t.symbols.erase("credit_text3");
  const BuiltExe exe(t);
  const auto missing = attract::load_credits(exe.elf());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "data at 0x0, entry None: ELF: missing symbol credit_text3");
}

TEST(Attract, JumpsLookAmongTheFirstThirteenEntries) {
  struct Case {
    const char* name;
    bool after_game;
    std::int32_t request;
    AttractOp result;
    std::size_t position;  // after the call
  };
  const Case cases[] = {
      {"after a game", true, 0x8002, movie("M4V0"), 4},
      {"no game played", false, 0x8002, movie("M1V0"), 3},
      {"flag jump to 0x8000", false, -1, AttractOp{}, 6},
      {"beyond 13 entries", false, 0x8005, movie("M0V0"), 9},
  };
  for (const Case& c : cases) {
    // 0x8002 stands at entries 2 and 3: without a game the first is taken, after a game the
    // second. 0x8005 stands at entry 13, the fourteenth, where the search no longer looks. That
    // request falls back to walking on from position 8, plays M0V0 and leaves position 9.
    AttractScript s = script_of({{0x8004, 0},
                                 {0x8009, 0},
                                 {0x8002, 1},
                                 {0x8002, 4},
                                 {0x8003, 0},
                                 {0x8000, 0},
                                 {0x8007, 0},
                                 {0x8007, 0},
                                 {0x8001, 0},
                                 {0x8007, 0},
                                 {0x8007, 0},
                                 {0x8007, 0},
                                 {0x8007, 0},
                                 {0x8005, 0}});
    for (int m = 0; m < 5; ++m) {
      const std::string p = "M" + std::to_string(m) + "V";
      s.movies.push_back({p + "0", p + "1", p + "2", p + "3"});
    }
    s.after_game = c.after_game;
    // The three start values are not zero, so the reset of pass and variant can be seen. It also
    // happens when the requested entry is not found.
    s.position = 8;
    s.pass = 7;
    s.variant = 2;
    const AttractOp op = attract::next_step(s, c.request, c.request < 0);
    EXPECT_EQ(op, c.result) << c.name;
    EXPECT_EQ(s.position, c.position) << c.name;
    EXPECT_EQ(s.pass, 0) << c.name;
    EXPECT_EQ(s.variant, 0) << c.name;  // -1 after the jump, 0 once walked
  }
}

TEST(Attract, WalkSkipsByPassVariantAndFlags) {
  // 0x8000 only on passes 15, 31, ...
  AttractScript s = script_of({{0x8000, 0}, {0x8007, 0}, {-1, 0}, {0x8009, 0}});
  std::vector<std::int32_t> shown;
  // A pass normally takes one call, and passes 15 and 31 take two. Pass 31 is therefore done after
  // 34 calls, and 40 are enough.
  for (int call = 0; call < 40; ++call) {
    const std::int32_t pass = s.pass;
    EXPECT_EQ(attract::next_step(s, -1, false), AttractOp{});
    // Both entries answer an empty AttractOp, so s.op is what tells them apart. The pass is read
    // before the call because the call that takes the last entry already moves it on.
    if (s.op == 0x8000) shown.push_back(pass);
  }
  EXPECT_EQ(shown, (std::vector<std::int32_t>{15, 31}));

  // The fly-by only on the first pass, the boot screen only until shown.
  AttractScript t = script_of({{0x8009, 0}, {0x8004, 0}, {0x8004, 3}});
  EXPECT_EQ(attract::next_step(t, -1, false).kind, Kind::Flyby);
  EXPECT_EQ(attract::next_step(t, -1, false), (AttractOp{Kind::Screen, {}, 0}));
  EXPECT_EQ(t.boot_shown, 1);
  EXPECT_EQ(attract::next_step(t, -1, false), (AttractOp{Kind::Screen, {}, 3}));
  EXPECT_EQ(attract::next_step(t, -1, false), (AttractOp{Kind::Screen, {}, 3}));
  // Call 3 takes the last entry and brings the pass to 1. Call 4 skips the fly-by and the boot
  // screen, takes the last entry again and brings it to 2.
  EXPECT_EQ(t.pass, 2);
}

TEST(Attract, MovieNamesFollowTheVariant) {
  AttractScript s = script_of({{0x8001, 0}, {0x8001, 7}});
  s.movies = {{"A0", "A1", std::nullopt, "A3"}};
  std::vector<std::string> names;
  // A round has two entries, so the variant changes after two calls, and eight calls show four
  // variants.
  for (int call = 0; call < 8; ++call) names.push_back(attract::next_step(s, -1, false).movie);
  // Variants 0, 1, 2 (missing: the variant-0 name), 3, 0; entry 7 has no names.
  EXPECT_EQ(names, (std::vector<std::string>{"A0", "", "A1", "", "A0", "", "A3", ""}));
}

TEST(Attract, DemoLevelsRotateOverWorldsAndFlaggedLevels) {
  AttractScript s = script_of({{0x8003, 0}});
  // A level with the value 2 can be shown; those with 0 or 1 are passed over. The code holds the
  // world in its high byte and the level index in its low byte, so world 1 gives 0x0100 and
  // 0x0102. World 2 has no such level and world 3 has no list, and the search comes round to world
  // 1 again.
  s.worlds = {{std::vector<std::uint16_t>{2, 0, 2}, 0, 1},
              {std::vector<std::uint16_t>{0, 1}, 0, 2},
              {std::nullopt, 0, 3}};
  s.demo_code = 0x0100;
  std::vector<std::int32_t> codes;
  for (int call = 0; call < 4; ++call) codes.push_back(attract::next_step(s, -1, false).value);
  EXPECT_EQ(codes, (std::vector<std::int32_t>{0x0100, 0x0102, 0x0100, 0x0102}));

  AttractScript past = script_of({});
  // Cursor 9 lies beyond the three levels, so the search starts again at level 0. That one is not
  // flagged, level 1 is taken, and the cursor is left at 2, one past it.
  past.worlds = {{std::vector<std::uint16_t>{0, 2, 2}, 9, 5}};
  EXPECT_EQ(attract::next_demo_level(past, 0x0500), 0x0501);
  EXPECT_EQ(past.worlds[0].cursor, 2U);

  AttractScript none = script_of({{0x8006, 0}});
  none.worlds = {{std::nullopt, 0, 1}};
  EXPECT_EQ(attract::next_demo_level(none, 0x0100), std::nullopt);
  // With no level to be found, the step answers the script's default demo code.
  EXPECT_EQ(attract::next_step(none, -1, false), (AttractOp{Kind::Demo, {}, 0x0101}));
}

TEST(Attract, AWalkWithEveryEntrySkippedAnswersOtherAfterOneRound) {
  AttractScript s = script_of({{0x8001, 4}, {0x8004, 0}, {0x8002, 4}, {-1, 0}});
  s.movies = {{"M", "M", "M", "M"}};
  s.boot_shown = 2;
  s.position = 1;
  // A negative demo code is replaced by the default during the call, even though no demo is
  // answered.
  s.demo_code = -1;
  EXPECT_EQ(attract::next_step(s, -1, false), AttractOp{});
  EXPECT_EQ(s.pass, 1);
  EXPECT_EQ(s.variant, 1);
  // One full round ends where it began, at entry 1. Without this stop a table of skipped entries
  // would be walked for ever.
  EXPECT_EQ(s.position, 1U);
  EXPECT_EQ(s.op, -1);
  EXPECT_EQ(s.demo_code, 0x0101);
  EXPECT_EQ(attract::next_step(s, 0x8001, false), AttractOp{});
  // The request sets the pass back to 0 and the fruitless round adds one, so it is 1 again and not
  // 2.
  EXPECT_EQ(s.pass, 1);

  AttractScript empty = script_of({});
  EXPECT_EQ(attract::next_step(empty, -1, false), AttractOp{});
  EXPECT_EQ(empty.pass, 1);
}

TEST(Attract, NoTableAdvancesPassAndVariantOnly) {
  // The table is left unassigned here, and the request has nothing to search. The variant runs
  // from 0 to 3, so 3 goes back to 0.
  AttractScript s;
  s.default_demo = 0x0203;
  s.variant = 3;
  s.position = 4;
  EXPECT_EQ(attract::next_step(s, 0x8001, false), AttractOp{});
  EXPECT_EQ(s.pass, 1);
  EXPECT_EQ(s.variant, 0);
  EXPECT_EQ(s.position, 0U);
  EXPECT_EQ(s.op, -1);
  EXPECT_EQ(s.demo_code, 0x0203);
}

TEST(Attract, CardCheckWalksEveryPortAndSlot) {
  const CardProbe client = [](std::int32_t port, std::int32_t slot) {
    return port == 0 && slot == 0 ? CardStatus{2, true} : CardStatus{0, false};
  };
  CardCheck c;
  int calls = 0;
  std::expected<bool, std::string> done = false;
  // The result is tested before it is read, since an error holds no bool. The limit of 100 ends
  // the test if the check never finishes.
  while (calls < 100 && done && !*done) {
    done = attract::card_check(c, client);
    ++calls;
    // State 99 is reached one call before the check answers true. Empty slots are no error here,
    // because the first slot held a usable card.
    if (calls == 25) {
      EXPECT_EQ(c.state, 99);
    }
  }
  EXPECT_EQ(calls, 26);
  EXPECT_EQ(c.found, 1);

  struct Case {
    CardProbe probe;
    std::string error;
  };
  // The state in the text depends on what the probe reports: 3 for status 2 without the second
  // field set, 21 when no slot has a card, and 7 for status 7.
  const Case cases[] = {
      {[](std::int32_t, std::int32_t) {
         return CardStatus{2, false};
       },
       "card check state 3 (an unformatted or full card, or none) is not ported"},
      {[](std::int32_t, std::int32_t) {
         return CardStatus{0, false};
       },
       "card check state 21 (an unformatted or full card, or none) is not ported"},
      {[](std::int32_t, std::int32_t) {
         return CardStatus{7, false};
       },
       "card check state 7 (an unformatted or full card, or none) is not ported"},
  };
  for (const Case& k : cases) {
    CardCheck check;
    std::expected<bool, std::string> step = false;
    // If the check never failed, step would still hold a value after 100 calls and the assertion
    // below would report it.
    for (int i = 0; i < 100 && step && !*step; ++i) step = attract::card_check(check, k.probe);
    ASSERT_FALSE(step) << k.error;
    EXPECT_EQ(step.error(), k.error);
  }
}

}  // namespace
}  // namespace zef::core
