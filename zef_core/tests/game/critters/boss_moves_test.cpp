/*
 * Runs CritterGetNextMove on a boss and checks its special steps: the list of target items, the
 * limit on how many critters chase a player, waking, dying and mirroring onto members. boss_game()
 * gives a dormant boss in slot 0, and chain_copies adds members in the slots after it. Tests write
 * fields straight into the records, then call the function directly or through tick(), which first
 * moves the clocks on. A true result means that the critter goes on, false that it was removed.
 */
#include <gtest/gtest.h>

#include "critter_hits_fixture.hpp"
#include "zef/core/game/critters/services.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;

constexpr std::uint16_t kBoss = 4;
constexpr std::size_t kWakeDistance = 236;  // TYPE f32
constexpr std::size_t kMinDuration = 140;   // MOVE f32

// Dormant, leader, wake-up, death and idle moves.
enum Move : std::int16_t { kDormantMove, kLeaderMove, kWakeMove, kDeathMove, kIdleMove };

Game boss_game() {
  Game game =
      beast_game(beast_set(kBoss, {move_of(0), move_of(1, kClawClip), move_of(16, kWakeClip),
                                   move_of(17, kDieClip), move_of(32)}),
                 kBoss);
  return game;
}

std::expected<bool, std::string> tick(Game& game) {
  game.globals.time += game.globals.spf;
  game.globals.atime += game.globals.spf;
  return critter_ai::CritterGetNextMove(game, 0);
}

// Item definition 0 is a target item's kind, 1 another kind.
void give_items(Game& game, const std::vector<std::pair<std::uint32_t, std::int16_t>>& items) {
  std::vector<ItemDef> defs(2);
  defs[0].set_u32(0, 10);
  defs[0].set_u8(66, 7);
  defs[0].set_u16(68, 5);
  defs[1].set_u32(0, 9);
  // Definitions are replaced on each call but instances are appended, so a second call adds items
  // to those already there.
  game.items.defs = ItemDefs(std::move(defs));
  for (const auto& [def, name] : items) {
    ItemInstance& item = game.items.instances.emplace_back();
    item.set_u32(0, def);
    item.set_i16(240, name);
  }
}

TEST(BossMoves, TargetItemsAreListedOnceWithOneRandomPick) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::int16_t>> items;
    std::vector<std::int32_t> listed;
  };
  std::vector<std::pair<std::uint32_t, std::int16_t>> many(17, {0, 41});
  std::vector<std::int32_t> first16;
  for (std::int32_t i = 0; i < 16; ++i) first16.push_back(i);
  // An item needs both definition 0 and the name 41, which leaves indexes 0 and 3 of the mixed
  // list. The list stops at 16 entries.
  const Case cases[] = {
      {"none", {}, {}},
      {"17 become 16", many, first16},
      {"kind and object name", {{0, 41}, {1, 41}, {0, 40}, {0, 41}}, {0, 3}},
  };
  for (const Case& c : cases) {
    Game game = boss_game();
    give_items(game, c.items);
    game.rand_seed = 7;
    ASSERT_EQ(critter_ai::CritterGetNextMove(game, 0), true) << c.what;
    const CritterTargetItems& t = game.critters.boss.target_items;
    EXPECT_EQ(t.items, c.listed) << c.what;
    EXPECT_EQ(t.timers, std::vector<float>(c.listed.size(), 0.0F)) << c.what;
    // One step of the generator, wrapped to 32 bits: 7 gives 3429651764, whose low 31 bits are
    // 1282168116. Modulo 16 that picks entry 4, modulo 2 entry 0.
    const std::uint32_t seed = 7U * 1103515245U + 12345U;
    if (c.listed.empty()) {
      EXPECT_EQ(t.count, -1) << c.what;
      // An empty list draws no random number, so later draws are not shifted.
      EXPECT_EQ(game.rand_seed, 7U) << c.what;
    } else {
      EXPECT_EQ(t.count, static_cast<std::int32_t>(c.listed.size())) << c.what;
      EXPECT_EQ(game.rand_seed, seed) << c.what;
      EXPECT_EQ(t.chosen, static_cast<std::int32_t>((seed & 0x7FFFFFFFU) % c.listed.size()));
    }
    // Built once: a later item joins no list and the seed stays.
    give_items(game, {{0, 41}});
    ASSERT_EQ(tick(game), true) << c.what;
    EXPECT_EQ(t.items, c.listed) << c.what;
    EXPECT_EQ(game.rand_seed, c.listed.empty() ? 7U : seed) << c.what;
  }
}

