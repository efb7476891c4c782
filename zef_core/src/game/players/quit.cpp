// Quitting the level, the end of dying, removal and dropping of a player,
// the keys left behind and the health refill.

#include "zef/core/game/players/quit.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/core/game/effects/seethru.hpp"
#include "zef/core/game/frontend/level_start.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core {

namespace {

namespace pf = player_field;

constexpr std::size_t kInLevel = 128;      // i32: 1 from the level start
constexpr std::size_t kBaseHealth = 2480;  // f32 + 24 c: base health of character c
constexpr std::size_t kBaseHealthStride = 24;
constexpr std::size_t kSnapshotBitsA = 7564;  // u16 + 180 c: per-world bits A
constexpr std::size_t kSnapshotBitsB = 7566;  // u16 + 180 c: per-world bits B
constexpr std::size_t kKeyCount = 244;        // i32 of the created item: the keys it holds
constexpr std::int32_t kSpecialCharacter = 2;
constexpr std::int32_t kDying = 8;
constexpr std::int16_t kPanelDelayAfterRemoval = 180;
constexpr std::int32_t kLoop102 = 102;
constexpr float kMaxHealth = 9999.0F;

// Shared by quitting and the end of dying. It leaves keys and powers alone, so the callers handle
// those themselves.
void leave_level(PlayerRecord& p) {
  p.set_i32(pf::kPlayState, play_state::kQuit);
  p.set_i32(pf::kLeftLevel, 1);
  p.set_f32(pf::kHealth, 0.0F);
}

// The stop event is queued even when no sound tables are loaded; only the bookkeeping of active
// loops depends on them.
void stop_loop_102(Game& game) {
  if (game.sound.tables) game.sound.tables->active_loops.erase(kLoop102);
  game.events.emplace_back(event::StopSound{.id = kLoop102});
}

// Join words and play state 0, the controller port released.
void unjoin(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  p.set_i32(pf::kJoined, 0);
  p.set_i32(pf::kLeftLevel, 0);
  p.set_i32(pf::kJoined2, 0);
  p.set_i32(pf::kPlayState, play_state::kAbsent);
  pad::unbind_player(game.player_state.pads, row);
}

}  // namespace

namespace players {

// Clears the inventory a 32-bit word at a time, then the word after it and the whole player flags
// word, not just selected bits.
void clear_powers(PlayerRecord& record) {
  for (std::size_t i = 0; i < pf::kInventorySize; i += 4) record.set_u32(pf::kInventory + i, 0);
  record.set_i32(pf::kAfterInventory, 0);
  record.set_u32(pf::kFlags, 0);
}

// Leaves one item standing for all the keys held. The count is zeroed even when no item is made,
// but if create_item fails the function returns first and the player keeps the keys.
StepError drop_keys(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const std::int32_t keys = p.i32_at(pf::kKeys);
  // With boss_type at zero or above the keys disappear without an item.
  if (keys > 0 && game.globals.boss_type < 0) {
    // One key becomes a KEY; three become a single KEYRING whose kKeyCount word is set to 3 below.
    const std::string_view name = keys == 1 ? "KEY" : "KEYRING";
    const std::vector<ItemDef>& defs = *game.items.defs;
    const auto def =
        std::ranges::find_if(defs, [&](const ItemDef& d) { return items::def_name(d) == name; });
    if (def != defs.end()) {
      ItemTransform at;
      for (std::size_t r = 0; r < 3; ++r) {
        // Source rows are 16 bytes apart and only three floats of each are used: row 1, column 2
        // is read at byte 24 and stored in rotation[5].
        for (std::size_t c = 0; c < 3; ++c)
          at.rotation[r * 3 + c] = p.f32_at(pf::kMatrix + 16 * r + 4 * c);
      }
      at.position = record::read_vec3(p, pf::kTranslation);
      const auto made =
          items::create_item(game, static_cast<std::uint32_t>(def - defs.begin()), at);
      if (!made) return made.error();
      game.items.instances[*made].set_i32(kKeyCount, keys);
    }
  }
  p.set_i32(pf::kKeys, 0);
  return std::nullopt;
}

// Does nothing for an absent player. Any other state ends as quit, whether or not the player had
// entered the level.
StepError quit_level(Game& game, std::size_t row) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  PlayerRecord& p = game.players[row];
  if (p.i32_at(pf::kPlayState) == play_state::kAbsent) return std::nullopt;
  // The teardown runs only while the in-level word is set, and clearing the word keeps a second
  // call from repeating it. If drop_keys fails the word is still set, so the teardown can run
  // again.
  if (p.i32_at(kInLevel) != 0) {
    SeeThruRecord& view = game.seethru[row];
    view.view_kind = seethru::kViewNone;
    view.active = 0;
    damage::release_notices(game, row);
    if (StepError e = drop_keys(game, row)) return e;
    p.set_i32(kInLevel, 0);
    p.set_i32(pf::kPresence, 0);
    stop_loop_102(game);
    clear_powers(p);
  }
  p.set_i32(pf::kQuestItem, 0);
  leave_level(p);
  hud::player_panel(game, row);
  return std::nullopt;
}

