// Panel contents, the pick-up counter, the stage meter and the "IT" marker.

#include "zef/core/game/hud/contents.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "fields.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/hud/panels.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::hud {

namespace {

namespace ps = panel_slot;
using detail::name_at;
using detail::word_at;

constexpr std::uint32_t kPlayMode = 0x4010;
// Bits of the player's refresh word. Once one is set, the matching step is skipped for that player
// until the bit is cleared.
constexpr std::uint16_t kContentsDone = 0x1;
constexpr std::uint16_t kKeysDone = 0x2;
constexpr float kContentsDepth = 63990.0F;
constexpr float kPanelDepth = 64000.0F;
constexpr std::int32_t kMaxCoins = 99999;
constexpr float kMaxHealth = 9999.0F;
constexpr HudColour kPlain{0x80, 0x80, 0x80, 0x80};
constexpr std::int32_t kCounterFont = 1;
constexpr std::int32_t kNumberFont = 4;
constexpr std::int32_t kNameFont = 7;

// The mask is shifted as unsigned so the sign bit is not smeared. The bit must be below 32, which
// callers ensure before they ask.
bool has_bit(std::int32_t mask, std::size_t bit) {
  return ((static_cast<std::uint32_t>(mask) >> bit) & 1) != 0;
}

// The player's text colour.
std::uint32_t text_colour(const HudTables& t, const PlayerRecord& p) {
  const std::uint64_t i = p.u32_at(field::kColour);
  // A colour index outside the palette falls back to white.
  return i < t.player_pal.size() ? t.player_pal[i] : 0xFFFFFF;
}

// The name bytes up to the first zero.
std::string name_of(const PlayerRecord& p) {
  std::string name;
  // The name field holds at most 32 bytes and may fill them all, so the loop does not rely on a
  // closing zero.
  for (std::size_t i = 0; i < 32; ++i) {
    const std::uint8_t b = p.u8_at(field::kName + i);
    if (b == 0) break;
    name += static_cast<char>(b);
  }
  return name;
}

// A number ending at x, in font 4 at scale 1.
void push_right_aligned(HudState& hud, std::int32_t right, std::int32_t y, std::uint32_t colour,
                        std::int32_t value) {
  const std::string text = std::to_string(value);
  // Measured with the same font and scale as the text pushed below; if they differed, the right
  // edge would drift. A number 30 wide ending at 100 starts at 70.
  const std::int32_t width = text_width(hud.fonts, kNumberFont, 1.0F, text);
  push_text(hud, 1.0F, right - width, y, kNumberFont, colour, text);
}

// A per-frame sprite item.
void overlay_item(HudState& hud, SpriteRef ref, std::int32_t x, std::int32_t y, std::int32_t w,
                  std::int32_t h, float depth) {
  HudItem item = make_quad(hud, ref, x, y, w, h);
  item.depth = depth;
  hud.overlay.push_back(item);
}

// Shows "have/maximum" with an icon while the player's counter time lasts. The code selects the
// source: below 256 crystals, 256 to 511 the garg items, 512 to 527 a player's coin, and anything
// higher the summary icon. The last two use the level coin counts.
void pickup_counter(Game& game, std::size_t player) {
  HudState& hud = game.hud;
  const HudTables& t = *hud.tables;
  PlayerRecord& p = game.players[player];
  const float left = p.f32_at(field::kCounterTime);
  // Written as a negated comparison so that a NaN time also ends the counter.
  if (!(left > 0.0F)) return;
  // If the subtraction fails, the old time is kept and the counter is still drawn.
  if (const ps2fpu::Result next = ps2fpu::add(left, -game.globals.spf)) {
    p.set_f32(field::kCounterTime, *next);
  }
  const std::int32_t code = p.i32_at(field::kCounterCode);
  // The 64-bit product cannot wrap, even for a huge character word.
  const std::uint64_t block = std::uint64_t{p.u32_at(field::kCharacter)} * field::kCharacterStride;
  std::int32_t m = game.globals.max_level_coins;
  std::int32_t n = p.i32_at(field::kCounterCoins);
  std::string icon = "16_SUM";
  if (code < 256) {
    // Negative codes are treated as crystal kind 0.
    const auto i = static_cast<std::uint64_t>(std::max(code, 0));
    m = static_cast<std::int32_t>(word_at(t.max_crystals, i));
    // The stored 16 bits are read as signed, so 0xFFFF becomes -1 and the maximum is shown
    // instead: with a maximum of 20 the text reads 20/20.
    n = static_cast<std::int16_t>(detail::u16_in_record(p, field::kCrystalCounts + block + 2 * i));
    if (n < 0) n = m;
    icon = "SM_CRYSTAL_" + name_at(t.crystal_desc, i);
  } else if (code < 512) {
    const auto j = static_cast<std::uint64_t>(code - 256);
    m = static_cast<std::int32_t>(word_at(t.max_garg_items, j));
    n = static_cast<std::int16_t>(detail::u16_in_record(p, field::kGargCounts + block + 2 * j));
    icon = "SM_" + name_at(t.garg_item_desc, j);
  } else if (code < 528) {
    icon = "16_" + name_at(t.player_desc_uc, static_cast<std::uint64_t>(code - 512)) + "COIN";
  }
  if (n < 0) n = m;
  const auto x = static_cast<std::int32_t>(t.box_lx[player]);
  // Sprite names are cut to 14 characters before the lookup; "SM_CRYSTAL_" takes 11 of them,
  // leaving three for the crystal's name.
  const SpriteRef ref = find_sprite_or_note(hud, icon.substr(0, 14));
  overlay_item(hud, ref, x + 28, 288, 16, 16, 1.0F);
  std::optional<TextItem> text =
      make_text(hud.fonts, 1.5F, 1.5F, x + 48, 292, kCounterFont, kPlain, hud.text_depth, 0,
                std::to_string(n) + "/" + std::to_string(m));
  if (text) hud.texts.push_back(std::move(*text));
}

// Recolours an item through its first colour entry, clearing the four-corner flag and leaving
// alpha as it was. An empty slot is ignored.
void set_colour(HudState& hud, std::optional<std::size_t> slot, std::uint8_t r, std::uint8_t g,
                std::uint8_t b) {
  if (HudItem* item = slot_item(hud, slot)) {
    item->flags &= ~kHudFourCorners;
    item->colours[0][0] = r;
    item->colours[0][1] = g;
    item->colours[0][2] = b;
  }
}

void place_piece(HudState& hud, std::optional<std::size_t> slot, const TbInfo& e, std::int32_t x) {
  if (HudItem* item = slot_item(hud, slot)) {
    item->x = static_cast<float>(x);
    item->y = static_cast<float>(e.y);
    // A negative z in the table means that the item keeps its present depth.
    if (e.z >= 0) item->depth = static_cast<float>(e.z);
  }
}

// Splits the meter into three stages: a fill of 0.2 is stage 1, 0.7 is stage 2, and from 0.99 it
// is stage 3.
std::int32_t meter_stage(float f) {
  if (f < 0.4F) return 1;
  return f < 0.99F ? 2 : 3;
}

// Moves the meter towards its target, starts a flash when the stage changes, and then draws
// according to the flash state: 0 is the plain bar, 1 a short animation, 2 the pulsing glow of a
// full meter. State and timer live in the player record and carry over between calls.
void stage_meter(Game& game, std::size_t player) {
  HudState& hud = game.hud;
  const HudTables& t = *hud.tables;
  if (t.tb_info.size() < 2) return;
  const auto& s = hud.player_panels[player].slots;
  PlayerRecord& p = game.players[player];
  const auto vb = static_cast<float>(game.globals.vb_elapsed);
  // Everything is hidden first, so each branch below only has to reveal the pieces it uses.
  for (std::size_t i = 0; i < ps::kMeterPieces; ++i) set_hidden(hud, s[ps::kFirstMeter + i], true);
  float value = p.f32_at(field::kMeterValue);
  // The stage is taken before the value moves, so that a crossing can be detected afterwards.
  // Going from 38 to 41 changes stage 1 into 2 and starts flash 1.
  const std::int32_t before = meter_stage(value * 0.01F);
  float target = p.f32_at(field::kMeterTarget);
  if (target > 100.0F) {
    target = 100.0F;
    p.set_f32(field::kMeterTarget, target);
  }
  // A NaN value would fail both comparisons below and never move, so it jumps straight to the
  // target.
  if (std::isnan(value)) {
    value = target;
  } else if (value < target) {
    // The meter rises by the elapsed count and falls twice as fast; the clamp stops it from
    // overshooting the target.
    value = std::min(value + vb, target);
  } else if (value > target) {
    value = std::max(value - 2.0F * vb, target);
  }
  p.set_f32(field::kMeterValue, value);
  const float f = value * 0.01F;
  const std::int32_t stage = meter_stage(f);
  // The bar fills afresh in each stage: a value of 20 is half of stage 1 and 70 is half of stage
  // 2. Stage 3 stays full.
  float fraction = 1.0F;
  if (stage == 1) fraction = f / 0.4F;
  if (stage == 2) fraction = (f - 0.4F) / 0.6F;
  std::int32_t flash = p.i32_at(field::kFlashState);
  // Falling out of stage 3 also comes through here, and this is what replaces the glow of flash 2.
  if (stage != before && stage < 3) {
    flash = 1;
    // A full meter with no flash running starts the glow as well, so stage 3 does not stay on the
    // plain bar.
    p.set_i32(field::kFlashTimer, 0);
  } else if (stage == 3 && (before != 3 || flash == 0)) {
    flash = 2;
    p.set_i32(field::kFlashTimer, 0);
  }
  for (std::size_t i = 0; i < 3; ++i) set_hidden(hud, s[ps::kFirstMeter + i], false);
  const std::optional<std::size_t> bar = s[ps::kFirstMeter];
  const std::optional<std::size_t> frame = s[ps::kFirstMeter + 1];
  const std::int32_t timer = p.i32_at(field::kFlashTimer);
  const auto px = static_cast<std::int32_t>(128 * player);
  if (flash == 0) {
    // Brightness runs from 128 when empty to 255 when full, which the halving below turns into a
    // colour level of 65 to 128.
    const auto v = static_cast<std::uint32_t>(
        std::max(saturating_cast<std::int64_t>(fraction * 127.0F + 128.0F), std::int64_t{0}));
    std::int32_t width = 0;
    if (const HudItem* item = slot_item(hud, bar)) {
      width = static_cast<std::int32_t>(natural_size(hud, item->sprite, kHudNoDoubleSize).first);
    }
    const std::int32_t w = saturating_cast<std::int32_t>(fraction * static_cast<float>(width));
    // The bar grows from its centre and is always an even width of at least 2. With a natural
    // width of 64 and a fraction of 0.5, h is 16, so it starts 16 to the right of its base and is
    // 32 wide.
    const std::int32_t h = std::max(w / 2, 1);
    place_piece(hud, bar, t.tb_info[0], t.tb_info[0].x + px + width / 2 - h);
    if (bar) set_item_size(hud, *bar, 2 * h, 0);
    place_piece(hud, frame, t.tb_info[1], t.tb_info[1].x + px);
    const auto r = static_cast<std::uint8_t>((v & 0xFF) / 2 + 1);
    // In stage 1 green equals red; above it only red is raised.
    set_colour(hud, bar, r, f < 0.4F ? r : 1, 1);
    if (f < 0.4F) {
      set_colour(hud, frame, 1, 1, 1);
    } else {
      set_colour(hud, frame, 128, 128, 1);
    }
  } else if (flash == 2) {
    // One pulse takes 120 units, up and then down. Timer 30 gives d = 128 and alpha 65; timer 90
    // gives 384, folded back to 127, and alpha 64. At 120, d is 512 and the timer starts over,
    // with the glow hidden for that call.
    std::int32_t d = static_cast<std::int32_t>((std::int64_t{timer} * 512) / 120);
    if (d >= 256 && d <= 511) d = 511 - d;
    if (d < 256) {
      const std::optional<std::size_t> glow = s[ps::kFirstMeter + 3];
      set_hidden(hud, glow, false);
      if (HudItem* item = slot_item(hud, glow)) {
        item->flags &= ~kHudFourCorners;
        item->colours[0][3] = static_cast<std::uint8_t>(128 - (255 - d) / 2);
      }
    } else {
      p.set_i32(field::kFlashTimer, 0);
    }
    set_colour(hud, bar, 128, 1, 1);
    set_colour(hud, frame, 128, 1, 1);
  } else if (flash == 1) {
    const std::int32_t q = timer / 4;
    // Plays frames 0 to 4 and then 4 back to 0, each for 4 units: timer 24 gives q = 6 and frame
    // 3. From timer 40 on, m is at least 10 and the flash ends.
    const std::int32_t m = q >= 5 && q <= 9 ? 9 - q : q;
    if (m < 5) {
      const std::optional<std::size_t> piece = s[ps::kFirstMeter + 6];
      set_hidden(hud, piece, false);
      const SpriteRef ref = hud.meter_sprites.size() > 6 ? hud.meter_sprites[6] : SpriteRef{};
      if (piece) set_item_sprite(hud, *piece, ref, m);
    } else {
      flash = 0;
    }
  }
  p.set_i32(field::kFlashState, flash);
  // The timer is read again from the record because the branches above may have reset it.
  p.set_i32(field::kFlashTimer,
            wrapping_add(p.i32_at(field::kFlashTimer), game.globals.vb_elapsed));
}

// Shows the key icons and rune pieces while the shared rune display timer runs, and hides the key
// icons of all panels once it is spent. The timer is counted down once per call, not once per
// player.
void key_icons(Game& game) {
  HudState& hud = game.hud;
  Globals& g = game.globals;
  if (g.rune_disp_timer < 1) {
    for (const PanelRecord& rec : hud.player_panels) {
      for (std::size_t k = 0; k < ps::kKeyIcons; ++k)
        set_hidden(hud, rec.slots[ps::kFirstKey + k], true);
    }
    return;
  }
  g.rune_disp_timer = std::max(0, g.rune_disp_timer - g.vb_elapsed);
  for (std::size_t i = 0; i < hud.player_panels.size(); ++i) {
    ZEF_ASSERT(i < 4, "a fifth panel record");
    PlayerRecord& p = game.players[i];
    const std::uint16_t refresh = p.u16_at(field::kRefresh);
    if ((refresh & kKeysDone) != 0) continue;
    p.set_u16(field::kRefresh, refresh | kKeysDone);
    const auto& s = hud.player_panels[i].slots;
    const std::int32_t state = p.i32_at(field::kPlayState);
    // In any other play state the key bits count as zero, so all icons of that panel are hidden.
    const bool carrying = state == 1 || state == 2 || state == 4 || state == 5;
    const std::uint64_t block =
        std::uint64_t{p.u32_at(field::kCharacter)} * field::kCharacterStride;
    const std::uint16_t keys = carrying ? detail::u16_in_record(p, field::kKeyBits + block) : 0;
    for (std::size_t k = 0; k < ps::kKeyIcons; ++k) {
      set_hidden(hud, s[ps::kFirstKey + k], ((keys >> k) & 1) == 0);
    }
    if ((g.game_mode & 0x8000) == 0 && (state == 1 || state == 5)) {
      show_rune_pieces(hud, hud.player_panels[i], p.u16_at(field::kRuneBits));
    }
  }
}

void it_marker(Game& game) {
  HudState& hud = game.hud;
  const Globals& g = game.globals;
  // The marker is freed and built anew on every call, so no old marker remains when the holder
  // changes or becomes inactive.
  free_slot(hud, hud.it_marker);
  hud.it_marker.reset();
  // The range test must come before has_bit, whose shift is only valid for bits 0 to 31.
  if (g.it < 0 || g.it > 31 || !has_bit(g.active_players, static_cast<std::size_t>(g.it))) return;
  // Masking with 3 keeps the index within the four panel boxes.
  const auto x = static_cast<std::int32_t>(hud.tables->box_lx[static_cast<std::size_t>(g.it & 3)]);
  const std::size_t slot = add_sprite(hud, find_sprite_or_note(hud, "IT"), x + 34, -349, -1, -1);
  set_item_size(hud, slot, 32, 32);
  hud.items[slot]->depth = kPanelDepth;
  hud.it_marker = slot;
}

}  // namespace

