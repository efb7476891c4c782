// The player select screen: its state, joining from the pads, the per-player
// menus and memory-card dialogs, characters and profiles.
//
// The client owns the `SelectState` while the screen is open and lends it
// to these operations each frame together with the `SelectInput` (typed
// characters, the PDAT table and its `ProfileStore`) and the `MenuTemplate`.
// Per-player progress lives in the player records (select words from
// byte 10948), so it survives a frame that ends with an error. A step
// error is a text that ends the frame.
//
// The profile operations, the pad's drop and the power-up are called
// through `SelectOps`, whose defaults are the real ones, so that tests can
// watch them and make them fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/frontend/pselect_tables.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core {

struct Game;

namespace pad {
// Takes player `player` out of the game and resets its record to a fresh,
// unjoined player with both profiles cleared (the stats from `pdat`).
StepError drop_player(Game& game, std::size_t player, profile::PlayerDataTable pdat);
}  // namespace pad

// One entry of a menu.
struct MenuItem {
  std::string text{};
  std::optional<std::string> second{};
  std::int32_t kind = 0;  // what choosing it answers; 1000-1007 special
  std::int32_t style = 0;
  std::uint64_t value = 0;
  std::int32_t enabled = 0;  // 0 selectable, -1 disabled
  bool operator==(const MenuItem&) const = default;
};

// One open menu: the template's prototype with items, dialog kind and
// placement replaced. The prototype's title is the menu's first optional
// text; its flags' second byte holds the sound flags.
struct MenuState {
  MenuLayout layout{};  // x, y and scale are this menu's; entries unused
  std::vector<MenuItem> items{};
  std::int32_t kind = 0;  // DialogKind
  bool operator==(const MenuState&) const = default;
};

// One player's menu slot.
struct SelectSlot {
  std::int64_t state = 2;  // 1 a menu is open, 2 none
  std::int64_t player = 0;
  std::int64_t cursor = 0;
  std::int32_t input_timer = 0;
  std::int32_t draw_value = 0;
  std::uint8_t draw_byte = 0;
  MenuState menu{};
  std::int64_t count = 0;  // items the cursor visits; 0 recounts
  std::uint8_t active = 0;
  bool operator==(const SelectSlot&) const = default;
};

// One sprite of a player's panel.
struct SelectSprite {
  std::optional<std::string> name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  float depth = 0.0F;
  std::int32_t width = -1;  // -1: from the frame
  std::int32_t height = -1;
  std::int32_t fade = 0;  // 0 opaque, 256 and above invisible
  std::int32_t unread = 0;
  std::int32_t anim_mode = 0;
  std::int32_t anim_timer = 0;
  std::uint8_t hidden = 0;
  bool operator==(const SelectSprite&) const = default;
};

// A save slot of the profile store's listing; no name: an empty slot.
struct CardEntry {
  std::optional<std::string> name{};
  std::uint64_t value = 0;
  bool operator==(const CardEntry&) const = default;
};

inline constexpr std::size_t kSaveSlots = 8;
inline constexpr std::size_t kSpritesPerPlayer = 11;

struct SelectState {
  std::array<SelectSlot, 4> slots{};
  std::array<std::vector<MenuItem>, 4> save_lists;
  std::vector<CardEntry> card_directory;
  std::array<SelectSprite, 4 * kSpritesPerPlayer> sprites{};
  std::int32_t ready_frames = 0;
  std::int32_t save_cooldown = 0;
  std::int32_t loading_frames = 0;
  std::int32_t entry_kind = 0;
  std::uint8_t nobody_joined = 0;
  std::uint8_t card_prepared = 0;
  bool operator==(const SelectState&) const = default;
};

// The save store the client lends the screen: eight slots 0-7.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  virtual std::array<CardEntry, kSaveSlots> list() = 0;
  virtual std::optional<std::vector<std::uint8_t>> load(std::int32_t slot) = 0;
  virtual bool save(std::int32_t slot, std::span<const std::uint8_t> bytes) = 0;
};

inline constexpr std::uint32_t kNothingTyped = 0x110000;

struct SelectInput {
  std::array<std::uint32_t, 4> typed{kNothingTyped, kNothingTyped, kNothingTyped, kNothingTyped};
  profile::PlayerDataTable pdat;
  ProfileStore& store;
};

// The client's menu description: the prototype menu with its own items, the lists of dialog
// kinds 0 and 1 and the yes/no list, the character codes {colour, class,
// flag}, the bonus codes {kind, value as f32 bits, extra} and the default
// names.
struct MenuTemplate {
  MenuState prototype;
  std::optional<MenuStyle> style;  // none: the open menus are not drawn
  std::array<std::vector<MenuItem>, 3> lists;
  std::vector<PselectRecord> character_codes;
  std::vector<PselectRecord> bonus_codes;
  std::vector<std::string> default_names;
};

