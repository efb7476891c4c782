/*
 * Checks how frame time is turned into network inputs sent at a steady rate. Each frame adds its
 * seconds to an accumulator, and each full send period taken from it sends one input with the
 * owned pads, pending action bytes and scripted buttons. The same input is kept for prediction and
 * counted in the statistics. Sending stops when the local steps run 30 ahead of the confirmed
 * ones, and the clock is passed in, so stall times are exact.
 */
#include "zef/client/app/net_input.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "zef/client/app/resources.hpp"

namespace zef::play {
namespace {

namespace net = client::net;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A fixed time stands in for the real clock, so durations in the statistics can be compared
// exactly.
const Clock::time_point kStart{std::chrono::seconds(100)};

// A network resource with a running game of `machine` of `count`.
NetPlay running(std::uint64_t machine = 0, std::uint64_t count = 1) {
  NetPlay net;
  net.game.emplace();
  net.game->machine_index = machine;
  net.game->machine_count = count;
  net.game->started_at = kStart;
  return net;
}

// Pacing with a recording sender; each owned record is marked by its slot
// position in its levels byte.
struct Pacer {
  NetPlay net = running();
  std::vector<net::LocalInput> sent;

  std::uint32_t frame(float seconds, std::optional<float> rtt = std::nullopt,
                      Clock::time_point now = kStart, bool in_play = true) {
    // The defaults describe a frame in play with no measured round trip, at the very moment the
    // game started.
    const NetInputFrame f{.seconds = seconds, .in_play = in_play, .rtt_ms = rtt, .now = now};
    return pace_net_input(
        net, f,
        [](std::size_t k) {
          core::PadStatus pad;
          pad.connected = 1;
          // The position counts the owned records, not the game's slots, and the added 1 keeps the
          // first mark apart from an untouched record.
          pad.levels_valid = static_cast<std::uint8_t>(k + 1);
          return pad;
        },
        [this](net::LocalInput input) { sent.push_back(std::move(input)); });
  }
};

TEST(NetInputPacing, TheRoundTripChoosesThePeriod) {
  // Frames of 35 ms: one period of 1/30 s fits, one of 1/27 s does not.
  const struct {
    const char* what;
    std::optional<float> rtt;
    std::uint32_t first_frame;
    std::uint32_t after_two;
    std::uint64_t slow;
  } cases[] = {
      {"no round trip yet", std::nullopt, 1, 2, 0},
      {"exactly 50 ms", 50.0F, 1, 2, 0},
      {"50.1 ms", 50.1F, 0, 1, 1},
  };
  for (const auto& c : cases) {
    Pacer p;
    EXPECT_EQ(p.frame(0.035F, c.rtt), c.first_frame) << c.what;
    p.frame(0.035F, c.rtt);
    EXPECT_EQ(p.sent.size(), c.after_two) << c.what;
    EXPECT_EQ(p.net.game->stats.slow_ticks, c.slow) << c.what;
  }
}

TEST(NetInputPacing, ALongFrameSendsAtMostThreeAndDropsTheRestBeyondAQuarterSecond) {
  // The accumulator is cut to 0.25 s before anything is sent. One second therefore sends three
  // inputs, worth 0.1 s, and keeps 0.15 s, just as a quarter second does. Negative time counts as
  // zero.
  const struct {
    const char* what;
    float seconds;
    std::uint32_t sent;
    float carry;
  } cases[] = {
      {"one second", 1.0F, 3, 0.25F - 3 * kNetSendPeriod},
      {"a quarter second", 0.25F, 3, 0.25F - 3 * kNetSendPeriod},
      {"two periods", 2 * kNetSendPeriod + 0.001F, 2, 0.001F},
      {"under a period", 0.03F, 0, 0.03F},
      {"negative", -1.0F, 0, 0.0F},
  };
  for (const auto& c : cases) {
    Pacer p;
    EXPECT_EQ(p.frame(c.seconds), c.sent) << c.what;
    EXPECT_NEAR(p.net.game->send_carry, c.carry, 1e-5) << c.what;
    ASSERT_EQ(p.sent.size(), c.sent) << c.what;
    // Steps are numbered from 0 without gaps, and both the next step to send and the predicted
    // step count follow the number sent.
    for (std::uint32_t i = 0; i < c.sent; ++i) EXPECT_EQ(p.sent[i].step, i) << c.what;
    EXPECT_EQ(p.net.game->next_send_step, c.sent) << c.what;
    EXPECT_EQ(p.net.game->predict.local_steps, c.sent) << c.what;
  }
}

TEST(NetInputPacing, ThirtyUnconfirmedStepsStallOnceUntilConfirmationsArrive) {
  Pacer p;
  // With nothing confirmed, the next step number is also the distance ahead.
  p.net.game->next_send_step = 29;  // 29 ahead still sends
  EXPECT_EQ(p.frame(kNetSendPeriod), 1u);
  EXPECT_EQ(p.net.game->next_send_step, 30u);

  // 30 ahead: nothing goes out, the accumulator empties, one stall.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p.frame(0.1F, std::nullopt, kStart + milliseconds(10 * i)), 0u) << i;
    // Time spent waiting is thrown away, so the inputs do not come out in a burst once the stall
    // ends.
    EXPECT_EQ(p.net.game->send_carry, 0.0F) << i;
  }
  EXPECT_EQ(p.net.game->stats.stalls, 1u);
  // The wait is dated from its first frame; the later blocked frames neither move it nor count as
  // new stalls.
  EXPECT_EQ(p.net.waiting_since, kStart);
  EXPECT_EQ(p.net.game->stats.stall_ms, 0.0);

