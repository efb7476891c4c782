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

#include "zef/client/decode_workers.hpp"
#include "zef/client/texture_pack.hpp"
#include "zef/formats/texdef.hpp"

namespace zef::client {

// One texture of a package's OBJECTS data.
struct TextureEntry {
  std::uint32_t number = 0;
  std::uint32_t data_offset = 0;  // in the TEXTURES data; the record's payload offset
  std::uint16_t flags = 0;        // 0x04 clamp U, 0x08 clamp V, 0x20 no texture
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t format = 0;
};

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

}  // namespace zef::client
