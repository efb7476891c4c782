// The per-player menus of the select screen: opening one for a dialog kind,
// reading the pad against it, the special entries and the save-slot lists.

#include <algorithm>
#include <bit>

#include "pselect_common.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::pselect {

namespace {

constexpr std::int32_t kMenuHold = 2;
constexpr std::int32_t kListY = 70;
constexpr float kListScale = 0.6F;
constexpr std::int32_t kCardListOffset = 4;
constexpr std::int32_t kFileListOffset = 8;
constexpr std::int32_t kYesNoY = 164;
constexpr std::int64_t kYesNoCursor = 1;
constexpr std::size_t kYesNoList = 2;
constexpr std::int32_t kStyle = 4;
constexpr std::int32_t kDisabled = -1;

// Special entries.
constexpr std::int32_t kFirstSpecial = 1000;
// menu_input hands these kinds back as codes, and pselect_step.cpp acts on 1001 as load, 1002 as
// save, 1003 as change and 1004 as quit, so a number can't be changed in one place alone.
constexpr std::int32_t kEntryNew = 1001;
constexpr std::int32_t kEntryLoad = 1002;
constexpr std::int32_t kEntryChange = 1003;
constexpr std::int32_t kEntrySave = 1004;
constexpr std::int32_t kLastSpecial = 1005;

// Select states the card choice moves on to.
constexpr std::int32_t kStateNoSaveData = 7;
// These values must match the State values in pselect_step.cpp: card_choice_step stores them in
// the select word that select_step switches on.
constexpr std::int32_t kStateLoadFile = 8;
constexpr std::int32_t kStateCreate = 12;
constexpr std::int32_t kStateSaveFile = 13;

// The final level: world 8, level 3.
constexpr std::int32_t kFinalWorld = 8;
constexpr std::int32_t kFinalLevel = 3;

// Sound flags in the second byte of the menu's flags.
constexpr std::uint32_t kAcceptSoundFlag = 0x4U << 8;
constexpr std::uint32_t kBackSoundFlag = 0x8U << 8;

// Action codes.
constexpr std::int32_t kNoInput = -2;
// menu_input returns one of these codes or the kind of the chosen item. Special entries start at
// 1000, well above the highest code here, so the two don't collide.
constexpr std::int32_t kBack = -1;
constexpr std::int32_t kNothing = 0;
constexpr std::int32_t kMoved = 1;
constexpr std::int32_t kCircle = 2;
constexpr std::int32_t kLeftPressed = 3;
constexpr std::int32_t kRightPressed = 4;
constexpr std::int32_t kLeftHeld = 5;
constexpr std::int32_t kRightHeld = 6;
constexpr std::int32_t kUpStuck = 7;
constexpr std::int32_t kDownStuck = 8;
constexpr std::int32_t kUpHeld = 9;
constexpr std::int32_t kDownHeld = 10;

void play_back(Game& game) {
  detail::play_menu_sound(game, 16);
}

bool selectable(const MenuItem& item) {
  return item.enabled == 0;
}

MenuItem special_entry(std::string text, std::int32_t kind, std::int32_t enabled) {
  MenuItem item;
  item.text = std::move(text);
  item.kind = kind;
  item.style = kStyle;
  item.enabled = enabled;
  return item;
}

std::vector<MenuItem> card_list() {
  return {special_entry(" SLOT  1", kFirstSpecial, 0)};
}

// The next selectable item from `cursor` in `step` direction among the first
// `count`, wrapping; `cursor` itself when no other is selectable.
std::int64_t step_cursor(std::span<const MenuItem> items, std::int64_t count, std::int64_t cursor,
                         std::int64_t step) {
  std::int64_t at = cursor;
  for (std::int64_t n = 0; n < count; ++n) {
    // Adding count keeps the sum from going negative: from cursor 0 of 4, a step of -1 gives (0 -
    // 1 + 4) % 4 = 3. This needs a cursor of 0 or more and a step no lower than -count.
    at = (at + step + count) % count;
    if (at == cursor) break;
    if (at < static_cast<std::int64_t>(items.size()) &&
        selectable(items[static_cast<std::size_t>(at)]))
      return at;
  }
  return cursor;
}

void settle_cursor(SelectSlot& slot) {
  const std::vector<MenuItem>& items = slot.menu.items;
  // The cursor moves forward without wrapping. With items 2 and 3 of 4 disabled, a cursor of 2
  // runs to 4 and drops back to 0. Item 0 isn't checked then, so the cursor may rest on a disabled
  // item, which menu_input refuses on Cross.
  if (slot.cursor >= 0 && slot.cursor < slot.count) {
    while (slot.cursor < slot.count && slot.cursor < static_cast<std::int64_t>(items.size()) &&
           !selectable(items[static_cast<std::size_t>(slot.cursor)]))
      ++slot.cursor;
    if (slot.cursor >= slot.count) slot.cursor = 0;
  } else {
    slot.cursor = 0;
  }
}

}  // namespace