  // A confirmation: the stall time is added once and sending resumes.
  p.net.game->predict.confirmed_steps = 5;
  EXPECT_EQ(p.frame(kNetSendPeriod, std::nullopt, kStart + milliseconds(250)), 1u);
  EXPECT_FALSE(p.net.waiting_since);
  // Measured from the first blocked frame to the one that sends again. Counting from the last
  // blocked frame, at 20 ms, would give 230.
  EXPECT_DOUBLE_EQ(p.net.game->stats.stall_ms, 250.0);
  EXPECT_DOUBLE_EQ(p.net.game->stats.play_stall_ms, 250.0);
  p.frame(kNetSendPeriod, std::nullopt, kStart + milliseconds(400));
  EXPECT_DOUBLE_EQ(p.net.game->stats.stall_ms, 250.0);
  EXPECT_EQ(p.net.game->stats.stalls, 1u);
}

TEST(NetInputPacing, StatisticsCountTheGameOnlyInPlay) {
  for (const bool in_play : {false, true}) {
    Pacer p;
    p.frame(0.05F, std::nullopt, kStart + milliseconds(1500), in_play);
    const NetStats& s = p.net.game->stats;
    EXPECT_EQ(s.local_ticks, 1u) << in_play;
    EXPECT_EQ(s.play_ticks, in_play ? 1u : 0u) << in_play;
    // The whole frame time is counted, although only one period of it went into the single input.
    EXPECT_DOUBLE_EQ(s.play_seconds, in_play ? static_cast<double>(0.05F) : 0.0) << in_play;
    EXPECT_DOUBLE_EQ(s.seconds, 1.5) << in_play;  // the last send, since the start
  }
}

TEST(NetInputPacing, TheInputCarriesTheOwnedSlotsThePendingActionsAndTheScript) {
  Pacer p;
  p.net = running(1, 2);  // slots 1 and 3
  p.net.pending_actions = {7, 9};
  // Numbers from 256 to 511 become action bytes with 256 taken off: 300 gives 44 and 511 gives
  // 255. The 22, 255 and 512 add no action byte, and 3 is pressed on a pad.
  p.net.game->script = std::vector<ScriptEntry>{
      {.first_step = 0, .last_step = 0, .buttons = {3, 300, 22, 255, 512, 511}},
      {.first_step = 1, .last_step = 5, .buttons = {13}},
  };
  p.frame(2 * kNetSendPeriod + 0.001F);
  ASSERT_EQ(p.sent.size(), 2u);

  const net::LocalInput& first = p.sent[0];
  ASSERT_EQ(first.pads.size(), 2u);
  EXPECT_EQ(first.pads[0].levels_valid, 1);
  EXPECT_EQ(first.pads[1].levels_valid, 2);
  EXPECT_NE(first.pads[0].slots[3].flags, 0);  // button 3 pressed in the first record
  // Scripted buttons go to the first owned record only.
  EXPECT_EQ(first.pads[1].slots[3].flags, 0);
  // Pending actions come first, then the scripted ones in the script's order.
  EXPECT_EQ(first.actions, (net::Bytes{7, 9, 44, 255}));

  const net::LocalInput& second = p.sent[1];
  EXPECT_NE(second.pads[0].slots[13].flags, 0);
  EXPECT_EQ(second.pads[0].slots[3].flags, 0);
  // Action bytes go out once; the second step finds none left.
  EXPECT_TRUE(second.actions.empty());
  EXPECT_TRUE(p.net.pending_actions.empty());

  const NetGame& game = *p.net.game;
  ASSERT_EQ(game.sent_inputs.size(), 2u);
  EXPECT_EQ(game.sent_inputs.at(0).had_actions, 1);
  EXPECT_EQ(game.sent_inputs.at(1).had_actions, 0);
  EXPECT_EQ(game.sent_inputs.at(0).pads, first.pads);
  ASSERT_EQ(game.predict.local_inputs.size(), 2u);
  // Prediction must use exactly the pads that were sent, or its result could not match the
  // confirmed step.
  EXPECT_EQ(game.predict.local_inputs.at(1).entries, second.pads);
}

TEST(NetInputPacing, ActionsBeyondWhatTheHostTakesLeadTheNextInput) {
  Pacer p;
  // One byte more than an input may carry, with a different value so it can be followed.
  p.net.pending_actions.assign(net::kMaxActionBytes, 1);
  p.net.pending_actions.push_back(2);
  p.net.game->script = std::vector<ScriptEntry>{{.first_step = 0, .last_step = 0, .buttons = {259}}};
  p.frame(kNetSendPeriod + 0.001F);
  ASSERT_EQ(p.sent.size(), 1u);
  EXPECT_EQ(p.sent[0].actions, net::Bytes(net::kMaxActionBytes, 1));
  // The 2 that did not fit stays ahead of the scripted 259 - 256 = 3, so the order of actions
  // survives the split.
  EXPECT_EQ(p.net.pending_actions, (net::Bytes{2, 3}));
  p.net.pending_actions.push_back(4);
  p.frame(kNetSendPeriod + 0.001F);
  ASSERT_EQ(p.sent.size(), 2u);
  // A byte queued between two sends goes behind those left over.
  EXPECT_EQ(p.sent[1].actions, (net::Bytes{2, 3, 4}));
}

TEST(NetInputPacing, NothingWithoutARunningGame) {
  Pacer p;
  p.net.game.reset();
  EXPECT_EQ(p.frame(1.0F), 0u);
  EXPECT_TRUE(p.sent.empty());
}

}  // namespace
}  // namespace zef::play
