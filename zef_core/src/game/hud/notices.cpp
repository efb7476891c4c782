// Health meters and pick-up notices.

#include "zef/core/game/hud/notices.hpp"

#include <string>

#include "zef/base/numeric.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core::hud {

namespace {

// Builds the health meter quads from the critter state and drives the pick-up notices through
// their life cycle. build_meters keeps nothing between calls: it returns a fresh list of quads and
// leaves the HUD's slots alone. The notices do persist: each owns a plate slot and an icon slot in
// hud.items and steps through states 1, 2, 3, 4 and -1 back to 0, at a pace set by vb_elapsed.
// Their height is stored in the plate item itself, so a moving state reads it back from there.
constexpr std::size_t kBossShade = 2892;  // i16 of the boss critter's record
constexpr float kSegment = 256.0F;
constexpr std::int32_t kTowerWorldCoins = 12;
constexpr float kPlateDepth = 63980.0F;
constexpr float kIconDepth = 63979.0F;
constexpr std::int32_t kRiseFrom = 384;
constexpr std::int32_t kRiseTo = 304;
constexpr std::int32_t kSinkTo = 400;
constexpr std::int32_t kHoldFrames = 90;

// The instance number counts from 1, so 0 gives slot -1 and, like an empty slot or a record too
// short for the two-byte read, falls back to white.
std::uint32_t background_tint(const Game& game) {
  const std::int32_t slot = game.extra.boss_crit_inst - 1;
  const auto& table = game.critters.table;
  if (slot < 0 || static_cast<std::size_t>(slot) >= table.size()) return 0xFFFFFF;
  const std::optional<CritterInstance>& boss = table[static_cast<std::size_t>(slot)];
  if (!boss || boss->record.size() < kBossShade + 2) return 0xFFFFFF;
  return boss->record.i16_at(kBossShade) > 0 ? 0x8080FF : 0xFFFFFF;
}

// Uses the lookup that does not note missing names, so absent meter art leaves no entry in
// missing_sprites and starts as a zero-sized quad.
HudItem meter_quad(const HudState& hud, const std::string& name, std::int32_t x) {
  HudItem item = make_quad(hud, find_sprite(hud, name), x, 0, -1, -1);
  item.flags = kHudNaturalWidth | kHudNaturalHeight;
  return item;
}

// The foreground's width in pixels, or none for the sprite's own width.
std::optional<std::int32_t> foreground_width(const HealthMeter& m, std::int32_t n, float f) {
  // With two segments each one covers half the health, so d runs from 0 to 2. For f = 0.25 and a
  // left margin of 16, segment 1 is 240 * 0.5 + 16 = 136 pixels wide and segment 2 is 0.
  const float d = 2.0F * f;
  if (m.segments == 2 && n == 1) {
    if (d >= 1.0F) return std::nullopt;
    return saturating_cast<std::int32_t>(d * static_cast<float>(256 - m.left_margin) +
                                         static_cast<float>(m.left_margin));
  }
  if (m.segments == 2) {
    // The negated test sends a NaN to zero as well as an empty half.
    const float over = d - 1.0F;
    if (!(over > 0.0F)) return 0;
    return saturating_cast<std::int32_t>(static_cast<float>(256 - m.right_margin) * over);
  }
  if (!(f > 0.0F)) return 0;
  return saturating_cast<std::int32_t>(static_cast<float>(256 - m.left_margin - m.right_margin) *
                                       f);
}

// Picks the sprite by class and then by value: for class 3, 100 gives MEAT, 0 to 99 FRUIT, -1 to
// -99 BADFRUIT and -100 BADMEAT. An empty result tells pickup_notices to drop the notice.
std::string notice_icon(const PickupNotice& n, std::int32_t world) {
  switch (n.item_class) {
    case 1:
      if (world == kTowerWorldCoins) return "COINHUD";
      return n.value < 11 ? "JUNK" : "GOLD";
    case 2:
      return n.value < 2 ? "KEY" : "KEY_RING";
    case 3:
      if (n.value > 99) return "MEAT";
      if (n.value < -99) return "BADMEAT";
      return n.value < 0 ? "BADFRUIT" : "FRUIT";
    case 4:
      return "MAGIC";
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return "SPECIALS";
    case 10:
      return "RUNESTONE";
    case 13:
      return "LEGEND";
    case 15:
      return "CRYSTAL";
    case 16:
      return "GOLDNICON";
    default:
      return {};
  }
}

// Without a plate item the height reads as the starting one, so the arithmetic in pickup_notices
// still has a defined input.
std::int32_t plate_y(HudState& hud, const PickupNotice& n) {
  const HudItem* plate = slot_item(hud, n.plate);
  return plate == nullptr ? kRiseFrom : saturating_cast<std::int32_t>(plate->y);
}

void move_notice(HudState& hud, const PickupNotice& n, std::int32_t y) {
  if (HudItem* plate = slot_item(hud, n.plate)) plate->y = static_cast<float>(y);
  if (HudItem* icon = slot_item(hud, n.icon)) icon->y = static_cast<float>(y + 16);
}

std::size_t notice_slot(HudState& hud, const std::string& sprite, std::int32_t x, float y,
                        float depth) {
  const std::size_t slot = add_sprite(hud, find_sprite_or_note(hud, sprite), x, 0, -1, -1);
  // The zero height leaves that axis as it is; only the width is forced to 128.
  set_item_size(hud, slot, 128, 0);
  hud.items[slot]->y = y;
  hud.items[slot]->depth = depth;
  return slot;
}

}  // namespace

