/*
 * Drives pickups::touch_item directly, one player row and one item at a time, and checks its
 * result, the item's and player's records and the queued events. touch_game builds a floor, two
 * players in play and the listed items with cleared status; each test then sets the few fields its
 * item kind reads. A result of 0 lets the player through, 1 comes from containers that block, and
 * 2 from gates. Errors come back as strings, and changes made before an error remain.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pickup_events.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"
#include "zef/testkit/synthetic_level.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using pickup_test::event_texts;
using testkit::ItemDefBuilder;
namespace pf = player_field;

// The same offsets serve different kinds. This one holds a chest's content definition, a hazard's
// damage as a float, or a trigger's object number plus one.
constexpr std::size_t kContent = 240;
// Holds the gold in a container, the collected player bits of a gate, or the flags of a trigger.
constexpr std::size_t kValue = 244;
// Stores the next instance's index plus one, so 2 leads to instance 1.
constexpr std::size_t kChain = 248;
constexpr std::size_t kDelay = 256;
constexpr std::size_t kNextHit = 2240;

// The enumerators are indexes into the list returned by defs(), so both must keep the same order.
enum Def : std::uint32_t {
  kKey,
  kChest,
  kGoldChest,
  kGoldBox,
  kHazard,
  kGate,
  kTrigger,
};

std::vector<ItemDef> defs() {
  return {ItemDefBuilder().kind(1).subtype(2).name("KEY").build(),
          ItemDefBuilder().kind(2).subtype(3).name("CHEST").build(),
          ItemDefBuilder().kind(2).subtype(48).name("GOLDCHEST").build(),
          ItemDefBuilder().kind(2).subtype(47).name("GOLDBOX").build(),
          ItemDefBuilder().kind(8).subtype(0).name("SPIKES").build(),
          ItemDefBuilder().kind(9).name("GATE").build(),
          ItemDefBuilder().kind(5).name("TRIGGER").build()};
}

// Players 0 and 1 in play (numbers equal to their rows) and one instance of
// each definition in `items`.
Game touch_game(const std::vector<std::uint32_t>& items) {
  testkit::CollisionWorldBuilder cb;
  cb.floor(cb.node(), -32, -32, 32, 32, 0.0F);
  testkit::GameBuilder b;
  b.player(0, 1).player(1, 1).item_defs(defs()).sound_on();
  for (std::size_t i = 0; i < items.size(); ++i) b.item(items[i], {static_cast<float>(i), 0, 0});
  Game game = b.build();
  game.collision.world = cb.world();
  // Starts just past the placed items, where an item released from a chest can go.
  game.items.free_hint = items.size();
  game.level_record.set_f32(164, 1.0F);  // damage at full strength
  // Rows 2 and 3 get numbers and health too, although only rows 0 and 1 are in play.
  for (std::size_t r = 0; r < 4; ++r) {
    game.players[r].set_u32(pf::kNumber, static_cast<std::uint32_t>(r));
    game.players[r].set_i32(pf::kLevel, 1);
    game.players[r].set_f32(pf::kHealth, 500.0F);
  }
  for (ItemInstance& it : game.items.instances) {
    it.set_u16(item_field::kStatus, 0);
    it.set_u8(item_field::kStateNow, 0);
    // The three offsets are 20 bytes apart, the diagonal step of a matrix with rows of four
    // floats, so each item gets unit scale on its axes.
    for (const std::size_t diagonal : {16U, 36U, 56U}) it.set_f32(diagonal, 1.0F);
  }
  return game;
}

// The 99 returned after an error matches no result the tests expect, so the caller's own check
// fails as well.
std::uint32_t touch(Game& game, std::size_t row, std::size_t item) {
  const std::expected<std::uint32_t, std::string> r = pickups::touch_item(game, row, item);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r.value_or(99);
}

// The pending pick-up is stored as index + 1, with 0 for none. Item 1 therefore gives 2, and
// touching item 2 afterwards must not replace it.
TEST(TouchItems, PickupsWithADelayArePassedOver) {
  Game game = touch_game({kKey, kKey, kKey});
  game.items.instances[0].set_i16(kDelay, 30);
  EXPECT_EQ(touch(game, 1, 0), 0U);
  EXPECT_EQ(game.players[1].i32_at(pf::kPickUp), 0) << "delayed";
  EXPECT_EQ(touch(game, 1, 1), 0U);
  EXPECT_EQ(touch(game, 1, 2), 0U);
  EXPECT_EQ(game.players[1].i32_at(pf::kPickUp), 2) << "the first selected stays";
}

TEST(TouchItems, LockedChests) {
  struct Case {
    std::uint32_t def;
    std::int32_t keys;
    std::vector<std::string> events;
    bool opened;
  };
  const std::vector<Case> cases = {
      {kChest, 0, {"Help 2"}, false},
      {kGoldChest, 0, {"Help 2", "Help 23"}, false},
      {kChest, 1, {}, true},
  };
  for (const Case& c : cases) {
    Game game = touch_game({c.def});
    game.items.instances[0].set_u16(item_field::kStatus, 0x10);
    // kKey is 0, so a content of 0 is a real definition and not an empty chest.
    game.items.instances[0].set_u16(kContent, kKey);
    game.players[1].set_i32(pf::kKeys, c.keys);
    EXPECT_EQ(touch(game, 1, 0), 1U) << "a chest blocks";
    // Taken after the touch because releasing the content can grow the instance vector and
    // invalidate earlier references.
    const ItemInstance& chest = game.items.instances[0];
    EXPECT_EQ((chest.u16_at(item_field::kStatus) & 1) != 0, c.opened) << c.def;
    if (!c.opened) {
      // Without a key the chest stays shut and only help events are queued; the gold chest adds a
      // second one.
      EXPECT_EQ(event_texts(game), c.events) << c.def;
      EXPECT_EQ(game.items.instances.size(), 1U);
      continue;
    }
    EXPECT_EQ(game.players[1].i32_at(pf::kKeys), 0);
    EXPECT_EQ(chest.i8_at(item_field::kOwner), 1);
    ASSERT_EQ(game.items.instances.size(), 2U) << "the key inside comes out";
    EXPECT_EQ(game.items.instances[1].i8_at(item_field::kOwner), 1);
    // The released key belongs to the opener but starts with a delay, and a delayed pickup is
    // passed over, so it is not taken on the spot.
    EXPECT_EQ(game.items.instances[1].i16_at(kDelay), 30);
  }
}

TEST(TouchItems, AGoldContainerPaysOnce) {
  Game game = touch_game({kGoldBox});
  ItemInstance& box = game.items.instances[0];
  box.set_u8(item_field::kStateNow, 2);
  box.set_i32(kValue, 30);
  EXPECT_EQ(touch(game, 1, 0), 1U);
  EXPECT_EQ(event_texts(game),
            (std::vector<std::string>{"Help 17", "Sound 38", "GotIt 1 30", "ItemExpired 0 8"}));
  EXPECT_EQ(game.players[1].i32_at(pf::kGold), 30);
  // The same 30 must reach both the spendable gold and the running statistic.
  EXPECT_EQ(game.players[1].u32_at(2880), 30U) << "gold statistic";
  // Bit 0x100 marks an item whose removal has started.
  EXPECT_NE(game.items.instances[0].u16_at(item_field::kStatus) & 0x100, 0);
}

TEST(TouchItems, HazardsHitOncePerPeriod) {
  Game game = touch_game({kHazard});
  ItemInstance& spikes = game.items.instances[0];
  spikes.set_f32(kContent, 10.0F);
  // A timer of 2 gives a period of 3 / 30 = 0.1 seconds: the hit at 5.0 blocks the touch at 5.05,
  // and the one at 5.1 hits again because the limit is inclusive.
  spikes.set_i16(item_field::kTimer, 2);
  game.globals.time = 5.0F;
  struct Step {
    float time;
    bool hit;
  };
  // The period is (2 + 1) thirtieths of a second.
  for (const Step s : {Step{5.0F, true}, Step{5.05F, false}, Step{5.1F, true}}) {
    game.globals.time = s.time;
    const float before = game.players[1].f32_at(pf::kHealth);
    EXPECT_EQ(touch(game, 1, 0), 0U);
    EXPECT_EQ(game.players[1].f32_at(pf::kHealth) < before, s.hit) << s.time;
  }
  // The next allowed hit is kept in the player's record, so it delays this player and not the
  // others.
  EXPECT_GT(game.players[1].f32_at(kNextHit), 5.1F);
  game.players[0].set_u32(pf::kFlags, 1);
  // Player 0 has not been hit before, so the flag alone explains the unchanged health.
  game.globals.time = 20.0F;
  EXPECT_EQ(touch(game, 0, 0), 0U);
  EXPECT_EQ(game.players[0].f32_at(pf::kHealth), 500.0F) << "flag bit 0: hazards do not hurt";
}

// Each player adds the bit 1 << row: row 0 gives 1 and row 1 gives 2, together 3.
TEST(TouchItems, GatesCollectThePlayersBits) {
  Game game = touch_game({kGate});
  EXPECT_EQ(touch(game, 0, 0), 2U);
  EXPECT_EQ(touch(game, 1, 0), 2U);
  EXPECT_EQ(game.items.instances[0].u32_at(kValue), 3U);
}

TEST(TouchItems, ChainWalksEndOnCycles) {
  Game game = touch_game({kTrigger, kTrigger});
  // A trigger chain 0 -> 1 -> 0 marks both and then fails.
  game.items.instances[0].set_i32(kChain, 2);
  game.items.instances[1].set_i32(kChain, 1);
  // Called without the touch helper, which would record the expected error as a failure.
  EXPECT_EQ(pickups::touch_item(game, 1, 0),
            (std::expected<std::uint32_t, std::string>(std::unexpected("trigger chain cycle"))));
  // The mark is player 1's bit, 1 << 1 = 2, written to the second trigger before the walk came
  // back to the first.
  EXPECT_EQ(game.items.instances[1].u8_at(226), 2) << "marks made before the error stay";

  // An object trigger whose sibling chain loops without reaching the player's object.
  Game objects = touch_game({kTrigger});
  objects.items.instances[0].set_i32(kValue, 0x100);
  objects.items.instances[0].set_i32(kContent, 1);
  // Link b leads to the first child and link a to the next sibling. Node 0 is its own child and
  // sibling here, so the walk would never end without a cycle check.
  objects.items.object_link_b = {0};
  objects.items.object_link_a = {0};
  EXPECT_EQ(pickups::touch_item(objects, 1, 0),
            (std::expected<std::uint32_t, std::string>(std::unexpected("object sibling cycle"))));
  objects.items.object_link_a = {std::nullopt};
  EXPECT_EQ(touch(objects, 1, 0), 0U);
  EXPECT_EQ(objects.items.instances[0].u8_at(226), 0) << "no next sibling ends the contact unmarked";
  // Floor objects are also numbered from 1, so this is node 0, the trigger's own object, and
  // matches before the siblings matter.
  objects.players[1].set_i32(pf::kFloorObject, 1);
  EXPECT_EQ(touch(objects, 1, 0), 0U);
  EXPECT_EQ(objects.items.instances[0].u8_at(226), 2) << "standing on the trigger's object";
}

// Level setup links each world node to its first child and next sibling; an
// object trigger fires for a player standing on its object or on a child.
TEST(TouchItems, AnObjectTriggerFiresOnTheChildrenOfItsObject) {
  const auto level = setup::build_game(testkit::SyntheticLevel().input());
  // Must be an ASSERT, since the links are read through level below.
  ASSERT_TRUE(level) << level.error().display();
  const struct {
    std::int32_t object;    // node + 1: root, door, lift
    std::int32_t standing;  // node + 1, 0 = none
    std::uint8_t bits;
  } cases[] = {{1, 2, 2}, {1, 3, 2}, {1, 1, 2}, {1, 0, 0}, {2, 3, 0}, {3, 1, 0}};
  for (const auto& c : cases) {
    Game game = touch_game({kTrigger});
    // Only the links come from the built level; players and the trigger are still those of
    // touch_game.
    game.items.object_link_a = level->items.object_link_a;
    game.items.object_link_b = level->items.object_link_b;
    game.items.instances[0].set_i32(kValue, 0x100);
    game.items.instances[0].set_i32(kContent, c.object);
    game.players[1].set_i32(pf::kFloorObject, c.standing);
    EXPECT_EQ(touch(game, 1, 0), 0U);
    EXPECT_EQ(game.items.instances[0].u8_at(226), c.bits) << c.object << " " << c.standing;
  }
}

TEST(TouchItems, TheTowerHoldNeedsTwoSeconds) {
  Game game = touch_game({kTrigger});
  game.globals.cur_world = kTowerWorld;
  game.items.instances[0].set_i32(kValue, 0xF00040);
  struct Step {
    float time;
    std::uint8_t bits;
  };
  // The first touch at 1.0 sets player 1's bit and starts the hold, due at 1.0 + 2.0. At 2.5
  // nothing changes, at exactly 3.0 bit 0x10 joins to give 0x12, and later touches leave it so.
  for (const Step s : {Step{1.0F, 0x02}, Step{2.5F, 0x02}, Step{3.0F, 0x12}, Step{9.0F, 0x12}}) {
    game.globals.time = s.time;
    EXPECT_EQ(touch(game, 1, 0), 0U);
    EXPECT_EQ(game.items.instances[0].u8_at(226), s.bits) << s.time;
  }
  EXPECT_TRUE(std::holds_alternative<event::DuruziAnim>(game.events.front()));
  EXPECT_TRUE(std::holds_alternative<event::HintMenu>(game.events.back()));
  // A deadline of 0 means no hold is running; it must be cleared once the hold completes.
  EXPECT_EQ(game.tower_hold_deadline, 0.0F);
}

}  // namespace
}  // namespace zef::core