// Draws one player's coins, health, name, level, keys, potions and meter. The HUD tables and the
// player's panel must exist, which update_panels checks first. The text depth is changed for the
// duration, so every way out has to restore it.
void panel_contents(Game& game, std::size_t player) {
  ZEF_ASSERT(player < 4, "panel contents of a player above 3");
  HudState& hud = game.hud;
  const HudTables& t = *hud.tables;
  const Globals& g = game.globals;
  PlayerRecord& p = game.players[player];
  const auto& s = hud.player_panels[player].slots;
  const float saved_depth = hud.text_depth;
  hud.text_depth = kContentsDepth;
  const auto x = static_cast<std::int32_t>(t.box_lx[player]);
  const auto cx = static_cast<std::int32_t>(t.box_cx[player]);
  const std::uint32_t colour = text_colour(t, p);
  const std::int32_t play = p.i32_at(field::kPlayState);
  const std::uint32_t mode = g.game_mode;

  bool named = true;
  // In these states the panel itself is drawn again before its contents; state 11 also puts "IN
  // TOWER" in place of the name.
  if ((play == 11 || play == 5) && mode != 0x400D && mode != 0x4013 && mode != 0x4017) {
    player_panel(game, player);
    if (play == 11) {
      push_text(hud, 1.2F, -cx, 340, kCounterFont, colour, "IN TOWER");
      named = false;
    }
  }
  const std::int32_t coins = std::min(p.i32_at(field::kCoins), kMaxCoins);
  // The cap is written back to the record, not just displayed: 120000 coins become 99999 for good.
  // Health is treated the same way below.
  p.set_i32(field::kCoins, coins);
  push_right_aligned(hud, x + 60, 359, colour, coins);
  set_hidden(hud, s[ps::kCoin], false);
  const float health = std::min(p.f32_at(field::kHealth), kMaxHealth);
  p.set_f32(field::kHealth, health);
  push_right_aligned(hud, x + 116, 359, colour, saturating_cast<std::int32_t>(health));
  set_hidden(hud, s[ps::kHeart], false);

  const std::int32_t state = p.i32_at(field::kPanelState);
  if (named && (state == 1 || state == 2 || state == 5 || state == 6)) {
    push_text(hud, 0.667F, -cx, 339, kNameFont, colour, name_of(p));
  }
  if (state == 1 || state == 2 || state == 5) {
    std::optional<TextItem> level =
        make_text(hud.fonts, 1.0F, 1.0F, -cx, 326, kCounterFont, kPlain, hud.text_depth, 0,
                  "LV " + std::to_string(p.i32_at(field::kLevel)));
    if (level) hud.texts.push_back(std::move(*level));
  }
  if (play != 2 && state != 0) {
    const std::int32_t keys = p.i32_at(field::kKeys);
    if (keys > 0) {
      overlay_item(hud, hud.key_icon, x + 8, 323, -1, -1, kPanelDepth);
      push_text(hud, 0.8F, x + 26, 327, kNumberFont, colour, std::to_string(keys));
    }
    const std::int32_t potions = p.i32_at(field::kPotions);
    // The icon shows the last potion held: with 3 potions the third kind word is read, 8 bytes
    // into the list. The index stops at 31 however many there are.
    if (potions > 0) {
      const std::size_t at =
          field::kPotionKinds + 4 * static_cast<std::size_t>(std::min(potions - 1, 31));
      // A kind word that would lie past the record's end reads as -1, which selects an empty
      // sprite below.
      const std::int32_t kind = at + 4 <= p.size() ? p.i32_at(at) : -1;
      const bool known = kind >= 0 && static_cast<std::size_t>(kind) < hud.potion_sprites.size();
      const SpriteRef ref =
          known ? hud.potion_sprites[static_cast<std::size_t>(kind)] : SpriteRef{};
      overlay_item(hud, ref, x + 102, 323, -1, -1, kPanelDepth);
      push_text(hud, 0.8F, x + 92, 327, kNumberFont, colour, std::to_string(potions));
    }
  }
  // Without health the meter is hidden and the rest is skipped, leaving the quest and rune icons
  // as they were.
  if (health <= 0.0F) {
    for (std::size_t i = 0; i < ps::kMeterPieces; ++i)
      set_hidden(hud, s[ps::kFirstMeter + i], true);
    hud.text_depth = saved_depth;
    return;
  }
  const bool quest = mode == kPlayMode && p.i32_at(field::kQuestItem) != 0 && g.cur_world != 13;
  set_hidden(hud, s[ps::kQuest], !quest);
  // Mask 0x1000 is bit 12, the thirteenth rune when counting from one.
  const bool rune13 =
      (mode == 0x400F || mode == kPlayMode) && (p.u16_at(field::kRuneBits) & 0x1000) != 0;
  set_hidden(hud, s[ps::kRune13], !rune13);
  if (mode == kPlayMode) stage_meter(game, player);
  hud.text_depth = saved_depth;
}

