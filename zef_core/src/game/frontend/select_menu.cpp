// The front end's list menus.

#include "zef/core/game/frontend/select_menu.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "font_pen.hpp"
#include "game/hud/text_detail.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core::select {

namespace {

constexpr std::int32_t kCentreX = 256;
constexpr std::int32_t kCentreY = 192;
constexpr float kTextDepth = 0.25F;
constexpr float kSpriteDepth = 1.0F;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kDimFade = 128;
constexpr std::int32_t kIconFrames = 5;
constexpr std::int32_t kIconFrameTime = 8;
constexpr std::int32_t kOpeningFrames = 6;  // "FONT32GAR0" frames of the opening animation
constexpr std::int32_t kOpeningDelay = 10;
constexpr std::string_view kArrow = " ~";
constexpr std::string_view kValueGap = " ~ ";
constexpr std::int32_t kSliderWidth = 264;
constexpr std::int32_t kSliderMax = 255;
constexpr std::int32_t kCaptionX = 106;
constexpr std::int32_t kCaptionStep = 100;
constexpr std::int32_t kScreenWidth = 512;
constexpr std::size_t kHintMeasured = 6;  // bytes of a hint label that count for its width
constexpr std::int32_t kHintIconGap = 4;

using hud::detail::trunc;

// The value's start past a label of `width` starting at x (centred on -x for
// a negative x), with `gap` the width of " ~ ".
std::int32_t value_start(std::int32_t x, std::int32_t width, std::int32_t gap) {
  // With x = -256, a label 100 wide and a gap of 20, the label starts at 206 and the value at 326.
  if (x < 0) x = -x - width / 2;
  return x + width + gap;
}

std::uint32_t rgb_of(const ColourTriple& c) {
  return optmenu::pack_rgb(c[0], c[1], c[2]);
}

std::int32_t line_height(const FontPen& pen, const MenuLayout& menu) {
  return trunc(static_cast<float>(pen.height()) * std::bit_cast<float>(menu.scale));
}

// A menu height of 1 or more overrides the sum. Otherwise each entry takes a line plus its own
// extra: lines of 16 with extras 0, 4 and 0 give 52. The wrapping additions avoid signed overflow.
std::int32_t content_height(std::int32_t e, const MenuLayout& menu) {
  if (menu.height >= 1) return menu.height;
  std::int32_t sum = 0;
  for (const MenuEntry& entry : menu.entries) sum = wrapping_add(sum, wrapping_add(e, entry.extra));
  return sum;
}

// Frame `offset` past `ref` when its image has it.
std::optional<SpriteRef> frame_after(const HudState& hud, SpriteRef ref, std::int64_t offset) {
  if (ref.valid == 0 || ref.image >= hud.images.size()) return std::nullopt;
  // Worked out in 64 bits and checked against the frame count before it is narrowed to the 16-bit
  // frame field.
  const std::int64_t frame = std::int64_t{ref.frame} + offset;
  if (frame < 0 || frame >= static_cast<std::int64_t>(hud.images[ref.image].frames.size())) {
    return std::nullopt;
  }
  ref.frame = static_cast<std::uint16_t>(frame);
  return ref;
}

// The menu fade, 0 when the menu does not fade.
std::int32_t menu_fade(const MenuStyle& style, const MenuLayout& menu, const MenuView& view) {
  // Closing has priority over opening. With 20 finish frames, clock 5 gives 15 * 255 / 20 = 191,
  // and closing 5 gives 63. The final cap covers a closing count beyond the finish frames, and n
  // is at least 1 so the division is valid.
  if ((menu.flags & kFades) == 0) return 0;
  const std::int64_t n = std::max(style.finish_frames, 1);
  std::int64_t fade = 0;
  if (view.closing > 0) {
    fade = std::int64_t{view.closing} * 255 / n;
  } else if (view.clock < n) {
    fade = (n - view.clock) * 255 / n;
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(fade, 255));
}

// The glyph sheet of the opening animation, or an invalid reference.
SpriteRef opening_sheet(const HudState& hud, const MenuStyle& style, const MenuLayout& menu,
                        const MenuView& view) {
  // An invalid result tells the caller to use its normal sheets. While opening, the first frame
  // holds through clock 11, then a new one comes every 2 ticks until the animation ends at clock
  // 22. Closing runs the frames backwards over the finish frames: with 12 of them, closing 2 shows
  // frame 5 and closing 12 frame 0.
  if ((menu.flags & kOpening) == 0) return {};
  const SpriteRef found = hud::find_sprite(hud, "FONT32GAR0");
  if (found.valid == 0) return {};
  const std::int64_t n = std::max(style.finish_frames, 1);
  const std::int64_t k = view.closing > 0
                             ? kOpeningFrames - std::int64_t{view.closing} * kOpeningFrames / n
                             : (std::int64_t{view.clock} - kOpeningDelay) / 2;
  if (k < 0) return found;
  if (k >= kOpeningFrames) return {};
  return frame_after(hud, found, k).value_or(SpriteRef{});
}

// The highlight pulse: rises from 0 to U and falls back over 2U frames,
// then rests at 0 for `fade_hold` frames.
std::int32_t pulse_of(const MenuStyle& style, std::int32_t clock) {
  const std::int64_t u = style.fade;
  // With fade 8 and hold 10 the period is 26: clock 5 gives 5, clock 12 gives 4, clocks 16 to 26
  // give 0, and clock 30 gives 4 again. The lower bound of 1 keeps the modulo valid when both are
  // 0.
  const std::int64_t period = std::max<std::int64_t>(style.fade_hold + 2 * u, 1);
  std::int64_t a = clock % period;
  if (a < 0) a += period;
  if (a > 2 * u) {
    a = 0;
  } else if (a > u) {
    a = 2 * u - a;
  }
  return static_cast<std::int32_t>(a);
}

// The backdrop rectangle; see menu_box.
hud::HudRect box_of(const FontPen& pen, const MenuStyle& style, const MenuLayout& menu) {
  // Negative box fields are worked out from the content; 0 is a real position or size. The
  // measured width covers the labels only, not values, arrows or sliders. A widest label of 200
  // with a margin of 10 gives a box 220 wide at x = 256 - 110 = 146.
  const std::int32_t h = content_height(line_height(pen, menu), menu);
  std::int32_t w = menu.width;
  if (w < 1) {
    w = 0;
    const auto scale = std::bit_cast<float>(menu.scale);
    for (const MenuEntry& entry : menu.entries) w = std::max(w, pen.width(scale, entry.label));
  }
  hud::HudRect box;
  box.width = menu.box_width >= 0 ? menu.box_width : w + 2 * style.margin_x;
  box.x = menu.box_x >= 0 ? menu.box_x : kCentreX - box.width / 2;
  box.height = menu.box_height >= 0 ? menu.box_height : h + 2 * style.margin_y;
  box.y = menu.box_y >= 0 ? menu.box_y : kCentreY - box.height / 2;
  return box;
}

// hint_items with the font's pen.
void hint_with(const FontPen& pen, const HintContext& context, const HudState& hud,
               std::vector<HudItem>& out, std::int32_t x, std::string_view label,
               const std::vector<std::string_view>& icons) {
  // The negated x centres the label on x, and the icons then line up to its left.
  pen.text(out, kTextDepth, context.scale, -x, context.y, context.colour, 0, 0, context.sheet,
           std::string(label));
  const std::int32_t m = trunc(context.scale * 32.0F);
  // With x = 100, scale 0.5 and a measured width of 40, icons are 16 wide and l is -20. Of two
  // icons the last lands at 100 - 20 - 16 - 4 = 60 and the first at 44. Since places go by index,
  // an icon without a sprite leaves its gap open.
  const std::int32_t l = -pen.width(context.scale, label.substr(0, kHintMeasured)) / 2;
  const auto count = static_cast<std::int32_t>(icons.size());
  for (std::int32_t i = 0; i < count; ++i) {
    const SpriteRef ref = hud::find_sprite(hud, icons[static_cast<std::size_t>(i)]);
    if (ref.valid == 0) continue;
    const std::int32_t at = x + l - m - kHintIconGap - (count - 1 - i) * m;
    out.push_back(hud::make_quad(hud, ref, at, context.y, m, m));
  }
}

}  // namespace

