// A player's contact with one item instance: selecting a pickup, opening
// containers and doors with keys, hazards, trigger marks, plants and rocks,
// rotators, and whether the instance blocks the player.

#include <string>

#include "../collision/exact.hpp"
#include "pickup_common.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/items/contents.hpp"
#include "zef/core/game/items/pickup_words.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::pickups {

namespace {

using collision::detail::Exact;
using detail::number_of;
using Contact = std::expected<std::uint32_t, std::string>;

// Resolves the contact of one player with one item instance. touch_item looks up the definition
// and hands over to a handler by kind, which changes the instance, the player or both and answers
// pass, block or contact item, or an error string when a sound, a calculation or a link chain
// fails. Pickups are not collected here: the handler only leaves instance + 1 in the player's
// kPickUp word. Trigger contacts likewise only set bits, which update_trigger in trigger.cpp turns
// into an output. The kUsed status bit makes keys and one-time sounds count once per instance.
constexpr std::uint32_t kPass = 0;
constexpr std::uint32_t kBlock = 1;
constexpr std::uint32_t kContactItem = 2;

constexpr std::size_t kFacing = 48;        // f32 x3: third matrix row
constexpr std::size_t kCentre = 96;        // f32 x3: distance and sound centre
// The offsets from here on are shared between kinds and change type with them: a hazard reads 240
// as a float damage, a container as a signed 16-bit content and a trigger as object + 1. Check the
// kind before reusing one.
constexpr std::size_t kWord240 = 240;      // per kind: content, object + 1, damage, ...
constexpr std::size_t kWord242 = 242;      // i16
constexpr std::size_t kValue = 244;        // i32: value or trigger flags
constexpr std::size_t kChain = 248;        // i32: next trigger + 1; byte: touched marker
// A container reads this as an integer link, whereas post reads the same bytes as a float and
// tests its sign.
constexpr std::size_t kLink = 252;         // i32: linked instance + 1
constexpr std::size_t kDelay = 256;        // i16: pickup delay
constexpr std::size_t kTriggerBits = 226;  // u8
constexpr std::size_t kHazardFlags = 60;   // i32 of the definition
constexpr std::size_t kNextHit = 2240;     // f32 of the player
constexpr std::uint16_t kUsed = 0x1;
constexpr std::uint16_t kLocked = 0x10;
constexpr std::uint8_t kHoldDone = 0x10;
constexpr std::int32_t kOpen = 2;
constexpr std::int32_t kGoldContainer = 47;
constexpr std::int32_t kGoldChest = 48;

void help(Game& game, std::uint32_t n, std::size_t player) {
  mod::new_help_at_player(game, n, player);
}

Contact pickup(Game& game, std::size_t row, std::size_t instance) {
  PlayerRecord& r = game.players[row];
  // The word holds instance + 1 so that 0 can mean nothing selected; instance 7 is stored as 8. A
  // selection already waiting is kept, so the first item touched wins until the word is cleared.
  if (game.items.instances[instance].i16_at(kDelay) <= 0 && r.i32_at(player_field::kPickUp) == 0) {
    r.set_i32(player_field::kPickUp, static_cast<std::int32_t>(instance) + 1);
  }
  return kPass;
}

// An open container gives out what it holds, a closed one first needs a key. Opening only marks
// the instance as used and spawns its contents; the state byte is not changed here, so a later
// touch pays out once that byte has become kOpen.
Contact container(Game& game, std::size_t row, std::size_t p, std::size_t instance,
                  std::int32_t subtype) {
  ItemInstance& item = game.items.instances[instance];
  const std::uint16_t flags = item.u16_at(item_field::kStatus);
  const std::uint8_t state = item.u8_at(item_field::kStateNow);
  if (state == kOpen) {
    if (subtype == kGoldContainer) {
      // The value is copied before the calls below, which all take the game or the player and may
      // change them.
      const std::int32_t value = item.i32_at(kValue);
      if (value > 24) help(game, 17, p);
      add_gold(game, p, value);
      detail::pickup_sound(game, p, 38);
      mod::queue_pickup_notice(game, p, 1, value);
      schedule_removal(game, instance, 8);
      detail::add_gold_statistic(game.players[row], value);
      return kBlock;
    }
    // The link is already instance + 1, the encoding kPickUp uses, so it is stored unchanged. The
    // player passes through even if another selection was waiting, but a container with no link
    // stays solid.
    const std::int32_t link = item.i32_at(kLink);
    if (link == 0) return kBlock;
    PlayerRecord& r = game.players[row];
    if (r.i32_at(player_field::kPickUp) == 0) r.set_i32(player_field::kPickUp, link);
    return kPass;
  }
  // Only a container that is locked, unused and in state 0 gets as far as the key: flags 0x10 go
  // on, 0x11 block. Testing this before use_key stops a container that is already opening from
  // taking a second key.
  if ((flags & (kUsed | kLocked)) != kLocked || state != 0) return kBlock;
  if (!use_key(game, row)) {
    help(game, 2, p);
    if (subtype == kGoldChest) help(game, 23, p);
    return kBlock;
  }
  if (StepError e = sound::play_at(game, 44, record::read_vec3(item, kCentre), 127, 64)) {
    return std::unexpected(std::move(*e));
  }
  // The instance is looked up again because the calls above take the game as mutable, and a
  // reference into the vector would not survive a reallocation.
  ItemInstance& opened = game.items.instances[instance];
  opened.set_u16(item_field::kStatus, opened.u16_at(item_field::kStatus) | kUsed);
  opened.set_i8(item_field::kOwner, static_cast<std::int8_t>(p));
  // A negative content word means there is nothing to spawn, yet the container still counts as
  // opened.
  if (opened.i16_at(kWord240) >= 0) {
    if (StepError e = spawn_chest_contents(game, instance, true, static_cast<std::int32_t>(p))) {
      return std::unexpected(std::move(*e));
    }
  }
  return kBlock;
}

// Blocks inside a flat circle around the centre; height is ignored. With radius 2 and offsets of 3
// in x and 4 in z the distance is 5 and the player passes, while a distance equal to the radius
// blocks.
Contact post(Game& game, std::size_t row, std::size_t instance, const ItemDef& def) {
  ItemInstance& item = game.items.instances[instance];
  // The mark is set at any distance, before the radius test. Its byte is the first of the word in
  // which rising_edge in trigger.cpp sets bit 0 to arm a post.
  if (item.f32_at(kLink) >= 0.0F) item.set_u8(kChain, item.u8_at(kChain) | 1U);
  const PlayerRecord& r = game.players[row];
  const Vec3 c = record::read_vec3(item, kCentre);
  const Vec3 at = record::read_vec3(r, player_field::kTranslation);
  Exact x;
  const float d = x.hypot(x.sub(c[0], at[0]), x.sub(c[2], at[2]));
  // The flag is read once after the whole calculation, and has to be read before d is used for a
  // decision.
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return def.f32_at(def_field::kRadius) >= d ? kBlock : kPass;
}

// Whether the player stands on a child of the trigger's object: walks the
// object's first child (object_link_b) and each child's next sibling
// (object_link_a); a link that is absent ends the contact.
std::expected<bool, std::string> object_reaches(const Game& game, std::int32_t word,
                                                std::int32_t standing) {
  const std::vector<std::optional<std::int16_t>>& children = game.items.object_link_b;
  const std::vector<std::optional<std::int16_t>>& siblings = game.items.object_link_a;
  // Both word and standing are object + 1. For word 5 the walk starts at children[4]; if that
  // holds 9, a player standing on 10 is reached, and otherwise siblings[9] comes next. A negative
  // link turns into a huge index and ends at the size checks.
  const auto first = static_cast<std::size_t>(word - 1);
  if (first >= children.size()) return false;
  std::optional<std::int16_t> next = children[first];
  for (std::size_t steps = 0;; ++steps) {
    if (!next) return false;
    if (*next + 1 == standing) return true;
    // A sibling list without a loop cannot be longer than the table, so reaching this count proves
    // a cycle and ends a walk that would otherwise never stop.
    if (steps >= siblings.size()) return std::unexpected(std::string("object sibling cycle"));
    if (static_cast<std::size_t>(*next) >= siblings.size()) return false;
    next = siblings[static_cast<std::size_t>(*next)];
  }
}

// Records that player p touches the trigger. The flag bits are the ones trigger.cpp reads from the
// same word: 0x40 condition, 0x100 standing and 0x400 all players needed.
Contact trigger(Game& game, std::size_t row, std::size_t p, std::size_t instance) {
  const ItemInstance& item = game.items.instances[instance];
  const auto f = static_cast<std::uint32_t>(item.i32_at(kValue));
  // This has to be worked out before the player's bit is set below. It holds only while no bit is
  // set, so the message is limited to the first contact instead of repeating for every player on
  // the trigger.
  const bool ask_others =
      (f & 0x400) != 0 && item.u8_at(kTriggerBits) == 0 && game.globals.num_in_game_players > 1;
  if ((f & 0x100) != 0) {
    const std::int32_t object = item.i32_at(kWord240);
    const std::int32_t standing = game.players[row].i32_at(player_field::kFloorObject);
    // An object of 0 means no standing requirement, and standing on the object itself needs no
    // search. Only another floor object is looked up among the children.
    if (object != 0 && object != standing) {
      const std::expected<bool, std::string> reached = object_reaches(game, object, standing);
      if (!reached) return std::unexpected(reached.error());
      if (!*reached) return kPass;
    }
    if (ask_others) help(game, 126, p);
  } else if (ask_others) {
    help(game, 127, p);
  }
  const auto mask = static_cast<std::uint8_t>(1U << (p % 8));
  // A condition trigger marks only itself, because its condition has not been checked yet;
  // update_trigger passes the bits down the chain afterwards. Other triggers mark every link at
  // once.
  if ((f & 0x40) != 0) {
    ItemInstance& it = game.items.instances[instance];
    it.set_u8(kTriggerBits, it.u8_at(kTriggerBits) | mask);
  } else {
    std::size_t i = instance;
    for (std::size_t steps = 0;; ++steps) {
      // A chain visits each instance at most once, so more steps than instances means the links
      // form a loop.
      if (steps > game.items.instances.size()) {
        return std::unexpected(std::string("trigger chain cycle"));
      }
      ItemInstance& it = game.items.instances.at(i);
      it.set_u8(kTriggerBits, it.u8_at(kTriggerBits) | mask);
      const std::int32_t next = it.i32_at(kChain);
      if (next == 0) break;
      // Links are stored as instance + 1, with 0 as the end of the chain.
      i = static_cast<std::size_t>(next - 1);
    }
  }
  if (game.globals.cur_world == kTowerWorld && ((f >> 16) & 0xFF) == 0xF0) {
    ItemInstance& it = game.items.instances[instance];
    const std::uint8_t bits = it.u8_at(kTriggerBits);
    // The low four bits belong to players 0-3. A trigger carrying none of them is reset, which
    // also drops the hold mark.
    if ((bits & 0x0F) == 0) {
      it.set_u8(kTriggerBits, 0);
    } else if ((bits & kHoldDone) == 0 && tower_hold_timer(game, p)) {
      ItemInstance& held = game.items.instances[instance];
      held.set_u8(kTriggerBits, held.u8_at(kTriggerBits) | kHoldDone);
    }
  }
  return kPass;
}

Contact door(Game& game, std::size_t row, std::size_t p, std::size_t instance,
             std::int32_t subtype) {
  const ItemInstance& item = game.items.instances[instance];
  // A door that was already unlocked or has left state 0 is plain solid here and takes no further
  // key.
  if (item.u8_at(item_field::kStateNow) != 0 || (item.u16_at(item_field::kStatus) & kUsed) != 0) {
    return kBlock;
  }
  const PlayerRecord& r = game.players[row];
  const Vec3 at = record::read_vec3(r, player_field::kTranslation);
  const Vec3 before = record::read_vec3(r, player_field::kPrevious);
  const Vec3 c = record::read_vec3(item, kCentre);
  Exact x;
  // The dot product of the last step and the way to the door centre, in x and z, tells whether the
  // player is approaching. A step of +1 towards a centre 3 ahead gives 3, a step back gives -3.
  const float approach = x.add(x.mul(x.sub(at[0], before[0]), x.sub(c[0], at[0])),
                               x.mul(x.sub(at[2], before[2]), x.sub(c[2], at[2])));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // Tested before use_key so that walking away from a door costs no key. A player standing still
  // gives 0 and does go on to the key.
  if (approach < 0.0F) return kBlock;
  if (!use_key(game, row)) {
    help(game, 1, p);
    return kBlock;
  }
  ItemInstance& opened = game.items.instances[instance];
  opened.set_u16(item_field::kStatus, opened.u16_at(item_field::kStatus) | kUsed);
  if (StepError e = sound::play_door(game, c, subtype)) return std::unexpected(std::move(*e));
  return kPass;
}

// Damages the player at intervals. The next allowed time is kept in the player record rather than
// in the hazard, so one hit also holds off other hazards until it has run out.
Contact hazard(Game& game, std::size_t p, std::size_t instance, const ItemDef& def,
               std::int32_t subtype) {
  const PlayerRecord& r = game.players[p];
  if ((r.u32_at(player_field::kFlags) & 1U) != 0) return kPass;
  if (game.globals.time < r.f32_at(kNextHit)) return kPass;
  // A copy on purpose: the timer and damage are needed around damage_player, which takes the game
  // as mutable.
  const ItemInstance item = game.items.instances[instance];
  constexpr std::int32_t kTypes[] = {3, 2, 2, 3, 3};
  const std::int32_t type = subtype >= 0 && subtype <= 4 ? kTypes[subtype] : 2;
  const std::uint32_t flags = static_cast<std::uint32_t>(def.i32_at(kHazardFlags)) | 0x80U;
  HitVector push{};
  if ((flags & 0x30U) != 0) {
    const Vec3 axis = record::read_vec3(item, kFacing);
    // The push points against the instance's facing axis, so a facing of (0, 0, 1) pushes along
    // (0, 0, -1). Without either of the 0x30 flags, push stays value-initialised.
    push = HitVector{.present = 1, .x = -axis[0], .y = -axis[1], .z = -axis[2]};
  }
  const std::expected<bool, std::string> hit =
      damage::damage_player(game, item.f32_at(kWord240), p, type, flags, push);
  if (!hit) return std::unexpected(hit.error());
  // This one definition in world 3 plays tile sound 6; other hazards use their subtype as the
  // sound number.
  const bool flame =
      subtype == 1 && game.globals.cur_world == 3 && items::def_name(def) == "FLAMEH";
  const Vec3 at = record::read_vec3(game.players[p], player_field::kTranslation);
  if (StepError e = sound::play_tile(game, at, flame ? 6 : subtype)) {
    return std::unexpected(std::move(*e));
  }
  Exact x;
  // The timer counts thirtieths, plus one: 29 gives 30 * 0.0333 = 1.0 on the globals.time clock.
  // The added one keeps a wait even when the timer is 0.
  const float period = x.mul(static_cast<float>(item.i16_at(item_field::kTimer) + 1), 0.033333335F);
  const float next = x.add(period, game.globals.time);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  game.players[p].set_f32(kNextHit, next);
  help(game, 21, p);
  return kPass;
}

Contact plant(Game& game, std::size_t instance, std::int32_t subtype) {
  ItemInstance& item = game.items.instances[instance];
  if (subtype > 53) return kBlock;
  // These subtypes never block. They play a sound on the first touch, and the used bit, set only
  // after the sound succeeded, keeps later touches silent.
  if (subtype == 40 || subtype == 49 || subtype == 53) {
    if ((item.u16_at(item_field::kStatus) & kUsed) == 0) {
      const Vec3 at = items::instance_position(item);
      StepError e = subtype == 49 ? sound::play_leaf(game, at) : sound::play_rock(game, at);
      if (e) return std::unexpected(std::move(*e));
      ItemInstance& it = game.items.instances[instance];
      it.set_u16(item_field::kStatus, it.u16_at(item_field::kStatus) | kUsed);
    }
    return kPass;
  }
  if (subtype == 51 || subtype == 52) return kPass;
  // Solid only while its counter word is above zero.
  if (subtype == 41) return item.i16_at(kWord242) > 0 ? kBlock : kPass;
  return kBlock;
}

}  // namespace

