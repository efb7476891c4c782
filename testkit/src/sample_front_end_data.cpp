#include "zef/testkit/sample_front_end_data.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/audio_table_file.hpp"
#include "zef/testkit/sample_sound_level.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/fnt_file.hpp"
#include "zef/testkit/model_package.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/sample_player_effects.hpp"
#include "zef/testkit/texdef_file.hpp"
#include "zef/testkit/textrom_file.hpp"

// The builders' field structs are filled by designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::testkit {

namespace {

using Buffer = std::vector<std::uint8_t>;

// PDAT record: stat bases and caps (f32), then the body's floats that level
// start copies into the player record: its height (halved there), its
// collision radius and the heights of its local point and collision centre.
constexpr std::size_t kPdatRecordSize = 0x180;
constexpr std::size_t kStrengthBase = 40;
constexpr std::size_t kBodyHeight = 72;
constexpr std::size_t kBodyRadius = 76;
// The seconds a power-up's own time is multiplied by.
constexpr std::size_t kPowerUpTime = 88;
constexpr float kPowerUpTimeScale = 1.0F;
constexpr float kStatCap = 100.0F;
constexpr float kHeight = 2.0F;
constexpr float kRadius = 0.5F;
constexpr float kPointHeight = 2.0F;
constexpr float kCentreHeight = 1.0F;

// The fonts' glyphs: every printable byte, each in a cell of the font's
// height by half of it (4 at least) of a sheet 16 cells wide, in code order.
constexpr std::uint32_t kFirstGlyph = 0x21;
constexpr std::uint32_t kLastGlyph = 0x7E;
constexpr std::uint32_t kSheetCells = 16;
constexpr std::uint32_t kSheetRows = (kLastGlyph - kFirstGlyph) / kSheetCells + 1;
constexpr std::uint32_t kCreditsHeight = 16;
// The font the glowing texts draw with.
constexpr std::size_t kGlowFont = 6;

struct FontCell {
  std::uint32_t width, height;
  // The sheet's side: a row of cells (wider than the rows are high), to a
  // power of two as texture sides are.
  std::uint16_t side() const { return static_cast<std::uint16_t>(std::bit_ceil(kSheetCells * width)); }
};

FontCell font_cell(std::uint32_t height) {
  const FontCell cell{std::max<std::uint32_t>(height / 2, 4), height};
  ZEF_ASSERT(kSheetRows * cell.height <= cell.side(), "a font's rows fit its square sheet");
  return cell;
}

// The height a font's name gives ("FONT12" is 12 high) up to 16, which
// keeps the sheets small; 16 without a number.
std::uint32_t named_height(std::string_view name) {
  std::uint32_t height = 0;
  for (const char c : name) {
    if (std::isdigit(static_cast<unsigned char>(c))) height = height * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return height >= 6 && height <= 64 ? std::min(height, kCreditsHeight) : kCreditsHeight;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

Buffer font(std::uint32_t height) {
  const FontCell cell = font_cell(height);
  FntFileBuilder b(cell.height);
  for (std::uint32_t code = kFirstGlyph; code <= kLastGlyph; ++code) {
    const std::uint32_t at = code - kFirstGlyph;
    b.glyph(code, cell.width, at % kSheetCells * cell.width, at / kSheetCells * cell.height);
  }
  return b.build();
}

// A glyph's shape on a grid of 3 by 5 dots, rows from the top, three bits a
// row with the left dot highest; lower case letters share the capitals'. A
// byte without a shape is a hollow box.
std::uint16_t glyph_shape(char c) {
  constexpr std::uint16_t kLetters[26] = {
      0b010'101'111'101'101, 0b110'101'110'101'110, 0b011'100'100'100'011, 0b110'101'101'101'110,
      0b111'100'110'100'111, 0b111'100'110'100'100, 0b011'100'101'101'011, 0b101'101'111'101'101,
      0b111'010'010'010'111, 0b001'001'001'101'010, 0b101'101'110'101'101, 0b100'100'100'100'111,
      0b101'111'111'101'101, 0b110'101'101'101'101, 0b010'101'101'101'010, 0b110'101'110'100'100,
      0b010'101'101'110'011, 0b110'101'110'101'101, 0b011'100'010'001'110, 0b111'010'010'010'010,
      0b101'101'101'101'111, 0b101'101'101'101'010, 0b101'101'111'111'101, 0b101'101'010'101'101,
      0b101'101'010'010'010, 0b111'001'010'100'111};
  constexpr std::uint16_t kDigits[10] = {
      0b111'101'101'101'111, 0b010'110'010'010'111, 0b110'001'010'100'111, 0b110'001'010'001'110,
      0b101'101'111'001'001, 0b111'100'110'001'110, 0b011'100'111'101'111, 0b111'001'010'010'010,
      0b111'101'111'101'111, 0b111'101'111'001'110};
  const auto byte = static_cast<unsigned char>(c);
  if (std::isalpha(byte)) return kLetters[std::toupper(byte) - 'A'];
  if (std::isdigit(byte)) return kDigits[byte - '0'];
  constexpr std::pair<char, std::uint16_t> kMarks[] = {
      {'.', 0b000'000'000'000'010}, {',', 0b000'000'000'010'100}, {'!', 0b010'010'010'000'010},
      {'?', 0b110'001'010'000'010}, {':', 0b000'010'000'010'000}, {'-', 0b000'000'111'000'000},
      {'/', 0b001'001'010'100'100}, {'%', 0b101'001'010'100'101}, {'\'', 0b010'010'000'000'000},
      {'(', 0b010'100'100'100'010}, {')', 0b010'001'001'001'010}};
  for (const auto& [mark, shape] : kMarks) {
    if (mark == c) return shape;
  }
  return 0b111'101'101'101'111;
}

// Where a glyph's dots lie in a font's sheet: a dot is an eighth of the
// height (1 texel at least), the 3 x 5 dots centred in the cell.
struct GlyphDots {
  FontCell cell;
  std::uint32_t dot, left, top;
  explicit GlyphDots(std::uint32_t height) : cell(font_cell(height)) {
    dot = std::max<std::uint32_t>(height / 8, 1);
    left = (cell.width - 3 * dot) / 2;
    top = (cell.height - 5 * dot) / 2;
  }
  // Calls ink(x, y) for every texel of every glyph's dots.
  template <typename Ink>
  void each(Ink ink) const {
    for (std::uint32_t code = kFirstGlyph; code <= kLastGlyph; ++code) {
      const std::uint32_t at = code - kFirstGlyph;
      const std::uint32_t x0 = at % kSheetCells * cell.width + left;
      const std::uint32_t y0 = at / kSheetCells * cell.height + top;
      const std::uint16_t shape = glyph_shape(static_cast<char>(code));
      for (std::uint32_t d = 0; d < 15; ++d) {
        if ((shape >> (14 - d) & 1) == 0) continue;
        for (std::uint32_t t = 0; t < dot * dot; ++t) ink(x0 + d % 3 * dot + t % dot, y0 + d / 3 * dot + t / dot);
      }
    }
  }
};

// The font's sheet: each glyph's dots white, the rest clear, so a text in
// any colour is read on screen in that colour.
std::vector<Rgba> font_sheet(std::uint32_t height) {
  constexpr Rgba kInk = {0xFF, 0xFF, 0xFF, 0x80};
  const GlyphDots dots(height);
  const std::uint16_t side = dots.cell.side();
  std::vector<Rgba> out(std::size_t{side} * side, Rgba{0, 0, 0, 0});
  dots.each([&](std::uint32_t x, std::uint32_t y) { out[std::size_t{y} * side + x] = kInk; });
  return out;
}

// The glow behind a glowing text: the same sheet with every glyph's dots
// spread into a soft halo (white; the text's glow colour tints it).
std::vector<Rgba> glow_sheet(std::uint32_t height) {
  const GlyphDots dots(height);
  const std::uint16_t side = dots.cell.side();
  const auto reach = static_cast<std::int32_t>(dots.dot + 1);
  std::vector<float> strength(std::size_t{side} * side, 0.0F);
  dots.each([&](std::uint32_t x, std::uint32_t y) {
    for (std::int32_t dy = -reach; dy <= reach; ++dy) {
      for (std::int32_t dx = -reach; dx <= reach; ++dx) {
        const std::int64_t gx = std::int64_t{x} + dx, gy = std::int64_t{y} + dy;
        if (gx < 0 || gy < 0 || gx >= side || gy >= side) continue;
        const float closeness = 1.0F - std::sqrt(static_cast<float>(dx * dx + dy * dy)) /
                                      static_cast<float>(reach + 1);
        float& at = strength[static_cast<std::size_t>(gy) * side + static_cast<std::size_t>(gx)];
        at = std::max(at, closeness);
      }
    }
  });
  std::vector<Rgba> out;
  out.reserve(strength.size());
  for (const float v : strength) {
    out.push_back({0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(std::lround(v * v * 0x80))});
  }
  return out;
}

// A definition's scale and spacing, the two floats of its extra bytes.
std::array<std::uint8_t, 8> placement(float scale, float spacing) {
  const std::vector<std::uint8_t> bytes = ByteWriter().f32(scale).f32(spacing).take();
  std::array<std::uint8_t, 8> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// The game finds some texts by their place in the file: the ones the sample
// holds are there, the places between hold definitions without lines.
constexpr std::uint32_t kSavingText = 169;
// A speech's float is the scale its lines are drawn at, by 0.667: 1.5 draws
// them at about the font's size.
constexpr float kSpeechScale = 1.5F;

Buffer english_text() {
  TextRomBuilder b;
  b.font("FONT16")
      .def("PRESS_START", {"Press Start"})
      .def("GAME_OVER", {"Game Over"})
      .def("LEVEL_DONE", {"Level complete", "Well done"});
  for (std::uint32_t entry = 3; entry < kHelpTextEnd; ++entry) {
    if (entry == kSavingText) {
      // The save indicator shows one more character of it every few frames.
      b.def("SAVING", {"Saving..."}, 0, placement(1.0F, 1.0F));
    } else if (std::optional<HelpText> help = help_text(entry)) {
      b.def(help->name, help->lines);
    } else if (std::vector<std::string> words = campaign::wizard_lines(entry); !words.empty()) {
      b.def("GOOD_WIZARD_" + std::to_string(entry), std::move(words), 0,
            placement(kSpeechScale, 0.0F));
    } else {
      b.def("UNUSED_" + std::to_string(entry), {});
    }
  }
  return b.build();
}

Buffer scroll_text() {
  // "SCROLLS" and a level's name: the pages of that level's scrolls.
  return TextRomBuilder()
      .font("FONT16")
      .def("SCROLL_1", {"The tower stands", "alone"})
      .def("SCROLLSA1", {"Break the stone that calls the shamans"})
      .build();
}

Buffer hints_text() {
  return TextRomBuilder()
      .font("FONT16")
      .def("HINT_G1", {"Shoot food"})
      .def("HINT_G2", {"Keys open doors"})
      .def("HINT_B1", {"Bosses have patterns"})
      .def("HINT_L1", {"Legend items glow"})
      .def("HINT_R1", {"Runes open the tower"})
      .list("GENERAL_HINTS", {0, 1})
      .list("BOSS_HINTS", {2})
      .list("LEGEND_HINTS", {3})
      .list("RUNE_HINTS", {4})
      .build();
}

// The ITEM records: the way out (no goods, no price) first, then a key, a
// potion and strength.
Buffer shop_wad() {
  struct Item {
    const char* first;
    const char* second;
    std::uint32_t kind, price;
  };
  constexpr Item kItems[] = {{"Done", "Leave the shop", 0, 0},
                             {"Key", "Opens a door", 1, 50},
                             {"Potion", "Clears the screen", 3, 100},
                             {"Strength", "Hits harder", 5, 400}};
  ByteWriter records;
  for (const Item& item : kItems) {
    records.fixed(item.first, 32)
        .fixed(item.second, 32)
        .u32(0)
        .u32(item.kind)
        .u32(item.price)
        .u32(0);
  }
  return ChunkFileBuilder().chunk("ITEM", records.take(), std::size(kItems)).build();
}

}  // namespace

namespace {

constexpr std::uint16_t kPictureSide = 16;

ModelPackageBuilder sprite_package(std::span<const PackageSprite> sprites) {
  ModelPackageBuilder b;
  for (const PackageSprite& s : sprites) {
    if (s.picture.empty()) {
      b.sprite(s.name, s.frames);
    } else {
      const auto side = static_cast<std::uint16_t>(std::lround(std::sqrt(s.picture.size())));
      ZEF_ASSERT(std::size_t{side} * side == s.picture.size(), "a sprite's picture is square");
      b.texture({.name = s.name,
                 .side = side,
                 .frames = s.frames,
                 .picture = s.picture,
                 .doubled = s.doubled});
    }
  }
  return b;
}

// The HUD's pictures: a simple shape each, so a screenshot tells hearts,
// coins, keys, gold, runes and frames apart. Texel centres run from -1 to 1
// across the picture, y upward.
using Shape = bool (*)(float x, float y);

std::vector<Rgba> picture(Shape shape, Rgba fill, Rgba edge) {
  constexpr Rgba kClear = {0, 0, 0, 0};
  const auto inside = [shape](int i, int j) {
    if (i < 0 || j < 0 || i >= kPictureSide || j >= kPictureSide) return false;
    const float half = kPictureSide / 2.0F;
    return shape((static_cast<float>(i) + 0.5F - half) / half,
                 (half - static_cast<float>(j) - 0.5F) / half);
  };
  std::vector<Rgba> out;
  for (int j = 0; j < kPictureSide; ++j) {
    for (int i = 0; i < kPictureSide; ++i) {
      const bool rim = !inside(i - 1, j) || !inside(i + 1, j) || !inside(i, j - 1) ||
                       !inside(i, j + 1);
      out.push_back(!inside(i, j) ? kClear : rim ? edge : fill);
    }
  }
  return out;
}

bool disc(float x, float y) {
  return x * x + y * y <= 0.8F;
}
bool heart(float x, float y) {
  const float a = x * x + (y * 1.2F) * (y * 1.2F) - 0.7F;
  return a * a * a - x * x * (y * 1.2F) * (y * 1.2F) * (y * 1.2F) <= 0.0F;
}
bool key(float x, float y) {
  const float rx = x + 0.5F;
  const bool ring = rx * rx + y * y <= 0.2F && rx * rx + y * y >= 0.04F;
  const bool shaft = x >= -0.1F && x <= 0.9F && y >= -0.12F && y <= 0.12F;
  const bool teeth = (x >= 0.5F && x <= 0.65F && y <= 0.0F && y >= -0.45F) ||
                     (x >= 0.75F && x <= 0.9F && y <= 0.0F && y >= -0.35F);
  return ring || shaft || teeth;
}
bool ingot(float x, float y) {
  return y >= -0.5F && y <= 0.3F && x >= -0.9F + (y + 0.5F) * 0.4F &&
         x <= 0.9F - (y + 0.5F) * 0.4F;
}
bool diamond(float x, float y) {
  return std::abs(x) + std::abs(y) <= 0.9F;
}
bool frame(float x, float y) {
  return std::max(std::abs(x), std::abs(y)) >= 0.7F;
}
bool panel(float, float) {
  return true;
}
bool scroll(float x, float y) {
  return (std::abs(x) <= 0.6F && std::abs(y) <= 0.7F) ||
         (std::abs(x) <= 0.8F && std::abs(std::abs(y) - 0.7F) <= 0.15F);
}

// The face buttons: a dark disc (its face at full alpha, the rim below
// it) with the button's mark in its colour, on a 32 x 32 design grid.
using Mark = bool (*)(float x, float y);

bool cross_mark(float x, float y) {
  return std::abs(std::abs(x) - std::abs(y)) <= 0.16F && std::abs(x) <= 0.5F;
}
bool ring_mark(float x, float y) {
  const float r = std::sqrt(x * x + y * y);
  return r >= 0.32F && r <= 0.52F;
}
bool square_mark(float x, float y) {
  const float m = std::max(std::abs(x), std::abs(y));
  return m >= 0.30F && m <= 0.48F;
}
bool triangle_mark(float x, float y) {
  // Its three sides: the base and the two slopes, each a band inside.
  const float base = y + 0.38F;
  const float left = (y - 0.52F) * 0.5F + (x + 0.0F) * 0.866F;
  const float right = (y - 0.52F) * 0.5F - x * 0.866F;
  const bool inside = base >= 0.0F && -left >= 0.0F && -right >= 0.0F;
  return inside && (base <= 0.17F || -left <= 0.15F || -right <= 0.15F);
}

std::vector<Rgba> button_glyph(Mark mark, Rgba colour) {
  constexpr int kSide = 32;
  constexpr Rgba kFace = {0x20, 0x20, 0x28, 0x80}, kRim = {0x90, 0x90, 0xA0, 0x60};
  std::vector<Rgba> out;
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      const float x = (static_cast<float>(i) + 0.5F) / (kSide / 2.0F) - 1.0F;
      const float y = 1.0F - (static_cast<float>(j) + 0.5F) / (kSide / 2.0F);
      const float r = std::sqrt(x * x + y * y);
      out.push_back(r > 0.97F ? Rgba{0, 0, 0, 0} : r > 0.86F ? kRim : mark(x, y) ? colour : kFace);
    }
  }
  return out;
}

// The title's glint: a soft warm light, clear at its edges.
std::vector<Rgba> title_glow() {
  constexpr int kSide = 32;
  std::vector<Rgba> out;
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      const float x = (static_cast<float>(i) + 0.5F) / (kSide / 2.0F) - 1.0F;
      const float y = (static_cast<float>(j) + 0.5F) / (kSide / 2.0F) - 1.0F;
      const float v = std::max(0.0F, 1.0F - std::sqrt(x * x + y * y));
      out.push_back({0xFF, 0xD0, 0x80, static_cast<std::uint8_t>(std::lround(v * v * 0x50))});
    }
  }
  return out;
}