void open_menu(Game& game, SelectState& state, const MenuTemplate& menus, std::size_t player,
               std::int32_t kind) {
  ZEF_ASSERT(player < 4, "open_menu: player index above 3");
  pad::reset_player_pad(game.player_state.pads, player, kMenuHold);
  const std::int32_t px = detail::panel_x(game, player);
  // Work starts on a copy, so the shared template stays unchanged. A kind without its own case
  // below keeps the prototype's items.
  MenuState menu = menus.prototype;
  menu.kind = kind;
  menu.layout.x = menus.prototype.layout.x - px;
  std::int64_t cursor = 0;
  const auto list_at = [&menu](std::int32_t x) {
    menu.layout.x = x;
    menu.layout.y = kListY;
    // layout.scale holds the bits of the float in an unsigned word; a numeric cast of 0.6 would
    // give 0.
    menu.layout.scale = std::bit_cast<std::uint32_t>(kListScale);
  };
  switch (kind) {
    case dialog::kFirstMenu:
    case dialog::kSecondMenu: {
      menu.items = menus.lists[static_cast<std::size_t>(kind)];
      const std::int32_t first = refresh_entry_states(game, menu.items, menu.items.size(), player);
      // Covers both index 0 and the -1 that means no entry is selectable.
      cursor = first < 1 ? 0 : first;
      break;
    }
    case dialog::kLoadCard:
    case dialog::kSaveCard:
      menu.items = card_list();
      list_at(px + kCardListOffset);
      break;
    case dialog::kLoadFile:
    case dialog::kSaveFile: {
      // The list is whatever refresh_save_slots last stored for this player, so it has to be built
      // before a file menu opens; card_choice_step and prepare_card see to that.
      menu.items = state.save_lists[player];
      list_at(px + kFileListOffset);
      const std::int32_t slot = game.players[player].i32_at(word::kSaveSlot);
      cursor = slot < 1 ? 0 : slot;
      break;
    }
    case dialog::kYesNo:
      menu.items = menus.lists[kYesNoList];
      menu.layout.y = kYesNoY;
      cursor = kYesNoCursor;
      break;
    default:
      break;
  }
  SelectSlot& slot = state.slots[player];
  // The slot is replaced as a whole, so no cursor, timer or state of an earlier menu survives, a
  // state of 2 included.
  slot = SelectSlot{.state = 1,
                    .player = static_cast<std::int64_t>(player),
                    .cursor = cursor,
                    .input_timer = 0,
                    .draw_value = 0,
                    .draw_byte = 0,
                    .menu = std::move(menu),
                    .count = 0,
                    .active = 1};
  slot.count = static_cast<std::int64_t>(slot.menu.items.size());
}

