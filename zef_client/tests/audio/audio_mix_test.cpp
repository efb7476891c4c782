#include "zef/client/audio/mix.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace zef::client::audio {
namespace {

TEST(AudioGaussian, TableFromTheHardwareDocumentation) {
  const auto& g = gaussian_table();
  EXPECT_EQ(g[0], -1);
  EXPECT_EQ(g[256], 4871);
  EXPECT_EQ(g[511], 22963);
  for (std::size_t i = 0; i < 256; ++i) {
    const auto& row = gaussian_rows()[i];
    EXPECT_EQ(row[0], g[255 - i]);
    EXPECT_EQ(row[3], g[i]);
    const int sum = row[0] + row[1] + row[2] + row[3];
    EXPECT_GE(sum, 32639) << "phase " << i;
    EXPECT_LE(sum, 32641) << "phase " << i;
  }
}

TEST(AudioMix, TickCountsFollowTheDeviceRate) {
  double acc = 0;
  std::vector<std::uint8_t> ticks(1000);
  tick_counts(acc, 48000, ticks);
  EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 1), 1000);

  acc = 0;
  std::vector<std::uint8_t> first(12);
  tick_counts(acc, 44100, first);
  EXPECT_EQ(first, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
  // A second's worth of frames in uneven buffers carries the fraction along.
  std::vector<std::uint8_t> rest(44100 - 12);
  tick_counts(acc, 44100, std::span(rest).first(1000));
  tick_counts(acc, 44100, std::span(rest).subspan(1000));
  const int total =
      std::accumulate(first.begin(), first.end(), 0) + std::accumulate(rest.begin(), rest.end(), 0);
  EXPECT_NEAR(total, 48000, 1);
  // A device below the tick rate gets frames without a tick.
  acc = 0;
  std::vector<std::uint8_t> slow(4);
  tick_counts(acc, 96000, slow);
  EXPECT_EQ(slow, (std::vector<std::uint8_t>{0, 1, 0, 1}));
}

// A mixer whose pan table is flat at unity, so a voice of volume 255 has the
// gain 16383/16384 on both sides whatever its pan.
Mixer flat_mixer() {
  Mixer m;
  m.pan_table.fill(16384);
  return m;
}

Voice add_voice(Mixer& m, std::vector<std::vector<std::int16_t>> samples, std::uint8_t repeat = 0) {
  const zrq::Allocation a = zrq::allocate_voice(m.voice_table, 255 << 16, 1, 127, 0, 0);
  EXPECT_TRUE(a.taken);
  Voice v;
  for (auto& s : samples) {
    v.samples.push_back(std::make_shared<const std::vector<std::int16_t>>(std::move(s)));
    v.rates.push_back(48000);
  }
  v.slot = a.slot;
  v.repeat = repeat;
  m.voices.push_back(v);
  return v;
}

// The reference order of the mix: output / 32768 x level / 32768 x gain.
float voice_value(int out, int level) {
  constexpr float kGain = 16383.0F / 16384.0F;
  return static_cast<float>(out) / 32768.0F * static_cast<float>(level) / 32768.0F * kGain;
}

TEST(AudioMix, AHundredSampleSoundIsReadInAHundredFrames) {
  Mixer m = flat_mixer();
  add_voice(m, {std::vector<std::int16_t>(100, 16384), {7}});
  std::vector<float> buf(2 * 100);
  mix(m, buf);
  // Interpolation at phase -1 weighs h0..h3 by 4807, 22963, 4871, -1 (/32768):
  // the history fills over four ticks while the envelope attacks and decays.
  const std::vector<std::pair<int, int>> head = {
      {2403, 14336}, {2403 + 11481, 28672}, {2403 + 11481 + 2435, 32767}, {16318, 16383}};
  for (std::size_t f = 0; f < head.size(); ++f) {
    EXPECT_EQ(buf[2 * f], voice_value(head[f].first, head[f].second)) << f;
    EXPECT_EQ(buf[2 * f + 1], buf[2 * f]) << f;
  }
  for (std::size_t f = 4; f < 100; ++f) ASSERT_EQ(buf[2 * f], voice_value(16318, 16383)) << f;
  ASSERT_EQ(m.voices.size(), 1U);
  EXPECT_EQ(m.voices[0].current_sample, 0U);
  EXPECT_EQ(m.voices[0].position, 100U);

  // Frame 101 reads past the end: a zero enters the history, then the voice
  // moves on to its second sample with a new envelope.
  std::vector<float> one(2);
  mix(m, one);
  EXPECT_EQ(one[0], voice_value(-1 + 2435 + 11481, 16383));
  EXPECT_EQ(m.voices[0].current_sample, 1U);
  EXPECT_EQ(m.voices[0].position, 0U);
  EXPECT_EQ(m.voices[0].envelope, zrq::kVoiceEnvelope);
  EXPECT_EQ(m.voices[0].phase, -1);

  // The second sample (one value) ends the list: the voice is retired and its slot freed.
  std::vector<float> two(4);
  mix(m, two);
  EXPECT_TRUE(m.voices.empty());
  EXPECT_FALSE(m.voice_table.slots[0].busy());
}