TEST(BossMoves, TargetItemIsWholeAgainWhenItsTimerRunsOut) {
  Game game = boss_game();
  game.config_map = ConfigMap{};  // no model of any damage stage is loaded
  give_items(game, {{0, 41}});
  ASSERT_EQ(critter_ai::CritterGetNextMove(game, 0), true);
  ItemInstance& item = game.items.instances[0];
  item.set_i16(242, 2);
  // Long enough to outlast one tick but not two: the item keeps its 2 after the first and is
  // restored on the second.
  game.critters.boss.target_items.timers[0] = 0.05F;
  ASSERT_EQ(tick(game), true);
  EXPECT_GT(game.critters.boss.target_items.timers[0], 0.0F);
  EXPECT_EQ(item.i16_at(242), 2);
  ASSERT_EQ(tick(game), true);
  EXPECT_LE(game.critters.boss.target_items.timers[0], 0.0F);
  EXPECT_EQ(item.i16_at(228), 15);
  EXPECT_EQ(item.u8_at(227), 7);
  EXPECT_EQ(item.i16_at(242), -1) << "the look is asked for again: no model was found";
}

// dealt / taken for player 0 gives the entry's weight.
void weigh(Game& game, std::size_t slot, float weight) {
  critters::live_record(game, slot).set_f32(cf::kPlayerDamage, weight * 100.0F);
  critters::live_record(game, slot).set_f32(cf::kPlayerDamage + 8, 100.0F);
}

TEST(BossMoves, MembersGiveUpTheirBestEntriesForAnOverChasedPlayer) {
  Game game = boss_game();
  place_player(game, 0, {0.0F, 1.0F, 5.0F});
  beast(game).set_i32(cf::kState, 3);
  chain_copies(game, 5);
  beast(game).set_u8(cf::kMembersAlive, 5);
  weigh(game, 0, 0.5F);  // the boss allows 4 chasers
  // The boss and five members make six chasers where four are allowed, so two must go. The members
  // with the highest weights, 3 and 2, give up their entries; the boss keeps its own, and three
  // members stay.
  const std::array<float, 5> weights{1.0F, 3.0F, 0.5F, 2.0F, 0.25F};
  for (std::size_t m = 0; m < weights.size(); ++m) weigh(game, m + 1, weights[m]);
  ASSERT_EQ(critter_ai::CritterGetNextMove(game, 0), true);
  EXPECT_EQ(game.critters.targeted[0], 4.0F);
  const std::array<std::int16_t, 5> kept{1, 0, 1, 0, 1};
  for (std::size_t m = 0; m < kept.size(); ++m) {
    EXPECT_EQ(critters::live_record(game, m + 1).i16_at(cf::kTargetCount), kept[m]) << m;
  }
  EXPECT_EQ(beast(game).i16_at(cf::kTargetCount), 1);
}

TEST(BossMoves, DormantBossWakesWhenEveryTargetIsWithinItsWakeDistance) {
  Game game = boss_game();
  game.critters.types[0].types[0].set_f32(kWakeDistance, 30.0F);
  place_player(game, 0, {0.0F, 1.0F, 10.0F});
  place_player(game, 1, {0.0F, 1.0F, 40.0F});
  ASSERT_EQ(critter_ai::CritterGetNextMove(game, 0), true);
  EXPECT_EQ(game.critters.boss_timer, 12.0F);  // the first call starts the delay
  // The delay runs out while player 1 is still too far off. Once that player is at 20, inside the
  // 30, a single tick wakes the boss, so distance alone was holding it.
  for (int t = 0; t < 70; ++t) ASSERT_EQ(tick(game), true);
  EXPECT_EQ(beast(game).i32_at(cf::kState), 0);
  EXPECT_EQ(game.globals.boss_active, 0);
  place_player(game, 1, {0.0F, 1.0F, 20.0F});
  ASSERT_EQ(tick(game), true);
  EXPECT_EQ(beast(game).i32_at(cf::kState), 3);
  EXPECT_EQ(game.globals.boss_active, 1);
}

