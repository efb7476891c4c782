/*
 * Turns the bitmaps of a package into RGBA pixels by two routes. The strict route needs exactly
 * one matching texture record, from which it takes the name; the lenient one takes the first match
 * and also handles two alpha-only formats. decode_package_textures tries the strict route first
 * and falls back to the lenient one just for HUD packages. package_texture_image goes straight to
 * the lenient route and may then swap the result for a texture pack's replacement.
 */
#include "zef/client/hd/package_textures.hpp"

#include <algorithm>
#include <array>

#include "zef/client/textures/texture_pack.hpp"

namespace zef::client::hd::census {
namespace {

constexpr std::uint8_t kAlphaBytes = 130;
constexpr std::uint8_t kNoTexture = 0x20;
// Full opacity on this alpha scale is 128, not 255.
constexpr std::uint8_t kOpaque = 128;

// A bitmap is tied to its record by these four values together. Records that share a data offset
// but differ in format or size are therefore not confused.
bool matches(const formats::TexDef& record, const formats::ObjectBitmap& entry) {
  return record.payload_offset == entry.data_offset && record.format == entry.format &&
         record.size_a == entry.size_a && record.size_b == entry.size_b;
}

// The 16-bit colour formats keep only "transparent" or "opaque".
void normalise_alpha(std::uint8_t format, std::vector<std::uint8_t>& pixels) {
  // In these formats any non-zero alpha becomes 128, so 1 and 200 end up alike and 0 stays 0.
  // Other formats keep their graded alpha.
  if (format != 0 && format != 16 && format != 48) return;
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 0) pixels[i] = kOpaque;
  }
}

// Builds white texels whose alpha is the input times the scale. The product is cut to a byte: with
// a scale of 8, 16 becomes 128 and 31 is the largest input that still fits.
std::vector<std::uint8_t> white_texels(std::span<const std::uint8_t> alphas, unsigned scale) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(alphas.size() * 4);
  for (const std::uint8_t a : alphas) {
    pixels.insert(pixels.end(), {255, 255, 255, static_cast<std::uint8_t>(a * scale)});
  }
  return pixels;
}

}  // namespace

std::string bitmap_label(const formats::ObjectsFile& objects, std::uint64_t number) {
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // number. The first definition for the bitmap wins, and an empty string means that it has none.
  const auto found = std::ranges::find_if(objects.bitmap_definitions, [&](const auto& definition) {
    return definition.bitmap_index >= 0 &&
           static_cast<std::uint64_t>(definition.bitmap_index) == number;
  });
  return found == objects.bitmap_definitions.end() ? std::string() : found->name;
}

// The listed names must match in full, so "TITLE2" is not a HUD package, while anything below
// "MAPS/" is.
bool is_hud_package(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kNames = {"SONY",   "TITLE",  "STATIC",
                                                             "SELECT", "GROUP1", "CREDITS"};
  return std::ranges::find(kNames, name) != kNames.end() || name.starts_with("MAPS/");
}

// The strict route: gives nothing unless one record, and no other, describes the bitmap. The
// bitmap number is not set here; decode_package_textures fills it in.
std::optional<PackageTexture> texture_from_texdef(const formats::ObjectsFile& objects,
                                                  std::span<const formats::TexDef> texdefs,
                                                  std::span<const std::uint8_t> textures,
                                                  std::uint64_t number) {
  if (number >= objects.bitmaps.size()) return std::nullopt;
  const formats::ObjectBitmap& entry = objects.bitmaps[number];
  if (entry.format == formats::kFormat146Bitmap) return std::nullopt;
  const auto is_match = [&](const formats::TexDef& record) { return matches(record, entry); };
  const auto first = std::ranges::find_if(texdefs, is_match);
  if (first == texdefs.end()) return std::nullopt;
  // A second match would leave it open which record's name belongs to the bitmap, so the texture
  // is refused rather than given the first name.
  if (std::find_if(first + 1, texdefs.end(), is_match) != texdefs.end()) return std::nullopt;
  if ((entry.word_8 & kNoTexture) != 0) return std::nullopt;
  auto image = formats::texdef::decode(*first, textures, 0);
  if (!image || image->pixels.empty()) return std::nullopt;
  normalise_alpha(entry.format, image->pixels);
  return PackageTexture{first->name, std::move(image->pixels)};
}