StepError finish_dying(Game& game, std::size_t row) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  PlayerRecord& p = game.players[row];
  const Globals& g = game.globals;
  const std::int32_t character = p.i32_at(pf::kCharacter);
  // In the tower world dying does not remove the player: they go back into play with their
  // level-start state restored, and the function returns before leave_level or drop_keys.
  if (g.cur_world == kTowerWorld) {
    p.set_i32(pf::kPlayState, play_state::kInPlay);
    const std::vector<ByteRecord> pdat = profile::own_class_data(game, row);
    if (auto restored = profile::restore_level_start(p, pdat, game.player_state.class_tables);
        !restored) {
      return restored.error().display();
    }
    return std::nullopt;
  }
  // Recorded only when the progress level is exactly one past the current level. The character is
  // range-checked because it indexes the per-character blocks.
  if (game.player_state.flow.progress_level == g.cur_level + 1 && character >= 0 &&
      static_cast<std::size_t>(character) < pf::kCharacters) {
    // The mask keeps the shift inside 16 bits; world 3 gives bit 0x0008. The first time, the bit
    // goes into word A. When A already holds it, it goes into word B.
    const auto bit =
        static_cast<std::uint16_t>(1U << (static_cast<std::uint32_t>(g.cur_world) & 15U));
    const std::size_t at = pf::kProgressSize * static_cast<std::size_t>(character);
    const std::uint16_t a = p.u16_at(kSnapshotBitsA + at);
    if ((a & bit) == 0) {
      p.set_u16(kSnapshotBitsA + at, static_cast<std::uint16_t>(a | bit));
    } else {
      p.set_u16(kSnapshotBitsB + at,
                static_cast<std::uint16_t>(p.u16_at(kSnapshotBitsB + at) | bit));
    }
  }
  leave_level(p);
  damage::release_notices(game, row);
  if (StepError e = drop_keys(game, row)) return e;
  clear_powers(p);
  return std::nullopt;
}

// Unlike quit_level, this discards the keys without leaving an item and releases the controller
// port.
void remove_player(Game& game, std::size_t row) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  unjoin(game, row);
  damage::release_notices(game, row);
  PlayerRecord& p = game.players[row];
  p.set_i16(pf::kPanelDelay, kPanelDelayAfterRemoval);
  p.set_i32(pf::kKeys, 0);
  clear_powers(p);
  if ((game.globals.game_mode & 0x4000U) != 0) hud::player_panel(game, row);
  game.events.emplace_back(event::PlayerInactivated{.player = row});
}

// Also brings a player in state 8 back into play, so it changes more than health.
void reset_health(PlayerRecord& record) {
  if (record.i32_at(pf::kPlayState) == kDying) record.set_i32(pf::kPlayState, play_state::kInPlay);
  const std::int32_t character = record.i32_at(pf::kCharacter);
  if (character == kSpecialCharacter && record.i32_at(pf::kVariant) == pf::kSpecialVariant) {
    // Level 5 gives 4 * 100 + 500 = 900. From level 96 the sum reaches 10000 and is held at 9999.
    const float health = static_cast<float>(record.i32_at(pf::kLevel) - 1) * 100.0F + 500.0F;
    record.set_f32(pf::kHealth, std::min(kMaxHealth, health));
    return;
  }
  // Base health is stored per character, 24 bytes apart: character 3 is read at 2480 + 72 = 2552.
  record.set_f32(pf::kHealth, record.f32_at(kBaseHealth + kBaseHealthStride *
                                                              static_cast<std::size_t>(character)));
}

}  // namespace players

namespace pad {

// Goes further than remove_player: it clears the player's bit in active_players and resets the
// whole record. Player 2 clears bit 0x4. A failed reset still leaves the player unjoined and
// inactive.
StepError drop_player(Game& game, std::size_t player, profile::PlayerDataTable pdat) {
  ZEF_ASSERT(player < game.players.size(), "player row " + std::to_string(player));
  unjoin(game, player);
  game.globals.active_players &= ~(1 << player);
  if (auto reset = profile::reset_player_record(game.players[player], true,
                                                game.globals.demo_mode != 0, pdat);
      !reset) {
    return reset.error().display();
  }
  return std::nullopt;
}

}  // namespace pad

}  // namespace zef::core
