// Installing a complete set of sprite sheets and fonts in a HUD state: the
// images replace the registered ones, the sprite-name map is rebuilt from
// them (the first image naming a sprite wins), the two button sprites are
// looked up, and one font is made of each console font with its space width
// and image from the HUD tables.
#pragma once

#include <cstdint>
#include <vector>

#include "zef/core/game/hud/hud.hpp"
#include "zef/formats/objects.hpp"

namespace zef::core::hud {

// How many consecutive glyphs of font `font` share one frame of its image.
std::int32_t glyphs_per_frame(std::size_t font);

// Replaces the images, the sprite-name map and the fonts (font j from
// `fonts[j]`, its image the sprite named font_desc[j]).
void install_sprite_sheets(HudState& hud, std::vector<HudImage> images,
                           std::vector<formats::FntFont> fonts);

}  // namespace zef::core::hud
