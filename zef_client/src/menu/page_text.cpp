/*
 * Renders the current menu screen as plain text and describes that screen to callers by name and
 * depth. page_text picks the layout through body, which tests the screen variant one page type at
 * a time and sends most list pages through list_text for the cursor mark. rom_depth and
 * menu_page_name read the same variant but return a nesting depth and a page name with its cursor.
 * Options and the pages opened from it hold a link to the page beneath them, and both functions
 * follow that link to learn where the player came from. Nothing here changes the menu.
 */
#include "zef/client/menu/page_text.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace zef::client::menu {
namespace {

constexpr std::size_t kShopWindow = 12;
// Rows kept above the cursor once the list scrolls, as far as the end of the list allows.
constexpr std::size_t kShopCursorLead = 6;

// list_text takes owning strings while the fixed tables hold views, so the rows are copied. The
// copy made in list_of lives until list_text has returned.
std::vector<std::string> strings(std::span<const std::string_view> rows) {
  return {rows.begin(), rows.end()};
}

std::string list_of(std::string_view title, std::span<const std::string_view> rows,
                    std::uint64_t cursor) {
  return list_text(title, strings(rows), cursor);
}

// Shows at most kShopWindow rows around the cursor. The start trails the cursor by kShopCursorLead
// but stops where the last full window begins. With 20 rows, at = 10 gives start = min(8, 4) = 4,
// so rows 4 to 15 show and the mark is on window row 6; at = 18 gives start = min(8, 12) = 8 and
// window row 10. Both subtractions are guarded because the values are unsigned, so a short list
// simply starts at 0.
std::string shop_text(const Menu& menu, std::size_t at) {
  const std::size_t n = menu.shop_rows.size();
  const std::size_t start = std::min(n > kShopWindow ? n - kShopWindow : 0,
                                     at > kShopCursorLead ? at - kShopCursorLead : 0);
  const std::size_t end = std::min(n, start + kShopWindow);
  const std::vector<std::string> window(menu.shop_rows.begin() + static_cast<std::ptrdiff_t>(start),
                                        menu.shop_rows.begin() + static_cast<std::ptrdiff_t>(end));
  // The cursor is rebased to the window, since list_text counts from the first row it is given.
  return list_text(fmt::format("SHOP          gold {}\n(- : not available now)", menu.gold), window,
                   at - start);
}

// An out-of-range list or hint index yields empty text instead of reading past the tables. The
// index is zero-based and shown from one: at = 0 of 5 hints prints 1/5.
std::string hint_text(const Menu& menu, std::size_t list, std::size_t at) {
  const std::string_view name = list < kHintListNames.size() ? kHintListNames[list] : "";
  const std::vector<std::string>* hints =
      list < menu.hint_lists.size() ? &menu.hint_lists[list] : nullptr;
  const std::size_t count = hints != nullptr ? hints->size() : 0;
  const std::string_view text = at < count ? std::string_view((*hints)[at]) : "";
  return fmt::format("{}  {}/{}\n\n{}\n\n(Enter: next, Esc: back)", name, at + 1, count, text);
}

// Each page type is tested in turn, and a page with no branch yields an empty string. A new page
// type therefore compiles without a branch here but draws blank.
std::string body(const Menu& menu) {
  const ScreenKind& k = menu.screen.kind;
  if (std::holds_alternative<page::PressStart>(k)) {
    return "Press Start\n\n(Enter / Space / gamepad Start or South)\nEscape / gamepad North: quit";
  }
  if (const auto* p = std::get_if<page::Title>(&k)) return list_of("", kTitleRows, p->at);
  if (const auto* p = std::get_if<page::Options>(&k)) {
    // The rows depend on the page that Options was opened over, so that page is passed along.
    return list_of("OPTIONS", options_rows(p->back.get()), p->at);
  }
  if (const auto* p = std::get_if<page::Audio>(&k)) {
    // Padding to three columns keeps the numbers right-aligned, so 5 and 100 end in the same
    // column.
    const std::vector<std::string> rows = {fmt::format("Music  {:>3}", menu.music),
                                           fmt::format("Sound  {:>3}", menu.sound),
                                           menu.options.stereo != 0 ? "Stereo" : "Mono"};
    return list_text("AUDIO\n(hold left/right to change)", rows, p->at);
  }
  if (const auto* p = std::get_if<page::NotPorted>(&k)) {
    return p->what + "\n\nnot ported yet\n\n(Enter / Esc to go back)";
  }
  if (const auto* p = std::get_if<page::Select>(&k)) {
    return list_text("SELECT A CHARACTER", character_rows(menu), p->at);
  }
  if (const auto* p = std::get_if<page::Class>(&k)) {
    return list_of("TO BUILD A CHARACTER", kClassNames, p->at);
  }
  if (const auto* p = std::get_if<page::Colour>(&k)) {
    // The class index is checked before the lookup, and one past the table leaves the name blank.
    const std::string_view klass = p->klass < kClassNames.size() ? kClassNames[p->klass] : "";
    return list_of(std::string(klass) + "\nchoose a colour", kColourNames, p->at);
  }
  if (const auto* p = std::get_if<page::Name>(&k)) {
    const std::string_view klass = p->klass < kClassNames.size() ? kClassNames[p->klass] : "";
    const std::string_view colour = p->colour < kColourNames.size() ? kColourNames[p->colour] : "";
    return fmt::format(
        "{} {}\n\nENTER INITIALS\n\n{}_\n\n(letters/digits, Backspace erases, Enter confirms, Esc "
        "goes back)",
        colour, klass, p->name);
  }
  if (const auto* p = std::get_if<page::Paused>(&k)) {
    return list_of("PAUSED", paused_rows(p->tower), p->at);
  }
  if (const auto* p = std::get_if<page::ConfirmQuit>(&k)) {
    return list_of(p->tower ? "QUIT GAME?\nprogress since your last save is lost" : "ABORT LEVEL?",
                   kConfirmQuitRows, p->at);
  }
  if (const auto* p = std::get_if<page::Shop>(&k)) return shop_text(menu, p->at);
  if (std::holds_alternative<page::Inventory>(k) ||
      std::holds_alternative<page::InventoryClose>(k)) {
    return "INVENTORY\n\n" + menu.inventory_text + "\n\n(Enter / Esc to go back)";
  }
  if (const auto* p = std::get_if<page::Hints>(&k)) return list_of("HINTS", kHintListNames, p->at);
  if (const auto* p = std::get_if<page::HintText>(&k)) return hint_text(menu, p->list, p->at);
  if (const auto* p = std::get_if<page::Submenu>(&k)) {
    return list_of(p->key, option_values(p->key), p->at);
  }
  if (const auto* p = std::get_if<page::Choice>(&k)) {
    return list_of(p->key, option_values(p->key), p->at);
  }
  if (const auto* p = std::get_if<page::ControlStyle>(&k)) {
    // The page shows a single row, always marked. The modulo wraps the style, so any value picks
    // an existing entry.
    const std::vector<std::string> row = {
        std::string(kControlStyles[p->style % kControlStyles.size()])};
    return list_text("Control Style", row, 0);
  }
  if (std::holds_alternative<page::Screen>(k)) {
    return fmt::format(
        "Screen Adjust\n\nd-pad: move the picture ({}, {})\nC: center   Enter: accept   Esc: back",
        menu.offset_x, menu.offset_y);
  }
  if (const auto* p = std::get_if<page::Network>(&k)) {
    return list_of("NETWORK GAME", kNetworkRows, p->at) +
           "\nEvery player needs this game, imported from\nthe same disc. Joining players use the "
           "host's\ncharacters; they are saved on the host's machine.";
  }
  if (const auto* p = std::get_if<page::NetHost>(&k)) {
    return "HOST A NETWORK GAME\n\nPort: " + p->port +
           "_\n\nOther players join with this machine's address\nand this port (allow it through "
           "a firewall).\n\n(digits, Backspace erases, Enter hosts, Esc goes back)";
  }
  if (const auto* p = std::get_if<page::NetJoin>(&k)) {
    return fmt::format(
        "JOIN A NETWORK GAME\n\nAddress: {}_\n\nThe host's name or IP address, with :port\nif it "
        "is not {}.\n\n(Backspace erases, Enter joins, Esc goes back)",
        p->address, kDefaultPortNumber);
  }
  if (const auto* p = std::get_if<page::NetLobby>(&k)) {
    return "NETWORK GAME\n\n" + menu.lobby_text + "\n\n" +
           (p->host ? "Enter / Start: begin    Esc: cancel"
                    : "Waiting for the host to begin    Esc: leave");
  }
  return {};
}

}  // namespace

