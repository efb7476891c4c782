/*
 * Mixes one music stream and any number of sound voices into interleaved stereo floats. render
 * enters the shared mixer and calls mix, which turns output frames into sound processor ticks,
 * adds the stream, adds each voice, then removes finished voices and clamps the sum. Stream and
 * voices resample alike: a phase counter decides when a new sample enters a four-entry history,
 * and interpolate weighs that history by the phase. All playback state lives in Mixer, so a sound
 * carries on smoothly from one buffer to the next.
 */
#include "zef/client/audio/mix.hpp"

#include <algorithm>
#include <cmath>

namespace zef::client::audio {
namespace {

// The sound processor's Gaussian interpolation table, as its public hardware
// documentation lists it.
// clang-format off
constexpr std::array<std::int16_t, 512> kGauss = {
    -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001,
    -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0001,
    0x0001, 0x0001, 0x0001, 0x0002, 0x0002, 0x0002, 0x0003, 0x0003,
    0x0003, 0x0004, 0x0004, 0x0005, 0x0005, 0x0006, 0x0007, 0x0007,
    0x0008, 0x0009, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E,
    0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0015, 0x0016, 0x0018,
    0x0019, 0x001B, 0x001C, 0x001E, 0x0020, 0x0021, 0x0023, 0x0025,
    0x0027, 0x0029, 0x002C, 0x002E, 0x0030, 0x0033, 0x0035, 0x0038,
    0x003A, 0x003D, 0x0040, 0x0043, 0x0046, 0x0049, 0x004D, 0x0050,
    0x0054, 0x0057, 0x005B, 0x005F, 0x0063, 0x0067, 0x006B, 0x006F,
    0x0074, 0x0078, 0x007D, 0x0082, 0x0087, 0x008C, 0x0091, 0x0096,
    0x009C, 0x00A1, 0x00A7, 0x00AD, 0x00B3, 0x00BA, 0x00C0, 0x00C7,
    0x00CD, 0x00D4, 0x00DB, 0x00E3, 0x00EA, 0x00F2, 0x00FA, 0x0101,
    0x010A, 0x0112, 0x011B, 0x0123, 0x012C, 0x0135, 0x013F, 0x0148,
    0x0152, 0x015C, 0x0166, 0x0171, 0x017B, 0x0186, 0x0191, 0x019C,
    0x01A8, 0x01B4, 0x01C0, 0x01CC, 0x01D9, 0x01E5, 0x01F2, 0x0200,
    0x020D, 0x021B, 0x0229, 0x0237, 0x0246, 0x0255, 0x0264, 0x0273,
    0x0283, 0x0293, 0x02A3, 0x02B4, 0x02C4, 0x02D6, 0x02E7, 0x02F9,
    0x030B, 0x031D, 0x0330, 0x0343, 0x0356, 0x036A, 0x037E, 0x0392,
    0x03A7, 0x03BC, 0x03D1, 0x03E7, 0x03FC, 0x0413, 0x042A, 0x0441,
    0x0458, 0x0470, 0x0488, 0x04A0, 0x04B9, 0x04D2, 0x04EC, 0x0506,
    0x0520, 0x053B, 0x0556, 0x0572, 0x058E, 0x05AA, 0x05C7, 0x05E4,
    0x0601, 0x061F, 0x063E, 0x065C, 0x067C, 0x069B, 0x06BB, 0x06DC,
    0x06FD, 0x071E, 0x0740, 0x0762, 0x0784, 0x07A7, 0x07CB, 0x07EF,
    0x0813, 0x0838, 0x085D, 0x0883, 0x08A9, 0x08D0, 0x08F7, 0x091E,
    0x0946, 0x096F, 0x0998, 0x09C1, 0x09EB, 0x0A16, 0x0A40, 0x0A6C,
    0x0A98, 0x0AC4, 0x0AF1, 0x0B1E, 0x0B4C, 0x0B7A, 0x0BA9, 0x0BD8,
    0x0C07, 0x0C38, 0x0C68, 0x0C99, 0x0CCB, 0x0CFD, 0x0D30, 0x0D63,
    0x0D97, 0x0DCB, 0x0E00, 0x0E35, 0x0E6B, 0x0EA1, 0x0ED7, 0x0F0F,
    0x0F46, 0x0F7F, 0x0FB7, 0x0FF1, 0x102A, 0x1065, 0x109F, 0x10DB,
    0x1116, 0x1153, 0x118F, 0x11CD, 0x120B, 0x1249, 0x1288, 0x12C7,
    0x1307, 0x1347, 0x1388, 0x13C9, 0x140B, 0x144D, 0x1490, 0x14D4,
    0x1517, 0x155C, 0x15A0, 0x15E6, 0x162C, 0x1672, 0x16B9, 0x1700,
    0x1747, 0x1790, 0x17D8, 0x1821, 0x186B, 0x18B5, 0x1900, 0x194B,
    0x1996, 0x19E2, 0x1A2E, 0x1A7B, 0x1AC8, 0x1B16, 0x1B64, 0x1BB3,
    0x1C02, 0x1C51, 0x1CA1, 0x1CF1, 0x1D42, 0x1D93, 0x1DE5, 0x1E37,
    0x1E89, 0x1EDC, 0x1F2F, 0x1F82, 0x1FD6, 0x202A, 0x207F, 0x20D4,
    0x2129, 0x217F, 0x21D5, 0x222C, 0x2282, 0x22DA, 0x2331, 0x2389,
    0x23E1, 0x2439, 0x2492, 0x24EB, 0x2545, 0x259E, 0x25F8, 0x2653,
    0x26AD, 0x2708, 0x2763, 0x27BE, 0x281A, 0x2876, 0x28D2, 0x292E,
    0x298B, 0x29E7, 0x2A44, 0x2AA1, 0x2AFF, 0x2B5C, 0x2BBA, 0x2C18,
    0x2C76, 0x2CD4, 0x2D33, 0x2D91, 0x2DF0, 0x2E4F, 0x2EAE, 0x2F0D,
    0x2F6C, 0x2FCC, 0x302B, 0x308B, 0x30EA, 0x314A, 0x31AA, 0x3209,
    0x3269, 0x32C9, 0x3329, 0x3389, 0x33E9, 0x3449, 0x34A9, 0x3509,
    0x3569, 0x35C9, 0x3629, 0x3689, 0x36E8, 0x3748, 0x37A8, 0x3807,
    0x3867, 0x38C6, 0x3926, 0x3985, 0x39E4, 0x3A43, 0x3AA2, 0x3B00,
    0x3B5F, 0x3BBD, 0x3C1B, 0x3C79, 0x3CD7, 0x3D35, 0x3D92, 0x3DEF,
    0x3E4C, 0x3EA9, 0x3F05, 0x3F62, 0x3FBD, 0x4019, 0x4074, 0x40D0,
    0x412A, 0x4185, 0x41DF, 0x4239, 0x4292, 0x42EB, 0x4344, 0x439C,
    0x43F4, 0x444C, 0x44A3, 0x44FA, 0x4550, 0x45A6, 0x45FC, 0x4651,
    0x46A6, 0x46FA, 0x474E, 0x47A1, 0x47F4, 0x4846, 0x4898, 0x48E9,
    0x493A, 0x498A, 0x49D9, 0x4A29, 0x4A77, 0x4AC5, 0x4B13, 0x4B5F,
    0x4BAC, 0x4BF7, 0x4C42, 0x4C8D, 0x4CD7, 0x4D20, 0x4D68, 0x4DB0,
    0x4DF7, 0x4E3E, 0x4E84, 0x4EC9, 0x4F0E, 0x4F52, 0x4F95, 0x4FD7,
    0x5019, 0x505A, 0x509A, 0x50DA, 0x5118, 0x5156, 0x5194, 0x51D0,
    0x520C, 0x5247, 0x5281, 0x52BA, 0x52F3, 0x532A, 0x5361, 0x5397,
    0x53CC, 0x5401, 0x5434, 0x5467, 0x5499, 0x54CA, 0x54FA, 0x5529,
    0x5558, 0x5585, 0x55B2, 0x55DE, 0x5609, 0x5632, 0x565B, 0x5684,
    0x56AB, 0x56D1, 0x56F6, 0x571B, 0x573E, 0x5761, 0x5782, 0x57A3,
    0x57C3, 0x57E2, 0x57FF, 0x581C, 0x5838, 0x5853, 0x586D, 0x5886,
    0x589E, 0x58B5, 0x58CB, 0x58E0, 0x58F4, 0x5907, 0x5919, 0x592A,
    0x593A, 0x5949, 0x5958, 0x5965, 0x5971, 0x597C, 0x5986, 0x598F,
    0x5997, 0x599E, 0x59A4, 0x59A9, 0x59AD, 0x59B0, 0x59B2, 0x59B3,
};
// clang-format on

constexpr std::array<std::array<std::int16_t, 4>, 256> make_rows() {
  // Regroups the table so that one row holds the four weights for one of 256 phase positions,
  // ordered from the oldest sample to the newest. Row 0 takes entries 255, 511, 256 and 0; row 255
  // takes 0, 256, 511 and 255. Every index therefore stays inside the 512 entries.
  std::array<std::array<std::int16_t, 4>, 256> rows{};
  for (std::size_t i = 0; i < 256; ++i) {
    rows[i] = {kGauss[255 - i], kGauss[511 - i], kGauss[256 + i], kGauss[i]};
  }
  return rows;
}

constexpr auto kRows = make_rows();

// The largest pitch step the counter takes in one tick.
constexpr std::int32_t kMaxStep = 0x3FFF;
// Phase and step are fixed point: 4096 units make up one source sample.
constexpr std::int32_t kOneSample = 4096;

// A rate equal to kTickRate gives 4096, one sample per tick, and half that rate gives 2048. The
// product is formed in 64 bits because a large rate times 4096 overflows 32. The cap keeps a tick
// below four samples of advance.
std::int32_t pitch_step(std::uint32_t rate) {
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(std::uint64_t{rate} * kOneSample / kTickRate, kMaxStep));
}

// The newest value sits in h[0] and the oldest in h[3]. The moves must run from the old end, or
// one value would be copied over the others.
void push_history(std::array<std::int32_t, 4>& h, std::int32_t value) {
  h[3] = h[2], h[2] = h[1], h[1] = h[0], h[0] = value;
}

// A phase of -1 makes the first tick with a nonzero step read a sample at once. The read position
// is not touched here; the caller resets it.
void restart_voice_sample(Voice& v) {
  v.envelope = zrq::kVoiceEnvelope;
  v.history = {};
  v.phase = -1;
  v.last_output = 0;
}

// Adds the stream to the buffer. Its samples must be present, since the pointer is dereferenced
// without a check; mix tests it first.
void mix_stream(Mixer& m, std::span<float> out, std::span<const std::uint8_t> ticks) {
  const std::vector<std::int16_t>& data = *m.stream_samples;
  // Zero channels count as one, which avoids a division by zero below. With one channel both sides
  // read index 0; with two the right side reads index 1.
  const std::uint32_t channels = m.stream_channels == 0 ? 1 : m.stream_channels;
  const std::int32_t step = static_cast<std::int32_t>(
      std::min<std::uint64_t>(std::uint64_t{m.stream_rate} * kOneSample / kTickRate, INT32_MAX));
  // 181/256 is about 0.707. It scales the sum of both channels in mono, so two equal channels come
  // out about 1.41 times as loud as one of them alone.
  const float gain = m.mono != 0 ? m.stream_gain * 181.0F / 256.0F : m.stream_gain;
  StreamSource left{data, m.stream_position, data.size() / channels, channels, 0, m.stream_mode};
  StreamSource right{data,     m.stream_position, data.size() / channels,
                     channels, channels - 1,      m.stream_mode};
  // The frame uses the values left by its last tick. A frame with no ticks repeats the previous
  // output, which is why last_left and last_right are kept in the mixer.
  for (std::size_t f = 0; f < ticks.size(); ++f) {
    for (std::uint8_t t = 0; t < ticks[f]; ++t) {
      zrq::voice_envelope(m.stream_envelope);
      const std::uint64_t start = m.stream_position;
      m.last_left = resample_channel(m.left_channel, step, left);
      // Both channels must read from the same frame, so the position goes back before the right
      // channel takes its turn. The right channel's advance is the one that remains.
      m.stream_position = start;
      m.last_right = resample_channel(m.right_channel, step, right);
    }
    const float e = static_cast<float>(m.stream_envelope.level) / 32768.0F;
    const float l = static_cast<float>(m.last_left) / 32768.0F * e;
    const float r = static_cast<float>(m.last_right) / 32768.0F * e;
    if (m.mono != 0) {
      out[2 * f] += (l + r) * gain;
      out[2 * f + 1] += (l + r) * gain;
    } else {
      out[2 * f] += l * gain;
      out[2 * f + 1] += r * gain;
    }
    // The frame in which the end was reached is still mixed. The function must return after the
    // reset, because data refers to the samples just released.
    if (left.ended || right.ended) {
      m.stream_samples.reset();
      m.stream_mode = kStreamNone;
      return;
    }
  }
}

// The shorter list sets the count, so an index below it is valid in both samples and rates.
std::size_t sample_count(const Voice& v) {
  return std::min(v.samples.size(), v.rates.size());
}

bool voice_finished(const Voice& v) {
  return v.current_sample >= sample_count(v);
}

// Steps one voice through the buffer.
void mix_voice(Mixer& m, Voice& v, std::span<float> out, std::span<const std::uint8_t> ticks) {
  // The gains are computed once for the whole buffer. The left gain is in the low 16 bits and the
  // right in the high 16, both signed, with 16384 as full scale: 0x20004000 means 1.0 left and 0.5
  // right.
  const std::uint32_t gains = zrq::voice_gains(m.voice_table, v.slot, m.pan_table);
  const float gl = static_cast<float>(static_cast<std::int16_t>(gains & 0xFFFF)) / 16384.0F;
  const float gr = static_cast<float>(static_cast<std::int16_t>(gains >> 16)) / 16384.0F;
  const std::size_t count = sample_count(v);
  for (std::size_t f = 0; f < ticks.size() && v.current_sample < count; ++f) {
    const std::vector<std::int16_t>* sample = v.samples[v.current_sample].get();
    // A null sample has length zero, so its first read marks it as ended.
    const std::size_t length = sample != nullptr ? sample->size() : 0;
    const std::int32_t step = pitch_step(v.rates[v.current_sample]);
    bool ended = false;
    for (std::uint8_t t = 0; t < ticks[f]; ++t) {
      zrq::voice_envelope(v.envelope);
      // After each tick the phase lies between -4096 and -1. From -1 with a step of 2048, p
      // becomes 2047, one sample is read and p falls to -2049; the next tick reaches -1 and reads
      // nothing. That is one sample every two ticks.
      std::int32_t p = v.phase + step;
      while (p >= 0) {
        std::int32_t value = 0;
        if (v.position < length) {
          value = (*sample)[v.position++];
        } else {
          // The end is noticed only on a read past the last sample. Zeros then fill the history
          // for the rest of this frame's ticks.
          ended = true;
        }
        push_history(v.history, value);
        p -= kOneSample;
      }
      v.phase = p;
      v.last_output = interpolate(v.history, p);
    }
    const float s = static_cast<float>(v.last_output) / 32768.0F *
                    static_cast<float>(v.envelope.level) / 32768.0F;
    out[2 * f] += s * gl;
    out[2 * f + 1] += s * gr;
    // Changing samples waits until the frame is mixed, so sample and step stay valid throughout
    // the tick loop.
    if (ended) {
      ++v.current_sample;
      v.position = 0;
      // Repeating returns to loop_start and not to the beginning: three samples with loop_start 1
      // play as 0, 1, 2, 1, 2. Without repeat the index stays at count, which voice_finished
      // reports.
      if (v.current_sample == count && v.repeat != 0) v.current_sample = v.loop_start;
      restart_voice_sample(v);
    }
  }
}

}  // namespace

