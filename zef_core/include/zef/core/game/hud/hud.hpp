// Front end and HUD logic: the HUD state with its sprite slots and text
// requests, the pickup notices, and the summary of a saved character.
//
// `HudState` and `FrontEndBlock` are this subsystem's part of the Game. The
// game logic never draws: it edits HudItem quads and text requests, and the
// client collects and draws them after the tick.
//
// The operations live in hud/ (sprites, text, panels, contents, help,
// notices, tables, sheets, draw_list, the menu pages and message box) and
// the profile module and the front end's screens in frontend/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zef/core/game/hud/transition_record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/elf.hpp"
#include "zef/formats/textrom.hpp"

namespace zef::core {

// A reference to one frame of one registered HUD image. Only `valid`
// decides whether it names a frame; an invalid reference may carry numbers.
struct SpriteRef {
  std::uint16_t valid = 0;
  std::uint16_t image = 0;
  std::uint16_t frame = 0;
  bool operator==(const SpriteRef&) const = default;
};

// The reference as one word: `valid` in bits 0-15, the image in bits 16-31,
// the frame in bits 32-47.
constexpr std::uint64_t pack_sprite(SpriteRef ref) {
  return std::uint64_t{ref.valid} | (std::uint64_t{ref.image} << 16) |
         (std::uint64_t{ref.frame} << 32);
}

// A packed reference; only bit 0 decides whether it is valid.
constexpr SpriteRef unpack_sprite(std::uint64_t word) {
  return {.valid = static_cast<std::uint16_t>(word & 1),
          .image = static_cast<std::uint16_t>(word >> 16),
          .frame = static_cast<std::uint16_t>(word >> 32)};
}

// Flag bits of a HudItem.
inline constexpr std::uint32_t kHudItemHidden = 0x1;          // not collected, not drawn
inline constexpr std::uint32_t kHudFourCorners = 0x10;        // all four corner colours apply
inline constexpr std::uint32_t kHudNaturalWidth = 0x400;      // width follows the frame
inline constexpr std::uint32_t kHudNaturalHeight = 0x800;     // height follows the frame
inline constexpr std::uint32_t kHudGlow = 0x4000;             // grown glyph box, shimmer
inline constexpr std::uint32_t kHudNoDoubleSize = 0x1000000;  // natural size ignores double size

// The mask sprite and the rectangle where it lies.
struct HudMask {
  std::uint16_t image = 0;
  std::uint16_t frame = 0;
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
  bool operator==(const HudMask&) const = default;
};

// RGBA bytes; 0x80 in a channel is full console intensity.
using HudColour = std::array<std::uint8_t, 4>;

// One screen quad of the HUD, in a virtual screen of 512 x 384 units.
struct HudItem {
  std::optional<HudMask> mask;
  // The console record's mask-flag word 2: the item ends its list, and it
  // and every item after it are left out.
  bool ends_list = false;
  std::uint32_t flags = 0;
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
  float u0 = 0.0F;
  float u1 = 1.0F;
  float v0 = 0.0F;
  float v1 = 1.0F;
  std::array<HudColour, 4> colours{};  // top-left, top-right, bottom-left, bottom-right
  float depth = 1.0F;
  SpriteRef sprite;
  bool operator==(const HudItem&) const = default;
};

// One frame of a registered image.
struct HudFrame {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t frame_flags = 0;  // bit 0: shown at double size
  std::uint16_t page_width = 0;   // texture page holding the frame; 0 counts as 1
  std::uint16_t page_height = 0;
  std::uint64_t texture = 0;  // the client's texture identity
  bool operator==(const HudFrame&) const = default;
};

// One registered image and the sprite names it defines.
struct HudImage {
  std::string name;
  std::vector<HudFrame> frames;
  std::vector<std::pair<std::string, std::uint16_t>> sprite_names;
  bool operator==(const HudImage&) const = default;
};

struct Glyph {
  std::uint32_t code = 0;  // compared with one byte of text
  std::int32_t width = 0;  // also the advance
  std::int32_t u = 0;
  std::int32_t v = 0;
  bool operator==(const Glyph&) const = default;
};

struct HudFont {
  std::vector<Glyph> glyphs;
  std::int32_t height = 0;
  std::int32_t space_width = 0;  // advance of a space without a glyph
  std::int32_t glyphs_per_frame = 0;
  SpriteRef sprite;  // the font image and the frame of its first glyphs
  bool operator==(const HudFont&) const = default;
};

// One text request: at collection each byte becomes one glyph quad.
struct TextItem {
  std::string text;
  std::uint32_t font = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  HudColour colour{};
  float scale_x = 1.0F;
  float scale_y = 1.0F;
  float advance_scale = 1.0F;
  float depth = 0.0F;
  std::uint32_t flags = 0;
  std::optional<SpriteRef> glyph_sprite;
  bool operator==(const TextItem&) const = default;
};

// One of the 24 pickup notices.
struct PickupNotice {
  std::optional<std::size_t> plate;
  std::optional<std::size_t> icon;
  std::uint64_t player = 0;
  std::int32_t state = 0;  // 0 free, 1 new, 2 rising, 3 holding, 4 sinking, -1 done
  std::int32_t item_class = 0;
  std::int32_t value = 0;
  std::int32_t hold = 0;
  bool operator==(const PickupNotice&) const = default;
};

inline constexpr std::size_t kPickupNotices = 24;

// A stage-meter piece of `tb_info`: a sprite name and its place.
struct TbInfo {
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  bool operator==(const TbInfo&) const = default;
};

// A panel, inventory, quest or shard piece: an optional sprite name and
// eight words (positions, a scale and offsets) kept as read.
struct HudPiece {
  std::optional<std::string> name;  // none: the record's name address is 0
  std::array<std::uint32_t, 8> words{};
  bool operator==(const HudPiece&) const = default;
};

// An entry of the shop's miscellany table: a name and three values.
struct ShopMisc {
  std::string name;
  std::array<std::int32_t, 3> values{};
  bool operator==(const ShopMisc&) const = default;
};

// The HUD tables of the console executable, named after their symbols, in
// the order they are read. A table indexed past its end reads as 0 or the
// empty name.
struct HudTables {
  std::vector<TbInfo> tb_info;
  std::array<std::uint32_t, 4> box_lx{};
  std::array<std::uint32_t, 4> box_cx{};
  std::vector<std::uint32_t> player_rgb;
  std::vector<std::uint32_t> player_inactive_rgb;
  std::vector<std::uint32_t> player_pal;
  std::vector<std::string> rune_color;
  std::vector<std::string> key_color;
  std::vector<std::string> player_desc_uc;
  std::vector<std::string> potionicon_tab;
  std::vector<std::string> font_desc;
  std::vector<std::uint32_t> font_space;
  std::vector<std::string> crystal_desc;      // "CrystalDesc"
  std::vector<std::string> garg_item_desc;    // "GargItemDesc"
  std::vector<std::uint32_t> max_crystals;    // "MAX_CRYSTALS"
  std::vector<std::uint32_t> max_garg_items;  // "MAX_GARG_ITEMS"
  std::vector<std::array<std::uint32_t, 7>> helptab;
  std::vector<std::string> border_names;
  std::vector<std::uint32_t> text_colors;
  std::vector<std::uint32_t> announcer_interval_tab;
  std::vector<std::uint32_t> sel_xpos;
  std::vector<std::array<std::uint32_t, 3>> sel_bg_pos;
  std::vector<std::string> player_color_uc;
  std::vector<HudPiece> panel_pieces;  // "Panel_Pieces"
  std::vector<HudPiece> i_pieces;      // "I_Pieces"
  std::vector<HudPiece> quest_pieces;  // "Quest_Pieces"
  std::vector<HudPiece> shard_pieces;  // "Shard_Pieces"
  std::vector<std::uint32_t> cos_table;
  std::vector<std::uint32_t> sin_table;
  std::uint32_t swirl_mult = 0;
  std::uint32_t swirl_rate = 0;  // "SWIRL_RATE"
  std::uint32_t ifont_font = 0;  // "IFONT_FONT"
  std::vector<std::uint32_t> shop_lx;
  std::vector<std::uint32_t> shop_rx;
  std::vector<std::uint32_t> shop_cx;
  std::uint32_t shop_topy = 0;
  std::uint32_t shop_boty = 0;
  std::uint32_t shop_dim_dy = 0;
  std::vector<std::string> pcol;
  std::vector<ShopMisc> shop_misctab;
  bool operator==(const HudTables&) const = default;
};

// The help message on show, its box and its countdowns.
struct MessageBox {
  std::uint8_t active = 0;          // help_shown: 1 while a message is shown
  std::optional<std::size_t> item;  // help_box: the box's slot
  std::int32_t display = 0;         // help_duration: frames the box stays up
  std::int32_t second = 0;          // help_interval: frames before a rate-limited message
  std::int32_t hide = 0;            // not 0: the HUD is hidden
  std::uint64_t player = 0;         // help_player: the target, 0 for everybody
  std::size_t interval_index = 0;   // help_interval_index, into announcer_interval_tab
  std::int32_t id = 0;              // help_id
  std::int32_t level = 0;           // help_level: the target's level when shown
  std::int32_t x = 0;               // help_x, help_y: the box centre
  std::int32_t y = 0;
  std::uint32_t colour = 0;  // help_colour, 0xRRGGBB
  bool operator==(const MessageBox&) const = default;
};

// Slot numbers of one player's 40 panel slots; a piece without a slot is none.
struct PanelRecord {
  std::array<std::optional<std::size_t>, 40> slots{};
  bool operator==(const PanelRecord&) const = default;
};

struct HudState {
  std::vector<std::optional<HudItem>> items;   // slot table; an empty slot is a freed one
  std::vector<HudItem> overlay;                // per-frame sprite list
  std::vector<TextItem> texts;                 // per-frame text list
  std::optional<std::size_t> transition_item;  // the backdrop's slot
  std::optional<HudTables> tables;             // absent: the HUD does nothing
  std::optional<std::vector<std::string>> names;
  std::vector<PickupNotice> notices;
  MessageBox message_box;