// A picture of the whole 512 x 384 screen at one texel for 2 x 2 units.
class Canvas {
 public:
  static constexpr int kWide = 256, kHigh = 192;

  Canvas() : texels_(std::size_t{kWide} * kHigh, Rgba{0, 0, 0, 0x80}) {}

  void set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < kWide && y < kHigh) texels_[std::size_t(y) * kWide + x] = c;
  }
  Rgba at(int x, int y) const { return texels_[std::size_t(y) * kWide + x]; }

  // Dot letters, `dot` texels a dot, centred on x; with an outline a texel wide.
  void text(std::string_view line, int centre_x, int top, int dot, Rgba ink, Rgba outline) {
    const int advance = 4 * dot;
    const int left = centre_x - (static_cast<int>(line.size()) * advance - dot) / 2;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t k = 0; k < line.size(); ++k) {
        const std::uint16_t shape = line[k] == ' ' ? 0 : glyph_shape(line[k]);
        for (int d = 0; d < 15; ++d) {
          if ((shape >> (14 - d) & 1) == 0) continue;
          const int x0 = left + static_cast<int>(k) * advance + d % 3 * dot;
          const int y0 = top + d / 3 * dot;
          const int grow = pass == 0 ? 1 : 0;
          for (int y = y0 - grow; y < y0 + dot + grow; ++y) {
            for (int x = x0 - grow; x < x0 + dot + grow; ++x) set(x, y, pass == 0 ? outline : ink);
          }
        }
      }
    }
  }

  // Quarter q (0 to 3) as a 128-texel square; below the screen it is clear.
  std::vector<Rgba> quarter(int q) const {
    std::vector<Rgba> out;
    for (int y = q / 2 * 128; y < q / 2 * 128 + 128; ++y) {
      for (int x = q % 2 * 128; x < q % 2 * 128 + 128; ++x) {
        out.push_back(y < kHigh ? at(x, y) : Rgba{0, 0, 0, 0});
      }
    }
    return out;
  }

 private:
  std::vector<Rgba> texels_;
};

