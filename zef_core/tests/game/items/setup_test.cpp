/*
 * Checks how item definitions, placement records and world nodes become an ItemState, and how that
 * state is copied back into the collision world. Level collects the raw bytes and runs the full
 * items::setup_items, while several placement tests build an ItemState by hand and call a single
 * step on it. The collision world is made from the builder after its nodes and floors are in,
 * because setup uses the parsed nodes and that world together. Heights are compared exactly, with
 * expected values computed by ps2fpu::add.
 */
#include "zef/core/game/items/setup.hpp"

#include <gtest/gtest.h>

#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/collision/dyn_grid.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/init.hpp"
#include "zef/core/game/items/placement.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/item_records.hpp"
#include "zef/testkit/synthetic_level.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::CollisionWorldBuilder;
using testkit::ItemDefBuilder;
using testkit::WorldItemRecordBuilder;

// A hook that changes nothing and reports success, passed for both hooks of setup_items.
const ItemSetupHook kNoHook = [](ItemState&, CollisionWorld&) -> StepError { return std::nullopt; };

// A level over the builder's world: one world object per node.
struct Level {
  CollisionWorldBuilder b;
  ItemLevelData data;
  ItemSetupContext context;

  // One virtual player, so a record that needs three is absent.
  Level() { context.num_virtual_players = 1; }

  // Definitions are numbered in call order, and place() refers to them by that number. They are
  // kept as raw bytes, so setup has to parse them.
  void def(const ItemDef& d) {
    const auto bytes = d.bytes();
    data.definitions.emplace_back(bytes.begin(), bytes.end());
  }
  // Instance slots follow the order of these calls, also for placements that fail. The definition
  // number is not checked here, so a test can pass a bad one.
  void place(std::int16_t def, const Vec3& at,
             std::vector<std::uint8_t> rec = WorldItemRecordBuilder().build()) {
    data.placements.push_back(
        {.record = std::move(rec), .position = at, .angles = {}, .definition = def});
  }
  std::expected<ItemState, std::string> setup(CollisionWorld& world) {
    // Rebuilt on every call, so a second setup on the same level does not double the objects.
    data.objects.clear();
    const std::shared_ptr<const formats::World> parsed = b.parsed();
    for (const formats::WorldNode& n : parsed->nodes) {
      data.objects.push_back({.record = {n.raw.begin(), n.raw.end()}});
    }
    return items::setup_items(data, world, {}, context, 0, kNoHook, kNoHook);
  }
};

TEST(ItemPlacement, DropsItemsOntoTheFloor) {
  struct Case {
    const char* what;
    Vec3 at;
    bool no_placement;
    float want_y;
    bool hit;
  };
  // 0.1 is added with the console's truncating addition.
  const auto above = [](float y) { return *ps2fpu::add(y, 0.1F); };
  // The floor is at 1, so an item reached from 2 or 9.5 above ends at 1.1. From 12 above nothing
  // is hit, and the item stays at 13 but still gains 0.1. With the no-placement bit even the 0.1
  // is left out.
  const Case cases[] = {
      {"on the floor", {1, 3, 1}, false, above(1.0F), true},
      {"12 above: out of reach", {1, 13, 1}, false, above(13.0F), false},
      {"9.5 above: reached", {1, 10.5F, 1}, false, above(1.0F), true},
      {"no-placement bit", {1, 3.3F, 1}, true, 3.3F, false},
  };
  for (const Case& c : cases) {
    Level level;
    const auto ground = level.b.node();
    level.b.floor(ground, -8, -8, 8, 8, 1.0F);
    ItemDefBuilder d;
    d.kind(6);
    if (c.no_placement) d.no_placement();
    level.def(d.build());
    level.place(0, c.at);
    CollisionWorld world = level.b.world();
    auto state = level.setup(world);
    ASSERT_TRUE(state.has_value()) << state.error();
    // Read before the second placement call below, which may write the height again.
    EXPECT_EQ(state->instances[0].f32_at(68), c.want_y) << c.what;
    auto again = items::add_item_collision(*state, 0, world);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->hit, c.hit) << c.what;
  }
}

