// The front end's menus as one state machine: title, character creation,
// pause, options, shop, inventory, hints and the network game pages.
//
// The menu knows nothing of the engine. It takes one input code at a time,
// changes its current screen, queues menu sound events, and returns at most
// one `MenuAction` that the game-start code carries out. The game-start code
// fills the lists and texts marked "filled" and moves the screen from
// outside (pause, hint text, lobby, leaving InventoryClose).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zef/client/menu/screen.hpp"

namespace zef::client::menu {

// Input codes: below kUp a code is a character (a Unicode scalar).
inline constexpr std::uint32_t kUp = 0x110000;
inline constexpr std::uint32_t kDown = 0x110001;
inline constexpr std::uint32_t kLeft = 0x110002;
inline constexpr std::uint32_t kRight = 0x110003;
inline constexpr std::uint32_t kConfirm = 0x110004;
inline constexpr std::uint32_t kBack = 0x110005;
inline constexpr std::uint32_t kCentre = 0x110006;
inline constexpr std::uint32_t kStart = 0x110007;
inline constexpr std::uint32_t kBackspace = 0x110009;

inline constexpr std::string_view kDefaultPort = "28780";
inline constexpr std::uint16_t kDefaultPortNumber = 28780;
inline constexpr std::string_view kBadPortNotice = "The port is a number from 1 to 65535.";

// Sound event kinds; the front end's sound system turns each into a sound.
namespace event_kind {
inline constexpr std::uint64_t kMoved = 0;
inline constexpr std::uint64_t kChanged = 1;
inline constexpr std::uint64_t kConfirmed = 2;
inline constexpr std::uint64_t kWentBack = 3;
inline constexpr std::uint64_t kRefused = 4;
inline constexpr std::uint64_t kAccepted = 5;
inline constexpr std::uint64_t kPinned = 6;      // a held volume at its limit
inline constexpr std::uint64_t kTestSample = 7;  // value 0 or 1 picks the sample
}  // namespace event_kind

struct MenuEvent {
  std::uint64_t kind = 0;
  std::uint64_t value = 0;
  bool operator==(const MenuEvent&) const = default;
};

// A stored character offered by Select.
struct Character {
  std::string label;
  std::int32_t slot = 0;
  bool operator==(const Character&) const = default;
};

// The game option block, 32 bytes that a network host sends to joining
// machines as one piece (eight little-endian words).
struct OptionBlock {
  std::array<std::int32_t, 2> volumes{};  // the stored volumes; the menu keeps its own
  std::uint32_t stereo = 0;               // 0 mono, 1 stereo
  std::int32_t saved_x = 0;               // the accepted picture offset
  std::int32_t saved_y = 0;
  std::uint32_t difficulty = 0;
  std::uint32_t compass = 0;
  std::uint32_t multiplayer = 0;
  bool operator==(const OptionBlock&) const = default;

