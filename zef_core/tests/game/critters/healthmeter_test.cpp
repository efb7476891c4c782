/*
 * Checks the on-screen life meters of critters: when one is attached, where it is placed, how its
 * name is converted and how its shown value follows the life. The meters live in one shared list,
 * and a critter's record holds only an index into it, with -1 for none. Spawning attaches a meter
 * when the type has kMeterFlag, and some tests call attach_meter again after changing the type.
 */
#include <gtest/gtest.h>

#include "critter_ai_fixture.hpp"
#include "zef/core/game/critters/healthmeter.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;
namespace tf = critter_type_field;

constexpr std::uint16_t kFighter = 3;

Game meter_game(std::uint32_t flags) {
  return beast_game(beast_set(kFighter, {move_of(32)}, {}, flags), kFighter);
}

// From 100 the value drops by 6 a tick and stops on the life, or at 0 for a negative life. A gap
// smaller than 6 closes in one tick, so 100 goes straight to 103.
TEST(HealthMeter, ShownValueMovesSixPerTickTowardTheLife) {
  struct Case {
    const char* name;
    float life;
    std::vector<float> shown;
  };
  const Case cases[] = {
      {"falls to 40", 40.0F, {94, 88, 82, 76, 70, 64, 58, 52, 46, 40, 40}},
      {"negative life drains to 0", -5.0F, {94, 88, 82}},
      {"healing rises to the life", 103.0F, {103, 103}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game = meter_game(tf::kMeterFlag);
    ASSERT_EQ(beast(game).i16_at(cf::kHealthMeter), 0);
    const HealthMeter& m = game.critters.health_meters.meters.at(0);
    EXPECT_EQ(m.maximum, 100.0F);
    beast(game).set_f32(cf::kHealth, c.life);
    for (float expected : c.shown) {
      healthmeter::update_meter(game, 0);
      EXPECT_EQ(game.critters.health_meters.meters[0].current, expected);
    }
  }
  Game game = meter_game(tf::kMeterFlag);
  beast(game).set_f32(cf::kHealth, -5.0F);
  // From 100, 16 ticks leave 4 and the 17th reaches 0; the rest show that it stays there.
  for (int t = 0; t < 40; ++t) healthmeter::update_meter(game, 0);
  EXPECT_EQ(game.critters.health_meters.meters[0].current, 0.0F);
}

TEST(HealthMeter, AtMostThreeMetersWithStackedOffsets) {
  Game game = meter_game(tf::kMeterFlag | tf::kStackedMeter);
  game.critters.types[0].types[0].set_i16(tf::kMeterHeight, 40);
  game.critters.types[0].types[0].set_i16(tf::kMeterKind, 2);
  game.critters.types[0].types[0].set_i16(tf::kMeterMargins, 5);
  game.critters.types[0].types[0].set_i16(tf::kMeterMargins + 2, 6);
  // Drops the meter attached at spawn, so indexes start again from 0.
  game.critters.health_meters.meters.clear();
  struct Step {
    std::uint32_t flags;
    std::int16_t index;
    std::int32_t offset;
  };
  // Stacked, stacked, plain (takes the last stacked offset), then a fourth.
  const Step steps[] = {{tf::kMeterFlag | tf::kStackedMeter, 0, 0},
                        {tf::kMeterFlag | tf::kStackedMeter, 1, 40},
                        {tf::kMeterFlag, 2, 40},
                        {tf::kMeterFlag | tf::kStackedMeter, -1, 0}};
  // Each stacked meter takes the running offset and then adds its height of 40, giving 0, 40 and a
  // total of 80. The plain one reuses 40 and adds nothing, and the refused fourth leaves the total
  // alone.
  for (const Step& s : steps) {
    game.critters.types[0].types[0].set_u32(tf::kFlags, s.flags);
    healthmeter::attach_meter(game, 0);
    EXPECT_EQ(beast(game).i16_at(cf::kHealthMeter), s.index);
    if (s.index < 0) continue;
    const HealthMeter& m = game.critters.health_meters.meters.at(static_cast<std::size_t>(s.index));
    EXPECT_EQ(m.x, s.offset);
    EXPECT_EQ(m.segments, 2);
    EXPECT_EQ(m.left_margin, 5);
    EXPECT_EQ(m.right_margin, 6);
    EXPECT_EQ(m.background, (s.flags & tf::kStackedMeter) != 0 ? 1 : 0);
  }
  EXPECT_EQ(game.critters.health_meters.meters.size(), 3U);
  EXPECT_EQ(game.critters.meter_running_offset, 80);
}

// Bytes above 0x7F become two UTF-8 bytes, as 0xC9 becomes C3 89. A name ends at its first zero
// byte or after 16 bytes, since a full one has no terminator.
TEST(HealthMeter, NamesAreLatin1UpToSixteenBytes) {
  struct Case {
    std::string bytes;
    std::string name;
  };
  const Case cases[] = {
      {std::string("GRAND\xC9LAN") + std::string(8, '\0'), "GRAND\xC3\x89LAN"},
      {"SIXTEENBYTESLONG", "SIXTEENBYTESLONG"},
      {std::string("\xFF\xE0", 2) + std::string(14, '\0'), "\xC3\xBF\xC3\xA0"},
  };
  for (const Case& c : cases) {
    Game game = meter_game(0);
    ByteRecord& type = game.critters.types[0].types[0];
    for (std::size_t k = 0; k < 16; ++k) type.set_u8(k, static_cast<std::uint8_t>(c.bytes[k]));
    type.set_u8(16, 'X');  // the next field does not join the name
    type.set_u32(tf::kFlags, tf::kMeterFlag);
    healthmeter::attach_meter(game, 0);
    ASSERT_EQ(game.critters.health_meters.meters.size(), 1U);
    EXPECT_EQ(game.critters.health_meters.meters[0].name, c.name);
  }
}

TEST(HealthMeter, NoMeterFlagNoMeter) {
  Game game = meter_game(0);
  EXPECT_EQ(beast(game).i16_at(cf::kHealthMeter), -1);
  EXPECT_TRUE(game.critters.health_meters.meters.empty());
  // The index is -1 here, so the update must return before using it on the empty list.
  healthmeter::update_meter(game, 0);  // nothing to move
}

}  // namespace
}  // namespace zef::core::critter_test
