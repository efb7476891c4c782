// Starting, advancing and switching animation clocks.
//
// An AnimChannel (anim_channel.hpp) runs on the globals' animation time
// `atime`, scaled by `anim_time_scale`. `init_anim` starts a sequence on it,
// `advance_anim` moves it to a new clock value (one tick of the game), and
// `play_anim` is the request of the game objects: advance the running
// sequence, then start the wanted one when the request's mode says so. Every
// float step is console-exact (ps2fpu); a non-finite input or a failing step
// fails the whole operation with UnsupportedNumericDomain.
//
// Console records keep a clock in a fixed 60-byte layout (`write_anim_state`):
// a critter record holds two, its own at byte 132 and its health meter's at
// byte 1164.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/errors.hpp"
#include "zef/core/game/state/anim_channel.hpp"
#include "zef/core/game/state/record.hpp"

namespace zef::core {

// What starts a sequence on a channel.
struct AnimStart {
  float base_frame_time = 1.0F;
  float lead_in = 0.0F;  // seconds of lead-in; 0 (or -0) = none
  float clock = 0.0F;
  float speed = 1.0F;
  std::int16_t sequence = 0;
  std::int16_t frame_count = 0;
  std::int16_t ticks_per_frame = 0;
  std::int16_t looping = 0;
  std::int16_t start_frame = 0;
  std::int16_t active = 1;
  bool operator==(const AnimStart&) const = default;
};

// When `play_anim` restarts: 0 when the wanted sequence differs and the
// running one has ended, 1 when it has ended, 2 when it differs or has ended,
// any other value always.
namespace play_mode {
inline constexpr std::int32_t kNewWhenEnded = 0;
inline constexpr std::int32_t kWhenEnded = 1;
inline constexpr std::int32_t kNewOrEnded = 2;
}  // namespace play_mode

// A request of `play_anim`. `clock` and `speed` are the globals' `atime` and
// `anim_time_scale`.
struct AnimPlay {
  std::int32_t mode = play_mode::kNewOrEnded;
  float lead_in = 0.0F;
  float base_frame_time = 1.0F;
  float clock = 0.0F;
  float speed = 1.0F;
  std::int16_t sequence = 0;  // the wanted sequence
  std::int16_t start_frame = 0;
  bool operator==(const AnimPlay&) const = default;
};

// Step codes of `advance_anim`.
namespace anim_step {
inline constexpr std::int32_t kStill = 0;    // stopped, already ended, or ended now without looping
inline constexpr std::int32_t kRunning = 1;  // frame or lead-in fraction updated
inline constexpr std::int32_t kWrapped = 15;  // a looping sequence went back to its start
}  // namespace anim_step

// Bits of the channel's `flags`.
namespace anim_flag {
inline constexpr std::uint16_t kEndedMask = 0x00FF;  // low byte 0xff: the sequence has ended
inline constexpr std::uint16_t kWrapped = 0x0100;    // it ended by wrapping
inline constexpr std::uint16_t kOwnerBits = 0xF000;  // kept by a start
}  // namespace anim_flag

// Bit of the channel's `mode`: fractional frames allowed.
inline constexpr std::uint8_t kAnimFractionalMode = 0x02;

// Event bits of `play_anim`.
namespace anim_event {
inline constexpr std::uint32_t kStarted = 0x1;
inline constexpr std::uint32_t kEnded = 0x2;
inline constexpr std::uint32_t kEndedWanted =
    0x4;  // the ended sequence was the wanted or a looping one
inline constexpr std::uint32_t kReplacedFlagged = 0x8;  // the replaced sequence has flag bit 0
}  // namespace anim_event

struct AnimPlayResult {
  std::vector<std::int32_t> steps;  // one to three step codes, in order
  AnimChannel channel;              // the final channel, for the caller to store
  std::uint32_t status = 0;         // flags in bits 0-15, state in 16-23, mode in 24-31
  std::uint32_t events = 0;
  bool operator==(const AnimPlayResult&) const = default;
};

// Byte positions of the stored clock, relative to its base.
namespace anim_record {
inline constexpr std::size_t kSequenceCount = 12;    // i16
inline constexpr std::size_t kSequence = 14;         // i16
inline constexpr std::size_t kState = 18;            // u8
inline constexpr std::size_t kMode = 19;             // u8
inline constexpr std::size_t kBlend = 20;            // f32
inline constexpr std::size_t kFrame = 24;            // f32
inline constexpr std::size_t kRunningSequence = 28;  // i16
inline constexpr std::size_t kActive = 30;           // i16
inline constexpr std::size_t kStartTime = 32;        // f32
inline constexpr std::size_t kBlendEnd = 36;         // f32
inline constexpr std::size_t kOne = 40;              // f32, always 1.0
inline constexpr std::size_t kFrameTime = 44;        // f32
inline constexpr std::size_t kClock = 48;            // f32
inline constexpr std::size_t kLooping = 52;          // i16
inline constexpr std::size_t kFlags = 54;            // u16
inline constexpr std::size_t kNodeCount = 56;        // u32
inline constexpr std::size_t kSize = 60;
}  // namespace anim_record

namespace setup {

using AnimResult = std::expected<AnimChannel, UnsupportedNumericDomain>;
using AnimAdvance = std::expected<std::pair<AnimChannel, std::int32_t>, UnsupportedNumericDomain>;

// The 64-bit form of a sequence word: frame count in bits 0-15, ticks per
// frame in 16-31, looping in 32-47, flags in 48-63.
std::uint64_t pack_sequence_word(const SequenceWord& word);
SequenceWord unpack_sequence_word(std::uint64_t value);

// Starts the request's sequence on `channel` and returns a copy. On failure
// the fields stored before the failing step (frame time, clock, frame,
// active) stay changed.
AnimResult init_anim(AnimChannel& channel, const AnimStart& request);

// Moves `channel` to `clock` for a sequence of `frame_count` frames; returns
// a copy and the step code. On failure the fields stored before the failing
// step stay changed.
AnimAdvance advance_anim(AnimChannel& channel, float clock, std::int16_t frame_count, float speed);

// Advances `channel` in place on the sequence it runs (`playing` is that
// sequence's word), then, on a copy, starts the wanted sequence (`wanted` is
// its word) when the request's mode says so and advances it. Nothing when a
// step failed.
std::optional<AnimPlayResult> play_anim(AnimChannel& channel, const SequenceWord& playing,
                                        const SequenceWord& wanted, const AnimPlay& request);

// The channel written by write_anim_state at `base` (the block's sequence
// count and node count are not part of it).
AnimChannel read_anim_state(const ByteRecord& record, std::size_t base);

// Stores `channel` at byte `base` of a console record (anim_record layout).
// A record shorter than base + 60 is a program fault.
void write_anim_state(ByteRecord& record, std::size_t base, const AnimChannel& channel,
                      std::int16_t sequence_count, std::uint32_t node_count);

// A fresh channel with sequence 0 started from frame 0 (no lead-in, base
// frame time 1.0), or the fresh channel itself without a first word. Fails
// with "InitAnim: UnsupportedNumericDomain".
std::expected<AnimChannel, std::string> start_first_sequence(
    const std::optional<SequenceWord>& first, float clock, float speed);

}  // namespace setup
}  // namespace zef::core
