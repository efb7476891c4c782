// The frame's draw list and the shimmer of glowing items.

#include "zef/core/game/hud/draw_list.hpp"

#include <algorithm>
#include <cmath>

#include "text_detail.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::hud {

namespace {

// Gathers the HUD's visible items, overlay items and text glyphs into one list for a frame, and
// works out the corner colours of items that shimmer. collect_items copies from the HUD state in a
// fixed order and leaves that state unchanged. shimmer_colours turns an item's rectangle and the
// frame count into a position sum per corner and a phase; sheen maps these to 0..127 through
// sheen_shape, and brightened adds the result to the corner's colour.
std::int32_t trunc(float v) {
  return saturating_cast<std::int32_t>(v);
}

constexpr float kSheenScale = 0.00091911765F;  // 1 / 1088: a position sum to 0..1
constexpr float kPhases = 7.0F;
constexpr float kSheenMax = 127.0F;
constexpr float kShimmerCycle = 150.0F;  // frames
constexpr float kWideX = 1.25F;          // 512 -> 640
constexpr float kTallY = 448.0F;         // 384 -> 448, y upwards
constexpr float kHudHeight = 384.0F;

// The sheen's shape before scaling: a band that crosses the screen.
float sheen_shape(float d, float e) {
  // d is the place along the position sum and e the phase, 0..7. At d = 0.25 and e = 3.5 the
  // fourth case gives 0.5 - 0.25 = 0.25; values below 0 are left for sheen to clamp.
  if (d < 0.5F) {
    if (e < 1.0F) return e - 4.0F * d;
    if (e < 2.0F) return 1.0F + 2.0F * d * (e - 3.0F);
    if (e < 3.0F) return 2.0F * d * (e - 2.0F) + 2.0F * (3.0F - e) * (0.5F - d);
    if (e < 4.0F) return 2.0F * d + 2.0F * (3.0F - e) * (0.5F - d);
    if (e < 5.0F) return 2.0F * d * (5.0F - e) + 2.0F * (3.0F - e) * (0.5F - d);
    return 0.0F;
  }
  if (e < 2.0F) return 0.0F;
  const float r = 1.0F - d;
  if (e < 3.0F) return 2.0F * r * (e - 2.0F) + 2.0F * (0.5F - r) * (e - 4.0F);
  if (e < 4.0F) return 2.0F * r + 2.0F * (0.5F - r) * (e - 4.0F);
  if (e < 5.0F) return 2.0F * r * (5.0F - e) + 2.0F * (0.5F - r) * (e - 4.0F);
  if (e < 6.0F) return 1.0F + 2.0F * r * (4.0F - e);
  return 7.0F - e - 4.0F * r;
}

// A channel of at most 128 can take the largest sheen, 127, without passing 255; alpha is left as
// it is.
HudColour brightened(HudColour c, std::int32_t add) {
  for (std::size_t ch = 0; ch < 3; ++ch) c[ch] = static_cast<std::uint8_t>(c[ch] + add);
  return c;
}

}  // namespace

std::int32_t sheen(std::int32_t s, float p) {
  const float e = kPhases * p;
  const float d = static_cast<float>(s) * kSheenScale;
  const float c = sheen_shape(d, e);
  return trunc(std::clamp(c * kSheenMax, 0.0F, kSheenMax));
}

// Gives no value for an item without four corner colours, and the plain colours for one that has
// them but does not glow.
std::optional<std::array<HudColour, 4>> shimmer_colours(const HudItem& item, std::uint32_t time) {
  if ((item.flags & kHudFourCorners) == 0) return std::nullopt;
  if ((item.flags & kHudGlow) == 0) return item.colours;
  const std::int32_t left = trunc(item.x * kWideX);
  const std::int32_t right = wrapping_add(left, trunc(item.width * kWideX));
  // y = 0 maps to 448 at the top, so left + top stays within 0..1088 for a corner on the screen.
  const std::int32_t top =
      wrapping_sub(static_cast<std::int32_t>(kTallY), trunc(item.y * kTallY / kHudHeight));
  const std::int32_t bottom = wrapping_sub(top, trunc(item.height * kTallY / kHudHeight));
  const auto t = static_cast<float>(time);
  // The phase wraps after 150 frames: time 375 gives 75 / 150 = 0.5.
  const float p = (t - std::floor(t / kShimmerCycle) * kShimmerCycle) / kShimmerCycle;
  return std::array<HudColour, 4>{
      brightened(item.colours[0], sheen(wrapping_add(left, top), p)),
      brightened(item.colours[1], sheen(wrapping_add(right, top), p)),
      brightened(item.colours[2], sheen(wrapping_add(left, bottom), p)),
      brightened(item.colours[3], sheen(wrapping_add(right, bottom), p)),
  };
}

// The pointer leads into hud.items, so it must not be kept across a change to that vector.
const HudItem* transition_item(const HudState& hud) {
  const std::optional<std::size_t> slot = hud.transition_item;
  if (!slot || *slot >= hud.items.size() || !hud.items[*slot]) return nullptr;
  const HudItem& item = *hud.items[*slot];
  return (item.flags & kHudItemHidden) != 0 ? nullptr : &item;
}

std::vector<HudItem> collect_items(const HudState& hud) {
  std::vector<HudItem> out;
  std::size_t glyphs = 0;
  for (const TextItem& request : hud.texts) glyphs += request.text.size();
  out.reserve(hud.items.size() + hud.overlay.size() + glyphs);
  for (const std::optional<HudItem>& slot : hud.items) {
    if (slot && (slot->flags & kHudItemHidden) == 0) out.push_back(*slot);
  }
  for (const HudItem& item : hud.overlay) {
    if ((item.flags & kHudItemHidden) == 0) out.push_back(item);
  }
  // Each font's glyph index is made once per list.
  std::vector<std::optional<detail::GlyphIndex>> indexes(hud.fonts.size());
  for (const TextItem& request : hud.texts) {
    const HudFont* font = detail::font_at(hud.fonts, request.font);
    // This test comes before the index by request.font, since indexes has one place per font.
    if (font == nullptr) continue;
    std::optional<detail::GlyphIndex>& index = indexes[request.font];
    if (!index) index = detail::glyph_index(*font);
    detail::append_text_quads(hud, request, *index, out);
  }
  return out;
}

}  // namespace zef::core::hud
