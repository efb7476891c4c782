/*
 * Reads the attract script, its movie names, the world list and the credits out of the console
 * executable, then steps through the script one entry per call. The loaded AttractScript also
 * holds the walk's running state: position, pass, movie variant and current demo code, which
 * next_step updates on each call. Demo entries go through next_demo_level, which needs the worlds'
 * level lists; the loader leaves these unset, and without them the demo code does not advance. The
 * memory card check is separate and advances its own small state machine by one transition per
 * call.
 */
#include "zef/core/game/frontend/attract.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "exe_read.hpp"

namespace zef::core::attract {

namespace {

using formats::ByteReader;
using formats::ElfFile;

constexpr std::size_t kScriptEntrySize = 8;
constexpr std::size_t kMovieEntrySize = 16;
constexpr std::size_t kWorldSize = 44;
constexpr std::size_t kWorldFirstDemo = 40;
constexpr std::uint16_t kDemoLevelFlag = 0x2;
constexpr std::int32_t kAfterGameArgument = 4;
constexpr std::int32_t kBootScreen = 0;
constexpr std::int32_t kPauseEvery = 16;
// Tried from longest to shortest. A text that cannot be read with 128 bytes from its address may
// still load with 64, 32 or 16, but is cut there if no zero byte comes sooner.
constexpr std::array<std::uint32_t, 4> kTextReads = {128, 64, 32, 16};
constexpr std::array<const char*, 3> kCreditSymbols = {"credit_text", "credit_text2",
                                                       "credit_text3"};

// Card check states.
constexpr std::int32_t kCardEmpty = 0;
constexpr std::int32_t kCardPresent = 2;
constexpr std::int32_t kCardHoldsData = 10;
constexpr std::int32_t kCardNextSlot = 11;
// card_check has no case for this state, so a present card without data makes the following call
// return the error.
constexpr std::int32_t kCardNoData = 3;
constexpr std::int32_t kCardsWalked = 20;
constexpr std::int32_t kCardNoneFound = 21;
constexpr std::int32_t kCardPassed = 99;
constexpr std::int32_t kSlots = 4;
constexpr std::int32_t kPorts = 2;

std::unexpected<std::string> fail(const formats::ParseError& e) {
  return std::unexpected(e.display());
}

bool is_demo(std::int32_t op) {
  return op == attract_op::kDemo || op == attract_op::kDemo2 || op == attract_op::kDemo3;
}

bool is_movie(std::int32_t op) {
  return op == attract_op::kMovie || op == attract_op::kMovieAfterGame;
}

// Cycles 0, 1, 2, 3 and back to 0; the -1 that jump leaves behind becomes 0, as does anything else
// out of range.
std::int32_t wrap_variant(std::int32_t v) {
  return v >= -1 && v < 3 ? v + 1 : 0;
}

// Tells whether the walk passes over an entry. While walking, a pause is taken on one pass in
// sixteen: pass 15, 31 and so on; adding kPauseEvery before the second remainder keeps a negative
// pass in 0..15. With a request pending (`walking` false) the pause is taken at once, which
// matters because jump has just set the pass to 0.
bool skipped(const AttractScript& s, std::int32_t op, std::int32_t arg, bool walking) {
  switch (op) {
    case attract_op::kPause:
      return walking && ((s.pass % kPauseEvery) + kPauseEvery) % kPauseEvery != kPauseEvery - 1;
    case attract_op::kMovie:
    case attract_op::kMovieAfterGame:
      return arg == kAfterGameArgument && !s.after_game;
    case attract_op::kScreen:
      return arg == kBootScreen && s.boot_shown != 0;
    case attract_op::kFlyby:
      return s.pass > 0;
    default:
      return false;
  }
}

// Moves `position` to the entry a jump to `request` names, when it is among
// the first entries.
void jump(AttractScript& s, std::int32_t request) {
  const auto& table = *s.table;
  const std::size_t n = std::min(table.size(), kJumpSearch);
  for (std::size_t i = 0; i < n; ++i) {
    const auto [op, arg] = table[i];
    // After a game, a kMovieAfterGame request must also match argument 4, so an entry with the
    // same op but another argument is not taken by mistake.
    const bool wanted = s.after_game && request == attract_op::kMovieAfterGame
                            ? op == request && arg == kAfterGameArgument
                            : op == request;
    if (wanted) {
      s.position = i;
      break;
    }
  }
  // Done even when no entry matched: the position then stays put, but the pass and variant start
  // over.
  s.pass = 0;
  s.variant = -1;
}

// A negative argument means movie 0 and one past the list gives an empty name. A variant without a
// name falls back to variant 0, then to an empty name.
std::string movie_name(const AttractScript& s, std::int32_t arg) {
  const auto m = static_cast<std::size_t>(std::max(arg, 0));
  if (m >= s.movies.size()) return {};
  const MovieNames& names = s.movies[m];
  const auto v = static_cast<std::size_t>(std::clamp(s.variant, 0, 3));
  if (names[v]) return *names[v];
  return names[0].value_or(std::string());
}

// Entries one walk visits before it is back where it began: those before the
// first ending entry.
std::size_t round_length(const std::vector<std::pair<std::int32_t, std::int32_t>>& table) {
  const auto end = std::ranges::find_if(table, [](const auto& e) { return e.first < 0; });
  return static_cast<std::size_t>(end - table.begin());
}

}  // namespace

std::optional<std::string> read_text(const ElfFile& exe, std::uint32_t address) {
  if (address == 0) return std::nullopt;
  for (const std::uint32_t length : kTextReads) {
    auto text = exe_read::read(exe, address, length, exe_read::Encoding::Utf8);
    if (text) return std::move(*text);
  }
  return std::nullopt;
}

// Stops at the first symbol or address that cannot be read and returns that error. A movie name
// that cannot be read is no error; it stays empty and movie_name falls back.
std::expected<AttractScript, std::string> load_attract_tables(const ElfFile& exe) {
  AttractScript s;
  auto tab = formats::elf::read_symbol(exe, "attract_tab");
  if (!tab) return fail(tab.error());
  const ByteReader t(*tab, "ELF");
  std::vector<std::pair<std::int32_t, std::int32_t>> table;
  for (std::size_t i = 0; i < tab->size() / kScriptEntrySize; ++i) {
    table.emplace_back(t.i32_at(kScriptEntrySize * i), t.i32_at(kScriptEntrySize * i + 4));
  }
  s.table = std::move(table);

  auto movies = formats::elf::read_symbol(exe, "attract_movies");
  if (!movies) return fail(movies.error());
  const ByteReader m(*movies, "ELF");
  for (std::size_t i = 0; i < movies->size() / kMovieEntrySize; ++i) {
    MovieNames names;
    for (std::size_t v = 0; v < names.size(); ++v) {
      names[v] = read_text(exe, m.u32_at(kMovieEntrySize * i + 4 * v));
    }
    s.movies.push_back(std::move(names));
  }

  auto worlds = formats::elf::read_symbol(exe, "worlddatas");
  if (!worlds) return fail(worlds.error());
  const ByteReader w(*worlds, "ELF");
  for (std::size_t i = 0; i < worlds->size() / kWorldSize; ++i) {
    AttractWorld world;
    world.id = w.i32_at(kWorldSize * i);
    // Clamped before the cast, since a negative word would turn into a huge index.
    world.cursor =
        static_cast<std::size_t>(std::max(w.i32_at(kWorldSize * i + kWorldFirstDemo), 0));
    s.worlds.push_back(std::move(world));
  }

  auto demo = formats::elf::read_at(exe, kDefaultDemoAddress, 4);
  if (!demo) return fail(demo.error());
  s.default_demo = ByteReader(*demo, "ELF").i32_at(0);
  for (std::size_t i = 0; i < s.flyby_resume.size(); ++i) {
    auto word = exe_read::symbol(exe, i == 0 ? "transmitter1" : "transmitter2", 4);
    if (!word) return fail(word.error());
    s.flyby_resume[i] = ByteReader(*word, "ELF").i32_at(0);
  }
  return s;
}

std::expected<Credits, std::string> load_credits(const ElfFile& exe) {
  Credits c;
  for (std::size_t list = 0; list < kCreditSymbols.size(); ++list) {
    auto bytes = formats::elf::read_symbol(exe, kCreditSymbols[list]);
    if (!bytes) return fail(bytes.error());
    const ByteReader r(*bytes, "ELF");
    for (std::size_t i = 0; i < bytes->size() / 4; ++i) {
      // An address of 0 or an unreadable text becomes an empty line, so later lines keep their
      // places in the list.
      c.lines[list].push_back(read_text(exe, r.u32_at(4 * i)).value_or(std::string()));
    }
  }
  return c;
}

// Returns the entry at the saved position, or the first one after it that is not skipped, and
// leaves the position on the entry that follows. A request of 0 or more jumps first; a negative
// one just walks on. An empty AttractOp means there was nothing to show, or an op with no kind of
// its own, such as a pause.
AttractOp next_step(AttractScript& s, std::int32_t request, bool jump_to_pause) {
  if (jump_to_pause) request = attract_op::kPause;
  if (request >= 0 && s.table) jump(s, request);
  if (!s.table) {
    s.pass += 1;
    s.variant = s.variant >= 0 && s.variant < 3 ? s.variant + 1 : 0;
    s.position = 0;
    s.op = -1;
    if (s.demo_code < 0) s.demo_code = s.default_demo;
    return {};
  }

  const auto& table = *s.table;
  // Bounds the loop, so a table whose entries are all skipped ends after one round. At least one
  // visit is made even if the first entry is an ending one.
  const std::size_t round = std::max<std::size_t>(round_length(table), 1);
  std::size_t j = s.position;
  std::pair<std::int32_t, std::int32_t> entry{-1, 0};
  bool found = false;
  for (std::size_t visited = 0; visited < round && !found; ++visited) {
    entry = j < table.size() ? table[j] : std::pair{-1, 0};
    found = !skipped(s, entry.first, entry.second, request < 0);
    // The wrap happens before the movie name is looked up, so a movie in the last entry uses the
    // variant of the coming pass: with variant 0 it plays variant 1.
    if (j + 1 >= table.size() || table[j + 1].first < 0) {
      s.pass += 1;
      s.variant = wrap_variant(s.variant);
      j = 0;
    } else {
      if (s.variant < 0) s.variant = 0;
      j += 1;
    }
  }
  s.position = j;
  if (!found) entry = {-1, 0};
  const auto [op, arg] = entry;
  s.op = op;

  // A negative code has no current level to advance from; it is replaced by the default just below
  // and shown as it is.
  if (is_demo(op) && s.demo_code >= 0) {
    if (const auto next = next_demo_level(s, s.demo_code)) s.demo_code = *next;
  }
  if (s.demo_code < 0) s.demo_code = s.default_demo;

  if (is_movie(op)) return {AttractOp::Kind::Movie, movie_name(s, arg), 0};
  if (is_demo(op)) return {AttractOp::Kind::Demo, {}, s.demo_code};
  if (op == attract_op::kScreen) {
    if (arg == kBootScreen) s.boot_shown = 1;
    return {AttractOp::Kind::Screen, {}, arg};
  }
  if (op == attract_op::kFlyby) return {AttractOp::Kind::Flyby, {}, 0};
  return {};
}

// Picks the next flagged level, starting with the world after the one in `code`, so successive
// demos move from world to world. The level part of `code` is ignored: each world's cursor
// remembers where to go on.
std::optional<std::int32_t> next_demo_level(AttractScript& s, std::int32_t code) {
  const std::size_t count = s.worlds.size();
  const auto has_levels = [&](std::size_t w) { return s.worlds[w].levels.has_value(); };
  bool any = false;
  for (std::size_t w = 0; w < count; ++w) any = any || has_levels(w);
  // Also covers an empty world list, which would otherwise make the remainders below divide by
  // zero.
  if (!any) return std::nullopt;

  // A code is the world id above a level byte: 0x503 is level 3 of world 5. An unknown id leaves
  // w0 at 0, so the search begins at index 1 when there is one.
  const std::int32_t wanted = code >> 8;
  std::size_t w0 = 0;
  for (std::size_t w = 0; w < count; ++w) {
    if (s.worlds[w].id == wanted) {
      w0 = w;
      break;
    }
  }
  for (std::size_t tries = 0; tries <= count; ++tries) {
    // Stops at w0 after a full circle, so a lone world with levels follows itself.
    std::size_t w = (w0 + 1) % count;
    while (!has_levels(w) && w != w0) w = (w + 1) % count;
    AttractWorld& world = s.worlds[w];
    if (world.levels) {
      const std::vector<std::uint16_t>& levels = *world.levels;
      const std::size_t n = levels.size();
      const std::size_t start = world.cursor >= n ? 0 : world.cursor;
      for (std::size_t t = 0; t < n; ++t) {
        const std::size_t i = (start + t) % n;
        if ((levels[i] & kDemoLevelFlag) == 0) continue;
        // The cursor moves past the level returned and wraps: taking index 3 of 4 sets it to 0.
        world.cursor = i + 1 == n ? 0 : i + 1;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(world.id) << 8 | (i & 0xFF));
      }
    }
    w0 = w;
  }
  return std::nullopt;
}

