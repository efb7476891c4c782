// Level setup of the tower: doors of placed items, shards and runes in their
// places, portal locks; the arrival of shards and runes brought from a level;
// the fade-in of the hub's crystal pickups.

#include <algorithm>
#include <string>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/pickup_words.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/tower/progress.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::tower {

namespace {

namespace pg = progress;

// Brings the hub into line with the players' progress when the tower is set up, and handles shards
// and runes brought back from a level. setup_tower fires door triggers instantly, places effects,
// locks portals and finally runs do_tower. arrive_shards_and_runes merges each player's level
// words into both progress copies and starts messages for what is new. The second copy links the
// two: arrival writes it, and setup reads it to decide which shards and runes stand in their
// places. fade_in_hub_item separately steps one crystal pickup's fade at a time.
constexpr std::uint8_t kFirstGargTrigger = 101;
constexpr std::uint8_t kLastGargExtra = 104;
constexpr std::uint8_t kTowerTopTrigger = 199;
constexpr std::uint8_t kRune13Trigger = 255;
constexpr std::uint16_t kRune13 = 0x1000;
constexpr std::uint16_t kLocked = 0x8000;
constexpr std::uint32_t kHidden = 0x2;
constexpr float kDeliveryDelay = 1.0F;
constexpr float kArrivalMessage = 3.0F;
constexpr std::int32_t kLineWait = 60;
constexpr std::int32_t kPadHold = 4;
constexpr std::uint8_t kFadeStep = 8;
constexpr float kCircleLead = 1.75F;
constexpr float kCircleGrowth = 15.0F;
constexpr std::size_t kItemX = 64;
constexpr std::size_t kItemZ = 72;

template <typename F>
void for_players_in_game(const Game& game, F&& f) {
  for (const PlayerRecord& p : game.players) {
    if (in_game(p)) f(p);
  }
}

// A negative count marks the slot as placed, and one such player, or a special character, is
// enough. Counts are 16-bit, hence the factor 2.
bool any_garg_placed(const Game& game, std::size_t slot) {
  bool placed = false;
  for_players_in_game(game, [&](const PlayerRecord& p) {
    placed = placed || is_special(p) ||
             p.i16_at(class_progress(p, false) + pg::kGargCounts + 2 * slot) < 0;
  });
  return placed;
}

// The union of the second copy's word at `offset` (`all` for the special character).
std::uint16_t second_copy_union(const Game& game, std::size_t offset, std::uint16_t all) {
  std::uint16_t word = 0;
  for_players_in_game(game, [&](const PlayerRecord& p) {
    word |= is_special(p) ? all : p.u16_at(class_progress(p, true) + offset);
  });
  return word;
}

// Number k is tied to bit first_bit + k - 1, and all effects go to the same node. For shards, with
// first_bit 1, the word 0x0A places SHARD1 and SHARD3. A node that is not found counts as success.
StepError place_numbered(Game& game, std::string_view node, std::string_view prefix,
                         std::uint32_t bits, int first_bit, int count) {
  const std::optional<std::size_t> n = find_node(game, node);
  if (!n) return std::nullopt;
  for (int k = 1; k <= count; ++k) {
    if ((bits >> (first_bit + k - 1) & 1U) == 0) continue;
    if (StepError e = place_node_effect(game, std::string(prefix) + std::to_string(k), *n)) {
      return e;
    }
  }
  return std::nullopt;
}

// Level 0 is open in every world, level 3 needs bit 2 of the world's byte, and a negative level is
// never open.
bool world_open(const std::array<std::uint8_t, pg::kWorlds>& w, std::size_t world,
                std::int8_t level) {
  return level == 0 || (level > 0 && (w[world] >> (level - 1) & 1U) != 0);
}

bool portal_locked(const Game& game, const std::array<std::uint8_t, pg::kWorlds>& w,
                   std::int16_t code) {
  // The code packs both numbers: 0x0503 is world 5, level 3.
  const std::int32_t world = code >> 8;
  const auto level = static_cast<std::int8_t>(code & 0xFF);
  // Codes outside worlds 0 to 13 never lock their portal.
  if (world < 0 || world > 13) return false;
  const auto ws = static_cast<std::size_t>(world);
  // These two worlds open as a whole, so the level is ignored.
  if (world == 5 || world == 6) return !is_unlocked(game, static_cast<std::uint32_t>(world));
  if (world == 8) {
    // World 8 needs the full shard mask before any level is considered. Level 3 then depends on
    // the runes alone, and the other levels on the world byte.
    if (!team_has_progress(game, pg::kAllShardWorlds)) return true;
    if (level == 3) return !pickups::players_have_flag(game, -1, pg::kAllRunes);
    return !world_open(w, ws, level);
  }
  return !world_open(w, ws, level);
}

}  // namespace

