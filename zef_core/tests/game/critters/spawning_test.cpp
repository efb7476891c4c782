/*
 * Spawns critters from linked sets and checks the slot table, records and animation state that
 * result. spawn_child_critter takes a spawn table row and a placement and has three outcomes: an
 * error, success without a critter, or the slot that was filled. A root may bring a chain of
 * children, each in a slot of its own, and seed_critter puts a stored record back instead of
 * building a new one. Several tests change level or clock values between spawns, since these are
 * read at the moment of spawning. How far a failed spawn got decides whether its slot stays empty
 * or keeps the critter.
 */
#include "zef/core/game/critters/spawning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "critter_fixture.hpp"
#include "zef/core/game/critters/linking.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/testkit/collision_world_builder.hpp"

namespace zef::core {
namespace {

using critter_test::linked_game;
using critter_test::ogre_set;
using testkit::CritterSetBuilder;
namespace cf = critter_field;

// Facing +z, standing at (x, y, z).
Mat4 placement_at(float x, float y, float z) {
  Mat4 m = kIdentity4;
  // The translation lies in entries 12 to 14, the last row, and rows 0 to 2 hold the axes.
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

std::size_t spawn(Game& game, std::size_t row = 4) {
  auto slot = critters::spawn_child_critter(game, row, placement_at(1, 2, 3));
  // The helper returns a value, so the ASSERT macros cannot be used in it. It reports the failure
  // and returns 99, a slot that cannot exist in a table of 16, so the caller's comparison fails
  // too.
  if (!slot) {
    ADD_FAILURE() << slot.error();
    return 99;
  }
  // Success without a critter also counts as a failure here; tests that expect it call the spawn
  // function directly.
  EXPECT_TRUE(slot->has_value());
  return slot->value_or(99);
}

TEST(CritterSpawning, ThreeChainedChildrenFillFourSlots) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .next_child = 1});
  // The children's names have no tree of their own; tree_link = 0 lets them use the one of TYPE 0,
  // in which their attach names are looked up.
  set.type({.name = "C1", .attach_name = "ARM", .spawn_slot = 1, .next_child = 2, .tree_link = 0});
  set.type({.name = "C2", .attach_name = "HAND", .spawn_slot = 2, .next_child = 3, .tree_link = 0});
  set.type({.name = "C3", .attach_name = "HEAD", .spawn_slot = 3, .tree_link = 0});
  Game game = linked_game(set);
  // This one call fills four slots, following next_child from TYPE 0 through 1 and 2 to 3.
  ASSERT_EQ(spawn(game), 0U);
  ASSERT_EQ(game.critters.table.size(), 4U);
  const CritterInstance& root = critters::get_live_critter(game, 0);
  EXPECT_EQ(root.record.u8_at(cf::kChildCount), 3);
  EXPECT_EQ(critters::child_chain(game.critters.table, 0), (std::vector<std::size_t>{1, 2, 3}));
  const std::uint64_t attach[] = {1, 2, 3};  // ARM, HAND, HEAD
  for (std::size_t k = 1; k < 4; ++k) {
    const CritterInstance& c = critters::get_live_critter(game, k);
    EXPECT_EQ(c.parent, 0U);
    // The chain runs through the TYPEs in order and the table was empty, so slot and TYPE index
    // agree.
    EXPECT_EQ(c.type_index, k);
    EXPECT_EQ(c.attach_node, attach[k - 1]);
    // Children take over the root's animation state, both in the instance and in the bytes of the
    // record.
    EXPECT_EQ(c.anim, root.anim);
    EXPECT_TRUE(std::ranges::equal(c.record.range(cf::kAnimArea, cf::kAnimAreaSize),
                                   root.record.range(cf::kAnimArea, cf::kAnimAreaSize)));
  }
  EXPECT_TRUE(critters::child_chain(game.critters.table, 3).empty());
}

