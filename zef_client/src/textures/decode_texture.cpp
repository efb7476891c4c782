/*
 * Turns a texture entry into RGBA levels ready for use: it finds the one matching record, decodes
 * its mip chain, lets an active texture pack replace the result, classifies the alpha and applies
 * the sharpening filter. The shorter overload supplies the global pack state, and
 * texture_decoder() wraps that overload as a shared callable.
 */
#include "zef/client/textures/decode_texture.hpp"

#include <utility>

#include "zef/client/textures/texfilter.hpp"

namespace zef::client {
namespace {

// Alpha counts as full from 0x80 upwards, not from 0xFF.
constexpr std::uint8_t kOpaque = 0x80;

bool matches(const formats::TexDef& record, const TextureEntry& entry) {
  return record.payload_offset == entry.data_offset && record.format == entry.format &&
         record.size_a == entry.width && record.size_b == entry.height;
}

bool has_one_bit_alpha(std::uint8_t format) {
  using formats::TexFormat;
  return format == std::to_underlying(TexFormat::Colour16) ||
         format == std::to_underlying(TexFormat::Index4Colour16) ||
         format == std::to_underlying(TexFormat::Index8Colour16);
}

}  // namespace

// Looks at every fourth byte, the alpha. One value from 2 to 0x7F settles on Translucent; 0 and 1
// only make it Cutout. So alphas 80, 00, 80 in hex give Cutout, and 80, 40 give Translucent.
AlphaClass alpha_class(std::span<const std::uint8_t> rgba) {
  bool below_opaque = false;
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    const std::uint8_t a = rgba[i];
    if (a >= 2 && a < kOpaque) return AlphaClass::Translucent;
    if (a < kOpaque) below_opaque = true;
  }
  return below_opaque ? AlphaClass::Cutout : AlphaClass::Opaque;
}

DecodeResult decode_texture(std::span<const formats::TexDef> records,
                            std::span<const std::uint8_t> textures, const TextureEntry& entry,
                            std::string_view label, bool sharp,
                            const texture_pack::TexturePackState& pack) {
  const formats::TexDef* record = nullptr;
  for (const formats::TexDef& candidate : records) {
    if (!matches(candidate, entry)) continue;
    if (record != nullptr) return std::nullopt;  // ambiguous
    record = &candidate;
  }
  if (record == nullptr || (entry.flags & kNoTextureFlag) != 0) return std::nullopt;

  std::vector<std::vector<std::uint8_t>> levels;
  // The base level comes on top of mip_count, hence the <=. Stopping at the first failure keeps
  // the chain free of gaps, and a failed base level leaves it empty.
  for (unsigned level = 0; level <= record->mip_count; ++level) {
    auto image = formats::texdef::decode(*record, textures, static_cast<std::uint8_t>(level));
    if (!image || image->pixels.empty()) break;
    levels.push_back(std::move(image->pixels));
  }
  if (levels.empty()) return std::nullopt;

  DecodedTexture texture;
  texture.width = entry.width;
  texture.height = entry.height;
  // Counted before filtering, so generated levels are not included.
  texture.source_levels = static_cast<std::uint8_t>(levels.size());
  // Any nonzero alpha becomes kOpaque, so these formats can't be classed as Translucent unless a
  // pack replaces them. This runs before the pack lookup, which therefore receives the adjusted
  // pixels.
  if (has_one_bit_alpha(record->format)) {
    for (auto& level : levels) {
      for (std::size_t i = 3; i < level.size(); i += 4) level[i] = level[i] != 0 ? kOpaque : 0;
    }
  }
  if (pack.any_folder_active()) {
    if (auto replacement =
            pack.resolve_texture(entry.width, entry.height, levels.front(), label, entry.flags)) {
      // The replacement takes the place of the whole chain, since the old mips would no longer
      // match its picture or size.
      levels.assign(1, std::move(replacement->pixels));
      texture.width = static_cast<std::uint16_t>(replacement->width);
      texture.height = static_cast<std::uint16_t>(replacement->height);
      texture.source_levels = 1;
    }
  }
  // Must follow the replacement, to describe the final pixels, and precede the next line, which
  // moves the levels away.
  texture.alpha_class = alpha_class(levels.front());
  texture.levels = texfilter::apply_filter(texture.width, texture.height, std::move(levels), sharp);
  return texture;
}

DecodeResult decode_texture(std::span<const formats::TexDef> records,
                            std::span<const std::uint8_t> textures, const TextureEntry& entry,
                            std::string_view label, bool sharp) {
  return decode_texture(records, textures, entry, label, sharp, texture_pack::state());
}

// The pack state is fetched on each call, not stored when the decoder is built.
const DecodeTexture& texture_decoder() {
  static const DecodeTexture decoder =
      [](std::span<const formats::TexDef> records, std::span<const std::uint8_t> textures,
         const TextureEntry& entry, std::string_view label,
         bool sharp) { return decode_texture(records, textures, entry, label, sharp); };
  return decoder;
}

}  // namespace zef::client