// input_hold is 0 while the pads are cleared and reset, and is left at 1.
void pad_lock(Game& game) {
  game.input_hold = 0;
  pad::clear_pads(game.player_state.pads);
  pad::reset_pads(game.player_state.pads, kPadHold);
  game.input_hold = 1;
}

// Replaces the whole message state, so a message still running loses its text position and starts
// over as the new kind.
void start_message(Game& game, std::int32_t kind, float timer) {
  TowerState& t = game.tower;
  t.message_timer = timer;
  t.message_frames = 0;
  t.message_kind = kind;
  t.text_line = 0;
  t.text_line_start = 0;
  t.text_line_wait = kLineWait;
}

StepError setup_tower(Game& game) {
  Globals& g = game.globals;
  TowerState& t = game.tower;
  // The counter advances even if a later step of the setup fails.
  ++g.tower_counter;
  const ps2fpu::Result d = ps2fpu::add(g.time, kDeliveryDelay);
  if (!d) return errors::numeric_domain();
  t.delivery_time = *d;
  t.need_crystal_time = {};
  t.need_garg_time = {};

  // Slots 0 to 2 fire triggers 101 to 103, and slot 2 also opens 104 and 199. Passing true for
  // instant puts the doors in their open position at once.
  for (std::size_t j = 0; j < 3; ++j) {
    if (!any_garg_placed(game, j)) continue;
    if (StepError e =
            fire_special_trigger(game, static_cast<std::uint8_t>(kFirstGargTrigger + j), true)) {
      return e;
    }
    if (j == 2) {
      if (StepError e = fire_special_trigger(game, kLastGargExtra, true)) return e;
      if (StepError e = fire_special_trigger(game, kTowerTopTrigger, true)) return e;
    }
  }
  const std::vector<std::int32_t>& crystals = game.items.world_tables.max_crystals;
  for (std::size_t k = 0; k < 9 && k < crystals.size(); ++k) {
    // Worlds with a maximum of 0 are skipped. For the rest, the index doubles as the trigger id,
    // and one player in slot state 2 is enough.
    if (crystals[k] == 0) continue;
    bool placed = false;
    for (std::size_t p = 0; p < game.players.size() && !placed; ++p) {
      placed = player_slot_state(game, p, k, false) == 2;
    }
    if (!placed) continue;
    if (StepError e = fire_special_trigger(game, static_cast<std::uint8_t>(k), true)) return e;
  }

  const std::uint16_t shards = second_copy_union(game, pg::kShards, pg::kAllShardWorlds);
  if (shards != 0) {
    if (StepError e = place_numbered(game, "L1WINDOWFRAME", "SHARD", shards, 1, 8)) return e;
  }
  // The ray is hidden until every window bit is present, which includes the case of no shards at
  // all.
  if ((shards & pg::kWindowShards) != pg::kWindowShards) {
    set_node_flag(game, "L1XPLIGHTRAY01", kHidden);
  }
  const std::uint16_t runes = second_copy_union(game, pg::kRunes, pg::kAllRunes);
  if (runes != 0) {
    // Rune 13 is bit 12, just past the twelve bits place_numbered reads below, so it has its own
    // trigger, node and effect.
    if ((runes & kRune13) != 0) {
      if (StepError e = fire_special_trigger(game, kRune13Trigger, true)) return e;
    }
    if (StepError e = place_numbered(game, "L1RUNEPLACE", "RUNE", runes, 0, 12)) return e;
    if ((runes & kRune13) != 0) {
      if (const std::optional<std::size_t> n = find_node(game, "L1RUNE13")) {
        if (StepError e = place_node_effect(game, "RUNE13", *n)) return e;
      }
    }
  }

  std::array<std::uint8_t, pg::kWorlds> worlds{};
  for_players_in_game(game, [&](const PlayerRecord& p) {
    const auto cls = static_cast<std::size_t>(std::max(p.i32_at(player_field::kCharacter), 0));
    for (std::size_t w = 0; w < pg::kWorlds; ++w) {
      // The bytes are joined over the team, so a level opened by one player is open to all. Each
      // class has its own run of kWorlds bytes.
      worlds[w] |= is_special(p) ? 0xFF : p.u8_at(pg::kWorldBytes + pg::kWorlds * cls + w);
    }
  });
  // A special character holds every shard and rune: no portal stays locked.
  bool special = false;
  for_players_in_game(game, [&](const PlayerRecord& p) { special = special || is_special(p); });
  for (std::size_t i = 0; i < game.items.instances.size() && !special; ++i) {
    if (!is_portal(game, i) || !portal_locked(game, worlds, portal_code(game, i))) continue;
    // This overwrites the whole status word instead of adding a bit, so earlier status bits are
    // lost. The event reports the slot as hidden.
    game.items.instances[i].set_u16(item_field::kStatus, kLocked);
    game.events.emplace_back(event::ExitHidden{.slot = i});
  }
  return do_tower(game, true);
}

