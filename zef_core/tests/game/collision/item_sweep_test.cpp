#include "zef/core/game/collision/item_sweep.hpp"

#include <gtest/gtest.h>

#include "zef/core/game/collision/transforms.hpp"
#include "zef/testkit/collision_world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::CollisionWorldBuilder;

// A quarter turn about y: local x runs along world -z, local z along world x.
constexpr Mat3 kTurned = {0, 0, -1, 0, 1, 0, 1, 0, 0};
constexpr Vec3 kPlace = {10, 0, 5};

// An item object's triangles, in its own frame: a wall across local x -4..4
// at z = 0 facing -z, and a floor tile and a ceiling tile beside it.
struct ItemObject {
  CollisionWorldBuilder b;
  std::size_t node = b.node({.flags = 0x1000});
  std::size_t other = b.node();
  ItemObject() {
    b.wall(node, {4, 0, 0}, {-4, 0, 0}, 3.0F);
    b.quad(node, {20, 5, 20}, {24, 5, 20}, {24, 5, 24}, {20, 5, 24});  // faces down
    b.floor(other, -40, -40, 40, 40, 0.0F);
  }
  std::int32_t first() const { return static_cast<std::int32_t>(b.triangle_index(node, 0)); }
};

TEST(ItemObjectSweep, HitsTheWallInTheItemsFrame) {
  ItemObject item;
  CollisionWorld w = item.b.world();
  // In the world the wall runs along z (1..9) at x = 10 and faces -x.
  auto hit = collision::sweep_item_object(w, 0.5F, item.first(), 4, {0, 1, 2}, {20, 1, 2},
                                          kTurned, kPlace);
  ASSERT_TRUE(hit.has_value()) << hit.error();
  ASSERT_TRUE(hit->has_value());
  EXPECT_EQ((*hit)->contact, (Vec3{10, 1, 2}));
  EXPECT_EQ((*hit)->normal, (Vec3{-1, 0, 0}));
  EXPECT_EQ(w.query_stamp, 1U);
  EXPECT_EQ(w.triangle_stamps[item.b.triangle_index(item.node, 0)], 1);
  EXPECT_EQ(w.triangle_stamps[item.b.triangle_index(item.other, 0)], 0) << "only its own";

  // Beside the wall, or with the wall unturned (across x at z = 5), nothing is hit.
  auto beside = collision::sweep_item_object(w, 0.5F, item.first(), 4, {0, 1, 12}, {20, 1, 12},
                                             kTurned, kPlace);
  ASSERT_TRUE(beside.has_value());
  EXPECT_FALSE(beside->has_value());
  auto unturned = collision::sweep_item_object(w, 0.5F, item.first(), 4, {0, 1, 2}, {20, 1, 2},
                                               collision::kIdentity3, kPlace);
  ASSERT_TRUE(unturned.has_value());
  EXPECT_FALSE(unturned->has_value());
}

TEST(ItemObjectSweep, EdgeCases) {
  ItemObject item;
  CollisionWorld w = item.b.world();
  // A resting sphere (start = end) touching the wall overlaps it.
  auto resting = collision::sweep_item_object(w, 0.5F, item.first(), 4, {9.75F, 1, 5},
                                              {9.75F, 1, 5}, kTurned, kPlace);
  ASSERT_TRUE(resting.has_value()) << resting.error();
  EXPECT_TRUE(resting->has_value());
  // No triangles: no hit, but the stamp is used up.
  const std::uint32_t stamp = w.query_stamp;
  auto none = collision::sweep_item_object(w, 0.5F, item.first(), 0, {0, 1, 5}, {20, 1, 5},
                                           kTurned, kPlace);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(w.query_stamp, stamp + 1);
  // A downward-facing face (normal y -1) is never hit, even from below.
  auto up = collision::sweep_item_object(w, 0.5F, item.first(), 4, {22, 0, 22}, {22, 10, 22},
                                         collision::kIdentity3, {0, 0, 0});
  ASSERT_TRUE(up.has_value());
  EXPECT_FALSE(up->has_value());
}

TEST(ItemObjectSweep, LocalHeightIsCutTo16Bits) {
  struct Case {
    float y;
    float r11;
    std::int16_t steps;
  };
  for (const Case c : {Case{1.5F, 1.0F, 32}, Case{1.5F, -1.0F, -32}, Case{513.0F, 1.0F, -32768},
                       Case{600.0F, 1.0F, -27200}}) {
    auto h = collision::item_local_height(1.0F, c.r11, c.y);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(*h, c.steps) << c.y;
  }
  EXPECT_EQ(collision::item_local_height(0.0F, 1.0F, 3.0e38F).error(), "numeric domain");
}

TEST(ItemObjectSweep, FrameRoundTrip) {
  const Vec3 q = {12, 3, 1};
  auto local = collision::item_local_point(kPlace, kTurned, q);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(*local, (Vec3{4, 3, 2}));
  auto back = collision::item_world_point(kTurned, *local, kPlace);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, q);
  EXPECT_EQ(*collision::item_world_component(kTurned, *local, kPlace, false, 0), 2.0F);
}

}  // namespace
}  // namespace zef::core