const std::array<std::int16_t, 512>& gaussian_table() {
  return kGauss;
}

const std::array<std::array<std::int16_t, 4>, 256>& gaussian_rows() {
  return kRows;
}

// The phase is negative here; the shift and mask map -4096 to row 0 and -1 to row 255. Each
// product is shifted before the addition, so rounding happens per term, and shifting the total
// instead could give a different result.
std::int32_t interpolate(const std::array<std::int32_t, 4>& h, std::int32_t phase) {
  const auto& row = kRows[static_cast<std::size_t>((phase >> 4) & 0xFF)];
  return ((row[0] * h[3]) >> 15) + ((row[1] * h[2]) >> 15) + ((row[2] * h[1]) >> 15) +
         ((row[3] * h[0]) >> 15);
}

// Shares out ticks over the output frames and carries the fraction in accumulator across calls, so
// no time is lost between buffers. At 1.5 ticks per frame, starting from zero, the counts run 1,
// 2, 1, 2. A rate of zero counts as 1.
void tick_counts(double& accumulator, std::uint32_t rate, std::span<std::uint8_t> counts) {
  const double per_frame = static_cast<double>(kTickRate) / (rate == 0 ? 1 : rate);
  for (std::uint8_t& c : counts) {
    accumulator += per_frame;
    const double t = std::floor(accumulator);
    // Ticks above 255 are dropped, not carried over, because the full whole part is subtracted
    // below.
    c = static_cast<std::uint8_t>(std::clamp(t, 0.0, 255.0));
    accumulator -= t;
  }
}

