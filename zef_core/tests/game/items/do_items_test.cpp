#include <gtest/gtest.h>

#include "zef/core/game/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;

constexpr std::size_t kNeed = item_field::kPlayerNeed;
constexpr std::size_t kActivation = item_field::kAbsent;
constexpr std::uint16_t kAlways = 0x0040;
constexpr std::uint16_t kRemoveOnTimer = 0x0100;
constexpr std::uint16_t kInView = 0x4000;

// A view looking down +z from the origin: near 1, far 100, sides at |x| = z
// and |y| = z.
ViewVolume forward_view() {
  ViewVolume v{};
  v[0] = 1.0F;
  v[1] = 100.0F;
  v[2] = v[3] = v[4] = v[5] = 1.0F;
  v[6] = 1.0F;   // right = x
  v[10] = 1.0F;  // up = y
  v[14] = 1.0F;  // depth = z
  return v;
}

// A game in play with the given items of definition 0 (kind `kind`).
Game items_game(std::size_t n, std::int32_t kind = 6, std::int32_t subtype = 0) {
  testkit::GameBuilder b;
  b.mode(game_mode::kInPlay).item_defs({ItemDefBuilder().kind(kind).subtype(subtype).build()});
  for (std::size_t i = 0; i < n; ++i) b.item(0, {0.0F, 0.0F, 10.0F});
  Game game = b.build();
  game.globals.vb_elapsed = 1;
  game.globals.spf = 1.0F / 30.0F;
  game.globals.num_virtual_players = 1;
  game.globals.num_in_game_players = 1;  // the step keeps the player counts
  return game;
}

TEST(ViewVolume, SideCodes) {
  struct Case {
    Vec3 point;
    float margin;
    std::int32_t side;
  };
  const Case cases[] = {
      {{0, 0, 10}, 0.0F, 0},   {{10, 0, 10}, 0.0F, 0},  // on the right plane: inside
      {{-10, 0, 10}, 0.0F, 0},                          // on the left plane
      {{11, 0, 10}, 0.0F, 2},  {{-11, 0, 10}, 0.0F, 1},  {{0, 11, 10}, 0.0F, 3},
      {{0, -11, 10}, 0.0F, 4}, {{0, 0, 101}, 0.0F, 5},   {{0, 0, 101}, 2.0F, 0},
      {{0, 0, -5}, 0.0F, 6},                              // behind the eye, before any side test
      {{50, 0, -5}, 0.0F, 6},  {{0, 0, -0.5F}, 2.0F, 0},  // a margin past the near distance
      {{0, 0, 0.5F}, 0.0F, 6},
  };
  const ViewVolume view = forward_view();
  for (const Case& c : cases) {
    std::expected<std::int32_t, std::string> side =
        item_runtime::view_volume_test(view, c.margin, c.point);
    ASSERT_TRUE(side.has_value());
    EXPECT_EQ(*side, c.side) << c.point[0] << " " << c.point[1] << " " << c.point[2];
  }
  ViewVolume bad = view;
  bad[15] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(item_runtime::view_volume_test(bad, 0.0F, {0, 0, 10}).has_value());
  EXPECT_EQ(item_runtime::view_to_world(view, {1, 2, 3}), (Vec3{1, 2, 3}));
}

TEST(DoItems, RequirementOfTwelveNeedsExactlyTwoPlayers) {
  struct Case {
    std::int32_t players;
    std::int32_t global_958;
    std::uint8_t forced_two;
    bool runs;
  };
  const Case cases[] = {
      {2, 0, 0, true}, {1, 0, 0, false}, {3, 0, 0, false},   {4, 0, 0, false},
      {1, 2, 0, true}, {2, 1, 0, false}, {1, 0, 0x80, true}, {3, 0, 0x80, true},
  };
  for (const Case& c : cases) {
    Game game = items_game(1);
    game.globals.num_virtual_players = c.players;
    game.globals.global_958 = c.global_958;
    game.items.runtime.force_two_players = c.forced_two;
    ItemInstance& it = game.items.instances[0];
    it.set_i8(kNeed, 12);
    it.set_i16(item_field::kTimer, 10);
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    EXPECT_EQ(game.items.instances[0].i16_at(item_field::kTimer), c.runs ? 9 : 10)
        << c.players << " " << c.global_958;
  }
}