// The lenient route: the first matching record is enough, and the kNoTexture bit is not consulted.
// Bitmaps refused by texture_from_texdef for either reason can still decode here.
std::optional<std::vector<std::uint8_t>> texture_from_entry(
    const formats::ObjectsFile& objects, std::span<const formats::TexDef> texdefs,
    std::span<const std::uint8_t> textures, std::uint64_t number) {
  if (number >= objects.bitmaps.size()) return std::nullopt;
  const formats::ObjectBitmap& entry = objects.bitmaps[number];
  if (entry.format == kAlphaBytes) {
    const std::uint64_t size = std::uint64_t{entry.size_a} * entry.size_b;
    // The offset is checked first so that the subtraction cannot go below zero. With 100 bytes of
    // data, offset 90 and size 16, only 10 bytes remain and the bitmap is refused.
    if (entry.data_offset > textures.size() || size > textures.size() - entry.data_offset) {
      return std::nullopt;
    }
    return white_texels(textures.subspan(entry.data_offset, size), 1);
  }
  if (entry.format == formats::kFormat146Bitmap) {
    const auto bitmap = formats::objects::read_bitmap(entry, textures);
    if (!bitmap) return std::nullopt;
    // Scaled by 8 to reach the 0 to 128 alpha range, unlike the one-byte format above, whose
    // values are used unchanged.
    return white_texels(*bitmap, 8);
  }
  const auto record =
      std::ranges::find_if(texdefs, [&](const auto& r) { return matches(r, entry); });
  if (record == texdefs.end()) return std::nullopt;
  auto image = formats::texdef::decode_base_level(*record, textures);
  if (!image) return std::nullopt;
  normalise_alpha(entry.format, image->pixels);
  return std::move(image->pixels);
}

// Results come in bitmap order but may have gaps, which is why each carries its own number: a
// position in this vector is not a bitmap index.
std::vector<PackageTexture> decode_package_textures(const CensusPackage& package,
                                                    std::string_view name) {
  const bool hud = is_hud_package(name);
  std::vector<PackageTexture> decoded;
  for (std::uint64_t n = 0; n < package.objects.bitmaps.size(); ++n) {
    if (auto texture =
            texture_from_texdef(package.objects, package.texdefs.records, package.textures, n)) {
      texture->number = n;
      decoded.push_back(std::move(*texture));
    } else if (!hud) {
      // Outside HUD packages a bitmap refused by the strict route is dropped.
      continue;
    } else if (auto pixels = texture_from_entry(package.objects, package.texdefs.records,
                                                package.textures, n)) {
      // This route yields no record name, so the label comes from the bitmap definitions and may
      // be empty.
      decoded.push_back({bitmap_label(package.objects, n), std::move(*pixels), n, true});
    }
  }
  return decoded;
}

std::expected<std::vector<SizedTexture>, PackageError> package_textures(
    const CatalogIndex& catalog, std::string_view name) {
  const auto package = load_package(catalog, name);
  if (!package) return std::unexpected(package.error());
  std::vector<SizedTexture> out;
  for (auto& texture : decode_package_textures(*package, name)) {
    // The number was set from an index into this same array, so it is in range. It is read here,
    // before the texture is moved away on the next line.
    const formats::ObjectBitmap& entry = package->objects.bitmaps[texture.number];
    out.push_back({std::move(texture), entry.size_a, entry.size_b, entry.word_8});
  }
  return out;
}

}  // namespace zef::client::hd::census

namespace zef::client {

std::optional<engine::ImageAsset> package_texture_image(const formats::ObjectsFile& objects,
                                                        std::span<const formats::TexDef> texdefs,
                                                        std::span<const std::uint8_t> textures,
                                                        std::uint64_t number, bool use_pack,
                                                        const texture_pack::TexturePackState& pack) {
  auto pixels = hd::census::texture_from_entry(objects, texdefs, textures, number);
  if (!pixels) return std::nullopt;
  // Reached only after a successful decode, which has already checked the number against the
  // array.
  const formats::ObjectBitmap& entry = objects.bitmaps[number];
  if (use_pack && pack.any_folder_active()) {
    // The pack is handed the decoded pixels along with the size, label and word_8. If it offers
    // nothing, the pixels are still intact for the return below.
    if (auto replacement = pack.resolve_texture(entry.size_a, entry.size_b, *pixels,
                                                hd::census::bitmap_label(objects, number),
                                                entry.word_8)) {
      // The replacement brings its own dimensions, which need not equal those of the bitmap.
      return engine::ImageAsset{.data = std::move(replacement->pixels),
                                .width = replacement->width,
                                .height = replacement->height};
    }
  }
  return engine::ImageAsset{.data = std::move(*pixels), .width = entry.size_a, .height = entry.size_b};
}

std::optional<engine::ImageAsset> package_texture_image(const formats::ObjectsFile& objects,
                                                        std::span<const formats::TexDef> texdefs,
                                                        std::span<const std::uint8_t> textures,
                                                        std::uint64_t number, bool use_pack) {
  return package_texture_image(objects, texdefs, textures, number, use_pack,
                               texture_pack::state());
}

}  // namespace zef::client
