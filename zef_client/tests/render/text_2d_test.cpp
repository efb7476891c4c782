/*
 * Checks the way from a font file to text on screen. A list of candidate paths is built from the
 * platform's folders, the first one that opens becomes the font, and layout turns a string into an
 * image with a baseline. draw_texts then gives each text entity a child sprite that shows such an
 * image and keeps it in step with the text. The layout tests measure inked pixels and proportions
 * instead of comparing whole images, so they don't depend on exact glyph shapes.
 */
#include "zef/client/render/text_2d.hpp"

#include <gtest/gtest.h>

#include "zef/client/app/cameras.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::render {
namespace {

// The inked columns and rows of an image: min x, max x, min y, max y.
std::array<std::int32_t, 4> ink_box(const Rgba8Image& image) {
  // The minima start at the largest value and the maxima at -1, so the first inked pixel sets all
  // four. An image without ink keeps these starting values.
  std::array<std::int32_t, 4> box{INT32_MAX, -1, INT32_MAX, -1};
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // Reads the alpha byte, the fourth of each pixel. In an image 10 wide, pixel x 2, y 1 has it
      // at (1 * 10 + 2) * 4 + 3 = 51. Faint edge pixels of 64 or less don't count as ink.
      if (image.pixels[(y * image.width + x) * 4 + 3] > 64) {
        box[0] = std::min(box[0], static_cast<std::int32_t>(x));
        box[1] = std::max(box[1], static_cast<std::int32_t>(x));
        box[2] = std::min(box[2], static_cast<std::int32_t>(y));
        box[3] = std::max(box[3], static_cast<std::int32_t>(y));
      }
    }
  }
  return box;
}

TextFont default_font() {
  auto font = TextFont::open(kDefaultFontPath);
  EXPECT_TRUE(font) << font.error();
  return std::move(*font);
}

TEST(TextFont, CandidatesPutTheShippedFontFirstThenTheSystemsFonts) {
  namespace fs = std::filesystem;
  using Paths = std::vector<fs::path>;
  // The font beside the program comes first on both platforms and drops out when that folder is
  // unknown. After it Linux has one fixed path, and Windows has four names in its font folder,
  // with C:\Windows standing in when the variable is missing.
  const struct {
    const char* name;
    FontPlaces places;
    Paths expected;
  } cases[] = {
      {"Linux beside the program",
       {fs::path("/opt/game"), std::nullopt, false},
       {"/opt/game/fonts/DejaVuSans.ttf", kDefaultFontPath}},
      {"Linux without the program's folder",
       {std::nullopt, std::nullopt, false},
       {kDefaultFontPath}},
      {"Windows",
       {fs::path("/opt/game"), fs::path("/win"), true},
       {"/opt/game/fonts/DejaVuSans.ttf", "/win/Fonts/arial.ttf", "/win/Fonts/segoeui.ttf",
        "/win/Fonts/tahoma.ttf", "/win/Fonts/verdana.ttf"}},
      {"Windows without WINDIR",
       {std::nullopt, std::nullopt, true},
       {fs::path("C:\\Windows") / "Fonts" / "arial.ttf",
        fs::path("C:\\Windows") / "Fonts" / "segoeui.ttf",
        fs::path("C:\\Windows") / "Fonts" / "tahoma.ttf",
        fs::path("C:\\Windows") / "Fonts" / "verdana.ttf"}},
  };
  for (const auto& c : cases) EXPECT_EQ(font_candidates(c.places), c.expected) << c.name;
}

TEST(TextFont, TheFirstFontThatOpensIsTaken) {
  namespace fs = std::filesystem;
  testkit::TempDir dir{"zef-fonts"};
  // A Windows without Arial or Segoe UI but with Tahoma, as Wine has.
  const fs::path windows = dir / "windows";
  fs::create_directories(windows / "Fonts");
  fs::copy_file(kDefaultFontPath, windows / "Fonts" / "tahoma.ttf");
  dir.write_text("windows/Fonts/arial.ttf", "not a font");
  const FontPlaces wine{dir / "program", windows, true};
  const auto paths = font_candidates(wine);
  // The program folder has no font yet, arial.ttf exists but can't be read as a font, and
  // segoeui.ttf is absent. The fourth candidate, tahoma.ttf, is the first that opens, so a file
  // that merely exists must not end the search.
  auto font = TextFont::open_first(paths);
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(font->second, windows / "Fonts" / "tahoma.ttf");
  EXPECT_GT(font->first.layout("Hi", 20, TextAlign::Left).image.width, 10U);

  // The shipped font wins over the system's.
  fs::create_directories(dir / "program" / "fonts");
  fs::copy_file(kDefaultFontPath, dir / "program" / "fonts" / kShippedFontName);
  // The same list of paths is tried again. Only the files on disk have changed, and now its first
  // entry opens.
  font = TextFont::open_first(paths);
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(font->second, dir / "program" / "fonts" / kShippedFontName);

  // None: every path tried is named.
  const std::vector<fs::path> none{dir / "a.ttf", windows / "Fonts" / "arial.ttf"};
  // One path doesn't exist and the other holds no font. Both kinds of failure are passed over, and
  // the message lists the paths in the order tried.
  const auto missing = TextFont::open_first(none);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no font could be opened (tried " + (dir / "a.ttf").string() + ", " +
                                 (windows / "Fonts" / "arial.ttf").string() + ")");
}

