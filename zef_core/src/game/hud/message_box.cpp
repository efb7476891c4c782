// The message box and the circle wipe.

#include "zef/core/game/hud/message_box.hpp"

#include <algorithm>

#include "text_detail.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::hud {

namespace {

// Turns a message box's current page into quads for the scroll, the text lines and the button
// prompt, and covers a panel with the circle wipe. box_layout does the measuring for both
// message_box_items and message_box_prompt_y, so the prompt is drawn at the height that is
// reported. While box.ring is set, the box goes through circle_wipe and has no prompt. The layout
// holds views into the box's pages, so the box must outlive it.
constexpr std::int32_t kCentreX = 256;
constexpr std::int32_t kCentreY = 192;
constexpr std::int32_t kBoxCentreY = 160;
constexpr std::int32_t kBoxMargin = 96;  // added to the text's width and height
constexpr std::int32_t kMaxBoxWidth = 512;
constexpr std::int32_t kLineGap = 4;
constexpr std::uint32_t kPromptFont = 6;
constexpr float kPromptScale = 0.5F;
constexpr std::int32_t kPromptPad = 32;
constexpr std::int32_t kPromptGap = 8;
constexpr std::int32_t kButtonX = 223;
constexpr std::int32_t kButtonSize = 20;
constexpr std::string_view kPrompt = "Press     when done.";  // the spaces hold the button
constexpr HudColour kInk{0x0C, 0x07, 0x02, 0x80};
constexpr float kLineDepth = 0.25F;

constexpr std::int32_t kLastRing = 20;
constexpr float kRingDepth = 0.125F;
constexpr std::int32_t kRingTopMargin = 32;

// The page cut at newlines into at most kMessageLines lines.
std::vector<std::string_view> lines_of(std::string_view page) {
  std::vector<std::string_view> lines;
  // One place is kept back for the rest of the page, so the last line may still hold newlines. An
  // empty page gives one empty line.
  while (lines.size() + 1 < kMessageLines) {
    const std::size_t nl = page.find('\n');
    if (nl == std::string_view::npos) break;
    lines.push_back(page.substr(0, nl));
    page.remove_prefix(nl + 1);
  }
  lines.push_back(page);
  return lines;
}

// The box's own measure of a line: per byte the first glyph of that code with
// a width (a zero-width glyph of the code is passed over), else the space
// width for a space, else nothing.
std::int32_t line_width(const Fonts& fonts, std::uint32_t font, float scale,
                        std::string_view line) {
  const HudFont* f = detail::font_at(fonts, font);
  if (f == nullptr) return 0;
  std::int32_t width = 0;
  for (const char c : line) {
    const auto byte = static_cast<std::uint8_t>(c);
    const auto glyph = std::ranges::find_if(
        f->glyphs, [byte](const Glyph& g) { return g.code == byte && g.width != 0; });
    std::int32_t advance = 0;
    if (glyph != f->glyphs.end()) {
      // The advance is cut to a whole number before it is added: two glyphs of width 7 at scale
      // 0.5 give 3 + 3 = 6, not 7.
      advance = detail::trunc(static_cast<float>(glyph->width) * scale);
    } else if (byte == ' ') {
      advance = detail::trunc(static_cast<float>(f->space_width) * scale);
    }
    width = wrapping_add(width, advance);
  }
  return width;
}

// Frame `offset` past the named sprite, when the image has it.
std::optional<SpriteRef> frame_after(const HudState& hud, std::string_view name,
                                     std::int32_t offset) {
  SpriteRef ref = find_sprite(hud, name);
  // No frame is given when the sprite is not valid or the image ends before the wanted frame, so
  // callers must handle an empty result.
  if (ref.valid == 0 || ref.image >= hud.images.size()) return std::nullopt;
  const std::size_t frame = std::size_t{ref.frame} + static_cast<std::size_t>(offset);
  if (frame >= hud.images[ref.image].frames.size()) return std::nullopt;
  ref.frame = static_cast<std::uint16_t>(frame);
  return ref;
}

}  // namespace

namespace {

struct BoxLayout {
  std::vector<std::string_view> lines;
  std::int32_t line_height = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t top = 0;  // of the first line
  // With top 114 and three lines of 20, the prompt is at 114 + 60 + 8 = 182.
  std::int32_t prompt_y() const {
    return top + static_cast<std::int32_t>(lines.size()) * line_height + kPromptGap;
  }
};

BoxLayout box_layout(const HudState& hud, const MessageBox& box) {
  BoxLayout out;
  // pages must not be empty, which both callers check; a page number past the end shows the last
  // page.
  const std::string& page = box.pages[std::min(box.pages.size() - 1, box.page)];
  out.lines = lines_of(page);
  const auto n = static_cast<std::int32_t>(out.lines.size());
  std::int32_t m = 0;
  for (const std::string_view line : out.lines) {
    m = std::max(m, line_width(hud.fonts, box.font, box.scale, line));
  }
  out.line_height =
      detail::trunc(static_cast<float>(detail::font_height(hud.fonts, box.font)) * box.scale) +
      kLineGap;
  const std::int32_t q = kPromptPad + line_width(hud.fonts, kPromptFont, kPromptScale, kPrompt);
  out.width = std::max(m + kBoxMargin, q);
  // The limit of 512 applies when the text sets the width, so text 450 wide gives 546 and is cut
  // to 512. A wider prompt sets the width without that limit.
  if (m + kBoxMargin >= q) out.width = std::min(out.width, kMaxBoxWidth);
  out.height = out.line_height * n + kBoxMargin;
  // Three lines of height 20 give a height of 156 and a top of 192 - 78 = 114. The scroll is
  // centred on 160, not 192, so it starts at 82 and the text 32 below that.
  out.top = kCentreY - out.height / 2;
  return out;
}

}  // namespace

