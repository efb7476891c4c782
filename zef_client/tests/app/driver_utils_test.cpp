/*
 * Checks helpers used around the frame driver: cancelling predicted sounds, ageing timed notices,
 * the texts that trace effects and net statistics, and the answer to a memory card probe. The
 * functions are called directly, several of them over a table of cases; the test of the live
 * effects first builds a game with an effect state and fills its slots. Texts are compared in
 * full, so spelling, order and number format are all fixed here.
 */
#include "zef/client/app/driver_utils.hpp"
#include "zef/client/app/resources.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "zef/core/game/effects/effects.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::play {
namespace {

using core::GameEvent;
using core::event::Sound;

// The cases vary id, place and volume; the last two fields are the same throughout, so they never
// decide a match.
Sound sound(std::int32_t id, std::optional<core::Vec3> at = std::nullopt, std::int32_t volume = 9) {
  return Sound{id, at, volume, 1, 2};
}

// A predicted entry cancels one equal event and is used up by it, so two identical sounds with one
// entry leave one sound. Volume and place count for equality. A place with a NaN equals nothing,
// not even itself, so both the event and the entry stay.
TEST(DropPredictedSounds, EachPredictedEntryCancelsOneEvent) {
  const float nan = std::nanf("");
  const struct {
    const char* what;
    std::vector<GameEvent> events;
    std::vector<GameEvent> predicted;
    // kept is the number of events that come back, left the number of predicted entries that found
    // no event.
    std::size_t kept;
    std::size_t left;
  } cases[] = {
      {"two identical, one predicted", {sound(5), sound(5)}, {sound(5)}, 1, 0},
      {"other volume", {sound(5)}, {sound(5, std::nullopt, 8)}, 1, 1},
      {"positional equal", {sound(5, core::Vec3{1, 2, 3})}, {sound(5, core::Vec3{1, 2, 3})}, 0, 0},
      {"positional against plain", {sound(5, core::Vec3{1, 2, 3})}, {sound(5)}, 1, 1},
      {"not a number", {sound(5, core::Vec3{nan, 0, 0})}, {sound(5, core::Vec3{nan, 0, 0})}, 1, 1},
      {"other events kept", {core::event::MusicStop{}, sound(1)}, {sound(1), sound(2)}, 1, 1},
  };
  for (const auto& c : cases) {
    // The call takes matched entries out of this list, so it works on a copy of the case.
    auto predicted = c.predicted;
    EXPECT_EQ(drop_predicted_sounds(c.events, predicted).size(), c.kept) << c.what;
    EXPECT_EQ(predicted.size(), c.left) << c.what;
  }
  // The first of two equal events goes; the matched entry's place takes the
  // list's last entry.
  std::vector<GameEvent> predicted = {sound(1), sound(2), sound(3)};
  const std::vector<GameEvent> events = {core::event::MusicStop{}, sound(1, std::nullopt, 4),
                                         sound(1), sound(1)};
  EXPECT_EQ(
      drop_predicted_sounds(events, predicted),
      (std::vector<GameEvent>{core::event::MusicStop{}, sound(1, std::nullopt, 4), sound(1)}));
  // sound(1) was matched at place 0 and sound(3), the last entry, moved there, which gives 3, 2.
  // The sound with volume 4 had no equal, and the second sound(1) came through because its entry
  // was used up by then.
  EXPECT_EQ(predicted, (std::vector<GameEvent>{sound(3), sound(2)}));
}

TEST(AgeTimedNotices, RemovesExpiredAndKeepsOrder) {
  std::vector<TimedNotice> notices(4);
  // The step is 1/30 s, about 0.033: the notice with 0.02 left runs out, those with 1.0 and 0.5
  // stay. The one with a NaN is removed as well; if it were kept it would never run out.
  const float left[] = {1.0F, 0.02F, std::nanf(""), 0.5F};
  for (std::size_t i = 0; i < notices.size(); ++i) {
    notices[i].set_f32(kNoticeRemaining, left[i]);
    // Byte 0 carries the notice's first place, so that the survivors and their order can be told
    // afterwards.
    notices[i].set_u8(0, static_cast<std::uint8_t>(i));
  }
  age_timed_notices(notices, 1.0F / 30.0F);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].u8_at(0), 0);
  EXPECT_EQ(notices[1].u8_at(0), 3);
  EXPECT_EQ(notices[1].f32_at(kNoticeRemaining), 0.5F - 1.0F / 30.0F);
}