// Refreshes each active player's panel at most once per setting of its refresh bit, then updates
// the key icons and the "IT" marker.
void update_panels(Game& game) {
  HudState& hud = game.hud;
  // The helpers dereference the tables and index the panels without checks of their own, so this
  // guard has to stay ahead of them.
  if (!hud.tables || hud.player_panels.size() < 4) return;
  const Globals& g = game.globals;
  for (std::size_t p = 0; p < 4; ++p) {
    if (!has_bit(g.active_players, p)) continue;
    PlayerRecord& rec = game.players[p];
    const std::uint16_t refresh = rec.u16_at(field::kRefresh);
    if ((refresh & kContentsDone) != 0) continue;
    // The bit is set before the state is examined, so a player in state 0 or 3 counts as done
    // although nothing is drawn.
    rec.set_u16(field::kRefresh, refresh | kContentsDone);
    switch (rec.i32_at(field::kPanelState)) {
      case 0:
      case 3:
        break;
      case 6:
      case 10:
        panel_contents(game, p);
        break;
      default:
        panel_contents(game, p);
        // The counter gives way while the runes are on display. The timer is only reduced later,
        // in key_icons, so all players are tested against the same value.
        if (g.rune_disp_timer < 1 && g.game_mode == kPlayMode) pickup_counter(game, p);
        break;
    }
  }
  key_icons(game);
  it_marker(game);
}

// Adapts the update to the signature of a step; the number is ignored and no error is ever
// reported.
StepError update_panels(Game& game, std::int32_t) {
  update_panels(game);
  return std::nullopt;
}

}  // namespace zef::core::hud
