// Sprite registration, lookup and the slot operations.

#include "zef/core/game/hud/sprites.hpp"

#include <string>

namespace zef::core::hud {

namespace {

// Keeps the sprite registry and the item slots that the other HUD code builds on. Names resolve to
// a SpriteRef, an image and frame index pair, and items carry that ref together with a size. The
// natural-size flags record which axes follow the sprite, so changing the sprite resizes those
// axes and leaves fixed ones alone. A slot is an index into hud.items, where a freed entry stays
// as an empty optional.
constexpr HudColour kNeutral{0x80, 0x80, 0x80, 0x80};

// Checks the valid mark and both indexes, so a null result covers unset and out-of-range refs
// alike.
const HudFrame* frame_of(const HudState& hud, SpriteRef ref) {
  if (ref.valid == 0 || ref.image >= hud.images.size()) return nullptr;
  const HudImage& image = hud.images[ref.image];
  return ref.frame < image.frames.size() ? &image.frames[ref.frame] : nullptr;
}

}  // namespace

HudState new_hud(HudTables tables) {
  HudState hud;
  hud.tables = std::move(tables);
  hud.text_depth = 0.25F;
  return hud;
}

std::uint32_t add_image(HudState& hud, HudImage image) {
  const auto index = static_cast<std::uint16_t>(hud.images.size());
  for (const auto& [name, frame] : image.sprite_names) {
    // The first image to register a name keeps it; a later duplicate is ignored.
    hud.sprite_names.try_emplace(name, index, frame);
  }
  hud.images.push_back(std::move(image));
  return index;
}

SpriteRef find_sprite(const HudState& hud, std::string_view name) {
  const auto it = hud.sprite_names.find(name);
  if (it == hud.sprite_names.end()) return {};
  return {.valid = 1, .image = it->second.first, .frame = it->second.second};
}

SpriteRef find_sprite_or_note(HudState& hud, std::string_view name) {
  const SpriteRef ref = find_sprite(hud, name);
  if (ref.valid == 0) hud.missing_sprites.emplace(name);
  return ref;
}

std::pair<float, float> natural_size(const HudState& hud, SpriteRef ref, std::uint32_t flags) {
  const HudFrame* frame = frame_of(hud, ref);
  if (frame == nullptr) return {0.0F, 0.0F};
  // Frames with flag bit 0 count at twice their size unless the item opts out: 64 by 32 becomes
  // 128 by 64.
  const bool doubled = (flags & kHudNoDoubleSize) == 0 && (frame->frame_flags & 1) != 0;
  const float factor = doubled ? 2.0F : 1.0F;
  return {static_cast<float>(frame->width) * factor, static_cast<float>(frame->height) * factor};
}

HudItem make_quad(const HudState& hud, SpriteRef ref, std::int32_t x, std::int32_t y,
                  std::int32_t width, std::int32_t height) {
  HudItem item;
  item.x = static_cast<float>(x);
  item.y = static_cast<float>(y);
  const auto [nw, nh] = natural_size(hud, ref, 0);
  // Only a negative size means natural; a zero is taken literally here, unlike in set_item_size.
  item.width = width < 0 ? nw : static_cast<float>(width);
  item.height = height < 0 ? nh : static_cast<float>(height);
  if (width < 0) item.flags |= kHudNaturalWidth;
  if (height < 0) item.flags |= kHudNaturalHeight;
  item.colours = {kNeutral, kNeutral, kNeutral, kNeutral};
  item.depth = 1.0F;
  item.sprite = ref;
  return item;
}

std::size_t add_sprite(HudState& hud, SpriteRef ref, std::int32_t x, std::int32_t y,
                       std::int32_t width, std::int32_t height) {
  hud.items.emplace_back(make_quad(hud, ref, x, y, width, height));
  return hud.items.size() - 1;
}

std::size_t add_overlay_sprite(HudState& hud, SpriteRef ref, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height) {
  HudItem item = make_quad(hud, ref, x, y, width, height);
  // Cleared after measuring, so the overlay item keeps its size but no longer counts as natural.
  item.flags = 0;
  hud.overlay.push_back(item);
  // This index belongs to hud.overlay and must not be passed to the slot functions, which read
  // hud.items.
  return hud.overlay.size() - 1;
}

// The pointer leads into hud.items, so it must not be kept across add_sprite, which may reallocate
// the vector.
HudItem* slot_item(HudState& hud, std::optional<std::size_t> slot) {
  if (!slot || *slot >= hud.items.size() || !hud.items[*slot]) return nullptr;
  return &*hud.items[*slot];
}

void free_slot(HudState& hud, std::optional<std::size_t> slot) {
  // Empties the entry without erasing it, so the other slot indexes stay correct.
  if (slot && *slot < hud.items.size()) hud.items[*slot].reset();
}

void set_item_sprite(HudState& hud, std::size_t slot, SpriteRef ref, std::int32_t offset) {
  HudItem* item = slot_item(hud, slot);
  if (item == nullptr) return;
  // An invalid ref means "keep the current sprite", so the offset is then applied to the item's
  // own frame.
  const SpriteRef base = ref.valid != 0 ? ref : item->sprite;
  if (base.valid == 0) {
    item->sprite.valid = 0;
    return;
  }
  // Computed in 64 bits so that no offset can overflow. Frame 5 with offset -6 gives -1, which
  // fails the range test and leaves the ref invalid.
  const std::int64_t frame = std::int64_t{base.frame} + offset;
  SpriteRef next{.valid = 0, .image = base.image, .frame = static_cast<std::uint16_t>(frame)};
  if (frame >= 0 && frame <= 0xFFFF) {
    next.valid = 1;
    if (frame_of(hud, next) == nullptr) next.valid = 0;
  }
  if (next.valid != 0 && item->sprite.valid != 0 && next == item->sprite) return;
  // An invalid ref measures 0 by 0, so the natural axes collapse while fixed ones keep their size.
  const auto [nw, nh] = natural_size(hud, next, item->flags);
  if ((item->flags & kHudNaturalWidth) != 0) item->width = nw;
  if ((item->flags & kHudNaturalHeight) != 0) item->height = nh;
  item->sprite = next;
}

void set_item_size(HudState& hud, std::size_t slot, std::int32_t width, std::int32_t height) {
  HudItem* item = slot_item(hud, slot);
  if (item == nullptr) return;
  const auto [nw, nh] = natural_size(hud, item->sprite, item->flags);
  const auto axis = [](float& size, std::uint32_t& flags, std::int32_t given, float natural,
                       std::uint32_t flag) {
    // Positive fixes the axis, negative returns it to the sprite's size, and zero changes neither
    // size nor flag.
    if (given > 0) {
      size = static_cast<float>(given);
      flags &= ~flag;
    } else if (given < 0) {
      size = natural;
      flags |= flag;
    }
  };
  axis(item->width, item->flags, width, nw, kHudNaturalWidth);
  axis(item->height, item->flags, height, nh, kHudNaturalHeight);
}

void set_hidden(HudState& hud, std::optional<std::size_t> slot, bool hidden) {
  if (HudItem* item = slot_item(hud, slot)) {
    item->flags = hidden ? item->flags | kHudItemHidden : item->flags & ~kHudItemHidden;
  }
}

HudColour console_colour(std::uint32_t rgb) {
  const auto channel = [rgb](int shift) {
    // Maps 0 to 255 onto 1 to 128, so 255 gives 128, the neutral level, and 0 gives 1.
    return static_cast<std::uint8_t>(((rgb >> shift) & 0xFF) / 2 + 1);
  };
  return {channel(16), channel(8), channel(0), 0x80};
}

}  // namespace zef::core::hud