TEST(CritterSpawning, ChildFailures) {
  struct Case {
    std::uint16_t next;
    std::string attach;
    std::string want;
  };
  // The set has two TYPEs, so 7 is out of range, and no node is called TAIL. In the last row TYPE
  // 0 is its own child, so the chain takes slot after slot until none is free.
  const Case cases[] = {
      {7, "ARM", "critter child TYPE index"},
      {1, "TAIL", "critter child node TAIL not in the root tree"},
      {0, "ARM", "no free critter instance for a child"},  // the root chains itself
  };
  for (const Case& c : cases) {
    CritterSetBuilder set = ogre_set();
    set.type({.name = "BOSS", .attach_name = c.attach, .next_child = c.next});
    set.type({.name = "C1", .attach_name = c.attach, .spawn_slot = 1, .tree_link = 0});
    Game game = linked_game(set);
    auto got = critters::spawn_child_critter(game, 4, placement_at(0, 0, 0));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.want);
    EXPECT_TRUE(game.critters.table[0].has_value());  // what was made stays
  }
}

TEST(CritterSpawning, SlotLimit) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS"});
  Game game = linked_game(set);
  for (std::size_t k = 0; k < 15; ++k) ASSERT_EQ(spawn(game), k);
  EXPECT_EQ(spawn(game), 15U);
  // A full table is no error for a root: the call succeeds without a slot, whereas a child that
  // finds no room is reported as an error.
  auto none = critters::spawn_child_critter(game, 4, placement_at(0, 0, 0));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(game.critters.table.size(), 16U);
}

TEST(CritterSpawning, FailedSpawns) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS"});
  Game game = linked_game(set);
  ASSERT_EQ(spawn(game), 0U);
  // The slot is filled only once the critter is built: a failing health
  // product leaves the pushed slot empty (the serial it took stays taken).
  game.level_record.set_f32(critter_test::kHealthFactor, INFINITY);
  auto failed = critters::spawn_child_critter(game, 4, placement_at(0, 0, 0));
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("numeric domain: ")) << failed.error();
  ASSERT_EQ(game.critters.table.size(), 2U);
  EXPECT_FALSE(game.critters.table[1].has_value());
  EXPECT_EQ(game.critters.serial, 2);
  // A live critter past the empty slot: the next spawn still takes slot 1.
  game.level_record.set_f32(critter_test::kHealthFactor, 1.0F);
  // Slot 2 receives a copy of slot 0, which makes the table live, empty, live. Appending would
  // give slot 3, so a result of 1 shows that gaps are filled first.
  game.critters.table.push_back(game.critters.table[0]);
  EXPECT_EQ(spawn(game), 1U);
  // A failure after the slot was filled keeps the critter made so far.
  game.globals.atime = NAN;  // the animation start fails
  failed = critters::spawn_child_critter(game, 4, placement_at(0, 0, 0));
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("InitAnim: ")) << failed.error();
  // This attempt added slot 3 and then failed, leaving the critter there, unlike the health
  // failure above.
  ASSERT_EQ(game.critters.table.size(), 4U);
  EXPECT_TRUE(game.critters.table[3].has_value());
}

TEST(CritterSpawning, SerialsAndRestores) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS"});
  Game game = linked_game(set);
  // 4095 is the last serial before the count starts over. It goes on at 1 and skips 0, so the two
  // spawns get 4095 and 1, and 2 is next.
  game.critters.serial = 4095;
  spawn(game);
  spawn(game);
  EXPECT_EQ(critters::live_record(game, 0).u16_at(cf::kSerial), 4095);
  EXPECT_EQ(critters::live_record(game, 1).u16_at(cf::kSerial), 1);
  EXPECT_EQ(game.critters.serial, 2);

  CritterRecord stored = critters::live_record(game, 0);
  // Makes the stored record differ from slot 0, so the comparison below shows that the seed's own
  // bytes were used.
  stored.set_f32(cf::kPosition, 42.0F);
  // Slot 5 lies past the two live critters, so the table has to grow to six and the slots between
  // stay empty.
  const critters::SeedRoot seed{.slot = 5,
                                .set = 0,
                                .type = 0,
                                .record = stored.bytes(),
                                .anchor_mode = 7,
                                .base_node = 2,
                                .chain_mode = 1};
  ASSERT_EQ(critters::seed_critter(game, seed), std::nullopt);
  // Restoring takes no new serial, as the record brings its own.
  EXPECT_EQ(game.critters.serial, 2);
  ASSERT_EQ(game.critters.table.size(), 6U);
  EXPECT_FALSE(game.critters.table[4].has_value());
  const CritterInstance& restored = critters::get_live_critter(game, 5);
  EXPECT_EQ(restored.record, stored);
  // The animation state is read back from the record, which was copied from slot 0 and therefore
  // gives the same state.
  EXPECT_EQ(restored.anim, critters::get_live_critter(game, 0).anim);
  EXPECT_EQ(restored.base_node, 2U);

  const std::vector<std::uint8_t> short_record(100, 0);
  // Three ways to be refused: a record that is too short, slot 16 where 15 is the last, and a
  // child of set 3, which does not exist.
  EXPECT_EQ(critters::seed_critter(game, {.slot = 6, .record = short_record}),
            "critter seed record");
  EXPECT_EQ(critters::seed_critter(game, {.slot = 16, .record = stored.bytes()}),
            "critter seed record");
  EXPECT_EQ(critters::seed_child_critter(game, {.slot = 6, .set = 3, .record = stored.bytes()}),
            "critter child seed");
}