// Merges the words of the whole team first, then picks messages from the totals. A special
// character neither receives bits nor counts as having old ones.
StepError arrive_shards_and_runes(Game& game) {
  struct Pass {
    std::size_t global;
    std::size_t word;
  };
  std::array<std::uint16_t, 2> fresh{};
  std::array<std::uint16_t, 2> old{};
  const Pass passes[] = {{player_field::kFirstFlags, pg::kShards},
                         {player_field::kProgressFlags, pg::kRunes}};
  for (std::size_t k = 0; k < 2; ++k) {
    const Pass& pass = passes[k];
    for (PlayerRecord& p : game.players) {
      if (!in_game(p) || is_special(p)) continue;
      // The old word must be read before the merge below writes to it, or fresh bits would look
      // old. Old 0x02 and level 0x06 leave 0x04 as new, which is shard 2.
      old[k] |= p.u16_at(class_progress(p, true) + pass.word);
      const std::uint16_t level = p.u16_at(pass.global);
      fresh[k] |= level;
      // Both copies receive the bits, so a second call with unchanged records finds no new shards
      // or runes.
      for (const bool second : {false, true}) {
        const std::size_t at = class_progress(p, second) + pass.word;
        p.set_u16(at, p.u16_at(at) | level);
      }
    }
  }
  const std::uint16_t new_shards = fresh[0] & ~old[0];
  // Only the lowest new shard among bits 1 to 8 gets a message. The rune checks still follow it.
  for (int n = 1; n <= 8; ++n) {
    if ((new_shards >> n & 1U) == 0) continue;
    start_message_channel(game);
    start_message(game, n, kArrivalMessage);
    pad_lock(game);
    break;
  }
  const std::uint16_t new_runes = fresh[1] & ~old[1];
  for (std::uint32_t n = 0; n <= 12; ++n) {
    // The lowest new rune ends the function, so messages 13 and 14 are reached only when no rune
    // is new.
    if ((new_runes >> n & 1U) != 0) return start_rune_message(game, n);
  }
  const Globals& g = game.globals;
  if ((old[1] & kRune13) == 0 && g.last_world_played == 8 && g.last_level_played == 2) {
    if (StepError e = start_rune_message(game, 13)) return e;
  }
  // This needs the twelve low runes to have been held before this arrival, together with a new
  // shard bit 9.
  if ((old[1] & 0xFFF) == 0xFFF && (new_shards & 0x200) != 0) return start_rune_message(game, 14);
  return std::nullopt;
}

StepError fade_in_hub_item(Game& game, std::size_t index) {
  TowerState& t = game.tower;
  ItemInstance& it = game.items.instances.at(index);
  const bool column0 =
      std::ranges::any_of(game.lookouts, [](const Lookout& l) { return l.column == 0; });
  // While a welcome time is set and some lookout is in column 0, items appear in a growing circle
  // around the origin. At 0.25 seconds the radius is (0.25 + 1.75) * 15 = 30, so an item at x 30,
  // z 40, distance 50, still waits.
  if (t.welcome_time > 0.0F && column0) {
    collision::detail::Exact x;
    const float s = x.add(x.add(game.globals.time, -t.welcome_time), kCircleLead);
    const float r = x.mul(s, kCircleGrowth);
    const float d = x.hypot(it.f32_at(kItemX), it.f32_at(kItemZ));
    // The helper gathers failures from all the steps above, so they are checked once, before the
    // distance is used.
    if (x.failed) return errors::numeric_domain();
    if (d > r) return std::nullopt;
  }
  const auto found = game.items.fade_map.find(index);
  const std::uint8_t v = found == game.items.fade_map.end() ? 0 : found->second;
  // The limit of 9 keeps the subtraction from wrapping below zero: 17 goes to 9, then 1, then 0.
  // An item without an entry counts as 0 and finishes on its first call.
  if (v >= 9) {
    game.items.fade_map[index] = static_cast<std::uint8_t>(v - kFadeStep);
  } else {
    game.items.fade_map[index] = 0;
    // Clearing the status bit ends the fade, while the map entry stays behind with value 0.
    it.set_u16(item_field::kStatus, it.u16_at(item_field::kStatus) & ~item_status::kCrystalFade);
  }
  return std::nullopt;
}

}  // namespace zef::core::tower