TEST(ItemPlacement, AnItemOnAMovingPlatformRidesAlong) {
  CollisionWorldBuilder b;
  const auto ground = b.node();
  b.floor(ground, -40, -40, 40, 40, -5.0F);
  // The lift floor at 0 lies above the ground at -5, and the item at (1, 2, 11) is over both, so
  // the nearer lift has to win.
  const auto lift = b.node({.flags = 0x1008, .position = {0, 0, 10}});
  b.floor(lift, -4, -4, 4, 4, 0.0F);
  b.bounds({-40, -10, -40}, {40, 10, 40});
  CollisionWorld world = b.world();
  // Runs before the placements, which have to find the moving lift at its position.
  ASSERT_EQ(collision::update_dyn_grid(world), std::nullopt);

  for (const bool bound : {false, true}) {
    ItemState s;
    s.defs = ItemDefs(std::vector<ItemDef>{ItemDefBuilder().kind(13).build()});
    items::grow_instances(s, 1);
    ASSERT_EQ(items::init_instance(s, 0, std::nullopt, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 11}),
              std::nullopt);
    // Binds the emitter to node 0, to show that even a bound one gets no anchor while it rides on
    // the lift.
    if (bound) s.anim_nodes = {std::uint64_t{0}};
    auto placed = items::add_item_collision(s, 0, world);
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_TRUE(placed->hit);
    EXPECT_EQ(placed->node, lift);
    ASSERT_EQ(s.parents.size(), 1U);
    EXPECT_TRUE(s.parents[0].present);
    EXPECT_EQ(s.parents[0].node, lift);
    // Relative to the lift at (0, 0, 10): (1, 0.1, 1).
    EXPECT_EQ(s.parents[0].matrix[12], 1.0F);
    // The same truncating addition as in placement is needed, because the comparison is exact.
    EXPECT_EQ(s.parents[0].matrix[13], *ps2fpu::add(0.0F, 0.1F));
    EXPECT_EQ(s.parents[0].matrix[14], 1.0F);
    EXPECT_TRUE(s.anchors.empty()) << "no anchor on a moving node, bound or not";
  }

  // On the static ground a bound emitter gets its anchor with the new height.
  ItemState s;
  s.defs = ItemDefs(std::vector<ItemDef>{ItemDefBuilder().kind(13).build()});
  items::grow_instances(s, 1);
  // At (20, -3, 20) the item is outside the lift, which reaches 4 to each side, and 2 above the
  // ground at -5.
  ASSERT_EQ(items::init_instance(s, 0, std::nullopt, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {20, -3, 20}),
            std::nullopt);
  s.anim_nodes = {std::uint64_t{0}};
  ASSERT_TRUE(items::add_item_collision(s, 0, world).has_value());
  EXPECT_TRUE(s.parents.empty());
  ASSERT_EQ(s.anchors.size(), 1U);
  EXPECT_EQ(s.anchors[0].set, 1);
  EXPECT_EQ(s.anchors[0].matrix[13], *ps2fpu::add(-5.0F, 0.1F));
}

TEST(ItemPlacement, EmittersBindToAnAnimatedNodeStrictlyNearerThanTen) {
  CollisionWorldBuilder b;
  const auto root = b.node();
  const auto a = b.node({.parent = root, .position = {10, 0, 0}});
  const auto c = b.node({.parent = root, .position = {0, 0, 6}});
  const auto d = b.node({.parent = root, .position = {0, 0, -6}});
  b.floor(root, -1, -1, 1, 1, -50.0F);
  const CollisionWorld world = b.world();
  struct Case {
    std::vector<std::uint64_t> nodes;
    std::int32_t kind;
    std::optional<std::uint64_t> want;
  };
  // Nodes c and d are both 6 away, so the order of the node list decides between them. Node a, at
  // exactly 10, is refused.
  const Case cases[] = {
      {{a}, 13, std::nullopt},  // exactly 10.0 away
      {{a, c, d}, 13, c},       // equally near: the earlier
      {{a, d, c}, 13, d},
      {{c}, 6, std::nullopt},  // only emitters bind
  };
  for (const Case& t : cases) {
    ItemState s;
    s.defs = ItemDefs(std::vector<ItemDef>{ItemDefBuilder().kind(t.kind).build()});
    items::grow_instances(s, 1);
    ASSERT_EQ(items::init_instance(s, 0, std::nullopt, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {}),
              std::nullopt);
    ASSERT_EQ(items::bind_to_world_anim(s, 0, world, t.nodes), std::nullopt);
    // Other kinds add no entry at all, whereas an emitter that finds no node still gets one,
    // holding nullopt.
    if (t.kind != 13) {
      EXPECT_TRUE(s.anim_nodes.empty());
      continue;
    }
    ASSERT_EQ(s.anim_nodes.size(), 1U);
    EXPECT_EQ(s.anim_nodes[0], t.want);
    EXPECT_EQ(s.anchors[0].set, t.want ? 1 : 0);
  }
}

