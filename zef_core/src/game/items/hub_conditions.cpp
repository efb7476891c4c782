// The hub's conditions that triggers test (crystals and garg items held) and
// their "need items" messages.

#include <algorithm>

#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/tower/progress.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::tower {

namespace {

constexpr std::size_t kCrystalLines = 9;
constexpr std::size_t kGargLines = 3;
constexpr float kMessageInterval = 10.0F;

std::int16_t slot_count(const PlayerRecord& p, std::size_t slot, bool garg) {
  return p.i16_at(class_progress(p, false) +
                  (garg ? progress::kGargCounts : progress::kCrystalCounts) + 2 * slot);
}

// One player must meet the requirement alone, as counts are not added up: with 20 needed, players
// holding 12 and 10 fail. The best count starts at 0, so a requirement of 0 is met by anyone, and
// a slot outside the table fails unless a player's state already passed it.
bool have_items(const Game& game, std::size_t n, bool garg) {
  std::int32_t best = 0;
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    if (!in_game(game.players[p])) continue;
    if (player_slot_state(game, p, n, garg) != 0) return true;
    best = std::max<std::int32_t>(best, slot_count(game.players[p], n, garg));
  }
  const std::vector<std::int32_t>& table =
      garg ? game.items.world_tables.max_garg_items : game.items.world_tables.max_crystals;
  return n < table.size() && best >= table[n];
}

}  // namespace

// Gives 2 for a special player or a negative count, 1 when the count equals the table's entry, and
// 0 otherwise. A count above the entry also gives 0, which have_items makes up for with its own
// comparison.
std::int32_t player_slot_state(const Game& game, std::size_t player, std::size_t slot, bool garg) {
  const PlayerRecord& p = game.players.at(player);
  if (!in_game(p)) return 0;
  if (is_special(p)) return 2;
  const std::int16_t count = slot_count(p, slot, garg);
  if (count < 0) return 2;
  const std::vector<std::int32_t>& table =
      garg ? game.items.world_tables.max_garg_items : game.items.world_tables.max_crystals;
  return slot < table.size() && count == table[slot] ? 1 : 0;
}

bool have_crystals(const Game& game, std::int32_t n) {
  // Stops a negative number from turning into a huge slot in the cast.
  if (n < 0) return false;
  return have_items(game, static_cast<std::size_t>(n), false);
}

bool have_garg_items(const Game& game, std::int32_t n) {
  // Out-of-range numbers are pulled in, not refused as for crystals: -1 tests slot 0 and 7 tests
  // slot 2.
  return have_items(game, static_cast<std::size_t>(std::clamp(n, 0, 2)), true);
}

// Sends one line of a message at limited intervals. An unknown list or an index outside it is
// ignored without error.
StepError need_items_message(Game& game, std::uint32_t bits, std::int32_t index,
                             std::int32_t list) {
  const bool garg = list == 1;
  if (list != 0 && !garg) return std::nullopt;
  if (index < 0 || static_cast<std::size_t>(index) >= (garg ? kGargLines : kCrystalLines)) {
    return std::nullopt;
  }
  // Each line has its own time, shared by all players, so one player's message also holds back the
  // same line for the others.
  float& next = garg ? game.tower.need_garg_time[static_cast<std::size_t>(index)]
                     : game.tower.need_crystal_time[static_cast<std::size_t>(index)];
  const float now = game.globals.time;
  // A line sent at time 50 is let through again only after 60, not at 60 itself.
  if (!(now > next)) return std::nullopt;
  ps2fpu::Result t = ps2fpu::add(now, kMessageInterval);
  // Leaves before the time is stored or the event is sent, so a failed sum changes nothing.
  if (!t) return errors::numeric_domain();
  next = *t;
  game.events.emplace_back(event::ScrollNamed{.player_mask = bits,
                                              .audio = -1,
                                              .name = garg ? "NeedGargItems" : "NeedCrystals",
                                              .line = static_cast<std::uint64_t>(index)});
  return std::nullopt;
}

}  // namespace zef::core::tower
