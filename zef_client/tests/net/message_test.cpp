/*
 * Pins down the wire format of the network messages: sizes, exact bytes, round trips and the error
 * text for malformed input. The helpers build one sample of each message type, which the
 * round-trip and truncation tests both go through. The layouts are written out as bytes by hand,
 * so a change made alike to encoder and decoder still fails. Integers are little-endian, and texts
 * and byte lists carry a four-byte length in front.
 */
#include "zef/client/net/message.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zef::client::net {
namespace {

PadInput sample_pad(std::uint8_t seed) {
  PadInput pad;
  pad.connected = 1;
  // Follows the seed's lowest bit, so samples with odd and even seeds cover both states of the
  // flag.
  pad.vectors_valid = seed & 1;
  pad.levels_valid = 1;
  for (std::size_t i = 0; i < pad.slots.size(); ++i) {
    pad.slots[i] = {static_cast<std::uint8_t>(i % 4), static_cast<std::uint8_t>(seed + i)};
  }
  return pad;
}

Digest32 sample_digest(std::uint8_t first) {
  Digest32 d;
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(first + i);
  return d;
}

// One message of every type, with every list and string non-empty where it has one.
std::vector<Message> sample_messages() {
  Step step;
  step.step = 0x01020304;
  for (std::size_t s = 0; s < kStepPads; ++s)
    step.pads[s] = sample_pad(static_cast<std::uint8_t>(s));
  // An empty list between machines with data must keep its place, or later actions would move to
  // the wrong machine.
  step.actions = {{}, {1, 2, 3}, {0xFF}};
  step.flags = 3;
  step.left = 0x04;
  Start start{.machine_count = 3,
              .machine_index = 2,
              .input_delay = 4,
              .values = {1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFF},
              .extras = {std::nullopt, Bytes{9, 8, 7}, Bytes{}}};
  return {
      Hello{.protocol = 2, .version = "1.3.2", .identity = sample_digest(10)},
      Welcome{},
      Refused{"the game is full"},
      Lobby{3},
      start,
      Input{.step = 77, .pads = {sample_pad(1), sample_pad(2)}, .actions = {0, 1, 2, 0xFE}},
      step,
      Digest{.step = 30, .digest = sample_digest(200)},
      Goodbye{"the host left \xE2\x9C\x93"},
      Ping{0xDEADBEEF},
      Pong{7},
      Lead{{0, 15, 0xFFFF}},
  };
}

TEST(NetMessage, EncodedSizes) {
  Step two_machines;
  two_machines.actions = {{}, {}};
  const struct {
    Message message;
    std::size_t size;
  } cases[] = {
      {Welcome{}, 1},
      {Hello{.protocol = 2, .version = "1.3.2", .identity = {}}, 50},
      {Ping{1}, 5},
      {Pong{1}, 5},
      {Lobby{2}, 2},
      {Digest{}, 37},
      {Input{}, 10},
      {Input{.step = 1, .pads = {PadInput{}, PadInput{}}, .actions = {1, 2, 3}}, 10 + 90 + 3},
      {two_machines, 376},
      {Lead{}, 2},
      {Lead{{1, 2, 3}}, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_message(c.message).size(), c.size) << "tag " << int(message_tag(c.message));
  }
  EXPECT_EQ(encode_message(Welcome{}), Bytes{2});
}

TEST(NetMessage, WireLayoutOfHelloInputAndStart) {
  // Hello: tag, magic, protocol, version text, identity.
  Bytes hello = {1, 'Z', 'E', 'F', 'N', 'E', 'T', 2, 0, 5, 0, 0, 0, '1', '.', '3', '.', '2'};
  const Digest32 identity = sample_digest(0x40);
  hello.insert(hello.end(), identity.begin(), identity.end());
  EXPECT_EQ(encode_message(Hello{.protocol = 2, .version = "1.3.2", .identity = identity}), hello);

  // Input: step, pad count, pads (flags packed into one byte), actions.
  PadInput pad;
  pad.connected = 1;
  pad.levels_valid = 1;
  pad.slots[0] = {1, 1};
  pad.slots[21] = {3, 0x80};
  // The flags byte 0x05 has bit 0 for connected and bit 2 for levels_valid; bit 1, vectors_valid,
  // is clear. The last two bytes are slot 0.
  Bytes input = {6, 0x10, 0x20, 0x30, 0x40, 1, 0x05, 1, 1};
  // Slots 1 to 20 are zero, two bytes each; slot 21 follows.
  input.resize(input.size() + 40, 0);
  input.insert(input.end(), {3, 0x80, 2, 0, 0, 0, 0xAA, 0xBB});
  EXPECT_EQ(encode_message(Input{.step = 0x40302010, .pads = {pad}, .actions = {0xAA, 0xBB}}),
            input);

  // Start: counts, values, then each extra as a marker and, when present, bytes.
  Bytes start = {5, 2, 1, 3};
  for (std::uint8_t v = 1; v <= 8; ++v) start.insert(start.end(), {v, 0, 0, 0});
  // Two extras: marker 0 for the absent one, then marker 1, a length of 1 and the byte 0x55.
  start.insert(start.end(), {2, 0, 1, 1, 0, 0, 0, 0x55});
  EXPECT_EQ(encode_message(Start{.machine_count = 2,
                                 .machine_index = 1,
                                 .input_delay = 3,
                                 .values = {1, 2, 3, 4, 5, 6, 7, 8},
                                 .extras = {std::nullopt, Bytes{0x55}}}),
            start);

  // Lead: count, then u16 values.
  EXPECT_EQ(encode_message(Lead{{0x0102, 3}}), (Bytes{12, 2, 0x02, 0x01, 3, 0}));
}

TEST(NetMessage, EveryTypeRoundTrips) {
  const auto messages = sample_messages();
  // Fails when a type is added to the variant without a sample here, which would leave it
  // untested.
  ASSERT_EQ(messages.size(), std::variant_size_v<Message>);
  for (const Message& m : messages) {
    const Bytes bytes = encode_message(m);
    EXPECT_EQ(bytes[0], message_tag(m));
    auto decoded = decode_message(bytes);
    ASSERT_TRUE(decoded) << "tag " << int(bytes[0]) << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, m) << "tag " << int(bytes[0]);
  }
}