TEST(AudioMix, ARepeatingOneSampleSoundPlaysForever) {
  Mixer m = flat_mixer();
  add_voice(m, {{8192}}, 1);
  std::vector<float> buf(2 * 1000);
  for (int round = 0; round < 5; ++round) mix(m, buf);
  ASSERT_EQ(m.voices.size(), 1U);
  EXPECT_TRUE(m.voice_table.slots[m.voices[0].slot].busy());
  // Odd frames read the sample, even frames read past it and restart it.
  for (std::size_t f = 0; f < 1000; f += 2) {
    ASSERT_EQ(buf[2 * f], voice_value(1201, 14336)) << f;
    ASSERT_EQ(buf[2 * f + 2], voice_value(5740, 28672)) << f;
  }
}

// A three-frame 48 kHz stereo stream, left 16384 and right 8192.
Mixer stream_mixer(std::uint8_t mono) {
  Mixer m;
  m.stream_samples = std::make_shared<const std::vector<std::int16_t>>(
      std::vector<std::int16_t>{16384, 8192, 16384, 8192, 16384, 8192});
  m.stream_rate = 48000;
  m.stream_channels = 2;
  m.stream_gain = 1.0F;
  m.stream_mode = kStreamOnce;
  m.mono = mono;
  return m;
}

float stream_value(int out, int level) {
  return static_cast<float>(out) / 32768.0F * (static_cast<float>(level) / 32768.0F);
}

// (left, right, envelope) of each frame; the fourth reads past the end.
const std::vector<std::array<int, 3>> kStreamFrames = {{2403, 1201, 14336},
                                                       {13884, 5740 + 1201, 28672},
                                                       {16319, 1217 + 5740 + 1201, 32767},
                                                       {13915, -1 + 1217 + 5740, 16383}};

TEST(AudioMix, AStreamEndingMidBufferIsDroppedAtTheEndOfThatFrame) {
  Mixer m = stream_mixer(0);
  std::vector<float> buf(2 * 8, 0.5F);
  mix(m, buf);
  for (std::size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(buf[2 * f], stream_value(kStreamFrames[f][0], kStreamFrames[f][2])) << f;
    EXPECT_EQ(buf[2 * f + 1], stream_value(kStreamFrames[f][1], kStreamFrames[f][2])) << f;
  }
  for (std::size_t i = 8; i < 16; ++i) EXPECT_EQ(buf[i], 0.0F) << i;
  EXPECT_EQ(m.stream_mode, kStreamNone);
  EXPECT_FALSE(m.stream_samples);
}

TEST(AudioMix, MonoSumsTheStreamSidesAt181Of256) {
  Mixer m = stream_mixer(1);
  std::vector<float> buf(2 * 4);
  mix(m, buf);
  for (std::size_t f = 0; f < 4; ++f) {
    const float l = stream_value(kStreamFrames[f][0], kStreamFrames[f][2]);
    const float r = stream_value(kStreamFrames[f][1], kStreamFrames[f][2]);
    EXPECT_EQ(buf[2 * f], (l + r) * (1.0F * 181.0F / 256.0F)) << f;
    EXPECT_EQ(buf[2 * f + 1], buf[2 * f]) << f;
  }
}

TEST(AudioMix, AOneChannelStreamFeedsBothSidesAndLoops) {
  Mixer m;
  m.stream_samples =
      std::make_shared<const std::vector<std::int16_t>>(std::vector<std::int16_t>{16384, 16384});
  m.stream_rate = 48000;
  m.stream_channels = 1;
  m.stream_gain = 0.5F;
  m.stream_mode = kStreamLoop;
  std::vector<float> buf(2 * 64);
  mix(m, buf);
  EXPECT_EQ(buf[0], stream_value(2403, 14336) * 0.5F);
  for (std::size_t f = 0; f < 64; ++f) ASSERT_EQ(buf[2 * f], buf[2 * f + 1]) << f;
  EXPECT_EQ(buf[2 * 63], stream_value(16318, 16383) * 0.5F);
  EXPECT_EQ(m.stream_mode, kStreamLoop);
}

TEST(AudioMix, ABrokenLockGivesSilence) {
  SharedMixer shared;
  shared.state = flat_mixer();
  add_voice(shared.state, {std::vector<std::int16_t>(100, 16384)});
  std::vector<float> buf(2 * 16, 0.25F);
  render(shared, buf);
  EXPECT_NE(buf[2], 0.0F);
  shared.poisoned = true;
  std::fill(buf.begin(), buf.end(), 0.25F);
  render(shared, buf);
  EXPECT_EQ(buf, std::vector<float>(2 * 16, 0.0F));
  EXPECT_FALSE(with_mixer(shared, [](Mixer&) {}));
}

TEST(AudioMix, OutputIsClampedToUnit) {
  Mixer m = stream_mixer(0);
  m.stream_gain = 200.0F;
  std::vector<float> buf(2 * 4);
  mix(m, buf);
  for (float v : buf) {
    EXPECT_LE(v, 1.0F);
    EXPECT_GE(v, -1.0F);
  }
  EXPECT_EQ(buf[4], 1.0F);
}

}  // namespace
}  // namespace zef::client::audio
