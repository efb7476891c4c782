// The hub's deliveries: once the players together hold the required number
// of a garg item or crystal, it is announced and marked placed.

#include <algorithm>

#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/tower/progress.hpp"

namespace zef::core::tower {

namespace {

constexpr std::int16_t kPlaced = -1;

struct Group {
  std::size_t slots;
  std::size_t counts;  // offset of the counts in the progress record
  const std::vector<std::int32_t>* required;
  std::string_view announcer;
  std::string_view text;
  bool zero_never;  // a requirement of 0 is never delivered
};

// The highest count of the players in the game (the special character
// aside); a placed (negative) count stops the count there.
std::int32_t best_count(const Game& game, std::size_t at) {
  std::int32_t best = 0;
  for (const PlayerRecord& p : game.players) {
    if (!in_game(p) || is_special(p)) continue;
    const std::int16_t v = p.i16_at(class_progress(p, false) + at);
    if (best < 0) continue;
    best = v < 0 ? v : std::max<std::int32_t>(best, v);
  }
  return best;
}

void deliver(Game& game, const Group& group, std::size_t slot) {
  const std::size_t at = group.counts + 2 * slot;
  const std::int32_t required = (*group.required)[slot];
  std::int32_t audio = -1;
  const auto table = game.index_tables.find(group.announcer);
  if (table != game.index_tables.end() && slot < table->second.size() && table->second[slot] >= 0) {
    audio = table->second[slot];
  }
  queue_announcer(game, audio);
  game.events.emplace_back(event::ScrollNamed{.player_mask = 0xFFFF'FFFFU,
                                              .audio = audio,
                                              .name = group.text,
                                              .line = static_cast<std::uint64_t>(slot)});
  for (PlayerRecord& p : game.players) {
    if (p.i16_at(class_progress(p, false) + at) != required) continue;
    for (const bool second : {false, true}) p.set_i16(class_progress(p, second) + at, kPlaced);
  }
  game.tower.delivery_time = game.globals.time;
}

}  // namespace

StepError deliver_items(Game& game) {
  const WorldTables& w = game.items.world_tables;
  const Group groups[] = {
      {3, progress::kGargCounts, &w.max_garg_items, "garg_sidx", "UnlockSection", false},
      {9, progress::kCrystalCounts, &w.max_crystals, "crystal_sidx", "UnlockLevel", true}};
  for (const Group& group : groups) {
    for (std::size_t slot = 0; slot < group.slots && slot < group.required->size(); ++slot) {
      const std::int32_t required = (*group.required)[slot];
      if (group.zero_never && required == 0) continue;
      if (best_count(game, group.counts + 2 * slot) == required) deliver(game, group, slot);
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::tower