TEST(NetMessage, EveryTruncationEndsEarly) {
  for (const Message& m : sample_messages()) {
    const Bytes bytes = encode_message(m);
    // Starts at the empty message and stops one byte short of the whole. Lengths must be checked
    // before contents: a Goodbye cut inside its last three-byte character has to report the early
    // end, not bad UTF-8.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      auto decoded = decode_message(std::span(bytes).first(n));
      ASSERT_FALSE(decoded) << "tag " << int(bytes[0]) << " cut to " << n;
      EXPECT_EQ(decoded.error().message, kEndsEarly) << "tag " << int(bytes[0]) << " cut to " << n;
    }
  }
}

TEST(NetMessage, BadMessagesGiveTheirTexts) {
  Bytes good_hello = encode_message(Hello{.protocol = 2, .version = "1.3.2", .identity = {}});
  Bytes bad_magic = good_hello;
  // Index 0 is the tag and 1 to 6 the magic, so this changes its last letter.
  bad_magic[6] = 'X';
  Bytes bad_version = good_hello;
  // The text starts at 13, after tag, magic, two bytes of protocol and four of length.
  bad_version[13] = 0xC0;  // an overlong lead byte
  const struct {
    const char* what;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"empty", {}, "message ends early"},
      {"6-byte Hello", {1, 'Z', 'E', 'F', 'N', 'E'}, "message ends early"},
      {"7-byte Hello", {1, 'Z', 'E', 'F', 'N', 'E', 'T'}, "message ends early"},
      {"7-byte Hello, bad magic",
       {1, 'Z', 'E', 'F', 'N', 'E', 'X'},
       "not a Cairnwold: Ember Oath network game"},
      {"bad magic", bad_magic, "not a Cairnwold: Ember Oath network game"},
      {"tag 0", {0}, "unknown message type 0"},
      {"tag 13", {13, 1, 2, 3}, "unknown message type 13"},
      {"tag 255", {255}, "unknown message type 255"},
      {"4-byte Ping", {10, 1, 2, 3}, "message ends early"},
      {"bad version", bad_version, "text is not UTF-8"},
      {"Refused, bad UTF-8", {3, 2, 0, 0, 0, 0xE2, 0x82}, "text is not UTF-8"},
      {"Goodbye, surrogate", {9, 3, 0, 0, 0, 0xED, 0xA0, 0x80}, "text is not UTF-8"},
      {"text longer than the message", {9, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "message ends early"},
      {"Input, fewer pads than counted", {6, 0, 0, 0, 0, 2, 0}, "message ends early"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_message(c.bytes);
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().message, c.error) << c.what;
  }
}

TEST(NetMessage, PadFlagsTakeOnlyTheLowThreeBits) {
  // All eight flag bits are set. The upper five are dropped on decoding, so encoding again gives
  // 0x07 at index 6, after the tag, step and pad count.
  Bytes bytes = {6, 0, 0, 0, 0, 1, 0xFF};
  bytes.resize(bytes.size() + 44, 0);
  bytes.insert(bytes.end(), {0, 0, 0, 0});
  auto decoded = decode_message(bytes);
  ASSERT_TRUE(decoded) << decoded.error().message;
  const PadInput& pad = std::get<Input>(*decoded).pads.at(0);
  EXPECT_EQ(pad.connected, 1);
  EXPECT_EQ(pad.vectors_valid, 1);
  EXPECT_EQ(pad.levels_valid, 1);
  EXPECT_EQ(encode_message(*decoded)[6], 0x07);
}

TEST(NetMessage, TrailingBytesAreIgnoredAndAnyExtraMarkerIsPresent) {
  auto ping = decode_message(Bytes{10, 1, 0, 0, 0, 9, 9, 9, 9});
  ASSERT_TRUE(ping);
  EXPECT_EQ(std::get<Ping>(*ping).sequence, 1U);

  Bytes start = {5, 2, 1, 3};
  start.resize(start.size() + 32, 0);
  // One extra with marker 7, which counts as present like 1 does. Its length of 2 takes 0xAB and
  // 0xCD; 0xEE is left over and ignored.
  start.insert(start.end(), {1, 7, 2, 0, 0, 0, 0xAB, 0xCD, 0xEE});
  auto decoded = decode_message(start);
  ASSERT_TRUE(decoded) << decoded.error().message;
  const auto& extras = std::get<Start>(*decoded).extras;
  ASSERT_EQ(extras.size(), 1U);
  EXPECT_EQ(extras[0], (Bytes{0xAB, 0xCD}));
}

}  // namespace
}  // namespace zef::client::net