TEST(EffectTraceText, StructuredDebugForms) {
  using V = client::VisualClassData;
  // The text is the slot, a colon and three parts split by slashes: the class, an optional number
  // and the place. Without a side view all three are None; with one the place is printed even when
  // it is zero. Floats keep a decimal point, as in 1.0.
  const struct {
    std::optional<EffectSideView> side;
    const char* text;
  } cases[] = {
      {std::nullopt, "4:None/None/None"},
      {EffectSideView{V{V::Missile{2}}, 7u, {1.0F, 0.5F, -3.0F}},
       "4:Some(Missile { player: 2 })/Some(7)/Some([1.0, 0.5, -3.0])"},
      {EffectSideView{V{V::Header{9}}, std::nullopt, {}},
       "4:Some(Header(9))/None/Some([0.0, 0.0, 0.0])"},
      {EffectSideView{V{V::EnemyMissile{-1, 3}}, std::nullopt, {}},
       "4:Some(EnemyMissile { t: -1, kind: 3 })/None/Some([0.0, 0.0, 0.0])"},
      {EffectSideView{V{V::Familiar{1, true}}, std::nullopt, {}},
       "4:Some(Familiar { player: 1, phoenix: true })/None/Some([0.0, 0.0, 0.0])"},
      {EffectSideView{V{V::Tree{{1, 2, 3, -4, 5}}}, std::nullopt, {}},
       "4:Some(Tree(EffectHeader { source: 1, tree: 2, frames: 3, timing: -4, repeat: 5 }))/None/"
       "Some([0.0, 0.0, 0.0])"},
  };
  for (const auto& c : cases) EXPECT_EQ(effect_trace_text(4, c.side), c.text);
}

TEST(LiveEffectNames, TheLiveSlotsSourcesTreesAndPlaces) {
  core::Game game = testkit::make_game();
  core::EffectTables tables;
  tables.headers.resize(core::kEffectHeaders);
  game.effects = core::effects::new_effect_state(tables);
  EXPECT_TRUE(live_effect_names(game).empty());
  namespace src = core::effect_source;
  // The effects take slots 0, 1 and 2 in this order. Killing slot 2 must drop the line of Header 6
  // and leave the other two as they are.
  const core::EffectSourceRef sources[] = {
      src::Header{5}, src::Tree{.tree = 4, .frames = 3, .timing = 2, .repeat = 1}, src::Header{6}};
  for (const core::EffectSourceRef& s : sources) {
    ASSERT_TRUE(core::effects::alloc_effect(game, 1.0F, s, 0, 0, core::Vec3{1, 2, 3}, 0));
  }
  core::effects::kill_effect(game, 2, true);
  // A tree's number, 4 here, appears twice, inside the class and again as the middle part, where a
  // plain header has None.
  EXPECT_EQ(live_effect_names(game),
            (std::vector<std::string>{
                "0:Some(Header(5))/None/Some([1.0, 2.0, 3.0])",
                "1:Some(Tree(EffectHeader { source: 0, tree: 4, frames: 3, timing: 2, repeat: 1 }))"
                "/Some(4)/Some([1.0, 2.0, 3.0])"}));
}

TEST(MemoryCardProbeAnswer, OneFormattedCardInTheFirstSlot) {
  const auto first = memory_card_probe_answer(0, 0);
  EXPECT_EQ(first.status, 2);
  EXPECT_TRUE(first.has_data);
  // A sample of other places: the second slot of the first port, the second port and the last
  // pair. Status 0 goes with no data, as status 2 goes with data above.
  for (const auto& [port, slot] : {std::pair{0, 1}, {1, 0}, {3, 3}}) {
    EXPECT_EQ(memory_card_probe_answer(port, slot).status, 0);
    EXPECT_FALSE(memory_card_probe_answer(port, slot).has_data);
  }
}

TEST(NetStatsText, FieldsInTheirPrintedOrder) {
  NetStats stats;
  stats.seconds = 1.5;
  stats.play_stall_ms = 2.5e-5;
  stats.stall_ms = 1e16;
  stats.depth_max = 7;
  stats.slow_ticks = 2;
  EXPECT_EQ(debug_text(stats),
            "NetStats { seconds: 1.5, local_ticks: 0, play_seconds: 0.0, play_ticks: 0, "
            "play_stall_ms: 2.5e-5, applied: 0, stalls: 0, stall_ms: 1e16, predicted_steps: 0, "
            "rebuilds: 0, mispredicted: 0, digest_mismatches: 0, depth_sum: 0, depth_frames: 0, "
            "depth_max: 7, slow_ticks: 2 }");
}

}  // namespace
}  // namespace zef::play
