/*
 * Checks two HUD builders against hand-computed layouts. build_meters returns a fresh list of draw
 * items from the health meters held in game.critters, while pickup_notices keeps state between
 * calls. A notice planted in state 1 gets a plate and an icon slot in the shared table
 * game.hud.items, later calls move those two items, and the call after state -1 frees them. The
 * notice tests therefore depend on how many calls have been made.
 */
#include <gtest/gtest.h>

#include <map>

#include "hud_fixture.hpp"
#include "zef/core/game/hud/notices.hpp"

namespace zef::core {
namespace {

using hud_test::hud_game;

// State 1 is a notice still waiting for its slots; pickup_notices gives it a plate and an icon and
// moves it to state 2.
PickupNotice new_notice(std::uint64_t player, std::int32_t item_class, std::int32_t value) {
  PickupNotice n;
  n.player = player;
  n.state = 1;
  n.item_class = item_class;
  n.value = value;
  return n;
}

// Leaves the background alone, so build_meters yields one foreground item per segment unless a
// test sets it.
HealthMeter meter(std::string name, std::int32_t segments, float current, float maximum) {
  HealthMeter m;
  m.name = std::move(name);
  m.segments = segments;
  m.x = 40;
  m.left_margin = 20;
  m.right_margin = 16;
  m.current = current;
  m.maximum = maximum;
  return m;
}

Game meter_game() {
  Game game = hud_game();
  hud::add_image(game.hud, hud_test::test_image({"BOSS_METER_BG1", "BOSS_METER_FG1",
                                                 "BOSS_METER_FG2", "METER_FG1"}));
  return game;
}

// A partly filled segment gets u1 = width / 256, so its texture is cropped, not squeezed: BOSS at
// 25 of 100 ends 138 into the first segment, with u1 138 / 256, and the second gets 0. A filled
// segment keeps its natural 32 with u1 at 1. A maximum of 0 counts as empty despite a current of
// 5; BOSS then still shows its 20-wide left margin, the unnamed meter nothing.
TEST(HudMeters, ForegroundWidthsFollowTheFill) {
  struct Case {
    std::string name;
    std::int32_t segments;
    float current, maximum;
    std::vector<float> widths;
    std::vector<float> u1;
  };
  // Margins: left 20, right 16; the sprites' own width is 32.
  const std::vector<Case> cases = {
      {"BOSS", 2, 75.0F, 100.0F, {32.0F, 120.0F}, {1.0F, 120.0F / 256}},
      {"BOSS", 2, 25.0F, 100.0F, {138.0F, 0.0F}, {138.0F / 256, 0.0F}},
      {"BOSS", 2, 5.0F, 0.0F, {20.0F, 0.0F}, {20.0F / 256, 0.0F}},
      {"", 1, 50.0F, 100.0F, {110.0F}, {110.0F / 256}},
      {"", 1, 5.0F, 0.0F, {0.0F}, {0.0F}},
  };
  for (const Case& c : cases) {
    Game game = meter_game();
    game.critters.health_meters.meters = {meter(c.name, c.segments, c.current, c.maximum)};
    const std::vector<HudItem> items = hud::build_meters(game);
    ASSERT_EQ(items.size(), c.widths.size()) << c.name;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].width, c.widths[i]) << c.name << " " << c.current << " " << i;
      EXPECT_EQ(items[i].u1, c.u1[i]) << c.name << " " << c.current << " " << i;
      EXPECT_EQ(items[i].x, 40.0F + 256 * i);
      EXPECT_EQ(items[i].height, 16.0F);
      EXPECT_EQ(items[i].flags, kHudNaturalWidth | kHudNaturalHeight);
      EXPECT_EQ(items[i].colours[0], (HudColour{128, 128, 128, 72}));
    }
    EXPECT_EQ(items[0].sprite,
              hud::find_sprite(game.hud, (c.name.empty() ? "" : c.name + "_") + "METER_FG1"));
  }
}

TEST(HudMeters, BackgroundsTakeTheBossTint) {
  for (const std::int16_t shade : {std::int16_t{0}, std::int16_t{3}}) {
    Game game = meter_game();
    CritterInstance boss;
    boss.record.set_i16(2892, shade);
    game.critters.table = {std::nullopt, boss};
    // The instance number counts from 1: 2 selects table[1], the entry after the empty one.
    game.extra.boss_crit_inst = 2;
    game.critters.health_meters.meters = {meter("BOSS", 1, 1.0F, 1.0F)};
    game.critters.health_meters.meters[0].background = 1;
    const std::vector<HudItem> items = hud::build_meters(game);
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].sprite, hud::find_sprite(game.hud, "BOSS_METER_BG1"));
    const HudColour tint = shade > 0 ? HudColour{65, 65, 128, 72} : HudColour{128, 128, 128, 72};
    EXPECT_EQ(items[0].colours[0], tint);
    EXPECT_EQ(items[0].colours[1], (HudColour{0x80, 0x80, 0x80, 0x80}));
    game.critters.health_meters.hidden = true;
    EXPECT_TRUE(hud::build_meters(game).empty());
  }
}

// Looks a slot's sprite up backwards, from image and frame to name. An unset slot throws; an
// invalid or unlisted sprite gives an empty string.
std::string sprite_of(const Game& game, std::optional<std::size_t> slot) {
  const SpriteRef ref = game.hud.items.at(slot.value())->sprite;
  for (const auto& [name, at] : game.hud.sprite_names) {
    if (ref.valid != 0 && at.first == ref.image && at.second == ref.frame) return name;
  }
  return "";
}