Rgba mix(Rgba a, Rgba b, float t) {
  Rgba out{};
  for (int c = 0; c < 3; ++c) {
    out[c] = static_cast<std::uint8_t>(std::lround(a[c] + (b[c] - a[c]) * std::clamp(t, 0.0F, 1.0F)));
  }
  out[3] = 0x80;
  return out;
}

// The title screen: the game's name over a lone tower at dusk, dark where
// the menu and the prompt are drawn.
Canvas title_picture() {
  Canvas c;
  constexpr int kHorizon = 150;
  const Rgba night = {0x0C, 0x0C, 0x24, 0x80}, dusk = {0x5A, 0x26, 0x1C, 0x80};
  const Rgba ember = {0xA0, 0x48, 0x18, 0x80}, ground = {0x12, 0x0E, 0x0C, 0x80};
  for (int y = 0; y < Canvas::kHigh; ++y) {
    for (int x = 0; x < Canvas::kWide; ++x) {
      Rgba sky = y < 110 ? mix(night, dusk, static_cast<float>(y) / 110.0F)
                         : mix(dusk, ember, static_cast<float>(y - 110) / (kHorizon - 110.0F));
      // Low hills, and the ground in front of them.
      const float hill = 138.0F + 6.0F * std::sin(static_cast<float>(x) * 0.045F) +
                         4.0F * std::sin(static_cast<float>(x) * 0.11F + 1.3F);
      if (static_cast<float>(y) >= hill) sky = mix({0x20, 0x16, 0x14, 0x80}, ground, (y - hill) / 12.0F);
      c.set(x, y, sky);
    }
  }
  // A few stars.
  for (int k = 0; k < 40; ++k) {
    const int x = (k * 97 + 13) % Canvas::kWide, y = (k * 57 + 7) % 70;
    c.set(x, y, {0xC0, 0xC0, 0xD8, 0x80});
  }
  // The tower: a dark shaft with battlements and one lit window.
  const Rgba stone = {0x16, 0x12, 0x18, 0x80};
  for (int y = 78; y < 146; ++y) {
    const int half = 9 + (y - 78) / 12;
    for (int x = 128 - half; x <= 128 + half; ++x) c.set(x, y, stone);
  }
  for (int y = 70; y < 78; ++y) {
    for (int x = 116; x <= 140; ++x) {
      if (y >= 74 || (x - 116) % 6 < 3) c.set(x, y, stone);
    }
  }
  // (Low on the tower, below the menus' entries.)
  for (int y = 126; y < 133; ++y) {
    for (int x = 126; x <= 130; ++x) c.set(x, y, {0xF0, 0xA0, 0x30, 0x80});
  }
  c.text("CAIRNWOLD", 128, 14, 5, {0xF0, 0xC0, 0x40, 0x80}, {0x30, 0x14, 0x08, 0x80});
  c.text("EMBER OATH", 128, 46, 2, {0xF0, 0x90, 0x50, 0x80}, {0x20, 0x0C, 0x08, 0x80});
  return c;
}

