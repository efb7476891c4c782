// Triggers (kind 5): the on bits that player contact sets become an output
// state, through hub conditions, the chain of linked triggers, the players
// standing on the trigger's node and the node's state byte.

#include "zef/core/game/enemies/item_contact.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::item_runtime {

namespace {

// Turns the contact bits left by touch.cpp into the trigger's output, once per update_trigger
// call. The bits are filtered in a fixed order, by condition, by who stands on the node and by
// whether all players are present, and what remains drives the node's state byte. A change of
// output from 0 to on fires the one-time effects: camera shake, ambush and tower camera. At the
// end the contact bits are normally cleared, so players have to touch the trigger again to keep it
// held.
constexpr std::size_t kOutput = 222;       // u8: 0 off, 2 on
constexpr std::size_t kOnBits = 226;       // u8
constexpr std::size_t kNodeLink = 240;     // i32, node + 1
constexpr std::size_t kFlags = 244;        // u16
constexpr std::size_t kCondition = 246;    // i8
constexpr std::size_t kNext = 248;         // i32, next trigger + 1
constexpr std::size_t kTimer = 256;        // i16
constexpr std::size_t kTransmitter = 258;  // i16, -1 none
constexpr std::size_t kAmbushWord = 248;   // kind 4: bit 0 allowed to open

// Tested in the status word. flag::kKey has the same value but belongs to the kFlags word, so the
// two must not be swapped.
constexpr std::uint16_t kDisabled = 0x0400;
namespace flag {
constexpr std::uint16_t kCloses = 0x0001;
constexpr std::uint16_t kOpens = 0x0002;
constexpr std::uint16_t kToggle = 0x0004;
constexpr std::uint16_t kCondition = 0x0040;
constexpr std::uint16_t kKeepsBits = 0x0080;
constexpr std::uint16_t kStanding = 0x0100;
constexpr std::uint16_t kKey = 0x0400;
constexpr std::uint16_t kResetTimer = 0x0800;
constexpr std::uint16_t kShake = 0x1000;
constexpr std::uint16_t kArmsAmbush = 0x2000;
}  // namespace flag

constexpr std::uint8_t kOn = 2;
// kMoving and kOpen are bits of the node's state byte, whose low half holds player bits. 0x21 is
// open, at rest, with player 0 on it.
constexpr std::uint8_t kMoving = 0x10;
constexpr std::uint8_t kOpen = 0x20;
constexpr std::uint32_t kKeyResult = 1U << 26;
constexpr std::int16_t kToggleTicks = 120;
constexpr std::int32_t kHelpSubtype = 23;
constexpr std::uint32_t kTriggerHelp = 5;
constexpr std::uint64_t kAllPlayers = 4;
constexpr std::uint32_t kAttractBit = 0x8000;
constexpr float kAmbushRange = 10.0F;
constexpr std::int32_t kCameraHold = 30;

// The conditions of a condition trigger; clears `bits` when they fail.
StepError check_condition(Game& game, std::int8_t v, std::uint8_t& bits) {
  // Returning early without contact also avoids a message when nobody is at the trigger.
  if (bits == 0) return std::nullopt;
  // From 100 up v asks for items numbered v - 101, from 0 to 99 for v crystals, and a negative v
  // always fails. Failing at 102 reports item 1; from 104 up the bits are cleared without a
  // message.
  if (v >= 100) {
    if (tower::have_garg_items(game, v - 101)) return std::nullopt;
    if (v < 104) {
      if (StepError e = tower::need_items_message(game, bits, v <= 101 ? 0 : v - 101, 1)) return e;
    }
  } else if (v >= 0) {
    if (tower::have_crystals(game, v)) return std::nullopt;
    if (StepError e = tower::need_items_message(game, bits, v, 0)) return e;
  } else {
    if (StepError e = tower::need_items_message(game, bits, 0, 0)) return e;
  }
  bits = 0;
  return std::nullopt;
}

// Overwrites the bits of every linked trigger instead of adding to them, so a failed condition
// also clears contacts further down. A link outside the instance list simply ends the chain; only
// a loop is an error.
StepError copy_down_chain(Game& game, std::size_t index, std::uint8_t bits) {
  std::vector<ItemInstance>& items = game.items.instances;
  std::size_t at = index;
  for (std::size_t steps = 0;; ++steps) {
    if (steps > items.size()) return std::string("trigger chain cycle");
    items[at].set_u8(kOnBits, bits);
    const std::int32_t next = items[at].i32_at(kNext);
    if (next <= 0 || static_cast<std::size_t>(next) > items.size()) return std::nullopt;
    at = static_cast<std::size_t>(next - 1);
  }
}

// The bits of the players standing on the trigger's node or a child of it.
std::uint8_t standing_players(const Game& game, std::int32_t node_link) {
  const std::vector<CollisionNode>& nodes = *game.collision.world.nodes;
  std::uint8_t kept = 0;
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    const PlayerRecord& r = game.players[p];
    if (r.i32_at(player_field::kPlayState) != play_state::kInPlay) continue;
    const std::int32_t on = r.i32_at(player_field::kFloorObject);
    bool stands = on == node_link;
    if (!stands && on > 0 && static_cast<std::size_t>(on - 1) < nodes.size()) {
      // One level of parents is enough to count. With node_link 5, which is node 4, a player on
      // floor object 9 is on node 8 and counts if the parent of node 8 is 4.
      const std::optional<std::uint32_t> parent = nodes[static_cast<std::size_t>(on - 1)].parent;
      stands = parent && static_cast<std::int32_t>(*parent) == node_link - 1;
    }
    if (stands) kept = static_cast<std::uint8_t>(kept | (1U << p));
  }
  return kept;
}

