#include "zef/testkit/sample_front_end_data.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/audio_table_file.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/fnt_file.hpp"
#include "zef/testkit/model_package.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/sample_game_data.hpp"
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
constexpr float kStatCap = 100.0F;
constexpr float kHeight = 2.0F;
constexpr float kRadius = 0.5F;
constexpr float kPointHeight = 2.0F;
constexpr float kCentreHeight = 1.0F;

// The fonts' glyphs: every printable byte, each in a cell of 8 by 16 texels
// of a 128-texel sheet, 16 cells a row, in code order.
constexpr std::uint32_t kGlyphHeight = 16;
constexpr std::uint32_t kGlyphWidth = 8;
constexpr std::uint32_t kFirstGlyph = 0x21;
constexpr std::uint32_t kLastGlyph = 0x7E;
constexpr std::uint32_t kSheetCells = 16;
constexpr std::uint16_t kSheetSide = 128;
static_assert(kSheetCells * kGlyphWidth == kSheetSide);
static_assert((kLastGlyph - kFirstGlyph) / kSheetCells * kGlyphHeight < kSheetSide);

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

Buffer font() {
  FntFileBuilder b(kGlyphHeight);
  for (std::uint32_t code = kFirstGlyph; code <= kLastGlyph; ++code) {
    const std::uint32_t cell = code - kFirstGlyph;
    b.glyph(code, kGlyphWidth, cell % kSheetCells * kGlyphWidth, cell / kSheetCells * kGlyphHeight);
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

// The fonts' sheet: each glyph's dots as white blocks of 2 by 2 texels in
// its cell, the rest clear, so a text in any colour is read on screen.
std::vector<Rgba> font_sheet() {
  constexpr Rgba kInk = {0xFF, 0xFF, 0xFF, 0x80};
  constexpr Rgba kClear = {0, 0, 0, 0};
  constexpr std::uint32_t kDot = 2, kLeft = 1, kTop = 3;
  std::vector<Rgba> out(std::size_t{kSheetSide} * kSheetSide, kClear);
  for (std::uint32_t code = kFirstGlyph; code <= kLastGlyph; ++code) {
    const std::uint32_t cell = code - kFirstGlyph;
    const std::uint32_t x0 = cell % kSheetCells * kGlyphWidth + kLeft;
    const std::uint32_t y0 = cell / kSheetCells * kGlyphHeight + kTop;
    const std::uint16_t shape = glyph_shape(static_cast<char>(code));
    for (std::uint32_t dot = 0; dot < 15; ++dot) {
      if ((shape >> (14 - dot) & 1) == 0) continue;
      for (std::uint32_t t = 0; t < kDot * kDot; ++t) {
        const std::uint32_t x = x0 + dot % 3 * kDot + t % kDot;
        const std::uint32_t y = y0 + dot / 3 * kDot + t / kDot;
        out[std::size_t{y} * kSheetSide + x] = kInk;
      }
    }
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

Buffer english_text() {
  TextRomBuilder b;
  b.font("FONT16")
      .def("PRESS_START", {"Press Start"})
      .def("GAME_OVER", {"Game Over"})
      .def("LEVEL_DONE", {"Level complete", "Well done"});
  for (std::uint32_t entry = 3; entry < kSavingText; ++entry) {
    b.def("UNUSED_" + std::to_string(entry), {});
  }
  // The save indicator shows one more character of it every few frames.
  b.def("SAVING", {"Saving..."}, 0, placement(1.0F, 1.0F));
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
      b.texture({.name = s.name, .side = side, .frames = s.frames, .picture = s.picture});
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
  return {{"AAAWHITE", 1},    {"BUTTON_X", 1}, {"BUTTON_TRI", 1},     {"BUTTON_U", 1},
          {"BUTTON_D", 1},    {"BUTTON_L", 1}, {"BUTTON_R", 1},       {"KEY_ICON", 1},
          {"FONT32_GLOW", 1}, {"Scroll_A", 1, std::move(parchment)},
          {"greenCircTrans", 4}, {"greenCircTransM", 4},
          {"GLOWCROP_00", 10}, {"SHP_GOLD", 1},   {"SHP_BONES", 1},      {"SHP_EXP", 1}};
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
  pdat.pad_to(kStrengthBase);
  const auto base = static_cast<float>(10 + class_index);
  for (int stat = 0; stat < 4; ++stat) pdat.f32(base + static_cast<float>(stat)).f32(kStatCap);
  pdat.f32(kHeight).f32(kRadius).f32(kPointHeight).f32(kCentreHeight);
  static_assert(kBodyHeight == kStrengthBase + 32 && kBodyRadius == kBodyHeight + 4);
  pdat.pad_to(kPdatRecordSize);
  ChunkFileBuilder b;
  b.chunk("PDAT", pdat.take(), 1);
  b.chunk("SFXX", le_words({static_cast<std::uint32_t>(class_index), 1, 2, 3}), 1);
  if (with_damage) b.chunk("DAMG", le_words({10, 20, 30, 40}), 1);
  return b.build();
}

std::vector<std::uint8_t> sample_audio_table() {
  return AudioTableBuilder()
      .bank("MUSIC", 0, 2)
      .sound("S_DOOR", 1, 0.5F)
      .sound("S_CHEST", 2, 0.25F)
      .build();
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
    out.push_back(sample_entry("FONTS/" + name + ".FNT", font()));
  }
  out.push_back(sample_entry("FONTS/CREDITS.FNT", font()));
  out.push_back(sample_entry("SHPDATA/SHOP.WAD", shop_wad()));

  const auto add = [&out](std::string_view folder, std::vector<PackageSprite> sprites) {
    for (SampleWadEntry& e : sample_package(folder, sprites)) out.push_back(std::move(e));
  };
  std::vector<PackageSprite> title = picture_quarters("TITLE");
  title.push_back({"PRESS_START", 1});
  add("TITLE", title);
  // The select screen's sheet also holds the HUD fonts' glyph pages, named
  // as the fonts are in "font_desc".
  std::vector<PackageSprite> select = {{"SEL_BG", 1}, {"SEL_WAR_RED", 1}, {"SEL_VAL_BLU", 1}};
  for (const std::string& name : executable.hud.font_desc) {
    select.push_back({name, 1, font_sheet()});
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
