// The hub list cursors: garg items, worlds, levels and runes.

#include "zef/core/game/items/hub_lists.hpp"

#include <algorithm>
#include <array>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/pickup_words.hpp"
#include "zef/core/game/items/thermometer.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/tower/progress.hpp"

namespace zef::core::item_runtime {

namespace {

namespace pr = tower::progress;

// Progress word pairs (A, B) of the page counts, in the first class copy.
constexpr std::size_t kRunePagesA = 3320;
constexpr std::size_t kRunePagesB = 3322;
constexpr std::size_t kLevelPagesA = 3324;
constexpr std::size_t kLevelPagesB = 3326;
constexpr std::size_t kWorldPagesA = 3328;
constexpr std::size_t kWorldPagesB = 3330;
constexpr std::size_t kLevelBits = 4;  // u16 of the class progress record

constexpr std::int32_t kWorldKind = 12;
constexpr std::int32_t kLevelKind = 40;
constexpr std::int32_t kRuneKind = 27;
constexpr std::int32_t kWorldMode = 0;
constexpr std::int32_t kRuneMode = 1;
constexpr std::int32_t kLevelMode = 2;
constexpr std::int32_t kGargMode = 3;

constexpr std::int32_t kLastWorldEntry = 10;
constexpr std::int32_t kLastLevelEntry = 9;
constexpr std::int32_t kLastGargEntry = 3;
// Maps a list position, 0 to 12, to a rune number counted from 1; rune r owns bit r - 1 in the
// progress words. Position 0 gives rune 8, so bit 7. The table must hold every number from 1 to 13
// once, or some rune could not be reached.
constexpr std::array<std::int32_t, 13> kRuneOrder{8, 9, 4, 1, 2, 3, 10, 7, 5, 6, 11, 12, 13};
constexpr std::int32_t kLastRunePosition = 12;

constexpr std::uint32_t kWindowShards = 510;
constexpr std::uint32_t kInnerShards = 1022;
constexpr std::uint32_t kAllShards = 2046;
constexpr std::uint32_t kTwelveRunes = 4095;

// An entry outside world_order, negative ones included, gives code 0, which the open and done
// tests then handle like any other code.
std::int32_t entry_code(const Game& game, std::int32_t entry) {
  const std::vector<std::int32_t>& order = game.world_order;
  return entry >= 0 && static_cast<std::size_t>(entry) < order.size()
             ? order[static_cast<std::size_t>(entry)]
             : 0;
}

// Whether world code `a` is open to the players.
bool entry_open(const Game& game, std::int32_t a) {
  switch (a) {
    case 5:
      return tower::team_has_progress(game, kWindowShards);
    case 6:
      return tower::team_has_progress(game, kInnerShards) &&
             pickups::players_have_flag(game, -1, kTwelveRunes);
    case 8:
      return tower::team_has_progress(game, kAllShards);
    case kTowerWorld:
      return true;
    default:
      break;
  }
  // Codes without a rule of their own use world_crystal, indexed by the code. A code past the end
  // of that table, or a negative need stored in it, counts as closed.
  if (a < 0) return false;
  const std::vector<std::int32_t>& need = game.world_crystal;
  const auto i = static_cast<std::size_t>(a);
  return i < need.size() && need[i] >= 0 && tower::have_crystals(game, need[i]);
}

// One player row that holds the bits is enough to mark the world done for the whole team.
bool world_done(const Game& game, std::int32_t a) {
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    if (thermometer::player_holds_bits(game, row, static_cast<std::uint32_t>(a))) return true;
  }
  return false;
}

// Done as soon as one player in the game has the level's bit in the record of their current class.
// The code is cut to 4 bits to fit the 16-bit word: code 5 tests bit 5, value 32.
bool level_done(const Game& game, std::int32_t a) {
  const std::uint32_t bit = 1U << (static_cast<std::uint32_t>(a) & 15U);
  return std::ranges::any_of(game.players, [bit](const PlayerRecord& p) {
    return tower::in_game(p) && (p.u16_at(tower::class_progress(p, false) + kLevelBits) & bit) != 0;
  });
}

// Numbers the pages from 0, so a count of 3 gives pages 0, 1 and 2, and a count of 0 gives an
// empty page list.
HubSelection list_form(std::int32_t kind, std::int32_t entry, std::int32_t count,
                       std::int32_t mode) {
  HubSelection s{.kind = kind, .entry = entry, .pages = {}, .page_mode = mode};
  for (std::int32_t i = 0; i < count; ++i) s.pages.push_back(static_cast<std::uint64_t>(i));
  return s;
}

// One of the two lists of world codes: its last entry, the test that marks
// an entry done for pass 0, its page words and its selection codes.
struct EntryList {
  std::int32_t last;
  bool (*done)(const Game&, std::int32_t code);
  std::size_t pages_a;
  std::size_t pages_b;
  std::int32_t kind;
  std::int32_t mode;
};
constexpr EntryList kWorlds{.last = kLastWorldEntry,
                            .done = world_done,
                            .pages_a = kWorldPagesA,
                            .pages_b = kWorldPagesB,
                            .kind = kWorldKind,
                            .mode = kWorldMode};
constexpr EntryList kLevels{.last = kLastLevelEntry,
                            .done = level_done,
                            .pages_a = kLevelPagesA,
                            .pages_b = kLevelPagesB,
                            .kind = kLevelKind,
                            .mode = kLevelMode};

// The walk over entries 1 .. last: the first open entry, on pass 0 only one
// not done; after the last pass entry 1, pass 1.
void walk_entries(const Game& game, const EntryList& list, std::int32_t& entry,
                  std::int32_t& pass) {
  // Bounds the walk when no entry is open. From pass 0 it finishes that pass and runs passes 1 and
  // 2 in full, then settles on entry 1, pass 1, whether or not that entry is open. A higher
  // starting pass only finishes itself.
  const std::int32_t last_pass = std::max(pass, 2);
  for (;;) {
    const std::int32_t a = entry_code(game, entry);
    if (entry_open(game, a) && (pass != 0 || !list.done(game, a))) return;
    if (++entry > list.last) {
      entry = 1;
      if (++pass > last_pass) {
        pass = 1;
        return;
      }
    }
  }
}

// Moves a cursor (entry, pass, page count) of `list` to its next entry.
HubSelection next_entry(const Game& game, const EntryList& list, std::int32_t& entry,
                        std::int32_t& pass, std::int32_t& pages) {
  // The old entry is kept because it decides the pass below. With last = 10, leaving entry 10
  // gives 11 % 11 = 0, which is moved on to 1 because entry 0 is not part of the list.
  const std::int32_t old = entry;
  entry = old + 1;
  if (entry > list.last) entry %= list.last + 1;
  if (entry == 0) entry = 1;
  // Leaving the last entry ends pass 0, so from then on finished entries are shown again as well.
  if (old >= list.last) pass = 1;
  walk_entries(game, list, entry, pass);
  const auto code = static_cast<std::uint32_t>(entry_code(game, entry));
  pages = progress_bit_state(game, list.pages_a, list.pages_b, code);
  return list_form(list.kind, entry, pages, list.mode);
}

// Merges the rune bits of every player in the game, from both the class record and the player's
// own flag word, so a rune held by one counts for all. The position must lie within kRuneOrder.
bool rune_found(const Game& game, std::int32_t position) {
  const std::int32_t rune = kRuneOrder[static_cast<std::size_t>(position)];
  std::uint32_t held = 0;
  for (const PlayerRecord& p : game.players) {
    if (!tower::in_game(p)) continue;
    held |= p.u16_at(tower::class_progress(p, false) + pr::kRunes) |
            p.u16_at(player_field::kProgressFlags);
  }
  return (held & (1U << (rune - 1))) != 0;
}

HubSelection next_rune(const Game& game, HubCursors& c) {
  std::int32_t position = c.rune_entry + 1;
  if (position > kLastRunePosition) {
    position %= kLastRunePosition + 1;
    c.rune_wrapped = 1;
  } else {
    // Until the first wrap, runes already found are skipped. Setting rune_wrapped inside the loop
    // also ends it, so a team that has found all the runes does not loop forever. The max keeps a
    // cursor below -1 from giving a negative index.
    while (c.rune_wrapped == 0 && rune_found(game, std::max(position, 0))) {
      if (++position > kLastRunePosition) {
        c.rune_wrapped = 1;
        position = 1;
      }
    }
  }
  c.rune_entry = position;
  const std::int32_t rune =
      kRuneOrder[static_cast<std::size_t>(std::clamp(position, 0, kLastRunePosition))];
  c.rune_pages =
      progress_bit_state(game, kRunePagesA, kRunePagesB, static_cast<std::uint32_t>(rune - 1));
  return list_form(kRuneKind, rune < 2 ? 0 : rune - 1, c.rune_pages, kRuneMode);
}

// Steps through the pages of one entry, then moves down to the next lower entry, from 3 to 0 and
// round again. An entry above 0 is skipped unless have_garg_items accepts the entry minus one;
// entry 0 has no such test.
HubSelection next_garg_item(const Game& game, HubCursors& c, const GargPages& garg_pages) {
  bool wrapped = false;
  for (;;) {
    if (c.garg_entry < 0) {
      // Entries 3 to 0 all had no page left: a second cycle would never end.
      if (wrapped) {
        c.garg_entry = 0;
        c.garg_page = 0;
        break;
      }
      wrapped = true;
      c.garg_entry = kLastGargEntry;
    }
    while (c.garg_entry > 0 && !tower::have_garg_items(game, c.garg_entry - 1)) {
      --c.garg_entry;
      c.garg_page = -1;
    }
    // Each change of entry leaves the page at -1, so this step lands on page 0. With 2 pages, page
    // 1 steps to 2, fails the test below, and the walk goes on at the entry beneath.
    ++c.garg_page;
    if (c.garg_page < garg_pages(c.garg_entry)) break;
    --c.garg_entry;
    c.garg_page = -1;
  }
  return {.kind = 0,
          .entry = c.garg_entry,
          .pages = {static_cast<std::uint64_t>(c.garg_page)},
          .page_mode = kGargMode};
}

}  // namespace

