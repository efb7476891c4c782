/*
 * Tests the item step item_runtime::do_items and the view volume test that tells on which side of
 * the camera's view a point lies. The view tests compare the fast function with
 * every_step_view_test, a plain reference that runs all the arithmetic first, on chosen, random
 * and near-plane points. The item tests build a small game with items_game, set raw fields of an
 * instance, run one or more steps and read the fields back. A step returns no value on success and
 * an error text otherwise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;

constexpr std::size_t kNeed = item_field::kPlayerNeed;
// The tests read this byte as a state: 0 is an item that runs, while 1 and 2 are the held-back
// states that the hidden item passes through.
constexpr std::size_t kActivation = item_field::kAbsent;
constexpr std::uint16_t kAlways = 0x0040;
// Gives the timer its meaning as a countdown to removal; without this bit the timer of an item in
// these tests just counts down.
constexpr std::uint16_t kRemoveOnTimer = 0x0100;
constexpr std::uint16_t kInView = 0x4000;

// A view looking down +z from the origin: near 1, far 100, sides at |x| = z
// and |y| = z.
ViewVolume forward_view() {
  // Entries 0 and 1 are the near and far distance, 2 to 5 the side factors, 6 to 14 the three axes
  // and 15 to 17 the eye. The braces zero the rest, so the eye sits at the origin and view
  // coordinates equal world coordinates.
  ViewVolume v{};
  v[0] = 1.0F;
  v[1] = 100.0F;
  v[2] = v[3] = v[4] = v[5] = 1.0F;
  v[6] = 1.0F;   // right = x
  v[10] = 1.0F;  // up = y
  v[14] = 1.0F;  // depth = z
  return v;
}

// A game in play with the given items of definition 0 (kind `kind`).
Game items_game(std::size_t n, std::int32_t kind = 6, std::int32_t subtype = 0) {
  testkit::GameBuilder b;
  b.mode(game_mode::kInPlay).item_defs({ItemDefBuilder().kind(kind).subtype(subtype).build()});
  for (std::size_t i = 0; i < n; ++i) b.item(0, {0.0F, 0.0F, 10.0F});
  Game game = b.build();
  // Timers fall by this number in each step, so a timer of 10 reads 9 after one step that runs the
  // item.
  game.globals.vb_elapsed = 1;
  game.globals.spf = 1.0F / 30.0F;
  game.globals.num_virtual_players = 1;
  game.globals.num_in_game_players = 1;  // the step keeps the player counts
  return game;
}

TEST(ViewVolume, SideCodes) {
  struct Case {
    Vec3 point;
    float margin;
    std::int32_t side;
  };
  // The margin widens the volume on every side. Depth 101 with margin 2 is inside because the far
  // limit becomes 102, and depth -0.5 is inside because the near limit becomes 1 - 2 = -1. A point
  // exactly on a plane counts as inside.
  const Case cases[] = {
      {{0, 0, 10}, 0.0F, 0},   {{10, 0, 10}, 0.0F, 0},  // on the right plane: inside
      {{-10, 0, 10}, 0.0F, 0},                          // on the left plane
      {{11, 0, 10}, 0.0F, 2},  {{-11, 0, 10}, 0.0F, 1},  {{0, 11, 10}, 0.0F, 3},
      {{0, -11, 10}, 0.0F, 4}, {{0, 0, 101}, 0.0F, 5},   {{0, 0, 101}, 2.0F, 0},
      {{0, 0, -5}, 0.0F, 6},                              // behind the eye, before any side test
      {{50, 0, -5}, 0.0F, 6},  {{0, 0, -0.5F}, 2.0F, 0},  // a margin past the near distance
      {{0, 0, 0.5F}, 0.0F, 6},
  };
  const ViewVolume view = forward_view();
  for (const Case& c : cases) {
    std::expected<std::int32_t, std::string> side =
        item_runtime::view_volume_test(view, c.margin, c.point);
    ASSERT_TRUE(side.has_value());
    EXPECT_EQ(*side, c.side) << c.point[0] << " " << c.point[1] << " " << c.point[2];
  }
  ViewVolume bad = view;
  // An infinite eye coordinate must give an error and not one of the side codes.
  bad[15] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(item_runtime::view_volume_test(bad, 0.0F, {0, 0, 10}).has_value());
  EXPECT_EQ(item_runtime::view_to_world(view, {1, 2, 3}), (Vec3{1, 2, 3}));
}

// The view test with every console step run before any side is decided.
std::expected<std::int32_t, std::string> every_step_view_test(const ViewVolume& v, float margin,
                                                              const Vec3& p) {
  // A failed operation clears this flag and yields 0, so the remaining steps still run. Their
  // values mean nothing from then on, and the flag keeps them from being used.
  bool ok = true;
  const auto take = [&ok](ps2fpu::Result r) {
    ok = ok && r.has_value();
    return r.value_or(0.0F);
  };
  const auto add = [&](float a, float b) { return take(ps2fpu::add(a, b)); };
  const auto mul = [&](float a, float b) { return take(ps2fpu::mul(a, b)); };
  // The eye is subtracted by adding its negation, which keeps the work within the console's add.
  const Vec3 d{add(p[0], -v[15]), add(p[1], -v[16]), add(p[2], -v[17])};
  const auto axis = [&](std::size_t a) {
    std::expected<float, std::string> r = item_runtime::dot3(v, a, d);
    ok = ok && r.has_value();
    return r.value_or(0.0F);
  };
  const float vx = axis(0);
  const float vy = axis(1);
  const float vz = axis(2);
  const float near_limit = add(v[0], -margin);
  const float far_limit = add(margin, v[1]);
  const float a = add(mul(vz, v[2]), margin);
  const float b = mul(vx, v[3]);
  const float g = add(mul(vz, v[4]), margin);
  const float e = mul(vy, v[5]);
  // This must come before the first comparison: one failed step anywhere is a failure, even when
  // the depth alone would have settled the side.
  if (!ok) return std::unexpected("failed");
  // The order decides which code a point outside several planes gets: depth first, then right,
  // left, up and down. A point at (50, 0, -5) is therefore 6 and not 2.
  if (vz < near_limit) return 6;
  if (vz > far_limit) return 5;
  if (a < b) return 2;
  if (b < -a) return 1;
  if (g < e) return 3;
  if (e < -g) return 4;
  return 0;
}

TEST(ViewVolume, ASideDecidedEarlyIsAnErrorWhenALaterStepOverflows) {
  struct Case {
    Vec3 point;
    std::size_t entry;  // of the view, set to `value`
    float value;
    bool fails;
  };
  // A failing row needs a product above the largest float, about 3.4e38: 1e30 * 1e10 = 1e40 fails,
  // 1e20 * 1e10 = 1e30 does not. In the last row no input reaches 2^30, so a rotated coordinate
  // stays below 3 * 2^60 and its side product below 2^92. Nothing can overflow there, and an early
  // answer equals the full one.
  const Case cases[] = {
      // Behind the eye; the side products overflow.
      {{1.0e30F, 0, -5}, 3, 1.0e10F, true},
      {{0, 1.0e30F, -5}, 5, 1.0e10F, true},
      {{1.0e20F, 0, -5}, 3, 1.0e10F, false},  // 1e30 stays finite
      // Beyond the far plane; the depth products overflow.
      {{0, 0, 200}, 2, 3.0e38F, true},
      {{0, 0, 200}, 4, 3.0e38F, true},
      // Right of the view; only the up test's product overflows.
      {{2.0e30F, 1.0e30F, 10}, 5, 1.0e10F, true},
      // Every value just below 2^30: the test may stop at once.
      {{0x1.fffffep29F, 0, -0x1.fffffep29F}, 6, 0x1.fffffep29F, false},
  };
  for (const Case& c : cases) {
    ViewVolume view = forward_view();
    view[c.entry] = c.value;
    const std::expected<std::int32_t, std::string> side =
        item_runtime::view_volume_test(view, 0.5F, c.point);
    EXPECT_EQ(side.has_value(), !c.fails) << c.point[0] << " " << c.point[1] << " " << c.point[2];
    const std::expected<std::int32_t, std::string> every =
        every_step_view_test(view, 0.5F, c.point);
    // The reference has to agree as well; otherwise the expectation in the table would itself be
    // wrong.
    EXPECT_EQ(side.has_value(), every.has_value());
    if (side && every) {
      EXPECT_EQ(*side, *every);
    }
  }
}

// Views and points of every magnitude, near the test's limits and past them,
// with zeros, subnormals and non-finite values among them: the same side or
// the same failure as with every step run.
TEST(ViewVolume, SidesAndFailuresMatchRunningEveryStep) {
  // The fixed seed makes the case number n in a failure message name the same case again, as long
  // as the standard library stays the same: the engine's numbers are standardised, those of the
  // distributions are not.
  std::mt19937 rng(52);
  const float specials[] = {0.0F,
                            -0.0F,
                            1.0e-40F,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            0x1p30F,
                            -0x1.fffffep29F};
  std::uniform_int_distribution<int> exponent(-8, 70);
  std::uniform_real_distribution<float> fraction(1.0F, 2.0F);
  std::uniform_int_distribution<int> pick(0, 199);
  const auto value = [&](int scale) {
    // One draw does two jobs: 0 to 7 select a special value, about 4 in 100, and for the rest an
    // odd draw makes the number negative.
    const int k = pick(rng);
    if (k < static_cast<int>(std::size(specials))) return specials[k];
    const float sign = (k & 1) != 0 ? -1.0F : 1.0F;
    // The scale caps the exponent. With 4 the size stays below 2 * 16 = 32, while 127 never cuts
    // the drawn exponent of at most 70; two values of that size can overflow when multiplied.
    return sign * std::ldexp(fraction(rng), std::min(exponent(rng), scale));
  };
  std::size_t failures = 0;
  std::size_t sides[7] = {};
  for (int n = 0; n < 200'000; ++n) {
    // Most cases keep the view small so that the points decide the side.
    const int scale = n % 4 == 0 ? 127 : 4;
    ViewVolume view{};
    for (std::size_t i = 0; i < 18; ++i) view[i] = value(scale);
    const Vec3 point{value(127), value(127), value(127)};
    // Every second case keeps the margin below 8 in size, unless a special value is drawn; a huge
    // margin would hide the planes.
    const float margin = value(n % 2 == 0 ? 2 : 127);
    const std::expected<std::int32_t, std::string> side =
        item_runtime::view_volume_test(view, margin, point);
    const std::expected<std::int32_t, std::string> every =
        every_step_view_test(view, margin, point);
    // Agreement on failure is checked first, since neither result has a side to read when the call
    // failed.
    ASSERT_EQ(side.has_value(), every.has_value()) << n;
    if (!side) {
      ++failures;
      continue;
    }
    ASSERT_EQ(*side, *every) << n;
    ++sides[*side];
  }
  // The sweep reaches every side and the failures.
  EXPECT_GT(failures, 0U);
  for (const std::size_t s : sides) EXPECT_GT(s, 0U);
}

// Points a few units in the last place off the near plane or a side plane,
// where the side depends on the console's truncations.
TEST(ViewVolume, PointsOnThePlanesMatchRunningEveryStep) {
  std::mt19937 rng(117);
  std::uniform_real_distribution<float> unit(0.25F, 4.0F);
  std::uniform_int_distribution<int> ulps(-3, 3);
  std::uniform_int_distribution<int> coin(0, 1);
  const auto moved = [&](float v) {
    // Neighbouring bit patterns are neighbouring floats of the same sign, so adding n moves the
    // value by n units in the last place. The cast to unsigned lets a negative n wrap around and
    // subtract.
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) +
                                static_cast<std::uint32_t>(ulps(rng)));
  };
  std::size_t sides[7] = {};
  for (int n = 0; n < 50'000; ++n) {
    ViewVolume view = forward_view();
    view[0] = unit(rng);
    for (const std::size_t i : {2U, 3U, 4U, 5U}) view[i] = unit(rng);
    // Runs from -0.75 to just under 3, so margins that shrink the volume are covered too.
    const float margin = unit(rng) - 1.0F;
    // Every third point sits at the near limit. The others have a depth of about 2.5 to 40, short
    // of the far distance of 100.
    const float z = moved(n % 3 == 0 ? view[0] - margin : 10.0F * unit(rng));
    // Solves the side test for equality: z * v[2] + margin = x * v[3]. This puts x on the plane up
    // to rounding, and moved then pushes it a little to either side.
    const float x_edge = (z * view[2] + margin) / view[3];
    const float y_edge = (z * view[4] + margin) / view[5];
    const float x_sign = coin(rng) == 0 ? -1.0F : 1.0F;
    const float y_sign = coin(rng) == 0 ? -1.0F : 1.0F;
    // Odd cases keep y at 0, in the middle of the view, so that x is tried on its own.
    const Vec3 point{x_sign * moved(x_edge), n % 2 == 0 ? y_sign * moved(y_edge) : 0.0F, z};
    const std::expected<std::int32_t, std::string> side =
        item_runtime::view_volume_test(view, margin, point);
    const std::expected<std::int32_t, std::string> every =
        every_step_view_test(view, margin, point);
    // All inputs are small here, so no step can overflow and a failure would be an error in the
    // function.
    ASSERT_TRUE(side.has_value());
    ASSERT_TRUE(every.has_value());
    ASSERT_EQ(*side, *every) << n;
    ++sides[*side];
  }
  // Side 5 is left out because no point comes near the far plane.
  for (const std::int32_t s : {0, 1, 2, 3, 4, 6}) EXPECT_GT(sides[s], 0U) << s;
}

TEST(DoItems, RequirementOfTwelveNeedsExactlyTwoPlayers) {
  struct Case {
    std::int32_t players;
    std::int32_t global_958;
    std::uint8_t forced_two;
    bool runs;
  };
  // A non-zero global_958 takes the place of the player count: 1 player with 2 there runs, 2
  // players with 1 there do not. Bit 0x80 of the forced byte meets the requirement whatever the
  // count, as with 1 and 3 players.
  const Case cases[] = {
      {2, 0, 0, true}, {1, 0, 0, false}, {3, 0, 0, false},   {4, 0, 0, false},
      {1, 2, 0, true}, {2, 1, 0, false}, {1, 0, 0x80, true}, {3, 0, 0x80, true},
  };
  for (const Case& c : cases) {
    Game game = items_game(1);
    game.globals.num_virtual_players = c.players;
    game.globals.global_958 = c.global_958;
    game.items.runtime.force_two_players = c.forced_two;
    ItemInstance& it = game.items.instances[0];
    it.set_i8(kNeed, 12);
    it.set_i16(item_field::kTimer, 10);
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    // The timer serves as the sign that the item was run: it drops from 10 to 9 or stays at 10.
    EXPECT_EQ(game.items.instances[0].i16_at(item_field::kTimer), c.runs ? 9 : 10)
        << c.players << " " << c.global_958;
  }
}

TEST(DoItems, HeldBackItemInViewStaysHiddenUntilForced) {
  Game game = items_game(1);
  game.globals.num_virtual_players = 2;
  ItemInstance& it = game.items.instances[0];
  it.set_i8(kNeed, 12);
  it.set_u8(kActivation, 1);
  it.set_i16(item_field::kTimer, 10);

  // Frozen during the stage start: stays at 1.
  game.globals.start_of_stage = 1;
  ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  EXPECT_EQ(game.items.instances[0].u8_at(kActivation), 1);
  game.globals.start_of_stage = 0;

  ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  // Two players meet the requirement of 12, and still the item goes from 1 to 2 and not to 0.
  EXPECT_EQ(game.items.instances[0].u8_at(kActivation), 2);
  // Once at 2, a change of the player count does not bring the item back, and its timer stands
  // still.
  for (const std::int32_t players : {2, 1, 2}) {
    game.globals.num_virtual_players = players;
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    EXPECT_EQ(game.items.instances[0].u8_at(kActivation), 2) << players;
    EXPECT_EQ(game.items.instances[0].i16_at(item_field::kTimer), 10);
  }
  game.extra.globals_954 = 1;
  ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  EXPECT_EQ(game.items.instances[0].u8_at(kActivation), 0);
  // The forced item already runs in the step that releases it, so its timer falls from 10 to 9 at
  // once.
  EXPECT_EQ(game.items.instances[0].i16_at(item_field::kTimer), 9);
}

TEST(DoItems, HazardOffTimeIsScaledWithTheConsoleProduct) {
  // Off duration 5 (10 ticks) scaled by the level's 0.7: the truncated
  // product lies just below 7 and gives 6, where a rounded one gives 7.
  struct Case {
    float scale;
    std::int16_t timer;
  };
  // The off duration of 5 gives 10 ticks before scaling, hence 10 * 0.5 = 5 and 10 * 2 = 20 in the
  // rows that are exact.
  const Case cases[] = {{0.7F, 6}, {0.5F, 5}, {2.0F, 20}};
  for (const Case& c : cases) {
    testkit::GameBuilder b;
    b.mode(game_mode::kInPlay).item_defs({ItemDefBuilder().kind(8).subtype(0).timer(5).build()});
    b.item(0, {0.0F, 0.0F, 10.0F});
    Game game = b.build();
    game.globals.vb_elapsed = 1;
    game.globals.num_virtual_players = 1;
    game.globals.num_in_game_players = 1;
    game.level_record.set_f32(216, c.scale);
    ItemInstance& it = game.items.instances[0];
    it.set_u16(item_field::kStatus, kAlways | 0x0001 | 0x0004);  // animated, toggling
    // The item starts in state 1 with one tick left, so this single step uses up the timer,
    // switches the state to 0 and loads the scaled off time.
    it.set_u8(item_field::kStateNow, 1);
    it.set_i16(item_field::kTimer, 1);
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt) << c.scale;
    EXPECT_EQ(game.items.instances[0].u8_at(item_field::kStateNow), 0) << c.scale;
    EXPECT_EQ(game.items.instances[0].i16_at(item_field::kTimer), c.timer) << c.scale;
  }
  Game game = items_game(1, 8);
  game.level_record.set_f32(216, INFINITY);
  ItemInstance& it = game.items.instances[0];
  it.set_u16(item_field::kStatus, kAlways | 0x0001 | 0x0004);
  it.set_u8(item_field::kStateNow, 1);
  it.set_i16(item_field::kTimer, 1);
  // With an infinite scale there is no usable off time, and the step must report that as an error
  // instead of storing a timer.
  EXPECT_TRUE(item_runtime::do_items(game).has_value());
}

TEST(DoItems, TimerRunningOutRemovesTheItemBeforeTheMatrixPass) {
  Game game = items_game(2);
  // With two ticks per step a timer of 1 runs out, though it never lands exactly on 0, while a
  // timer of 3 is left at 1.
  game.globals.vb_elapsed = 2;
  for (ItemInstance& it : game.items.instances) {
    it.set_u16(item_field::kStatus, kAlways | kRemoveOnTimer);
  }
  game.items.instances[0].set_i16(item_field::kTimer, 1);
  game.items.instances[1].set_i16(item_field::kTimer, 3);
  ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  // The whole status word is compared: freeing an item leaves none of its earlier bits behind.
  EXPECT_EQ(game.items.instances[0].u16_at(item_field::kStatus), item_field::kFree);
  EXPECT_EQ(game.items.instances[1].i16_at(item_field::kTimer), 1);
  // Items with 0x0100 are not visited by the matrix pass either.
  EXPECT_TRUE(game.items.matrix_reset.empty());
}

TEST(DoItems, InViewBitUpdatesInTheFlyByAndFreezesDuringTheStageStart) {
  struct Case {
    std::uint32_t mode;
    std::int32_t start_of_stage;
    std::int32_t kind;
    bool keeps_bit;
  };
  // In play, the stage start freezes the bit for kind 6 but not for kind 10. The attract mode
  // updates it even during the stage start, and the level mode keeps it with no stage start at
  // all.
  const Case cases[] = {
      {game_mode::kAttract, 1, 6, false}, {game_mode::kInPlay, 0, 6, false},
      {game_mode::kInPlay, 1, 6, true},   {game_mode::kInPlay, 1, 10, false},
      {game_mode::kInLevel, 0, 6, true},
  };
  for (const Case& c : cases) {
    Game game = items_game(1, c.kind, 99);
    game.globals.game_mode = c.mode;
    game.globals.start_of_stage = c.start_of_stage;
    game.camera.snapshot.valid = 1;
    game.camera.snapshot.volume = forward_view();
    ItemInstance& it = game.items.instances[0];
    // The bit is set below although the item is out of view, so a step that updates it must clear
    // it; a bit that survives shows that the step left it alone.
    record::write_vec3(it, item_field::kCentre, {0, 0, -50});  // behind the eye
    it.set_u16(item_field::kStatus, kInView);
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    EXPECT_EQ((game.items.instances[0].u16_at(item_field::kStatus) & kInView) != 0, c.keeps_bit)
        << std::hex << c.mode << " " << c.kind;
  }
}

// The item step keeps each item's collision centre for the next step; a
// change of any input between steps gives the centre a step without the
// kept centres gives, and a state equal to that step's.
TEST(DoItems, CollisionCentreFollowsEveryInputBetweenSteps) {
  struct Case {
    const char* what;
    Vec3 first_offset;  // the centre offset of the first step
    std::size_t field;  // then changed to `value`
    Vec3 value;
  };
  constexpr std::size_t kRow0 = item_field::kMatrix;
  constexpr std::size_t kRow2 = item_field::kMatrix + 32;
  constexpr std::size_t kPosition = item_field::kMatrix + 48;
  constexpr Vec3 kOffset{0.5F, 2.0F, 0.25F};
  // Each row changes one input. The last one goes through a float writer but stores the integer 1
  // in the mode word, which is why its bits are cast; the two words after it become 0.
  const Case cases[] = {
      {"position", kOffset, kPosition, {3.5F, -0.0F, 10.0F}},
      {"rotation", kOffset, kRow0, {0.0F, 0.0F, -1.0F}},
      {"last rotation row", kOffset, kRow2, {1.0F, 0.0F, 1.0F}},
      {"offset", kOffset, item_field::kCentreOffset, {1.0F, 1.0F, 1.0F}},
      // Only the signs of zeros change: the y centre goes from +0 to -0.
      {"offset's zero signs", {}, item_field::kCentreOffset, {-0.0F, -0.0F, -0.0F}},
      {"position only", kOffset, item_field::kCentreMode, {std::bit_cast<float>(1U), 0.0F, 0.0F}},
  };
  for (const Case& c : cases) {
    Game game = items_game(1);
    ItemInstance& it = game.items.instances[0];
    for (const std::size_t diagonal : {16U, 36U, 56U}) it.set_f32(diagonal, 1.0F);
    // The -0 in y serves the row about zero signs: -0 plus an offset of +0 gives +0, while -0 plus
    // -0 stays -0.
    record::write_vec3(it, kPosition, {0.0F, -0.0F, 10.0F});
    record::write_vec3(it, item_field::kCentreOffset, c.first_offset);
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    const Vec3 before = items::instance_vec3(game.items.instances[0], item_field::kCentre);

    record::write_vec3(game.items.instances[0], c.field, c.value);
    // Both games start from the same changed state, and only this one loses its kept centres. It
    // has to compute the centre anew, which makes it the reference for the other.
    Game uncached = game;
    uncached.items.centre_cache = {};
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    ASSERT_EQ(item_runtime::do_items(uncached), std::nullopt);
    const Vec3 after = items::instance_vec3(game.items.instances[0], item_field::kCentre);
    using Bits = std::array<std::uint32_t, 3>;
    // Compared as bits, because +0 and -0 are equal as floats and the row that changes only signs
    // would look unchanged. The check also proves that the changed input really matters.
    EXPECT_NE(std::bit_cast<Bits>(after), std::bit_cast<Bits>(before)) << c.what;
    EXPECT_EQ(game.items.instances[0], uncached.items.instances[0]) << c.what;
    EXPECT_TRUE(game == uncached) << c.what;
  }
}

TEST(DoItems, RotatorWithNegativeSpeedStopsForGood) {
  testkit::CollisionWorldBuilder b;
  const std::size_t node = b.node({.name = "SPIN", .flags = 0x1000});
  b.floor(node, -1, -1, 1, 1, 0.0F);
  Game game = items_game(1, item_kind::kRotator, 2);
  game.collision.world = b.world();
  const std::size_t nodes = game.collision.world.nodes->size();
  // Bit 0x1 starts set on every node, so that the check after the steps can see it cleared on the
  // turning one.
  game.items.object_words.assign(nodes, 0x1);
  game.items.node_flags.assign(nodes, 0);
  ItemInstance& it = game.items.instances[0];
  it.set_u16(item_field::kStatus, 0x0001);
  // The item names its node by index plus one.
  it.set_i32(240, static_cast<std::int32_t>(node + 1));
  it.set_f32(244, -0.5F);
  it.set_f32(248, 1.0F);

  std::vector<float> angles;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
    angles.push_back(game.items.instances[0].f32_at(252));
  }
  // The angle moves by -0.5 per step and stops once its size reaches the 1.0 stored at offset 248,
  // so the third step adds nothing.
  EXPECT_EQ(angles, (std::vector<float>{-0.5F, -1.0F, -1.0F}));
  EXPECT_NE(game.items.instances[0].u16_at(item_field::kStatus) & 0x1000, 0);
  EXPECT_EQ(game.items.instances[0].u8_at(item_field::kStateTarget), 2);
  EXPECT_EQ(game.items.object_words[node] & 0x1, 0U) << "turning clears the node's bit 0x1";
  // A stopped angle alone would not show that the node rests, so the orientations are kept and
  // compared after five more steps.
  const CollisionWorld stopped = game.collision.world;
  for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(item_runtime::do_items(game), std::nullopt);
  EXPECT_EQ(game.collision.world.node_orientations, stopped.node_orientations);
  EXPECT_EQ(game.items.instances[0].f32_at(252), -1.0F);
}

}  // namespace
}  // namespace zef::core
