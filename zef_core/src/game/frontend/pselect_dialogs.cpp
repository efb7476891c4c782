// The texts and button prompts of the select screen's dialogs, by dialog
// kind and the player's dialog progress.

#include <string>
#include <vector>

#include "pselect_common.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::pselect {

namespace {

// Turns a dialog kind and the player's progress word into text lines and button prompts, and puts
// them into the game's HUD state. draw_dialog is the entry: it draws the two menus' footers, the
// name help and the class browser itself, and sends the other kinds to dialog_of, which only
// returns lines and a footer and draws nothing. Text goes to hud.texts and buttons go in as
// overlay sprites, all placed from the panel's x. The progress word is only read here, so a dialog
// moves on when other code changes it.
struct Line {
  std::int32_t y = 0;
  std::string text;
};

// kSelectBack includes the Select prompt: draw_footer draws Select for both values and then adds
// Back for this one.
enum class Footer : std::uint8_t { kNone, kSelect, kSelectBack };

struct Dialog {
  std::vector<Line> lines;
  Footer footer = Footer::kNone;
};

constexpr float kScale = 1.2F;
constexpr std::uint32_t kFont = 0;
constexpr HudColour kWhite = {0x80, 0x80, 0x80, 0x80};
// Added to the panel's x and then negated for the centred lines, so a panel at 128 passes -192.
// Labels beside buttons pass a positive x instead.
constexpr std::int32_t kCentreOffset = 64;
constexpr std::int32_t kButtonSize = 19;

constexpr std::int32_t kSaveFileKb = 285;
constexpr std::int32_t kCardBytes = 8'388'608;  // the 8 MB card
constexpr std::int32_t kSaveFileBytes = kSaveFileKb * 1024;
// It also satisfies g >= 4, so it has to be tested before the success case.
constexpr std::int32_t kNoRoom = 1000;  // progress of a card without room

// Name entry help.
constexpr std::uint32_t kHeadingFont = 6;
constexpr float kHeadingScale = 0.8F;
constexpr std::int32_t kPromptTextX = 56;

// Progress 0 is still the question, 4 and up is success, and a negative value is failure.
bool working(std::int32_t g) {
  return g >= 1 && g <= 3;
}

// Callers deal with 0 to 3 first, so what is left below 4 is negative.
std::string outcome(std::int32_t g, const char* done) {
  return g >= 4 ? done : "Failed!";
}

// Head lines are 10 apart, followed by one blank row and the fixed warning. With first_y 100 and
// three head lines, the heads sit at 100, 110 and 120 and the warning runs from 140 to 180.
std::vector<Line> remove_warning(std::int32_t first_y, std::vector<std::string> head) {
  std::vector<Line> lines;
  std::int32_t y = first_y;
  for (std::string& t : head) {
    lines.push_back({y, std::move(t)});
    y += 10;
  }
  y += 10;
  for (const char* t : {"Do not remove", "Memory", "Card(PS2)", "or power", "off system!"}) {
    lines.push_back({y, t});
    y += 10;
  }
  return lines;
}

std::vector<Line> card_choice_lines(std::int32_t y) {
  return {{y - 38, "Choose a"}, {y - 28, "Memory"}, {y - 18, "Card(PS2)"}};
}

// Progress 0 counts as under way here, unlike in working(). kLoading relies on that, while kSaving
// has to catch 0 beforehand for its overwrite question.
std::vector<Line> transfer_lines(std::int32_t g, const char* working_text, const char* done) {
  if (g >= 0 && g <= 3) return remove_warning(100, {working_text, "Memory", "Card(PS2)..."});
  return {{100, done}, {110, outcome(g, "Complete")}};
}

Dialog create_dialog(std::int32_t kind, std::int32_t g, std::span<const CardEntry> directory) {
  const std::string size = std::to_string(kSaveFileKb) + "KB";
  if (g == 0) {
    // Both kinds share every later step and differ only in this question. The free space is shown
    // only for kCreate.
    if (kind == dialog::kFormatCreate) {
      return {{{50, "Unformatted"},
               {60, "Memory"},
               {70, "Card(PS2)."},
               {90, "Format Memory"},
               {100, "Card(PS2)"},
               {110, "And Create"},
               {120, size},
               {130, "Save File?"}},
              Footer::kSelect};
    }
    return {{{50, "No Cairnwold"},
             {60, "save data on"},
             {70, "Memory"},
             {80, "Card(PS2)."},
             {100, "Create"},
             {110, size},
             {120, "Save File?"},
             {150, std::to_string(free_space_kb(directory)) + "KB Free"}},
            Footer::kSelect};
  }
  if (working(g)) return {remove_warning(100, {"Creating", "Cairnwold", "Save File..."})};
  // Must stay ahead of the g >= 4 test, or a full card would be reported as "Created.".
  if (g >= kNoRoom) return {{{100, "Insufficient"}, {110, "Free Space."}}};
  if (g >= 4) return {{{100, "Save File"}, {110, "Created."}}};
  return {{{100, "Create"}, {110, "Save File"}, {120, "Failed!"}}};
}

// The lines and footer of a dialog; kinds 0-3 are handled by the caller.
Dialog dialog_of(const Game& game, const SelectState& state, std::size_t player,
                 std::int32_t kind) {
  const PlayerRecord& rec = detail::player_record(game, player);
  const std::int32_t g = rec.i32_at(word::kDialogProgress);
  const SelectSlot& slot = state.slots[player];
  // Headings are placed relative to the menu's y so that they end 18 above it. In state 2 the
  // slot's menu is not shown, as in screen_items, and y is 0.
  const std::int32_t y = slot.state == 2 ? 0 : slot.menu.layout.y;
  switch (kind) {
    case dialog::kQuit:
      if (game.globals.demo_mode != 0)
        return {{{100, "Are you sure"}, {110, "you want"}, {120, "to Quit?"}}, Footer::kSelect};
      return {{{100, "Character"}, {110, "Not Saved."}, {120, "Quit Anyway?"}}, Footer::kSelect};
    case dialog::kLoadCard:
      // Progress 0 first asks about giving up the current character; any other value shows the
      // card choice.
      if (g == 0) {
        return {{{y - 68, "Current"},
                 {y - 58, "Character"},
                 {y - 48, "Not Saved."},
                 {y - 38, "Load new"},
                 {y - 28, "Character"},
                 {y - 18, "Anyway?"}},
                Footer::kSelect};
      }
      return {card_choice_lines(y), Footer::kSelectBack};
    case dialog::kFormat:
      if (g == 0) {
        return {{{50, "Unformatted"},
                 {60, "Memory"},
                 {70, "Card(PS2)."},
                 {90, "Would you"},
                 {100, "like to"},
                 {110, "format it?"}},
                Footer::kSelect};
      }
      if (working(g)) {
        // The empty head still leaves the blank row, so the warning starts at 120. "Formatting..."
        // goes in separately at 100, which keeps the gap between them.
        std::vector<Line> lines = remove_warning(110, {});
        lines.insert(lines.begin(), {100, "Formatting..."});
        return {std::move(lines)};
      }
      return {{{100, "Format"}, {110, outcome(g, "Complete.")}}};
    case dialog::kNoSaveData:
      return {{{100, "No Cairnwold"}, {110, "save data on"}, {120, "Memory"}, {130, "Card(PS2)."}},
              Footer::kSelect};
    case dialog::kLoadFile:
      return {{{y - 28, "Choose a"}, {y - 18, "File to Load"}}, Footer::kSelectBack};
    case dialog::kLoading:
      return {transfer_lines(g, "Loading from", "Load")};
    case dialog::kSaveCard:
      return {card_choice_lines(y), Footer::kSelectBack};
    case dialog::kFormatCreate:
    case dialog::kCreate:
      return create_dialog(kind, g, state.card_directory);
    case dialog::kSaveFile:
      return {{{y - 38, "Choose a"}, {y - 28, "Location to"}, {y - 18, "Write to"}},
              Footer::kSelectBack};
    case dialog::kSaving:
      // Handled before transfer_lines, which would show "Writing to" while the question is still
      // open.
      if (g == 0) return {{{100, "Overwrite"}, {110, "Existing"}, {120, "File?"}}, Footer::kSelect};
      return {transfer_lines(g, "Writing to", "Save")};
    default:
      // An unknown kind gives no lines and no footer, so draw_dialog draws nothing for it.
      return {};
  }
}

void add_line(HudState& hud, std::int32_t x, std::int32_t y, std::string text,
              std::uint32_t font = kFont, float scale = kScale) {
  std::optional<TextItem> item = hud::make_text(hud.fonts, scale, scale, x, y, font, kWhite,
                                                hud.text_depth, 0, std::move(text));
  // Without an item from make_text the line is skipped and the rest of the dialog is still drawn.
  if (item) hud.texts.push_back(std::move(*item));
}

void add_button(HudState& hud, std::string_view name, std::int32_t x, std::int32_t y) {
  hud::add_overlay_sprite(hud, hud::find_sprite(hud, name), x, y, kButtonSize, kButtonSize);
}

void draw_footer(HudState& hud, std::int32_t px, Footer footer) {
  if (footer == Footer::kNone) return;
  add_button(hud, "BUTTON_X", px + 20, 252);
  add_line(hud, px + 47, 256, "Select");
  if (footer != Footer::kSelectBack) return;
  add_button(hud, "BUTTON_TRI", px + 20, 272);
  add_line(hud, px + 47, 276, "Back");
}

void draw_name_help(HudState& hud, std::int32_t px) {
  const std::int32_t centre = -(px + kCentreOffset);
  for (const auto& [y, text] :
       {std::pair{64, "Enter"}, std::pair{90, "Your"}, std::pair{116, "Name"}})
    add_line(hud, centre, y, text, kHeadingFont, kHeadingScale);
  add_button(hud, "BUTTON_U", px + 10, 180);
  add_button(hud, "BUTTON_D", px + 29, 180);
  add_line(hud, px + kPromptTextX, 184, "Change");
  add_button(hud, "BUTTON_L", px + 10, 200);
  add_button(hud, "BUTTON_R", px + 29, 200);
  add_line(hud, px + kPromptTextX, 204, "Edit");
  add_button(hud, "BUTTON_X", px + 29, 220);
  add_line(hud, px + kPromptTextX, 224, "Accept");
  add_button(hud, "BUTTON_TRI", px + 29, 240);
  add_line(hud, px + kPromptTextX, 244, "Cancel");
}

}  // namespace

