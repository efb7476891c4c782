// The player panels' slots and status block.

#include "zef/core/game/hud/panels.hpp"

#include <cstdio>
#include <string>

#include "fields.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core::hud {

namespace {

namespace ps = panel_slot;
using detail::name_at;
using detail::word_at;

// Lays out four player panels as slots in hud.items and dresses them from the player records.
// build_panels creates the slots, hidden, and records their indexes in player_panels; player_panel
// later looks them up by role to change sprites, visibility and colour. What a panel shows follows
// from panel_state, which reduces the play state, join step and game mode to one number.
// install_assets runs the whole sequence, and its order matters because slots are built from
// sprite names that must already be registered.
constexpr float kPanelDepth = 64000.0F;
constexpr float kIconDepth = 63990.0F;
constexpr std::size_t kMeterPieceLimit = 7;
constexpr std::uint32_t kDimFlags = 0x4010;
constexpr std::uint32_t kShopMode = 0x4012;

// Negative values are shifted up by 2^24 and divided by 32, so -32 becomes 524287, far beyond
// kPanelDepth, while 100 stays 100.
float piece_depth(std::int32_t z) {
  if (z >= 0) return static_cast<float>(z);
  return (static_cast<float>(z) + 16777216.0F) * 0.03125F;
}

std::string two_digits(std::size_t n) {
  std::array<char, 8> buf{};
  std::snprintf(buf.data(), buf.size(), "%02zu", n);
  return buf.data();
}

// Appends one hidden panel slot at panel depth.
std::size_t add_panel_slot(HudState& hud, SpriteRef ref, std::int32_t x, std::int32_t y,
                           std::int32_t w, std::int32_t h) {
  const std::size_t slot = add_sprite(hud, ref, x, y, w, h);
  HudItem& item = *hud.items[slot];
  // Slots start hidden, so a piece appears only once some later step clears the flag.
  item.flags |= kHudItemHidden;
  item.depth = kPanelDepth;
  return slot;
}

SpriteRef named(HudState& hud, const std::string& name) {
  return find_sprite_or_note(hud, name);
}

// Appends one player's slots to hud.items and returns their indexes by role. Empty refs are
// placeholders whose art is chosen later; a height of -1 lets the item take its natural height
// when that happens.
PanelRecord build_one(HudState& hud, const HudTables& t, std::size_t p) {
  PanelRecord rec;
  const auto x = static_cast<std::int32_t>(t.box_lx[p]);
  const auto cx = static_cast<std::int32_t>(t.box_cx[p]);
  auto& s = rec.slots;
  s[ps::kBackground] = add_panel_slot(hud, {}, x, 304, 128, -1);
  s[ps::kPlate] = add_panel_slot(hud, {}, x, 320, 128, -1);
  s[ps::kFrame] = add_panel_slot(hud, {}, x, 320, 128, -1);
  s[27] = add_panel_slot(hud, {}, x, 344, 148, -1);
  s[ps::kCoin] = add_panel_slot(hud, {}, x + 8, 328, 20, 20);
  s[ps::kHeart] = add_panel_slot(hud, {}, x, 328, 20, 20);
  for (std::size_t k = 0; k < ps::kRunePieces; ++k) {
    const std::string name =
        "SM_RUNE_" + name_at(t.rune_color, k / 3) + "_" + two_digits(k % 3 + 1);
    // Pieces come in groups of three per colour, 8 pixels apart with one extra pixel between
    // groups. For k = 4 the colour index is 1, the name ends in "_02" and the piece sits at x +
    // 48.
    const auto rx = static_cast<std::int32_t>(x + 15 + 8 * k + k / 3);
    s[ps::kFirstRune + k] = add_panel_slot(hud, named(hud, name), rx, 306, -1, -1);
  }
  for (std::size_t k = 0; k < ps::kKeyIcons; ++k) {
    const std::string name = "SM_KEY_" + name_at(t.key_color, k);
    const auto kx = static_cast<std::int32_t>(x + 12 * (k + 1));
    s[ps::kFirstKey + k] = add_panel_slot(hud, named(hud, name), kx, 300, -1, -1);
  }
  for (std::size_t j = 0; j < 4; ++j) {
    s[20 + j] = add_panel_slot(hud, {}, x + 26, static_cast<std::int32_t>(322 + 3 * j), -1, -1);
  }
  const std::size_t pieces = std::min(t.tb_info.size(), kMeterPieceLimit);
  // The list is sized for the whole table, although only the first kMeterPieceLimit entries are
  // filled below.
  if (hud.meter_sprites.size() < t.tb_info.size()) hud.meter_sprites.resize(t.tb_info.size());
  for (std::size_t i = 0; i < pieces; ++i) {
    const TbInfo& e = t.tb_info[i];
    const SpriteRef ref = named(hud, e.name);
    // Table positions are for player 0; later panels are shifted 128 pixels each, so player 2 gets
    // e.x + 256.
    const auto px = static_cast<std::int32_t>(e.x + 128 * static_cast<std::int32_t>(p));
    const std::size_t slot = add_panel_slot(hud, ref, px, e.y, -1, -1);
    hud.items[slot]->depth = piece_depth(e.z);
    s[ps::kFirstMeter + i] = slot;
    hud.meter_sprites[i] = ref;
  }
  s[ps::kLevelMarker] = add_panel_slot(hud, named(hud, "BTMBK_LEVL"), cx - 14, -323, -1, -1);
  s[ps::kRune13] = add_panel_slot(hud, named(hud, "RUNE13"), x + 8, 340, 16, 16);
  s[ps::kQuest] = add_panel_slot(hud, {}, x + 104, 338, 16, 16);
  return rec;
}

// The lookup runs even when the slot is empty, so a missing name is still noted. If the name is
// not found, set_item_sprite keeps the art the item already had.
void set_sprite(HudState& hud, std::optional<std::size_t> slot, const std::string& name) {
  const SpriteRef ref = find_sprite_or_note(hud, name);
  if (slot) set_item_sprite(hud, *slot, ref, 0);
}

void place(HudState& hud, std::optional<std::size_t> slot, float x, float y, float depth) {
  if (HudItem* item = slot_item(hud, slot)) {
    item->x = x;
    item->y = y;
    item->depth = depth;
  }
}

}  // namespace