std::optional<std::int32_t> message_box_prompt_y(const HudState& hud, const MessageBox& box) {
  if (box.pages.empty() || box.ring || box.no_prompt) return std::nullopt;
  return box_layout(hud, box).prompt_y();
}

std::vector<HudItem> message_box_items(const HudState& hud, const MessageBox& box) {
  if (box.pages.empty()) return {};
  const BoxLayout layout = box_layout(hud, box);
  const std::vector<std::string_view>& lines = layout.lines;
  const auto n = static_cast<std::int32_t>(lines.size());
  const std::int32_t h = layout.line_height;
  const std::int32_t w = layout.width;
  const std::int32_t height = layout.height;
  const std::int32_t top = layout.top;

  std::vector<HudItem> lines_quads;
  for (std::int32_t i = 0; i < n; ++i) {
    // A line for which make_text gives nothing is skipped, and the later lines keep their places
    // because top + i * h still counts it.
    if (std::optional<TextItem> request = make_text(
            hud.fonts, box.scale, box.spacing * box.scale, -kCentreX, top + i * h, box.font, kInk,
            kLineDepth, 0, std::string(lines[static_cast<std::size_t>(i)]))) {
      append_text_quads(hud, *request, lines_quads);
    }
  }

  const SpriteRef scroll = find_sprite(hud, "Scroll_A");
  const HudRect rect{kCentreX - w / 2, kBoxCentreY - height / 2, w, height};
  std::vector<HudItem> items{make_quad(hud, scroll, rect.x, rect.y, rect.width, rect.height)};
  items.insert(items.end(), lines_quads.begin(), lines_quads.end());
  // Returns before the prompt is added, matching message_box_prompt_y, which gives no height while
  // ring is set.
  if (box.ring) return circle_wipe(hud, pack_sprite(scroll), rect, box.ring_time, std::move(items));
  if (!box.no_prompt) {
    const std::int32_t y = layout.prompt_y();
    items.push_back(
        make_quad(hud, find_sprite(hud, "BUTTON_TRI"), kButtonX, y, kButtonSize, kButtonSize));
    const std::vector<HudItem> prompt =
        glow_text(hud, kPromptScale, -kCentreX, y, kPrompt, static_cast<std::uint32_t>(box.pulse));
    items.insert(items.end(), prompt.begin(), prompt.end());
  }
  return items;
}

std::vector<HudItem> circle_wipe(const HudState& hud, std::uint64_t frame_sprite, HudRect rect,
                                 std::int32_t t, std::vector<HudItem> items) {
  // The ring moves on every second step of t and stops at 20: t = 13 gives k = 6, and from t = 40
  // on k stays 20. The frames used start one past the named sprite.
  const std::int32_t k = std::min(std::max(t >> 1, 0), kLastRing);
  const std::optional<SpriteRef> mask = frame_after(hud, "greenCircTransM", k + 1);
  const std::optional<SpriteRef> ring = frame_after(hud, "greenCircTrans", k + 1);
  const std::int32_t y = std::max(rect.y, 0);
  const std::int32_t h = rect.height + (rect.y < 0 ? rect.y + kRingTopMargin : 0);

  std::vector<HudItem> out;
  // Without a mask frame the items are dropped and the ring quad is the one thing returned.
  if (mask) {
    out = std::move(items);
    for (HudItem& item : out) {
      item.mask = HudMask{.image = mask->image,
                          .frame = mask->frame,
                          .x = static_cast<float>(rect.x),
                          .y = static_cast<float>(y),
                          .width = static_cast<float>(rect.width),
                          .height = static_cast<float>(h)};
    }
  }
  HudItem& quad =
      out.emplace_back(make_quad(hud, ring.value_or(SpriteRef{}), rect.x, y, rect.width, h));
  quad.depth = kRingDepth;
  const SpriteRef frame = unpack_sprite(frame_sprite);
  // The ring is masked by the frame sprite over the rectangle as given, not the one adjusted at
  // the top, so the mask lines up with the panel.
  if (frame.valid != 0) {
    quad.mask = HudMask{.image = frame.image,
                        .frame = frame.frame,
                        .x = static_cast<float>(rect.x),
                        .y = static_cast<float>(rect.y),
                        .width = static_cast<float>(rect.width),
                        .height = static_cast<float>(rect.height)};
  }
  return out;
}

}  // namespace zef::core::hud