// Advances one channel by one tick. The step is capped here, so callers may pass a larger one.
std::int32_t resample_channel(ChannelResampler& r, std::int32_t step, StreamSource& s) {
  std::int32_t p = r.phase + std::min(step, kMaxStep);
  while (p >= 0) {
    std::int32_t value = 0;
    // Wrapping happens just before a read, so a looping stream joins its end to its start without
    // a silent sample. An empty stream is excluded and ends below, even in loop mode.
    if (s.position >= s.total_frames && s.total_frames > 0 && s.mode == kStreamLoop) {
      s.position = 0;
    }
    if (s.position >= s.total_frames) {
      s.ended = true;
    } else {
      // Samples are interleaved: with two channels, frame 5 of the right channel is entry 11.
      value = s.samples[s.position * s.channels + s.channel_index];
      ++s.position;
    }
    push_history(r.history, value);
    p -= kOneSample;
  }
  r.phase = p;
  return interpolate(r.history, p);
}

void mix(Mixer& m, std::span<float> buffer) {
  std::fill(buffer.begin(), buffer.end(), 0.0F);
  const std::size_t frames = buffer.size() / 2;
  // The resize comes before the span is made, since it may move the storage the span points to.
  m.tick_counts.resize(frames);
  const std::span<const std::uint8_t> ticks(m.tick_counts.data(), frames);
  tick_counts(m.tick_accumulator, m.device_rate, m.tick_counts);

  if ((m.stream_mode == kStreamOnce || m.stream_mode == kStreamLoop) && m.stream_samples) {
    mix_stream(m, buffer, ticks);
  }

  for (Voice& v : m.voices) mix_voice(m, v, buffer, ticks);
  // Walking backwards keeps the remaining indexes valid after an erase. The slot is copied out
  // first because the voice no longer exists when the voice table is updated.
  for (std::size_t i = m.voices.size(); i-- > 0;) {
    if (!voice_finished(m.voices[i])) continue;
    const std::size_t slot = m.voices[i].slot;
    m.voices.erase(m.voices.begin() + static_cast<std::ptrdiff_t>(i));
    zrq::stop_voice(m.voice_table, slot);
    zrq::clear_voice_flag(m.voice_table, slot);
  }

  // Clamping waits until everything is added, so loud voices of opposite sign can still cancel
  // out.
  for (float& v : buffer) v = std::clamp(v, -1.0F, 1.0F);
}

void render(SharedMixer& shared, std::span<float> buffer) {
  const bool mixed = with_mixer(shared, [&](Mixer& m) { mix(m, buffer); });
  // If the mixer could not be entered, the buffer still has to be filled, or the device would play
  // whatever it held.
  if (!mixed) std::fill(buffer.begin(), buffer.end(), 0.0F);
}

}  // namespace zef::client::audio
