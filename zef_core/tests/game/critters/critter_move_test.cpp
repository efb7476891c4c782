/*
 * Checks how a critter's intended displacement D is cut down or cancelled by floors, walls,
 * hazards and contacts with items, players, enemies and other critters. critter_game builds a
 * fresh game with one live critter in slot 0; a test then changes a few fields, calls either the
 * whole move or a single contact stage, and reads back D, the move flags, health and pushes. D is
 * passed by reference and is both input and result. Lookup grids have to be refreshed after
 * objects are placed and before a stage runs.
 */
#include "zef/core/game/critters/critter_move.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "../enemies/movement_fixture.hpp"
#include "critter_ai_fixture.hpp"
#include "zef/core/game/collision/dyn_grid.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;
namespace ef = enemy_field;
namespace pf = player_field;
using movement_fixture::add_cylinder_item;
using testkit::BytePatch;
using testkit::CollisionWorldBuilder;

constexpr std::uint32_t kPlainNode = movement_fixture::kPlainNode;
constexpr std::uint32_t kSphereType = 0x100;
constexpr std::uint16_t kSphereNode = 0x8;
constexpr float kSpf = 1.0F / 30.0F;
// These are byte offsets: the first two patch the critter type, while kDamageFactor is written to
// the level record. Their test values, 4.0 and 1.5 for the damage pair, multiply to 6.0 per
// contact.
constexpr std::size_t kHalfHeight = 120;
constexpr std::size_t kContactDamage = 184;
constexpr std::size_t kDamageFactor = 188;
constexpr std::string_view kNumericPrefix = "numeric domain: UnsupportedNumericDomain at ";
constexpr std::string_view kChainPolicy = "object parent chain policy exceeded";

// What the critter is made of.
struct Body {
  // Contact rules branch on this number: in the cases below kinds 3 and 7 crush items, and kind 3
  // also hurts small enemies. It is given both to the description and to beast_game.
  std::uint16_t kind = 0;
  std::uint32_t flags = 0;
  float radius = 0.5F;
  float height = 1.0F;        // half-height
  float foot = 1.0F;          // the position's height above the feet
  // Filling this list does not turn on sphere collision by itself, so the bodies below that use it
  // also set kSphereType in flags. The centres are world positions and are not shifted by `feet`.
  std::vector<Vec3> spheres;  // collision spheres of radius 0.25 at these centres
};

using WorldMaker = std::function<void(CollisionWorldBuilder&)>;

std::size_t plain_node(CollisionWorldBuilder& b, std::uint32_t flags = 0) {
  return b.node({.flags = kPlainNode | flags});
}

void flat_floor(CollisionWorldBuilder& b) {
  b.floor(plain_node(b), -16, -16, 16, 16, 0.0F);
}

// The critter alive in slot 0 with its feet at `feet` (its centre `height`
// above them), on the world `world` made, 30 ticks a second, contact damage
// 4 at a level factor of 1.5.
Game critter_game(const WorldMaker& world, const Body& body = {}, const Vec3& feet = {0, 0, 0}) {
  // The type's node_count must agree with the nodes added below and with the per-node blocks
  // filled at the end, so all three are driven by body.spheres.
  testkit::CritterTypeFields type{
      .name = "BEAST",
      .flags = body.flags,
      .radius = body.radius,
      .foot_offset = body.foot,
      .move_count = 1,
      .node_count = static_cast<std::int16_t>(body.spheres.size()),
      .sight = kWideRequest,
      .patches = {BytePatch::f32(kHalfHeight, body.height), BytePatch::f32(kContactDamage, 4.0F)}};
  testkit::CritterSetBuilder built;
  built.name("CRAB").tree(beast_tree()).desc({.name = "CRAB", .kind = body.kind, .patches = {}});
  built.type(type);
  built.move(move_of(32));
  for (std::size_t k = 0; k < body.spheres.size(); ++k)
    built.node({.name = k == 0 ? "CLAWL" : "CLAWR", .flags = kSphereNode, .radius = 0.25F});
  Game game = beast_game(built, body.kind);
  CollisionWorldBuilder b;
  world(b);
  game.collision.world = b.world();
  // The dynamic grid is derived from the world, so it is updated only once the finished world has
  // been assigned.
  EXPECT_EQ(collision::update_dyn_grid(game.collision.world), std::nullopt);
  // This grid starts without the items and enemies a test adds later. Such tests rebuild it after
  // placing them.
  game.enemies.grid = *item_collision::new_grid({-32, -10, -32}, {32, 10, 32}, 2.0F, 2.0F);
  game.globals.spf = kSpf;
  game.globals.enemy_shrink = 1.0F;
  game.level_record.set_f32(172, 1.0F);
  game.level_record.set_f32(kDamageFactor, 1.5F);
  game.enemies.tables.health.assign(kTunedEnemyTypes, 100.0F);
  game.enemies.tables.fight.assign(kTunedEnemyTypes, 3.0F);
  CritterInstance& c = critters::get_live_critter(game, 0);
  c.record.set_i32(cf::kState, 3);
  c.record.set_f32(cf::kHealth, 100.0F);
  c.record.set_i16(cf::kHitBlock, -1);
  // Position and centre are separate heights above the feet. With the default body both are 1 and
  // coincide; foot and height have to be changed together to keep it that way, as the case with
  // 3.0 for both does.
  record::write_vec3(c.record, cf::kPosition, {feet[0], feet[1] + body.foot, feet[2]});
  record::write_vec3(c.record, cf::kCentre, {feet[0], feet[1] + body.height, feet[2]});
  for (std::size_t k = 0; k < body.spheres.size(); ++k) {
    c.node_list.at(k) = {.has_node = 1, .node = 1};
    // Node data lies in consecutive fixed-size blocks, so sphere k starts k block sizes after
    // kNodeBlocks. Its health of 10 is the amount of damage at which the sphere counts as broken.
    const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * k;
    c.record.set_f32(block + cf::kBlockHealth, 10.0F);
    record::write_vec3(c.record, block + cf::kBlockCentre, body.spheres[k]);
  }
  return game;
}