std::vector<HudItem> build_meters(Game& game) {
  std::vector<HudItem> items;
  const HealthMeters& list = game.critters.health_meters;
  if (list.hidden) return items;
  const std::uint32_t tint = background_tint(game);
  // Takes the upper seven bits of the channel and adds 1, so 0xFF becomes 128 and 0x80 becomes 65.
  // Blue is 0xFF in both tints, hence the fixed 128 below.
  const auto r = static_cast<std::uint8_t>(((tint >> 17) & 0x7F) + 1);
  const auto g = static_cast<std::uint8_t>(((tint >> 9) & 0x7F) + 1);
  for (const HealthMeter& m : list.meters) {
    const float f = m.maximum > 0.0F ? m.current / m.maximum : 0.0F;
    const std::string stem = m.name + (m.name.empty() ? "" : "_");
    for (std::int32_t n = 1; n <= m.segments; ++n) {
      const std::int32_t x = wrapping_add(m.x, 256 * (n - 1));
      const std::string number = std::to_string(n);
      if (m.background == 1) {
        HudItem bg = meter_quad(game.hud, stem + "METER_BG" + number, x);
        bg.colours[0] = {r, g, 128, 72};
        items.push_back(bg);
      }
      HudItem fg = meter_quad(game.hud, stem + "METER_FG" + number, x);
      fg.colours[0] = {128, 128, 128, 72};
      if (const std::optional<std::int32_t> w = foreground_width(m, n, f)) {
        fg.width = static_cast<float>(*w);
        // The texture is cut at the same fraction as the quad, so a shorter bar is cropped instead
        // of squeezed: 112 pixels end at 0.4375.
        fg.u1 = static_cast<float>(*w) / kSegment;
      }
      items.push_back(fg);
    }
  }
  return items;
}

void pickup_notices(Game& game) {
  HudState& hud = game.hud;
  if (!hud.tables) return;
  const std::int32_t vb = game.globals.vb_elapsed;
  for (PickupNotice& n : hud.notices) {
    // The mask keeps the index within the four panel columns.
    const auto x = static_cast<std::int32_t>(hud.tables->box_lx[n.player & 3]);
    switch (n.state) {
      case 1: {
        const std::string icon = notice_icon(n, game.globals.cur_world);
        if (icon.empty()) {
          n.state = 0;
          return;
        }
        n.plate = notice_slot(hud, "S3", x, static_cast<float>(kRiseFrom), kPlateDepth);
        n.icon = notice_slot(hud, icon, x, static_cast<float>(kRiseFrom + 16), kIconDepth);
        n.state = 2;
        break;
      }
      case 2: {
        std::int32_t y = wrapping_sub(plate_y(hud, n), vb);
        // Clamps the overshoot of a long frame: from 306 with vb = 4 the result is 302, which
        // becomes 304 and starts the hold.
        if (y < kRiseTo + 1) {
          y = kRiseTo;
          n.state = 3;
          n.hold = kHoldFrames;
        }
        move_notice(hud, n, y);
        break;
      }
      case 3:
        n.hold = wrapping_sub(n.hold, vb);
        if (n.hold <= 0) n.state = 4;
        break;
      case 4: {
        const std::int32_t y = wrapping_add(plate_y(hud, n), vb);
        // The slots stay alive for this last move; the next call frees them.
        if (y >= kSinkTo) n.state = -1;
        move_notice(hud, n, y);
        break;
      }
      case -1:
        // The slots must be released before the handles are reset, since the handles are what
        // names them.
        free_slot(hud, n.plate);
        free_slot(hud, n.icon);
        n.state = 0;
        n.plate.reset();
        n.icon.reset();
        break;
      default:
        break;
    }
  }
}

void inventory_icons(Game& game) {
  pickup_notices(game);
}

}  // namespace zef::core::hud