// The output from the node's state byte `n`; `timer` may be reloaded.
std::uint8_t node_output(const Game& game, std::uint16_t flags, std::uint8_t bits, std::uint8_t& n,
                         ItemInstance& it) {
  if ((flags & flag::kCloses) != 0) {
    if (bits == 0) return (n & kOpen) == 0 ? kOn : 0;
    // Only a node that is open and at rest starts to close: 0x23 becomes 0x03, while 0x33 is still
    // moving and stays as it is.
    if ((n & 0xF0) == kOpen) n &= 0x0F;
    return kOn;
  }
  if ((flags & flag::kOpens) != 0) {
    if (bits == 0) return (n & kOpen) != 0 ? kOn : 0;
    // Below 0x10 the node is neither moving, open nor otherwise marked, so 0x03 becomes 0x23.
    if (n < kMoving) n |= kOpen;
    return kOn;
  }
  if ((flags & flag::kToggle) != 0) {
    if (bits == 0) {
      if ((flags & flag::kResetTimer) != 0) {
        // Reloads a wait that grows with the players: one gives 0, three give 120. Since this
        // repeats on every tick without contact, the wait starts when someone steps on.
        it.set_i16(kTimer, static_cast<std::int16_t>(game.globals.num_in_game_players * 60 - 60));
      }
      return 0;
    }
    if ((n & kMoving) == 0) {
      // A player not yet in the state byte is added to it even if the timer still holds back the
      // switch below.
      if ((bits & (~n | 0xF0)) != 0) n = static_cast<std::uint8_t>((n & 0xE0) | bits);
      if (it.i16_at(kTimer) > 0) return kOn;
      // Flips the open bit: 0x01 with the timer run out becomes 0x21, and the next flip returns it
      // to 0x01. The reload to 120 after it keeps a held trigger from flipping on every tick, and
      // also applies while the node moves.
      n = static_cast<std::uint8_t>(((n & 0xF0) ^ kOpen) | bits);
    }
    it.set_i16(kTimer, kToggleTicks);
    return kOn;
  }
  if (bits == 0) return (n & kOpen) != 0 ? kOn : 0;
  n = static_cast<std::uint8_t>(bits | kOpen);
  return kOn;
}

StepError rising_edge(Game& game, std::size_t index, std::uint16_t flags, std::uint8_t bits,
                      std::int32_t node_link) {
  const ItemInstance& it = game.items.instances[index];
  if ((flags & flag::kShake) != 0 && game.camera.state) {
    Shake& shake = game.camera.state->shake;
    // A stronger shake already running, level above 100, is left alone.
    if (shake.active == 0 || shake.level <= 100) {
      shake = Shake{
          .active = 1, .mode = 0, .level = 100, .delay = 0, .frames_left = 180, .amplitude = 0.1F};
    }
  }
  const Vec3 position = items::instance_position(it);
  if ((flags & flag::kArmsAmbush) != 0) {
    std::expected<enemy_ai::NearestItem, std::string> near =
        enemy_ai::nearest_item(game, kAmbushRange, position, item_kind::kPost);
    if (!near) return std::move(near.error());
    // The search may find nothing, so found is tested before the item index is used. A post
    // exactly 10 away is not armed.
    if (near->found && near->best < kAmbushRange) {
      ItemInstance& spawner = game.items.instances.at(near->item);
      spawner.set_i32(kAmbushWord, spawner.i32_at(kAmbushWord) | 1);
    }
  }
  const std::int16_t t = game.items.instances[index].i16_at(kTransmitter);
  // Bits can be 0 here, since the output may rise from the node's state alone. The camera starts
  // only when a contact caused it.
  if (t >= 0 && bits != 0 && game.camera.state) {
    const std::vector<Transmitter>& list = game.camera.state->transmitters;
    if (static_cast<std::size_t>(t) >= list.size()) {
      return std::string("trigger camera transmitter index");
    }
    const Transmitter tr = list[static_cast<std::size_t>(t)];
    const bool has_node = node_link != 0;
    return tower::start_tower_camera(game, has_node ? 1 : 0,
                                     has_node ? static_cast<std::uint64_t>(node_link - 1) : 0,
                                     tr.pos, tr.yaw, tr.pitch, kCameraHold, 0, 0);
  }
  return std::nullopt;
}

}  // namespace