CritterInstance& critter(Game& game) {
  return critters::get_live_critter(game, 0);
}

float health(Game& game) {
  return critter(game).record.f32_at(cf::kHealth);
}

// The largest sink in one tick. It goes through ps2fpu::mul rather than a host multiply because
// the result is compared exactly; at 1/30 it is about -0.533.
float drop(float spf) {
  return *ps2fpu::mul(spf, -16.0F);
}

// --- the world stage ---

TEST(CritterMoveWorld, FloorFollowing) {
  struct Case {
    const char* what;
    WorldMaker world;
    Body body;
    Vec3 feet;
    Vec3 d;
    Vec3 want;
    std::uint32_t flags;
    std::optional<std::uint64_t> ground;  // the floor's object, none: not written
  };
  const float fall = drop(kSpf);
  // The first two rows straddle the sink limit of about 0.533: from 0.75 the critter falls by the
  // limit and stays in the air, from 0.25 it lands exactly. In the ledge row the floor ends at x
  // 2, so a move of 3 loses its x part but keeps its y of 0.25, and no ground is recorded.
  const Case cases[] = {
      {"standing still 0.75 above a floor sinks by at most 16 spf",
       flat_floor,
       {},
       {0, 0.75F, 0},
       {0, 0, 0},
       {0, fall, 0},
       0,
       0},
      {"standing still 0.25 above a floor sinks onto it",
       flat_floor,
       {},
       {0, 0.25F, 0},
       {0, 0, 0},
       {0, -0.25F, 0},
       0,
       0},
      {"walking on a floor", flat_floor, {}, {0, 0, 0}, {0.5F, 0, 0}, {0.5F, 0, 0}, 0, 0},
      {"over a ledge: stops, no fall",
       [](CollisionWorldBuilder& b) { b.floor(plain_node(b), -16, -16, 2, 16, 0.0F); },
       {},
       {0, 0, 0},
       {3, 0.25F, 0},
       {0, 0.25F, 0},
       0x10,
       std::nullopt},
      {"a floor ahead too high: the floor under the centre corrects",
       [](CollisionWorldBuilder& b) {
         // The feet are at 0.25 and the second floor is at 3, starting at x 1.25. The step of 0.5
         // is dropped, and the -0.25 in y comes from the first floor, which is why object 0 is
         // expected.
         flat_floor(b);
         b.floor(plain_node(b), 1.25F, -4, 4, 4, 3.0F);
       },
       {.height = 3.0F, .foot = 3.0F},
       {0, 0.25F, 0},
       {0.5F, 0, 0},
       {0, -0.25F, 0},
       0x10,
       0},
      {"a rise above a tenth of the move without floor at the target is too steep",
       [](CollisionWorldBuilder& b) {
         // Neither x 0 nor the target 0.5 has floor below it: one floor ends at -0.75, the other
         // starts at 1.75, and only the radius of 2 spans the gap. A tenth of the move is 0.05,
         // far less than the 0.75 between the floors, so the step is refused and the critter
         // settles on the lower one.
         b.floor(plain_node(b), -4, -4, -0.75F, 4, -0.25F);
         b.floor(plain_node(b), 1.75F, -4, 4, 4, 0.5F);
       },
       {.radius = 2.0F},
       {0, 0, 0},
       {0.5F, 0, 0},
       {0, -0.25F, 0},
       0x10,
       0},
  };
  for (const Case& c : cases) {
    Game game = critter_game(c.world, c.body, c.feet);
    // A marker no world here uses as an object number. Finding 77 afterwards proves that the field
    // was not written, as opposed to being set to 0.
    critter(game).ground_object = 77;
    // All low bits are set beforehand so that a move which merely added its own flags would be
    // caught; the old ones must be gone.
    critter(game).record.set_u32(cf::kMoveFlags, 0xFF);
    Vec3 d = c.d;
    const auto r = critter_move::move_critter(game, 0, d);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    // The result reports a pushed player, and none is placed here. A blocked move is visible only
    // in D and the flags.
    EXPECT_FALSE(*r) << c.what;
    EXPECT_EQ(d, c.want) << c.what;
    EXPECT_EQ(critter(game).record.u32_at(cf::kMoveFlags), c.flags) << c.what;
    EXPECT_EQ(critter(game).ground_object, c.ground.value_or(77)) << c.what;
    EXPECT_EQ(critter(game).record.f32_at(cf::kPosition + 4), c.feet[1] + c.body.foot)
        << c.what << ": the position is never written";
  }
}

