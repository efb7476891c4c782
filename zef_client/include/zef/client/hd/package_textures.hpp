// A package's textures as RGBA8 in the console's alpha range (128 opaque).
//
// The texdef path decodes an entry from its one matching texture definition
// record (same payload offset, format and size); ambiguous entries, entries
// flagged 0x20 and format-146 bitmaps are left to the fallback path, which
// only HUD packages and `package_texture_image` take: plain alpha bitmaps
// (formats 130 and 146) in white, other formats from the first matching
// record.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/client/hd/packages.hpp"
#include "zef/client/textures/texture_pack.hpp"
#include "zef/engine/assets.hpp"

namespace zef::client::hd::census {

struct PackageTexture {
  std::string label;
  std::vector<std::uint8_t> pixels;  // R, G, B, A per texel
  std::uint64_t number = 0;          // the texture entry
  bool hud = false;                  // decoded by the HUD fallback path
};

// A decoded texture with its entry's size and flag word.
struct SizedTexture {
  PackageTexture texture;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t flags = 0;
};

// "SONY", "TITLE", "STATIC", "SELECT", "GROUP1", "CREDITS" or "MAPS/...".
bool is_hud_package(std::string_view name);

// The name of the first bitmap definition of texture `number`, or "".
std::string bitmap_label(const formats::ObjectsFile& objects, std::uint64_t number);

// The name of the first bitmap definition of texture `number`, or "".
std::string bitmap_label(const formats::ObjectsFile& objects, std::uint64_t number);

// The texdef path: label and pixels (number and hud left unset).
std::optional<PackageTexture> texture_from_texdef(const formats::ObjectsFile& objects,
                                                  std::span<const formats::TexDef> texdefs,
                                                  std::span<const std::uint8_t> textures,
                                                  std::uint64_t number);

// The fallback path: the pixels.
std::optional<std::vector<std::uint8_t>> texture_from_entry(
    const formats::ObjectsFile& objects, std::span<const formats::TexDef> texdefs,
    std::span<const std::uint8_t> textures, std::uint64_t number);

// Every texture the package's kind of package decodes, in entry order.
std::vector<PackageTexture> decode_package_textures(const CensusPackage& package,
                                                    std::string_view name);

std::expected<std::vector<SizedTexture>, PackageError> package_textures(
    const CatalogIndex& catalog, std::string_view name);

}  // namespace zef::client::hd::census

namespace zef::client {

// One texture by the fallback path as an RGBA8 image, replaced through the
// texture pack when `use_pack` and a folder of it is set.
std::optional<engine::ImageAsset> package_texture_image(const formats::ObjectsFile& objects,
                                                        std::span<const formats::TexDef> texdefs,
                                                        std::span<const std::uint8_t> textures,
                                                        std::uint64_t number, bool use_pack,
                                                        const texture_pack::TexturePackState& pack);
// With the process's texture-pack state.
std::optional<engine::ImageAsset> package_texture_image(const formats::ObjectsFile& objects,
                                                        std::span<const formats::TexDef> texdefs,
                                                        std::span<const std::uint8_t> textures,
                                                        std::uint64_t number, bool use_pack);

}  // namespace zef::client
