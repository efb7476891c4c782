/*
 * Tests client prediction: local inputs that are not yet confirmed are run on a spare copy of the
 * game, which is then shown in place of the confirmed one. advance_prediction first compares newly
 * applied steps with what was predicted, rebuilds the spare if they disagree, ticks it forward and
 * swaps it into view. The caller must swap it back before the next run, because each run expects
 * the confirmed state in the shown game. Most tests use a cheap tick whose seed depends on the
 * inputs, while the later ones call predicted_tick on a built game.
 */
#include "zef/client/app/net_predict.hpp"

#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "zef/client/app/resources.hpp"
#include "zef/client/app/state_digest.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::play {
namespace {

using core::GameEvent;

core::PadStatus pad(std::uint8_t marker) {
  core::PadStatus p;
  p.connected = 1;
  // One differing value is enough to make two records unequal, so the marker shows which input was
  // used.
  p.slots[0].value = marker;
  return p;
}

// A tick that folds the inputs into the seed (so the digest follows the
// inputs) and returns the events the test queued for the step.
struct FakeTick {
  std::map<std::uint32_t, std::vector<GameEvent>> events;  // by seed before the tick
  bool stop = false;
  std::uint32_t ticks = 0;

  PredictedTick operator()(core::Game& g, const NetStepInputs& in) {
    ticks += 1;
    PredictedTick out;
    // The lookup uses this object's running call count, which starts at 1 and is not reset by a
    // rebuild. Key 2 is the second call, whichever step it happens to run.
    if (auto at = events.find(ticks); at != events.end()) out.events = at->second;
    std::uint32_t mix = 0;
    for (const core::PadStatus& p : in) mix = mix * 31 + p.slots[0].value + p.connected;
    // Multiplying the old seed makes the order of steps matter, and the added 1 moves the seed
    // even when the inputs are all zero.
    g.rand_seed = g.rand_seed * 7 + mix + 1;
    out.stop = stop;
    return out;
  }
};

struct Rig {
  NetPrediction net;
  // The counters add up over all runs of one rig, so expected values after a second run include
  // the first.
  NetStats stats;
  core::Game shown;
  FakeTick tick;
  std::vector<GameEvent> played;
  std::vector<std::uint8_t> slots{0};

  // Local input for steps [from, to).
  void local(std::uint32_t from, std::uint32_t to, bool end = false) {
    for (std::uint32_t s = from; s < to; ++s) {
      // The marker is the step number plus 1, so step 0 also differs from a default record. Only
      // the last step of the range can carry the end mark.
      net.local_inputs[s] = LocalStepInput{.entries = {pad(static_cast<std::uint8_t>(s + 1))},
                                           .end = end && s + 1 == to};
    }
    // Taking the larger value keeps the count from falling when an earlier range is filled in
    // later.
    net.local_steps = std::max(net.local_steps, to);
  }
  bool run(bool steady = true) {
    const PredictSteps steps{
        .tick = [this](core::Game& g, const NetStepInputs& in) { return tick(g, in); },
        .play_sounds =
            [this](std::span<const GameEvent> s) {
              played.insert(played.end(), s.begin(), s.end());
            },
    };
    return advance_prediction(net, stats, shown, steady, slots, steps);
  }
  // What swap_in_net_state does at the next frame's start.
  void swap_back() { std::swap(shown, *net.spare); }
};

GameEvent sound(std::int32_t id) {
  // Only the id varies, so two sounds with the same id compare equal.
  return core::event::Sound{id, std::nullopt, 9, 1, 2};
}

TEST(NetPredictDigest, Fnv1aOfKnownTexts) {
  const std::string a = "a";
  // With no bytes to fold in, the digest stays at FNV-1a's starting value.
  EXPECT_EQ(fnv1a64({}), 0xCBF29CE484222325ULL);
  EXPECT_EQ(fnv1a64(std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size())),
            0xAF63DC4C8601EC8CULL);
}

