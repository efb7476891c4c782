/*
 * Draws Text components as sprites. draw_texts opens a font once, finds the texts whose key has
 * changed, lays each out into an image and places that on a child sprite entity. For the layout,
 * HarfBuzz turns each line into positioned glyphs and FreeType renders them. TextFont::State owns
 * the handles of both libraries and a glyph cache, and its size must be set before shaping or
 * fetching glyphs.
 */
#include "zef/client/render/text_2d.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "zef/base/platform.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::client::render {
namespace {

// left runs from the pen to the first column and top from the baseline up to the first row. Width
// and rows stay 0 for a glyph with nothing to draw.
struct GlyphBitmap {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
  std::vector<std::uint8_t> coverage;  // rows x width
};

struct ShapedLine {
  std::vector<std::pair<std::uint32_t, std::int32_t>> glyphs;  // glyph id, pen x in pixels
  std::int32_t width = 0;
};

}  // namespace

// FreeType does not copy a font opened from memory, so the file bytes must stay unmoved for as
// long as the face exists.
struct TextFont::State {
  std::vector<std::uint8_t> file;  // the font file, which the face reads from
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  std::uint32_t pixel_size = 0;
  // The size is part of the key because a glyph id is the same at every size. Entries are kept
  // until the font is destroyed.
  std::map<std::pair<std::uint32_t, std::uint32_t>, GlyphBitmap> glyphs;  // (size, glyph)

  // Releases in reverse order of creation. The null checks matter when open() gives up halfway,
  // and the file bytes go last, after this body has run.
  ~State() {
    if (font != nullptr) hb_font_destroy(font);
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  void set_size(std::uint32_t size) {
    if (size == pixel_size) return;
    FT_Set_Pixel_Sizes(face, 0, size);
    // HarfBuzz keeps its own scale for the face; without this call, lines would be shaped with the
    // advances of the previous size.
    hb_ft_font_changed(font);
    pixel_size = size;
  }

  // Returns the cached glyph or renders it now. A failed load is stored as an empty glyph and so
  // is not tried again. Elements of a std::map do not move, so the reference survives later
  // insertions.
  const GlyphBitmap& glyph(std::uint32_t id) {
    const auto key = std::pair{pixel_size, id};
    if (const auto it = glyphs.find(key); it != glyphs.end()) return it->second;
    GlyphBitmap out;
    if (FT_Load_Glyph(face, id, FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      out.left = slot->bitmap_left;
      out.top = slot->bitmap_top;
      // Other pixel modes are left with no coverage, so such glyphs draw nothing.
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        out.width = bitmap.width;
        out.rows = bitmap.rows;
        out.coverage.resize(std::size_t{out.width} * out.rows);
        for (std::uint32_t y = 0; y < out.rows; ++y) {
          // Copied row by row because pitch, the distance between rows in bytes, can be larger
          // than the width.
          const std::uint8_t* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
          std::copy_n(row, out.width, out.coverage.begin() + std::ptrdiff_t{y} * out.width);
        }
      }
    }
    return glyphs.emplace(key, std::move(out)).first->second;
  }

  ShapedLine shape(std::string_view line) {
    ShapedLine shaped;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, line.data(), static_cast<int>(line.size()), 0,
                       static_cast<int>(line.size()));
    // Derives direction, script and language from the text itself, separately for each line.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    // Summed in 64ths of a pixel and rounded only on output, so errors do not build up along the
    // line. A pen at 100 places a glyph at pixel 1, while a line ending at 100 is 2 pixels wide.
    std::int64_t pen = 0;  // 26.6
    for (unsigned i = 0; i < count; ++i) {
      // After shaping, codepoint holds a glyph index of the font and no longer a character.
      shaped.glyphs.emplace_back(info[i].codepoint,
                                 static_cast<std::int32_t>((pen + pos[i].x_offset) >> 6));
      pen += pos[i].x_advance;
    }
    shaped.width = static_cast<std::int32_t>((pen + 63) >> 6);
    hb_buffer_destroy(buffer);
    return shaped;
  }
};