TEST(CritterSpawning, NodeBlockSelectors) {
  struct Case {
    std::uint16_t model_node;
    std::string selector;
    // Two optional node indices, each a flag followed by its value: the model node, then the node
    // that the selector leads to.
    CritterInstance::NodeEntry want;
  };
  // Nodes: 0 ROOT, 1 ARM (of 0), 2 HAND (of 1), 3 HEAD (of 0).
  const Case cases[] = {
      {1, "", {1, 1, 1, 1}},           {2, "-1", {1, 2, 1, 1}},   {2, "-2", {1, 2, 1, 0}},
      {1, "-2", {1, 1, 0, 0}},  // past the root
      {1, "-0", {1, 1, 1, 1}},         {0, "+1", {1, 0, 1, 1}},   {0, "+2", {1, 0, 1, 2}},
      {2, "+1", {1, 2, 0, 0}},         {1, "HEAD", {1, 1, 1, 3}}, {1, "TAIL", {1, 1, 1, 1}},
      {0xFFFF, "", {0, 0xFFFF, 0, 0}}, {9, "", {0, 9, 0, 0}},
  };
  // A minus climbs toward the root: from HAND, -1 gives ARM and -2 gives ROOT. A plus goes down by
  // first children: from ROOT, +1 gives ARM and +2 gives HAND, while HAND has no child and gives
  // none. Other text is a node name, and an unknown one falls back to the model node. Model nodes
  // 0xFFFF and 9 are outside the four-node tree, so both flags stay 0.
  for (const Case& c : cases) {
    CritterSetBuilder set = ogre_set();
    set.type({.name = "BOSS", .node_count = 1});
    set.node({.name = "N", .model_node = c.model_node, .selector = c.selector});
    Game game = linked_game(set);
    const std::size_t slot = spawn(game);
    // Linking wrote the model node from the NODE name; put the case's back.
    game.critters.types[0].nodes[0].set_u16(20, c.model_node);
    // Spawning already built the blocks from the linked value, so they are built again for the
    // case's node.
    critters::init_node_blocks(game, slot);
    EXPECT_EQ(critters::get_live_critter(game, slot).node_list[0], c.want) << c.selector;
  }
}