// Rebuilds the panels from nothing and does nothing without tables. The sprite sheets have to be
// installed first, because names are resolved to refs here.
void build_panels(Game& game) {
  HudState& hud = game.hud;
  if (!hud.tables) return;
  const HudTables& t = *hud.tables;
  hud.it_marker.reset();
  // Clearing the items makes earlier slot indexes stale, so the panel records are thrown away with
  // them.
  hud.items.clear();
  hud.player_panels.clear();
  for (std::size_t p = 0; p < 4; ++p) {
    // Pushed in player order, so the position in player_panels is the player number.
    hud.player_panels.push_back(build_one(hud, t, p));
    game.players[p].set_i32(field::kFlashState, 0);
  }
  hud.key_icon = find_sprite_or_note(hud, "KEY_ICON");
  hud.potion_sprites.clear();
  for (const std::string& name : t.potionicon_tab) {
    hud.potion_sprites.push_back(find_sprite_or_note(hud, name));
  }
}

// Play states outside the listed ones, and join steps outside 1 to 4 and 10 to 14, give 0, for
// which player_panel hides the coin and heart.
std::int32_t panel_state(const Game& game, std::size_t player) {
  ZEF_ASSERT(player < 4, "panel_state of a player above 3");
  const PlayerRecord& p = game.players[player];
  switch (p.i32_at(field::kPlayState)) {
    case 1:
    case 4:
    case 5:
      return game.globals.game_mode == kShopMode ? 5 : 1;
    case 2: {
      const std::int32_t step = p.i32_at(field::kJoinStep);
      if (step == 1 || step == 2 || (step >= 10 && step <= 14)) return 1;
      if (step == 3) return 3;
      return step == 4 ? 6 : 0;
    }
    case 3:
      return 2;
    case 11:
      return 10;
    default:
      return 0;
  }
}