TEST(BossMoves, DeathMoveFadesTheBossAndRemovesItAfterItsLeastDuration) {
  struct Case {
    float duration;
    bool removed;
  };
  // A least duration of 0 leaves the death move without an end: no end time, no fade and no
  // removal within 90 ticks. With 1 the boss fades, its slot empties and boss_is_dead is set.
  for (const Case c : {Case{0.0F, false}, Case{1.0F, true}}) {
    Game game = boss_game();
    game.critters.types[0].moves[kDeathMove].set_f32(kMinDuration, c.duration);
    game.critters.types[0].moves[kDeathMove].set_u16(86, 0);  // the ended clip stays ended
    beast(game).set_i32(cf::kState, 1);
    beast(game).set_f32(cf::kHealth, 0.0F);
    beast(game).set_i16(cf::kMoveIndex, kDeathMove);
    std::int32_t most_alpha = 0;
    bool removed = false;
    for (int t = 0; t < 90 && !removed; ++t) {
      const auto goes_on = tick(game);
      ASSERT_TRUE(goes_on.has_value()) << goes_on.error();
      removed = !*goes_on;
      // The slot is empty after removal, so the loop has to leave before get_live_critter looks at
      // it.
      if (removed) break;
      most_alpha = std::max(most_alpha, critters::get_live_critter(game, 0).fade_alpha);
      if (c.duration == 0.0F) {
        EXPECT_EQ(beast(game).f32_at(cf::kMoveEndTime), 0.0F);
      }
    }
    EXPECT_EQ(removed, c.removed) << c.duration;
    EXPECT_EQ(!game.critters.table[0].has_value(), c.removed) << c.duration;
    EXPECT_EQ(game.globals.boss_is_dead, c.removed ? 1 : 0) << c.duration;
    EXPECT_EQ(most_alpha > 0, c.removed) << c.duration;
  }
}

TEST(BossMoves, MembersMirrorTheBossWhileTheQuestFightRuns) {
  for (const std::uint32_t quest : {1U, 2U, 3U}) {
    Game game = boss_game();
    beast(game).set_i32(cf::kState, 3);
    beast(game).set_i16(cf::kMoveIndex, kLeaderMove);
    chain_copies(game, 1);
    critters::live_record(game, 1).set_i16(cf::kMoveIndex, kIdleMove);
    game.globals.quest_item_state = quest;
    ASSERT_EQ(tick(game), true) << quest;
    // Quest state 1 leaves the member with a move of its own; 2 and 3 set its move to -1 and give
    // it the boss's clip sequence and animation word.
    const bool mirrored = quest != 1;
    const CritterRecord& member = critters::live_record(game, 1);
    EXPECT_EQ(member.i16_at(cf::kMoveIndex) == -1, mirrored) << quest;
    EXPECT_EQ(beast(game).i16_at(cf::kFade) == 255, mirrored) << quest;
    if (mirrored) {
      EXPECT_EQ(member.i16_at(cf::kClipSequence), beast(game).i16_at(cf::kClipSequence)) << quest;
      EXPECT_EQ(critters::get_live_critter(game, 1).anim_word,
                critters::get_live_critter(game, 0).anim_word);
    }
  }
}

TEST(BossMoves, AuxLevelBitEndsTheCallAfterTheTargets) {
  Game game = boss_game();
  game.globals.aux_levels = 0x80;
  EXPECT_EQ(critter_ai::CritterGetNextMove(game, 0),
            std::unexpected(std::string("CritterGetNextMove (AuxLevels 0x80)")));
  // The error comes before the item list is built, so count keeps its starting -1.
  EXPECT_EQ(game.critters.boss.target_items.count, -1);
}

}  // namespace
}  // namespace zef::core::critter_test
