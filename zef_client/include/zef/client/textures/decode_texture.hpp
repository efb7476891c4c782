// Decoding one package texture into the RGBA8 levels an image is made from.
//
// The entry is matched to exactly one texture definition record (same
// payload offset, format and size); its levels are decoded up to the first
// that fails, the 16-bit colour formats get alphas 0 or 0x80, the texture
// pack may replace level 0 by a PNG, the alpha class is taken from level 0
// and the filter may append generated levels. Returns nothing for an
// ambiguous or unmatched entry, an entry without texture (flag 0x20) or an
// undecodable level 0.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "zef/client/textures/decode_workers.hpp"
#include "zef/client/textures/texture_pack.hpp"

namespace zef::client {

inline constexpr std::uint16_t kNoTextureFlag = 0x0020;

// The class of a level's alphas (console scale).
AlphaClass alpha_class(std::span<const std::uint8_t> rgba);

DecodeResult decode_texture(std::span<const formats::TexDef> records,
                            std::span<const std::uint8_t> textures, const TextureEntry& entry,
                            std::string_view label, bool sharp,
                            const texture_pack::TexturePackState& pack);

// With the process's texture-pack state.
DecodeResult decode_texture(std::span<const formats::TexDef> records,
                            std::span<const std::uint8_t> textures, const TextureEntry& entry,
                            std::string_view label, bool sharp);

// That form as the decode workers take it.
const DecodeTexture& texture_decoder();

}  // namespace zef::client