std::vector<PackageSprite> title_quarters() {
  const Canvas picture = title_picture();
  std::vector<PackageSprite> out = picture_quarters("TITLE");
  for (int q = 0; q < 4; ++q) {
    out[static_cast<std::size_t>(q)].picture = picture.quarter(q);
    out[static_cast<std::size_t>(q)].doubled = true;
  }
  return out;
}

// The panels' pictures, by the names the HUD looks up.
std::vector<PackageSprite> hud_pictures() {
  const Rgba gold = {0xF0, 0xC8, 0x20, 0x80}, gold_edge = {0x80, 0x58, 0x08, 0x80};
  const Rgba silver = {0xD0, 0xD0, 0xE0, 0x80}, silver_edge = {0x60, 0x60, 0x70, 0x80};
  const Rgba stone = {0x50, 0x48, 0x40, 0x80}, stone_edge = {0x28, 0x24, 0x20, 0x80};
  std::vector<PackageSprite> out = {
      {"coin", 1, picture(disc, gold, gold_edge)},
      {"heart", 1, picture(heart, {0xE0, 0x20, 0x30, 0x80}, {0x70, 0x08, 0x10, 0x80})},
      {"SM_KEY_GLD", 1, picture(key, gold, gold_edge)},
      {"SM_KEY_SLV", 1, picture(key, silver, silver_edge)},
      {"SM_KEY_", 1, picture(key, {0x70, 0x70, 0x70, 0x80}, {0x38, 0x38, 0x38, 0x80})},
      {"TB_GOLD", 1, picture(ingot, gold, gold_edge)},
      {"TB_KEYS", 1, picture(key, {0xA0, 0x80, 0x50, 0x80}, {0x50, 0x40, 0x28, 0x80})},
      {"QUEST_ICON", 1, picture(scroll, {0xE8, 0xD8, 0xA8, 0x80}, {0x78, 0x60, 0x38, 0x80})},
      {"RUNE13", 1, picture(diamond, {0xA0, 0xA0, 0xC0, 0x80}, {0x40, 0x40, 0x60, 0x80})},
      {"BK_RUNE_STONE_02", 1, picture(panel, stone, stone_edge)},
      {"BTMBK_LEVL", 1, picture(panel, stone, stone_edge)},
  };
  // The class frames, in the player colours' order.
  const std::array<std::pair<const char*, Rgba>, 4> frames = {{{"S3", {0x30, 0x50, 0xE0, 0x80}},
                                                               {"S4", {0xE0, 0x30, 0x30, 0x80}},
                                                               {"S4_FRAME", {0x30, 0xC0, 0x40, 0x80}},
                                                               {"S4_SOR", {0xE0, 0xD0, 0x30, 0x80}}}};
  for (const auto& [name, colour] : frames) {
    out.push_back({name, 1, picture(frame, colour, stone_edge)});
  }
  const std::array<std::pair<const char*, Rgba>, 4> runes = {{{"BLU", {0x30, 0x60, 0xF0, 0x80}},
                                                              {"GRN", {0x30, 0xD0, 0x50, 0x80}},
                                                              {"RED", {0xF0, 0x30, 0x30, 0x80}},
                                                              {"YEL", {0xF0, 0xE0, 0x30, 0x80}}}};
  for (const auto& [colour, fill] : runes) {
    for (int n = 1; n <= 3; ++n) {
      out.push_back({std::string("SM_RUNE_") + colour + "_0" + std::to_string(n), 1,
                     picture(diamond, fill, stone_edge)});
    }
  }
  return out;
}

}  // namespace

