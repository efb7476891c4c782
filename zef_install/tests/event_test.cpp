/*
 * Pins the exact text of the event lines and the rule that decides which progress events are
 * written. The first tests format single events as strings; the later ones emit into a captured
 * stream and compare what arrived. Progress tests give the reporter a clock they move by hand, so
 * they need no sleeping and can hit the 100 ms limit exactly. The throttle's state lives in the
 * reporter, which is why each of these tests makes its own.
 */
#include "zef/install/event.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "zef/testkit/captured_stream.hpp"

namespace zef::install {
namespace {

using namespace std::chrono_literals;
using install::event_line;

// Byte order puts capitals first: "Z" (0x5A) sorts before "d" (0x64). A null value is written, not
// dropped.
TEST(EventLine, KeysInByteOrderWhateverTheInsertionOrder) {
  Event e = Event::object();
  e["message"] = "m";
  e["event"] = "probe";
  e["supported"] = true;
  e["Zulu"] = 1;
  e["done"] = 2;
  e["volume"] = nullptr;
  EXPECT_EQ(event_line(e),
            "{\"Zulu\":1,\"done\":2,\"event\":\"probe\",\"message\":\"m\",\"supported\":true,"
            "\"volume\":null}\n");
}

TEST(EventLine, EscapesOnlyWhatJsonRequires) {
  const Event e = {
      {"event", "log"},
      {"message", std::string("say \"hi\"\\ now\nnext\ttab\x01 \xE2\x80\x94 \xC3\xA9")}};
  const std::string line = event_line(e);
  EXPECT_EQ(line,
            "{\"event\":\"log\",\"message\":\"say \\\"hi\\\"\\\\ now\\nnext\\ttab\\u0001 "
            "\xE2\x80\x94 \xC3\xA9\"}\n");
  // A newline inside a message must be escaped, since a raw one would split the event into two
  // lines.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(EventLine, InvalidUtf8IsReplacedNotFatal) {
  // The literal is split after \xFF because "b" is a hex digit and would otherwise be read as part
  // of the escape.
  const Event e = {{"event", "log"},
                   {"message", std::string("a\xFF"
                                           "b")}};
  EXPECT_EQ(event_line(e),
            "{\"event\":\"log\",\"message\":\"a\xEF\xBF\xBD"
            "b\"}\n");
}

TEST(EventLine, NumberForms) {
  struct Case {
    Event value;
    std::string text;
  };
  // A floating-point value keeps its ".0", so 0.0 and the integer 0 differ in the output. Other
  // doubles use the shortest digits that read back as the same value, and exponents have at least
  // two digits.
  const std::vector<Case> cases = {
      {1.0, "1.0"},
      {0.25, "0.25"},
      {0.0, "0.0"},
      {0.15, "0.15"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.4 + (0.95 - 0.4) * 3.0 / 7.0, "0.6357142857142857"},
      {1e-7, "1e-07"},
      {std::uint64_t{18'446'744'073'709'551'615ULL}, "18446744073709551615"},
      {std::int64_t{-1}, "-1"},
      {0, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(event_line({{"n", c.value}}), "{\"n\":" + c.text + "}\n") << c.text;
  }
  // Arrays keep their order; nested values use the same forms.
  EXPECT_EQ(event_line({{"event", "verify"}, {"differing", {"b", "a"}}, {"checked", 2}}),
            "{\"checked\":2,\"differing\":[\"b\",\"a\"],\"event\":\"verify\"}\n");
}

TEST(EmitEvent, WritesOneFlushedLine) {
  testkit::CapturedStream out;
  install::emit_event(install::error_event("it \"broke\""), out.get());
  install::emit_event(install::step_event(Step::Copy), out.get());
  EXPECT_EQ(out.text(),
            "{\"event\":\"error\",\"message\":\"it \\\"broke\\\"\"}\n"
            "{\"event\":\"step\",\"step\":\"copy\",\"title\":\"Copying the game's files\"}\n");
}

TEST(Steps, IdsTitlesAndBands) {
  struct Row {
    Step step;
    const char* id;
    const char* title;
    double low, high;
  };
  const std::vector<Row> rows = {
      {Step::Identify, "identify", "Checking the disc", 0.0, 0.0},
      {Step::Copy, "copy", "Copying the game's files", 0.0, 0.15},
      {Step::Read, "read", "Reading the game archive", 0.15, 0.40},
      {Step::Extract, "extract", "Extracting the game data", 0.40, 0.95},
      {Step::Config, "config", "Configuring the game", 0.95, 1.0},
  };
  // The bands join without gaps: copy ends at 0.15, where read begins, and config ends at 1.0.
  // Identify has an empty band at 0.
  for (const Row& r : rows) {
    EXPECT_EQ(step_info(r.step).id, r.id);
    EXPECT_EQ(step_info(r.step).title, r.title);
    EXPECT_EQ(step_info(r.step).low, r.low);
    EXPECT_EQ(step_info(r.step).high, r.high);
  }
}

// A clock the test moves by hand.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  ProgressReporter::Clock clock() {
    // The returned function points at this object, which must outlive the reporter and stay in
    // place.
    return [this] { return now; };
  }
};

TEST(EmitProgress, ThrottlesUnfinishedUnitsAndAlwaysWritesCompletion) {
  testkit::CapturedStream out;
  FakeClock clock;
  ProgressReporter reporter(out.get(), clock.clock());
  const auto progress = [&](std::uint64_t done, std::uint64_t total) {
    // Within the read band, 2 of 10 gives 0.15 + 0.25 * 2 / 10 = 0.2. A count beyond the total is
    // held at 0.4.
    install::emit_progress(reporter, "read", done, total, 0.15, 0.40);
  };

  clock.now += 99ms;
  progress(1, 10);  // under 100 ms since the reporter was made: dropped
  clock.now += 1ms;
  progress(2, 10);  // 100 ms: written
  clock.now += 10ms;
  progress(3, 10);  // 10 ms later: dropped
  clock.now += 1ms;
  progress(10, 10);  // complete: written at once, restarts the clock
  clock.now += 99ms;
  progress(11, 20);  // 99 ms after the completion: dropped
  progress(25, 20);  // beyond the total counts as complete
  EXPECT_EQ(
      out.text(),
      "{\"done\":2,\"event\":\"progress\",\"overall\":0.2,\"step\":\"read\",\"total\":10}\n"
      "{\"done\":10,\"event\":\"progress\",\"overall\":0.4,\"step\":\"read\",\"total\":10}\n"
      "{\"done\":25,\"event\":\"progress\",\"overall\":0.4,\"step\":\"read\",\"total\":20}\n");
}

TEST(EmitProgress, ZeroTotalWritesTheHighBound) {
  testkit::CapturedStream out;
  FakeClock clock;
  ProgressReporter reporter(out.get(), clock.clock());
  // With nothing to do there is no ratio to compute; 0 of 0 counts as complete and is written at
  // once with the band's end.
  install::emit_progress(reporter, "copy", 0, 0, 0.0, 0.15);
  install::emit_progress(reporter, "config", 1, 1, 0.95, 1.0);
  EXPECT_EQ(
      out.text(),
      "{\"done\":0,\"event\":\"progress\",\"overall\":0.15,\"step\":\"copy\",\"total\":0}\n"
      "{\"done\":1,\"event\":\"progress\",\"overall\":1.0,\"step\":\"config\",\"total\":1}\n");
}

TEST(EmitProgress, MeasuresWholeMillisecondsOfTheDifference) {
  testkit::CapturedStream out;
  FakeClock clock;
  clock.now += 500us;
  ProgressReporter reporter(out.get(), clock.clock());
  clock.now += 99'999us;  // 99.999 ms: still under 100
  install::emit_progress(reporter, "extract", 1, 3, 0.40, 0.95);
  clock.now += 1us;
  install::emit_progress(reporter, "extract", 2, 3, 0.40, 0.95);
  EXPECT_EQ(out.text(),
            "{\"done\":2,\"event\":\"progress\",\"overall\":0.7666666666666666,\"step\":"
            "\"extract\",\"total\":3}\n");
}

}  // namespace
}  // namespace zef::install
