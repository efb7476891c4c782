/*
 * Checks how progress::award_experience changes a player's level, health, meter and experience,
 * and which events and effects it leaves behind. Tests start from the two-player state of
 * award_game, award points to player 0 and read the outcome from raw record offsets and the event
 * list. The result may carry an error text, so success is asserted before its value is used.
 */
#include <gtest/gtest.h>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

namespace pf = player_field;

constexpr std::size_t kMeterGate = 2248;
constexpr std::size_t kAwardFactor = 160;  // f32 of the level record

// Players 0 (colour 1) and 1 in play, partners of each other, at level 1
// with no experience; level 2's effect header (57 + colour 1) exists.
Game award_game() {
  Game game = testkit::GameBuilder().player(0, 1).player(1, 1).build();
  for (std::size_t r = 0; r < 2; ++r) {
    PlayerRecord& p = game.players[r];
    p.set_u32(pf::kNumber, static_cast<std::uint32_t>(r));
    p.set_i32(pf::kLevel, 1);
    p.set_f32(pf::kHealth, 500.0F);
    // The partner field counts from one: player 0 stores 2 and player 1 stores 1, so each points
    // at the other.
    p.set_i32(pf::kPartner, static_cast<std::int32_t>(2 - r));
    game.class_data[r].raw_hex.assign(512, 0);
  }
  game.players[0].set_i32(pf::kColourSlot, 1);
  game.level_record.set_f32(kAwardFactor, 1.0F);
  game.effects.tables.headers.resize(64);
  game.effects.tables.headers[58] = EffectHeader{.frames = 4, .timing = 1};
  return game;
}

std::size_t count_level_ups(const Game& game) {
  return static_cast<std::size_t>(std::ranges::count_if(
      game.events, [](const GameEvent& e) { return std::holds_alternative<event::LevelUp>(e); }));
}

TEST(AwardExperience, ALevelUpGivesHealthHelpEffectAndEvent) {
  Game game = award_game();
  const std::int32_t next = player_class::level_threshold(2);
  // Reaching the threshold exactly is enough to raise the level. Mode -1 keeps sharing and the
  // meter out of this test.
  const auto changed = progress::award_experience(game, 0, next, -1);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(*changed, 1);
  EXPECT_EQ(game.players[0].i32_at(pf::kLevel), 2);
  EXPECT_EQ(game.players[0].f32_at(pf::kHealth), 600.0F);
  ASSERT_EQ(count_level_ups(game), 1U);
  // LevelUp must be the last event, so the help message is posted before it.
  EXPECT_EQ(std::get<event::LevelUp>(game.events.back()),
            (event::LevelUp{.player = 0, .level = 2}));
  EXPECT_TRUE(std::ranges::any_of(game.events, [](const GameEvent& e) {
    const auto* h = std::get_if<event::Help>(&e);
    return h != nullptr && h->id == 34;
  }));
  const auto effect = std::ranges::find_if(game.effects.records, [](const EffectSlot& s) {
    return s.i32_at(effect_field::kHeader) == 58;
  });
  ASSERT_NE(effect, game.effects.records.end()) << "the colour's level-up effect";
  // Records and nodes are parallel arrays: the index of the slot found above also selects its
  // node.
  const EffectNode& node =
      game.effects.nodes[static_cast<std::size_t>(effect - game.effects.records.begin())];
  EXPECT_EQ(node.parent_kind, 0U);
  EXPECT_EQ(node.parent_player, 0U);
}

TEST(AwardExperience, ALevelDropOnlyAnnounces) {
  Game game = award_game();
  const std::int32_t next = player_class::level_threshold(2);
  ASSERT_TRUE(progress::award_experience(game, 0, next, -1).has_value());
  // The LevelUp of the first award would otherwise be counted below.
  game.events.clear();
  const float health = game.players[0].f32_at(pf::kHealth);
  // One point below the threshold returns the player to level 1. The result is 1 for a drop as for
  // a rise, and the health gained on the way up is kept.
  const auto changed = progress::award_experience(game, 0, -1, -1);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(*changed, 1);
  EXPECT_EQ(game.players[0].i32_at(pf::kLevel), 1);
  EXPECT_EQ(game.players[0].f32_at(pf::kHealth), health);
  EXPECT_EQ(count_level_ups(game), 0U);
}

TEST(AwardExperience, SharingAndTheMeter) {
  struct Case {
    const char* what;
    std::int32_t mode;
    std::int32_t gate;
    float meter;
    float meter_after;
    std::int32_t partner_experience;
  };
  const Case cases[] = {
      {"mode -1 neither fills nor shares", -1, 0, 20.0F, 20.0F, 0},
      {"mode 0 shares once", 0, 0, 20.0F, 20.0F, 40},
      {"mode 1 fills by 0.025 a point", 1, 0, 20.0F, 21.0F, 40},
      {"a closed gate still cuts to 100", 1, 11, 150.0F, 100.0F, 40},
      {"the meter stops at 100", 1, 0, 99.5F, 100.0F, 40},
  };
  for (const Case& c : cases) {
    Game game = award_game();
    game.players[0].set_i32(kMeterGate, c.gate);
    game.players[0].set_f32(pf::kTurbo, c.meter);
    // 40 points at 0.025 add 1.0: 20.0 becomes 21.0, while 99.5 would reach 100.5 and is held at
    // 100.0.
    ASSERT_TRUE(progress::award_experience(game, 0, 40, c.mode).has_value()) << c.what;
    EXPECT_EQ(game.players[0].f32_at(pf::kTurbo), c.meter_after) << c.what;
    EXPECT_EQ(game.players[1].i32_at(pf::kExperience), c.partner_experience) << c.what;
    // The players are each other's partner, so a share that was shared again would lift player 0
    // above 40.
    EXPECT_EQ(game.players[0].i32_at(pf::kExperience), 40) << c.what << ": no share comes back";
  }
}

}  // namespace
}  // namespace zef::core
