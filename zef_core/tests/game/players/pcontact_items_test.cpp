/*
 * Checks which items a moving player touches and which of them stop him, using a door and a zone
 * item that share one grid cell. item_game places both and then builds the grid that item_contact
 * searches. The touch hook is replaced to record the order of calls and to decide what blocks, so
 * no real item behaviour runs. The last test asks item_ahead about direction alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;

constexpr std::size_t kDoor = 0;
constexpr std::size_t kZone = 1;  // listed first: later items lead their cell's chain

// Fills in just the fields these tests need, by byte offset.
ItemDef cylinder(std::int32_t kind, std::uint32_t subtype) {
  ItemDef d;
  d.set_i32(0, kind);
  d.set_u32(4, subtype);
  d.set_u16(8, 1);      // a cylinder
  d.set_f32(12, 1.0F);  // radius
  d.set_f32(16, 5.0F);  // height
  return d;
}

// A door (kind 10) 0.7 beyond the reach of a move to (13.5, 1, 15) and a zone
// item (kind 9) around the wanted point, in one grid cell.
Game item_game() {
  Game game = testkit::GameBuilder()
                  .item_defs({cylinder(10, 0), cylinder(9, 50)})
                  .item(0, {15, 0, 15})
                  .item(1, {15, 0, 15})
                  .build();
  // The positions from the builder are overwritten here, which must happen before the grid is
  // built, or it would file the items under their old places.
  record::write_vec3(game.items.instances[kDoor], 96, {15.2F, 1, 15});
  record::write_vec3(game.items.instances[kZone], 96, {13.5F, 1, 15.3F});
  for (ItemInstance& it : game.items.instances) it.set_u16(item_field::kStatus, 0x4040);
  game.enemies.grid = *item_collision::new_grid({0, 0, 0}, {640, 10, 320}, 0.5F, 1.0F);
  EXPECT_TRUE(item_collision::rebuild_item_grid(game.enemies.grid, game.items).has_value());
  game.players[0].set_i32(pf::kPlayState, 1);
  return game;
}

// An answer of 1 blocks the move, while the zone's 2 lets it pass but is still noted on the
// player.
ContactOps touch_ops(std::vector<std::size_t>& touched) {
  ContactOps ops = pcontact::default_contact_ops();
  ops.touch_item = [&touched](Game&, std::size_t,
                              std::size_t item) -> std::expected<std::uint32_t, std::string> {
    touched.push_back(item);
    return item == kDoor ? 1U : 2U;
  };
  return ops;
}

TEST(ItemContact, DoorsTakeTheContactAndZonesAreNoted) {
  Game game = item_game();
  std::vector<std::size_t> touched;
  Vec3 b{13.5F, 1, 15};
  Vec3 out{};
  ItemFound found;
  // The door is 1.7 from the wanted point, inside the 1.0 + 1.0 of both radii, so both items are
  // touched but only one is counted.
  const auto r = pcontact::item_contact(game, 1.0F, 2.0F, 0, {13, 1, 15}, b, &out, false, &found,
                                        true, touch_ops(touched));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 1);  // only the door blocks
  EXPECT_EQ(touched, (std::vector<std::size_t>{kZone, kDoor}));
  EXPECT_EQ(found, (ItemFound{.found = true, .item = kDoor}));
  // Both words hold the item's index plus one, so door 0 is stored as 1 and zone 1 as 2.
  EXPECT_EQ(game.players[0].i32_at(pf::kTouched), static_cast<std::int32_t>(kDoor + 1));
  EXPECT_EQ(game.players[0].i32_at(pf::kTouchedExit), static_cast<std::int32_t>(kZone + 1));
}

TEST(ItemContact, StopAtFirstLeavesTheTouchedWord) {
  Game game = item_game();
  // A marker that matches neither item, so any write to the word would show.
  game.players[0].set_i32(pf::kTouched, 77);
  std::vector<std::size_t> touched;
  ContactOps ops = touch_ops(touched);
  ops.touch_item = [&touched](Game&, std::size_t,
                              std::size_t item) -> std::expected<std::uint32_t, std::string> {
    touched.push_back(item);
    return 1U;  // both block
  };
  Vec3 b{13.5F, 1, 15};
  // The output point and the found record are optional, and both are passed as null here.
  const auto r = pcontact::item_contact(game, 0.9F, 2.0F, 0, {13, 1, 15}, b, nullptr, true, nullptr,
                                        false, ops);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 1);
  EXPECT_EQ(touched, (std::vector<std::size_t>{kZone}));  // the scan ended at the first block
  EXPECT_EQ(game.players[0].i32_at(pf::kTouched), 77);
}

TEST(ItemAhead, KindSevenAndTheDirection) {
  Game game = item_game();
  // The door lies at x = 15.2, so from x = 13 it is ahead towards +x and behind towards -x.
  EXPECT_TRUE(*pcontact::item_ahead(game, kDoor, 13, 15, 1, 0));
  EXPECT_FALSE(*pcontact::item_ahead(game, kDoor, 13, 15, -1, 0));
  // The definitions are shared and constant, so the whole list is swapped to turn the door into
  // kind 7, which counts as ahead even when the direction points away.
  game.items.defs = std::make_shared<const std::vector<ItemDef>>(
      std::vector<ItemDef>{cylinder(7, 0), cylinder(9, 50)});
  EXPECT_TRUE(*pcontact::item_ahead(game, kDoor, 13, 15, -1, 0));
}

}  // namespace
}  // namespace zef::core
