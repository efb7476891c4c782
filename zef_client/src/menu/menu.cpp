/*
 * Runs the menu as a state machine in which the current page is a variant held in menu.screen.
 * handle_input takes one key code: it refuses blocked rows, queues sounds, lets step change the
 * page, and moves the cursor past blocked rows. What the menu cannot do itself it returns as a
 * MenuAction for the caller to carry out. Pages that can be reached from several places hold a
 * copy of the screen they came from, which is how Back restores the earlier cursor. Held keys for
 * the volume rows go through hold_adjust instead, with a frame count.
 */
#include "zef/client/menu/menu.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace zef::client::menu {
namespace {

// Stepper::options and row_blocked compare these texts literally, so a renamed row must be changed
// there as well.
constexpr std::array<std::string_view, 6> kOptionsUnderTitle = {
    "Audio", "Game Options", "Compass", "Controls", "Screen", "Display"};
constexpr std::array<std::string_view, 4> kOptionsUnderLevel = {"Audio", "Controls", "Screen",
                                                                "Display"};
constexpr std::array<std::string_view, 5> kOptionsElsewhere = {"Audio", "Compass", "Controls",
                                                               "Screen", "Display"};
// Positions matter besides the texts: row_blocked tests row 1 for "Quit Level", and the quit and
// shop pages return to fixed rows of these two lists.
constexpr std::array<std::string_view, 2> kPausedLevelRows = {"Settings", "Quit Level"};
constexpr std::array<std::string_view, 5> kPausedTowerRows = {"Settings", "Manage Character",
                                                              "Shop", "Inventory", "Quit Game"};
constexpr std::size_t kAudioRows = 3;
constexpr std::size_t kStereoRow = 2;
constexpr std::size_t kClassCount = kClassNames.size();
constexpr std::size_t kColourCount = kColourNames.size();
constexpr std::size_t kControlStyleCount = kControlStyles.size();
constexpr std::size_t kMaxNameLength = 7;
constexpr std::size_t kMaxPortLength = 5;
constexpr std::size_t kMaxAddressLength = 64;
constexpr std::size_t kSorceressRow = 6;
// Bounds the skipping in handle_input, so a list whose rows are all blocked cannot loop forever.
constexpr int kMaxSkips = 8;
constexpr std::int32_t kOffsetXLimit = 128;
constexpr std::int32_t kOffsetYLimit = 40;
constexpr std::int32_t kOffsetXStep = 4;
constexpr std::int32_t kPinnedHoldFrames = 15;
constexpr std::int32_t kTestSampleHoldFrames = 60;

// Links an option key to its row texts. The span views a static array, so an entry owns nothing.
struct OptionRows {
  std::string_view key;
  std::span<const std::string_view> rows;
};
constexpr std::array<std::string_view, 2> kCompassRows = {"Hide", "Show"};
// Some texts end in a space; submenu trims them before passing one on as a title.
constexpr std::array<std::string_view, 4> kControlsRows = {"Style ", "Vibration ", "Auto Aim ",
                                                           "Auto Attack "};
constexpr std::array<std::string_view, 2> kGameOptionRows = {"Difficulty", "Multiplayer Mode"};
constexpr std::array<std::string_view, 3> kDifficultyRows = {"Easy", "Medium", "Hard"};
constexpr std::array<std::string_view, 3> kMultiplayerRows = {"Normal", "Shots Stun Other Players",
                                                              "Shots Hurt Other Players"};
constexpr std::array<std::string_view, 4> kRumbleRows = {"None", "Light", "Medium ", "Maximum "};
// "On" is row 0, so option_index turns a non-zero flag into row 0 and a zero flag into row 1.
constexpr std::array<std::string_view, 2> kOnOffRows = {"On", "Off"};
constexpr std::array<OptionRows, 8> kOptionTable = {{
    {"compass_options", kCompassRows},
    {"controls_options", kControlsRows},
    {"gameoption_options", kGameOptionRows},
    {"difficulty_options", kDifficultyRows},
    {"multiplayer_options", kMultiplayerRows},
    {"control_rumble_options", kRumbleRows},
    {"control_autoaim_options", kOnOffRows},
    {"control_autoattack_options", kOnOffRows},
}};

// The controls submenu's rows 1-3 and the game options submenu's rows 0-1.
constexpr std::array<std::string_view, 3> kControlsChoices = {
    "control_rumble_options", "control_autoaim_options", "control_autoattack_options"};
// Indexed directly by the submenu row, so the order must follow kGameOptionRows.
constexpr std::array<std::string_view, 2> kGameOptionChoices = {"difficulty_options",
                                                                "multiplayer_options"};

bool is_vertical(std::uint32_t code) {
  return code == kUp || code == kDown;
}

// Up and Down move the cursor with wrap-around over n rows.
std::size_t wrapped(std::size_t at, std::size_t n, std::uint32_t code) {
  // An empty list has no valid row, and the modulo below would divide by zero.
  if (n == 0) return 0;
  // The inner modulo folds a stale cursor back into range first: with 5 rows, Up from 0 gives 4,
  // and Up from a stale 7 gives (2 + 4) % 5 = 1.
  if (code == kUp) return (at % n + n - 1) % n;
  return (at + 1) % n;
}

// 0 and 1 swap; a stale row goes to 0.
std::size_t toggled(std::size_t at) {
  return at == 0 ? 1 : 0;
}

// Tests plain ASCII ranges, so the result does not depend on the locale.
bool is_ascii_alnum(std::uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Codes that are not lower-case letters are just narrowed to char. Callers run this before
// type_into checks the code, which drops the character if it is not allowed.
char upper(std::uint32_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

char lower(std::uint32_t c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // Text made up of spaces alone gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text as an unsigned 16-bit decimal number other than 0.
std::optional<std::uint16_t> port_number(std::string_view text) {
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // "65536" fails as out of range, "80a" because parsing stops before the end, and "0" by the last
  // test; "0080" is accepted as 80.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || port == 0) {
    return std::nullopt;
  }
  return port;
}

void push(Menu& menu, std::uint64_t kind, std::uint64_t value = 0) {
  menu.events.push_back({kind, value});
}

// The sound events of an input, pushed before its step.
void input_sounds(Menu& menu, std::uint32_t code) {
  using namespace event_kind;
  // Reads the page as it is before the step, because the sound belongs to the page on which the
  // key was pressed.
  const Screen& s = menu.screen;
  const bool confirm = code == kConfirm;
  const bool back = code == kBack;
  // Vertical keys end here for every page, so pages missing from this list, such as the class and
  // colour pickers, move without a sound.
  if (is_vertical(code)) {
    if (std::holds_alternative<page::Title>(s.kind) ||
        std::holds_alternative<page::Options>(s.kind) ||
        std::holds_alternative<page::Audio>(s.kind) ||
        std::holds_alternative<page::Paused>(s.kind) ||
        std::holds_alternative<page::ConfirmQuit>(s.kind) ||
        std::holds_alternative<page::Hints>(s.kind) ||
        std::holds_alternative<page::Submenu>(s.kind) ||
        std::holds_alternative<page::Choice>(s.kind) ||
        std::holds_alternative<page::ControlStyle>(s.kind) ||
        std::holds_alternative<page::Network>(s.kind)) {
      push(menu, kMoved);
    }
    return;
  }
  if (const auto* title = std::get_if<page::Title>(&s.kind)) {
    // Only the rows for the network and options pages confirm with a sound; row 0 stays silent.
    if (confirm && (title->at == 1 || title->at == 2)) push(menu, kConfirmed);
  } else if (std::holds_alternative<page::Options>(s.kind) ||
             std::holds_alternative<page::Paused>(s.kind) ||
             std::holds_alternative<page::Hints>(s.kind) ||
             std::holds_alternative<page::Submenu>(s.kind) ||
             std::holds_alternative<page::Network>(s.kind)) {
    if (confirm) push(menu, kConfirmed);
    if (back) push(menu, kWentBack);
  } else if (std::holds_alternative<page::Audio>(s.kind)) {
    // Leaving the audio page counts as accepting, in line with the true flag that run then puts in
    // SetVolumes.
    if (back) push(menu, kAccepted);
  } else if (const auto* quit = std::get_if<page::ConfirmQuit>(&s.kind)) {
    // Row 0 declines to quit and so sounds like going back. Confirming row 1 queues nothing.
    if ((confirm && quit->at == 0) || back) push(menu, kWentBack);
  } else if (std::holds_alternative<page::Choice>(s.kind)) {
    // Two events are queued for one key press, in this order.
    if (confirm) {
      push(menu, kConfirmed);
      push(menu, kAccepted);
    }
    if (back) push(menu, kWentBack);
  } else if (std::holds_alternative<page::HintText>(s.kind)) {
    if (back) push(menu, kWentBack);
  } else if (std::holds_alternative<page::ControlStyle>(s.kind)) {
    if (code == kLeft || code == kRight) push(menu, kChanged);
    if (confirm) push(menu, kAccepted);
  } else if (std::holds_alternative<page::Screen>(s.kind)) {
    if (confirm) push(menu, kAccepted);
    if (back) push(menu, kWentBack);
  }
}

Screen screen_of(ScreenKind kind) {
  return Screen{std::move(kind)};
}

// Text entry: appends the character when `allowed`, below the limit.
void type_into(std::string& text, std::uint32_t code, std::size_t limit, bool allowed, char c) {
  if (code == kBackspace) {
    // Backspace on empty text does nothing.
    if (!text.empty()) text.pop_back();
    return;
  }
  // Codes from kUp upward are not typed as characters. At the limit further characters are
  // dropped.
  if (code < kUp && allowed && text.size() < limit) text += c;
}

// Handles a single input. The page handlers receive references into before, a copy, so go can
// replace menu.screen without invalidating the page they are reading. Writes to the live page go
// through menu.screen and must happen before the page is replaced.
struct Stepper {
  Menu& menu;
  std::uint32_t code;
  Screen before;  // the screen as it was before the input ("back: this")

  void go(ScreenKind kind) { menu.screen = screen_of(std::move(kind)); }
  void go_back(const Back& back) {
    // Copied first, so that overwriting menu.screen cannot disturb what back refers to.
    Screen target = back.get();
    menu.screen = std::move(target);
  }
  // Captures the whole earlier screen, including its cursor and its own back link. Audio opened
  // from Options from Title therefore finds its way back one level at a time.
  Back this_back() const { return Back(before); }

  MenuAction run();
  MenuAction options(const page::Options& p);
  MenuAction select(const page::Select& p);
  MenuAction paused(const page::Paused& p);
  MenuAction hint_text(const page::HintText& p);
  MenuAction submenu(const page::Submenu& p);
  MenuAction screen(const page::Screen& p);
  MenuAction net_host(const page::NetHost& p);
};

// The list of rows depends on where the page was opened from, so it is looked up through the back
// link both for moving and for confirming.
MenuAction Stepper::options(const page::Options& p) {
  if (is_vertical(code)) {
    std::get<page::Options>(menu.screen.kind).at =
        wrapped(p.at, options_rows(p.back.get()).size(), code);
    return action::None{};
  }
  if (code == kBack) {
    go_back(p.back);
    return action::None{};
  }
  const auto rows = options_rows(p.back.get());
  // The range test guards the index below against a cursor left over from a longer list.
  if (code != kConfirm || p.at >= rows.size()) return action::None{};
  // Chosen by text rather than by index, because the lists differ: row 1 is "Game Options" under
  // the title, "Controls" under a level and "Compass" elsewhere.
  const std::string_view row = rows[p.at];
  if (row == "Audio") {
    go(page::Audio{.at = 0, .back = this_back()});
  } else if (row == "Screen") {
    // Remembers the stored offset, clamped to the permitted range, as the value that Back will
    // restore on the screen page.
    go(page::Screen{.saved = {std::clamp(menu.options.saved_x, -kOffsetXLimit, kOffsetXLimit),
                              std::clamp(menu.options.saved_y, -kOffsetYLimit, kOffsetYLimit)},
                    .back = this_back()});
  } else if (row == "Compass") {
    go(page::Choice{.key = "compass_options",
                    .at = option_index(menu, "compass_options"),
                    .back = this_back()});
  } else if (row == "Display") {
    return action::OpenDisplay{};
  } else if (row == "Controls") {
    go(page::Submenu{.key = "controls_options", .at = 0, .back = this_back()});
  } else if (row == "Game Options") {
    go(page::Submenu{.key = "gameoption_options", .at = 0, .back = this_back()});
  } else {
    go(page::NotPorted{.what = std::string(row), .back = this_back()});
  }
  return action::None{};
}

// Rows are the characters, then create, then import if offered, then back, and must stay in step
// with character_rows. With two characters and an offer, row 2 creates, row 3 imports and row 4
// goes back; without the offer row 3 goes back.
MenuAction Stepper::select(const page::Select& p) {
  const std::size_t n = menu.characters.size();
  const std::size_t rows = n + (menu.import_offer ? 3 : 2);
  if (is_vertical(code)) {
    std::get<page::Select>(menu.screen.kind).at = wrapped(p.at, rows, code);
    return action::None{};
  }
  if (code == kBack) {
    go(page::Title{.at = 0});
    return action::None{};
  }
  if (code != kConfirm || p.at >= rows) return action::None{};
  if (p.at < n) return action::PlayCharacter{menu.characters[p.at].slot};
  if (p.at == n) {
    go(page::Class{.at = kSorceressRow});
  } else if (menu.import_offer && p.at == n + 1) {
    return action::ImportCharacter{};
  } else {
    go(page::Title{.at = 0});
  }
  return action::None{};
}

// Back resumes the game instead of going to another page, since a paused page has no back link.
MenuAction Stepper::paused(const page::Paused& p) {
  const auto rows = paused_rows(p.tower);
  if (is_vertical(code)) {
    std::get<page::Paused>(menu.screen.kind).at = wrapped(p.at, rows.size(), code);
    return action::None{};
  }
  if (code == kBack) return action::Resume{};
  if (code != kConfirm || p.at >= rows.size()) return action::None{};
  const std::string_view row = rows[p.at];
  if (row == "Settings") {
    go(page::Options{.at = 0, .back = this_back()});
  } else if (row == "Quit Level" || row == "Quit Game") {
    // The tower flag travels along, so that confirming can pick between quitting the game and the
    // level, and declining can rebuild the right pause list.
    go(page::ConfirmQuit{.at = 0, .tower = p.tower});
  } else if (row == "Shop") {
    return action::OpenShop{};
  } else if (row == "Inventory") {
    return action::OpenInventory{};
  } else if (row == "Manage Character") {
    return action::ManageCharacter{};
  } else {
    go(page::NotPorted{.what = std::string(row), .back = this_back()});
  }
  return action::None{};
}

MenuAction Stepper::hint_text(const page::HintText& p) {
  // A list number out of range counts as having no hints, so there is no next one and Confirm
  // returns to the hint lists.
  const std::size_t hints = p.list < menu.hint_lists.size() ? menu.hint_lists[p.list].size() : 0;
  const bool has_next = p.at + 1 < hints;
  auto& live = std::get<page::HintText>(menu.screen.kind);
  // Paging stops at both ends instead of wrapping round. Confirm pages forward too, but on the
  // last hint it returns to the lists with the cursor on this one.
  if (code == kDown || code == kRight) {
    if (has_next) live.at = p.at + 1;
  } else if (code == kUp || code == kLeft) {
    if (p.at > 0) live.at = p.at - 1;
  } else if (code == kConfirm) {
    if (has_next) {
      live.at = p.at + 1;
    } else {
      go(page::Hints{.at = p.list});
    }
  } else if (code == kBack) {
    go(page::Hints{.at = p.list});
  }
  return action::None{};
}

MenuAction Stepper::submenu(const page::Submenu& p) {
  // An unknown key gives no rows, in which case the range test below ends the call.
  const auto rows = option_values(p.key);
  if (is_vertical(code)) {
    std::get<page::Submenu>(menu.screen.kind).at = wrapped(p.at, rows.size(), code);
    return action::None{};
  }
  if (code == kBack) {
    go_back(p.back);
    return action::None{};
  }
  if (code != kConfirm || p.at >= rows.size()) return action::None{};
  std::optional<std::string_view> choice;
  if (p.key == "controls_options") {
    // Row 0 of the controls list has a page of its own. The others map to kControlsChoices shifted
    // by one, so row 2, "Auto Aim ", takes entry 1.
    if (p.at == 0) {
      go(page::ControlStyle{.style = menu.control_style % kControlStyleCount, .back = this_back()});
      return action::None{};
    }
    choice = kControlsChoices[p.at - 1];
  } else if (p.key == "gameoption_options") {
    choice = kGameOptionChoices[p.at];
  }
  // A key without a choice table leads to the page that names the row as not ported.
  if (choice) {
    go(page::Choice{.key = *choice, .at = option_index(menu, *choice), .back = this_back()});
  } else {
    go(page::NotPorted{.what = std::string(trimmed(rows[p.at])), .back = this_back()});
  }
  return action::None{};
}

// Moves the live offset at once and reports it with each input, so the caller can show it right
// away. The last field of ScreenOffset is true only on Confirm, when the offset is also stored in
// the options.
MenuAction Stepper::screen(const page::Screen& p) {
  std::int32_t& x = menu.offset_x;
  std::int32_t& y = menu.offset_y;
  switch (code) {
    case kUp:
      // Vertical moves go one unit at a time and horizontal ones four. At a limit the value stays
      // put, so Right at x = 128 gives 128 again.
      y = std::clamp(y - 1, -kOffsetYLimit, kOffsetYLimit);
      break;
    case kDown:
      y = std::clamp(y + 1, -kOffsetYLimit, kOffsetYLimit);
      break;
    case kLeft:
      x = std::clamp(x - kOffsetXStep, -kOffsetXLimit, kOffsetXLimit);
      break;
    case kRight:
      x = std::clamp(x + kOffsetXStep, -kOffsetXLimit, kOffsetXLimit);
      break;
    case kCentre:
      x = 0;
      y = 0;
      break;
    case kConfirm:
      menu.options.saved_x = x;
      menu.options.saved_y = y;
      go_back(p.back);
      return action::ScreenOffset{x, y, true};
    case kBack:
      // Back undoes the moves made on this page by restoring the offset kept when it was opened.
      x = p.saved.first;
      y = p.saved.second;
      go_back(p.back);
      return action::ScreenOffset{x, y, false};
    default:
      break;
  }
  return action::ScreenOffset{x, y, false};
}

// Digits edit the text, up to five of them. The number is checked on Confirm, so a value such as
// 99999 can be typed but not used.
MenuAction Stepper::net_host(const page::NetHost& p) {
  if (code == kBack) {
    go(page::Network{.at = 0});
    return action::None{};
  }
  if (code == kConfirm) {
    const auto port = port_number(p.port);
    if (!port) {
      // The page and its text stay, so the player can correct the entry.
      menu.notice = kBadPortNotice;
      return action::None{};
    }
    // Stored so that the page opens with this port the next time.
    menu.host_port = p.port;
    return action::Host{*port};
  }
  auto& live = std::get<page::NetHost>(menu.screen.kind).port;
  type_into(live, code, kMaxPortLength, code >= '0' && code <= '9', static_cast<char>(code));
  return action::None{};
}

// Dispatches on the page as it was before the input. A branch that returns nothing special falls
// through to None at the end.
MenuAction Stepper::run() {
  using action::None;
  const ScreenKind& k = before.kind;
  if (std::holds_alternative<page::PressStart>(k)) {
    if (code == kConfirm || code == kStart) go(page::Title{.at = 0});
    if (code == kBack) return action::Exit{};
  } else if (const auto* title = std::get_if<page::Title>(&k)) {
    if (is_vertical(code)) {
      std::get<page::Title>(menu.screen.kind).at = wrapped(title->at, kTitleRows.size(), code);
    } else if (code == kBack) {
      go(page::PressStart{});
    } else if (code == kConfirm) {
      if (title->at == 0) {
        // Without native_select the title's first row hands over to the caller and the menu stays
        // on the title.
        if (!menu.native_select) return action::StartGame{};
        go(page::Select{.at = 0});
      } else if (title->at == 1) {
        go(page::Network{.at = 0});
      } else if (title->at == 2) {
        go(page::Options{.at = 0, .back = this_back()});
      }
    }
  } else if (const auto* options_page = std::get_if<page::Options>(&k)) {
    return options(*options_page);
  } else if (const auto* audio = std::get_if<page::Audio>(&k)) {
    if (is_vertical(code)) {
      std::get<page::Audio>(menu.screen.kind).at = wrapped(audio->at, kAudioRows, code);
    } else if ((code == kLeft || code == kRight) && audio->at == kStereoRow) {
      menu.options.stereo = menu.options.stereo == 0 ? 1 : 0;
      push(menu, event_kind::kChanged);
      return action::SetStereo{menu.options.stereo != 0};
    } else if (code == kBack) {
      go_back(audio->back);
      // The first field is true when leaving the page, whereas hold_adjust sends false for changes
      // in progress.
      return action::SetVolumes{true, menu.music, menu.sound};
    }
  } else if (const auto* not_ported = std::get_if<page::NotPorted>(&k)) {
    if (code == kConfirm || code == kBack) go_back(not_ported->back);
  } else if (const auto* select_page = std::get_if<page::Select>(&k)) {
    return select(*select_page);
  } else if (const auto* klass = std::get_if<page::Class>(&k)) {
    // This reference points into the live page, so it must not be used once go has replaced that
    // page below.
    auto& at = std::get<page::Class>(menu.screen.kind).at;
    if (code == kDown || code == kRight) at = (klass->at + 1) % kClassCount;
    if (code == kUp || code == kLeft) at = (klass->at + kClassCount - 1) % kClassCount;
    if (code == kConfirm) {
      go(page::Colour{.klass = static_cast<std::uint32_t>(klass->at), .at = 0});
    }
    if (code == kBack) go(page::Select{.at = 0});
  } else if (const auto* colour = std::get_if<page::Colour>(&k)) {
    auto& at = std::get<page::Colour>(menu.screen.kind).at;
    if (code == kDown || code == kRight) at = (colour->at + 1) % kColourCount;
    if (code == kUp || code == kLeft) at = (colour->at + kColourCount - 1) % kColourCount;
    if (code == kConfirm) {
      go(page::Name{
          .klass = colour->klass, .colour = static_cast<std::uint8_t>(colour->at), .name = ""});
    }
    if (code == kBack) go(page::Class{.at = colour->klass});
  } else if (const auto* name = std::get_if<page::Name>(&k)) {
    if (code == kConfirm) {
      // A character needs a name, so Confirm on an empty one leaves the page as it is.
      if (name->name.empty()) return None{};
      return action::CreateCharacter{name->name, name->klass, name->colour};
    }
    if (code == kBack) {
      go(page::Colour{.klass = name->klass, .at = name->colour});
      return None{};
    }
    // Letters are stored in upper case, digits are accepted, and the name stops at seven
    // characters.
    type_into(std::get<page::Name>(menu.screen.kind).name, code, kMaxNameLength,
              is_ascii_alnum(code), upper(code));
  } else if (const auto* paused_page = std::get_if<page::Paused>(&k)) {
    return paused(*paused_page);
  } else if (const auto* quit = std::get_if<page::ConfirmQuit>(&k)) {
    if (is_vertical(code)) {
      std::get<page::ConfirmQuit>(menu.screen.kind).at = toggled(quit->at);
    } else if (code == kConfirm && quit->at == 1) {
      if (quit->tower) return action::QuitGame{};
      return action::QuitLevel{};
    } else if ((code == kConfirm && quit->at == 0) || code == kBack) {
      // Puts the cursor back on the row that led here: 4 is "Quit Game" in the tower list, 1 is
      // "Quit Level" in the other.
      go(page::Paused{.tower = quit->tower, .at = quit->tower ? 4U : 1U});
    }
  } else if (const auto* shop = std::get_if<page::Shop>(&k)) {
    if (is_vertical(code)) {
      std::get<page::Shop>(menu.screen.kind).at = wrapped(shop->at, menu.shop_rows.size(), code);
    } else if (code == kConfirm) {
      return action::Buy{shop->at};
    } else if (code == kBack) {
      // The shop is reached from the tower list alone, where "Shop" is row 2.
      go(page::Paused{.tower = true, .at = 2});
    }
  } else if (std::holds_alternative<page::Inventory>(k)) {
    if (code == kConfirm || code == kBack) go(page::InventoryClose{});
  } else if (const auto* hints = std::get_if<page::Hints>(&k)) {
    if (is_vertical(code)) {
      std::get<page::Hints>(menu.screen.kind).at = wrapped(hints->at, kHintListNames.size(), code);
    } else if (code == kConfirm) {
      return action::ShowHints{hints->at};
    } else if (code == kBack) {
      return action::Resume{};
    }
  } else if (const auto* hint = std::get_if<page::HintText>(&k)) {
    return hint_text(*hint);
  } else if (const auto* sub = std::get_if<page::Submenu>(&k)) {
    return submenu(*sub);
  } else if (const auto* choice = std::get_if<page::Choice>(&k)) {
    if (is_vertical(code)) {
      std::get<page::Choice>(menu.screen.kind).at =
          wrapped(choice->at, option_values(choice->key).size(), code);
    } else if (code == kConfirm) {
      // The chosen row is handed to the caller. The page stays open and the menu's own copy of the
      // option is not changed here.
      return action::SetOption{std::string(choice->key), choice->at};
    } else if (code == kBack) {
      go_back(choice->back);
    }
  } else if (const auto* style = std::get_if<page::ControlStyle>(&k)) {
    auto& live = std::get<page::ControlStyle>(menu.screen.kind).style;
    if (code == kLeft) live = (style->style + kControlStyleCount - 1) % kControlStyleCount;
    if (code == kRight) live = (style->style + 1) % kControlStyleCount;
    if (code == kConfirm) {
      // Unlike the choice page, this one stores the style in the menu itself as well as reporting
      // it. Confirm is also the one key that leaves the page.
      menu.control_style = static_cast<std::uint32_t>(style->style);
      go_back(style->back);
      return action::SetOption{"controlstyle_options", style->style};
    }
  } else if (const auto* screen_page = std::get_if<page::Screen>(&k)) {
    return screen(*screen_page);
  } else if (const auto* network = std::get_if<page::Network>(&k)) {
    if (is_vertical(code)) {
      std::get<page::Network>(menu.screen.kind).at = toggled(network->at);
    } else if (code == kConfirm && network->at == 0) {
      go(page::NetHost{.port = menu.host_port});
    } else if (code == kConfirm && network->at == 1) {
      go(page::NetJoin{.address = menu.join_address});
    } else if (code == kBack) {
      go(page::Title{.at = 1});
    }
  } else if (const auto* host = std::get_if<page::NetHost>(&k)) {
    return net_host(*host);
  } else if (const auto* join = std::get_if<page::NetJoin>(&k)) {
    if (code == kConfirm) {
      if (join->address.empty()) return None{};
      // Kept so that the join page opens with the address entered last.
      menu.join_address = join->address;
      return action::Join{join->address};
    }
    if (code == kBack) {
      go(page::Network{.at = 1});
      return None{};
    }
    // Letters are stored in lower case. The extra characters allow host names, ports and bracketed
    // IPv6 addresses, up to 64 characters.
    type_into(std::get<page::NetJoin>(menu.screen.kind).address, code, kMaxAddressLength,
              is_ascii_alnum(code) || address_char_allowed(code), lower(code));
  } else if (const auto* lobby = std::get_if<page::NetLobby>(&k)) {
    // Confirm or Start begins the game for the host; for other players it does nothing.
    if ((code == kConfirm || code == kStart) && lobby->host) return action::Begin{};
    if (code == kBack) return action::Leave{};
  }
  return None{};
}

}  // namespace

// The word order must mirror words(). A negative word becomes a large unsigned value, and words()
// turns it back into the same number: -1 becomes 4,294,967,295 and then -1 again.
OptionBlock OptionBlock::from_words(const std::array<std::int32_t, 8>& w) {
  return OptionBlock{.volumes = {w[0], w[1]},
                     .stereo = static_cast<std::uint32_t>(w[2]),
                     .saved_x = w[3],
                     .saved_y = w[4],
                     .difficulty = static_cast<std::uint32_t>(w[5]),
                     .compass = static_cast<std::uint32_t>(w[6]),
                     .multiplayer = static_cast<std::uint32_t>(w[7])};
}

std::array<std::int32_t, 8> OptionBlock::words() const {
  return {volumes[0],
          volumes[1],
          static_cast<std::int32_t>(stereo),
          saved_x,
          saved_y,
          static_cast<std::int32_t>(difficulty),
          static_cast<std::int32_t>(compass),
          static_cast<std::int32_t>(multiplayer)};
}

Menu new_menu(std::uint8_t music, std::uint8_t sound) {
  Menu menu;
  menu.music = music;
  menu.sound = sound;
  // The variable's presence is what counts, even if its value is empty.
  menu.native_select = std::getenv("ZEF_DEBUG_NATIVE_SELECT") != nullptr;
  return menu;
}

// Takes the screen that the options page was opened from. A pause page counts as a level only when
// its tower flag is off; the tower falls to the last list.
std::span<const std::string_view> options_rows(const Screen& back) {
  if (std::holds_alternative<page::Title>(back.kind)) return kOptionsUnderTitle;
  if (const auto* paused = std::get_if<page::Paused>(&back.kind); paused && !paused->tower) {
    return kOptionsUnderLevel;
  }
  return kOptionsElsewhere;
}

std::span<const std::string_view> paused_rows(bool tower) {
  if (tower) return kPausedTowerRows;
  return kPausedLevelRows;
}

// Returns an empty span for an unknown key, which callers have to treat as zero rows.
std::span<const std::string_view> option_values(std::string_view key) {
  for (const OptionRows& entry : kOptionTable) {
    if (entry.key == key) return entry.rows;
  }
  return {};
}

// Gives the row that holds the current value of an option, used to place the cursor when a choice
// page opens.
std::uint64_t option_index(const Menu& menu, std::string_view key) {
  std::uint64_t row = 0;
  if (key == "compass_options") {
    row = menu.options.compass;
  } else if (key == "difficulty_options") {
    row = menu.options.difficulty;
  } else if (key == "multiplayer_options") {
    row = menu.options.multiplayer;
  } else if (key == "control_rumble_options") {
    row = menu.rumble;
  } else if (key == "control_autoaim_options") {
    row = menu.auto_aim != 0 ? 0 : 1;
  } else if (key == "control_autoattack_options") {
    row = menu.auto_attack != 0 ? 0 : 1;
  }
  const std::size_t rows = option_values(key).size();
  // Stored values may lie outside the list, so they are held to the last row: a difficulty of 9
  // gives row 2, "Hard". An unknown key gives 0 and avoids the wrap of rows - 1.
  return rows == 0 ? 0 : std::min<std::uint64_t>(row, rows - 1);
}

std::vector<std::string> character_rows(const Menu& menu) {
  std::vector<std::string> rows;
  // Room for the largest case, which has create, import and back after the characters.
  rows.reserve(menu.characters.size() + 3);
  for (const Character& c : menu.characters) rows.push_back(c.label);
  rows.emplace_back("Create a new character");
  if (menu.import_offer) rows.push_back("Import " + *menu.import_offer);
  rows.emplace_back("Back");
  return rows;
}

bool row_blocked(const Menu& menu) {
  if (const auto* paused = std::get_if<page::Paused>(&menu.screen.kind)) {
    // Row 1 of the level list is "Quit Level"; the tower list is exempt because its row 1 means
    // something else.
    return !paused->tower && paused->at == 1 && menu.quit_level_blocked;
  }
  if (const auto* options = std::get_if<page::Options>(&menu.screen.kind)) {
    const auto rows = options_rows(options->back.get());
    if (!menu.options_blocked || options->at >= rows.size()) return false;
    const std::string_view row = rows[options->at];
    // These are the rows that options_blocked closes; the others on the page stay open.
    return row == "Audio" || row == "Screen" || row == "Display";
  }
  return false;
}

bool address_char_allowed(std::uint32_t c) {
  return c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
}

MenuAction step(Menu& menu, std::uint32_t code) {
  // The stepper copies the current screen before anything changes, and its handlers read from that
  // copy.
  Stepper stepper{menu, code, menu.screen};
  return stepper.run();
}

MenuAction handle_input(Menu& menu, std::uint32_t code) {
  // Refusal comes before the sounds and the step, so a blocked Confirm gives the refusal event and
  // nothing more.
  if (code == kConfirm && row_blocked(menu)) {
    push(menu, event_kind::kRefused);
    return action::None{};
  }
  // Must run before step, since it picks the sound from the page that step may replace.
  input_sounds(menu, code);
  MenuAction result = step(menu, code);
  std::uint32_t skip = code;
  if (!is_vertical(code)) {
    // After other keys, the options page is the one that needs skipping, as it opens on row 0,
    // "Audio", which may be blocked. Skipping then goes downward.
    if (!std::holds_alternative<page::Options>(menu.screen.kind)) return result;
    skip = kDown;
  }
  // Steps on in the direction of travel without queuing more sounds. Under a level with blocked
  // options, Down from "Controls" passes "Screen", "Display" and "Audio" and returns to "Controls"
  // after three skips.
  for (int i = 0; i < kMaxSkips && row_blocked(menu); ++i) step(menu, skip);
  return result;
}

// Call this with the frames elapsed since the last call. The volume changes by one per frame, so
// holding Right for 10 frames from 250 stops at 255. If both directions are held, left wins.
MenuAction hold_adjust(Menu& menu, bool left, bool right, std::int32_t frames) {
  const auto* audio = std::get_if<page::Audio>(&menu.screen.kind);
  if (audio == nullptr) return action::None{};
  // Counts on whichever audio row is selected and with no key held as well, since the test sample
  // below relies on idle time.
  menu.hold_frames += frames;
  const std::int32_t delta = left ? -frames : (right ? frames : 0);
  if (audio->at == 0 && delta != 0) {
    menu.music = static_cast<std::uint8_t>(std::clamp(menu.music + delta, 0, 255));
    return action::SetVolumes{false, menu.music, menu.sound};
  }
  if (audio->at == 1 && delta != 0) {
    const auto sound = static_cast<std::uint8_t>(std::clamp(menu.sound + delta, 0, 255));
    if (sound != menu.sound) {
      menu.sound = sound;
      return action::SetVolumes{false, menu.music, menu.sound};
    }
    // Reached when the sound volume is already at its end. The event repeats after more than 15
    // further frames, not on every call.
    if (menu.hold_frames > kPinnedHoldFrames) {
      push(menu, event_kind::kPinned);
      menu.hold_frames = 0;
    }
  } else if (audio->at == 1 && menu.hold_frames > kTestSampleHoldFrames) {
    // With the sound row selected and no direction held, a sample is requested after more than 60
    // frames. Its value alternates between 0 and 1 from one request to the next.
    push(menu, event_kind::kTestSample, menu.test_toggle);
    menu.test_toggle = menu.test_toggle == 0 ? 1 : 0;
    menu.hold_frames = 0;
  }
  return action::None{};
}

void open_pause(Menu& menu, bool tower) {
  // Replaces whatever page is showing and keeps no link to it; the cursor starts on "Settings" in
  // both lists.
  menu.screen = screen_of(page::Paused{.tower = tower, .at = 0});
}

}  // namespace zef::client::menu