// Moves only the cursor of the chosen list, in place, and returns what it now points at.
// garg_pages is called for the garg list alone, and a list value without a case of its own gets
// the runes.
HubSelection next_selection(const Game& game, HubCursors& cursors, HubList list,
                            const GargPages& garg_pages) {
  switch (list) {
    case HubList::kGargItems:
      return next_garg_item(game, cursors, garg_pages);
    case HubList::kWorlds:
      return next_entry(game, kWorlds, cursors.world_entry, cursors.world_pass,
                        cursors.world_pages);
    case HubList::kLevels:
      return next_entry(game, kLevels, cursors.level_entry, cursors.level_pass,
                        cursors.level_pages);
    default:
      return next_rune(game, cursors);
  }
}

// Gives 3 if a player has bit n in word b, else 2 if one has it in word a, else 1. The cursors use
// this as their page count, so a list entry always has at least one page.
std::int32_t progress_bit_state(const Game& game, std::size_t a, std::size_t b, std::uint32_t n) {
  const std::uint32_t bit = 1U << (n & 15U);
  bool in_a = false;
  bool in_b = false;
  for (const PlayerRecord& p : game.players) {
    // a and b are positions in the first class copy. Taking kFirstCopy off the player's class
    // record position shifts them to the copy of that player's class.
    const std::size_t base = tower::class_progress(p, false) - pr::kFirstCopy;
    in_a = in_a || (p.u16_at(base + a) & bit) != 0;
    in_b = in_b || (p.u16_at(base + b) & bit) != 0;
  }
  return 1 + (in_b ? 2 : (in_a ? 1 : 0));
}

}  // namespace zef::core::item_runtime