// The order matters: the chain is given the bits after the condition but before the standing and
// key tests, so each linked trigger applies those with its own flags and node.
StepError update_trigger(Game& game, std::size_t index) {
  ItemInstance* it = &game.items.instances[index];
  if ((it->u16_at(item_field::kStatus) & kDisabled) != 0) return std::nullopt;
  if (it->i16_at(kTimer) > 0) {
    // The timer may drop below zero when several blanks have passed; its users only ask whether it
    // is above zero.
    it->set_i16(kTimer, static_cast<std::int16_t>(it->i16_at(kTimer) - game.globals.vb_elapsed));
  }
  const std::uint16_t flags = it->u16_at(kFlags);
  std::uint8_t bits = it->u8_at(kOnBits);
  if ((flags & flag::kCondition) != 0) {
    if (StepError e = check_condition(game, it->i8_at(kCondition), bits)) return e;
    if (StepError e = copy_down_chain(game, index, bits)) return e;
  }
  it = &game.items.instances[index];
  const std::int32_t node_link = it->i32_at(kNodeLink);
  const bool has_node =
      node_link > 0 && static_cast<std::size_t>(node_link - 1) < game.items.object_words.size();
  if ((flags & flag::kStanding) != 0 && bits != 0) {
    const std::uint8_t kept = has_node ? standing_players(game, node_link) : 0;
    // Removes players who have left the node but keeps the high half, where touch.cpp has its hold
    // mark: 0x13 with only player 0 standing becomes 0x11. Without a valid node no player bit
    // survives.
    bits = static_cast<std::uint8_t>(bits & (0xF0 | kept));
  }
  if ((flags & flag::kKey) != 0) {
    // The whole byte has to match, so one missing player clears everything. The result is also put
    // into the node's flags, and taken out again as soon as the match is lost.
    const bool equal = bits == game.in_play_mask;
    if (!equal) bits = 0;
    if (has_node) {
      std::uint64_t& w = game.items.object_words[static_cast<std::size_t>(node_link - 1)];
      const std::uint32_t f = object_word::flags(w);
      w = object_word::with_flags(w, equal ? (f | kKeyResult) : (f & ~kKeyResult));
    }
  }
  it->set_u8(kOnBits, bits);

  // Read before the new output is stored, because the comparison further down is what limits
  // rising_edge to the change from off to on.
  const std::uint8_t old = it->u8_at(kOutput);
  std::uint8_t out = 0;
  if (has_node) {
    std::uint64_t& w = game.items.object_words[static_cast<std::size_t>(node_link - 1)];
    std::uint8_t n = object_word::state(w);
    out = node_output(game, flags, bits, n, *it);
    // The state byte is packed into the object word, so the changed copy must be put back or the
    // node would never move.
    w = object_word::with_state(w, n);
  } else if (bits != 0) {
    out = kOn;
  } else {
    // Without a node the output latches: once on it stays on after the contact ends, except for a
    // toggle trigger, which falls back to 0.
    out = (flags & flag::kToggle) != 0 ? 0 : old;
  }
  it->set_u8(kOutput, out);

  if (items::def_subtype(items::instance_def(game.items, index)) == kHelpSubtype &&
      (game.globals.game_mode & kAttractBit) == 0) {
    mod::new_help(game, kTriggerHelp, kAllPlayers, std::nullopt);
  }
  if (old == 0 && out != 0) {
    if (StepError e = rising_edge(game, index, flags, bits, has_node ? node_link : 0)) return e;
  }
  set_item_display(game, index, 0);
  it = &game.items.instances[index];
  // Condition triggers, triggers with kKeepsBits and every trigger during a trigger camera keep
  // their bits. For the rest player bits last one tick: 0x11 becomes 0x10, and if nobody touches
  // again 0x10 becomes 0.
  if (game.globals.trig_cam_active == 0 && (flags & (flag::kCondition | flag::kKeepsBits)) == 0) {
    bits = (bits & 0x0F) != 0 ? static_cast<std::uint8_t>(bits & 0xF0) : 0;
  }
  it->set_u8(kOnBits, bits);
  return std::nullopt;
}

}  // namespace zef::core::item_runtime