// The profile operations, the pad's drop and the power-up the screen calls.
struct SelectOps {
  profile::Result<void> (*reset_player_record)(
      PlayerRecord&, bool, bool, profile::PlayerDataTable) = profile::reset_player_record;
  profile::Result<profile::Committed> (*commit_profile)(
      PlayerRecord&, const profile::ControlOptions&, profile::PlayerDataTable,
      const PlayerClassTables&) = profile::commit_profile;
  profile::Result<profile::ControlOptions> (*apply_profile)(
      PlayerRecord&, bool, std::int32_t, profile::PlayerDataTable,
      const PlayerClassTables&) = profile::apply_profile;
  StepError (*drop_player)(Game&, std::size_t, profile::PlayerDataTable) = pad::drop_player;
  StepError (*give_power_up)(Game&, float, float, std::size_t, std::int32_t, std::uint32_t,
                             const ClassData&) = pickups::give_power_up;
};

namespace pselect {

// Dialog kinds.
namespace dialog {
inline constexpr std::int32_t kFirstMenu = 0;
inline constexpr std::int32_t kSecondMenu = 1;
inline constexpr std::int32_t kNameEntry = 2;
inline constexpr std::int32_t kCharacter = 3;
inline constexpr std::int32_t kQuit = 4;
inline constexpr std::int32_t kLoadCard = 5;
inline constexpr std::int32_t kFormat = 6;
inline constexpr std::int32_t kNoSaveData = 7;
inline constexpr std::int32_t kLoadFile = 8;
inline constexpr std::int32_t kLoading = 9;
inline constexpr std::int32_t kSaveCard = 10;
inline constexpr std::int32_t kFormatCreate = 11;
inline constexpr std::int32_t kCreate = 12;
inline constexpr std::int32_t kSaveFile = 13;
inline constexpr std::int32_t kSaving = 14;
inline constexpr std::int32_t kYesNo = 15;
}  // namespace dialog

// Select-screen words of the player record.
namespace word {
inline constexpr std::size_t kBrowsedClass = 16;
inline constexpr std::size_t kChoiceDrawn = 256;
inline constexpr std::size_t kLocation = 2056;
inline constexpr std::size_t kSavedFlag = 2471;
inline constexpr std::size_t kUnlockMask = 2472;  // u16
inline constexpr std::size_t kHasCharacter = 10948;
inline constexpr std::size_t kNameDone = 10952;
inline constexpr std::size_t kNameLength = 10956;
inline constexpr std::size_t kLetter = 10960;
inline constexpr std::size_t kSelectState = 10964;
inline constexpr std::size_t kReturnState = 10968;
inline constexpr std::size_t kDialogProgress = 10980;
inline constexpr std::size_t kCardPort = 10984;
inline constexpr std::size_t kCardSlot = 10988;
inline constexpr std::size_t kChosenSlot = 10992;
inline constexpr std::size_t kSaveSlot = 10996;
}  // namespace word

// Play states of the select screen.
inline constexpr std::int32_t kChoosing = 2;
inline constexpr std::int32_t kConfirmed = 3;
inline constexpr std::int32_t kSummonerClass = 16;

// Pad bits of the menus.
namespace button {
inline constexpr std::uint32_t kLeft = 0x3;
inline constexpr std::uint32_t kRight = 0xC;
inline constexpr std::uint32_t kUp = 0x30;
inline constexpr std::uint32_t kDown = 0xC0;
inline constexpr std::uint32_t kStart = 0x40000;
inline constexpr std::uint32_t kCircle = 0x100'0000;
inline constexpr std::uint32_t kCross = 0x200'0000;
inline constexpr std::uint32_t kTriangle = 0x800'0000;
}  // namespace button

// A fresh state: slots closed, lists empty, sprites unplaced, counters 0.
SelectState new_select_state();

// --- Joining (join.cpp) ---

// While the tower hub plays: joins on a throw-away state; whether a player joined.
std::expected<bool, std::string> poll_joins(Game& game, profile::PlayerDataTable pdat,
                                            const SelectOps& ops = {});
// Binds at most one new controller, then puts every bound player not yet on
// the screen onto it; the number joined.
std::expected<std::int32_t, std::string> join_from_pads(Game& game, SelectState& state,
                                                        profile::PlayerDataTable pdat,
                                                        const SelectOps& ops = {});
StepError join_player(Game& game, SelectState& state, std::size_t player,
                      profile::PlayerDataTable pdat, const SelectOps& ops = {});
// A player backs out of the first menu; the last one closes the screen.
StepError leave_select(Game& game, SelectState& state, std::size_t player,
                       profile::PlayerDataTable pdat, const SelectOps& ops = {});
// "profile numeric: " or "profile: " followed by the error's text.
std::string describe_profile(const SetupError& error);
std::vector<CardEntry> copy_listing(std::span<const CardEntry> listing);

// --- Menus (menus.cpp) ---

void open_menu(Game& game, SelectState& state, const MenuTemplate& menus, std::size_t player,
               std::int32_t kind);
// The action code of the player's pad against the open menu.
std::int32_t menu_input(Game& game, SelectState& state, std::size_t player, bool moving);
// Enables the special entries (kinds 1000-1005) of the first `count` items;
// the first enabled index or -1.
std::int32_t refresh_entry_states(const Game& game, std::span<MenuItem> items, std::size_t count,
                                  std::size_t player);
bool refresh_save_slots(const Game& game, SelectState& state, std::size_t player, bool saving);
bool slot_free(const Game& game, std::size_t player, std::int32_t slot);
// One frame of the card choice (kind 5 or 10); always the empty result.
std::optional<std::int32_t> card_choice_step(Game& game, SelectState& state,
                                             const MenuTemplate& menus, std::size_t player,
                                             std::int32_t kind);

// --- Dialogs (dialogs.cpp) ---

// Appends the dialog's texts and button prompts for kind 0-14.
void draw_dialog(Game& game, SelectState& state, std::size_t player, std::int32_t kind);
// The free space of the card, in KB, from the directory.
std::int32_t free_space_kb(std::span<const CardEntry> directory);

// --- Characters and profiles (characters.cpp) ---

StepError apply_class(Game& game, std::size_t player, std::int32_t klass,
                      profile::PlayerDataTable pdat, const SelectOps& ops = {});
StepError finish_choice(Game& game, SelectState& state, std::size_t player, std::int32_t klass,
                        profile::PlayerDataTable pdat, const SelectOps& ops = {});
std::int32_t companion_location(const Game& game, std::size_t player);
void announce_choice(Game& game, std::size_t player, std::int32_t line, bool with_name);
StepError check_name(Game& game, SelectState& state, std::size_t player, const MenuTemplate& menus,
                     profile::PlayerDataTable pdat, const SelectOps& ops = {});
bool name_matches(std::span<const std::uint8_t, 6> name, std::string_view text);
// False for a negative slot, an empty slot, a wrong length or a record
// that is no valid profile.
std::expected<bool, std::string> load_profile(Game& game, std::size_t player, std::int32_t slot,
                                              const SelectInput& input, const SelectOps& ops = {});
std::expected<bool, std::string> save_profile(Game& game, std::size_t player, std::int32_t slot,
                                              const SelectInput& input, const SelectOps& ops = {});
void set_weapon_sprite(SelectState& state, std::size_t player, std::int32_t klass);
void set_sprite(SelectState& state, std::size_t player, std::size_t sprite, std::string name);
void class_portraits(const Game& game, SelectState& state, std::size_t player);
bool class_available(const Game& game, std::size_t player);

// --- The screen's frame (frame.cpp) ---

// Screen results of `player_select`.
namespace result {
inline constexpr std::uint8_t kStay = 0;
inline constexpr std::uint8_t kStart = 1;     // every joined player confirmed
inline constexpr std::uint8_t kNobody = 2;    // nobody left on the screen
inline constexpr std::uint8_t kFinished = 3;  // after the last level, everybody dropped
}  // namespace result

// One frame of the screen: joining, the card directory, every choosing
// player's step, the panels and the start decision.
std::expected<std::uint8_t, std::string> player_select(Game& game, SelectState& state,
                                                       const MenuTemplate& menus,
                                                       const SelectInput& input,
                                                       const SelectOps& ops = {});
// The panel sprites and open menus as HUD items.
std::vector<HudItem> screen_items(const Game& game, const SelectState& state,
                                  const MenuTemplate& menus);
// Advances the player's eleven sprites by one frame; how many were in a
// running animation (modes 2, 4-7).
std::int32_t animate_sprites(const Game& game, SelectState& state, std::size_t player);

// The statistics panel of a browsed class.
struct ClassStats {
  std::array<std::int32_t, 4> stats{};
  std::int32_t level = 0;
  std::optional<std::size_t> highlighted{};
  bool is_new = false;
  bool operator==(const ClassStats&) const = default;
};
// None for a locked class (or one outside 0-16).
std::optional<ClassStats> class_stats(const PlayerRecord& record, std::int32_t klass,
                                      profile::PlayerDataTable pdat);

// --- One player's select step (step.cpp) ---

// One frame of the player's select state machine; nothing above state 14.
// Sets the player's bit in `busy` when a class change starts an animation.
StepError select_step(Game& game, SelectState& state, const MenuTemplate& menus,
                      const SelectInput& input, std::size_t player, std::uint32_t& busy,
                      const SelectOps& ops = {});
// Draws the name being entered with the letter under the cursor.
void draw_name_field(Game& game, std::size_t player);
// Moves the open menu's cursor to the first enabled item of `kind`, else
// the last item of that kind.
void select_entry(SelectState& state, std::size_t player, std::int32_t kind);

}  // namespace pselect

namespace select {
// The items of one player's open menu: the prototype's layout at the menu's
// place and scale, with the menu's items as entries (a disabled item dimmed)
// and the slot's cursor; the slot's input timer is the menu's clock.
std::vector<HudItem> player_select_items(const HudState& hud, const MenuStyle& style,
                                         const SelectSlot& slot, const MenuState& menu,
                                         const MenuState& drawing);
}  // namespace select

}  // namespace zef::core