std::int32_t menu_input(Game& game, SelectState& state, std::size_t player, bool moving) {
  ZEF_ASSERT(player < 4, "menu_input: player index above 3");
  SelectSlot& slot = state.slots[player];
  if (slot.state == 2) return kNothing;
  const PadRecord& pad = game.player_state.pads.records[player];
  const std::uint32_t held = pad.u32_at(pad_word::kCurrent);
  std::uint32_t pressed = pad.u32_at(pad_word::kNewlyPressed);
  slot.input_timer += game.globals.vb_elapsed;
  std::vector<MenuItem>& items = slot.menu.items;
  // A count of 0 asks for a recount; card_choice_step and load_file clear it for that before they
  // read the input.
  if (slot.count == 0) slot.count = static_cast<std::int64_t>(items.size());
  // The list may have changed since the last frame, so the cursor is put right before Cross reads
  // it.
  settle_cursor(slot);
  if (((static_cast<std::uint32_t>(game.globals.active_players) >> player) & 1U) == 0)
    return kNoInput;
  if (slot.menu.kind == dialog::kNameEntry) {
    // In name entry Start confirms like Cross. In another menu with a title Start ends the call,
    // and other buttons pressed in the same frame are dropped.
    if ((pressed & button::kStart) != 0) pressed |= button::kCross;
  } else if ((pressed & button::kStart) != 0 && slot.menu.layout.title) {
    return kNoInput;
  }
  // The tests run in order of priority and a call returns one code: Cross beats Triangle, then
  // come Circle, Left, Right and the vertical moves.
  if ((pressed & button::kCross) != 0) {
    const auto at = static_cast<std::size_t>(slot.cursor);
    if (at < items.size() && selectable(items[at])) {
      if ((slot.menu.layout.flags & kAcceptSoundFlag) != 0) sound_cues::play_cue_17(game);
      return items[at].kind;
    }
    detail::play_refusal(game);
    return kNothing;
  }
  if ((pressed & button::kTriangle) != 0) {
    if ((slot.menu.layout.flags & kBackSoundFlag) != 0) play_back(game);
    return kBack;
  }
  if ((pressed & button::kCircle) != 0) return kCircle;
  if ((pressed & button::kLeft) != 0) return kLeftPressed;
  if ((pressed & button::kRight) != 0) return kRightPressed;
  const bool up = (pressed & button::kUp) != 0;
  const bool down = (pressed & button::kDown) != 0;
  if (moving && !items.empty()) {
    if (down || up) {
      const std::int64_t count =
          std::min<std::int64_t>(slot.count, static_cast<std::int64_t>(items.size()));
      if (count > 0) slot.cursor = step_cursor(items, count, slot.cursor, down ? 1 : -1);
      sound_cues::play_menu_move(game);
      return kMoved;
    }
  } else {
    // Callers that pass moving as false, such as class_choice, get the vertical presses as codes
    // and give them their own use.
    if (up) return kUpStuck;
    if (down) return kDownStuck;
  }
  // Reached when no press above gave a code, so a held direction never hides a new press.
  if ((held & button::kLeft) != 0) return kLeftHeld;
  if ((held & button::kRight) != 0) return kRightHeld;
  if ((held & button::kUp) != 0) return kUpHeld;
  if ((held & button::kDown) != 0) return kDownHeld;
  return kNothing;
}

std::int32_t refresh_entry_states(const Game& game, std::span<MenuItem> items, std::size_t count,
                                  std::size_t player) {
  const Globals& g = game.globals;
  const bool demo = g.demo_mode != 0;
  const bool final_level =
      g.last_finished_world == kFinalWorld && g.last_finished_level == kFinalLevel;
  const std::int32_t variant = detail::player_record(game, player).i32_at(player_field::kVariant);
  const bool marked = variant != 0 && variant != player_field::kSpecialVariant;
  const std::size_t n = std::min(count, items.size());
  std::int32_t first = -1;
  for (std::size_t i = 0; i < n; ++i) {
    MenuItem& item = items[i];
    switch (item.kind) {
      case kFirstSpecial:
      case kLastSpecial:
        item.enabled = 0;
        break;
      case kEntryNew:
        item.enabled = demo || final_level ? kDisabled : 0;
        break;
      case kEntryLoad:
        item.enabled = demo ? kDisabled : 0;
        break;
      case kEntryChange:
      case kEntrySave:
        item.enabled = final_level || marked ? kDisabled : 0;
        break;
      // Other kinds keep their enabled value, yet still count in the search for the first
      // selectable item below.
      default:
        break;
    }
    if (first < 0 && selectable(item)) first = static_cast<std::int32_t>(i);
  }
  return first;
}

