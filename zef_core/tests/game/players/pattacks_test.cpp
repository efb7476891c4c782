/*
 * Checks how attack requests become hits, missiles and potion blasts. The motion step sets bits in
 * the request word, and pmotion::player_attacks consumes them and calls out through AttackOps,
 * which AttackWorld replaces with recorders. Some tests run whole ticks, so that the motion change
 * raises the request; others write the word themselves through attacks. A handled word ends up 0,
 * or holds just the follow-up bit after a throw. Unless a test changes it, the player stands at
 * the origin facing +z with strength 4.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../critters/critter_ai_fixture.hpp"
#include "motion_fixture.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core {
namespace {

using namespace motion_test;
namespace af = action_field;
namespace ar = attack_request;

constexpr std::size_t kCodes = 149;
constexpr float kStrength = 4.0F;

// The recorder drops the other damage arguments, so tests compare just the amount and the flags.
struct Hit {
  float amount;
  std::uint32_t flags;
  bool operator==(const Hit&) const = default;
};

// The motion world with motion code k playing clip k, an attack strength of
// 4 and the attacks' calls recorded.
struct AttackWorld : MotionWorld {
  // Starts from the default operations, so calls that are not replaced below still run the real
  // code. Target search is swapped for the fixture's nearest-enemy version.
  AttackOps attack = [] {
    AttackOps o = pmotion::default_attack_ops();
    o.apply_player_attack = nearest_enemy_attack;
    return o;
  }();
  std::vector<Hit> enemy_hits;
  std::vector<std::pair<float, std::int32_t>> launches;  // count, mode
  std::vector<std::int32_t> blasts;                      // potion kinds
  std::vector<std::pair<std::size_t, float>> player_hits;

  AttackWorld() {
    PlayerRecord& p = player();
    for (std::size_t k = 0; k < kCodes; ++k) {
      // Table entries are 8 bytes apart and the first word is the clip number. With code k mapped
      // to clip k, each of the kCodes codes has a clip to play.
      p.set_i32(pf::kMotionTable + 8 * k, static_cast<std::int32_t>(k));
    }
    game.player_state.anims[0].clips.assign(
        kCodes, SequenceWord{.frame_count = 30, .ticks_per_frame = 2, .looping = 1});
    game.globals.anim_time_scale = 1.0F;
    game.class_data[0].raw_hex.assign(512, 0);
    p.set_f32(mf::kAttackStrength, kStrength);
    // Returning 0 reports a hit that did not kill, which is why a single blow raises the streak by
    // one. No health is taken from the enemy.
    attack.hits.damage_enemy = [this](Game&, float amount, std::size_t, std::int32_t,
                                      std::uint32_t flags, std::uint32_t, const HitVector&,
                                      std::int32_t) -> std::expected<std::int32_t, std::string> {
      enemy_hits.push_back({amount, flags});
      return 0;
    };
    attack.launch_missile = [this](Game&, float, float count, std::size_t, Vec3&, std::uint32_t,
                                   std::int32_t mode) -> std::expected<std::int32_t, std::string> {
      launches.emplace_back(count, mode);
      return 1;
    };
    attack.magic_blast = [this](Game&, float, std::int32_t, const Vec3&, std::int32_t potion,
                                std::int32_t) -> StepError {
      blasts.push_back(potion);
      return std::nullopt;
    };
    attack.damage_player = [this](Game&, float amount, std::size_t row, std::int32_t, std::uint32_t,
                                  const HitVector&) {
      player_hits.emplace_back(row, amount);
      return std::expected<bool, std::string>(false);
    };
    // attack is passed by reference on each call, so a test may replace one of its operations
    // after construction and a later tick still uses the replacement.
    ops.player_attacks = [this](Game& g, std::size_t row, const AttackInput& in) {
      return pmotion::player_attacks(g, row, in, attack);
    };
  }

  // An enemy of radius 0.5 and height 2.5 whose body is `gap` in front of
  // the player's centre.
  void enemy_ahead(float gap) {
    EnemyRecord& e = game.enemies.records[0];
    e.set_i32(enemy_field::kState, 1);
    e.set_f32(532, 10.0F);
    e.set_f32(enemy_field::kRadius, 0.5F);
    e.set_f32(592, 2.5F);
    record::write_vec3(e, 96, {0, 1, gap + 0.5F});
  }

  // The attack requests `word` carried out at the player's centre.
  StepError attacks(std::uint32_t word) {
    player().set_u32(af::kAttackRequest, word);
    const Vec3 centre{0, 1, 0};
    return pmotion::player_attacks(game, 0,
                                   AttackInput{.radius = 0.5F,
                                               .height = 1.0F,
                                               .centre = centre,
                                               .moved = centre,
                                               .heading = 0.0F,
                                               .look = {0, 0, 1},
                                               .target = -1,
                                               .item_target = -1},
                                   attack);
  }
};

TEST(PlayerAttacks, AnAttackPressSwingsAndLeavingTheSwingHitsTheEnemy) {
  AttackWorld w;
  w.enemy_ahead(0.8F);
  w.request = 15;
  ASSERT_EQ(w.tick(), std::nullopt);
  EXPECT_EQ(w.player().i32_at(pf::kMotion), 39);
  EXPECT_EQ(w.player().f32_at(af::kSwingTime), w.game.globals.time);
  // Starting the swing uses up the melee request but does no damage; the blow is tied to leaving
  // the swing.
  EXPECT_EQ(w.player().u32_at(af::kAttackRequest) & ar::kMelee, 0U);
  EXPECT_TRUE(w.enemy_hits.empty());

  w.request = 1;
  w.game.player_state.anims[0].channel.flags = 0xFF;  // the swing's clip has ended
  ASSERT_EQ(w.tick(), std::nullopt);
  // The ended clip moves the motion on from 39 to 43, and the same tick raises and carries out the
  // hit, so the request word is already 0 again.
  EXPECT_EQ(w.player().i32_at(pf::kMotion), 43);
  EXPECT_EQ(w.enemy_hits, (std::vector<Hit>{{kStrength, 0}}));
  EXPECT_EQ(w.player().i32_at(pf::kStreakCount), 1);
  EXPECT_EQ(w.player().u32_at(af::kAttackRequest), 0U);
}

// The reach is the input radius 0.5, so the limit is 2.5 from the centre to the enemy's surface. A
// gap of 2.4 hits and exactly 2.5 misses. A miss clears the request too, so the blow cannot land
// on a later frame.
TEST(PlayerAttacks, AHitReachesUpToButNotIncludingReachPlusTwo) {
  struct Case {
    float gap;
    bool hit;
  };
  for (const Case& c : std::vector<Case>{{2.4F, true}, {2.5F, false}, {3.0F, false}}) {
    AttackWorld w;
    w.enemy_ahead(c.gap);
    ASSERT_EQ(w.attacks(ar::kHit), std::nullopt) << c.gap;
    EXPECT_EQ(w.enemy_hits.size(), c.hit ? 1U : 0U) << c.gap;
    EXPECT_EQ(w.player().u32_at(af::kAttackRequest), 0U) << c.gap;
  }
}

TEST(PlayerAttacks, ACritterTargetIsHitAtTheHitPointAndCountsThreeForAKill) {
  struct Case {
    std::int32_t result;
    std::int32_t streak;
  };
  for (const Case& c : std::vector<Case>{{0, 1}, {1, 3}}) {
    AttackWorld w;
    // Slots 0 and 1 stay empty, so picking the wrong slot could not go unnoticed.
    w.game.critters.table.resize(3);
    w.game.critters.table[2] = CritterInstance{};
    record::write_vec3(w.game.critters.table[2]->record, 96, {0, 1, 1.5F});
    w.attack.apply_player_attack = [](Game&, std::size_t, const Vec3&, const Vec3&, const Vec3&,
                                      std::int32_t& target, std::int32_t&) {
      // Bit 0x10000 marks the target as a critter and the low part is its slot, here 2.
      target = 0x10002;
      return std::expected<float, std::string>(1.0F);
    };
    std::vector<std::pair<std::size_t, Vec3>> hits;
    // The return value says whether the blow killed: 0 adds one to the streak, 1 adds three.
    w.attack.player_hits_critter = [&](Game&, float, float, std::size_t, std::size_t critter,
                                       std::uint32_t, const std::optional<Vec3>& point) {
      hits.emplace_back(critter, point.value_or(Vec3{}));
      return std::expected<std::int32_t, std::string>(c.result);
    };
    ASSERT_EQ(w.attacks(ar::kHit), std::nullopt);
    // The hit point is the centre plus reach + 2 along the facing.
    EXPECT_EQ(hits, (std::vector<std::pair<std::size_t, Vec3>>{{2, {0, 1, 2.5F}}}));
    EXPECT_EQ(w.player().i32_at(pf::kStreakCount), c.streak);
  }
}

// Here player_hits_critter is left at its default, so damage, credit and award run through the
// real critter code instead of a recorder.
TEST(PlayerAttacks, ASwingKillsACritterAndCreditsThePlayer) {
  AttackWorld w;
  namespace ct = critter_test;
  Game beasts = ct::beast_game(
      ct::beast_set(3, {ct::move_of(0), ct::move_of(17, ct::kDieClip), ct::move_of(32)}), 3);
  w.game.critters = beasts.critters;
  // The level record belongs with the critters taken from the same game, so both are moved over
  // before the live record is fetched.
  w.game.level_record = beasts.level_record;
  w.game.level_record.set_f32(160, 1.0F);  // awards count whole
  w.game.globals.enemy_shrink = 1.0F;
  w.game.critters.types[0].types[0].set_f32(232, 1010.0F);  // points for the whole life
  CritterRecord& beast = critters::live_record(w.game, 0);
  beast.set_i32(critter_field::kState, 3);
  // The blow has strength 4 but the critter has only 2 life points left, so the credit checked
  // below is 2, not 4.
  beast.set_f32(critter_field::kHealth, 2.0F);
  w.attack.apply_player_attack = [](Game&, std::size_t, const Vec3&, const Vec3&, const Vec3&,
                                    std::int32_t& target, std::int32_t&) {
    target = 0x10000;  // critter slot 0
    return std::expected<float, std::string>(1.0F);
  };
  ASSERT_EQ(w.attacks(ar::kHit), std::nullopt);
  EXPECT_LE(critters::live_record(w.game, 0).f32_at(critter_field::kHealth), 0.0F);
  // The blow is credited to player 0: 2 life points dealt at time 10, which
  // pay 2 / 101 of the 1010 points through the experience award.
  EXPECT_EQ(critters::live_record(w.game, 0).f32_at(520), 2.0F);
  EXPECT_EQ(critters::live_record(w.game, 0).f32_at(524), 10.0F);
  EXPECT_EQ(w.player().i32_at(pf::kStreakCount), 3);  // a kill counts three
}

// The request bit sets both the multiplier and the damage flags: strength 4 becomes 4, 8 or 12.
// Only the triple hits spend turbo, 60 - 20 = 40.
TEST(PlayerAttacks, TheHitStrengthFollowsTheRequestBit) {
  struct Case {
    const char* what;
    std::uint32_t word;
    float amount;
    std::uint32_t flags;
    float turbo_after;
  };
  const std::vector<Case> cases = {
      {"normal", ar::kHit, 4.0F, 0, 60.0F},
      {"double", ar::kDoubleHit, 8.0F, 0x10, 60.0F},
      {"triple spends the turbo cost", ar::kTripleHit, 12.0F, 0x20, 40.0F},
      {"0x40 counts as triple", 0x40, 12.0F, 0x20, 40.0F},
  };
  for (const Case& c : cases) {
    AttackWorld w;
    w.enemy_ahead(1.0F);
    w.player().set_f32(pf::kTurbo, 60.0F);
    w.player().set_f32(mf::kTurboCost, 20.0F);
    ASSERT_EQ(w.attacks(c.word), std::nullopt) << c.what;
    EXPECT_EQ(w.enemy_hits, (std::vector<Hit>{{c.amount, c.flags}})) << c.what;
    EXPECT_EQ(w.player().f32_at(pf::kTurbo), c.turbo_after) << c.what;
    // The cost is zeroed once paid, so it cannot be charged a second time. Single and double hits
    // leave it pending.
    EXPECT_EQ(w.player().f32_at(mf::kTurboCost),
              c.word == ar::kHit || c.word == ar::kDoubleHit ? 20.0F : 0.0F)
        << c.what;
  }
}

TEST(PlayerAttacks, LeavingATurboMoveHitsWithTripleStrengthThroughTheTick) {
  AttackWorld w;
  w.enemy_ahead(0.8F);
  // Motion 35 with its clip already ended, so this tick leaves the move for 36 and lands 3 * 4 =
  // 12 without a request set by the test.
  w.player().set_i32(pf::kMotion, 35);
  w.player().set_f32(mf::kTurboCost, 40.0F);
  w.game.player_state.anims[0].channel.flags = 0xFF;
  ASSERT_EQ(w.tick(), std::nullopt);
  EXPECT_EQ(w.player().i32_at(pf::kMotion), 36);
  EXPECT_EQ(w.enemy_hits, (std::vector<Hit>{{12.0F, 0x20}}));
  EXPECT_EQ(w.player().f32_at(mf::kTurboCost), 0.0F);
}

TEST(PlayerAttacks, AThrowLaunchesByItsBitAndArmsTheFollowUpShot) {
  struct Case {
    std::uint32_t word;
    float count;
    std::int32_t mode;
  };
  const std::vector<Case> cases = {
      {ar::kDoubleThrow, 2.0F, 2}, {ar::kSpreadThrowA, 1.0F, 0}, {ar::kThrow, 1.0F, 1}};
  for (const Case& c : cases) {
    AttackWorld w;
    ASSERT_EQ(w.attacks(c.word), std::nullopt);
    EXPECT_EQ(w.launches, (std::vector<std::pair<float, std::int32_t>>{{c.count, c.mode}}));
    // The throw bit is replaced by the follow-up bit alone, so the next call fires the follow-up
    // and does not repeat the throw.
    EXPECT_EQ(w.player().u32_at(af::kAttackRequest), ar::kFollowUp);
  }
  // A power-shot player fires the follow-up on the next frame, in its
  // colour: level setup reads the slots' colour indices and the light
  // colours from the executable.
  testkit::SyntheticLevel level;
  // Slot 0 gets colour 5. Colours are three floats each, so its light is at entries 15 to 17; all
  // other entries are 1, which makes a wrong index visible.
  level.symbols["pclr_idx"] = testkit::le_words({5, 0, 0, 0});
  std::vector<float> lights(21, 1.0F);
  lights[15] = 0.25F;
  lights[16] = 0.5F;
  lights[17] = 0.75F;
  level.symbols["light_color"] = testkit::le_floats(lights);
  const auto built = setup::build_game(level.input());
  ASSERT_TRUE(built) << built.error().display();
  AttackWorld w;
  w.player().set_u32(pf::kFlags, 0x80);
  w.game.effects.tables.player_colours = built->effects.tables.player_colours;
  w.game.effects.tables.light_colours = built->effects.tables.light_colours;
  ASSERT_EQ(w.attacks(ar::kDoubleThrow), std::nullopt);
  // The second call passes on the word the first one left, as the next frame would. It spends the
  // follow-up bit and writes the shot's light into effect record 0.
  ASSERT_EQ(w.attacks(w.player().u32_at(af::kAttackRequest)), std::nullopt);
  EXPECT_EQ(w.player().u32_at(af::kAttackRequest), 0U);
  EXPECT_EQ(record::read_vec3(w.game.effects.records[0], 0), (Vec3{0.25F, 0.5F, 0.75F}));
  EXPECT_EQ(w.game.effects.records[0].f32_at(16), 3.0F);
}

// With nothing held the blast still happens, as kind 0, and the count is not touched by this case.
TEST(PlayerAttacks, APotionRequestWithoutPotionsBlastsWithPotion0) {
  AttackWorld w;
  ASSERT_EQ(w.attacks(ar::kPotion), std::nullopt);
  EXPECT_EQ(w.blasts, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(w.player().i16_at(af::kMagicState), 128);
  // The last potion held is used first.
  AttackWorld held;
  held.player().set_i32(pf::kPotions, 2);
  // Two potions are held and the second slot is at byte 4, so the last one is kind 7. Using it
  // lowers the count to 1.
  held.player().set_i32(pf::kPotionSlots + 4, 7);
  ASSERT_EQ(held.attacks(ar::kStrongPotion), std::nullopt);
  EXPECT_EQ(held.blasts, (std::vector<std::int32_t>{7}));
  EXPECT_EQ(held.player().i32_at(pf::kPotions), 1);
  // No potion while the legend item is held.
  AttackWorld legend;
  legend.player().set_i32(mf::kLegendState, 1);
  ASSERT_EQ(legend.attacks(ar::kPotion), std::nullopt);
  EXPECT_TRUE(legend.blasts.empty());
  // The request is dropped even though no potion was used, so it does not fire later when the
  // legend item is gone.
  EXPECT_EQ(legend.player().u32_at(af::kAttackRequest), 0U);
}

// The other player stands 1.5 away, well within reach, so the angle alone decides. The limit falls
// between 44 and 46 degrees, and -44 shows that the other side of the facing is accepted as well.
TEST(PlayerAttacks, InPlayerVersusPlayerAPlayer46DegreesOffTheFacingIsNotHit) {
  struct Case {
    float degrees;
    bool hit;
  };
  for (const Case& c : std::vector<Case>{{44.0F, true}, {46.0F, false}, {-44.0F, true}}) {
    AttackWorld w;
    w.game.globals.pvp_mode = 2;
    // Heading 0 looks along +z, so the sine goes to x and the cosine to z.
    const float a = c.degrees * 3.14159265F / 180.0F;
    w.game.players[1].set_i32(pf::kPlayState, 1);
    w.game.players[1].set_f32(pf::kReach, 0.5F);
    record::write_vec3(w.game.players[1], pf::kTranslation,
                       {1.5F * std::sin(a), 0, 1.5F * std::cos(a)});
    w.attack.apply_player_attack = [](Game&, std::size_t, const Vec3&, const Vec3&, const Vec3&,
                                      std::int32_t& target, std::int32_t&) {
      // No enemy or critter is found, which shows that other players are tested separately from
      // that target search.
      target = -1;
      return std::expected<float, std::string>(0.0F);
    };
    ASSERT_EQ(w.attacks(ar::kHit), std::nullopt) << c.degrees;
    EXPECT_EQ(w.player_hits.size(), c.hit ? 1U : 0U) << c.degrees;
  }
}

}  // namespace
}  // namespace zef::core
