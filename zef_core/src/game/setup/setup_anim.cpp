/*
 * Runs an animation clock in the console's float arithmetic: a channel holds the start time, and
 * the shown frame is worked out from the time passed since then. init_anim starts a sequence,
 * advance_anim moves it to a given clock, and play_anim combines them to decide whether a wanted
 * sequence replaces the playing one. Numbers outside the supported range are reported as failures
 * instead of being used. The remaining functions pack sequence words and copy a channel to and
 * from its byte record.
 */
#include "zef/core/game/setup/setup_anim.hpp"

#include <algorithm>
#include <cmath>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/animation/player_animation.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::setup {

namespace {

// Minus one thirtieth of a second as the console stores it.
constexpr float kMinusTick = bits_float(0xBD08'8889U);

std::unexpected<UnsupportedNumericDomain> fail() {
  return std::unexpected(UnsupportedNumericDomain{});
}

// Subtracts by adding the negated value, so differences follow the same console rules as sums and
// can fail in the same way.
ps2fpu::Result sub(float a, float b) {
  return ps2fpu::add(a, -b);
}

// Compares with the whole mask, so a channel with only part of the mask set does not count as
// ended.
bool ended(const AnimChannel& ch) {
  return (ch.flags & anim_flag::kEndedMask) == anim_flag::kEndedMask;
}

bool all_finite(const AnimChannel& ch) {
  return std::isfinite(ch.frame) && std::isfinite(ch.blend) && std::isfinite(ch.start_time) &&
         std::isfinite(ch.blend_end) && std::isfinite(ch.frame_time) && std::isfinite(ch.clock);
}

}  // namespace

// Packs four 16-bit fields, the frame count lowest. 30 frames, 2 ticks, looping 1 and flags 0 give
// 0x00000001'0002'001E. Going through uint16 first stops a negative field from spreading its sign
// bits over the fields above it.
std::uint64_t pack_sequence_word(const SequenceWord& word) {
  const auto field = [](std::int16_t v) { return std::uint64_t{static_cast<std::uint16_t>(v)}; };
  return field(word.frame_count) | (field(word.ticks_per_frame) << 16) |
         (field(word.looping) << 32) | (field(word.flags) << 48);
}

SequenceWord unpack_sequence_word(std::uint64_t value) {
  const auto field = [value](int shift) {
    // The inner cast keeps the low 16 bits of the shifted word and the outer one restores the
    // sign, so this exactly reverses the packing.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value >> shift));
  };
  return SequenceWord{.frame_count = field(0),
                      .ticks_per_frame = field(16),
                      .looping = field(32),
                      .flags = field(48)};
}

// Rejects bad input before touching the channel, but the later time arithmetic can still fail
// after some fields are written, so the channel must not be used after an error. Success returns a
// copy of the updated channel.
AnimResult init_anim(AnimChannel& ch, const AnimStart& r) {
  if (r.frame_count < 0 || !std::isfinite(r.clock) || !std::isfinite(r.lead_in) ||
      r.lead_in < 0.0F) {
    return fail();
  }
  const auto ft = player_animation::clip_duration(r.ticks_per_frame, r.base_frame_time, 1.0F);
  if (!ft) return fail();
  // h is the clock time of one frame. Speed multiplies the duration, so a larger value plays
  // slower, and a zero or negative product is refused because frames are later found by dividing
  // by it.
  const auto h = ps2fpu::mul(r.speed, *ft);
  if (!h || !(*h > 0.0F)) return fail();
  const float start = r.start_frame > r.frame_count ? 0.0F : static_cast<float>(r.start_frame);

  ch.frame_time = *ft;
  ch.clock = r.clock;
  ch.frame = start;
  ch.active = r.active;

  // Moves the start time back so that the start frame shows at once: with clock 10, start frame 5
  // and h 0.5, the start time is 7.5, and (10 - 7.5) / 0.5 gives 5 again.
  const auto offset = ps2fpu::mul(start, *h);
  if (!offset) return fail();
  const auto start_time = sub(r.clock, *offset);
  if (!start_time) return fail();
  ch.start_time = *start_time;

  // With a lead-in, start and blend end both shift back by one thirtieth of a second. At clock 10
  // with a lead-in of 0.5 from frame 0, they become about 9.967 and 10.467, so an advance at clock
  // 10 already gives a blend of about 0.067 instead of 0.
  if (r.lead_in != 0.0F) {
    const auto early = ps2fpu::add(ch.start_time, kMinusTick);
    if (!early) return fail();
    ch.start_time = *early;
    const auto lead_end = ps2fpu::add(r.lead_in, r.clock);
    if (!lead_end) return fail();
    const auto blend_end = ps2fpu::add(*lead_end, kMinusTick);
    if (!blend_end) return fail();
    ch.blend_end = *blend_end;
  } else {
    ch.blend_end = 0.0F;
  }

  ch.state = 1;
  ch.blend = 0.0F;
  // The old sequence must be saved before the new one is stored. The difference between the two
  // tells advance_anim that a new sequence has begun.
  ch.running_sequence = ch.sequence;
  ch.sequence = r.sequence;
  ch.flags &= anim_flag::kOwnerBits;
  ch.looping = r.looping;
  return ch;
}

// Updates the channel in place and also returns a copy with the kind of step taken. Every input is
// checked for being finite before the first write, though the arithmetic further down can still
// fail after the clock has been stored.
AnimAdvance advance_anim(AnimChannel& ch, float clock, std::int16_t frame_count, float speed) {
  if (!std::isfinite(clock) || !std::isfinite(speed) || frame_count < 0 || !all_finite(ch)) {
    return fail();
  }
  ch.clock = clock;
  if (ch.state == 2) ch.state = 0;

  if (ended(ch)) {
    // A channel that ended without wrapping stays on its frame. One that wrapped has its ended
    // bits cleared and plays on from the start time set at the wrap.
    if ((ch.flags & anim_flag::kWrapped) == 0) return std::pair{ch, anim_step::kStill};
    ch.flags &= static_cast<std::uint16_t>(~anim_flag::kEndedMask);
  }
  if (ch.active == 0) return std::pair{ch, anim_step::kStill};
  // An empty sequence ends at once. Without this case the last frame computed below would be -1.
  if (frame_count == 0) {
    ch.active = 0;
    ch.flags |= anim_flag::kEndedMask;
    ch.start_time = clock;
    return std::pair{ch, anim_step::kStill};
  }

  const auto k = ps2fpu::mul(speed, ch.frame_time);
  if (!k || !(*k > 0.0F)) return fail();
  const auto inv = ps2fpu::div(1.0F, *k);
  if (!inv) return fail();

  // Lead-in: only the blend fraction moves.
  if (ch.blend_end > clock) {
    const auto done = sub(clock, ch.start_time);
    if (!done) return fail();
    const auto span = sub(ch.blend_end, ch.start_time);
    if (!span) return fail();
    const auto blend = ps2fpu::div(*done, *span);
    if (!blend) return fail();
    ch.blend = *blend;
    return std::pair{ch, anim_step::kRunning};
  }

  // A sequence started since the last advance keeps the frame it shows.
  if (ch.sequence != ch.running_sequence) {
    // Rebases the start time on the current clock, so the time spent in the lead-in doesn't skip
    // frames: with k 0.5, frame 4 and clock 20, the start becomes 18.
    const auto shown = ps2fpu::mul(*k, ch.frame);
    if (!shown) return fail();
    const auto start_time = sub(clock, *shown);
    if (!start_time) return fail();
    ch.start_time = *start_time;
    ch.blend_end = 0.0F;
    ch.blend = 0.0F;
    ch.running_sequence = ch.sequence;
    ch.state = 1;
  }

  const auto elapsed = sub(clock, ch.start_time);
  if (!elapsed) return fail();
  const auto f = ps2fpu::mul(*elapsed, *inv);
  if (!f) return fail();
  // Adding one half before the floor rounds to the nearest frame: 3.6 becomes floor(4.1) = 4.
  const auto rounded = ps2fpu::add(*f, 0.5F);
  if (!rounded) return fail();
  const float whole = std::floor(*rounded);

  float p = whole;
  if ((ch.mode & kAnimFractionalMode) != 0 && !(speed > *k)) {
    const auto off = sub(*f, whole);
    if (!off) return fail();
    // In fractional mode a position within an eighth of a whole frame still snaps to it: 3.05
    // shows frame 3, while 3.3 stays 3.3.
    if (!(std::fabs(*off) < 0.125F)) p = *f;
  }

  const float last = static_cast<float>(static_cast<std::int16_t>(frame_count - 1));
  // The last frame holds until half a frame past it. With 10 frames the last is 9 and the end is
  // 9.5, so a rounded 9 still runs and a rounded 10 ends the sequence.
  const auto end = ps2fpu::add(last, 0.5F);
  if (!end) return fail();
  if (p >= *end) {
    ch.frame = last;
    // A loop shows its last frame on the wrapping step and restarts its time from the current
    // clock; time past the end is not carried over. The next advance clears the ended bits and
    // continues from there.
    if (ch.looping != 0) {
      ch.start_time = clock;
      ch.flags |= anim_flag::kWrapped | anim_flag::kEndedMask;
      ch.state = 1;
      return std::pair{ch, anim_step::kWrapped};
    }
    ch.flags = static_cast<std::uint16_t>((ch.flags & 0xFE00U) | anim_flag::kEndedMask);
    ch.blend = 0.0F;
    return std::pair{ch, anim_step::kStill};
  }
  // A clock earlier than the start time gives a negative position, which is held at frame 0.
  ch.frame = std::max(p, 0.0F);
  return std::pair{ch, anim_step::kRunning};
}

// The first advance changes the caller's channel; everything after it works on a copy that is
// returned in the result. The caller has to take over out.channel to keep a restart.
std::optional<AnimPlayResult> play_anim(AnimChannel& channel, const SequenceWord& playing,
                                        const SequenceWord& wanted, const AnimPlay& r) {
  const auto first = advance_anim(channel, r.clock, playing.frame_count, r.speed);
  if (!first) return std::nullopt;

  AnimPlayResult out;
  out.steps.push_back(first->second);
  AnimChannel ch = first->first;
  // Read after the first advance, so a loop that wrapped in this very call counts as ended too.
  const bool was_ended = ended(ch);
  const bool same = r.sequence == ch.sequence;
  const bool was_looping = ch.looping != 0;

  bool restart = true;
  switch (r.mode) {
    case play_mode::kNewWhenEnded:
      restart = !same && was_ended;
      break;
    case play_mode::kWhenEnded:
      restart = was_ended;
      break;
    case play_mode::kNewOrEnded:
      restart = !same || was_ended;
      break;
    // Any other mode keeps restart true, so the wanted sequence starts over even if it is already
    // playing.
    default:
      break;
  }

  // Advances the copy once more, and again when it wrapped.
  const auto run_on = [&](std::int16_t frame_count) {
    // Two passes are enough for a wrap: the first resets the start time to this clock, and the
    // second then finds no time passed and shows the first frame.
    for (int i = 0; i < 2; ++i) {
      const auto step = advance_anim(ch, r.clock, frame_count, r.speed);
      if (!step) return false;
      out.steps.push_back(step->second);
      if (step->second != anim_step::kWrapped) break;
    }
    return true;
  };

  if (restart) {
    const AnimStart start{.base_frame_time = r.base_frame_time,
                          .lead_in = r.lead_in,
                          .clock = r.clock,
                          .speed = r.speed,
                          .sequence = r.sequence,
                          .frame_count = wanted.frame_count,
                          .ticks_per_frame = wanted.ticks_per_frame,
                          .looping = wanted.looping,
                          .start_frame = r.start_frame,
                          .active = 1};
    if (!init_anim(ch, start)) return std::nullopt;
    out.events = anim_event::kStarted;
    if ((playing.flags & 1) != 0) out.events |= anim_event::kReplacedFlagged;
    if (!run_on(wanted.frame_count)) return std::nullopt;
    if (was_ended) {
      out.events |= anim_event::kEnded;
      if (same || was_looping) out.events |= anim_event::kEndedWanted;
    } else if (ended(ch)) {
      // Reached when the old sequence had not ended but the new one did at once, as a wanted
      // sequence with 0 frames does.
      out.events |= anim_event::kEnded;
    }
  } else {
    // Without a restart the first advance is already the result, except after a wrap, when the
    // channel still shows the last frame and has to run on to the loop's start.
    if (first->second == anim_step::kWrapped && !run_on(playing.frame_count)) return std::nullopt;
    if (was_ended && (same || was_looping)) out.events |= anim_event::kEndedWanted;
  }

  out.channel = ch;
  // Packs flags in bits 0 to 15, state in 16 to 23 and mode from 24 up: flags 0, state 1 and mode
  // 2 give 0x02010000.
  out.status =
      std::uint32_t{ch.flags} | (std::uint32_t{ch.state} << 16) | (std::uint32_t{ch.mode} << 24);
  return out;
}

void write_anim_state(ByteRecord& record, std::size_t base, const AnimChannel& ch,
                      std::int16_t sequence_count, std::uint32_t node_count) {
  // The base is compared first because the subtraction is unsigned and would wrap to a huge size
  // for a base past the end.
  ZEF_ASSERT(base <= record.size() && record.size() - base >= anim_record::kSize,
             "animation clock at byte " + std::to_string(base) + " of a record of " +
                 std::to_string(record.size()) + " bytes");
  namespace at = anim_record;
  record.set_i16(base + at::kSequenceCount, sequence_count);
  record.set_i16(base + at::kSequence, ch.sequence);
  record.set_u8(base + at::kState, ch.state);
  record.set_u8(base + at::kMode, ch.mode);
  record.set_f32(base + at::kBlend, ch.blend);
  record.set_f32(base + at::kFrame, ch.frame);
  record.set_i16(base + at::kRunningSequence, ch.running_sequence);
  record.set_i16(base + at::kActive, ch.active);
  record.set_f32(base + at::kStartTime, ch.start_time);
  record.set_f32(base + at::kBlendEnd, ch.blend_end);
  record.set_f32(base + at::kOne, 1.0F);
  record.set_f32(base + at::kFrameTime, ch.frame_time);
  record.set_f32(base + at::kClock, ch.clock);
  record.set_i16(base + at::kLooping, ch.looping);
  record.set_u16(base + at::kFlags, ch.flags);
  record.set_u32(base + at::kNodeCount, node_count);
}

// Reads back the channel's own fields. The sequence count, the node count and the constant 1.0 in
// the record are not part of a channel, so a caller that writes the record again must supply the
// two counts itself.
AnimChannel read_anim_state(const ByteRecord& record, std::size_t base) {
  namespace at = anim_record;
  AnimChannel ch;
  ch.sequence = record.i16_at(base + at::kSequence);
  ch.state = record.u8_at(base + at::kState);
  ch.mode = record.u8_at(base + at::kMode);
  ch.blend = record.f32_at(base + at::kBlend);
  ch.frame = record.f32_at(base + at::kFrame);
  ch.running_sequence = record.i16_at(base + at::kRunningSequence);
  ch.active = record.i16_at(base + at::kActive);
  ch.start_time = record.f32_at(base + at::kStartTime);
  ch.blend_end = record.f32_at(base + at::kBlendEnd);
  ch.frame_time = record.f32_at(base + at::kFrameTime);
  ch.clock = record.f32_at(base + at::kClock);
  ch.looping = record.i16_at(base + at::kLooping);
  ch.flags = record.u16_at(base + at::kFlags);
  return ch;
}

std::expected<AnimChannel, std::string> start_first_sequence(
    const std::optional<SequenceWord>& first, float clock, float speed) {
  AnimChannel ch;
  // No first sequence is a valid case and gives a default channel, not an error.
  if (!first) return ch;
  const AnimStart start{.base_frame_time = 1.0F,
                        .lead_in = 0.0F,
                        .clock = clock,
                        .speed = speed,
                        .sequence = 0,
                        .frame_count = first->frame_count,
                        .ticks_per_frame = first->ticks_per_frame,
                        .looping = first->looping,
                        .start_frame = 0,
                        .active = 1};
  // Only starts the sequence. With start frame 0 and no lead-in, the start time equals the clock,
  // and the first advance is left to the caller.
  const auto started = init_anim(ch, start);
  if (!started) return std::unexpected("InitAnim: " + started.error().debug());
  return *started;
}

}  // namespace zef::core::setup
