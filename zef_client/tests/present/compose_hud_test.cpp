#include "zef/client/present/compose_hud.hpp"

#include <gtest/gtest.h>

#include "zef/client/present/hud_quads.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::play {
namespace {

namespace page = client::menu::page;

constexpr float kFrame = 1.0f / 59.94f;

TEST(PageClock, RestartsOnAPageChangeOnly) {
  FrontEnd front;
  struct Step {
    std::optional<std::string> page;
    float expected;  // console frames after the step
  };
  const std::vector<Step> steps{{"title_menu", 1.0f}, {"title_menu", 2.0f}, {"title_options", 1.0f},
                                {std::nullopt, 1.0f}, {std::nullopt, 2.0f}, {"title_menu", 1.0f}};
  for (const Step& s : steps) {
    advance_page_clock(front, s.page, kFrame);
    EXPECT_NEAR(front.page_clock, s.expected, 1e-4f) << s.page.value_or("none");
    EXPECT_EQ(front.page_key, s.page);
  }
}

TEST(SideBars, BlackBarsBesideTheConsolePictureOnAWideView) {
  core::HudItem transition;
  transition.colours.fill({90, 80, 70, 100});
  transition.depth = 3.0f;
  transition.flags = 0x10;
  const core::SpriteRef white{1, 4, 2};
  const auto bars = side_bars(transition, 682.7f, white);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_NEAR(bars[0].width, 85.35f, 1e-3f);
  EXPECT_NEAR(bars[0].x, -85.35f, 1e-3f);
  EXPECT_EQ(bars[1].x, 512.0f);
  for (const core::HudItem& bar : bars) {
    EXPECT_EQ(bar.height, 384.0f);
    EXPECT_EQ(bar.y, 0.0f);
    EXPECT_EQ(bar.sprite, white);
    EXPECT_EQ(bar.colours[2], (core::HudColour{0, 0, 0, 100}));
    EXPECT_EQ(bar.depth, 3.0f);
    EXPECT_EQ(bar.flags, 0x10u);
    EXPECT_FALSE(bar.mask);
    EXPECT_EQ(std::tie(bar.u0, bar.u1, bar.v0, bar.v1), std::make_tuple(0.0f, 1.0f, 0.0f, 1.0f));
  }
  EXPECT_TRUE(side_bars(transition, 512.0f, white).empty()) << "no bars at 4:3";
  transition.flags |= 1;
  EXPECT_TRUE(side_bars(transition, 682.7f, white).empty());
}

TEST(FrontQuads, ImageAndMaskNumbersRaisedBy100) {
  core::HudItem q;
  q.sprite = {1, 0, 3};
  q.mask = core::HudMask{2, 5, 0, 0, 1, 1};
  std::vector<core::HudItem> out(1);
  append_front_quads(out, std::vector{q});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].sprite, (core::SpriteRef{1, 100, 3}));
  EXPECT_EQ(out[1].mask->image, 102);
  EXPECT_EQ(out[1].mask->frame, 5);
}

TEST(CloseInventory, BackToTheTowerPauseMenuAfterAbout15Frames) {
  FrontEnd front;
  front.menu.screen.kind = page::InventoryClose{};
  int frames = 0;
  while (std::holds_alternative<page::InventoryClose>(front.menu.screen.kind) && frames < 100) {
    close_inventory(front, kFrame, 1.0f, std::nullopt);
    ++frames;
  }
  EXPECT_EQ(frames, 16) << "the clock read before its growth passes 14 on the 16th frame";
  EXPECT_EQ(front.menu.screen.kind,
            (client::menu::ScreenKind{page::Paused{.tower = true, .at = 3}}));

  FrontEnd net;
  net.menu.screen.kind = page::InventoryClose{};
  close_inventory(net, kFrame, 1.0f, false);
  EXPECT_EQ(net.inventory_close, 0.0f) << "no growth on a network frame that did not step";
  close_inventory(net, kFrame, 1.0f, true);
  EXPECT_EQ(close_inventory(net, kFrame, 3.0f, true), 6.0f) << "the clock times the count";
}

