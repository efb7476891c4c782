// The HUD's sprites and slots: images registered by name, sprite lookup,
// and the quads that the slot table and the per-frame sprite list hold.
//
// A slot number stays valid for the life of the state: freeing a slot
// empties it, and new slots are always appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zef/core/game/hud/hud.hpp"

namespace zef::core::hud {

// Registers the image and the sprite names it defines (a name keeps its
// first registration); answers the image's index.
std::uint32_t add_image(HudState& hud, HudImage image);

// The sprite of that name, or an invalid reference.
SpriteRef find_sprite(const HudState& hud, std::string_view name);
// The same; a name that is not found is added to the missing sprite names.
SpriteRef find_sprite_or_note(HudState& hud, std::string_view name);

// The frame's size (doubled for a double-size frame unless `flags` has
// kHudNoDoubleSize), or (0, 0) when the reference names no frame.
std::pair<float, float> natural_size(const HudState& hud, SpriteRef ref, std::uint32_t flags);

// A sprite quad; a negative size takes the frame's size on that axis and
// marks the axis natural.
HudItem make_quad(const HudState& hud, SpriteRef ref, std::int32_t x, std::int32_t y,
                  std::int32_t width, std::int32_t height);
// Appends make_quad's quad to the slot table; answers its slot number.
std::size_t add_sprite(HudState& hud, SpriteRef ref, std::int32_t x, std::int32_t y,
                       std::int32_t width, std::int32_t height);
// Appends the quad, without natural-size flags, to the per-frame sprite list.
std::size_t add_overlay_sprite(HudState& hud, SpriteRef ref, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height);

// The item of a slot, or nullptr for a freed or unknown slot.
HudItem* slot_item(HudState& hud, std::optional<std::size_t> slot);
// Empties the slot (no effect on a freed or unknown slot).
void free_slot(HudState& hud, std::optional<std::size_t> slot);

// Moves slot `slot` to frame `offset` past `ref` (its own frame when `ref`
// is invalid); natural axes follow the new frame.
void set_item_sprite(HudState& hud, std::size_t slot, SpriteRef ref, std::int32_t offset);
// Per axis: above 0 sets the size, below 0 takes the natural size, 0 keeps it.
void set_item_size(HudState& hud, std::size_t slot, std::int32_t width, std::int32_t height);

// Shows or hides a slot.
void set_hidden(HudState& hud, std::optional<std::size_t> slot, bool hidden);

// The console colour 0xRRGGBB as item bytes: each channel c / 2 + 1, alpha 0x80.
HudColour console_colour(std::uint32_t rgb);

}  // namespace zef::core::hud
