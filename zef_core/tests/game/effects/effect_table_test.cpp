/*
 * Drives the effect slot table through its life: allocating and starting effects, killing them
 * with their child chains, writing record fields, and switching an effect to another header. The
 * tests build a game with one loaded header, number 5, start effects in it, often overwrite raw
 * record fields to set up a state, then call one operation and read back the result. A slot number
 * indexes two parallel arrays, the record with its times, damage and links and the node with its
 * source, position and look, so most checks read both at the same index. An end time of 0 in the
 * record together with kind 2 in the node means the slot is free.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/header_switch.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = effect_field;

// A tree source with an explicit duration needs no header, so slot tests that use it don't depend
// on what the header table holds.
const EffectSourceRef kPlain = effect_source::Tree{1};

// A game whose header 5 has `frames` x 30 ticks, repeat 4, draw-level word
// 0x1'0203 and alpha word `alpha`.
Game table_game(std::uint16_t frames = 0, std::int32_t alpha = 0) {
  // Empty tables go in first, so the header list has to be sized by hand before entry 5 is
  // written. The other entries stay empty, which is why the tests can use header 6 as a missing
  // one.
  Game game = testkit::make_game();
  game.effects = effects::new_effect_state({});
  game.effects.tables.headers.resize(kEffectHeaders);
  game.effects.tables.header_words.assign(kEffectHeaders, {0, 0});
  game.effects.tables.headers[5] =
      EffectHeader{.tree = 2, .frames = frames, .timing = 30, .repeat = 4};
  // The draw-level word has bit 16 set above its low half on purpose: nodes are expected to carry
  // 0x0203, so a copy that kept the upper half would show.
  game.effects.tables.header_words[5] = {0x1'0203, alpha};
  return game;
}

// Reports an allocation error as a non-fatal failure and returns -1, so the calling test goes on.
// With the default duration the effect ends one second after the current atime, which keeps it
// live until a test changes its end time.
std::int32_t start(Game& game, float duration = 1.0F, std::uint32_t flags = 0) {
  const std::expected<std::int32_t, std::string> s =
      effects::alloc_effect(game, duration, kPlain, 0, 0, std::nullopt, flags);
  EXPECT_TRUE(s.has_value());
  return s.value_or(-1);
}

// Makes every slot live, ending at `end(i)` with flags `flags(i)`.
template <class End, class Flags>
void fill(Game& game, End end, Flags flags) {
  // Marking every slot as used leaves no fresh slot to hand out, so the next allocation has to
  // replace one of the live effects.
  game.effects.used_slots = kEffectSlots;
  for (std::size_t i = 0; i < kEffectSlots; ++i) {
    game.effects.records[i].set_f32(ef::kEndTime, end(i));
    game.effects.records[i].set_u32(ef::kFlags, flags(i));
  }
}

// Zeroing the end time of slot 1 frees it without touching the high-water count. The next start
// takes 1 again and used_slots stays 3; with no ended slot left, the one after that extends the
// table to slot 3.
TEST(EffectSlots, FreshTableTakesSlotsInOrderAndReusesEndedOnes) {
  Game game = table_game();
  EXPECT_EQ(start(game), 0);
  EXPECT_EQ(start(game), 1);
  EXPECT_EQ(start(game), 2);
  EXPECT_EQ(game.effects.used_slots, 3U);
  game.effects.records[1].set_f32(ef::kEndTime, 0.0F);
  EXPECT_EQ(start(game), 1);
  EXPECT_EQ(game.effects.used_slots, 3U);
  EXPECT_EQ(start(game), 3);
}

// Replacement picks the smallest end time among the slots that may be taken, and the lowest index
// on a tie. The count of used slots must not grow past the table size.
TEST(EffectSlots, FullTableReplacesTheLiveEffectThatEndsFirst) {
  struct Case {
    const char* what;
    float (*end)(std::size_t);
    std::uint32_t (*flags)(std::size_t);
    std::int32_t want;
  };
  // In the first case slots 0 to 31 end soonest, at 1.0, but bit 19 protects them; 40 and 41 tie
  // at 4.0 ahead of the rest at 5.0, so 40 is taken. With bit 31 on every slot the allocation
  // still succeeds and gives slot 0. In the last case slots 0 to 9 end at 9.0 and the rest at 3.0,
  // so 10 is the first of the earliest.
  const Case cases[] = {
      {"bit 19 slots are skipped",
       [](std::size_t i) { return i < 32 ? 1.0F : (i == 40 || i == 41 ? 4.0F : 5.0F); },
       [](std::size_t i) { return i < 32 ? 0x8'0000U : 0U; }, 40},
      {"all bit 31: slot 0", [](std::size_t) { return 2.0F; },
       [](std::size_t) { return 0x8000'0000U; }, 0},
      {"equal end times: the lower slot", [](std::size_t i) { return i < 10 ? 9.0F : 3.0F; },
       [](std::size_t) { return 0U; }, 10},
  };
  for (const Case& c : cases) {
    Game game = table_game();
    fill(game, c.end, c.flags);
    EXPECT_EQ(start(game), c.want) << c.what;
    EXPECT_EQ(game.effects.used_slots, kEffectSlots) << c.what;
  }
}

TEST(EffectSlots, EndTimesAndRestartMarks) {
  // The factor is a little under 1/900, so 30 frames of 30 ticks come to almost one second. It is
  // spelled as bits because the expected values below are compared exactly, and a rounded decimal
  // could differ in the last place.
  constexpr float kFactor = std::bit_cast<float>(0x3A91'A2AAU);
  struct Case {
    const char* what;
    float atime, duration;
    std::int16_t frames;
    std::uint32_t flags;
    float end, length;
    std::int16_t mark;
  };
  // 30 frames x 30 ticks x the factor, and 20 x 30 x the factor, truncated.
  const float header_length = std::bit_cast<float>(0x3F7F'FFEEU);
  // 900 times the factor lies between the floats 0x3F7F'FFEE and 0x3F7F'FFEF, nearer to the upper
  // one, so the first value shows truncation where rounding to nearest would end in EF. Likewise
  // 1.0F would not compare equal. 600 times the factor is about 0.666666.
  const float twenty = std::bit_cast<float>(0x3F2A'AA9FU);
  // With no duration given, the length comes from the frames and ticks passed in, and the end is
  // atime plus that length. The mark is 4, the header's repeat, for 20 frames, but 1 when the
  // frames were defaulted and 0 when bit 29 is set. A positive duration overrides the frames: 10.0
  // + 3.0 ends at 13.0, with mark 1 although 20 frames were passed.
  const Case cases[] = {
      {"frames 0 count as 30", 0.0F, 0.0F, 0, 0, header_length, header_length, 1},
      {"frames 20 take the repeat", 0.0F, 0.0F, 20, 0, twenty, twenty, 4},
      {"bit 29 marks 0", 0.0F, 0.0F, 20, 0x2000'0000, twenty, twenty, 0},
      {"a duration wins", 10.0F, 3.0F, 20, 0, 13.0F, 3.0F, 1},
  };
  EXPECT_EQ(effects::kHeaderDuration, kFactor);
  for (const Case& c : cases) {
    Game game = table_game();
    game.globals.atime = c.atime;
    // Calls the allocator directly with a header source, so what it writes can be told apart from
    // what the starters add on top, such as the header number checked last in this loop.
    const std::expected<std::int32_t, std::string> s = effects::alloc_effect(
        game, c.duration, effect_source::Header{5}, c.frames, 30, Vec3{1.0F, 2.0F, 3.0F}, c.flags);
    ASSERT_TRUE(s.has_value()) << c.what;
    const EffectSlot& r = game.effects.records[0];
    EXPECT_EQ(r.f32_at(ef::kEndTime), c.end) << c.what;
    EXPECT_EQ(r.f32_at(ef::kDuration), c.length) << c.what;
    EXPECT_EQ(r.i16_at(ef::kRestartMark), c.mark) << c.what;
    EXPECT_EQ(r.u32_at(ef::kFlags), c.flags) << c.what;
    EXPECT_EQ(r.i32_at(ef::kActive), 1) << c.what;
    EXPECT_EQ(r.i32_at(ef::kHeader), 0) << c.what;  // the starters write it
  }
}

// Follows one start from header words to node: the low half of the first word becomes the draw
// level and a non-zero second word becomes the alpha with its present mark. Fields that the start
// does not own must survive it.
TEST(EffectSlots, StartFillsTheNodeFromTheHeaderWords) {
  Game game = table_game(0, 77);
  game.globals.atime = 2.0F;
  // Filled beforehand with a value no start would produce, so the check further down can tell a
  // kept offset from one reset to zero.
  game.effects.nodes[0].local_offset = {9.0F, 9.0F, 9.0F};
  const std::expected<std::int32_t, std::string> s =
      effects::start_effect(game, 0.0F, 5, Vec3{1.0F, 2.0F, 3.0F}, 0);
  ASSERT_EQ(s, 0);
  const EffectNode& n = game.effects.nodes[0];
  EXPECT_EQ(n.kind, 0U);
  EXPECT_EQ(n.draw_level, 0x0203);
  EXPECT_EQ(n.alpha_present, 1U);
  EXPECT_EQ(n.alpha, 77);
  EXPECT_EQ(n.source, EffectSourceRef(effect_source::Header{5}));
  EXPECT_EQ(n.world_position, (Vec3{1.0F, 2.0F, 3.0F}));
  EXPECT_EQ(n.scale, 1.0F);
  EXPECT_EQ(n.start_time, 2.0F);
  EXPECT_EQ(n.local_offset, (Vec3{9.0F, 9.0F, 9.0F}));  // kept
  EXPECT_EQ(game.effects.records[0].i32_at(ef::kHeader), 5);
  // A missing header starts nothing.
  EXPECT_EQ(effects::start_effect(game, 0.0F, 6, std::nullopt, 0), -1);
  // Header 6 has an empty entry and 400 is a number for which nothing was loaded. Both give -1
  // here, while the starters that return an optional give an empty one, and none of them is an
  // error in the expected.
  EXPECT_EQ(effects::start_effect(game, 0.0F, 400, std::nullopt, 0), -1);
  EXPECT_EQ(effects::start_effect_at(game, 6, Vec3{}), std::nullopt);
  // The failed starts must not have consumed a slot, so the count is still the one from the first
  // effect, and the moving effect below gets slot 1.
  EXPECT_EQ(game.effects.used_slots, 1U);
  const auto moving =
      effects::start_effect_moving(game, 0.0F, 5, Vec3{}, Vec3{4.0F, 5.0F, 6.0F}, 0, 33);
  // Two layers are checked in turn: the expected says that no error occurred, the optional inside
  // it says that an effect was really started.
  ASSERT_TRUE(moving.has_value());
  ASSERT_EQ(*moving, std::optional<std::int32_t>(1));
  // Field positions are byte offsets, so a vector's components sit 4 bytes apart and +8 reads z,
  // here 6.0.
  EXPECT_EQ(game.effects.records[1].f32_at(ef::kVelocity + 8), 6.0F);
  EXPECT_EQ(game.effects.records[1].i32_at(ef::kHitSound), 33);
  EXPECT_EQ(effects::start_effect_moving(game, 0.0F, 6, Vec3{}, Vec3{}, 0, 0), std::nullopt);
}

TEST(EffectSlots, NonFiniteTimeIsAnErrorAndLeavesTheSlotFree) {
  Game game = table_game();
  // Occupies slot 0, so the failing call below would have taken slot 1; that is the slot inspected
  // afterwards.
  start(game);
  // An infinite clock makes the end time infinite as well. The error has to come before anything
  // in the slot is marked live, or a slot that never ends would be left behind.
  game.globals.atime = std::numeric_limits<float>::infinity();
  const std::expected<std::int32_t, std::string> bad =
      effects::alloc_effect(game, 1.0F, kPlain, 0, 0, std::nullopt, 0);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(game.effects.records[1].f32_at(ef::kEndTime), 0.0F);
  EXPECT_EQ(game.effects.nodes[1].kind, 2U);
}

// Clearing writes the current serial into the record and then advances it. The counter starts at
// 256 and returns to 256 after 0x7EFF instead of going on to 0x7F00, so a stamp always fits the
// signed 16-bit field.
TEST(EffectKill, ClearingStampsTheSerialWhichWrapsTo256) {
  Game game = table_game();
  EXPECT_EQ(game.effects.serial, 256U);
  start(game);
  game.effects.serial = 0x7EFF;
  // Set away from its default so that the -1.0 expected below proves a reset and not just an
  // untouched field. A cleared record is not all zeros: scale and radius go back to 1 and the
  // child link to -1, since 0 would name a real slot.
  game.effects.records[0].set_f32(ef::kConeLimit, 5.0F);
  effects::kill_effect(game, 0, true);
  const EffectSlot& r = game.effects.records[0];
  EXPECT_EQ(r.i16_at(ef::kSerial), 0x7EFF);
  EXPECT_EQ(game.effects.serial, 256U);
  EXPECT_EQ(r.f32_at(ef::kConeLimit), -1.0F);
  EXPECT_EQ(r.f32_at(ef::kChainScale), 1.0F);
  EXPECT_EQ(r.f32_at(ef::kBaseRadius), 1.0F);
  EXPECT_EQ(r.i16_at(ef::kChild), -1);
  EXPECT_EQ(r.f32_at(ef::kEndTime), 0.0F);
  EXPECT_EQ(game.effects.nodes[0].kind, 2U);
}

// An effect is held while its hold time lies ahead of the clock. At 11.5 a hold until 12.0 keeps
// it, a hold until 11.0 has run out, and a forced stop ignores the hold.
TEST(EffectKill, AnUnforcedStopKeepsAHeldEffect) {
  struct Case {
    bool forced;
    float hold;
    bool kept;
  };
  const Case cases[] = {{false, 12.0F, true}, {true, 12.0F, false}, {false, 11.0F, false}};
  for (const Case& c : cases) {
    Game game = table_game();
    game.globals.atime = 11.5F;
    start(game);
    game.effects.records[0].set_f32(ef::kHoldUntil, c.hold);
    effects::kill_effect(game, 0, c.forced);
    EXPECT_EQ(game.effects.records[0].f32_at(ef::kEndTime) > 0.0F, c.kept) << c.hold;
  }
}

TEST(EffectKill, ChildChainsStopDeepestFirstAndCyclesEnd) {
  Game game = table_game();
  for (int i = 0; i < 10; ++i) start(game);
  // 0 -> 7 -> 3: the chain; 7 is cleared before 0, 3 before 7.
  game.effects.records[0].set_i16(ef::kChild, 7);
  game.effects.records[7].set_i16(ef::kChild, 3);
  // Taken before the kill, because each cleared slot advances the serial by one. The stamps
  // therefore record the clearing order: slot 3 gets this value, 7 the next and 0 the one after.
  const auto serial = static_cast<std::int16_t>(game.effects.serial);
  effects::kill_effect(game, 0, false);
  for (const std::size_t i : {0U, 3U, 7U}) {
    EXPECT_EQ(game.effects.records[i].f32_at(ef::kEndTime), 0.0F) << i;
  }
  EXPECT_EQ(game.effects.records[3].i16_at(ef::kSerial), serial);
  EXPECT_EQ(game.effects.records[7].i16_at(ef::kSerial), serial + 1);
  EXPECT_EQ(game.effects.records[0].i16_at(ef::kSerial), serial + 2);
  // Slot 5 is live but not linked from the chain, so it must be left running.
  EXPECT_GT(game.effects.records[5].f32_at(ef::kEndTime), 0.0F);

  // Stale links 4 -> 5 -> 4 close a cycle: both cleared, once each.
  game.effects.records[4].set_i16(ef::kChild, 5);
  game.effects.records[5].set_i16(ef::kChild, 4);
  effects::kill_effect(game, 4, true);
  EXPECT_EQ(game.effects.records[4].f32_at(ef::kEndTime), 0.0F);
  EXPECT_EQ(game.effects.records[5].f32_at(ef::kEndTime), 0.0F);
  // The first chain used three serials and the cycle two, which makes 5. Clearing a slot of the
  // cycle twice would push the count to 6.
  EXPECT_EQ(game.effects.serial, static_cast<std::uint32_t>(serial + 5));
  // A slot above 63 is ignored.
  effects::kill_effect(game, 64, true);
  EXPECT_EQ(game.effects.serial, static_cast<std::uint32_t>(serial + 5));
}

// The call for help shows as a new event when a shot is cleared without hits. The cases vary one
// condition at a time: header 34 does not count as such a shot, owner 0 is no player, and a shot
// with one hit did not miss.
TEST(EffectKill, AMissedPlayerShotAsksForHelp) {
  struct Case {
    std::int32_t header;
    std::uint16_t owner;
    std::int16_t hits;
    bool help;
  };
  const Case cases[] = {
      {35, 2, 0, true}, {38, 4, 0, true}, {34, 2, 0, false}, {36, 0, 0, false}, {36, 1, 1, false}};
  for (const Case& c : cases) {
    Game game = table_game();
    start(game);
    game.effects.records[0].set_i32(ef::kHeader, c.header);
    game.effects.records[0].set_u16(ef::kOwner, c.owner);
    game.effects.records[0].set_i16(ef::kHits, c.hits);
    // Counted after the start, so that events queued by starting the effect cannot pass for the
    // call for help.
    const std::size_t before = game.events.size();
    effects::kill_effect(game, 0, true);
    EXPECT_EQ(game.events.size() > before, c.help) << c.header << " " << c.owner;
  }
}

TEST(EffectSetters, WriteTheRecordFields) {
  Game game = table_game();
  // These forms take the record span and an index and work on a slot that was never started, so
  // they neither check for a live effect nor need one.
  std::span<EffectSlot> r = game.effects.records;
  struct Case {
    std::uint32_t flags, stored;
  };
  // Bits 2 and 3 are dropped when they come with other bits: 5 is 4 + 1 and stores 1, 7 stores 3,
  // and 12 is 8 + 4 and stores 0. A plain 4 is kept, and 0x1'0013, which has neither bit, passes
  // through unchanged.
  for (const Case& c : std::vector<Case>{{5, 1}, {7, 3}, {12, 0}, {4, 4}, {0x1'0013, 0x1'0013}}) {
    effects::set_effect_params(r, 2, 10.0F, 3.0F, 0.5F, c.flags, 3);
    EXPECT_EQ(r[2].u32_at(ef::kDamageFlags), c.stored) << c.flags;
  }
  EXPECT_EQ(r[2].f32_at(ef::kDamage), 10.0F);
  EXPECT_EQ(r[2].f32_at(ef::kBlastRadius), 3.0F);
  EXPECT_EQ(r[2].f32_at(ef::kBlastDelay), 0.5F);
  EXPECT_EQ(r[2].u16_at(ef::kOwner), 3);
  effects::set_effect_sequence(r, 2, 1.5F, 7, 8);
  // Setting a sequence also raises flag 0x4000 in the record. The two sequence numbers are
  // neighbouring 16-bit values, so the second one is read at +2.
  EXPECT_EQ(r[2].u32_at(ef::kFlags), 0x4000U);
  EXPECT_EQ(r[2].i16_at(ef::kSequence + 2), 8);
  effects::set_effect_light(r, 2, 4.0F, {0.1F, 0.2F, 0.3F});
  // The light colour takes the first 12 bytes of the record, so offset 8 is its blue part.
  EXPECT_EQ(r[2].f32_at(8), 0.3F);
  EXPECT_EQ(r[2].f32_at(ef::kLightRadius), 4.0F);
  effects::set_effect_chain(r, 2, 9, 10, 11);
  EXPECT_EQ(r[2].i16_at(ef::kFollowUp), 9);
  EXPECT_EQ(r[2].i32_at(ef::kDeathSound), 11);
}

TEST(EffectSetters, ThePlayersFormsBySignedSlot) {
  Game game = table_game();
  start(game);
  effects::set_effect_params(game, std::int32_t{0}, {100.0F, 35.0F, 0.1F}, 32, 3);
  const EffectSlot& r = game.effects.records[0];
  EXPECT_EQ(r.f32_at(ef::kDamage), 100.0F);
  EXPECT_EQ(r.f32_at(ef::kBlastRadius), 35.0F);
  EXPECT_EQ(r.f32_at(ef::kBlastDelay), 0.1F);
  EXPECT_EQ(r.u32_at(ef::kDamageFlags), 32U);
  EXPECT_EQ(r.u16_at(ef::kOwner), 3);
  effects::set_effect_sequence(game, std::int32_t{0}, 2.0F, std::uint16_t{3}, std::uint16_t{90});
  EXPECT_EQ(r.i16_at(ef::kSequence), 3);
  effects::tint_side_entry(game, 0, 0xFF0000);
  effects::mark_side_entry(game, 0, 1, 0x1FF);
  EXPECT_EQ(game.effects.nodes[0].tint, 0xFF0000U);
  EXPECT_EQ(game.effects.nodes[0].option, 0x1FFU);
  // Attaching changes the node kind from 0 to 1, which marks it as homing, and stores the critter
  // and its node number for it.
  effects::attach_side_entry(game, 0, 3, 7);  // homes on node 7 of critter 3
  EXPECT_EQ(game.effects.nodes[0].kind, 1U);
  EXPECT_EQ(game.effects.nodes[0].homing_critter, 3U);
  EXPECT_EQ(game.effects.nodes[0].homing_node, 7U);
  // The starters return -1 when nothing was started, so a caller can pass that result straight on;
  // the live effect in slot 0 must be unaffected.
  effects::kill_effect(game, std::int32_t{-1}, true);  // no slot: nothing
  EXPECT_GT(r.f32_at(ef::kEndTime), 0.0F);
  effects::kill_effect(game, std::int32_t{0}, true);
  EXPECT_EQ(r.f32_at(ef::kEndTime), 0.0F);
}

TEST(EffectHeaders, DurationOfAHeader) {
  const Game game = table_game(20);
  EXPECT_EQ(effects::header_duration(game.effects.tables, 5), std::bit_cast<float>(0x3F2A'AA9FU));
  // An empty entry, a negative number and one too large all have to end in the same error text
  // instead of an index into the header list.
  for (const std::int32_t h : {6, -1, 400}) {
    const std::expected<float, std::string> d = effects::header_duration(game.effects.tables, h);
    ASSERT_FALSE(d.has_value()) << h;
    EXPECT_EQ(d.error(), "effect header " + std::to_string(h) + " not loaded");
  }
}

// A switch to a header that is not loaded must change nothing, not even the child. A successful
// one first stops the child and unlinks it, then points the node at the new header, restarts its
// clock at atime and takes draw level and alpha from the header words.
TEST(EffectHeaders, SwitchingStopsTheChildAndRepointsTheNode) {
  Game game = table_game(0, 9);
  start(game);
  start(game);
  game.effects.records[0].set_i16(ef::kChild, 1);
  game.globals.atime = 4.0F;
  effects::switch_effect_header(game, 0, 6);  // absent: nothing
  EXPECT_GT(game.effects.records[1].f32_at(ef::kEndTime), 0.0F);
  effects::switch_effect_header(game, 0, 5);
  EXPECT_EQ(game.effects.records[1].f32_at(ef::kEndTime), 0.0F);
  EXPECT_EQ(game.effects.records[0].i16_at(ef::kChild), -1);
  const EffectNode& n = game.effects.nodes[0];
  EXPECT_EQ(n.source, EffectSourceRef(effect_source::Header{5}));
  EXPECT_EQ(n.start_time, 4.0F);
  EXPECT_EQ(n.draw_level, 0x0203);
  EXPECT_EQ(n.alpha, 9);
  // A free node keeps its source.
  effects::switch_effect_header(game, 1, 5);
  // Slot 1 was the child stopped by the switch above, so its node is free by now. It still shows
  // the source it was allocated with, which also means that clearing a slot leaves the source in
  // place.
  EXPECT_EQ(game.effects.nodes[1].source, kPlain);
}

TEST(EffectKill, OwnedEffectsOfAnEnemyStop) {
  Game game = table_game();
  for (int i = 0; i < 3; ++i) start(game);
  // Slot 0 belongs to enemy 3 and slot 1 to enemy 4. Slot 2 carries the number 3 as well but has
  // parent kind 0, so matching on the number without the kind would wrongly stop it.
  for (std::size_t i = 0; i < 3; ++i) {
    game.effects.nodes[i].parent_kind = i == 2 ? 0 : 1;
    game.effects.nodes[i].parent_enemy = i == 1 ? 4 : 3;
  }
  effects::kill_owned_effects(game, 3);
  EXPECT_EQ(game.effects.records[0].f32_at(ef::kEndTime), 0.0F);
  EXPECT_GT(game.effects.records[1].f32_at(ef::kEndTime), 0.0F);  // another enemy's
  EXPECT_GT(game.effects.records[2].f32_at(ef::kEndTime), 0.0F);  // a player's
}

}  // namespace
}  // namespace zef::core