bool refresh_save_slots(const Game& game, SelectState& state, std::size_t player, bool saving) {
  ZEF_ASSERT(player < 4, "refresh_save_slots: player index above 3");
  const std::vector<CardEntry>& dir = state.card_directory;
  const auto has_file = [&dir](std::size_t i) { return i < dir.size() && dir[i].name; };
  // Without a prepared card or a named entry, the stored list and an open menu are left untouched.
  if (state.card_prepared == 0 &&
      std::ranges::none_of(dir, [](const CardEntry& e) { return e.name.has_value(); }))
    return false;
  std::vector<MenuItem> items;
  bool any_file = false;
  for (std::size_t i = 0; i < kSaveSlots; ++i) {
    const bool file = has_file(i);
    any_file = any_file || file;
    const bool held = !slot_free(game, player, static_cast<std::int32_t>(i));
    // Slot 3 becomes kind 1003. If empty, it is disabled for loading and open for saving; if
    // another player holds it, it is disabled for both.
    items.push_back(special_entry(file ? *dir[i].name : std::string("Empty"),
                                  kFirstSpecial + static_cast<std::int32_t>(i),
                                  held || (!file && !saving) ? kDisabled : 0));
  }
  SelectSlot& slot = state.slots[player];
  // An open file menu gets the new items at once. Its cursor stays, and the next menu_input moves
  // it if the item under it is now disabled.
  if (slot.state == 1 &&
      (slot.menu.kind == dialog::kLoadFile || slot.menu.kind == dialog::kSaveFile))
    slot.menu.items = items;
  state.save_lists[player] = std::move(items);
  // Saving can go on with an empty prepared card, whereas loading needs at least one file.
  return saving || any_file;
}

bool slot_free(const Game& game, std::size_t player, std::int32_t slot) {
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    // A player's own slot doesn't count against them, nor does one kept by a player whose play
    // state is 0.
    if (p == player || detail::play_state(game, p) == 0) continue;
    if (game.players[p].i32_at(word::kSaveSlot) == slot) return false;
  }
  return true;
}

std::optional<std::int32_t> card_choice_step(Game& game, SelectState& state,
                                             const MenuTemplate& menus, std::size_t player,
                                             std::int32_t kind) {
  ZEF_ASSERT(player < 4, "card_choice_step: player index above 3");
  SelectSlot& slot = state.slots[player];
  if (slot.state == 2 || slot.active == 0) open_menu(game, state, menus, player, kind);
  if (slot.state != 2) slot.count = 0;
  const std::int32_t code = menu_input(game, state, player, true);
  draw_dialog(game, state, player, kind);
  PlayerRecord& rec = game.players[player];
  const auto leave_menu = [&slot] {
    if (slot.state == 2) return;
    slot.active = 0;
    slot.draw_value = 0;
  };
  if (code == kBack) {
    leave_menu();
    rec.set_i32(word::kSelectState, rec.i32_at(word::kReturnState));
  } else if (code >= kFirstSpecial) {
    leave_menu();
    const std::int32_t card = code - kFirstSpecial;
    // The low two bits are the slot and the rest is the port: code 1005 would give card 5, so port
    // 1, slot 1. The single entry from card_list has kind 1000 and gives port 0, slot 0.
    rec.set_i32(word::kCardPort, card >> 2);
    rec.set_i32(word::kCardSlot, card & 3);
    // With saving passed as true, the result says just whether the card is prepared or has a file.
    // load_file later rebuilds the list for loading, which disables its empty slots.
    const bool ok = refresh_save_slots(game, state, player, true);
    const bool loading = kind == dialog::kLoadCard;
    if (ok) {
      rec.set_i32(word::kSelectState, loading ? kStateLoadFile : kStateSaveFile);
    } else {
      rec.set_i32(word::kSelectState, loading ? kStateNoSaveData : kStateCreate);
      // 1 starts the timed count in no_save_data; 0 makes prepare_card begin with its question.
      rec.set_i32(word::kDialogProgress, loading ? 1 : 0);
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::pselect