TEST(TextFont, LinesShapedIntoOneImage) {
  TextFont font = default_font();
  const TextImage one = font.layout("Hi", 20, TextAlign::Left);
  const TextImage two = font.layout("Hi\nHi", 20, TextAlign::Left);
  ASSERT_GT(one.image.width, 10u);
  EXPECT_EQ(two.image.width, one.image.width);
  EXPECT_GT(two.image.height, one.image.height * 3 / 2);
  const auto box = ink_box(one.image);
  EXPECT_LE(box[0], 3) << "the first glyph starts at the left";
  // Neither letter reaches below the baseline, so the lowest inked row is at most the baseline
  // row.
  EXPECT_LT(box[3], one.baseline_y + 1) << "no ink below the baseline for \"Hi\"";
  EXPECT_GT(font.layout("Hi", 40, TextAlign::Left).image.width, one.image.width * 3 / 2);
  EXPECT_EQ(font.layout("", 20, TextAlign::Left).image.width, 0u);
  EXPECT_EQ(TextFont::open("/nonexistent.ttf").error(),
            "cannot open font /nonexistent.ttf: No such file or directory");
}

TEST(TextFont, AlignmentMovesShortLines) {
  TextFont font = default_font();
  struct Case {
    TextAlign align;
    bool right_half;  // the short line's ink lies in the right half
  };
  for (const Case c : {Case{TextAlign::Left, false}, Case{TextAlign::Right, true}}) {
    // The eight wide letters set the width of the image, which leaves the full stop plenty of room
    // to move. In a block of one short line, both alignments would look the same.
    const TextImage laid = font.layout("WWWWWWWW\n.", 20, c.align);
    // A copy is edited here. Clearing the alpha of its upper half is enough to hide the first
    // line, since ink_box looks at nothing else.
    Rgba8Image second = laid.image;
    // Keep only the second line.
    for (std::uint32_t y = 0; y < second.height / 2; ++y) {
      for (std::uint32_t x = 0; x < second.width; ++x)
        second.pixels[(y * second.width + x) * 4 + 3] = 0;
    }
    const auto box = ink_box(second);
    EXPECT_EQ(box[0] > static_cast<std::int32_t>(second.width / 2), c.right_half);
  }
}

}  // namespace
}  // namespace zef::client::render

namespace zef::play {
namespace {

TEST(DrawTexts, TheAnchorPointSitsOnTheEntity) {
  engine::World world;
  world.insert_resource(engine::ImageStore{});
  // An anchor of {-0.5, 0.5} names the top-left corner, measured from the centre in parts of the
  // size.
  const engine::Entity text =
      world.spawn(Text{"Hello", 20.0f, {1, 1, 0, 1}, {-0.5f, 0.5f}},
                  engine::Transform::from_translation(engine::Vec3(100, 50, 1)),
                  engine::RenderLayers::layer(2));
  const engine::Entity layerless = world.spawn(Text{"No layers"});
  draw_texts(world);

  // A text without render layers is drawn on layer 0.
  const TextSprite* plain = world.get<TextSprite>(layerless);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(*world.get<engine::RenderLayers>(plain->child), engine::RenderLayers{});
  const TextSprite* drawn = world.get<TextSprite>(text);
  ASSERT_NE(drawn, nullptr);
  const auto* sprite = world.get<engine::Sprite>(drawn->child);
  ASSERT_NE(sprite, nullptr);
  ASSERT_TRUE(sprite->image);
  const auto* image = world.resource<engine::ImageStore>().get(*sprite->image);
  // One unit of sprite size stands for one pixel of the image, so the text is not scaled.
  EXPECT_EQ(sprite->custom_size[0], static_cast<float>(image->width));
  EXPECT_EQ(sprite->colour, (std::array<float, 4>{1, 1, 0, 1}));
  // Top-left anchor: the sprite's centre lies half its size right and down.
  const engine::Vec3 offset = world.get<engine::Transform>(drawn->child)->translation;
  // The offset is the anchor times the size with its sign turned. A 60 by 24 sprite would sit at x
  // 30, y -12, which puts its top-left corner on the entity.
  EXPECT_FLOAT_EQ(offset.x, sprite->custom_size[0] / 2);
  EXPECT_FLOAT_EQ(offset.y, -sprite->custom_size[1] / 2);
  EXPECT_EQ(*world.get<engine::RenderLayers>(drawn->child), engine::RenderLayers::layer(2));
  // The position {100, 50, 1} stays on the text entity. The sprite is its child and holds only the
  // offset, so it moves along with the text.
  EXPECT_EQ(world.get<engine::Parent>(drawn->child)->get(), text);

  // A new text replaces the image; an unchanged one is left alone.
  const auto first_image = *sprite->image;
  // The handle and the width are copied now, because the next change of text removes this image
  // from the store and the pointer to it must not be used after that.
  const auto first_width = static_cast<float>(image->width);
  draw_texts(world);
  // The same handle means that no new image was made for a text that stayed the same.
  EXPECT_EQ(*world.get<engine::Sprite>(drawn->child)->image, first_image);
  world.get_mut<Text>(text)->text = "Hello again";
  draw_texts(world);
  // The replaced image leaves the store, so a text that changes often does not pile up images.
  EXPECT_FALSE(world.resource<engine::ImageStore>().contains(first_image));
  EXPECT_GT(world.get<engine::Sprite>(drawn->child)->custom_size[0], first_width);
  world.get_mut<Text>(text)->text = "";
  draw_texts(world);
  EXPECT_EQ(*world.get<engine::Visibility>(drawn->child), engine::Visibility::kHidden);
}

}  // namespace
}  // namespace zef::play