// Each named entry counts as one full save file whatever its real size, and unnamed entries cost
// nothing. Three named entries leave 8192 - 3 * 285 = 7337 KB. Both sizes are whole multiples of
// 1024, so the shift loses nothing.
std::int32_t free_space_kb(std::span<const CardEntry> directory) {
  std::int32_t files = 0;
  for (const CardEntry& e : directory) files += e.name ? 1 : 0;
  return (kCardBytes - files * kSaveFileBytes) >> 10;
}

void draw_dialog(Game& game, SelectState& state, std::size_t player, std::int32_t kind) {
  ZEF_ASSERT(player < 4, "draw_dialog: player index above 3");
  HudState& hud = game.hud;
  const std::int32_t px = detail::panel_x(game, player);
  SelectSlot& slot = state.slots[player];
  switch (kind) {
    case dialog::kFirstMenu:
    case dialog::kSecondMenu:
      // In state 2 the slot's menu is not in use, so its entries are left alone; otherwise their
      // states are brought up to date on every call.
      if (slot.state != 2) {
        std::vector<MenuItem>& items = slot.menu.items;
        refresh_entry_states(game, items, items.size(), player);
      }
      draw_footer(hud, px, kind == dialog::kFirstMenu ? Footer::kSelectBack : Footer::kSelect);
      return;
    case dialog::kNameEntry:
      draw_name_help(hud, px);
      return;
    case dialog::kCharacter: {
      add_button(hud, "BUTTON_L", px + 10, 232);
      add_button(hud, "BUTTON_R", px + 29, 232);
      add_line(hud, px + kPromptTextX, 236, "Change");
      const PlayerRecord& rec = detail::player_record(game, player);
      // A locked class can be browsed but gets no Select prompt. Class 9, for example, tests bit 1
      // of the unlock mask.
      const bool locked = detail::class_locked(rec, rec.i32_at(word::kBrowsedClass));
      draw_footer(hud, px, locked ? Footer::kNone : Footer::kSelect);
      return;
    }
    default:
      break;
  }
  Dialog d = dialog_of(game, state, player, kind);
  // The text is moved out of each line, so only the footer of d may be used after this loop.
  for (Line& line : d.lines) add_line(hud, -(px + kCentreOffset), line.y, std::move(line.text));
  draw_footer(hud, px, d.footer);
}

}  // namespace zef::core::pselect
