// Builders of the front end's tables in a console executable: the HUD
// tables, the options-menu layout, the controls page and the console menus,
// the player-select tables at their fixed addresses, the attract script with
// its movies, worlds and credits, and the default demo code. Each family is a
// struct of named fields with small working defaults; `add_*` lays it out
// into an `ExecutableTables`:
//
//   ExecutableTables exe;
//   HudTableFields hud;
//   hud.font_desc = {"FONT8", "FONT16"};
//   add_hud_tables(hud, exe);
//   auto bytes = exe.executable().build().bytes;
//
// Texts and other data that records point at go into one data pool at
// kExecutablePoolAddress, each text with zeros after it so that every read of
// up to 128 bytes stays inside the file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/testkit/elf_builder.hpp"

namespace zef::testkit {

inline constexpr std::uint32_t kExecutablePoolAddress = 0x0031'0000;

// The player-select tables' fixed addresses.
inline constexpr std::uint32_t kPselectRecords36 = 0x0022'1028;
inline constexpr std::uint32_t kPselectRecords20 = 0x0022'13F8;
inline constexpr std::uint32_t kPselectNames = 0x0023'F3B8;
inline constexpr std::uint32_t kPselectMenu = 0x0024'A350;
inline constexpr std::array<std::uint32_t, 3> kPselectItemTables = {0x0024'9DF8, 0x0024'9E68,
                                                                    0x0024'9F40};
inline constexpr std::size_t kPselectRecordCount = 27;
inline constexpr std::size_t kPselectNameCount = 16;

// The default demo code's fixed address.
inline constexpr std::uint32_t kDefaultDemoAddress = 0x0020'F96C;

inline constexpr std::size_t kMenuRecordSize = 232;
inline constexpr std::size_t kMenuEntrySize = 36;

// Data objects by symbol (placed by the ELF builder) and bytes at fixed
// addresses, with the pool that records point into.
class ExecutableTables {
 public:
  std::map<std::string, std::vector<std::uint8_t>> symbols;
  std::map<std::uint32_t, std::vector<std::uint8_t>> addressed;

  // A zero-ended text in the pool; its address.
  std::uint32_t text(std::string_view s);
  // Bytes in the pool, 16-byte aligned; their address.
  std::uint32_t block(std::span<const std::uint8_t> bytes);

  // The fixed-address blocks with the pool (and its zeros) as one of them.
  std::map<std::uint32_t, std::vector<std::uint8_t>> blocks() const;

  // Every block of blocks(), checked not to overlap (a fault of the
  // builder's user otherwise), with the symbols.
  ElfBuilder executable() const;

 private:
  std::vector<std::uint8_t> pool_;
};

// ---- HUD tables ----

struct HudNamedValues {
  std::string name;
  std::array<std::int32_t, 3> values{};
};

struct HudPiece {
  std::optional<std::string> name;  // none: address 0
  std::array<std::uint32_t, 8> words{};
};

// The 40 symbols the HUD reads, by field (the symbol's name beside it where
// it differs).
struct HudTableFields {
  std::vector<HudNamedValues> tb_info{{"TB_GOLD", {1, 2, 3}}, {"TB_KEYS", {4, 5, 6}}};
  std::array<std::uint16_t, 4> box_lx{16, 176, 336, 496};
  std::array<std::uint16_t, 4> box_cx{80, 240, 400, 560};
  std::vector<std::uint32_t> player_rgb{0xFF0000, 0x0000FF, 0xFFFF00, 0x00FF00};
  std::vector<std::uint32_t> player_inactive_rgb{0x800000, 0x000080, 0x808000, 0x008000};
  std::vector<std::uint32_t> player_pal{0, 1, 2, 3};
  std::vector<std::string> rune_color{"RED", "BLU", "YEL", "GRN"};  // 4 bytes each
  std::vector<std::string> key_color{"GLD", "SLV"};                 // 4 bytes each
  std::vector<std::string> player_desc_uc{"WAR", "VAL", "WIZ", "ARC", "DWF", "KNI", "SOR", "JES",
                                          "MIN", "FAL", "JAC", "TIG", "OGR", "UNI", "MED", "HYE"};
  std::vector<std::string> potionicon_tab{"POTION_A", "POTION_B"};
  std::vector<std::string> font_desc{"FONT8", "FONT16", "FONT32"};
  std::vector<std::uint32_t> font_space{4, 8, 16};
  std::vector<std::string> crystal_desc{"RUBY", "SAPPHIRE"};  // "CrystalDesc", 8 bytes each
  std::vector<std::string> garg_item_desc{"GARG_HEAD"};       // "GargItemDesc", 12 bytes each
  std::vector<std::uint32_t> max_crystals{0, 5};              // "MAX_CRYSTALS"
  std::vector<std::uint32_t> max_garg_items{0, 3};            // "MAX_GARG_ITEMS"
  std::vector<std::array<std::uint32_t, 7>> helptab{{1, 2, 3, 4, 5, 6, 7}};
  std::vector<std::string> border_names{"BORDER_TL", "BORDER_TR"};
  std::vector<std::uint32_t> text_colors{0xFFFFFF, 0xFFD700};
  std::vector<std::uint32_t> announcer_interval_tab{300, 600};
  std::vector<std::uint32_t> sel_xpos{0, 160, 320, 480};
  std::vector<std::array<std::int32_t, 3>> sel_bg_pos{{0, 0, 10}, {160, 0, 10}};
  std::vector<std::string> player_color_uc{"RED", "BLU", "YEL", "GRN"};
  std::vector<HudPiece> panel_pieces{{"PANEL_L", {1, 2, 3, 4, 5, 6, 7, 8}}, {std::nullopt, {}}};
  std::vector<HudPiece> i_pieces{{"ITEM_KEY", {}}};
  std::vector<HudPiece> quest_pieces{{"QUEST", {}}};
  std::vector<HudPiece> shard_pieces{{"SHARD", {}}};
  std::vector<std::uint32_t> cos_table{0x3F80'0000, 0};  // 1.0, 0.0
  std::vector<std::uint32_t> sin_table{0, 0x3F80'0000};
  std::uint32_t swirl_mult = 3;
  std::uint32_t swirl_rate = 2;  // "SWIRL_RATE"
  std::uint32_t ifont_font = 1;  // "IFONT_FONT"
  std::vector<std::int32_t> shop_lx{40, 360};
  std::vector<std::int32_t> shop_rx{280, 600};
  std::vector<std::int32_t> shop_cx{160, 480};
  std::int32_t shop_topy = 100;
  std::int32_t shop_boty = 380;
  std::int32_t shop_dim_dy = 24;
  std::vector<std::string> pcol{"RED", "BLUE"};
  std::vector<HudNamedValues> shop_misctab{{"SHOP_GOLD", {7, 8, 9}}};
};

void add_hud_tables(const HudTableFields& fields, ExecutableTables& tables);

// ---- Options menus, controls page and console menus ----

struct MenuStyleFields {
  std::int32_t fade = 16;                               // "OPTMENU_FADE"
  std::int32_t fade_hold = 8;                           // "OPTMENU_FADE_HOLD"
  std::uint32_t font = 1;                               // "OPTMENU_FONT"
  std::int32_t margin_x = 32;                           // "OPTMENU_MARGIN_X"
  std::int32_t margin_y = 24;                           // "OPTMENU_MARGIN_Y"
  std::int32_t margin_title = 40;                       // "OPTMENU_MARGIN_TITLE"
  std::int32_t margin_player = 20;                      // "OPTMENU_MARGIN_PLAYER"
  std::int32_t scroll_z = 0;                            // "OPTMENU_SCROLLZ"
  std::int32_t finish_frames = 10;                      // "OPTMENU_FINISH_FRAMES"
  std::uint32_t choice_twice = 0;                       // "optmenu_choice_twice"
  std::array<std::int32_t, 3> rgb_text{255, 255, 255};  // "optmenu_rgb_text"
  std::uint32_t msg_scale = 0x3F80'0000;                // 1.0
  std::uint32_t optplyr_scale = 0x3F80'0000;
  std::uint32_t hilite_scale = 0x3F99'999A;  // 1.2
  std::int32_t icon_time = 30;               // "OPTMENU_ICON_TIME"
  std::uint32_t icon_z = 0x3F00'0000;        // "optmenu_icon_z", 0.5
};

struct ControlBlit {
  std::string name;
  std::array<std::int32_t, 4> values{};
};

struct ControlsLayoutFields {
  std::array<ControlBlit, 3> blits{{{"CTL_PAD", {0, 0, 256, 128}},
                                    {"CTL_STICK", {16, 16, 32, 32}},
                                    {"CTL_BTNS", {200, 16, 48, 48}}}};  // "opt_ctlblit"
  std::array<std::array<std::int32_t, 3>, 16> label_pos{};              // "ctl_label_pos"
  std::array<std::int32_t, 3> rgb{200, 200, 255};                       // "optmenu_rgb_ctls"
  std::array<std::string, 4> descriptions{"Classic", "Modern", "Left", "Right"};
  std::int32_t font = 1;              // "OPTCTL_FONT"
  std::uint32_t scale = 0x3F80'0000;  // "OPTCTL_SCALE"
  std::int32_t dy = 18;               // "OPTCTL_DY"
};

struct MenuEntryFields {
  std::string label;
  std::uint32_t id = 0;
  std::int32_t extra = 0;
  std::optional<std::string> value;
  std::int32_t colour = 0;
  std::int32_t kind = 0;
  std::int32_t mode = 0;
};

// A 232-byte console menu record and what it points at.
struct MenuFields {
  std::int32_t word_0 = 0;
  std::uint32_t title_scale = 0x3F80'0000;
  std::optional<std::string> title;
  std::int32_t x = 320, y = 200, width = 240, height = 120;
  std::vector<MenuEntryFields> entries;
  std::uint32_t flags = 0;
  std::int32_t hint_y = 0;  // bytes 36-39
  std::array<std::int32_t, 3> normal_rgb{255, 255, 255};
  std::array<std::int32_t, 3> pulse_rgb{255, 200, 0};
  std::array<std::int32_t, 3> highlight_rgb{255, 255, 0};
  std::uint32_t scale = 0x3F80'0000;
  std::optional<std::string> aux_text;
  std::int32_t word_60 = 0;
  std::int32_t x_offset = 0;
  std::optional<std::string> backdrop;
  std::int32_t box_x = 0, box_y = 0, box_width = 0, box_height = 0;
  std::optional<std::string> icon;
  std::int32_t icon_x = 0, icon_y = 0, icon_width = 0, icon_height = 0;
};

// The names of the console menus the game looks up, in its order.
inline constexpr std::array<std::string_view, 22> kConsoleMenuNames = {"title_menu",
                                                                       "title_options",
                                                                       "tower_menu",
                                                                       "game_menu",
                                                                       "tower_options",
                                                                       "game_options",
                                                                       "audio_options",
                                                                       "quitgame_question",
                                                                       "quitlevel_question",
                                                                       "hint_menu",
                                                                       "hint_general_menu",
                                                                       "sel_def_menu",
                                                                       "gameoption_options",
                                                                       "controls_options",
                                                                       "compass_options",
                                                                       "difficulty_options",
                                                                       "multiplayer_options",
                                                                       "control_rumble_options",
                                                                       "control_autoaim_options",
                                                                       "control_autoattack_options",
                                                                       "controlstyle_options",
                                                                       "screen_options"};

void add_menu_style(const MenuStyleFields& fields, ExecutableTables& tables);
void add_controls_layout(const ControlsLayoutFields& fields, ExecutableTables& tables);
// The menu record; its entries (ended by a zero label address) and texts go
// into the pool.
std::vector<std::uint8_t> menu_record(const MenuFields& menu, ExecutableTables& tables);
// The 36-byte entry records of a list, ended by a record of zeros when
// `terminated`.
std::vector<std::uint8_t> menu_entries(std::span<const MenuEntryFields> entries,
                                       ExecutableTables& tables, bool terminated = true);

// ---- Player select ----

struct PselectRecord36 {
  std::int32_t first = 0, second = 0;
  std::string name;  // 8 bytes at 8
  std::int32_t third = 0;
};

struct PselectRecord20 {
  std::string name;  // 8 bytes at 0
  std::int32_t first = 0, second = 0, third = 0;
};

struct PselectFields {
  std::vector<PselectRecord36> records_36;  // up to 27; the rest zeros
  std::vector<PselectRecord20> records_20;  // up to 27; the rest zeros
  std::vector<std::string> names;           // up to 16 (8 bytes each); the rest empty
  MenuFields menu;
  // Item tables: at most 2, 5 and 16 entries fit their places.
  std::array<std::vector<MenuEntryFields>, 3> entry_lists;
  PselectFields();
};

void add_pselect_tables(const PselectFields& fields, ExecutableTables& tables);

// ---- Attract script and credits ----

struct AttractWorldFields {
  std::int32_t id = 0;
  std::int32_t first_demo_level = 0;
  char letter = '\0';  // the world's letter in level names
};

struct AttractFields {
  std::vector<std::pair<std::int32_t, std::int32_t>> script{
      {0x8004, 0}, {0x8001, 0}, {0x8009, 0}, {0x8003, 0}, {0x8000, 0}, {-1, 0}};  // "attract_tab"
  std::vector<std::array<std::optional<std::string>, 4>> movies{
      {"INTRO", "INTRO", std::nullopt, "END"}};             // "attract_movies"
  std::vector<AttractWorldFields> worlds{{1, 0, 'A'}, {13, 0, 'L'}};  // "worlddatas"
  std::int32_t default_demo = (1 << 8) | 1;
  std::int32_t transmitter1 = 0, transmitter2 = 1;
  std::array<std::vector<std::string>, 3> credits{
      {{"ZEF", "Programming"}, {"Art"}, {"Thanks for playing"}}};  // "credit_text" ...
};

void add_attract_tables(const AttractFields& fields, ExecutableTables& tables);

}  // namespace zef::testkit