  static OptionBlock from_words(const std::array<std::int32_t, 8>& words);
  std::array<std::int32_t, 8> words() const;
};

namespace action {
struct PlayCharacter {
  std::int32_t slot = 0;
  bool operator==(const PlayCharacter&) const = default;
};
struct CreateCharacter {
  std::string name;  // 1-7 of A-Z, 0-9
  std::uint32_t klass = 0;
  std::uint8_t colour = 0;
  bool operator==(const CreateCharacter&) const = default;
};
struct ImportCharacter {
  bool operator==(const ImportCharacter&) const = default;
};
struct Resume {
  bool operator==(const Resume&) const = default;
};
struct QuitLevel {
  bool operator==(const QuitLevel&) const = default;
};
// The tower's "Yes": back to the title.
struct QuitGame {
  bool operator==(const QuitGame&) const = default;
};
// Ends the program.
struct Exit {
  bool operator==(const Exit&) const = default;
};
struct SetVolumes {
  bool commit = false;
  std::uint8_t music = 0;
  std::uint8_t sound = 0;
  bool operator==(const SetVolumes&) const = default;
};
struct SetStereo {
  bool stereo = false;
  bool operator==(const SetStereo&) const = default;
};
struct StartGame {
  bool operator==(const StartGame&) const = default;
};
struct ManageCharacter {
  bool operator==(const ManageCharacter&) const = default;
};
struct OpenShop {
  bool operator==(const OpenShop&) const = default;
};
struct Buy {
  std::uint64_t row = 0;
  bool operator==(const Buy&) const = default;
};
struct OpenInventory {
  bool operator==(const OpenInventory&) const = default;
};
struct SetOption {
  std::string key;
  std::uint64_t value = 0;
  bool operator==(const SetOption&) const = default;
};
struct ScreenOffset {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool commit = false;
  bool operator==(const ScreenOffset&) const = default;
};
struct ShowHints {
  std::uint64_t list = 0;
  bool operator==(const ShowHints&) const = default;
};
struct OpenDisplay {
  bool operator==(const OpenDisplay&) const = default;
};
struct Host {
  std::uint16_t port = 0;  // 1-65535
  bool operator==(const Host&) const = default;
};
struct Join {
  std::string address;  // not empty
  bool operator==(const Join&) const = default;
};
struct Begin {
  bool operator==(const Begin&) const = default;
};
struct Leave {
  bool operator==(const Leave&) const = default;
};
struct None {
  bool operator==(const None&) const = default;
};
}  // namespace action

// The result of one input; the index is the action's number (None = 22).
using MenuAction =
    std::variant<action::PlayCharacter, action::CreateCharacter, action::ImportCharacter,
                 action::Resume, action::QuitLevel, action::QuitGame, action::Exit,
                 action::SetVolumes, action::SetStereo, action::StartGame, action::ManageCharacter,
                 action::OpenShop, action::Buy, action::OpenInventory, action::SetOption,
                 action::ScreenOffset, action::ShowHints, action::OpenDisplay, action::Host,
                 action::Join, action::Begin, action::Leave, action::None>;

struct Menu {
  std::vector<Character> characters;                 // filled
  std::string notice;                                // shown under every page while not empty
  std::vector<std::string> shop_rows;                // filled
  std::uint32_t gold = 0;                            // filled
  std::string inventory_text;                        // filled
  std::vector<std::vector<std::string>> hint_lists;  // filled, by hint list
  std::optional<std::string> hint_title;             // filled
  float hint_scale = 1.0f;
  std::vector<MenuEvent> events;  // drained once per frame by the sound system
  std::string join_address;
  std::string host_port{kDefaultPort};
  std::string lobby_text;                   // filled by the network code
  std::optional<std::string> import_offer;  // filled
  Screen screen;                            // PressStart
  OptionBlock options;
  std::int32_t offset_x = 0;  // the live picture offset of the Screen page
  std::int32_t offset_y = 0;
  std::uint32_t control_style = 0;  // 0-3
  std::uint32_t rumble = 0;         // 0-3
  std::uint32_t auto_attack = 0;    // nonzero: on
  std::uint32_t auto_aim = 0;       // nonzero: on
  std::uint8_t test_toggle = 0;
  std::int32_t hold_frames = 0;
  bool quit_level_blocked = false;
  bool options_blocked = false;
  std::uint8_t music = 0;
  std::uint8_t sound = 0;
  // Title "Start" opens the program's own character choice instead of
  // starting the console's (ZEF_DEBUG_NATIVE_SELECT set, read by new_menu).
  bool native_select = false;
};

// The menu on PressStart with the two volumes; lists, texts, the option
// block and the pad options empty or zero.
Menu new_menu(std::uint8_t music, std::uint8_t sound);

// The one entry for key input: sound events, one step and the skip over
// blocked rows.
MenuAction handle_input(Menu& menu, std::uint32_t code);

// One transition of the current screen.
MenuAction step(Menu& menu, std::uint32_t code);

// Called every frame with the held state of Left and Right and the whole
// console frames elapsed: changes volumes while a key is held on Audio.
MenuAction hold_adjust(Menu& menu, bool left, bool right, std::int32_t frames);

// Puts the screen on Paused with `tower` and the cursor on row 0.
void open_pause(Menu& menu, bool tower);

// The value rows of an option key; an unknown key has none.
std::span<const std::string_view> option_values(std::string_view key);

// The row of the key's current value, capped at its last row.
std::uint64_t option_index(const Menu& menu, std::string_view key);

// The characters' labels, "Create a new character", the import row when
// offered and "Back".
std::vector<std::string> character_rows(const Menu& menu);

// Whether the row under the cursor is blocked.
bool row_blocked(const Menu& menu);

// ".", "-", ":", "[" and "]": the punctuation of a network address.
bool address_char_allowed(std::uint32_t c);

// Fixed row tables.
inline constexpr std::array<std::string_view, 3> kTitleRows = {"Start", "Network", "Options"};
inline constexpr std::array<std::string_view, 8> kClassNames = {
    "WARRIOR", "VALKYRIE", "WIZARD", "ARCHER", "DWARF", "KNIGHT", "SORCERESS", "JESTER"};
inline constexpr std::array<std::string_view, 4> kColourNames = {"YELLOW", "BLUE", "RED", "GREEN"};
inline constexpr std::array<std::string_view, 4> kHintListNames = {"General Hints", "Guardians",
                                                                   "Items of Legend", "Runestones"};
inline constexpr std::array<std::string_view, 4> kControlStyles = {"Default", "Arcade",
                                                                   "One Handed", "Robotron"};
inline constexpr std::array<std::string_view, 2> kNetworkRows = {"Host Game", "Join Game"};
inline constexpr std::array<std::string_view, 2> kConfirmQuitRows = {"No", "Yes"};

// The Options rows under the screen it was opened from.
std::span<const std::string_view> options_rows(const Screen& back);
// The Paused rows of the level (tower false) or the tower hub.
std::span<const std::string_view> paused_rows(bool tower);

}  // namespace zef::client::menu