Buffer package_objects(std::span<const PackageSprite> sprites) {
  return sprite_package(sprites).build().objects;
}

Buffer package_anim(std::string_view name) {
  return AnimBuilder().tree({.name = std::string(name), .nodes = {{.name = "root"}}}).build();
}

std::vector<SampleWadEntry> sample_package(std::string_view folder,
                                           std::span<const PackageSprite> sprites, bool with_anim) {
  return package_entries(folder, sprite_package(sprites).build(),
                         with_anim ? std::optional(package_anim(folder)) : std::nullopt);
}

std::vector<SampleWadEntry> package_entries(std::string_view folder, ModelPackage members,
                                            std::optional<Buffer> anim) {
  const std::string prefix = std::string(folder) + "/";
  std::vector<SampleWadEntry> out;
  out.push_back(sample_entry(prefix + "OBJECTS.PS2", std::move(members.objects)));
  out.push_back(sample_entry(prefix + "TEXDEF.PS2", std::move(members.texdef)));
  out.push_back(sample_entry(prefix + "TEXTURES.PS2", std::move(members.textures)));
  if (anim) out.push_back(sample_entry(prefix + "ANIM.PS2", std::move(*anim)));
  return out;
}

std::vector<PackageSprite> static_sprites() {
  // The message box's parchment, light under its dark text.
  std::vector<Rgba> parchment = picture(panel, {0xE8, 0xD8, 0xA8, 0x80}, {0x78, 0x60, 0x38, 0x80});
  // The glowing texts draw font 6's glyphs from this sheet of halos.
  const std::string glow_font = GameExecutable::sample_fields().hud.font_desc.at(kGlowFont);
  return {{"AAAWHITE", 1},
          {"BUTTON_X", 1, button_glyph(cross_mark, {0x60, 0xA0, 0xFF, 0x80})},
          {"BUTTON_O", 1, button_glyph(ring_mark, {0xFF, 0x50, 0x50, 0x80})},
          {"BUTTON_SQ", 1, button_glyph(square_mark, {0xFF, 0x80, 0xD0, 0x80})},
          {"BUTTON_TRI", 1, button_glyph(triangle_mark, {0x50, 0xE0, 0x90, 0x80})},
          {"BUTTON_U", 1},
          {"BUTTON_D", 1},
          {"BUTTON_L", 1},
          {"BUTTON_R", 1},
          {"KEY_ICON", 1},
          {"FONT32_GLOW", 1, glow_sheet(named_height(glow_font))},
          {"Scroll_A", 1, std::move(parchment)},
          {"greenCircTrans", 4},
          {"greenCircTransM", 4},
          {"GLOWCROP_00", 10, title_glow()},
          {"SHP_GOLD", 1},
          {"SHP_BONES", 1},
          {"SHP_EXP", 1}};
}

