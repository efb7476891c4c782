// Drawn 2D text: lines shaped with HarfBuzz, glyphs rasterised by FreeType
// once per (glyph, pixel size) into a glyph cache and composed into one
// image per text, shown by a child sprite of the Text entity so that the
// text's anchor point sits on the entity's translation.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/base/image.hpp"
#include "zef/engine/world.hpp"

namespace zef::client::render {

// The engine's default font: DejaVu Sans where Debian installs it.
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font that ships beside the programs, in their "fonts" folder.
inline constexpr const char* kShippedFontName = "DejaVuSans.ttf";

// Where the program looks for its font.
struct FontPlaces {
  std::optional<std::filesystem::path> program_dir;  // the running program's folder
  std::optional<std::filesystem::path> windows_dir;  // WINDIR, on Windows
  bool windows = false;
};

// The fonts to try, in order: the shipped font in the program folder's
// "fonts"; then on Windows the system's Arial, Segoe UI, Tahoma (which Wine
// provides) and Verdana in WINDIR's "Fonts" (C:\Windows without WINDIR);
// elsewhere kDefaultFontPath.
std::vector<std::filesystem::path> font_candidates(const FontPlaces& places);

// This program's places.
FontPlaces this_program_font_places();

enum class TextAlign : std::uint8_t { Left, Centre, Right };

// A laid-out text: white pixels with the glyphs' coverage as alpha, and
// the offset of the first line's baseline origin in the image.
struct TextImage {
  Rgba8Image image;
  std::int32_t origin_x = 0;
  std::int32_t baseline_y = 0;
};

class TextFont {
 public:
  static std::expected<TextFont, std::string> open(const std::filesystem::path& path);
  // The first of the paths that opens, with its path; else "no font could be
  // opened (tried A, B)".
  static std::expected<std::pair<TextFont, std::filesystem::path>, std::string> open_first(
      std::span<const std::filesystem::path> paths);
  TextFont(TextFont&&) noexcept;
  TextFont& operator=(TextFont&&) noexcept;
  ~TextFont();

  // The lines of `text` (split at '\n') at `pixel_size`, each aligned in
  // the width of the widest; an empty text gives an empty image.
  TextImage layout(std::string_view text, std::uint32_t pixel_size, TextAlign align);

 private:
  struct State;
  explicit TextFont(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zef::client::render

namespace zef::play {

// The font of the text system; none when the default font did not open
// (logged once).
struct TextFonts {
  std::shared_ptr<client::render::TextFont> font;
  bool tried = false;
};

// The drawn form of a Text: its child sprite and what it shows.
struct TextSprite {
  engine::Entity child{};
  std::string key;
};

// Gives every Text entity a child sprite on its render layers (layer 0
// without them) with its laid-out image, again when its text, size, colour,
// anchor or alignment change.
void draw_texts(engine::World& world);

}  // namespace zef::play