TextFont::TextFont(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, because destroying a unique_ptr needs the full type.
TextFont::TextFont(TextFont&&) noexcept = default;
TextFont& TextFont::operator=(TextFont&&) noexcept = default;
TextFont::~TextFont() = default;

// The order is the preference, since open_first stops at the first font that opens: the one beside
// the program, then the system's.
std::vector<std::filesystem::path> font_candidates(const FontPlaces& places) {
  std::vector<std::filesystem::path> paths;
  if (places.program_dir) paths.push_back(*places.program_dir / "fonts" / kShippedFontName);
  if (places.windows) {
    const std::filesystem::path fonts =
        places.windows_dir.value_or(std::filesystem::path("C:\\Windows")) / "Fonts";
    for (const char* name : {"arial.ttf", "segoeui.ttf", "tahoma.ttf", "verdana.ttf"}) {
      paths.push_back(fonts / name);
    }
  } else {
    paths.emplace_back(kDefaultFontPath);
  }
  return paths;
}

FontPlaces this_program_font_places() {
  FontPlaces places;
  if (const auto program = program_path(); program && program->has_parent_path()) {
    places.program_dir = program->parent_path();
  }
#ifdef _WIN32
  places.windows = true;
  places.windows_dir = environment_path("WINDIR");
#endif
  return places;
}

std::expected<TextFont, std::string> TextFont::open(const std::filesystem::path& path) {
  auto state = std::make_unique<State>();
  // Read whole and opened from memory: FreeType's own file opening takes no
  // UTF-8 paths on Windows.
  auto bytes = client::read_file_bounded(path);
  if (!bytes) return std::unexpected("cannot open font " + bytes.error().message);
  // Moved into the state before the face is created, because the face keeps pointing at these
  // bytes.
  state->file = std::move(*bytes);
  if (FT_Init_FreeType(&state->library) != 0) return std::unexpected("FreeType did not start");
  if (FT_New_Memory_Face(state->library, state->file.data(),
                         static_cast<FT_Long>(state->file.size()), 0, &state->face) != 0) {
    return std::unexpected("cannot open font " + path_to_utf8(path) +
                           ": not a font FreeType reads");
  }
  // The size is set before the HarfBuzz font is made so that it starts with a valid scale.
  // pixel_size has to record the same 16, or set_size would misjudge whether a change is needed.
  FT_Set_Pixel_Sizes(state->face, 0, 16);
  state->font = hb_ft_font_create_referenced(state->face);
  state->pixel_size = 16;
  return TextFont(std::move(state));
}

// Individual errors are dropped; if nothing opens, the message lists the paths tried.
std::expected<std::pair<TextFont, std::filesystem::path>, std::string> TextFont::open_first(
    std::span<const std::filesystem::path> paths) {
  std::string tried;
  for (const std::filesystem::path& path : paths) {
    if (auto font = open(path)) return std::pair{std::move(*font), path};
    tried += (tried.empty() ? "" : ", ") + path_to_utf8(path);
  }
  return std::unexpected("no font could be opened (tried " + tried + ")");
}

TextImage TextFont::layout(std::string_view text, std::uint32_t pixel_size, TextAlign align) {
  State& s = *state_;
  s.set_size(std::max<std::uint32_t>(pixel_size, 1));
  std::vector<ShapedLine> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    // A trailing newline yields a last, empty line that still adds to the height: "a\n" has two
    // lines.
    lines.push_back(
        s.shape(text.substr(start, end == std::string_view::npos ? text.npos : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  TextImage out;
  std::int32_t width = 0;
  for (const ShapedLine& line : lines) width = std::max(width, line.width);
  // Text without width returns a 0x0 image, which draw_texts takes as a sign to hide the sprite.
  if (text.empty() || width <= 0) return out;
  const FT_Size_Metrics& metrics = s.face->size->metrics;
  // Both extents round outwards from 64ths. An ascender of 700 becomes 11, and a descender, which
  // FreeType gives as negative, goes from -200 to 4.
  const auto ascender = static_cast<std::int32_t>((metrics.ascender + 63) >> 6);
  const auto descender = static_cast<std::int32_t>(-(metrics.descender >> 6));
  const auto line_height =
      std::max(static_cast<std::int32_t>((metrics.height + 63) >> 6), ascender + descender);
  // The last line adds only its ascent and descent. Two lines with height 16, ascender 11 and
  // descender 4 give 16 + 11 + 4 = 31.
  const auto height =
      line_height * static_cast<std::int32_t>(lines.size() - 1) + ascender + descender;
  out.image.width = static_cast<std::uint32_t>(width);
  out.image.height = static_cast<std::uint32_t>(height);
  // All pixels are white and start transparent. Glyphs write alpha only, so the sprite's colour
  // alone tints the text.
  out.image.pixels.assign(std::size_t{out.image.width} * out.image.height * 4, 255);
  for (std::size_t i = 3; i < out.image.pixels.size(); i += 4) out.image.pixels[i] = 0;
  out.baseline_y = ascender;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const ShapedLine& line = lines[l];
    const std::int32_t x0 = align == TextAlign::Left    ? 0
                            : align == TextAlign::Right ? width - line.width
                                                        : (width - line.width) / 2;
    const std::int32_t baseline = ascender + line_height * static_cast<std::int32_t>(l);
    for (const auto& [id, pen] : line.glyphs) {
      const GlyphBitmap& g = s.glyph(id);
      for (std::uint32_t y = 0; y < g.rows; ++y) {
        const std::int32_t py = baseline - g.top + static_cast<std::int32_t>(y);
        // Glyphs can reach past their advance or the font's metrics, so pixels outside the image
        // are cut off.
        if (py < 0 || py >= height) continue;
        for (std::uint32_t x = 0; x < g.width; ++x) {
          const std::int32_t px = x0 + pen + g.left + static_cast<std::int32_t>(x);
          if (px < 0 || px >= width) continue;
          std::uint8_t& a =
              out.image.pixels[(static_cast<std::size_t>(py) * out.image.width + px) * 4 + 3];
          // Neighbouring glyph boxes can overlap. Keeping the larger coverage stops one from
          // erasing the other and cannot overflow a byte.
          a = std::max(a, g.coverage[std::size_t{y} * g.width + x]);
        }
      }
    }
  }
  return out;
}

}  // namespace zef::client::render

namespace zef::play {
namespace {

// Covers what affects the sprite, so even a change of colour alone lays the text out again. The
// NUL keeps digits at the end of the text apart from the numbers. Floats are compared to six
// decimals.
std::string text_key(const Text& t) {
  std::string key = t.text;
  key += '\0';
  for (float f :
       {t.size, t.colour[0], t.colour[1], t.colour[2], t.colour[3], t.anchor[0], t.anchor[1]}) {
    key += std::to_string(f) + ",";
  }
  key += std::to_string(static_cast<int>(t.align));
  return key;
}

}  // namespace

void draw_texts(engine::World& world) {
  auto* images = world.get_resource_mut<engine::ImageStore>();
  if (images == nullptr) return;
  TextFonts& fonts = world.init_resource<TextFonts>();
  if (!fonts.tried) {
    // Set before the attempt, so a failed search is reported once and not repeated on later runs.
    // The early return above leaves it unset while there is no image store.
    fonts.tried = true;
    const auto paths = client::render::font_candidates(client::render::this_program_font_places());
    if (auto font = client::render::TextFont::open_first(paths)) {
      fonts.font = std::make_shared<client::render::TextFont>(std::move(font->first));
    } else {
      std::cerr << "text: " << font.error() << '\n';
    }
  }
  if (!fonts.font) return;
  const std::shared_ptr<client::render::TextFont> font = fonts.font;

  // Copied out first, because the second loop spawns entities and inserts components, which must
  // not happen during the query.
  std::vector<std::pair<engine::Entity, Text>> changed;
  for (auto [e, text] : world.query<engine::Entity, const Text&>()) {
    const TextSprite* sprite = world.get<TextSprite>(e);
    if (sprite == nullptr || sprite->key != text_key(text)) changed.emplace_back(e, text);
  }
  for (auto& [e, text] : changed) {
    const client::render::TextImage laid =
        font->layout(text.text, static_cast<std::uint32_t>(std::lround(text.size)), text.align);
    const auto w = static_cast<float>(laid.image.width);
    const auto h = static_cast<float>(laid.image.height);
    // Text with no visible size keeps its child, hidden and without an image, ready for the next
    // change.
    engine::Sprite sprite{.colour = text.colour, .custom_size = {w, h}, .image = std::nullopt};
    if (laid.image.width > 0) {
      engine::ImageAsset asset;
      asset.width = laid.image.width;
      asset.height = laid.image.height;
      asset.data = laid.image.pixels;
      sprite.image = images->add(std::move(asset));
    }
    // The box's anchor point on the entity's origin.
    const engine::Transform offset = engine::Transform::from_translation(
        engine::Vec3(-text.anchor[0] * w, -text.anchor[1] * h, 0.0f));
    const engine::Visibility shown =
        laid.image.width > 0 ? engine::Visibility::kInherited : engine::Visibility::kHidden;
    TextSprite* existing = world.get_mut<TextSprite>(e);
    if (existing != nullptr && world.get<engine::Sprite>(existing->child) != nullptr) {
      // The old image is removed before its handle is overwritten; otherwise each change of text
      // would leave one behind in the store.
      if (auto old = world.get<engine::Sprite>(existing->child)->image) images->remove(*old);
      *world.get_mut<engine::Sprite>(existing->child) = sprite;
      *world.get_mut<engine::Transform>(existing->child) = offset;
      *world.get_mut<engine::Visibility>(existing->child) = shown;
      existing->key = text_key(text);
      continue;
    }
    // Without render layers a text is on layer 0, the after-world camera's.
    const engine::RenderLayers* own = world.get<engine::RenderLayers>(e);
    const engine::RenderLayers layers = own != nullptr ? *own : engine::RenderLayers{};
    const engine::Entity child =
        world.spawn(sprite, offset, shown, engine::VisibilityClass::of<engine::Sprite>(), layers);
    engine::hierarchy::set_parent(world, child, e);
    // Also replaces a TextSprite whose child has vanished. The stored key is what lets the next
    // run skip this text.
    world.insert(e, TextSprite{child, text_key(text)});
  }
}

}  // namespace zef::play