ModelPackage shared_fixed_package() {
  ModelPackageBuilder b = sprite_package(static_sprites());
  // The particles' default textures and the torch's flame.
  b.texture("PARTICLE2_A", {0xFF, 0xFF, 0xFF, 0x60}, {0xC0, 0xC0, 0xC0, 0x40});
  b.texture("PARTICLE2_XP", {0xFF, 0xE0, 0x80, 0x60}, {0xC0, 0x80, 0x40, 0x40});
  b.texture("P_TORCH", {0xFF, 0xA0, 0x20, 0x80}, {0xFF, 0x60, 0x10, 0x80});
  // The looks' chrome, the weapon streak and the death looks' groups.
  b.texture("CHROMESILVER", {0xE0, 0xE0, 0xF0, 0x80}, {0x80, 0x80, 0x90, 0x80});
  b.texture("CHROMEGOLD", {0xF0, 0xD0, 0x40, 0x80}, {0x90, 0x70, 0x10, 0x80});
  b.texture("WEP_STREAK", {0xFF, 0xFF, 0xFF, 0x80}, {0xA0, 0xC0, 0xFF, 0x40});
  for (const char* group : {"DEATHLIGHT", "DEATHBLOOD", "DEATHFIRE", "DEATHELEC", "DEATHACID"}) {
    b.texture(group, {0x80, 0x80, 0x80, 0x80}, {0x40, 0x40, 0x40, 0x80}, 4);
  }
  return b.build();
}

