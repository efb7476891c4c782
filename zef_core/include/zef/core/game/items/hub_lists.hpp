// The hub's list cursors for the client's menus: the next entry of the garg
// item, world, level or rune list that the players can use, preferring
// entries not yet done, with the pages to show; and the page count of an
// entry from the players' progress words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zef::core {

struct Game;

// The client's cursors over the four hub lists.
struct HubCursors {
  std::int32_t garg_entry = 0;
  std::int32_t garg_page = 0;
  std::int32_t world_entry = 0;
  std::int32_t world_pass = 0;
  std::int32_t world_pages = 0;
  std::int32_t level_entry = 0;
  std::int32_t level_pass = 0;
  std::int32_t level_pages = 0;
  std::int32_t rune_entry = 0;
  std::int32_t rune_wrapped = 0;
  std::int32_t rune_pages = 0;
  bool operator==(const HubCursors&) const = default;
};

// The hub lists.
enum class HubList : std::uint8_t { kGargItems = 0, kWorlds = 1, kLevels = 2, kRunes = 3 };

// What the client shows for a selection: for worlds, levels and runes the
// list's kind code (12, 40, 27) and the pages 0 .. count - 1; for garg items
// kind 0 and the one page selected.
struct HubSelection {
  std::int32_t kind = 0;
  std::int32_t entry = 0;
  std::vector<std::uint64_t> pages;
  std::int32_t page_mode = 0;  // 0 worlds, 1 runes, 2 levels, 3 garg items
  bool operator==(const HubSelection&) const = default;
};

// The number of pages of a garg item entry, answered by the client.
using GargPages = std::function<std::int32_t(std::int32_t entry)>;

namespace item_runtime {

// Moves the cursor of `list` to its next usable entry and answers the selection.
HubSelection next_selection(const Game& game, HubCursors& cursors, HubList list,
                            const GargPages& garg_pages);

// 1, then + 2 when any player's progress word `b` has bit `n` (low four
// bits), else + 1 when any player's word `a` has it. The offsets are into the
// player record's first class progress copy (the class's 180 bytes added).
std::int32_t progress_bit_state(const Game& game, std::size_t a, std::size_t b, std::uint32_t n);

}  // namespace item_runtime
}  // namespace zef::core
