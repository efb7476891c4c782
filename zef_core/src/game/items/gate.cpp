// Gates (kind 9): the exit gate's restart record and the team gate's count
// of the players standing on it.

#include <bit>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::item_runtime {

namespace {

constexpr std::size_t kPlayerBits = 244;  // i16; the i32 there is cleared whole
constexpr std::size_t kExitNumber = 240;  // u8
constexpr std::size_t kStepResult = 221;  // u8
constexpr std::int32_t kExitSubtype = 50;
constexpr std::uint16_t kUsed = 0x0001;
constexpr std::uint16_t kHeld = 0x0400;
// Clears the used and held bits and keeps the others; used is set again in the same write, so the
// net effect is to drop held.
constexpr std::uint16_t kTeamMask = 0xFBFE;
constexpr std::int32_t kLeaving = 5;
constexpr std::int32_t kWaiting = 4;
constexpr std::size_t kMaxLinkStates = 1024;
constexpr unsigned kNodeStateShift = 48;

// Fires once. The used bit stops this gate from firing again, and because skip_wave becomes the
// exit number plus 3, its value above 2 blocks the other exit gates as well.
void exit_gate(Game& game, std::size_t index) {
  ItemInstance& it = game.items.instances[index];
  const std::int16_t bits = it.i16_at(kPlayerBits);
  if (bits == 0 || game.globals.skip_wave > 2 || (it.u16_at(item_field::kStatus) & kUsed) != 0) {
    return;
  }
  const auto low = static_cast<std::uint32_t>(bits) & 0xFU;
  // The lowest set bit picks the player whose position is saved: bits 0110 give player 1. If none
  // of the low four bits is set, player 0 is taken.
  const std::size_t player = low == 0 ? 0 : static_cast<std::size_t>(std::countr_zero(low));
  it.set_u16(item_field::kStatus, it.u16_at(item_field::kStatus) | kUsed);
  game.globals.skip_wave = it.u8_at(kExitNumber) + 3;

  StageSave save;
  const std::size_t n = std::min(game.items.instances.size(), kMaxLinkStates);
  save.item_states = stage::collect_link_states(game.items.instances, *game.items.defs, 0, n,
                                                game.items.instances.size());
  for (const WorldAnim& a : game.collision.world_anims.entries) {
    const std::uint64_t w =
        a.node < game.items.object_words.size() ? game.items.object_words[a.node] : 0;
    save.animation_states.push_back(static_cast<std::uint16_t>(w >> kNodeStateShift));
  }
  // World 3, level 2 becomes 770.
  save.world_code = game.globals.cur_world * 256 + game.globals.cur_level;
  save.player_position = record::read_vec3(game.players[player], player_field::kTranslation);
  game.stage_save = std::move(save);
  for (PickupNotice& notice : game.hud.notices) notice = PickupNotice{};
}

// Compares the players in play states 1, 4 and 5 with the bits of those on the gate. The counter
// is the state the gate heads for, level is the state it is in, and the shared portal word reports
// the progress: 10 and up when all are on the gate, 15 when the exit may go ahead.
void team_gate(Game& game, std::size_t index) {
  ItemInstance& it = game.items.instances[index];
  std::uint32_t present = 0;
  bool leaving = false;
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    const std::int32_t s = game.players[p].i32_at(player_field::kPlayState);
    if (s == 1 || s == kWaiting || s == kLeaving) present |= 1U << p;
    if (s == kLeaving) leaving = true;
  }
  it.set_u16(item_field::kStatus,
             static_cast<std::uint16_t>((it.u16_at(item_field::kStatus) & kTeamMask) | kUsed));
  std::int32_t& word = game.items.exit_portal_state;
  const auto level = static_cast<std::int8_t>(it.u8_at(item_field::kStateNow));
  std::uint8_t counter = it.u8_at(item_field::kStateTarget);
  const std::int16_t timer = it.i16_at(item_field::kTimer);
  const auto bits = static_cast<std::uint32_t>(static_cast<std::uint16_t>(it.i16_at(kPlayerBits)));

  if (leaving) {
    word = 15;
  } else if (present != 0 && present == bits) {
    // From rest the timer is cleared first, so the first step comes at once. That is why the next
    // test reads the timer from the item again and not the copy taken earlier.
    if (counter == 0) it.set_i16(item_field::kTimer, 0);
    if (it.i16_at(item_field::kTimer) <= 0 && counter <= 3) ++counter;
    if (level < 4) {
      // Below state 4 the bits are wiped after use, so the players have to be registered again
      // before the next update; from state 4 on they stay.
      it.set_i32(kPlayerBits, 0);
      word = level + 10;
    } else if (level > 4) {
      word = level + 10;
    } else {
      word = it.i16_at(item_field::kTimer) <= 0 && !any_player_in_state4(game) ? 15 : 14;
    }
  } else {
    std::uint8_t result = 0;
    if (bits != 0) {
      // With part of the team on the gate the counter climbs to 3 and waits there; from 4 it drops
      // to 0.
      if (timer <= 0) counter = counter < 3 ? counter + 1 : (counter == 3 ? 3 : 0);
      result = 2;
    } else if (level >= 1) {
      if (timer <= 0) {
        counter = counter < 4 ? counter + 1 : 0;
      } else if (level == 3) {
        // Nobody is left on the gate, so the rest of the hold in state 3 is cut short and the gate
        // moves straight to 4.
        it.set_i16(item_field::kTimer, 0);
        counter = 4;
        it.set_u8(item_field::kStateNow, 4);
      }
    }
    it.set_i32(kPlayerBits, 0);
    // Taking the maximum keeps this gate from lowering a word that already stands higher.
    word = std::max<std::int32_t>(word, static_cast<std::int8_t>(it.u8_at(item_field::kStateNow)));
    it.set_u8(kStepResult, result);
  }
  it.set_u8(item_field::kStateTarget, counter);

  // Read again because the branch above may just have moved the state to 4, leaving level out of
  // date.
  const auto now = static_cast<std::int8_t>(it.u8_at(item_field::kStateNow));
  // With someone but not the whole team on the gate, the result is 2 and the hold of 45 is renewed
  // at each update. In the first two branches the field still holds the previous update's state,
  // so the test catches the step from 2 to 3.
  if (now == 3 && it.u8_at(kStepResult) == 2) {
    it.set_i16(item_field::kTimer, 45);
    it.set_u16(item_field::kStatus, it.u16_at(item_field::kStatus) | kHeld);
  }
  it.set_u8(kStepResult, static_cast<std::uint8_t>(now));
  set_item_display(game, index, counter == 3 || counter < 2 ? 1 : 0);
}

}  // namespace

bool any_player_in_state4(const Game& game) {
  for (const PlayerRecord& p : game.players) {
    if (p.i32_at(player_field::kPlayState) == kWaiting) return true;
  }
  return false;
}

// Subtype 50 is the exit gate and any other subtype is handled as a team gate. Neither path can
// fail.
StepError update_gate(Game& game, std::size_t index) {
  if (items::def_subtype(items::instance_def(game.items, index)) == kExitSubtype) {
    exit_gate(game, index);
  } else {
    team_gate(game, index);
  }
  return std::nullopt;
}

}  // namespace zef::core::item_runtime