std::vector<PackageSprite> picture_quarters(std::string_view picture) {
  std::vector<PackageSprite> out;
  for (int q = 0; q < 4; ++q) out.push_back({std::string(picture) + "0" + std::to_string(q), 1});
  return out;
}

Buffer class_pdata(std::size_t class_index, bool with_damage) {
  ByteWriter pdat;
  pdat.pad_to(kMoveChainHeads).bytes(move_chain_heads()).pad_to(kStrengthBase);
  const auto base = static_cast<float>(10 + class_index);
  for (int stat = 0; stat < 4; ++stat) pdat.f32(base + static_cast<float>(stat)).f32(kStatCap);
  pdat.f32(kHeight).f32(kRadius).f32(kPointHeight).f32(kCentreHeight);
  static_assert(kBodyHeight == kStrengthBase + 32 && kBodyRadius == kBodyHeight + 4);
  pdat.pad_to(kPowerUpTime).f32(kPowerUpTimeScale);
  pdat.pad_to(kPdatRecordSize);
  ChunkFileBuilder b;
  b.chunk("PDAT", pdat.take(), 1);
  b.chunk("SFXX", player_sfxx_records(), 1);
  if (with_damage) b.chunk("DAMG", player_damg_records(), 1);
  return b.build();
}

std::vector<std::uint8_t> sample_audio_table() {
  AudioTableBuilder b;
  b.bank("MUSIC", 0, 2).sound("S_DOOR", 1, 0.5F).sound("S_CHEST", 2, 0.25F);
  add_voice_banks(b, 2);
  return b.build();
}