// Builds the title, a blank line, then one line per row, with the cursor row marked. Title "HINTS"
// with rows A and B and cursor 1 gives "HINTS", a blank line, "  A" and "> B". A cursor past the
// last row marks nothing, and an empty title still leaves its two line breaks.
std::string list_text(std::string_view title, std::span<const std::string> rows,
                      std::uint64_t cursor) {
  std::string out(title);
  out += "\n\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out += i == cursor ? "> " : "  ";
    out += rows[i];
    out += '\n';
  }
  return out;
}

std::string page_text(const Menu& menu) {
  std::string out = body(menu);
  if (!menu.notice.empty()) out += "\n\n" + menu.notice;
  return out;
}

// The fixed rows follow the characters, so their positions move with the list. With 4 characters,
// New is row 4; Back is row 6 when Import is offered and row 5 when it is not. Code that
// interprets a cursor over these rows has to apply the same import_offer test.
std::vector<std::string> rom_character_rows(const Menu& menu) {
  std::vector<std::string> rows;
  rows.reserve(menu.characters.size() + 3);
  for (const Character& c : menu.characters) rows.push_back(c.label);
  rows.emplace_back("New");
  if (menu.import_offer) rows.emplace_back("Import");
  rows.emplace_back("Back");
  return rows;
}

