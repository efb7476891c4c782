// Button pictures for Xbox-style pads.
//
// The game's prompts show PlayStation face buttons ("BUTTON_X", "BUTTON_O",
// "BUTTON_SQ", "BUTTON_TRI"). For an Xbox-style pad the client shows a second
// copy of each in which the face (the pixels of the largest alpha) is
// repainted black with the Xbox letter A, B, X or Y in its colour, drawn from
// strokes on a 32 x 32 design grid laid over the whole texture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zef/base/image.hpp"

namespace zef::client::glyphs {

// True when Xbox pictures are to be shown for this pad: false for Sony's
// vendor number 0x054C or a name that holds "sony", "playstation",
// "dualshock", "dualsense", "ps3", "ps4" or "ps5" (ASCII case ignored).
bool prompt_style_for_pad(std::optional<std::uint16_t> vendor, std::string_view name);

// The Xbox counterpart of one of the four face-button textures (name
// compared with ASCII case ignored); none for another name, an empty side or
// a pixel count that is not width x height x 4 bytes.
std::optional<Rgba8Image> restyle_button_glyph(std::string_view name, std::uint32_t width,
                                               std::uint32_t height,
                                               std::span<const std::uint8_t> pixels);

}  // namespace zef::client::glyphs