TEST(ItemPlacement, ATriggerOnAChildOfItsObjectIsStandingOnIt) {
  struct Case {
    std::uint16_t object;  // record u16 48
    std::uint16_t flags;   // record u16 50
    bool standing;
  };
  // The floor belongs to node 1, so that is where the trigger lands. The named object may be node
  // 1 or its parent 0; object 2 is unrelated and fails even with the bit set.
  const Case cases[] = {
      {0, 0x400, true},   // node 1 is a child of object 0
      {1, 0x400, true},   // node 1 itself
      {0, 0x000, false},  // without bit 0x400
      {2, 0x400, false},  // another object
  };
  for (const Case& c : cases) {
    Level level;
    const auto base = level.b.node();
    const auto child = level.b.node({.parent = base});
    level.b.node();
    level.b.floor(child, -8, -8, 8, 8, 0.0F);
    level.def(ItemDefBuilder().kind(5).subtype(5).build());
    level.place(0, {0, 1, 0}, WorldItemRecordBuilder().u16(48, c.object).u16(50, c.flags).build());
    CollisionWorld world = level.b.world();
    auto state = level.setup(world);
    ASSERT_TRUE(state.has_value()) << state.error();
    EXPECT_EQ((state->instances[0].u16_at(244) & 0x100) != 0, c.standing) << c.object;
  }
}

TEST(ItemSetup, PlacementsResultsCountsAndLinks) {
  Level level;
  const auto ground = level.b.node();
  level.b.floor(ground, -8, -8, 8, 8, 0.0F);
  level.context.random_counter = 1000;
  level.def(ItemDefBuilder().kind(1).subtype(1).name("GOLD").build());  // 0
  // Both alternatives lead to definition 0, so the result is gold whichever one the counter picks,
  // and the expected coin count does not depend on it.
  level.def(ItemDefBuilder().alternatives({0, 0}).build());             // 1
  level.def(ItemDefBuilder().kind(5).subtype(21).build());              // 2
  level.def(ItemDefBuilder().kind(11).build());                         // 3
  // Slots 0 to 4 are gold, absent gold, the random pick and the two failures. The numbers checked
  // below depend on this order.
  level.place(0, {0, 1, 0});
  level.place(0, {0, 1, 0}, WorldItemRecordBuilder().need(3).build());  // absent for one player
  level.place(1, {0, 1, 0});
  level.place(-1, {0, 1, 0});  // fails
  level.place(9, {0, 1, 0});   // fails
  // Triggers: ids 7, 7 (the second loses it), A -> B and B -> A.
  level.place(2, {0, 1, 0}, WorldItemRecordBuilder().u8(54, 7).u8(55, 8).build());  // slot 5
  // Its id 7 is already held by slot 5, so this one ends with id 0 and the link from B can mean
  // slot 5 alone.
  level.place(2, {0, 1, 0}, WorldItemRecordBuilder().u8(54, 7).build());            // slot 6
  level.place(2, {0, 1, 0}, WorldItemRecordBuilder().u8(54, 8).u8(55, 7).build());  // slot 7
  // Pairs: 8 wants key 5 held by 9; 9 wants key 7, held by no one.
  level.place(3, {0, 1, 0}, WorldItemRecordBuilder().f32(48, 6).f32(52, 5).build());
  level.place(3, {0, 1, 0}, WorldItemRecordBuilder().f32(48, 5).f32(52, 7).build());
  CollisionWorld world = level.b.world();
  auto state = level.setup(world);
  ASSERT_TRUE(state.has_value()) << state.error();

  // One result per placement, errors included: a bad record does not stop the rest of the setup.
  ASSERT_EQ(state->place_results.size(), 10U);
  EXPECT_EQ(state->place_results[3].error(), "negative instance definition (FatalErrorC)");
  EXPECT_EQ(state->place_results[4].error(), "definition index");
  // A failed placement leaves a free slot, not a phantom item.
  EXPECT_EQ(state->instances[3].u16_at(216), item_field::kFree);
  EXPECT_EQ(state->instances[4].u16_at(216), item_field::kFree);
  EXPECT_EQ(state->instances[3].u32_at(0), 0U);
  EXPECT_EQ(state->instances[3].i16_at(212), -1) << "as allocated";
  // Slot 0 and the random pick in slot 2 count; the gold in slot 1 needs three players.
  EXPECT_EQ(state->coin_count, 2) << "the gold for three players does not count";
  EXPECT_EQ(state->random_picks, 1U);
  // Ten placements plus 500. The empty level in the next test gives 500.
  EXPECT_EQ(state->max_items, 510U);

  EXPECT_EQ(state->instances[5].u8_at(246), 7);
  EXPECT_EQ(state->instances[6].u8_at(246), 0);
  // Links are stored as slot + 1 so that 0 can mean none: 8 is slot 7, and the 10 below is slot 9.
  EXPECT_EQ(state->instances[5].i32_at(248), 8) << "A -> B (slot 7)";
  // A is linked first, so it is the later link from B that is dropped.
  EXPECT_EQ(state->instances[7].i32_at(248), 0) << "B -> A would close a cycle";
  EXPECT_NE(state->instances[7].u16_at(244) & 0x200, 0);
  EXPECT_EQ(state->instances[8].i32_at(248), 10);
  // No record holds key 7, so the pair stays open and the link is 0.
  EXPECT_EQ(state->instances[9].i32_at(248), 0);
}

