// Collecting an item: gold, keys, food, potions, power-ups, runes, legend
// items, crystals and garg items, then the removal of the instance.

#include <bit>
#include <string>

#include "pickup_common.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/speech.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/items/pickup_words.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/game/players/heal.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/core/game/sound/tables.hpp"

namespace zef::core::pickups {

namespace {

using detail::number_of;
using detail::pan_of;
using detail::pickup_sound;

// Applies one item to the player who took it. pick_up_item chooses a handler by subtype; the
// handler changes the game state, sends the help, sound and notice, and reports whether the item
// was collected or kept. Only a collected item is scheduled for removal, so a kept one can be
// tried again. Two player values run through the code: row indexes game.players, and p is the
// number that number_of returns for that row, used for help, sounds and notices.
constexpr std::size_t kValue = 244;      // i32
constexpr std::size_t kFlagsWord = 240;  // i32: power-up flags
constexpr std::size_t kDuration = 248;   // f32: power-up seconds
constexpr std::size_t kPotionType = 60;  // i32 of the definition
constexpr std::size_t kRuneBit = 64;     // i16 of the definition
constexpr std::size_t kReaction = 2356;  // u16
constexpr std::size_t kHudDisplay = 2304;
constexpr std::size_t kHudTime = 2308;
constexpr std::size_t kCoinCounter = 2312;
constexpr std::size_t kCoinWorlds = 2472;  // u16
constexpr std::size_t kProgress = 3312;
constexpr std::size_t kProgressSize = 180;
constexpr std::size_t kLevelBits = 4;
constexpr std::int32_t kCoinWorld = 12;
constexpr std::int32_t kMaxGold = 99999;
constexpr std::uint32_t kChickenFlag = 0x400;
constexpr std::uint32_t kExclusiveBits = 0xF000;
constexpr std::int32_t kAllCoinsLine = 0x3B0025;
constexpr std::int32_t kRuneSound = 40;

// kKept covers both a refusal and a pile of keys that was only partly taken.
enum class Outcome { kCollected, kKept };

std::size_t class_of(const PlayerRecord& p) {
  const std::int32_t c = p.i32_at(player_field::kCharacter);
  return c < 0 ? 0 : static_cast<std::size_t>(c);
}

void help(Game& game, std::uint32_t n, std::size_t player) {
  mod::new_help_at_player(game, n, player);
}

// A negative owner means nobody has a claim, and owners taking their own item are no thieves, so
// both cases stay silent.
void stolen_line(Game& game, const ItemInstance& item, std::size_t player) {
  const std::int8_t owner = item.i8_at(item_field::kOwner);
  if (owner >= 0 && static_cast<std::size_t>(owner) != player) {
    sound::queue_player_stolen(game, player);
  }
}

void react(Game& game, std::size_t row, std::uint16_t value) {
  game.players[row].set_u16(kReaction, value);
}

void remove_collected(Game& game, std::size_t instance) {
  const ItemInstance& item = game.items.instances.at(instance);
  // This and the link are read before the first schedule_removal call, as item is a reference into
  // the list that call works on.
  const std::int32_t t = item.i8_at(item_field::kOwner) == -1 ? 8 : 15;
  const std::int32_t link = item.i32_at(item_field::kChildLink);
  schedule_removal(game, instance, t);
  // The link is the child's index + 1: a link of 6 schedules item 5, and 0 means there is no
  // child. Parent and child get the same t.
  if (link != 0) schedule_removal(game, static_cast<std::size_t>(link) - 1, t);
}

// Called for each gold pickup in the coin world. One pickup raises the counter of every player in
// play state 1, so the coins count for all of them, and the room is complete as soon as one
// counter reaches max_level_coins. A level outside the table, or with a negative code, does
// nothing.
void coin_room(Game& game) {
  const std::int32_t level = game.globals.cur_level;
  const std::vector<std::int32_t>& codes = game.items.coin_room_codes;
  if (level < 0 || static_cast<std::size_t>(level) >= codes.size()) return;
  const std::int32_t code = codes[static_cast<std::size_t>(level)];
  if (code < 0) return;
  bool all = false;
  for (PlayerRecord& p : game.players) {
    if (p.i32_at(player_field::kPlayState) != 1) continue;
    const std::int32_t n = p.i32_at(kCoinCounter) + 1;
    p.set_i32(kCoinCounter, n);
    p.set_i32(kHudDisplay, code + 512);
    p.set_f32(kHudTime, 60.0F);
    if (n >= game.globals.max_level_coins) all = true;
  }
  if (!all) return;
  // The word below is 16 bits wide, so only bits 0 to 15 are stored. Code 10 gives 34 % 32 = 2 and
  // sets 0x4; code 3 gives 27 and stores nothing.
  const std::uint32_t bit = static_cast<std::uint32_t>(code + 24) % 32;
  for (PlayerRecord& p : game.players) {
    if (p.i32_at(player_field::kPlayState) != 1 || bit >= 16) continue;
    p.set_u16(kCoinWorlds, static_cast<std::uint16_t>(p.u16_at(kCoinWorlds) | (1U << bit)));
  }
  audio_queue::push_speech(
      game, 1.0F, QueuedSound{.handle = kAllCoinsLine, .volume = 224, .pan = 127, .priority = 2});
  game.events.emplace_back(event::ScrollNamed{
      .player_mask = 0xFFFFFFFFU, .audio = kAllCoinsLine, .name = "AllCoins", .line = 0});
  game.globals.wave_timer = 1.0F;
  game.globals.wave_complete = 1;
}

Outcome gold(Game& game, std::size_t row, std::size_t p, const ItemInstance& item) {
  const std::int32_t v = item.i32_at(kValue);
  add_gold(game, p, v);
  detail::add_gold_statistic(game.players[row], v);
  const bool coins = game.globals.cur_world == kCoinWorld;
  sound::play_tally_sound(game, p, v);
  mod::queue_pickup_notice(game, p, 1, v);
  react(game, row, 1);
  // In the coin world a pickup counts towards the room and gets neither the gold help nor the
  // stolen line, but its value has already been added as gold.
  if (!coins) {
    if (v >= 25) help(game, 17, p);
    stolen_line(game, item, p);
  } else {
    coin_room(game);
  }
  return Outcome::kCollected;
}

// Takes the index instead of the caller's copy, because a partial pickup has to rewrite the value
// in the live instance.
Outcome keys(Game& game, std::size_t row, std::size_t p, std::size_t instance) {
  ItemInstance& item = game.items.instances.at(instance);
  PlayerRecord& r = game.players[row];
  const std::int32_t k = r.i32_at(player_field::kKeys);
  const std::int32_t m = game.globals.max_keys_per_player;
  const std::int32_t v = item.i32_at(kValue);
  const std::uint32_t key_help = game.items.door_count != 0 ? 8 : 2;
  if (k >= m) {
    help(game, 4, p);
    return Outcome::kKept;
  }
  help(game, key_help, p);
  if (k + v <= m) {
    r.set_i32(player_field::kKeys, k + v);
    stolen_line(game, item, p);
    pickup_sound(game, p, 37);
    mod::queue_pickup_notice(game, p, 2, v);
    react(game, row, 1);
    return Outcome::kCollected;
  }
  r.set_i32(player_field::kKeys, m);
  // With 7 keys held, a limit of 9 and a pile of 5, the player ends up with 9 and the item stays
  // with 7 + 5 - 9 = 3.
  item.set_i32(kValue, k + v - m);
  pickup_sound(game, p, 37);
  mod::queue_pickup_notice(game, p, 2, k + v - m);
  react(game, row, 1);
  return Outcome::kKept;
}

std::expected<Outcome, std::string> food(Game& game, std::size_t row, std::size_t p,
                                         const ItemInstance& item, const std::string& name) {
  const std::int32_t v = item.i32_at(kValue);
  const bool poisoned =
      (game.players[p].u32_at(player_field::kFlags) & kChickenFlag) != 0 && name == "CHICKEN";
  // A player with the chicken flag loses 100 to any CHICKEN, whatever its value. Other food uses
  // its own value, which may be negative as well.
  const float a = poisoned ? -100.0F : static_cast<float>(v);
  if (a >= 0.0F) {
    const std::expected<std::int32_t, std::string> healed = add_health(game, a, p);
    if (!healed) return std::unexpected(healed.error());
    // Nothing was healed, so the food is not used up and stays for later.
    if (*healed == 0) {
      help(game, 133, p);
      return Outcome::kKept;
    }
  } else {
    const std::expected<bool, std::string> hit =
        damage::damage_player(game, -a, p, 0, 0x800, HitVector{});
    if (!hit) return std::unexpected(hit.error());
  }
  if (v >= 100) {
    help(game, 15, p);
  } else if (v >= 50) {
    help(game, 16, p);
  } else if (v < 0) {
    help(game, 28, p);
  }
  stolen_line(game, item, p);
  mod::queue_pickup_notice(game, p, 3, static_cast<std::int32_t>(a));
  if (a < 0.0F) {
    react(game, row, 3);
    sound::queue_player_poisoned(game, p);
  } else {
    react(game, row, 1);
    // Selects the eating line; food that isn't one of these three names uses 0.
    const std::int32_t fruit = name == "APPLE"       ? 1
                               : name == "BANANA"    ? 2
                               : name == "PINEAPPLE" ? 3
                                                     : 0;
    sound::queue_player_eat(game, p, fruit);
  }
  return Outcome::kCollected;
}

Outcome potions(Game& game, std::size_t row, std::size_t p, const ItemInstance& item,
                const ItemDef& def) {
  PlayerRecord& r = game.players[row];
  const std::int32_t m = game.globals.max_potions_per_player;
  std::int32_t n = r.i32_at(player_field::kPotions);
  if (n >= m) {
    help(game, 3, p);
    return Outcome::kKept;
  }
  const std::int32_t v = item.i32_at(kValue);
  // Stops at the limit, and the rest is lost because the item still counts as collected: with 3 of
  // 5 potions held and 4 offered, slots 3 and 4 are filled and two potions are gone.
  for (std::int32_t added = 0; added < v && n < m; ++added) {
    r.set_i32(player_field::kPotionSlots + 4 * static_cast<std::size_t>(n),
              def.i32_at(kPotionType));
    ++n;
    r.set_i32(player_field::kPotions, n);
  }
  help(game, 7, p);
  stolen_line(game, item, p);
  pickup_sound(game, p, 38);
  mod::queue_pickup_notice(game, p, 4, 0);
  react(game, row, 1);
  return Outcome::kCollected;
}

std::expected<Outcome, std::string> power_up(Game& game, std::size_t row, std::size_t p,
                                             const ItemInstance& item, std::int32_t subtype,
                                             const ClassData& class_data) {
  const std::int32_t flags = item.i32_at(kFlagsWord);
  const auto uflags = static_cast<std::uint32_t>(flags);
  // Bits 12 to 15 exclude one another: a player who has one of them can't take a subtype 9 item
  // that carries any, and the item stays.
  if (subtype == 9 && (uflags & kExclusiveBits) != 0 &&
      (game.players[p].u32_at(player_field::kFlags) & kExclusiveBits) != 0) {
    return Outcome::kKept;
  }
  // Help, sound and notice come after this call, so a power-up that fails is not announced.
  if (StepError e = give_power_up(game, static_cast<float>(item.i32_at(kValue)),
                                  item.f32_at(kDuration), p, subtype, flags, class_data)) {
    return std::unexpected(std::move(*e));
  }
  if (const std::optional<std::int32_t> h = wants_help_hint(subtype, uflags)) {
    help(game, static_cast<std::uint32_t>(*h), p);
  }
  sound::play_pickup(game, p, subtype, uflags);
  mod::queue_pickup_notice(game, p, subtype, 0);
  react(game, row, 1);
  return Outcome::kCollected;
}

std::expected<Outcome, std::string> rune(Game& game, std::size_t p, const ItemInstance& item,
                                         const ItemDef& def) {
  const auto bit = static_cast<std::uint32_t>(static_cast<std::uint16_t>(def.i16_at(kRuneBit)));
  // A rune that is already held stays where it is, and the sound, music dip and announcement below
  // are skipped.
  if (players_have_flag(game, static_cast<std::int32_t>(p), bit)) {
    help(game, 90, p);
    return Outcome::kKept;
  }
  for (PlayerRecord& r : game.players) {
    const std::int32_t s = r.i32_at(player_field::kPlayState);
    // The rune is shared: every player in play state 1 or 4 gets the bit, not just the finder. The
    // shift wraps at the word's 16 bits, so bit 3 sets 0x8.
    if (s != 1 && s != 4) continue;
    const std::uint16_t word = r.u16_at(player_field::kProgressFlags);
    r.set_u16(player_field::kProgressFlags, static_cast<std::uint16_t>(word | (1U << (bit % 16))));
  }
  const float now = game.globals.time;
  if (game.sound.tables) {
    game.events.emplace_back(event::Sound{.id = kRuneSound,
                                          .position = std::nullopt,
                                          .volume = 127,
                                          .priority = 40,
                                          .pan = pan_of(game, p, 127)});
    const std::optional<float> length = sound::sound_length(game, kRuneSound);
    // The dip lasts until one second before the rune sound ends: at time 100 with a 3.5 second
    // sound, until 102.5. With no known length it ends at the current time.
    game.music_dip_until = length ? now + (*length - 1.0F) : 0.0F + now;
  } else {
    game.music_dip_until = now;
  }
  game.music_dip_factor = 0.5F;
  mod::queue_pickup_notice(game, p, 10, item.i32_at(kValue));
  game.globals.rune_disp_timer = 300;
  if (StepError e = start_gem_effect(game, items::instance_position(item), 1024)) {
    return std::unexpected(std::move(*e));
  }
  game.items.rune_item.reset();
  std::uint32_t held = 0;
  // Has to follow the loop that set the new bit, so that the announced number includes this rune.
  // Bits are merged over the players whose play state isn't 0, and the mask keeps bits 0 to 12, so
  // the count is at most 13.
  for (const PlayerRecord& r : game.players) {
    if (r.i32_at(player_field::kPlayState) != 0) held |= r.u16_at(player_field::kProgressFlags);
  }
  sound_cues::announce_rune(game, std::popcount(held & 0x1FFFU));
  return Outcome::kCollected;
}

Outcome legend(Game& game, std::size_t p, const ItemInstance& item) {
  const std::int32_t v = item.i32_at(kValue);
  help(game, static_cast<std::uint32_t>(113 + v), p);
  PlayerRecord& r = game.players[p];
  const std::int32_t s = r.i32_at(player_field::kPlayState);
  if (s == 1 || s == 4) {
    // Progress is kept per class, so the item belongs to the class being played: class 2 uses
    // offset 3312 + 2 * 180 + 4 = 3676.
    const std::size_t at = kProgress + kProgressSize * class_of(r) + kLevelBits;
    r.set_u16(at, static_cast<std::uint16_t>(r.u16_at(at) |
                                             (1U << (static_cast<std::uint32_t>(v) % 32))));
  }
  pickup_sound(game, p, 38);
  mod::queue_pickup_notice(game, p, 13, v);
  return Outcome::kCollected;
}

std::expected<Outcome, std::string> gem(Game& game, std::size_t p, const ItemInstance& item,
                                        bool garg) {
  const std::int32_t v = item.i32_at(kValue);
  const Vec3 at = items::instance_position(item);
  // A crystal's effect takes the item's value and starts before the count. A garg item's effect
  // uses a fixed 256 and starts after it, so a failed count returns without showing one.
  if (!garg) {
    if (StepError e = start_gem_effect(game, at, v)) return std::unexpected(std::move(*e));
  }
  if (StepError e = count_crystal_or_garg_item(game, garg ? 1 : 0, v)) {
    return std::unexpected(std::move(*e));
  }
  pickup_sound(game, p, 38);
  mod::queue_pickup_notice(game, p, garg ? 16 : 15, v);
  if (garg) {
    if (StepError e = start_gem_effect(game, at, 256)) return std::unexpected(std::move(*e));
  }
  return Outcome::kCollected;
}

}  // namespace

StepError pick_up_item(Game& game, std::size_t row, std::size_t instance,
                       const ClassData& class_data) {
  const std::size_t p = number_of(game, row);
  // A copy, so handlers read steady values while they change the game; keys is the exception and
  // works on the live instance.
  const ItemInstance item = game.items.instances.at(instance);
  const ItemDef& def = items::instance_def(game.items, instance);
  const std::int32_t subtype = items::def_subtype(def);
  std::expected<Outcome, std::string> outcome = Outcome::kKept;
  switch (subtype) {
    case 1:
      outcome = gold(game, row, p, item);
      break;
    case 2:
      outcome = keys(game, row, p, instance);
      break;
    case 3:
      outcome = food(game, row, p, item, items::def_name(def));
      break;
    case 4:
      outcome = potions(game, row, p, item, def);
      break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      outcome = power_up(game, row, p, item, subtype, class_data);
      break;
    case 10:
      outcome = rune(game, p, item, def);
      break;
    case 13:
      outcome = legend(game, p, item);
      break;
    case 14:
      // Item values count texts from 1 and the event counts from 0, so value 1 shows text 0. The
      // mask holds just the picker's bit: p = 2 gives 0x4.
      game.events.emplace_back(
          event::ScrollMessage{.player_mask = 1U << p, .text = item.i32_at(kValue) - 1});
      outcome = Outcome::kCollected;
      break;
    case 15:
      outcome = gem(game, p, item, false);
      break;
    case 16:
      outcome = gem(game, p, item, true);
      break;
    default:
      // A subtype without a handler is no error; the item simply stays.
      return std::nullopt;
  }
  if (!outcome) return outcome.error();
  // Comes after the handler, so an error or a kept result leaves the item in the list.
  if (*outcome == Outcome::kCollected) remove_collected(game, instance);
  return std::nullopt;
}

}  // namespace zef::core::pickups