TEST(DoItems, HeldBackItemInViewStaysHiddenUntilForced) {
  Game game = items_game(1);
  game.globals.num_virtual_players = 2;
  ItemInstance& it = game.items.instances[0];
  it.set_i8(kNeed, 12);
  it.set_u8(kActivation, 1);
  it.set_i16(item_field::kTimer, 10);

  // Frozen during the stage start: stays at 1.
  game.globals.start_of_stage = 1;
  ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  EXPECT_EQ(game.items.instances[0].u8_at(kActivation), 1);
  game.globals.start_of_stage = 0;

  ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  EXPECT_EQ(game.items.instances[0].u8_at(kActivation), 2);
  for (const std::int32_t players : {2, 1, 2}) {
    game.globals.num_virtual_players = players;
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    EXPECT_EQ(game.items.instances[0].u8_at(kActivation), 2) << players;
    EXPECT_EQ(game.items.instances[0].i16_at(item_field::kTimer), 10);
  }
  game.extra.globals_954 = 1;
  ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  EXPECT_EQ(game.items.instances[0].u8_at(kActivation), 0);
  EXPECT_EQ(game.items.instances[0].i16_at(item_field::kTimer), 9);
}

TEST(DoItems, TimerRunningOutRemovesTheItemBeforeTheMatrixPass) {
  Game game = items_game(2);
  game.globals.vb_elapsed = 2;
  for (ItemInstance& it : game.items.instances) {
    it.set_u16(item_field::kStatus, kAlways | kRemoveOnTimer);
  }
  game.items.instances[0].set_i16(item_field::kTimer, 1);
  game.items.instances[1].set_i16(item_field::kTimer, 3);
  ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  EXPECT_EQ(game.items.instances[0].u16_at(item_field::kStatus), item_field::kFree);
  EXPECT_EQ(game.items.instances[1].i16_at(item_field::kTimer), 1);
  // Items with 0x0100 are not visited by the matrix pass either.
  EXPECT_TRUE(game.items.matrix_reset.empty());
}

TEST(DoItems, InViewBitUpdatesInTheFlyByAndFreezesDuringTheStageStart) {
  struct Case {
    std::uint32_t mode;
    std::int32_t start_of_stage;
    std::int32_t kind;
    bool keeps_bit;
  };
  const Case cases[] = {
      {game_mode::kAttract, 1, 6, false}, {game_mode::kInPlay, 0, 6, false},
      {game_mode::kInPlay, 1, 6, true},   {game_mode::kInPlay, 1, 10, false},
      {game_mode::kInLevel, 0, 6, true},
  };
  for (const Case& c : cases) {
    Game game = items_game(1, c.kind, 99);
    game.globals.game_mode = c.mode;
    game.globals.start_of_stage = c.start_of_stage;
    game.camera.snapshot.valid = 1;
    game.camera.snapshot.volume = forward_view();
    ItemInstance& it = game.items.instances[0];
    record::write_vec3(it, item_field::kCentre, {0, 0, -50});  // behind the eye
    it.set_u16(item_field::kStatus, kInView);
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    EXPECT_EQ((game.items.instances[0].u16_at(item_field::kStatus) & kInView) != 0, c.keeps_bit)
        << std::hex << c.mode << " " << c.kind;
  }
}

TEST(DoItems, RotatorWithNegativeSpeedStopsForGood) {
  testkit::CollisionWorldBuilder b;
  const std::size_t node = b.node({.name = "SPIN", .flags = 0x1000});
  b.floor(node, -1, -1, 1, 1, 0.0F);
  Game game = items_game(1, item_kind::kRotator, 2);
  game.collision.world = b.world();
  const std::size_t nodes = game.collision.world.nodes->size();
  game.items.object_words.assign(nodes, 0x1);
  game.items.node_flags.assign(nodes, 0);
  ItemInstance& it = game.items.instances[0];
  it.set_u16(item_field::kStatus, 0x0001);
  it.set_i32(240, static_cast<std::int32_t>(node + 1));
  it.set_f32(244, -0.5F);
  it.set_f32(248, 1.0F);

  std::vector<float> angles;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    angles.push_back(game.items.instances[0].f32_at(252));
  }
  EXPECT_EQ(angles, (std::vector<float>{-0.5F, -1.0F, -1.0F}));
  EXPECT_NE(game.items.instances[0].u16_at(item_field::kStatus) & 0x1000, 0);
  EXPECT_EQ(game.items.instances[0].u8_at(item_field::kStateTarget), 2);
  EXPECT_EQ(game.items.object_words[node] & 0x1, 0U) << "turning clears the node's bit 0x1";
  const CollisionWorld stopped = game.collision.world;
  for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  EXPECT_EQ(game.collision.world.node_orientations, stopped.node_orientations);
  EXPECT_EQ(game.items.instances[0].f32_at(252), -1.0F);
}

}  // namespace
}  // namespace zef::core
