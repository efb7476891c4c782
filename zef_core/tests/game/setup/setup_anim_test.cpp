/*
 * Exercises the animation setup functions on small hand-built channels and compares the resulting
 * fields, in many places bit for bit, with worked values. The shared channel fixture,
 * running_channel, feeds the advance and play tests, so a change to it shifts their expected
 * numbers. Starting a sequence and advancing it are tested separately first, then together through
 * play_anim, which advances, may restart and advances again. Failure tests also pin which fields
 * are already stored when a step gives up, so the order of stores inside those functions is part
 * of the contract. The last tests cover the byte layout of a written channel, the first start of a
 * sequence and the packed sequence word.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "zef/base/numeric.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A channel running sequence 3 at half a second per frame since clock 10.
AnimChannel running_channel() {
  // Fields not named here keep their defaults. At speed 1 the shown position is (clock - 10) /
  // 0.5, so clock 10.75 gives 1.5 and clock 11.75 gives 3.5; most expected frames below come from
  // this.
  AnimChannel ch;
  ch.frame_time = 0.5F;
  ch.start_time = 10.0F;
  ch.clock = 10.0F;
  ch.sequence = 3;
  ch.running_sequence = 3;
  ch.active = 1;
  return ch;
}

// The channel starts with leftovers from another sequence so that a field init_anim forgets to
// reset shows up as a stale value.
TEST(InitAnim, StartsTheRequestedSequence) {
  AnimChannel prior;
  prior.sequence = 4;
  prior.running_sequence = 4;
  // The low twelve bits are set in part and the top four in full, so the later 0xF000 proves that
  // bits 0x0FFF are cleared while the top nibble is kept.
  prior.flags = 0xF1FF;
  prior.state = 0;
  prior.mode = kAnimFractionalMode;
  prior.blend = 0.25F;
  prior.blend_end = 3.0F;
  // Start time is clock - start frame x speed x frame time: 8 - 2 x 1 x 0.5 = 7. With
  // ticks_per_frame at 0 the base frame time is used as it is.
  const AnimStart base{.base_frame_time = 0.5F,
                       .clock = 8.0F,
                       .speed = 1.0F,
                       .sequence = 7,
                       .frame_count = 10,
                       .ticks_per_frame = 0,
                       .looping = 1,
                       .start_frame = 2,
                       .active = 1};
  struct Case {
    const char* name;
    AnimStart request;
    float frame;
    // Times are held as raw bits because a plain float comparison would accept -0.0 for 0.0, and
    // the lead-in case needs the exact last bit.
    std::uint32_t start_time;
    std::uint32_t blend_end;
    std::uint32_t frame_time;
  };
  AnimStart beyond = base;
  // One past the count falls back to frame 0, so the start time is the clock itself, 8. A start
  // frame equal to the count is still accepted and gives 8 - 10 x 0.5 = 3.
  beyond.start_frame = 11;
  AnimStart at_count = base;
  at_count.start_frame = 10;
  AnimStart fast = base;
  // The start time moves to 8 - 2 x (2 x 0.5) = 6, while the stored frame time stays 0.5. Speed is
  // therefore not baked into the channel and has to be passed again on each advance.
  fast.speed = 2.0F;
  AnimStart lead = base;
  // Without the one-tick shift the lead-in would run from 1.0 to 1.5; with it the ends are about
  // 0.9667 and 1.4667.
  lead.lead_in = 0.5F;
  lead.clock = 1.0F;
  lead.start_frame = 0;
  AnimStart negative_zero_lead = base;
  // Negative zero equals zero in a float comparison but has its sign bit set. It must be treated
  // neither as a negative lead-in, which is refused, nor as a lead-in that shifts the start by a
  // tick.
  negative_zero_lead.lead_in = -0.0F;
  AnimStart ticks = base;
  ticks.base_frame_time = 1.0F;
  // Three ticks of 1/30 second make a frame time of 0.1, whose nearest float is 0x3DCCCCCD.
  ticks.ticks_per_frame = 3;
  ticks.start_frame = 0;
  const Case cases[] = {
      {"plain", base, 2.0F, float_bits(7.0F), 0, float_bits(0.5F)},
      {"start frame beyond the count", beyond, 0.0F, float_bits(8.0F), 0, float_bits(0.5F)},
      {"start frame at the count", at_count, 10.0F, float_bits(3.0F), 0, float_bits(0.5F)},
      {"speed scales the start time only", fast, 2.0F, float_bits(6.0F), 0, float_bits(0.5F)},
      // Both ends of a lead-in move one tick (0xbd088889) earlier, console-exact.
      {"lead-in", lead, 0.0F, 0x3F77'7778U, 0x3FBB'BBBCU, float_bits(0.5F)},
      {"negative zero lead-in is none", negative_zero_lead, 2.0F, float_bits(7.0F), 0,
       float_bits(0.5F)},
      {"ticks per frame", ticks, 0.0F, float_bits(8.0F), 0, 0x3DCC'CCCDU},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimChannel ch = prior;
    const auto started = setup::init_anim(ch, c.request);
    // ASSERT leaves the whole test on failure, which keeps the dereference below from touching an
    // empty result; the remaining cases are then not run.
    ASSERT_TRUE(started.has_value());
    // The returned channel must match the one changed in place, so callers can use either.
    EXPECT_EQ(*started, ch);
    EXPECT_EQ(ch.frame, c.frame);
    EXPECT_EQ(float_bits(ch.start_time), c.start_time);
    EXPECT_EQ(float_bits(ch.blend_end), c.blend_end);
    EXPECT_EQ(float_bits(ch.frame_time), c.frame_time);
    EXPECT_EQ(ch.clock, c.request.clock);
    EXPECT_EQ(ch.blend, 0.0F);
    EXPECT_EQ(ch.sequence, 7);
    EXPECT_EQ(ch.running_sequence, 4);  // the previous sequence
    EXPECT_EQ(ch.active, 1);
    EXPECT_EQ(ch.looping, 1);
    EXPECT_EQ(ch.flags, 0xF000);  // owner bits survive
    EXPECT_EQ(ch.state, 1);
    EXPECT_EQ(ch.mode, kAnimFractionalMode);  // never changed
  }
}

TEST(InitAnim, RefusesBadRequests) {
  const AnimStart good{.base_frame_time = 0.5F, .clock = 1.0F, .speed = 1.0F, .frame_count = 4};
  struct Case {
    const char* name;
    AnimStart request;
  };
  std::vector<Case> cases;
  // Builds a request that differs from the good one in a single field, so a refusal can be put
  // down to that field. The parameter is auto because each lambda has its own type.
  const auto add = [&](const char* name, auto change) {
    AnimStart r = good;
    change(r);
    cases.push_back({name, r});
  };
  add("negative frame count", [](AnimStart& r) { r.frame_count = -1; });
  add("NaN clock", [](AnimStart& r) { r.clock = kNan; });
  add("infinite clock", [](AnimStart& r) { r.clock = -kInf; });
  add("NaN lead-in", [](AnimStart& r) { r.lead_in = kNan; });
  add("infinite lead-in", [](AnimStart& r) { r.lead_in = kInf; });
  // Finite but still refused, unlike the negative zero accepted in the test above.
  add("negative lead-in", [](AnimStart& r) { r.lead_in = -0.5F; });
  add("zero base frame time", [](AnimStart& r) { r.base_frame_time = 0.0F; });
  add("zero speed", [](AnimStart& r) { r.speed = 0.0F; });
  add("negative speed", [](AnimStart& r) { r.speed = -1.0F; });
  add("NaN speed", [](AnimStart& r) { r.speed = kNan; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimChannel ch;
    EXPECT_FALSE(setup::init_anim(ch, c.request).has_value());
    // These requests are rejected before anything is stored: the channel still equals a default
    // one.
    EXPECT_EQ(ch, AnimChannel{});
  }
}

TEST(InitAnim, KeepsTheFieldsStoredBeforeAFailingStep) {
  // start frame x (speed x frame time) overflows after the first fields are stored.
  AnimChannel ch;
  ch.sequence = 2;
  // The product 3.0e38 x 0.5 = 1.5e38 still fits in a float, but multiplying it by start frame 4
  // gives 6e38, beyond the float maximum of about 3.4e38. The failure therefore comes at the start
  // time and not in the earlier checks.
  const AnimStart r{.base_frame_time = 0.5F,
                    .clock = 5.0F,
                    .speed = 3.0e38F,
                    .sequence = 9,
                    .frame_count = 8,
                    .start_frame = 4,
                    .active = 1};
  EXPECT_FALSE(setup::init_anim(ch, r).has_value());
  EXPECT_EQ(ch.frame_time, 0.5F);
  EXPECT_EQ(ch.clock, 5.0F);
  EXPECT_EQ(ch.frame, 4.0F);
  EXPECT_EQ(ch.active, 1);
  // The old sequence number and start time remain next to the new frame time, clock and frame. A
  // caller that sees a failure holds a half-updated channel, and moving a store across the failing
  // step changes what it holds.
  EXPECT_EQ(ch.sequence, 2);
  EXPECT_EQ(ch.start_time, 0.0F);
}

TEST(AdvanceAnim, WholeFrameSteps) {
  struct Case {
    const char* name;
    AnimChannel channel;
    float clock;
    std::int16_t frame_count;
    std::int32_t code;
    AnimChannel expected;  // clock excluded: always the new clock
  };
  const AnimChannel run = running_channel();
  // Takes the channel by value, so each case edits its own copy and run stays unchanged for the
  // next one.
  const auto with = [](AnimChannel ch, auto change) {
    change(ch);
    return ch;
  };
  // With four frames the last index is 3. Clock 11.5 gives position 3.0 and still runs; clock
  // 11.75 gives 3.5, which rounds to 4 and counts as the end. Clock 9 gives -2, which is held at
  // frame 0.
  const Case cases[] = {
      {"at the start", run, 10.0F, 4, anim_step::kRunning, run},
      {"half a frame rounds up", run, 10.75F, 4, anim_step::kRunning,
       with(run, [](AnimChannel& c) { c.frame = 2.0F; })},
      {"the last frame still runs", run, 11.5F, 4, anim_step::kRunning,
       with(run, [](AnimChannel& c) { c.frame = 3.0F; })},
      {"before the start shows frame 0", run, 9.0F, 4, anim_step::kRunning, run},
      {"the end", with(run, [](AnimChannel& c) { c.flags = 0xF3AB; }), 11.75F, 4, anim_step::kStill,
       with(run,
            [](AnimChannel& c) {
              c.frame = 3.0F;
              // Ending sets the low byte to 0xFF and clears bit 0x0100, while the other high bits
              // stay: 0xF3AB becomes 0xF2FF.
              c.flags = 0xF2FF;
            })},
      {"the end of a looping sequence wraps",
       with(run,
            [](AnimChannel& c) {
              c.looping = 1;
              c.state = 0;
            }),
       11.75F, 4, anim_step::kWrapped,
       with(run,
            [](AnimChannel& c) {
              c.looping = 1;
              c.frame = 3.0F;
              // A wrap moves the start time to the current clock but still shows the last frame
              // for this step. Bit 0x0100 together with the 0xFF low byte tells a wrapped channel
              // from an ended one, whose flags are 0x00FF.
              c.start_time = 11.75F;
              c.flags = 0x01FF;
              c.state = 1;
            })},
      {"an ended channel stays", with(run, [](AnimChannel& c) { c.flags = 0x00FF; }), 30.0F, 4,
       anim_step::kStill, with(run, [](AnimChannel& c) { c.flags = 0x00FF; })},
      {"a wrapped channel runs on", with(run, [](AnimChannel& c) { c.flags = 0x01FF; }), 10.75F, 4,
       anim_step::kRunning,
       with(run,
            [](AnimChannel& c) {
              // The next advance clears the low byte and keeps 0x0100. Without that bit the same
              // 0xFF low byte would hold the channel still, as in the ended case above.
              c.flags = 0x0100;
              c.frame = 2.0F;
            })},
      {"a stopped channel stays", with(run, [](AnimChannel& c) { c.active = 0; }), 10.75F, 4,
       anim_step::kStill, with(run, [](AnimChannel& c) { c.active = 0; })},
      {"state 2 is cleared", with(run, [](AnimChannel& c) { c.state = 2; }), 10.0F, 4,
       anim_step::kRunning, with(run, [](AnimChannel& c) { c.state = 0; })},
      {"no frames stops the channel", run, 12.0F, 0, anim_step::kStill,
       with(run,
            [](AnimChannel& c) {
              // With a count of zero there is no last frame to hold, so the channel is switched
              // off, marked as ended and given the current clock as its start time.
              c.active = 0;
              c.flags = 0x00FF;
              c.start_time = 12.0F;
            })},
      {"lead-in moves only the blend",
       with(run,
            [](AnimChannel& c) {
              // The blend is the share of the lead-in already passed: (11 - 10) / (12 - 10) = 0.5.
              // The frame stays 1 although the clock alone would put the position at 2.
              c.blend_end = 12.0F;
              c.frame = 1.0F;
            }),
       11.0F, 4, anim_step::kRunning,
       with(run,
            [](AnimChannel& c) {
              c.blend_end = 12.0F;
              c.frame = 1.0F;
              c.blend = 0.5F;
            })},
      {"a new sequence keeps its shown frame",
       with(run,
            [](AnimChannel& c) {
              // The sequence differs from running_sequence, which is still 3, and that mismatch is
              // what marks a new sequence.
              c.sequence = 5;
              c.frame = 2.0F;
              c.blend = 0.75F;
              c.blend_end = 4.0F;
              c.state = 0;
            }),
       20.0F, 4, anim_step::kRunning,
       with(run,
            [](AnimChannel& c) {
              c.sequence = 5;
              c.running_sequence = 5;
              c.frame = 2.0F;
              // The start time is set back so that the shown frame fits the new clock: 20 - 2 x
              // 0.5 = 19. The old blend and its end are dropped.
              c.start_time = 19.0F;
            })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimChannel ch = c.channel;
    const auto step = setup::advance_anim(ch, c.clock, c.frame_count, 1.0F);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->second, c.code);
    EXPECT_EQ(step->first, ch);
    // The new clock is patched in here so that the table doesn't have to repeat it, and the
    // comparison below still covers the whole channel.
    AnimChannel expected = c.expected;
    expected.clock = c.clock;
    EXPECT_EQ(ch, expected);
  }
}

TEST(AdvanceAnim, FractionalFramesSnapNearWholeNumbers) {
  struct Case {
    float frame_time;
    float clock;
    std::uint32_t frame;
  };
  // Position is clock / frame time, since the start time is 0: 2.4 / 2 = 1.2 stays, 2.2 / 2 = 1.1
  // snaps to 1, and 3.8 / 2 = 1.9 snaps to 2. In the last row 0.6 / 0.5 = 1.2 becomes 1 even
  // though the mode is fractional, because the frame time is below one second.
  const Case cases[] = {
      {2.0F, 2.4F, float_bits(1.2F)},  // 0.2 from a whole frame stays fractional
      {2.0F, 2.2F, float_bits(1.0F)},  // 0.1 from it snaps
      {2.0F, 3.4F, float_bits(1.7F)}, {2.0F, 3.8F, float_bits(2.0F)},  // snaps up as well
      {0.5F, 0.6F, float_bits(1.0F)},  // faster than one frame per second: whole frames only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    AnimChannel ch;
    ch.mode = kAnimFractionalMode;
    ch.frame_time = c.frame_time;
    ch.active = 1;
    const auto step = setup::advance_anim(ch, c.clock, 10, 1.0F);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->second, anim_step::kRunning);
    EXPECT_EQ(float_bits(ch.frame), c.frame);
  }
  // Whole-frame mode rounds the same position.
  AnimChannel whole;
  whole.frame_time = 2.0F;
  whole.active = 1;
  ASSERT_TRUE(setup::advance_anim(whole, 2.4F, 10, 1.0F).has_value());
  EXPECT_EQ(whole.frame, 1.0F);
}

// Separates inputs refused before any store from a failure that comes partway through the step.
TEST(AdvanceAnim, RefusesNonFiniteValuesAndKeepsWhatItStored) {
  struct Case {
    const char* name;
    float clock;
    std::int16_t frame_count;
    float speed;
    float frame;
    float frame_time;
  };
  const Case cases[] = {
      {"NaN clock", kNan, 4, 1.0F, 0.0F, 0.5F},
      {"infinite speed", 1.0F, 4, kInf, 0.0F, 0.5F},
      {"negative frame count", 1.0F, -1, 1.0F, 0.0F, 0.5F},
      {"NaN frame", 1.0F, 4, 1.0F, kNan, 0.5F},
      {"infinite frame time", 1.0F, 4, 1.0F, 0.0F, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimChannel ch = running_channel();
    ch.frame = c.frame;
    ch.frame_time = c.frame_time;
    // State 2 would be cleared by a step that got going, so finding it unchanged shows that the
    // refusal came first.
    ch.state = 2;
    EXPECT_FALSE(setup::advance_anim(ch, c.clock, c.frame_count, c.speed).has_value());
    // Fields are checked singly because the NaN frame case could not pass a comparison of whole
    // channels: NaN is unequal even to itself.
    EXPECT_EQ(ch.clock, 10.0F);
    EXPECT_EQ(ch.state, 2);
  }
  // A zero speed fails after the new clock and the cleared state were stored.
  AnimChannel ch = running_channel();
  ch.state = 2;
  EXPECT_FALSE(setup::advance_anim(ch, 12.0F, 4, 0.0F).has_value());
  EXPECT_EQ(ch.clock, 12.0F);
  EXPECT_EQ(ch.state, 0);
  EXPECT_EQ(ch.frame, 0.0F);
}

// One row of the play_anim table. The sequence words supply the frame counts: playing belongs to
// the sequence already on the channel, wanted to the one in the request.
struct PlayCase {
  const char* name;
  AnimChannel channel;
  SequenceWord playing;
  SequenceWord wanted;
  AnimPlay request;
  // Codes of the advances in the order they ran; a restart adds no code of its own. Here 0 is
  // still, 1 running and 15 wrapped.
  std::vector<std::int32_t> steps;
  // Compared as an exact mask, so an extra event fails a case just as a missing one does.
  std::uint32_t events;
  std::int16_t sequence;  // of the final channel
  float frame;            // of the final channel
  std::uint16_t flags;    // of the final channel
};

TEST(PlayAnim, RestartRulesStepsAndEvents) {
  const SequenceWord four{.frame_count = 4};
  const SequenceWord six{.frame_count = 6};
  const AnimChannel run = running_channel();
  AnimChannel ended = run;
  ended.flags = 0x00FF;
  ended.frame = 3.0F;
  AnimChannel looping_end = run;
  looping_end.looping = 1;
  const auto request = [](std::int32_t mode, std::int16_t sequence, float clock) {
    return AnimPlay{
        .mode = mode, .base_frame_time = 0.5F, .clock = clock, .speed = 1.0F, .sequence = sequence};
  };
  // The first advance at clock 20 ends the old sequence. The restart at frame 6 of 6 puts the
  // start time at 20 - 6 x 0.5 = 17, so the second advance is already at the end and wraps, and
  // the third runs from frame 0. That gives the steps 0, 15, 1.
  AnimPlay from_end = request(3, 5, 20.0F);
  from_end.start_frame = 6;
  // Modes 0 and 1 leave a running sequence alone. Once it has ended, mode 0 restarts for a
  // different sequence and mode 1 even for the same one. Mode 2 restarts a running channel when
  // the sequence differs, and modes 3 and 7 restart here regardless. kEndedWanted appears where
  // the sequence that ended or wrapped in the first advance is also the requested one.
  const PlayCase cases[] = {
      {"mode 1 never restarts a running sequence",
       run,
       four,
       six,
       request(1, 5, 10.75F),
       {1},
       0,
       3,
       2.0F,
       0},
      {"mode 2 restarts for another sequence",
       run,
       four,
       six,
       request(2, 5, 10.75F),
       {1, 1},
       anim_event::kStarted,
       5,
       0.0F,
       0},
      {"mode 2 keeps the same running sequence",
       run,
       four,
       six,
       request(2, 3, 10.75F),
       {1},
       0,
       3,
       2.0F,
       0},
      {"mode 0 restarts an ended sequence for another",
       ended,
       four,
       six,
       request(0, 5, 12.0F),
       {0, 1},
       anim_event::kStarted | anim_event::kEnded,
       5,
       0.0F,
       0},
      {"mode 0 keeps an ended same sequence",
       ended,
       four,
       six,
       request(0, 3, 12.0F),
       {0},
       anim_event::kEndedWanted,
       3,
       3.0F,
       0x00FF},
      {"mode 1 restarts an ended same sequence",
       ended,
       four,
       four,
       request(1, 3, 12.0F),
       {0, 1},
       anim_event::kStarted | anim_event::kEnded | anim_event::kEndedWanted,
       3,
       0.0F,
       0},
      {"other modes always restart",
       run,
       four,
       six,
       request(7, 3, 10.75F),
       {1, 1},
       anim_event::kStarted,
       3,
       0.0F,
       0},
      {"a flagged replaced sequence",
       run,
       SequenceWord{.frame_count = 4, .flags = 1},
       six,
       request(2, 5, 10.75F),
       {1, 1},
       anim_event::kStarted | anim_event::kReplacedFlagged,
       5,
       0.0F,
       0},
      {"a restarted sequence without frames ends at once",
       run,
       four,
       SequenceWord{},
       request(2, 5, 10.75F),
       {1, 0},
       anim_event::kStarted | anim_event::kEnded,
       5,
       0.0F,
       0x00FF},
      {"a wrap runs on with the playing sequence",
       looping_end,
       four,
       six,
       request(0, 3, 11.75F),
       {15, 1},
       anim_event::kEndedWanted,
       3,
       0.0F,
       0x0100},
      {"a restart at its end wraps at once",
       run,
       four,
       SequenceWord{.frame_count = 6, .looping = 1},
       from_end,
       {0, 15, 1},
       anim_event::kStarted | anim_event::kEnded,
       5,
       0.0F,
       0x0100},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    AnimChannel ch = c.channel;
    const auto result = setup::play_anim(ch, c.playing, c.wanted, c.request);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->steps, c.steps);
    EXPECT_EQ(result->events, c.events);
    EXPECT_EQ(result->channel.sequence, c.sequence);
    EXPECT_EQ(result->channel.frame, c.frame);
    EXPECT_EQ(result->channel.flags, c.flags);
    // Status packs flags into bits 0-15, state from bit 16 and mode from bit 24. Flags 0x0100 with
    // state 1 and mode 0, for example, give 0x00010100.
    EXPECT_EQ(result->status, std::uint32_t{result->channel.flags} |
                                  (std::uint32_t{result->channel.state} << 16) |
                                  (std::uint32_t{result->channel.mode} << 24));
  }
}

// The restart and the second advance work on the channel in the result. A caller that wants the
// new sequence must take that channel, since its own still shows sequence 3 at frame 2.
TEST(PlayAnim, OnlyTheFirstAdvanceChangesTheCallersChannel) {
  AnimChannel ch = running_channel();
  const AnimPlay r{
      .mode = 2, .base_frame_time = 0.5F, .clock = 10.75F, .speed = 1.0F, .sequence = 5};
  const auto result = setup::play_anim(ch, {.frame_count = 4}, {.frame_count = 6}, r);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(ch.sequence, 3);
  EXPECT_EQ(ch.frame, 2.0F);
  EXPECT_EQ(ch.clock, 10.75F);
  EXPECT_EQ(result->channel.sequence, 5);
  EXPECT_EQ(result->channel.running_sequence, 5);
  EXPECT_EQ(result->channel.start_time, 10.75F);
}

TEST(PlayAnim, AFailingStepGivesNothing) {
  const AnimPlay good{
      .mode = 2, .base_frame_time = 0.5F, .clock = 10.75F, .speed = 1.0F, .sequence = 5};
  AnimPlay nan_clock = good;
  nan_clock.clock = kNan;
  AnimPlay bad_base = good;
  // The first advance succeeds here, because it uses the channel's own frame time. Mode 2 with a
  // different sequence then leads to the restart, which refuses a zero base frame time.
  bad_base.base_frame_time = 0.0F;  // the restart fails
  for (const AnimPlay& r : {nan_clock, bad_base}) {
    AnimChannel ch = running_channel();
    EXPECT_FALSE(setup::play_anim(ch, {.frame_count = 4}, {.frame_count = 6}, r).has_value());
  }
}

TEST(WriteAnimState, StoresTheConsoleLayout) {
  ByteRecord rec(200);
  // A nonzero fill makes untouched bytes recognisable; with zeros, a stray write of 0 would go
  // unnoticed.
  for (std::size_t i = 0; i < rec.size(); ++i) rec.set_u8(i, 0xAA);
  AnimChannel ch;
  ch.frame = 3.0F;
  ch.blend = 0.25F;
  ch.start_time = 7.5F;
  ch.blend_end = 8.5F;
  ch.frame_time = 0.5F;
  ch.clock = 9.0F;
  ch.sequence = 6;
  ch.running_sequence = 5;
  ch.active = 1;
  ch.looping = -1;
  ch.flags = 0x81FF;
  ch.state = 2;
  ch.mode = 3;
  // Fields land at fixed offsets from base 132: the first stored value is at 132 + 12 = 144 and
  // the last word fills 188 to 191. The two trailing arguments go to those two places.
  setup::write_anim_state(rec, 132, ch, 12, 0x01020304);
  EXPECT_EQ(rec.i16_at(144), 12);
  EXPECT_EQ(rec.i16_at(146), 6);
  EXPECT_EQ(rec.u16_at(148), 0xAAAA);  // not written
  EXPECT_EQ(rec.u8_at(150), 2);
  EXPECT_EQ(rec.u8_at(151), 3);
  EXPECT_EQ(rec.f32_at(152), 0.25F);
  EXPECT_EQ(rec.f32_at(156), 3.0F);
  EXPECT_EQ(rec.i16_at(160), 5);
  EXPECT_EQ(rec.i16_at(162), 1);
  EXPECT_EQ(rec.f32_at(164), 7.5F);
  EXPECT_EQ(rec.f32_at(168), 8.5F);
  // Nothing in this test sets a value of 1.0, so this is what is written for a channel that leaves
  // it alone.
  EXPECT_EQ(rec.f32_at(172), 1.0F);
  EXPECT_EQ(rec.f32_at(176), 0.5F);
  EXPECT_EQ(rec.f32_at(180), 9.0F);
  EXPECT_EQ(rec.i16_at(184), -1);
  EXPECT_EQ(rec.u16_at(186), 0x81FF);
  EXPECT_EQ(rec.u32_at(188), 0x01020304U);
  // Bytes 143 and 192 are the direct neighbours of the written range, so a field that is shifted
  // or too wide at either end is caught.
  for (std::size_t i : {std::size_t{0}, std::size_t{143}, std::size_t{192}, std::size_t{199}}) {
    EXPECT_EQ(rec.u8_at(i), 0xAA) << i;
  }
}

TEST(WriteAnimStateDeathTest, ARecordTooShortIsAFault) {
  // One byte less than the 192 that base 132 needs. The write must stop the process, and
  // EXPECT_DEATH looks for the given text in its error output.
  ByteRecord rec(191);
  EXPECT_DEATH(setup::write_anim_state(rec, 132, AnimChannel{}, 1, 1), "animation clock");
}

TEST(StartFirstSequence, StartsSequenceZeroOnAFreshChannel) {
  // Without a sequence word the result is a successful default channel, not an error.
  EXPECT_EQ(setup::start_first_sequence(std::nullopt, 4.0F, 1.0F), AnimChannel{});

  const auto ch = setup::start_first_sequence(
      SequenceWord{.frame_count = 5, .ticks_per_frame = 2, .looping = 1, .flags = 1}, 4.0F, 1.0F);
  ASSERT_TRUE(ch.has_value());
  AnimChannel expected;
  // 2 / 30 is about 0.0667 seconds. The word's flags value of 1 leaves no trace in the expected
  // channel, unlike its looping value.
  expected.frame_time = bits_float(0x3D88'8889U);  // two ticks
  expected.clock = 4.0F;
  expected.start_time = 4.0F;
  expected.active = 1;
  expected.looping = 1;
  EXPECT_EQ(*ch, expected);

  // A zero speed is refused, and the error text names the failing step, so rewording it breaks
  // this comparison.
  EXPECT_EQ(setup::start_first_sequence(SequenceWord{.frame_count = 5}, 4.0F, 0.0F),
            std::unexpected(std::string("InitAnim: UnsupportedNumericDomain")));
}

TEST(SequenceWord, SixtyFourBitForm) {
  // The negative values check the sign handling. -2 must be cut to 0xFFFE before it is shifted, or
  // its sign extension would overwrite the fields above it, and unpacking must turn it back into
  // -2. From the lowest 16 bits up, the order is frame count, ticks, looping, flags, with -32767
  // stored as 0x8001.
  const SequenceWord w{.frame_count = 0x0102, .ticks_per_frame = -2, .looping = 1, .flags = -32767};
  EXPECT_EQ(setup::pack_sequence_word(w), 0x8001'0001'FFFE'0102ULL);
  EXPECT_EQ(setup::unpack_sequence_word(0x8001'0001'FFFE'0102ULL), w);
}

}  // namespace
}  // namespace zef::core