TEST(CritterMoveWorld, StandingOnAMovingObjectAttachesToIt) {
  // Node flag 0x1000 makes the floor a moving object. The attachment starts at 7, so both outcomes
  // have to be written: 1 on the moving floor and 0 on the fixed one. The ground object is
  // recorded either way.
  for (const std::uint32_t moving : {0U, 0x1000U}) {
    Game game = critter_game(
        [moving](CollisionWorldBuilder& b) {
          b.floor(b.node({.flags = kPlainNode | moving}), -8, -8, 8, 8, 0.0F);
          b.bounds({-16, -10, -16}, {16, 10, 16});
        },
        {}, {0, 0.25F, 0});
    critter(game).ground_attached = 7;
    Vec3 d{0.25F, 0, 0};
    ASSERT_TRUE(critter_move::move_critter(game, 0, d).has_value());
    EXPECT_EQ(critter(game).ground_attached, moving != 0 ? 1U : 0U) << moving;
    EXPECT_EQ(critter(game).ground_object, 0U);
  }
}

TEST(CritterMoveWorld, Walls) {
  struct Case {
    const char* what;
    std::uint32_t wall_flags;
    Body body;
    Vec3 d;
    float want_x;
    // This records that the sweep met geometry, not that the critter was blocked: walls that are
    // passed still leave 1 here.
    std::int32_t hit;  // the last sweep's
    std::uint32_t flags = 0;
  };
  // Only the second sphere can reach the wall at x 2. With a move of 1 its front gets to 1 + 1 +
  // 0.25 = 2.25, and the response puts its centre at 2 - 0.5 = 1.5, leaving 0.5 of the move. With
  // a move of 0.5 the front stops at 1.75 and nothing is hit.
  const Body spheres{.flags = kSphereType, .spheres = {{-3, 1, 0}, {1, 1, 0}}};
  // In the last row the sphere would end at x 2.0, while the type radius demands 2 - 2 = 0. That
  // push of 2.0 exceeds the move plus half the radius, 0.5 + 1.0, so D becomes zero and flag 0x2
  // is set.
  const Case cases[] = {
      {"a wall slides the body to its radius", 0, {}, {2, 0, 0}, 1.5F, 1},
      {"a wall of flag 0x08 is passed", 0x08, {}, {2, 0, 0}, 2.0F, 1},
      {"a wall of flag 0x20 is passed", 0x20, {}, {2, 0, 0}, 2.0F, 1},
      // The second sphere (at x 1) hits: the response starts at its centre
      // and keeps the TYPE radius 0.5 away (the sphere's own is 0.25).
      {"the second sphere's hit", 0, spheres, {1, 0, 0}, 0.5F, 1},
      {"no sphere hits", 0, spheres, {0.5F, 0, 0}, 0.5F, 0},
      // A sphere of 0.25 reaches the wall; the TYPE radius 2 pushes back more
      // than the move and half the radius.
      {"a push too deep stops the critter",
       0,
       {.flags = kSphereType, .radius = 2.0F, .spheres = {{1.5F, 1, 0}}},
       {0.5F, 0, 0},
       0.0F,
       1,
       0x2},
  };
  for (const Case& c : cases) {
    const std::uint32_t extra = c.wall_flags;
    Game game = critter_game(
        [extra](CollisionWorldBuilder& b) {
          // The floor is needed even in a wall test, because a move with no floor at its target is
          // stopped and would hide what the wall does.
          flat_floor(b);
          // Flag 0x100 would clear 0x08 and 0x20 from the node's flags.
          b.wall(b.node({.flags = extra != 0 ? extra : kPlainNode}), {2, 0, -4}, {2, 0, 4}, 3.0F);
        },
        c.body);
    Vec3 d = c.d;
    const auto r = critter_move::move_critter(game, 0, d);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(d[0], c.want_x) << c.what;
    EXPECT_EQ(critter(game).record.u32_at(cf::kMoveFlags), c.flags) << c.what;
    EXPECT_EQ(game.enemies.last_enemy_hit.hit, c.hit) << c.what;
  }
}

