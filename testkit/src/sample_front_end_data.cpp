#include "zef/testkit/sample_front_end_data.hpp"

#include <cctype>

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

constexpr std::uint32_t kGlyphHeight = 16;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

Buffer font(std::uint32_t first_code) {
  FntFileBuilder b(kGlyphHeight);
  for (std::uint32_t code = first_code; code < first_code + 4; ++code) {
    b.glyph(code, 8, (code - first_code) * 8, 0);
  }
  return b.build();
}

Buffer english_text() {
  return TextRomBuilder()
      .font("FONT16")
      .def("PRESS_START", {"Press Start"})
      .def("GAME_OVER", {"Game Over"})
      .def("LEVEL_DONE", {"Level complete", "Well done"})
      .build();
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

// Three ITEM records: key, potion, strength.
Buffer shop_wad() {
  struct Item {
    const char* first;
    const char* second;
    std::uint32_t kind, price;
  };
  constexpr Item kItems[] = {{"Key", "Opens a door", 1, 50},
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

ModelPackageBuilder sprite_package(std::span<const PackageSprite> sprites) {
  ModelPackageBuilder b;
  for (const PackageSprite& s : sprites) b.sprite(s.name, s.frames);
  return b;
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
  return {{"AAAWHITE", 1},    {"BUTTON_X", 1}, {"BUTTON_TRI", 1},     {"BUTTON_U", 1},
          {"BUTTON_D", 1},    {"BUTTON_L", 1}, {"BUTTON_R", 1},       {"KEY_ICON", 1},
          {"FONT32_GLOW", 1}, {"Scroll_A", 1}, {"greenCircTrans", 4}, {"greenCircTransM", 4},
          {"GLOWCROP_00", 10}};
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
  std::uint32_t first_code = 'A';
  for (const std::string& name : executable.hud.font_desc) {
    out.push_back(sample_entry("FONTS/" + name + ".FNT", font(first_code++)));
  }
  out.push_back(sample_entry("FONTS/CREDITS.FNT", font('a')));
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
  for (const std::string& name : executable.hud.font_desc) select.push_back({name, 1});
  // And the pictures the HUD's panels draw in a level: hearts, coins, keys,
  // gold, runes, the quest icon and the class frames.
  for (const char* name :
       {"BK_RUNE_STONE_02", "BTMBK_LEVL", "QUEST_ICON", "RUNE13", "S3", "S4", "S4_FRAME", "S4_SOR",
        "SM_KEY_", "SM_KEY_GLD", "SM_KEY_SLV", "TB_GOLD", "TB_KEYS", "coin", "heart"}) {
    select.push_back({name, 1});
  }
  for (const char* colour : {"BLU", "GRN", "RED", "YEL"}) {
    for (int n = 1; n <= 3; ++n) {
      select.push_back({std::string("SM_RUNE_") + colour + "_0" + std::to_string(n), 1});
    }
  }
  add("SELECT", select);
  add("SONY", picture_quarters("SONY_SCREEN"));
  add("GROUP1", picture_quarters("GROUP_SHOT_KESTON"));
  std::vector<PackageSprite> credits = picture_quarters("CRED_ALL");
  credits.push_back({"CREDITS", 1});
  add("CREDITS", credits);
  return out;
}

}  // namespace zef::testkit