TEST(ItemSetup, EmptyLevelAndBadDefinitions) {
  Level level;
  level.b.node();
  CollisionWorld world = level.b.world();
  auto empty = level.setup(world);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->instances.empty());
  EXPECT_EQ(empty->max_items, 500U);
  EXPECT_EQ(empty->coin_count, 0);
  EXPECT_EQ(empty->random_picks, 0U);

  // Unlike a bad placement, which is recorded in its own result, a definition of the wrong size
  // fails the whole setup.
  level.data.definitions.push_back(std::vector<std::uint8_t>(79, 0));
  EXPECT_EQ(level.setup(world).error(), "definition size");
}

TEST(ItemSetup, ObjectWords) {
  struct Case {
    std::uint32_t flags;
    std::uint32_t word40;
    std::uint32_t want;
  };
  // Bit 0x100 removes mask 0x83A, so 0x1FF becomes 0x1C5. If 0x800 is also set, that bit survives
  // and 0x9FF becomes 0x9C5. Word 40 equal to 1 adds the top bit, but not when 0x800 is set.
  const Case cases[] = {
      {0x0000'00FF, 0, 0x0000'00FF}, {0x0000'01FF, 0, 0x0000'01C5},  // 0x100 clears 0x83A
      {0x0000'09FF, 0, 0x0000'09C5},                                 // with 0x800 only 0x3A
      {0x0000'0001, 1, 0x8000'0001},                                 // word 40 = 1
      {0x0000'0801, 1, 0x0000'0801},                                 // ... not with 0x800
  };
  for (const Case& c : cases) {
    // The words used sit at byte 16 (flags), 20 (the signed value) and 40; the rest stays zero.
    std::vector<std::uint8_t> rec(60, 0);
    std::memcpy(rec.data() + 16, &c.flags, 4);
    const std::int32_t value = -2;
    std::memcpy(rec.data() + 20, &value, 4);
    std::memcpy(rec.data() + 40, &c.word40, 4);
    const std::uint64_t w = items::object_word(rec);
    EXPECT_EQ(static_cast<std::uint32_t>(w), c.want) << std::hex << c.flags;
    // The value fills the upper 32 bits. A negative one shows that its sign survives there and
    // does not spill into the flags below.
    EXPECT_EQ(static_cast<std::int32_t>(w >> 32), -2);
  }
}

TEST(ItemSetup, TwoSetupsOfTheSyntheticLevelGiveEqualGames) {
  const testkit::SyntheticLevel level;
  auto a = setup::build_game(level.input());
  auto b = setup::build_game(level.input());
  // Both results are checked before they are dereferenced, since reading the value of a failed one
  // is undefined.
  ASSERT_TRUE(a.has_value()) << a.error().display();
  ASSERT_TRUE(b.has_value()) << b.error().display();
  // The items are compared before the whole game, so a difference in them is reported by itself.
  EXPECT_EQ(a->items, b->items);
  EXPECT_EQ(*a, *b);
  ASSERT_EQ(a->items.place_results.size(), 1U);
  EXPECT_TRUE(a->items.place_results[0].has_value());
}

TEST(ItemSetup, SyncCopiesObjectWordsFlagBytesAndMovedHeights) {
  CollisionWorldBuilder b;
  b.node();
  b.node();
  CollisionWorld world = b.world();
  ItemState s;
  // The first word has a bit above the low 32, which must not reach the collision flags:
  // 0x1'0000'0011 arrives as 0x11.
  s.object_words = {0x1'0000'0011ULL, 0x22};
  s.node_flags = {5, 6};
  s.node_heights = {1.5F, 2.5F};
  // Just node 1 has a motion entry, so its height alone is copied: 9 becomes 2.5, while node 0
  // keeps 9 although the item state says 1.5.
  s.object_motions = {{.node = 1}};
  world.node_heights.assign(2, 9.0F);
  items::sync_collision(s, world);
  EXPECT_EQ(world.node_flags, (std::vector<std::uint32_t>{0x11, 0x22}));
  EXPECT_EQ(world.node_flag_bytes, (std::vector<std::uint8_t>{5, 6}));
  EXPECT_EQ(world.node_heights[0], 9.0F) << "no motion entry: kept";
  EXPECT_EQ(world.node_heights[1], 2.5F);
}

}  // namespace
}  // namespace zef::core