// Sets a common look first and then adjusts it by state, so a repeated call also undoes the hiding
// of the coin and heart from an earlier state.
void player_panel(Game& game, std::size_t player) {
  HudState& hud = game.hud;
  if (!hud.tables || player >= hud.player_panels.size()) return;
  const HudTables& t = *hud.tables;
  const auto& s = hud.player_panels[player].slots;
  PlayerRecord& p = game.players[player];
  const Globals& g = game.globals;
  const std::int32_t state = panel_state(game, player);
  p.set_i32(field::kPanelState, state);
  const auto x = static_cast<float>(t.box_lx[player]);

  set_sprite(hud, s[ps::kBackground], "S3");
  set_hidden(hud, s[ps::kBackground], false);
  set_sprite(hud, s[ps::kPlate], "S4");
  set_hidden(hud, s[ps::kPlate], false);
  if (HudItem* plate = slot_item(hud, s[ps::kPlate])) {
    const auto& colours = p.i32_at(field::kPlayState) != 0 ? t.player_rgb : t.player_inactive_rgb;
    const HudColour c = console_colour(word_at(colours, p.u32_at(field::kColour)));
    plate->flags &= ~kHudFourCorners;
    // Copies three channels only; the item's alpha stays as it was.
    std::copy_n(c.begin(), 3, plate->colours[0].begin());
  }
  set_sprite(hud, s[ps::kFrame], "S4_FRAME");
  set_hidden(hud, s[ps::kFrame], false);
  set_sprite(hud, s[ps::kCoin], "coin");
  set_hidden(hud, s[ps::kCoin], false);
  // Moves the coin from its build position to the status row and from panel depth to icon depth.
  place(hud, s[ps::kCoin], x + 6.0F, 357.0F, kIconDepth);
  set_sprite(hud, s[ps::kHeart], "heart");
  set_hidden(hud, s[ps::kHeart], false);
  place(hud, s[ps::kHeart], x + 61.0F, 357.0F, kIconDepth);

  switch (state) {
    case 0:
    case 3:
      set_hidden(hud, s[ps::kCoin], true);
      set_hidden(hud, s[ps::kHeart], true);
      break;
    case 1:
    case 2:
    case 5:
    case 6: {
      // Replaces the plain sprite set above, which stays in place if this name is not registered.
      set_sprite(hud, s[ps::kBackground], "BK_RUNE_STONE_02");
      const std::uint32_t ch = p.u32_at(state == 6 ? field::kCharacter2 : field::kCharacter);
      set_sprite(hud, s[ps::kPlate], "S4_" + name_at(t.player_desc_uc, ch));
      if ((g.game_mode & 0x8000) == 0) {
        show_rune_pieces(hud, hud.player_panels[player], p.u16_at(field::kRuneBits));
      }
      // One bit per player: with active_players = 5, players 0 and 2 get the marker.
      if (((static_cast<std::uint32_t>(g.active_players) >> player) & 1) != 0) {
        set_hidden(hud, s[ps::kLevelMarker], false);
      }
      // Assigns the art only; the slot's hidden flag is left alone.
      set_sprite(hud, s[ps::kQuest], "QUEST_ICON");
      break;
    }
    default:
      break;
  }
  const bool dim = g.game_mode == 0x400B || g.game_mode == kShopMode;
  for (const std::size_t role : {ps::kBackground, ps::kFrame}) {
    if (HudItem* item = slot_item(hud, s[role])) {
      // Both bits of the mask are set or cleared together, so leaving these modes restores the two
      // items.
      item->flags = dim ? item->flags | kDimFlags : item->flags & ~kDimFlags;
    }
  }
}

// Bit k controls piece k. Pieces with a clear bit are hidden explicitly, so the call works from
// any earlier state: bits = 9 shows pieces 0 and 3 alone.
void show_rune_pieces(HudState& hud, const PanelRecord& panel, std::uint16_t bits) {
  for (std::size_t k = 0; k < ps::kRunePieces; ++k) {
    set_hidden(hud, panel.slots[ps::kFirstRune + k], ((bits >> k) & 1) == 0);
  }
}

// Covers hidden slots too, and gives the first colour the neutral alpha 0x80 that make_quad uses.
void restore_panels(Game& game) {
  HudState& hud = game.hud;
  for (const PanelRecord& rec : hud.player_panels) {
    for (const std::optional<std::size_t>& slot : rec.slots) {
      if (HudItem* item = slot_item(hud, slot)) {
        item->flags &= ~kHudFourCorners;
        item->colours[0][3] = 0x80;
      }
    }
  }
}

void install_front_assets(Game& game, std::vector<HudImage> images,
                          std::vector<formats::FntFont> fonts,
                          std::optional<formats::TextRom> text) {
  HudState& hud = game.hud;
  // Emptied before the new art goes in, so the set describes lookups made against the new sheets.
  hud.missing_sprites.clear();
  hud.text = std::move(text);
  install_sprite_sheets(hud, std::move(images), std::move(fonts));
}

void install_assets(Game& game, std::vector<HudImage> images, std::vector<formats::FntFont> fonts,
                    std::optional<formats::TextRom> text) {
  install_front_assets(game, std::move(images), std::move(fonts), std::move(text));
  // Must follow the sheet installation and precede player_panel, which returns early while
  // player_panels is empty.
  build_panels(game);
  for (std::size_t p = 0; p < 4; ++p) player_panel(game, p);
  restore_panels(game);
}

}  // namespace zef::core::hud