  std::vector<HudImage> images;
  std::vector<std::optional<HudFont>> fonts;
  // Looked up by string_view without a copy of the name.
  std::unordered_map<std::string, std::pair<std::uint16_t, std::uint16_t>, formats::SymbolNameHash,
                     std::equal_to<>>
      sprite_names;
  std::set<std::string> missing_sprites;
  std::optional<formats::TextRom> text;
  std::optional<formats::TextRom> text2;
  std::vector<std::int32_t> class_titles;  // per character, the text entry of its titles
  float text_depth = 0.0F;
  float text_spacing = 0.0F;
  SpriteRef button_x;
  SpriteRef button_tri;

  std::vector<PanelRecord> player_panels;
  SpriteRef key_icon;
  std::vector<SpriteRef> meter_sprites;   // per tb_info piece
  std::vector<SpriteRef> potion_sprites;  // per potionicon_tab name
  std::optional<std::size_t> it_marker;
  // The good wizard's current speech line and the word after it.
  std::array<std::int32_t, 2> speech_line{};
  // The transition record set_transition_screen installed, the slots of its
  // buttons and its texts.
  std::optional<TransitionScreen> transition;
  std::vector<std::size_t> transition_buttons;
  std::vector<TextItem> transition_texts;
  bool operator==(const HudState&) const = default;
};

// The front end's state within the Game; its fields come with the front-end
// module. Level setup fills the item byte and sets the level float from it
// (0.0 when the byte is set, else -1.0).
struct FrontEndBlock {
  std::uint8_t item_byte = 0;
  float item_level = 0.0F;
  bool operator==(const FrontEndBlock&) const = default;
};

// A saved character of the console game.
using ProfileRecord = FixedRecord<4212>;

// What the save store and the client show of a saved character.
struct ProfileSummary {
  std::string name;
  std::int32_t level = 0;
  std::int32_t gold = 0;
  std::uint16_t class_id = 0;
  std::uint16_t total_level = 0;
  std::uint8_t colour = 0;
  bool operator==(const ProfileSummary&) const = default;
};

namespace hud {

// Every HUD table of the executable, or the first error met.
std::expected<HudTables, SetupError> read_hud_tables(const formats::ElfFile& exe);

// The HUD state around the tables: every list empty, text depth 0.25. The
// empty state (the type's default) has no tables and text depth 0.0.
HudState new_hud(HudTables tables);

// Shows the persistent backdrop slot of the transition screen (made on the
// first call): 320 high at depth 64100, or raised over the whole screen at
// depth 100.
void transition_backdrop(HudState& hud, bool raised);

}  // namespace hud

namespace profile {

// Byte offsets of the profile record.
inline constexpr std::size_t kName = 0;  // 8 bytes
inline constexpr std::size_t kNameLength = 8;
inline constexpr std::size_t kClass = 8;         // u16, below 16 in a valid record
inline constexpr std::size_t kColour = 10;       // u8
inline constexpr std::size_t kSaveState = 11;    // u8: 255 fresh, 1 loaded, 0 level started
inline constexpr std::size_t kTotalLevel = 14;   // u16
inline constexpr std::size_t kClassBlocks = 16;  // 24 bytes per class; i32 experience first
inline constexpr std::size_t kClassBlockSize = 24;
inline constexpr std::size_t kProgress = 848;  // 180 bytes per class
inline constexpr std::size_t kProgressSize = 180;
inline constexpr std::size_t kProgressGold = 48;  // i32 within a progress record
inline constexpr std::size_t kOptions = 3952;     // four bytes: the player's control options
inline constexpr std::size_t kOptionTail = 3956;  // 256 bytes after the options
inline constexpr std::uint16_t kClasses = 16;

// Within a class block.
inline constexpr std::size_t kBlockExperience = 0;  // i32
inline constexpr std::size_t kBlockHealth = 4;      // f32; 0.0: the class was never played
inline constexpr std::size_t kBlockBonuses = 8;     // f32 x4: strength, armour, magic, speed

// Within a class progress record.
inline constexpr std::size_t kProgressPotions = 0;          // i16
inline constexpr std::size_t kProgressKeys = 2;             // i16
inline constexpr std::size_t kProgressFirstFlags = 4;       // u16, merged with OR
inline constexpr std::size_t kProgressFlags = 6;            // u16, merged with OR
inline constexpr std::size_t kProgressAfterInventory = 10;  // i16: the player's word after it
inline constexpr std::size_t kProgressInventory = 52;       // the player's 128 inventory bytes

// The summary of a saved character, or nothing when `bytes` is not a valid
// profile record (exactly 4,212 bytes with a class below 16).
std::optional<ProfileSummary> summarize(std::span<const std::uint8_t> bytes);

}  // namespace profile

}  // namespace zef::core