std::vector<SampleWadEntry> sample_front_end_entries(const GameExecutableFields& executable) {
  std::vector<SampleWadEntry> out;
  for (std::size_t i = 0; i < kClassTags.size(); ++i) {
    out.push_back(sample_entry("PDATA/" + upper(kClassTags[i]) + ".WAD",
                               class_pdata(i, i + 1 < kClassTags.size())));
  }
  out.push_back(sample_entry("TEXT/ENGLISH.ROM", english_text()));
  out.push_back(sample_entry("TEXT/SCROLL_E.ROM", scroll_text()));
  out.push_back(sample_entry("TEXT/HINTS_E.ROM", hints_text()));
  for (const std::string& name : executable.hud.font_desc) {
    out.push_back(sample_entry("FONTS/" + name + ".FNT", font(named_height(name))));
  }
  out.push_back(sample_entry("FONTS/CREDITS.FNT", font(kCreditsHeight)));
  out.push_back(sample_entry("SHPDATA/SHOP.WAD", shop_wad()));

  const auto add = [&out](std::string_view folder, std::vector<PackageSprite> sprites) {
    for (SampleWadEntry& e : sample_package(folder, sprites)) out.push_back(std::move(e));
  };
  std::vector<PackageSprite> title = title_quarters();
  title.push_back({"PRESS_START", 1});
  add("TITLE", title);
  // The select screen's sheet also holds the HUD fonts' glyph pages, named
  // as the fonts are in "font_desc".
  std::vector<PackageSprite> select = {{"SEL_BG", 1}, {"SEL_WAR_RED", 1}, {"SEL_VAL_BLU", 1}};
  for (const std::string& name : executable.hud.font_desc) {
    select.push_back({name, 1, font_sheet(named_height(name))});
  }
  // And the pictures the HUD's panels draw in a level: hearts, coins, keys,
  // gold, runes, the quest icon and the class frames.
  for (PackageSprite& p : hud_pictures()) select.push_back(std::move(p));
  add("SELECT", select);
  add("SONY", picture_quarters("SONY_SCREEN"));
  add("GROUP1", picture_quarters("GROUP_SHOT_KESTON"));
  std::vector<PackageSprite> credits = picture_quarters("CRED_ALL");
  credits.push_back({"CREDITS", 1});
  add("CREDITS", credits);
  return out;
}

}  // namespace zef::testkit