TEST(HudNotices, NewNoticeShowsTheIconOfItsClass) {
  struct Case {
    std::int32_t item_class;
    std::int32_t value;
    std::int32_t world;
    std::string icon;
  };
  // Values on both sides of each switch: class 1 changes from JUNK to GOLD between 10 and 11, and
  // world 12 replaces both with COINHUD; class 3 needs a magnitude of 100 for meat, so 99 is still
  // fruit, and its sign picks the bad variant.
  const std::vector<Case> cases = {
      {1, 10, 1, "JUNK"},      {1, 11, 1, "GOLD"},     {1, 5, 12, "COINHUD"},
      {2, 1, 1, "KEY"},        {2, 2, 1, "KEY_RING"},  {3, 100, 1, "MEAT"},
      {3, -100, 1, "BADMEAT"}, {3, -1, 1, "BADFRUIT"}, {3, 99, 1, "FRUIT"},
      {4, 0, 1, "MAGIC"},      {9, 0, 1, "SPECIALS"},  {10, 0, 1, "RUNESTONE"},
      {13, 0, 1, "LEGEND"},    {15, 0, 1, "CRYSTAL"},  {16, 0, 1, "GOLDNICON"},
  };
  for (const Case& c : cases) {
    Game game = hud_game();
    game.globals.cur_world = c.world;
    game.hud.notices.resize(kPickupNotices);
    game.hud.notices[0] = new_notice(2, c.item_class, c.value);
    hud::pickup_notices(game);
    const PickupNotice& n = game.hud.notices[0];
    ASSERT_EQ(n.state, 2) << c.icon;
    EXPECT_EQ(sprite_of(game, n.plate), "S3");
    const HudItem& icon = *game.hud.items[*n.icon];
    const SpriteRef expected = hud::find_sprite(game.hud, c.icon);
    EXPECT_EQ(icon.sprite, expected) << c.icon;
    // An icon without a sprite does not hold the notice back: it still reaches state 2, and the
    // name is recorded as missing.
    if (expected.valid == 0) {
      EXPECT_TRUE(game.hud.missing_sprites.contains(c.icon)) << c.icon;
    }
    const HudItem& plate = *game.hud.items[*n.plate];
    EXPECT_EQ(plate.x, 256.0F);
    EXPECT_EQ(plate.y, 384.0F);
    EXPECT_EQ(plate.width, 128.0F);
    EXPECT_EQ(plate.depth, 63980.0F);
    EXPECT_EQ(icon.y, 400.0F);
    EXPECT_EQ(icon.width, 128.0F);
    EXPECT_EQ(icon.depth, 63979.0F);
  }
}

TEST(HudNotices, RisesHoldsAndSinksInVerticalBlanks) {
  Game game = hud_game();
  game.globals.vb_elapsed = 2;
  game.hud.notices.resize(kPickupNotices);
  game.hud.notices[0] = new_notice(0, 1, 20);
  hud::pickup_notices(game);
  const PickupNotice& n = game.hud.notices[0];
  const std::size_t plate = *n.plate;
  const std::size_t icon = *n.icon;
  // Counts the calls made in each state. At 2 blanks per call, rising from 384 to 304 takes 80 / 2
  // = 40 calls, the hold lasts 45 calls or 90 blanks, and sinking from 304 to 400 takes 96 / 2 =
  // 48.
  std::map<std::int32_t, int> ticks;
  for (int i = 0; i < 200 && n.state > 0; ++i) {
    ++ticks[n.state];
    hud::pickup_notices(game);
    if (n.state == 3) {
      EXPECT_EQ(game.hud.items[plate]->y, 304.0F);
      EXPECT_EQ(game.hud.items[icon]->y, 320.0F);
    }
  }
  EXPECT_EQ(ticks[2], 40);
  EXPECT_EQ(ticks[3], 45);
  EXPECT_EQ(ticks[4], 48);
  EXPECT_EQ(n.state, -1);
  EXPECT_EQ(game.hud.items[plate]->y, 400.0F);
  hud::pickup_notices(game);
  EXPECT_EQ(n.state, 0);
  EXPECT_FALSE(n.plate);
  EXPECT_FALSE(game.hud.items[plate].has_value());
  EXPECT_FALSE(game.hud.items[icon].has_value());
}

// Class 12 has no icon, so its notice is dropped without taking a slot and the pass ends there.
// The valid notice behind it waits in state 1 until the next call.
TEST(HudNotices, UnknownClassIsClearedAndStallsTheNoticesBehindIt) {
  Game game = hud_game();
  game.hud.notices.resize(kPickupNotices);
  game.hud.notices[0] = new_notice(0, 12, 1);
  game.hud.notices[1] = new_notice(1, 1, 1);
  hud::pickup_notices(game);
  EXPECT_EQ(game.hud.notices[0].state, 0);
  EXPECT_EQ(game.hud.notices[1].state, 1);
  EXPECT_TRUE(game.hud.items.empty());
  hud::pickup_notices(game);
  EXPECT_EQ(game.hud.notices[1].state, 2);

  Game bare = testkit::make_game();
  bare.hud.notices = game.hud.notices;
  bare.hud.notices[1].state = 1;
  hud::pickup_notices(bare);
  EXPECT_EQ(bare.hud.notices[1].state, 1);
}

}  // namespace
}  // namespace zef::core
