/*
 * Checks when the tower delivers garg items and crystals, and what a delivery leaves behind. The
 * tests write counts into the player records, run the delivery, and read the result from the
 * ScrollNamed events, the records and delivery_time. A count equal to the requirement makes a slot
 * due, and -1 marks it as placed. The last test goes through setup_tower and do_tower instead, to
 * check the delay before the first delivery.
 */
#include <gtest/gtest.h>

#include "tower_fixture.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/tower/tower.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using namespace tower_test;

// Byte offsets into a player record. Counts are 16 bits wide, so slot n lies 2 * n further on;
// three garg slots fill the 6 bytes up to kCrystal.
constexpr std::size_t kGarg = 3312 + 20;  // class 0, first copy
constexpr std::size_t kCrystal = 3312 + 26;
// Added to an offset in the first copy: garg slot 1 at 3334 has its twin at 3334 + 4236 = 7570.
constexpr std::size_t kSecondCopy = 7548 - 3312;

// Two players in play; garg requirements {0, 2, 3}, crystals {0, 4, 1}.
Game delivery_game() {
  testkit::GameBuilder b = tower_builder();
  b.player(0, 1).player(1, 1);
  Game game = b.build();
  game.items.world_tables.max_garg_items = {0, 2, 3};
  game.items.world_tables.max_crystals = {0, 4, 1};
  // Audio numbers by garg slot. Slot 0 is announced with 0x100, while the negative entry of slot 1
  // comes out as -1.
  game.index_tables["garg_sidx"] = {0x100, -5};
  game.globals.time = 10.0F;
  game.tower.delivery_time = 5.0F;
  return game;
}

struct Delivered {
  std::string_view name;
  std::uint64_t line;
  std::int32_t audio;
  bool operator==(const Delivered&) const = default;
};

std::vector<Delivered> delivered(const Game& game) {
  std::vector<Delivered> out;
  for (const GameEvent& e : game.events) {
    if (const auto* s = std::get_if<event::ScrollNamed>(&e)) {
      out.push_back({s->name, s->line.value_or(99), s->audio});
    }
  }
  return out;
}

TEST(TowerDeliveries, DueSlots) {
  struct Case {
    const char* what;
    std::array<std::int16_t, 2> garg1;  // garg slot 1 counts of players 0 and 1
    std::array<std::int16_t, 2> garg0;
    std::array<std::int16_t, 2> crystal1;
    std::vector<Delivered> want;
  };
  // For garg slot 1 the requirement is 2: counts {1, 2} have a best of 2 and deliver, 3 is too
  // many, and {-1, 2} is blocked by the placed mark. The -1 in garg0 keeps slot 0, whose
  // requirement is 0, from delivering as well.
  const Case cases[] = {
      {"garg requirement 0 delivers, crystal 0 never",
       {0, 0},
       {0, 0},
       {0, 0},
       {{"UnlockSection", 0, 0x100}}},
      {"a placed count blocks", {2, 0}, {-1, 0}, {0, 0}, {{"UnlockSection", 1, -1}}},
      {"best of the players",
       {1, 2},
       {-1, 0},
       {4, 3},
       {{"UnlockSection", 1, -1}, {"UnlockLevel", 1, -1}}},
      {"placed before the best", {-1, 2}, {-1, -1}, {3, 4}, {{"UnlockLevel", 1, -1}}},
      {"above the requirement", {3, 0}, {-1, 0}, {5, 0}, {}},
  };
  for (const Case& c : cases) {
    Game game = delivery_game();
    for (std::size_t p = 0; p < 2; ++p) {
      game.players[p].set_i16(kGarg, c.garg0[p]);
      game.players[p].set_i16(kGarg + 2, c.garg1[p]);
      game.players[p].set_i16(kCrystal + 2, c.crystal1[p]);
    }
    ASSERT_EQ(tower::deliver_items(game), std::nullopt);
    EXPECT_EQ(delivered(game), c.want) << c.what;
    // The time moves from 5 to 10 only if something was delivered.
    EXPECT_EQ(game.tower.delivery_time, c.want.empty() ? 5.0F : 10.0F) << c.what;
  }
}

// The mark goes to each record that holds the required 2, even that of player 3, who is not
// playing. Player 1 has 1 and keeps it.
TEST(TowerDeliveries, DeliveredSlotIsPlacedInBothCopies) {
  Game game = delivery_game();
  game.players[0].set_i16(kGarg, -1);  // slot 0 already placed
  game.players[0].set_i16(kGarg + 2, 2);
  game.players[1].set_i16(kGarg + 2, 1);
  game.players[3].set_i16(kGarg + 2, 2);  // not in the game, but holds it
  ASSERT_EQ(tower::deliver_items(game), std::nullopt);
  EXPECT_EQ(game.players[0].i16_at(kGarg + 2), -1);
  EXPECT_EQ(game.players[0].i16_at(kGarg + 2 + kSecondCopy), -1);
  EXPECT_EQ(game.players[1].i16_at(kGarg + 2), 1);
  EXPECT_EQ(game.players[3].i16_at(kGarg + 2), -1);
}

TEST(TowerDeliveries, FirstComesFourSecondsAfterSetup) {
  Game game = delivery_game();
  game.globals.time = 20.0F;
  game.globals.vb_elapsed = 1;
  ASSERT_EQ(tower::setup_tower(game), std::nullopt);  // garg slot 0 is due
  EXPECT_TRUE(delivered(game).empty());
  std::optional<float> at;
  for (int frame = 0; frame < 600 && !at; ++frame) {
    game.globals.time += 1.0F / 60.0F;
    ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
    if (!delivered(game).empty()) at = game.globals.time;
  }
  ASSERT_TRUE(at.has_value());
  EXPECT_GE(*at - 20.0F, 4.0F);
  // Two frames of slack cover the step size and the rounding that builds up in the summed time.
  EXPECT_LT(*at - 20.0F, 4.0F + 2.0F / 60.0F);
}

}  // namespace
}  // namespace zef::core