TEST(CritterSpawning, NodeBlockHealth) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .base_health = 50.0F, .node_count = 2});
  set.node({.name = "ARM", .health_share = 0.5F});
  // The product for this block is not finite. Unlike the root's health, that is no error: the
  // block just gets 0.
  set.node({.name = "HEAD", .health_share = INFINITY});
  Game game = linked_game(set);
  // Must be set before the spawn: 50 x 2 = 100 for the critter, of which the first block takes
  // half.
  game.level_record.set_f32(critter_test::kHealthFactor, 2.0F);
  const std::size_t slot = spawn(game);
  const CritterRecord& rec = critters::live_record(game, slot);
  EXPECT_EQ(rec.f32_at(cf::kHealth), 100.0F);
  EXPECT_EQ(rec.f32_at(cf::kNodeBlocks + cf::kBlockHealth), 50.0F);
  // Blocks are 96 bytes apart, so this reads the second one.
  EXPECT_EQ(rec.f32_at(cf::kNodeBlocks + 96 + cf::kBlockHealth), 0.0F);
  EXPECT_EQ(rec.i32_at(cf::kNodeBlocks + 96 + cf::kBlockFlash), -1);
  EXPECT_EQ(rec.i16_at(cf::kHitBlock), -1);
  EXPECT_TRUE(critters::health_scale_ok(game, 0, 0));
  game.critters.types[0].types[0].set_f32(228, INFINITY);
  EXPECT_FALSE(critters::health_scale_ok(game, 0, 0));
  // The set has one TYPE, so index 1 is out of range and counts as not ok.
  EXPECT_FALSE(critters::health_scale_ok(game, 0, 1));
}

TEST(CritterSpawning, FloorAndBodyPoints) {
  testkit::CollisionWorldBuilder floor;
  floor.floor(floor.node(), -8, -8, 8, 8, 0.5F);
  struct Case {
    bool with_floor;
    float want_y;
  };
  // Without a floor the placement's height of 2 is the base; with one, the floor's 0.5 replaces
  // it. The foot offset of 1.5 is added in both cases, giving 3.5 and 2.0.
  const Case cases[] = {{false, 2.0F + 1.5F}, {true, 0.5F + 1.5F}};
  for (const Case& c : cases) {
    CritterSetBuilder set = ogre_set();
    set.type({.name = "BOSS",
              .base_point = {4, 999.0F, 4},
              .foot_offset = 1.5F,
              .raised_height = 2.0F,
              .centre_offset = {0, 1, 2}});
    Game game = linked_game(set);
    if (c.with_floor) game.collision.world = floor.world();
    const std::size_t slot = spawn(game);
    const CritterRecord& rec = critters::live_record(game, slot);
    const Vec3 at{1, c.want_y, 3};
    EXPECT_EQ(record::read_vec3(rec, cf::kPosition), at);
    EXPECT_EQ(record::read_vec3(rec, cf::kHomePosition), at);
    // Because of the 999 the spawn position is used for all three axes, so the 4s on x and z are
    // dropped too.
    EXPECT_EQ(record::read_vec3(rec, cf::kBasePoint), at);  // TYPE y of exactly 999
    EXPECT_EQ(record::read_vec3(rec, cf::kRaisedPoint), (Vec3{1, c.want_y + 2.0F, 3}));
    EXPECT_EQ(record::read_vec3(rec, cf::kCentre), (Vec3{1, c.want_y + 1.0F, 5}));
  }
}

