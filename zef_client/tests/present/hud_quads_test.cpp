/*
 * Takes HUD quads from the game's list to sprites on screen: finding the texture behind an image
 * number, dropping and sorting quads, computing material parameters and transforms, and updating
 * the pooled entities that show them. Textures are told apart by a tag stored as their alpha, so a
 * test can name the package a picture came from. The resolver keeps its results, misses included,
 * in a LevelPackageSet until its caches are emptied. The drawing tests run everything together in
 * a small world.
 */
#include "zef/client/present/hud_quads.hpp"

#include <gtest/gtest.h>

#include "zef/client/app/front_end.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::play {
namespace {

using client::render::BlitMaterial;

// A package whose texture 0 is a 2 x 2 alpha bitmap of alpha `tag`, named
// `label` when one is given.
client::LoadedPackage tagged_package(std::uint8_t tag, std::string label = "") {
  testkit::ObjectsFileBuilder objects;
  testkit::TexturesBuilder textures;
  objects.bitmap(
      {.format = 130, .data_offset = textures.add({tag, tag, tag, tag}), .size_a = 2, .size_b = 2});
  if (!label.empty()) objects.bitmap_definition(label, 0);
  return {*formats::objects::parse(objects.build().bytes),
          *formats::texdef::parse(testkit::TexDefFileBuilder{}.build()),
          textures.bytes(),
          {},
          {}};
}

// The front end's STATIC (1), TITLE (2), SELECT (3) and POWERUPS (4), its
// screen package (5); the characters of players 0 (10) and 2 (12); the
// level's "LEVEL" (20).
struct Sources {
  std::vector<client::LoadedPackage> front{tagged_package(1), tagged_package(2), tagged_package(3),
                                           tagged_package(4)};
  std::vector<client::LoadedPackage> screens{tagged_package(5)};
  PackageStore store;
  Sources() {
    // Players 1 and 3 upwards get no character, so a name such as #5 finds nothing.
    store.characters[0].emplace().package = tagged_package(10);
    store.characters[2].emplace().package = tagged_package(12);
    store.packages.emplace("LEVEL", tagged_package(20));
    // The label gives this bitmap a name, which the Xbox test relies on; the other packages'
    // bitmaps have none.
    store.packages.emplace("GLYPHS", tagged_package(60, "BUTTON_X"));
  }
  // The view points into this object, which therefore has to outlive it.
  TextureSources view(bool xbox = false) const { return {front, screens, &store, xbox}; }
};

std::optional<std::uint8_t> tag_of(const engine::ImageStore& images,
                                   std::optional<engine::ImageHandle> handle) {
  if (!handle) return std::nullopt;
  // Byte 3 is the alpha of the first pixel, where tagged_package put the tag.
  return (*images.get(*handle)->data)[3];
}

TEST(PlayerSlot, HashNames) {
  // Any name starting with # is a player slot, and nullopt means an ordinary package name. Text
  // that is not wholly a number, a negative one or one too large falls back to slot 0, so "#2x"
  // gives 0 and not 2. The number is not held to the existing players: "#5" stays 5.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
      {"#0", 0},
      {"#2", 2},
      {"#+2", 2},
      {"#5", 5},
      {"#a", 0},
      {"#", 0},
      {"#+", 0},
      {"#-", 0},
      {"#-1", 0},
      {"#2x", 0},
      {"#99999999999999999999", 0},
      {"STATIC", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [name, slot] : cases) EXPECT_EQ(player_slot(name), slot) << name;
}

TEST(HudTexture, ImageNumbersToPackages) {
  const Sources sources;
  // Image n below 100 uses names[n]: image 2 is "#+2", player 2, tag 12; image 3 is "#a", which
  // falls back to player 0, tag 10. From 100 on, the number picks a front end package directly,
  // 100 to 102 for the first three.
  LevelPackageSet set{.names = {"STATIC", "#5", "#+2", "#a", "LEVEL", "MISSING", "SELECT"}};
  engine::ImageStore images;
  const std::vector<std::pair<std::uint16_t, std::optional<std::uint8_t>>> cases{
      {0, 1},
      {1, std::nullopt},
      {2, 12},
      {3, 10},
      {4, 20},
      {5, std::nullopt},
      {6, 3},
      {7, 1},
      {99, 1},  // past the bound names: STATIC
      {100, 1},
      {101, 2},
      {102, 3},
      {103, 5},  // the first further package, not POWERUPS
      {104, std::nullopt}};
  for (const auto& [image, tag] : cases) {
    EXPECT_EQ(tag_of(images, hud_texture(set, sources.view(), images, image, 0, false)), tag)
        << "image " << image;
  }
  EXPECT_FALSE(hud_texture(set, sources.view(), images, 0, 7, false)) << "no such frame";
  // The extra entry is image 0 with frame 7, so the frame is part of the key and a failed lookup
  // is stored like a found one.
  EXPECT_EQ(set.plain.size(), cases.size() + 1) << "misses are remembered too";
}

TEST(HudTexture, DecodedOnceAndReadAfreshAfterARebinding) {
  const Sources sources;
  LevelPackageSet set{.names = {"STATIC", "LEVEL"}};
  engine::ImageStore images;
  const auto first = hud_texture(set, sources.view(), images, 1, 0, false);
  // The same handle and a single stored image show that the second call did not decode again.
  EXPECT_EQ(hud_texture(set, sources.view(), images, 1, 0, false), first);
  EXPECT_EQ(images.size(), 1u);

  // Changing the names alone does not invalidate anything. Whoever rebinds packages must also call
  // empty_caches, which needs the image store to free the old pictures.
  set.names = {"STATIC", "#2"};
  EXPECT_EQ(tag_of(images, hud_texture(set, sources.view(), images, 1, 0, false)), 20)
      << "cached until the caches are emptied";
  set.empty_caches(&images);
  EXPECT_EQ(images.size(), 0u) << "the emptied caches' images are freed";
  EXPECT_EQ(tag_of(images, hud_texture(set, sources.view(), images, 1, 0, false)), 12);
}

TEST(HudTexture, XboxCopyByPromptStyleAndNeverForMasks) {
  const Sources sources;
  LevelPackageSet set{.names = {"STATIC", "GLYPHS"}};
  engine::ImageStore images;
  const auto plain = hud_texture(set, sources.view(false), images, 1, 0, false);
  const auto xbox = hud_texture(set, sources.view(true), images, 1, 0, false);
  // A mask keeps the plain pixels even while the Xbox style is on.
  const auto mask = hud_texture(set, sources.view(true), images, 1, 0, true);
  ASSERT_TRUE(plain && xbox && mask);
  // The two styles are held under separate handles, so changing the style needs no emptying of
  // caches.
  EXPECT_NE(*plain, *xbox);
  EXPECT_NE(*images.get(*plain)->data, *images.get(*xbox)->data);
  EXPECT_EQ(*images.get(*mask)->data, *images.get(*plain)->data);
  EXPECT_EQ(hud_texture(set, sources.view(false), images, 1, 0, false), plain)
      << "switching back is the cached plain picture";
  EXPECT_EQ(tag_of(images, hud_texture(set, sources.view(true), images, 0, 0, false)), 1)
      << "a picture without an Xbox copy stays itself";
}

core::HudItem quad(float x, float width, float depth = 1.0f, std::uint8_t alpha = 128,
                   std::uint16_t image = 100) {
  core::HudItem q;
  q.x = x;
  q.y = 10.0f;
  q.width = width;
  q.height = 20.0f;
  q.depth = depth;
  // Colour channels count 128 as full, so the default alpha of 128 is opaque.
  q.colours.fill({128, 64, 32, alpha});
  // Image 100 is the first front end package, which resolves whatever names are bound.
  q.sprite = {1, image, 0};
  return q;
}

TEST(SortedQuads, DropsUndrawableAndSortsStablyFarthestFirst) {
  core::HudItem untextured = quad(0, 10);
  untextured.sprite.valid = 0;
  // Alpha 1 is dropped while alpha 2 is still drawn; zero width and an invalid sprite are dropped
  // too. What remains sorts by falling depth, 9, 5, 1, 1, and the two equal ones, x = 2 and x = 5,
  // keep their list order.
  const std::vector<core::HudItem> list{
      quad(1, 10, 1.0f, 1), quad(2, 10, 1.0f, 2), quad(3, 0),       untextured,
      quad(4, 10, 5.0f),    quad(5, 10, 1.0f),    quad(6, 10, 9.0f)};
  std::vector<float> xs;
  for (const core::HudItem& q : sorted_quads(list)) xs.push_back(q.x);
  EXPECT_EQ(xs, (std::vector<float>{6, 4, 2, 5}));
}

TEST(BlitParams, PlainAndCornerColours) {
  core::HudItem q = quad(0, 10);
  q.colours = {{{128, 0, 0, 128}, {0, 128, 0, 64}, {0, 0, 128, 32}, {64, 64, 64, 128}}};
  q.mask = core::HudMask{100, 0, 1, 2, 3, 4};
  const auto plain = blit_params(q, 0);
  EXPECT_EQ(plain.rgba, (client::render::Vec4{1, 0, 0, 1}));
  // Element 3 of corners is no colour: its x is 0 for a plain quad and 1 when the four corner
  // colours apply.
  EXPECT_EQ(plain.corners[3][0], 0.0f);
  EXPECT_EQ(plain.mask_rect, (client::render::Vec4{1, 2, 3, 4}));
  q.flags = core::kHudFourCorners;
  const auto corners = blit_params(q, 0);
  // The first corner's colour is left out of this array, so entry 0 is q.colours[1] and entry 2 is
  // q.colours[3], each divided by 128.
  EXPECT_EQ(corners.corners[0], (client::render::Vec4{0, 1, 0, 0.5f}));
  EXPECT_EQ(corners.corners[2], (client::render::Vec4{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(corners.corners[3], (client::render::Vec4{1, 0, 0, 0}));
}

TEST(QuadTransform, PlacementAndTheWhiteStretch) {
  const core::SpriteRef white{1, 7, 3};
  core::HudItem full = quad(0, 512);
  full.sprite = white;
  core::HudItem half = full;
  half.width = 256;
  struct Case {
    core::HudItem q;
    float w;
    float centre_x;
    float scale_x;
  };
  // Only the white sprite at the full width of 512 is stretched to the screen width. A white quad
  // of 256 keeps its size and centre, 0 + 128 - 256 = -128, and so does another picture of width
  // 512.
  const std::vector<Case> cases{{full, 682.7f, 0.0f, 682.7f},
                                {full, 512.0f, 0.0f, 512.0f},
                                {half, 682.7f, -128.0f, 256.0f},
                                {quad(0, 512), 682.7f, 0.0f, 512.0f}};
  for (const Case& c : cases) {
    const engine::Transform t = quad_transform(c.q, 3, c.w, white);
    EXPECT_FLOAT_EQ(t.translation.x, c.centre_x);
    EXPECT_FLOAT_EQ(t.scale.x, c.scale_x);
    // y is flipped and measured from the centre: 192, less the quad's top of 10, less half its
    // height of 20.
    EXPECT_FLOAT_EQ(t.translation.y, 192.0f - 10.0f - 10.0f);
    // Order 3 becomes z = 0.003, so later quads lie slightly nearer.
    EXPECT_FLOAT_EQ(t.translation.z, 0.003f);
  }
}

struct QuadWorld {
  engine::World world;
  QuadWorld() {
    world.insert_resource(engine::ImageStore{});
    world.insert_resource(engine::MeshStore{});
    world.insert_resource(engine::AssetStore<BlitMaterial>{});
    FrontEnd front;
    front.front_packages = Sources{}.front;
    world.insert_resource(std::move(front));
    world.insert_resource(LevelPackageSet{.names = {"STATIC"}});
  }
  void draw(const std::vector<core::HudItem>& quads) {
    draw_hud_quads(world, quads, 512.0f, std::nullopt, 0);
  }
  // Visibility by slot.
  std::map<std::uint64_t, engine::Visibility> slots() {
    std::map<std::uint64_t, engine::Visibility> out;
    for (auto [sprite, v] : world.query<const HudSprite&, const engine::Visibility&>()) {
      out[sprite.slot] = v;
    }
    return out;
  }
  const BlitMaterial& material(std::uint64_t slot) {
    for (auto [sprite, m] :
         world.query<const HudSprite&, const engine::MeshMaterial2d<BlitMaterial>&>()) {
      if (sprite.slot == slot) {
        return *world.resource<engine::AssetStore<BlitMaterial>>().get(m.material);
      }
    }
    // Fails the test, then returns a static default so that the reference stays valid.
    ADD_FAILURE() << "no slot " << slot;
    static const BlitMaterial none;
    return none;
  }
};

TEST(DrawHudQuads, ShrinkingListHidesAndKeepsSlots) {
  QuadWorld w;
  w.draw(std::vector<core::HudItem>(40, quad(0, 10)));
  ASSERT_EQ(w.slots().size(), 40u);
  w.draw(std::vector<core::HudItem>(10, quad(0, 10)));
  const auto slots = w.slots();
  ASSERT_EQ(slots.size(), 40u);
  for (const auto& [slot, v] : slots) {
    // Slots 10 to 39 stay as hidden entities and are not despawned, ready for a longer list.
    EXPECT_EQ(v, slot < 10 ? engine::Visibility::kInherited : engine::Visibility::kHidden) << slot;
  }
  EXPECT_EQ(w.world.resource<engine::MeshStore>().size(), 1u) << "one shared mesh";
}

TEST(DrawHudQuads, UnresolvedTextureHidesItsSlotAndMaterialsAreReused) {
  QuadWorld w;
  w.draw({quad(0, 10), quad(20, 10)});
  const auto& store = w.world.resource<engine::AssetStore<BlitMaterial>>();
  EXPECT_EQ(store.size(), 2u);
  // Copied on purpose: the next draw changes the stored material in place.
  const BlitMaterial before = w.material(1);

  w.draw({quad(0, 10), quad(20, 10, 1.0f, 64)});
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(w.material(0).params.rgba[3], 1.0f);
  EXPECT_EQ(w.material(1).params.rgba[3], 0.5f) << "a changed quad rewrites its own material";
  EXPECT_EQ(w.material(1).base_texture, before.base_texture);

  // Image 150 matches no package. Its slot is hidden, and the second quad keeps slot 1 instead of
  // moving up.
  w.draw({quad(0, 10, 1.0f, 128, 150), quad(20, 10)});
  const auto slots = w.slots();
  EXPECT_EQ(slots.at(0), engine::Visibility::kHidden);
  EXPECT_EQ(slots.at(1), engine::Visibility::kInherited);
}

TEST(DrawHudQuads, EqualDepthsLaterInFront) {
  QuadWorld w;
  w.draw({quad(0, 10, 2.0f), quad(100, 10, 2.0f), quad(200, 10, 3.0f)});
  // Keyed by centre x, which is x + 5 - 256 for a width of 10. These are small whole numbers,
  // exact as floats, so at() finds them.
  std::map<float, float> z_by_x;
  for (auto [t, sprite] : w.world.query<const engine::Transform&, const HudSprite&>()) {
    z_by_x[t.translation.x] = t.translation.z;
  }
  EXPECT_LT(z_by_x.at(200 + 5 - 256), z_by_x.at(0 + 5 - 256)) << "farthest drawn first";
  EXPECT_LT(z_by_x.at(0 + 5 - 256), z_by_x.at(100 + 5 - 256));
}

}  // namespace
}  // namespace zef::play