hud::HudRect menu_box(const HudState& hud, const MenuStyle& style, const MenuLayout& menu) {
  return box_of(FontPen(hud, style.font), style, menu);
}

// Font and scale must be the ones the label is drawn with, or the value will not line up behind
// it.
std::int32_t value_x(std::uint32_t font, float scale, const hud::Fonts& fonts, std::int32_t x,
                     std::string_view label) {
  return value_start(x, hud::text_width(fonts, font, scale, label),
                     hud::text_width(fonts, font, scale, kValueGap));
}

// Works out the layout, then adds the decor, title, entries from top to bottom, player caption and
// button hints. `view` carries what changes from frame to frame, while `menu` and `style` stay as
// given. Nothing is remembered between calls: fades, pulses and animations all follow from the
// clocks in `view`.
std::vector<HudItem> menu_list_items(const HudState& hud, const MenuStyle& style,
                                     const MenuLayout& menu, const MenuView& view) {
  std::vector<HudItem> out;
  const FontPen pen(hud, style.font);
  const auto s = std::bit_cast<float>(menu.scale);
  const std::int32_t e = line_height(pen, menu);
  const std::int32_t h = content_height(e, menu);
  std::int32_t r = menu.y;
  // A y of -1 centres the list on the screen, any other negative y centres it on -y, and the rest
  // is the top edge. With y = -100 and a height of 60 the first line is at 70.
  if (menu.y == -1) {
    r = kCentreY - h / 2;
  } else if (menu.y < 0) {
    r = -menu.y - h / 2;
  }
  const std::int32_t z = menu.x;
  const hud::HudRect box = menu_box(hud, style, menu);

  const SpriteRef backdrop = menu.backdrop ? hud::find_sprite(hud, *menu.backdrop) : SpriteRef{};
  if (backdrop.valid != 0 && !view.hide_decor) {
    // The position comes from the computed box, but a size the menu left open is passed on as -1
    // instead of the computed one.
    HudItem& quad = out.emplace_back(hud::make_quad(hud, backdrop, box.x, box.y,
                                                    menu.box_width < 0 ? -1 : box.width,
                                                    menu.box_height < 0 ? -1 : box.height));
    quad.depth = std::bit_cast<float>(style.scroll_z) - 1.0F;
  }
  if (menu.icon && !view.hide_decor) {
    const SpriteRef icon = hud::find_sprite(hud, *menu.icon);
    if (icon.valid != 0) {
      // Each frame lasts 8 ticks and the cycle 40: clock 20 shows frame 2. If the image has no
      // such frame, the base frame is used.
      const std::int32_t offset = (view.clock / kIconFrameTime) % kIconFrames;
      out.push_back(hud::make_quad(hud, frame_after(hud, icon, offset).value_or(icon), menu.icon_x,
                                   menu.icon_y, menu.icon_width, menu.icon_height));
    }
  }

  const std::int32_t fade = menu_fade(style, menu, view);
  const SpriteRef parch =
      (menu.flags & kParchment) != 0 ? hud::find_sprite(hud, "FONT32_PARCH") : SpriteRef{};
  const SpriteRef opening = opening_sheet(hud, style, menu, view);
  const std::uint64_t p_sheet = pack_sprite(parch);
  const std::uint64_t g_sheet = pack_sprite(opening);

  // The title needs a backdrop sprite that was found, yet it stays when hide_decor suppresses the
  // backdrop quad.
  if (menu.title && backdrop.valid != 0) {
    pen.text(out, hud.text_depth, std::bit_cast<float>(menu.title_scale), -(box.x + box.width / 2),
             box.y + style.margin_title, style.rgb_text, 0, 0, p_sheet, *menu.title);
  }

  // Disabled entries are faded by at least 128, and by more once the menu's own fade passes that.
  const std::int32_t dim = std::max(fade, kDimFade);
  // The opening sheet takes precedence over all others. After it, menus with their own colours use
  // no sheet, and the rest use the parchment if it was found. Plain entries turn white only when
  // the parchment is really in use.
  const bool uses_parch = opening.valid == 0 && (menu.flags & kOwnColours) == 0 && parch.valid != 0;
  const std::uint64_t sheet =
      opening.valid != 0 ? g_sheet : ((menu.flags & kOwnColours) != 0 ? 0 : p_sheet);
  const std::uint32_t normal_rgb = rgb_of(menu.normal_rgb);
  const std::uint32_t pulse_rgb = rgb_of(menu.pulse_rgb);
  const std::uint32_t normal = uses_parch ? kWhite : normal_rgb;
  const std::int32_t u = style.fade;
  // Stands in for a zero style.fade in the divisions below.
  const std::int32_t steps = std::max(u, 1);
  const std::int32_t a = pulse_of(style, view.clock);

  for (std::size_t i = 0; i < menu.entries.size(); ++i) {
    const MenuEntry& entry = menu.entries[i];
    const bool disabled = entry.mode < 0;
    // A disabled entry under the cursor is drawn dimmed like any other disabled one, without a
    // highlight.
    const bool lit = i == view.cursor && !disabled;
    const std::int32_t entry_fade = disabled ? dim : fade;
    if (!lit) {
      const std::uint32_t colour =
          (menu.flags & kOwnColours) != 0 ? static_cast<std::uint32_t>(entry.colour) : normal;
      pen.text(out, kTextDepth, s, z, r, colour, entry_fade, 0, sheet, entry.label);
    } else if (style.choice_twice) {
      // Rounds a * 255 / u up, so the peak gives exactly 255. The glow's fade then runs from 127
      // at rest down to 0 at the peak; with u = 8 and a = 3, q is 96 and the fade 79, before the
      // menu fade is added.
      const std::int32_t q = (a * 255 + u - 1) / steps;
      const std::int32_t glow_fade = std::min(fade + 127 - q / 2, 255);
      const SpriteRef glow = opening.valid != 0 ? opening : hud::find_sprite(hud, "FONT32_GLOW");
      // From mode 1 on the glow sits on the value instead of the label, and the label loses its
      // pulse colour.
      const bool on_value = entry.mode >= 1 && entry.value;
      pen.text(out, kTextDepth, s, on_value ? value_x(style.font, s, hud.fonts, z, entry.label) : z,
               r, rgb_of(menu.highlight_rgb), glow_fade, kHudGlow, pack_sprite(glow),
               on_value ? *entry.value : entry.label);
      // Added after the glow, so the label always appears once in plain form as well.
      pen.text(out, kTextDepth, s, z, r, entry.mode != 0 ? normal_rgb : pulse_rgb, fade, 0, g_sheet,
               entry.label);
    } else {
      const float grow = static_cast<float>(a) / static_cast<float>(steps);
      // The label swells with the pulse: halfway up, a hilite_scale of 0.2 draws it at 1.1 times
      // the menu scale.
      const float scale = (grow * std::bit_cast<float>(style.hilite_scale) + 1.0F) * s;
      const auto c = optmenu::fade_colour(menu, a, u, {0, 1, 2});
      pen.text(out, kTextDepth, scale, z, r, optmenu::pack_rgb(c[0], c[1], c[2]), fade, 0, sheet,
               entry.label);
    }
    if (entry.kind == 1) {
      // Measured at the menu scale, not the swelling one, so the arrow keeps still while the label
      // pulses.
      const std::int32_t width = pen.width(s, entry.label);
      const std::int32_t start = z < 0 ? -z - (width >> 1) : z;
      pen.text(out, kTextDepth, s, start + width, r, lit && entry.mode == 0 ? pulse_rgb : normal,
               entry_fade, 0, sheet, std::string(kArrow));
    }
    if (entry.value) {
      const std::int32_t vx = value_x(style.font, s, hud.fonts, z, entry.label);
      // Mode 0 puts the pulse colour on the label and mode 1 on the value, so only one of them is
      // marked.
      const std::uint32_t colour = lit && entry.mode == 1 ? pulse_rgb : normal_rgb;
      pen.text(out, kTextDepth, s, vx, r, colour, fade, 0, sheet, *entry.value);
      if (entry.kind == 2) {
        pen.text(out, kTextDepth, s, vx + pen.width(s, *entry.value), r, colour, entry_fade, 0,
                 sheet, std::string(kArrow));
      }
    }
    // Sliders are keyed by entry index; an entry without one skips this block.
    const auto slider =
        std::ranges::find_if(view.sliders, [i](const auto& sl) { return sl.first == i; });
    if (slider != view.sliders.end()) {
      const std::int32_t y = r + e;
      // The value 0 to 255 maps onto 264 pixels: 128 gives 132. The minimum of 1 keeps the bar
      // from having no width at 0.
      const std::int32_t w = std::max(slider->second * kSliderWidth / kSliderMax, 1);
      struct Piece {
        std::string_view name;
        std::int32_t x, y, width, height, fade;
      };
      // The bar sits one line below the label and adds its offsets straight to menu.x, so x has to
      // be a real left edge here. The list does not advance for it; entry.extra must leave the
      // room.
      const std::array<Piece, 5> pieces{{
          {"empty_bar", z, y + 11, kSliderWidth, 32, 150},
          {"pink_bar", z, y + 15, w, 32, 160},
          {"marker_left", z - 52, y, -1, -1, 100},
          {"marker_right", z + 240, y, -1, -1, 100},
          {"slider", z - 20 + w, y + 2, -1, -1, 100},
      }};
      for (const Piece& piece : pieces) {
        const SpriteRef ref = hud::find_sprite(hud, piece.name);
        if (ref.valid == 0) continue;
        HudItem& quad =
            out.emplace_back(hud::make_quad(hud, ref, piece.x, piece.y, piece.width, piece.height));
        // The slider under the cursor gets no fade, and the others get the one in their row.
        quad.colours[0][3] = fade_alpha(i == view.cursor ? 0 : piece.fade);
      }
    }
    // The same step as in content_height, so the centred start above matches the lines drawn.
    r = wrapping_add(r, wrapping_add(e, entry.extra));
  }

  if ((menu.flags & kPlayerCaption) != 0 && view.player) {
    // The player index is zero-based: 2 gives "Player 3", centred at 306.
    const std::array<hud::TextArg, 1> args{*view.player + 1};
    pen.text(out, kTextDepth, std::bit_cast<float>(style.optplyr_scale),
             -(kCaptionX + kCaptionStep * *view.player), box.y + style.margin_player,
             style.rgb_text, 0, 0, p_sheet, hud::format_text("Player %d", args));
  }

  struct Hint {
    std::uint32_t flag;
    std::string_view label;
    std::vector<std::string_view> icons;
  };
  const std::array<Hint, 4> hints{{
      {kHintBack, "Back", {"BUTTON_TRI"}},
      {kHintChange, "Change", {"BUTTON_L", "BUTTON_R"}},
      {kHintSelect, (menu.flags & kAccept) != 0 ? "Accept" : "Select", {"BUTTON_X"}},
      {kHintCenter, "Center", {"BUTTON_O"}},
  }};
  const auto shown =
      std::ranges::count_if(hints, [&](const Hint& hint) { return (menu.flags & hint.flag) != 0; });
  if (shown > 0 && view.closing == 0) {
    const HintContext context{.font = style.font,
                              .scale = std::bit_cast<float>(style.msg_scale),
                              .colour = style.rgb_text,
                              .sheet = p_sheet,
                              .y = menu.hint_y};
    // Spreads the visible hints evenly: three of them get 512 / 4 = 128 and sit at 128, 256 and
    // 384. Hidden ones take no place.
    const auto step = static_cast<std::int32_t>(kScreenWidth / (shown + 1));
    std::int32_t x = step;
    for (const Hint& hint : hints) {
      if ((menu.flags & hint.flag) == 0) continue;
      hint_with(pen, context, hud, out, x, hint.label, hint.icons);
      x += step;
    }
  }
  return out;
}

}  // namespace zef::core::select