// Both row and p are needed: row indexes the player records, while p, derived from it by
// number_of, goes into masks, messages and gold. The assertion comes first because the definition
// lookup already relies on a valid instance.
std::expected<std::uint32_t, std::string> touch_item(Game& game, std::size_t row,
                                                     std::size_t instance) {
  const std::size_t p = number_of(game, row);
  ZEF_ASSERT(instance < game.items.instances.size(), "item instance " + std::to_string(instance));
  const ItemDef& def = items::instance_def(game.items, instance);
  const std::int32_t subtype = items::def_subtype(def);
  ItemInstance& item = game.items.instances[instance];
  switch (items::def_kind(def)) {
    case item_kind::kPickup:
      return pickup(game, row, instance);
    case item_kind::kContainer:
      return container(game, row, p, instance, subtype);
    case item_kind::kGenerator:
      // Bits 16 to 23 of the value word decide: a generator is solid while that byte is not zero.
      return ((item.u32_at(kValue) >> 16) & 0xFFU) != 0 ? kBlock : kPass;
    case item_kind::kPost:
      return post(game, row, instance, def);
    case item_kind::kTrigger:
      return trigger(game, row, p, instance);
    case item_kind::kDoor:
      return door(game, row, p, instance, subtype);
    case item_kind::kHazard:
      return hazard(game, p, instance, def, subtype);
    case item_kind::kExitGate:
      // Each player adds one bit, so the word gathers who has touched the gate and its other bits
      // stay intact.
      item.set_u32(kValue, item.u32_at(kValue) | (1U << p));
      return kContactItem;
    case item_kind::kDebris:
      return plant(game, instance, subtype);
    case item_kind::kPaired:
      return kContactItem;
    case item_kind::kRotator:
      if (subtype == 2 && (item.u16_at(item_field::kStatus) & kUsed) == 0) {
        item.set_u16(item_field::kStatus, item.u16_at(item_field::kStatus) | kUsed);
      }
      return kPass;
    default:
      return kPass;
  }
}

}  // namespace zef::core::pickups