// The last pair shows that a single zero byte counts: the xor with zero changes nothing, but the
// multiplication after it does.
TEST(NetPredictDigest, DigestsDifferOnlyForUnequalBytes) {
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    Bytes confirmed;
    Bytes predicted;
    bool differ;
  } cases[] = {
      {{}, {}, false},
      {{1, 2, 3}, {1, 2, 3}, false},
      {{1, 2, 3}, {1, 2, 4}, true},
      {{1, 2, 3}, {1, 2}, true},
      {{}, {0}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prediction_digests_differ(c.confirmed, c.predicted), c.differ)
        << c.confirmed.size() << " " << c.predicted.size();
    // The answer must also agree with comparing the two full digests.
    EXPECT_EQ(prediction_digests_differ(c.confirmed, c.predicted),
              fnv1a64(c.confirmed) != fnv1a64(c.predicted));
  }
}

TEST(NetPredict, PredictionHoldsOnEqualInputsWithoutExtras) {
  const Prediction predicted{.inputs = {pad(1)}, .state = {5}};
  // Equal inputs are not enough when a step carries extras, since the prediction was made without
  // them.
  const struct {
    const char* what;
    AppliedStep applied;
    bool holds;
  } cases[] = {
      // The frame driver writes the second flag byte as 0: it must not matter.
      {"equal, second flag 0", {.inputs = {pad(1)}, .step = 0, .extras = 0, .second = 0}, true},
      {"equal, second flag 1", {.inputs = {pad(1)}, .step = 0, .extras = 0, .second = 1}, true},
      {"other inputs", {.inputs = {pad(2)}, .step = 0, .extras = 0, .second = 0}, false},
      {"extras", {.inputs = {pad(1)}, .step = 0, .extras = 1, .second = 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(prediction_holds(c.applied, predicted), c.holds) << c.what;
}

TEST(NetPredict, SpareShownWhileAheadAndKeptWithoutNewInput) {
  Rig rig;
  rig.local(0, 2);
  // A true result means the predicted state is now in the shown game.
  ASSERT_TRUE(rig.run());
  const std::uint32_t predicted_seed = rig.shown.rand_seed;
  EXPECT_NE(predicted_seed, 0u);
  EXPECT_EQ(rig.net.spare->rand_seed, 0u);  // the confirmed state waits in the spare
  EXPECT_EQ(rig.stats.rebuilds, 1u);
  EXPECT_EQ(rig.stats.predicted_steps, 2u);
  // The sum gains one depth per predicted frame: a single frame, two steps ahead.
  EXPECT_EQ(rig.stats.depth_sum, 2u);
  EXPECT_EQ(rig.stats.depth_max, 2u);
  rig.swap_back();

  // No applied step and no new input: the same spare shows again.
  EXPECT_TRUE(rig.run());
  EXPECT_EQ(rig.shown.rand_seed, predicted_seed);
  EXPECT_EQ(rig.stats.rebuilds, 1u);
  EXPECT_EQ(rig.stats.predicted_steps, 2u);
  // The frame still counts towards the depth, although no step was run for it.
  EXPECT_EQ(rig.stats.depth_frames, 2u);
  EXPECT_EQ(rig.tick.ticks, 2u);
}

TEST(NetPredict, AtMostThreeStepsPerRun) {
  Rig rig;
  // Seven steps are waiting. The first run takes the spare to 3 and the second to 6, which leaves
  // one for a further run.
  rig.local(0, 7);
  rig.run();
  EXPECT_EQ(rig.net.spare_step, 3u);
  rig.swap_back();
  rig.run();
  EXPECT_EQ(rig.net.spare_step, 6u);
  EXPECT_EQ(rig.stats.depth_max, 6u);
}

TEST(NetPredict, NothingAheadShowsTheConfirmedState) {
  Rig rig;
  rig.shown.rand_seed = 77;
  EXPECT_FALSE(rig.run());
  // No swap took place, so there is nothing for the caller to swap back.
  EXPECT_EQ(rig.shown.rand_seed, 77u);
  EXPECT_EQ(rig.stats.depth_frames, 0u);
}

TEST(NetPredict, OwnSlotsTakeTheLocalEntriesOthersTheLastInputs) {
  Rig rig;
  rig.slots = {1, 3};
  rig.net.last_inputs.fill(pad(50));
  // The entries go to the owned slots in order: the first to slot 1 and the second to slot 3. The
  // other slots repeat their last known input, marked 50.
  rig.net.local_inputs[0] = LocalStepInput{.entries = {pad(1), pad(2), pad(3)}};
  rig.net.local_steps = 1;
  rig.run();
  const NetStepInputs& used = rig.net.predictions.at(0).inputs;
  EXPECT_EQ(used[0], pad(50));
  EXPECT_EQ(used[1], pad(1));
  EXPECT_EQ(used[2], pad(50));
  EXPECT_EQ(used[3], pad(2));  // the third entry has no slot
}

TEST(NetPredict, StopEndsPredictionUntilRebuild) {
  const struct {
    const char* what;
    bool tick_stops;
    bool end_mark;
  } cases[] = {{"tick stops", true, false}, {"end mark", false, true}};
  for (const auto& c : cases) {
    Rig rig;
    rig.tick.stop = c.tick_stops;
    rig.local(0, 1, c.end_mark);
    // Two more steps are ready, so only the stop can keep the spare at step 1.
    rig.local(1, 3);
    rig.run();
    EXPECT_EQ(rig.net.spare_step, 1u) << c.what;
    EXPECT_TRUE(rig.net.stop) << c.what;
    rig.swap_back();
    rig.run();
    // The stop outlasts the frame: a run without a rebuild does not clear it.
    EXPECT_EQ(rig.net.spare_step, 1u) << c.what;
  }
}

TEST(NetPredict, EventsThatEndPrediction) {
  const struct {
    GameEvent event;
    bool ends;
  } cases[] = {
      {core::event::HintMenu{}, true},           {core::event::ScrollMessage{}, true},
      {core::event::ScrollNamed{}, true},        {core::event::Help{}, false},
      {core::event::PlayerInactivated{}, false}, {sound(3), false},
  };
  // Each event is passed alone, so the result depends on that event only.
  for (const auto& c : cases) {
    EXPECT_EQ(ends_prediction(std::span(&c.event, 1)), c.ends) << c.event.index();
  }
}

TEST(NetPredict, EqualSoundsOfAStepPlayOncePerOccurrence) {
  Rig rig;
  // Key 1 is the first tick, which predicts step 0. Its Help event is not a sound and is not
  // played.
  rig.tick.events[1] = {sound(4), sound(4), core::event::Help{}};
  rig.local(0, 1);
  rig.run();
  EXPECT_EQ(rig.played.size(), 2u);
  rig.swap_back();

  // Step 0 is confirmed with other inputs: rebuilt and predicted again, now
  // with a third equal sound, which alone plays.
  rig.net.applied.push_back({.inputs = {pad(99)}, .step = 0});
  rig.tick.events[2] = {sound(4), sound(4), sound(4)};
  rig.run();
  EXPECT_EQ(rig.stats.mispredicted, 1u);
  EXPECT_EQ(rig.stats.rebuilds, 2u);
  // Two equal sounds are already on record for step 0, so of the three now produced only one is
  // new: 2 + 1 = 3.
  EXPECT_EQ(rig.played.size(), 3u);
  EXPECT_EQ(rig.net.played_sounds.at(0).size(), 3u);
}

TEST(NetPredict, PlayedSoundsForgottenNinetyStepsOn) {
  Rig rig;
  rig.net.played_sounds[9] = {sound(1)};
  rig.net.played_sounds[10] = {sound(1)};
  // The limit is 100 - 90 = 10: step 10 is still kept and step 9 is dropped.
  rig.net.confirmed_steps = 100;
  rig.run(false);
  EXPECT_FALSE(rig.net.played_sounds.contains(9));
  EXPECT_TRUE(rig.net.played_sounds.contains(10));
}

TEST(NetPredict, UnsteadyPlayDropsTheSpare) {
  Rig rig;
  rig.local(0, 2);
  rig.run();
  rig.swap_back();
  // A new value in the confirmed state shows that the unsteady run leaves the shown game alone.
  rig.shown.rand_seed = 5;
  EXPECT_FALSE(rig.run(false));
  EXPECT_FALSE(rig.net.spare.has_value());
  EXPECT_TRUE(rig.net.predictions.empty());
  EXPECT_EQ(rig.shown.rand_seed, 5u);
}

TEST(NetPredict, ConfirmedStateCheckedAgainstTheLastPrediction) {
  // Inputs always match here, so only the comparison of states can find a fault. The first run
  // accounts for one rebuild, and a mismatch adds the second.
  const struct {
    const char* what;
    std::uint32_t applied;       // steps the frame driver confirms in one frame
    std::uint32_t driver_ticks;  // of them, the ones it really applied to the state
    std::uint64_t mismatches;
    std::uint64_t rebuilds;
  } cases[] = {
      {"one step, same state", 1, 1, 0, 1},
      {"one step, other state", 1, 0, 1, 2},
      {"two steps, same state", 2, 2, 0, 1},
      // The state matches the first step's prediction, not the last one's.
      {"two steps, first step's state", 2, 1, 1, 2},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.local(0, 2);
    rig.run();
    rig.swap_back();
    // A separate tick plays the frame driver on the confirmed state, so the rig's own call count
    // is not disturbed.
    FakeTick driver;
    for (std::uint32_t s = 0; s < c.applied; ++s) {
      const NetStepInputs used = rig.net.predictions.at(s).inputs;
      // Fed the same inputs, the driver reaches the predicted seed only if it runs as many ticks
      // as there are applied steps. In the last case it runs one of two and is left with the first
      // step's state.
      if (s < c.driver_ticks) driver(rig.shown, used);
      rig.net.applied.push_back({.inputs = used, .step = s});
    }
    rig.net.confirmed_steps = c.applied;
    rig.run();
    EXPECT_EQ(rig.stats.mispredicted, 0u) << c.what;
    EXPECT_EQ(rig.stats.digest_mismatches, c.mismatches) << c.what;
    EXPECT_EQ(rig.stats.rebuilds, c.rebuilds) << c.what;
  }
}

TEST(NetPredict, AppliedStepWithoutPredictionRebuilds) {
  Rig rig;
  rig.net.applied.push_back({.inputs = {pad(1)}, .step = 0});
  // The step was confirmed with no prediction on record and no local input ahead, so the new spare
  // starts at step 1 and runs no tick.
  rig.net.confirmed_steps = 1;
  rig.run();
  EXPECT_EQ(rig.stats.rebuilds, 1u);
  EXPECT_EQ(rig.net.spare_step, 1u);
}

TEST(NetPredict, TwoRunsGiveEqualStates) {
  const auto once = [] {
    Rig rig;
    rig.tick.events[2] = {sound(8)};
    rig.local(0, 5);
    // Five steps take two runs, 3 and then 2; the third run finds nothing new and must not change
    // the result.
    for (int frame = 0; frame < 3; ++frame) {
      rig.run();
      rig.swap_back();
    }
    // After the last swap back the spare holds the predicted state, so that is the one compared,
    // along with the sounds played.
    return std::pair{collect_state_bytes(*rig.net.spare), rig.played};
  };
  EXPECT_EQ(once(), once());
}

TEST(NetPredict, TheSaversIdleCountRunsOnTheSpareAndItsStartSkipsTheTick) {
  for (const bool starts : {false, true}) {
    core::Game spare = testkit::GameBuilder().player(0, core::play_state::kInPlay).build();
    spare.player_state.controls = core::Controls{};
    spare.globals.vb_elapsed = 2;
    // The idle count grows by vb_elapsed, here 2. From 10 it reaches 12, and from 2 below the
    // limit it reaches the limit, which starts the saver.
    spare.saver.idle = starts ? core::saver::kSaverIdleCounts - 2 : 10;
    const std::uint32_t frames = spare.frame_count;
    const PredictedTick tick = predicted_tick(spare, NetStepInputs{}, {});
    EXPECT_EQ(spare.saver.active, starts ? 1 : 0) << starts;
    // An unchanged frame count shows that the game tick was skipped.
    EXPECT_EQ(spare.frame_count, frames + (starts ? 0 : 1)) << starts;
    if (starts) {
      EXPECT_TRUE(tick.stop);
    } else {
      EXPECT_EQ(spare.saver.idle, 12);
    }
  }
}

// In the tower hub the spare's pads go through the join check as the frame
// driver's do, once per tick: a player who joins there opens the player
// select, so the predicted tick is skipped and prediction stops.
TEST(NetPredict, TheTowerHubsJoinCheckRunsOnTheSpareBeforeTheTick) {
  // A join needs all of these at once: the tower world, a stage that has started, no help message
  // and Start pressed. Each of the other cases takes away one of them, and the tick then runs as
  // usual.
  const struct {
    const char* what;
    std::int32_t world;
    std::int32_t start_of_stage;
    std::int32_t help;
    bool start_on_port_1;
    bool ticks;
  } cases[] = {
      {"tower, Start on port 1: a join", kTowerWorld, 0, 0, true, false},
      {"tower, no Start", kTowerWorld, 0, 0, false, true},
      {"tower before the stage started", kTowerWorld, 1, 0, true, true},
      {"tower under a help message", kTowerWorld, 0, 30, true, true},
      {"another world, Start on port 1", 1, 0, 0, true, true},
  };
  for (const auto& c : cases) {
    core::Game spare = testkit::GameBuilder().player(0, core::play_state::kInPlay).build();
    spare.player_state.controls = core::Controls{};
    spare.globals.cur_world = c.world;
    spare.globals.start_of_stage = c.start_of_stage;
    spare.globals.help = c.help;
    NetStepInputs inputs{};
    // Ports 0 and 1 have controllers, while port 2 is left without one for the count checked at
    // the end.
    inputs[0].connected = 1;
    inputs[1].connected = 1;
    if (c.start_on_port_1) core::pad::press_button(inputs[1], core::pad::PadButton::kStart);
    const std::uint32_t frames = spare.frame_count;
    const PredictedTick tick = predicted_tick(spare, inputs, {});
    EXPECT_EQ(spare.frame_count, frames + (c.ticks ? 1 : 0)) << c.what;
    if (!c.ticks) {
      EXPECT_TRUE(tick.stop) << c.what;
      // The joining player has been given a port, so the skipped tick did come from a join.
      EXPECT_NE(spare.player_state.pads.player_port[1], -1) << c.what;
    }
    // Port 2 has no controller: each processing of the pads counts it.
    EXPECT_EQ(spare.player_state.pads.ports[2].disconnect_count, 1) << c.what;
  }
}

TEST(NetPredict, PlayIsSteadyOnlyWithoutSaverExitOrLostController) {
  const struct {
    const char* what;
    std::function<void(PlayState&)> change;
    bool steady;
  } cases[] = {
      {"in play", [](PlayState&) {}, true},
      {"the screen saver runs", [](PlayState& p) { p.game.saver.active = 1; }, false},
      {"a player lost its controller",
       [](PlayState& p) { p.game.player_state.pads.free_players = 0x2; }, false},
      {"a message box", [](PlayState& p) { p.message_box = ModalBox{}; }, false},
      {"another mode", [](PlayState& p) { p.game.globals.game_mode = 0x4012; }, false},
  };
  const LevelSession session;
  const FrontEnd front;
  for (const auto& c : cases) {
    PlayState play;
    // The starting state is steady, so each change alone decides its case.
    play.game = testkit::GameBuilder().mode(core::game_mode::kInPlay).build();
    c.change(play);
    EXPECT_EQ(steady_play(play, session, front, false), c.steady) << c.what;
  }
}

}  // namespace
}  // namespace zef::play
