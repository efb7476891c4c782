/*
 * Checks how the menu's screen offsets become offsets of the display pass, and that the system
 * writes them to the passes only when they differ.
 */
#include "zef/client/present/screen_adjust.hpp"

#include <gtest/gtest.h>

#include "present_fixture.hpp"

namespace zef::play {
namespace {

TEST(ScreenOffsets, QuarterPixelsAndLinePairs) {
  struct Case {
    std::int32_t h, v;
    float x, y;
  };
  // One horizontal unit is a quarter of a pixel in 640 and one vertical unit is two lines in 448:
  // 8 * 0.25 / 640 = 0.003125 and -4 * 2 / 448 = -0.017857143.
  const Case cases[] = {
      {0, 0, 0.0f, 0.0f},
      {8, -4, 0.003125f, -0.017857143f},
      {-8, 4, -0.003125f, 0.017857143f},
  };
  for (const Case& c : cases) {
    const auto [x, y] = screen_offsets(c.h, c.v);
    EXPECT_FLOAT_EQ(x, c.x) << c.h;
    EXPECT_FLOAT_EQ(y, c.y) << c.v;
  }
}

TEST(ApplyScreenAdjust, WritesEveryPassOnlyWhenTheOffsetsChange) {
  test::PresentWorld f;
  const engine::Entity second = f.world.spawn(client::render::DisplayToLinear{});
  auto system = engine::make_system(&apply_screen_adjust);
  f.world.resource_mut<FrontEnd>().menu.offset_x = 8;
  f.world.resource_mut<FrontEnd>().menu.offset_y = -4;
  system->run(f.world);
  for (const engine::Entity e : {f.hud, second}) {
    const auto& pass = *f.world.get<client::render::DisplayToLinear>(e);
    EXPECT_EQ(pass.offset_x, 8.0f * 0.25f / 640.0f);
    EXPECT_EQ(pass.offset_y, -4.0f * 2.0f / 448.0f);
  }
  // Comparing change ticks also catches a rewrite of equal values, which comparing the offsets
  // would miss.
  const auto tick = f.world.get_ref<client::render::DisplayToLinear>(f.hud)->last_changed();
  system->run(f.world);
  EXPECT_EQ(f.world.get_ref<client::render::DisplayToLinear>(f.hud)->last_changed(), tick);
}

}  // namespace
}  // namespace zef::play