// Call it repeatedly until it returns true or an error; false means not finished. Starting from a
// negative state at port 0, slot 0, a slot that is empty or holds data takes three calls, so eight
// such slots take 24. One more call judges `found`, and the next returns true if a card with data
// was counted.
std::expected<bool, std::string> card_check(CardCheck& c, const CardProbe& probe) {
  if (c.state < 0) {
    c.state = probe(c.port, c.slot).status;
    return false;
  }
  switch (c.state) {
    case kCardEmpty:
      c.state = kCardNextSlot;
      return false;
    case kCardPresent:
      c.state = probe(c.port, c.slot).has_data ? kCardHoldsData : kCardNoData;
      return false;
    case kCardHoldsData:
    case kCardNextSlot:
      if (c.state == kCardHoldsData) c.found += 1;
      c.state = -1;
      c.slot += 1;
      if (c.slot >= kSlots) {
        c.slot = 0;
        c.port += 1;
        // Replaces the -1 set above, which would otherwise probe a port past the last one.
        if (c.port >= kPorts) c.state = kCardsWalked;
      }
      return false;
    case kCardsWalked:
      c.state = c.found != 0 ? kCardPassed : kCardNoneFound;
      return false;
    case kCardPassed:
      return true;
    default:
      return std::unexpected(fmt::format(
          "card check state {} (an unformatted or full card, or none) is not ported", c.state));
  }
}

}  // namespace zef::core::attract