TEST(CritterMoveWorld, InfiniteSpfFailsBeforeAnythingIsWritten) {
  Game game = critter_game(flat_floor);
  game.globals.spf = std::numeric_limits<float>::infinity();
  // A move that succeeds on this floor resets the flags to 0, so a surviving 0x2 shows that the
  // error came before that reset.
  critter(game).record.set_u32(cf::kMoveFlags, 0x2);
  Vec3 d{0.5F, 0, 0};
  const auto r = critter_move::move_critter(game, 0, d);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with(kNumericPrefix)) << r.error();
  EXPECT_EQ(d, (Vec3{0.5F, 0, 0}));
  EXPECT_EQ(critter(game).record.u32_at(cf::kMoveFlags), 0x2U);
}

// --- hazards ---

TEST(CritterHazard, LevelNibblesOfTheChainHurtByKind) {
  struct Case {
    std::uint32_t own;
    std::uint32_t parent;
    float damage;
    std::uint32_t kind;
  };
  // The level is the nibble in bits 16 to 19, taken from the node or its parent. Levels 1 and 2
  // cost 5 health, 3 to 5 cost 15, and 6 does nothing; the reaction kind tells levels 1 and 2
  // apart. Bit 0x0200'0000 on either node cancels the damage, yet the last row sets 0x0800'0000
  // along with it and is hurt again.
  const Case cases[] = {
      {0x1'0000, 0, 5.0F, 0},
      {0x2'0000, 0, 5.0F, 16},
      {0, 0x3'0000, 15.0F, 32},
      {0x4'0000, 0, 15.0F, 32},
      {0x5'0000, 0, 15.0F, 32},
      {0x6'0000, 0, 0.0F, 0},
      {0x0200'0000 | 0x1'0000, 0, 0.0F, 0},
      {0x1'0000, 0x0200'0000, 0.0F, 0},
      {0x0A00'0000 | 0x1'0000, 0, 5.0F, 0},
  };
  for (const Case& c : cases) {
    Game game = critter_game([](CollisionWorldBuilder& b) {
      const std::size_t parent = plain_node(b);
      b.floor(b.node({.parent = parent, .flags = kPlainNode}), -16, -16, 16, 16, 0.0F);
    });
    // Node 0 is the parent and node 1 the floor, in order of creation. The bits are OR-ed in so
    // that kPlainNode stays set on both.
    game.collision.world.node_flags[0] |= c.parent;
    game.collision.world.node_flags[1] |= c.own;
    // The hazard is called directly with node 1, the point (x, z) = (0, 1) and a hit point at the
    // origin, which makes the expected push the unit vector along z.
    ASSERT_EQ(critter_move::surface_hazard(game, 0, 1, 0.0F, 1.0F, {0.0F, 0.0F, 0.0F}),
              std::nullopt);
    EXPECT_EQ(health(game), 100.0F - c.damage) << std::hex << c.own << " " << c.parent;
    EXPECT_EQ(critter(game).record.u32_at(cf::kReactionFlags), c.kind) << std::hex << c.own;
    if (c.damage > 0.0F) {
      // Pushed along the horizontal direction from the hit point to (x, z).
      EXPECT_EQ(record::read_vec3(critter(game).record, cf::kPush), (Vec3{0, 0, 1}));
    }
  }
}

TEST(CritterHazard, AFloorWhoseParentIsHazardousHurtsTheWalker) {
  Game game = critter_game([](CollisionWorldBuilder& b) {
    const std::size_t parent = plain_node(b, 0x3'0000);
    b.floor(b.node({.parent = parent, .flags = kPlainNode}), -16, -16, 16, 16, 0.0F);
  });
  // Confirms that the floor's own level is 0, so the loss of 15 can only come from the parent.
  // This test also takes the full route through move_critter instead of calling the hazard itself.
  ASSERT_EQ(game.collision.world.node_flags[1] & 0xF'0000U, 0U);
  Vec3 d{0.5F, 0, 0};
  ASSERT_TRUE(critter_move::move_critter(game, 0, d).has_value());
  EXPECT_EQ(health(game), 85.0F);
  EXPECT_EQ(critter(game).record.u32_at(cf::kReactionFlags), 32U);
}

// Node 0 (the floor) hangs below a chain of `links` more nodes.
void hang_below_chain(CollisionWorld& world, std::size_t links) {
  // The world's node list is shared and constant, so it is copied, extended and then replaced as a
  // whole.
  std::vector<CollisionNode> nodes = *world.nodes;
  const std::size_t first = nodes.size();
  nodes[0].parent = static_cast<std::uint32_t>(first);
  for (std::size_t i = 0; i < links; ++i) {
    CollisionNode n;
    // The last link keeps its default parent, which ends the chain.
    if (i + 1 < links) n.parent = static_cast<std::uint32_t>(first + i + 1);
    nodes.push_back(n);
    // These arrays run parallel to the node list and are indexed by node, so they must grow with
    // it.
    world.node_flags.push_back(0);
    world.node_flag_bytes.push_back(0);
    world.node_heights.emplace_back();
  }
  // Only the far end is hazardous. Damage therefore proves that the walk covered the entire chain.
  world.node_flags.back() = 0x3'0000;
  world.nodes = SharedConst<std::vector<CollisionNode>>(nodes);
}

TEST(CritterHazard, ParentChainsEndAt128Links) {
  // With 128 links the end is still reached and costs 15 health. One more link makes the whole
  // move fail with an error, and the old move flags stay in place.
  for (const std::size_t links : {128U, 129U}) {
    Game game = critter_game(flat_floor);
    hang_below_chain(game.collision.world, links);
    critter(game).record.set_u32(cf::kMoveFlags, 0x2);
    Vec3 d{0.5F, 0, 0};
    const auto r = critter_move::move_critter(game, 0, d);
    if (links == 128) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(health(game), 85.0F);
      EXPECT_EQ(critter(game).record.u32_at(cf::kMoveFlags), 0U);
    } else {
      EXPECT_EQ(r, std::unexpected(std::string(kChainPolicy)));
      EXPECT_EQ(critter(game).record.u32_at(cf::kMoveFlags), 0x2U) << "kept after an error";
    }
  }
}

// --- contacts ---

// D = (1, 0, 0) after a contact stage: zero when stopped.
Vec3 moved_unless(bool stopped) {
  return stopped ? Vec3{0, 0, 0} : Vec3{1, 0, 0};
}

struct ItemCase {
  const char* what;
  std::uint16_t kind;  // the critter's
  std::int32_t item_kind;
  std::int32_t subtype;
  // The cases use 2 as small and 4 as large. Size matters for kind 3: a small one can be crushed,
  // a large one is governed by its blocking byte.
  float size;
  std::uint8_t blocks;  // item byte 246
  float answer;         // of the item damage
  bool stopped;
  bool damaged;
};

TEST(CritterMoveContacts, Items) {
  const ItemCase cases[] = {
      {"a crusher hurts a small kind-3 item and goes on", 3, 3, 0, 2.0F, 0, 0.0F, false, true},
      {"unless the item answers not 0", 3, 3, 0, 2.0F, 0, -1.0F, true, true},
      {"kind 7 crushes too", 7, 3, 0, 2.0F, 0, 1.0F, true, true},
      {"a non-crusher passes a small kind-3 item", 0, 3, 0, 2.0F, 0, 0.0F, false, false},
      {"a large kind-3 item blocks by its byte", 3, 3, 0, 4.0F, 1, 0.0F, true, false},
      {"and is passed without it", 3, 3, 0, 4.0F, 0, 0.0F, false, false},
      {"a non-crusher stops at kind 2 subtype 43", 0, 2, 43, 2.0F, 0, 0.0F, true, false},
      {"a crusher passes kind 2 subtype 12", 3, 2, 12, 2.0F, 0, 0.0F, false, false},
      {"a crusher hurts kind 10 subtype 44", 3, 10, 44, 2.0F, 0, 0.0F, false, true},
      {"kind 10 subtype 49 is no contact", 0, 10, 49, 2.0F, 0, 0.0F, false, false},
      {"kind 1 is no contact", 0, 1, 0, 2.0F, 0, 0.0F, false, false},
      {"kind 6 blocks", 3, 6, 0, 2.0F, 0, 0.0F, true, false},
  };
  for (const ItemCase& c : cases) {
    Game game = critter_game(flat_floor, {.kind = c.kind});
    // The move brings the critter's front from 0.5 to 1.5, the item's centre, so contact is
    // certain and the outcome depends on the rules alone.
    const std::size_t item = add_cylinder_item(game, c.item_kind, {1.5F, 0, 0});
    game.items.instances[item].set_u8(246, c.blocks);
    {
      // Definitions are shared and constant, so a changed copy takes their place. The last entry
      // is edited as the one belonging to the item just added.
      std::vector<ItemDef> defs = *game.items.defs;
      defs.back().set_i32(4, c.subtype);
      defs.back().set_f32(16, c.size);
      game.items.defs = std::make_shared<const std::vector<ItemDef>>(std::move(defs));
    }
    // Runs after the item has been placed and its definition changed, so the grid reflects the
    // final item.
    ASSERT_TRUE(item_collision::rebuild_item_grid(game.enemies.grid, game.items).has_value());
    struct Call {
      float amount;
      std::size_t item;
      std::uint32_t flags;
      std::int32_t player;
    };
    std::vector<Call> calls;
    critter_move::MoveOps ops;
    // Replaces the item damage with a recorder, so a row can choose the answer and check the exact
    // arguments.
    ops.damage_item = [&](Game&, float amount, std::size_t i, std::uint32_t flags,
                          std::int32_t player) -> std::expected<std::int32_t, std::string> {
      calls.push_back({amount, i, flags, player});
      return static_cast<std::int32_t>(c.answer);
    };
    Vec3 d{1, 0, 0};
    ASSERT_EQ(critter_move::touch_items(game, 0, d, ops), std::nullopt) << c.what;
    EXPECT_EQ(d, moved_unless(c.stopped)) << c.what;
    // Has to be fatal, since the checks below index calls[0].
    ASSERT_EQ(calls.size(), c.damaged ? 1U : 0U) << c.what;
    if (c.damaged) {
      EXPECT_EQ(calls[0].amount, 6.0F) << c.what;  // 4 x 1.5
      EXPECT_EQ(calls[0].item, item);
      EXPECT_EQ(calls[0].flags, 0U);
      EXPECT_EQ(calls[0].player, -1);
    }
  }
}

TEST(CritterMoveContacts, AnItemOutOfReachIsNotTouched) {
  Game game = critter_game(flat_floor, {.kind = 3});
  // Kind 6 stops the critter when touched, as the table above shows. An unchanged D can thus only
  // mean that x 8 is out of reach of a front ending at 1.5.
  add_cylinder_item(game, 6, {8, 0, 0});
  ASSERT_TRUE(item_collision::rebuild_item_grid(game.enemies.grid, game.items).has_value());
  Vec3 d{1, 0, 0};
  ASSERT_EQ(critter_move::touch_items(game, 0, d), std::nullopt);
  EXPECT_EQ(d, (Vec3{1, 0, 0}));
}

struct PlayerAt {
  std::size_t row;
  Vec3 centre;
  float radius = 0.5F;
  std::uint8_t flag = 0;
};

TEST(CritterMoveContacts, Players) {
  struct Case {
    const char* what;
    std::vector<PlayerAt> players;
    std::int32_t pushed;
    bool stopped;
    std::vector<Vec3> pushes;  // per player row 0, 1
  };
  // The reciprocal of the distance from the end of the move, (1, 1, 0), to the player at (0.5, 1,
  // 0.9), about 0.971. It turns the offset (-0.5, 0, 0.9) into a unit direction, so the expected
  // push is about (-0.971, 0, 1.748).
  const float diag = 1.0F / std::sqrt(0.5F * 0.5F + 0.9F * 0.9F);
  // Players are handled in row order and the last one examined decides whether D is zeroed, even
  // if an earlier one was pushed. A skipped player does not count as examined. The stored
  // knock-back is twice the push: 1.0 gives a vector of length 2, and 3.0 gives 6.
  const Case cases[] = {
      {"player 0 pushed, player 1 in play untouched: D kept",
       {{0, {1.75F, 1, 0}}, {1, {0, 1, 10}}},
       1,
       false,
       {{2, 0, 0}, {0, 0, 0}}},
      {"the last player touched stops the critter",
       {{0, {0, 1, 10}}, {1, {1.75F, 1, 0}}},
       1,
       true,
       {{0, 0, 0}, {2, 0, 0}}},
      {"a player with flag 0x20 is skipped and leaves the decision",
       {{0, {1.75F, 1, 0}}, {1, {1.75F, 1, 0}, 0.5F, 0x20}},
       1,
       true,
       {{2, 0, 0}, {0, 0, 0}}},
      {"touched nearer the start: pushed by 1.0",
       {{0, {0.5F, 1, 0.9F}}},
       1,
       true,
       {{-2 * 0.5F * diag, 0, 2 * 0.9F * diag}, {0, 0, 0}}},
      {"a deep overlap pushes by 3.0", {{0, {1.5F, 1, 0}, 3.5F}}, 1, true, {{6, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    Game game = critter_game(flat_floor);
    for (const PlayerAt& p : c.players) {
      place_player(game, p.row, p.centre);
      game.players[p.row].set_f32(pf::kReach, p.radius);
      game.players[p.row].set_f32(pf::kReach2, 1.0F);
      game.players[p.row].set_u8(2364, p.flag);
    }
    Vec3 d{1, 0, 0};
    const auto r = critter_move::touch_players(game, 0, d);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.pushed) << c.what;
    EXPECT_EQ(d, moved_unless(c.stopped)) << c.what;
    for (std::size_t row = 0; row < c.pushes.size(); ++row) {
      const Vec3 got = record::read_vec3(game.players[row], pf::kKnockBack);
      // The diagonal expectation comes from host float arithmetic, so a small tolerance is allowed
      // here, unlike the exact checks elsewhere.
      for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], c.pushes[row][i], 1e-6) << c.what << " row " << row;
    }
  }
}

TEST(CritterMoveContacts, AMoveThatPushesAPlayerSaysSo) {
  Game game = critter_game(flat_floor);
  // The critter ends at x 0.5 and the two radii add up to 1.0, so the player at 1.25 lies within
  // reach. With no later player to overturn the decision, D is zeroed.
  place_player(game, 0, {1.25F, 1, 0});
  game.players[0].set_f32(pf::kReach, 0.5F);
  game.players[0].set_f32(pf::kReach2, 1.0F);
  Vec3 d{0.5F, 0, 0};
  const auto r = critter_move::move_critter(game, 0, d);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(*r);
  EXPECT_EQ(d, (Vec3{0, 0, 0}));
}

struct EnemyAt {
  Vec3 at;  // collision point
  // 1.5 is low enough for kind 3 to trample, 2.5 is not.
  float height = 1.5F;
  std::int32_t state = 1;
  std::int32_t type = 5;
};

void place_enemy(Game& game, std::size_t k, const EnemyAt& e) {
  EnemyRecord& r = game.enemies.records[k];
  r.set_i32(ef::kState, e.state);
  r.set_i32(ef::kType, e.type);
  r.set_f32(ef::kRadius, 0.5F);
  r.set_f32(ef::kHeight, e.height);
  r.set_f32(ef::kHealth, 100.0F);
  // The record's position lies 1 below the collision point.
  record::write_vec3(r, ef::kPos, {e.at[0], e.at[1] - 1, e.at[2]});
  record::write_vec3(r, ef::kCollPos, e.at);
}

TEST(CritterMoveContacts, Enemies) {
  struct Case {
    const char* what;
    std::uint16_t kind;
    std::vector<EnemyAt> enemies;
    std::int32_t stop_time;
    bool stopped;
    // Index of the one enemy expected to lose health, or none. Only a loss is checked, not its
    // amount.
    std::optional<std::size_t> hurt;
  };
  // In the last row both enemies are about 0.90 from the end of the move. Record 1 is the one
  // hurt, so the listing order that breaks the tie is not the record order. The row beside the
  // path is 3 away in z, while the radii add up to only 1.
  const Case cases[] = {
      {"kind 3 hurts a small enemy and goes on", 3, {{{1.5F, 1, 0}}}, 0, false, 0},
      {"kind 7 is stopped by it", 7, {{{1.5F, 1, 0}}}, 0, true, std::nullopt},
      {"kind 3 is stopped by a tall enemy", 3, {{{1.5F, 1, 0}, 2.5F}}, 0, true, std::nullopt},
      {"state 8 without stop_time does not block",
       0,
       {{{1.5F, 1, 0}, 1.5F, 8}},
       0,
       false,
       std::nullopt},
      {"state 8 with stop_time blocks", 0, {{{1.5F, 1, 0}, 1.5F, 8}}, 1, true, std::nullopt},
      {"state 6 blocks", 0, {{{1.5F, 1, 0}, 1.5F, 6}}, 0, true, std::nullopt},
      {"state 2 is passed", 0, {{{1.5F, 1, 0}, 1.5F, 2}}, 0, false, std::nullopt},
      {"type 31 is never touched", 0, {{{1.5F, 1, 0}, 1.5F, 1, 31}}, 0, false, std::nullopt},
      {"beside the path", 3, {{{1.5F, 1, 3}}}, 0, false, std::nullopt},
      {"equal distances: the earlier listed",
       3,
       {{{0.5F, 1, 0.75F}}, {{0.5F, 1, -0.75F}}},
       0,
       false,
       1},
  };
  for (const Case& c : cases) {
    Game game = critter_game(flat_floor, {.kind = c.kind});
    game.extra.stop_time = c.stop_time;
    for (std::size_t k = 0; k < c.enemies.size(); ++k) place_enemy(game, k, c.enemies[k]);
    // Enemies are entered into the grid here, so this has to follow place_enemy and precede the
    // contact stage.
    ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);
    Vec3 d{1, 0, 0};
    ASSERT_EQ(critter_move::touch_enemies(game, 0, d), std::nullopt) << c.what;
    EXPECT_EQ(d, moved_unless(c.stopped)) << c.what;
    for (std::size_t k = 0; k < c.enemies.size(); ++k) {
      // An empty optional compares unequal to any index, so rows with no victim require full
      // health of every enemy.
      EXPECT_EQ(game.enemies.records[k].f32_at(ef::kHealth) < 100.0F, c.hurt == k)
          << c.what << " enemy " << k;
    }
  }
}

TEST(CritterMoveContacts, AnotherCritterInTheWayStops) {
  for (const float z : {0.0F, 5.0F}) {
    Game game = critter_game(flat_floor);
    game.critters.table.resize(2);
    // The copy gives slot 1 the same live state and body, so only the centres set below differ.
    // References are fetched again after the resize, which may have moved the table.
    game.critters.table[1] = game.critters.table[0];
    record::write_vec3(critter(game).record, cf::kCentre, {0, 1, 0});
    record::write_vec3(critters::live_record(game, 1), cf::kCentre, {1.25F, 1, z});
    Vec3 d{1, 0, 0};
    ASSERT_EQ(critter_move::touch_critters(game, 0, d), std::nullopt);
    EXPECT_EQ(d, moved_unless(z == 0.0F)) << z;
  }
}

TEST(CritterMoveContacts, SpheresAgainstACylinder) {
  // Both spheres reach the cylinder of radius 2.5 around (3, 1, 0); sphere 1
  // ends nearer its axis.
  const Body body{.flags = kSphereType, .spheres = {{0, 1, 0.5F}, {1.5F, 1, 0}}};
  Game game = critter_game(flat_floor, body);
  const Vec3 d{1, 0, 0};
  const Vec3 z{3, 1, 0};
  // With the last argument true the sweep returns the first sphere that hits; with false it
  // compares them and returns the one nearest the axis. The index is one-based, so 0 is free to
  // mean no hit. The point in the second result is that sphere's centre at the end of the move.
  const auto first = critter_move::sweep_spheres_to_cylinder(game, 0, 2.5F, 1.0F, d, z, true);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->node_plus_one, 1U);
  const auto best = critter_move::sweep_spheres_to_cylinder(game, 0, 2.5F, 1.0F, d, z, false);
  ASSERT_TRUE(best.has_value()) << best.error();
  EXPECT_EQ(best->node_plus_one, 2U);
  EXPECT_EQ(best->point, (Vec3{2.5F, 1, 0}));

  // A broken sphere (damage up to its health) takes no part.
  CritterRecord& r = critter(game).record;
  // Damage of 10 equals the sphere's health of 10, so equality already counts as broken. Sphere 0
  // used to win the first-hit sweep, and sphere 1 now takes its place.
  r.set_f32(cf::kNodeBlocks + cf::kBlockDamage, 10.0F);
  EXPECT_EQ(critter_move::sweep_spheres_to_cylinder(game, 0, 2.5F, 1.0F, d, z, true)->node_plus_one,
            2U);
  // At z 9 the axis is more than 8 away from both spheres, well beyond the reach of 2.75.
  const auto miss =
      critter_move::sweep_spheres_to_cylinder(game, 0, 2.5F, 1.0F, d, {3, 1, 9}, false);
  EXPECT_EQ(miss->node_plus_one, 0U);
}

}  // namespace
}  // namespace zef::core::critter_test