TEST(CritterSpawning, RootRecordAndAnimation) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS",
            .node_names = {"HAND", "HEAD", "X"},
            .flags = 0x11,
            .base_point = {4, 5, 6}});
  Game game = linked_game(set);
  game.globals.atime = 3.0F;
  game.globals.anim_time_scale = 1.0F;
  Mat4 place = placement_at(1, 2, 3);
  // Entries 8 to 10 are the forward axis, and (1, 0, 0) gives a yaw of pi/2. Row 0 of the
  // placement is left unturned on purpose: the record's matrix has -1 in entry 2 where the
  // placement has 0, so it is built from the yaw and not copied.
  place[8] = 1.0F;  // facing +x
  place[10] = 0.0F;
  auto slot = critters::spawn_child_critter(game, 4, place);
  ASSERT_TRUE(slot && *slot);
  const CritterInstance& c = critters::get_live_critter(game, **slot);
  const CritterRecord& rec = c.record;
  EXPECT_NEAR(rec.f32_at(cf::kYaw), 1.5707964F, 1e-6);
  EXPECT_EQ(rec.f32_at(cf::kTargetYaw), rec.f32_at(cf::kYaw));
  EXPECT_NEAR(rec.f32_at(cf::kMatrix + 8), -1.0F, 1e-6);  // row 0 turned to -z
  EXPECT_EQ(rec.i16_at(cf::kMoveIndex), -1);
  EXPECT_EQ(rec.i16_at(cf::kPattern), -1);
  EXPECT_EQ(rec.i16_at(cf::kPendingPattern), -1);
  // Byte 6 is the fourth attacker id, the last of the four.
  EXPECT_EQ(rec.i16_at(cf::kAttackerIds + 6), -1);
  // A y of 5 is not the special 999, so the TYPE's own point is taken as it stands.
  EXPECT_EQ(record::read_vec3(rec, cf::kBasePoint), (Vec3{4, 5, 6}));
  EXPECT_EQ(c.base_node, 0U);
  EXPECT_EQ(c.chain_mode, 1);
  ASSERT_TRUE(c.anchor.has_value());
  EXPECT_EQ(c.anchor->mode, 1U);
  // Bit 4: the first linked node (HAND) is replaced by its parent.
  EXPECT_EQ(c.linked_nodes, (std::array<std::optional<std::size_t>, 3>{1, 3, std::nullopt}));
  EXPECT_EQ(c.anim_list, (std::vector<SequenceWord>{{10, 2, 1, 0}}));
  EXPECT_EQ(c.anim.clock, 3.0F);
  // The same state is held twice, in the instance and in the record's channel bytes, and the two
  // must agree.
  EXPECT_EQ(setup::read_anim_state(rec, cf::kChannel), c.anim);
  EXPECT_EQ(rec.i16_at(cf::kChannel + 12), 1);  // sequence count
  EXPECT_EQ(rec.i16_at(cf::kHealthMeter), -1);
  // The attack frame is node 0's world matrix: the root's offset (0, 1, 0)
  // on the placement.
  EXPECT_EQ(rec.f32_at(cf::kHitMatrix + 52), rec.f32_at(cf::kPosition + 4) + 1.0F);
}

TEST(CritterSpawning, SpawnsWithoutCritter) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "NOTREE"});
  Game game = linked_game(set);
  // Row 4 has an entry whose TYPE lacks a tree, and row 0 has no entry at all. Neither is an
  // error.
  for (std::size_t row : {4U, 0U}) {
    auto got = critters::spawn_child_critter(game, row, placement_at(0, 0, 0));
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
  }
  // Both cases are settled before a slot is added, so not even an empty one is left behind.
  EXPECT_TRUE(game.critters.table.empty());
}

TEST(CritterSpawning, KindEightLookout) {
  struct Case {
    std::vector<Lookout> lookouts;
    // Counted from 1, so that 0 can mean no lookout.
    std::int32_t want;
  };
  // y and z equal those of the placement at (1, 0, 3), so the distance is just |x - 1|. For 30 and
  // 5 that is 29 and 4, which picks the second; for 4 and -2 it is 3 both times.
  auto at = [](float x, std::int16_t link) { return Lookout{.position = {x, 0, 3}, .link = link}; };
  const Case cases[] = {
      {{}, 0},
      {{at(30, 1), at(5, 0)}, 2},
      {{at(1, 0), at(1, -1), at(2, 0)}, 3},  // unlinked and self-linked ones skipped
      {{at(4, 1), at(-2, 0)}, 1},            // equally near: the first
      {{at(12, 1)}, 0},
  };
  for (const Case& c : cases) {
    CritterSetBuilder set = ogre_set(8);
    set.type({.name = "BOSS", .spawn_slot = 0});
    Game game = linked_game(set);
    game.lookouts = c.lookouts;
    auto slot = critters::spawn_child_critter(game, 8, placement_at(1, 0, 3));
    ASSERT_TRUE(slot && *slot);
    EXPECT_EQ(critters::live_record(game, **slot).i32_at(cf::kLookout), c.want);
  }
}

TEST(CritterSpawning, InitSlotDropsTheSkinEntry) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS"});
  Game game = linked_game(set);
  // Slot 0 is the one about to be filled, so an entry left from an earlier user must go, while the
  // entry of slot 1 has to survive.
  game.critters.skins[0] = CritterSkin{{1, 1}, {}};
  game.critters.skins[1] = CritterSkin{};
  spawn(game);
  EXPECT_FALSE(game.critters.skins.contains(0));
  EXPECT_TRUE(game.critters.skins.contains(1));
}

}  // namespace
}  // namespace zef::core