// Counts how many pages lie between this screen and its root. Title, Paused and Hints are roots at
// 0, while ConfirmQuit and HintText are fixed at 1. The option pages add one to the depth of the
// page beneath: Audio over Options over Title gives 2. If the walk ends on a page outside these
// groups, the result stays {false, 0}.
RomDepth rom_depth(const Screen& screen) {
  const ScreenKind& k = screen.kind;
  if (std::holds_alternative<page::Title>(k) || std::holds_alternative<page::Paused>(k) ||
      std::holds_alternative<page::Hints>(k)) {
    return {true, 0};
  }
  if (std::holds_alternative<page::ConfirmQuit>(k) || std::holds_alternative<page::HintText>(k)) {
    return {true, 1};
  }
  // The requires test lets one lambda accept every page type, giving null for those without a back
  // member.
  const Back* back = std::visit(
      [](const auto& p) -> const Back* {
        if constexpr (requires { p.back; }) {
          return &p.back;
        } else {
          return nullptr;
        }
      },
      k);
  const bool chained =
      std::holds_alternative<page::Options>(k) || std::holds_alternative<page::Audio>(k) ||
      std::holds_alternative<page::ControlStyle>(k) || std::holds_alternative<page::Screen>(k) ||
      std::holds_alternative<page::Submenu>(k) || std::holds_alternative<page::Choice>(k);
  if (!chained || back == nullptr) return {false, 0};
  RomDepth under = rom_depth(back->get());
  // The depth grows only inside a chain, so a failed walk passes up unchanged through each level.
  if (under.in_chain) ++under.depth;
  return under;
}

}  // namespace zef::client::menu

namespace zef::play {

// Gives the page's name and cursor, or nullopt for pages that have no name here, such as Shop or
// Select. Pages without a list cursor of their own report 0.
std::optional<std::pair<std::string, std::uint64_t>> menu_page_name(
    const client::menu::Screen& screen) {
  namespace page = client::menu::page;
  using Named = std::optional<std::pair<std::string, std::uint64_t>>;
  const auto named = [](std::string_view name, std::uint64_t cursor) -> Named {
    return std::pair{std::string(name), cursor};
  };
  const client::menu::ScreenKind& k = screen.kind;
  if (const auto* p = std::get_if<page::Title>(&k)) return named("title_menu", p->at);
  if (const auto* p = std::get_if<page::Options>(&k)) {
    // One Options page has three names, chosen by what lies beneath it: Title, a Paused page
    // outside the tower, or anything else, which counts as the tower.
    const client::menu::ScreenKind& under = p->back.get().kind;
    if (std::holds_alternative<page::Title>(under)) return named("title_options", p->at);
    if (const auto* paused = std::get_if<page::Paused>(&under); paused && !paused->tower) {
      return named("game_options", p->at);
    }
    return named("tower_options", p->at);
  }
  if (const auto* p = std::get_if<page::Audio>(&k)) return named("audio_options", p->at);
  if (const auto* p = std::get_if<page::Paused>(&k)) {
    return named(p->tower ? "tower_menu" : "game_menu", p->at);
  }
  if (const auto* p = std::get_if<page::ConfirmQuit>(&k)) {
    return named(p->tower ? "quitgame_question" : "quitlevel_question", p->at);
  }
  if (const auto* p = std::get_if<page::Hints>(&k)) return named("hint_menu", p->at);
  // Every hint list shares this name, and the hint's own index is not reported.
  if (std::holds_alternative<page::HintText>(k)) return named("hint_general_menu", 0);
  // Submenu and Choice pages are named by their key, so the name varies with the option opened.
  if (const auto* p = std::get_if<page::Submenu>(&k)) return named(p->key, p->at);
  if (const auto* p = std::get_if<page::Choice>(&k)) return named(p->key, p->at);
  if (std::holds_alternative<page::ControlStyle>(k)) return named("controlstyle_options", 0);
  if (std::holds_alternative<page::Screen>(k)) return named("screen_options", 0);
  return std::nullopt;
}

}  // namespace zef::play