TEST(MenuIconGlide, EightFramesToTheNextRowNeverPastIt) {
  MenuIcon icon;
  glide_menu_icon(icon, "title_menu", 100, 40, 0, 8, kFrame, {7, 9});
  EXPECT_TRUE(icon.shown);
  EXPECT_EQ(std::tie(icon.x, icon.y, icon.step), std::make_tuple(40, 100, 0)) << "rests at first";
  EXPECT_EQ(icon.passed, (std::array<std::int32_t, 2>{7, 9}));

  // One row down (cursor 1, odd: the base angle is a half turn).
  std::vector<std::int32_t> rows;
  for (int f = 0; f < 10; ++f) {
    glide_menu_icon(icon, "title_menu", 116, 40, 1, 8, kFrame, {7, 9});
    rows.push_back(icon.y);
  }
  // The first frame starts the glide at the old row; the eighth reaches the new one.
  EXPECT_EQ(rows, (std::vector<std::int32_t>{100, 104, 106, 108, 110, 112, 114, 116, 116, 116}));
  EXPECT_FLOAT_EQ(icon.angle, 3.1415927f);

  // At a low frame rate the row jumps to the target and stays.
  glide_menu_icon(icon, "title_menu", 132, 40, 0, 8, kFrame, {});
  for (int f = 0; f < 3; ++f) {
    glide_menu_icon(icon, "title_menu", 132, 40, 0, 8, 0.5f, {});
    EXPECT_LE(icon.y, 132);
  }
  EXPECT_EQ(icon.y, 132);

  // Another page restarts the glide.
  icon.seconds = 5.0f;
  glide_menu_icon(icon, "title_options", 50, 40, 0, 8, kFrame, {});
  EXPECT_EQ(icon.page, "title_options");
  EXPECT_EQ(icon.y, 50);
  EXPECT_FLOAT_EQ(icon.seconds, kFrame);
}

TEST(WholeFrames, Saturates) {
  EXPECT_EQ(whole_frames(-3.0f), 0);
  EXPECT_EQ(whole_frames(14.9f), 14);
  EXPECT_EQ(whole_frames(1e12f), 2147483647);
}

TEST(ComposeHud, AttractPictureDrawnFromTheFrontEndsImages) {
  engine::World world;
  world.insert_resource(engine::ImageStore{});
  world.insert_resource(engine::MeshStore{});
  world.insert_resource(engine::AssetStore<client::render::BlitMaterial>{});
  world.insert_resource(InLevel{});
  world.insert_resource(MenuFlags{});
  world.insert_resource(HudWidth{});
  world.insert_resource(MenuIcon{.shown = true});
  FrontEnd front;
  testkit::ObjectsFileBuilder objects;
  testkit::TexturesBuilder textures;
  objects.bitmap({.format = 130, .data_offset = textures.add({77}), .size_a = 1, .size_b = 1});
  front.front_packages.push_back({*formats::objects::parse(objects.build().bytes),
                                  *formats::texdef::parse(testkit::TexDefFileBuilder{}.build()),
                                  textures.bytes(),
                                  {},
                                  {}});
  front.attract_step = AttractStep{attract_step::Picture{}, nullptr, false};
  core::HudItem picture;
  picture.width = 512.0f;
  picture.height = 384.0f;
  picture.colours.fill({128, 128, 128, 128});
  picture.sprite = {1, 0, 0};
  front.attract_items = {picture};
  world.insert_resource(std::move(front));

  compose_hud(world);

  int drawn = 0;
  for (auto [sprite, material, visibility] :
       world.query<const HudSprite&, const engine::MeshMaterial2d<client::render::BlitMaterial>&,
                   const engine::Visibility&>()) {
    ++drawn;
    EXPECT_EQ(visibility, engine::Visibility::kInherited);
    const auto& m =
        *world.resource<engine::AssetStore<client::render::BlitMaterial>>().get(material.material);
    ASSERT_TRUE(m.base_texture);
    EXPECT_EQ((*world.resource<engine::ImageStore>().get(*m.base_texture)->data)[3], 77);
  }
  EXPECT_EQ(drawn, 1);
  EXPECT_FALSE(world.resource<MenuIcon>().shown) << "no page: the icon rests hidden";
}

}  // namespace
}  // namespace zef::play
