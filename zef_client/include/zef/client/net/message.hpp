// Network messages and their wire form.
//
// Every byte between two machines of a network game is one of twelve
// messages, each sent as one frame: a u32 little-endian length (at most
// 1 MiB, counting the tag) and the message. The message is a tag byte (1-12)
// followed by its fields; integers are little-endian, byte strings and texts
// carry a u32 length, lists a u8 count. A pad record travels packed into 45
// bytes: its three flags in the low bits of one byte, then its 44 button
// bytes. The decoder never trusts a length or count before the bytes are
// there, ignores bytes after the last field, and reports every fault as one
// of a few fixed texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zef/core/game/players/players.hpp"

namespace zef::client::net {

// One player's pad input for one step, 47 bytes in the console layout.
using PadInput = core::PadStatus;
static_assert(sizeof(PadInput) == 47);

// The wire form of a PadInput.
inline constexpr std::size_t kPadWireSize = 45;
// Pad slots of a released step.
inline constexpr std::size_t kStepPads = 8;
// The largest message a frame may carry.
inline constexpr std::uint32_t kMaxMessageLength = 1'048'576;
// The handshake's magic, protocol and version.
inline constexpr std::array<std::uint8_t, 6> kMagic = {'Z', 'E', 'F', 'N', 'E', 'T'};
inline constexpr std::uint16_t kProtocol = 2;
inline constexpr std::string_view kVersion = "1.3.2";

using Bytes = std::vector<std::uint8_t>;
// A game-data identity or a state digest.
using Digest32 = std::array<std::uint8_t, 32>;

// A decoding failure: one of the fixed texts below.
struct NetError {
  std::string message;
  bool operator==(const NetError&) const = default;
};

inline constexpr std::string_view kEndsEarly = "message ends early";
inline constexpr std::string_view kNotUtf8 = "text is not UTF-8";
inline constexpr std::string_view kBadMagic = "not a Cairnwold: Ember Oath network game";

// Tag 1, from a joining machine.
struct Hello {
  std::uint16_t protocol = kProtocol;
  std::string version;
  Digest32 identity{};
  bool operator==(const Hello&) const = default;
};
// Tag 2, from the host: the Hello was accepted.
struct Welcome {
  bool operator==(const Welcome&) const = default;
};
// Tag 3, from the host.
struct Refused {
  std::string reason;
  bool operator==(const Refused&) const = default;
};
// Tag 4, from the host: machines in the lobby.
struct Lobby {
  std::uint8_t count = 0;
  bool operator==(const Lobby&) const = default;
};
// Tag 5, from the host: the game starts.
struct GameStart {
  std::uint8_t machine_count = 0;
  std::uint8_t machine_index = 0;
  std::uint8_t input_delay = 0;
  std::array<std::uint32_t, 8> values{};
  std::vector<std::optional<Bytes>> extras;
  bool operator==(const GameStart&) const = default;
};
// Tag 6, from a joined machine: its players' pads for one step.
struct LocalInput {
  std::uint32_t step = 0;
  std::vector<PadInput> pads;
  Bytes actions;
  bool operator==(const LocalInput&) const = default;
};
// Tag 7, from the host: the inputs of every machine for one step.
struct StepInputs {
  std::uint32_t step = 0;
  std::array<PadInput, kStepPads> pads{};
  std::vector<Bytes> actions;  // one per machine, machine 0 first
  std::uint8_t flags = 0;
  std::uint8_t left = 0;  // bit M: machine M has left
  bool operator==(const StepInputs&) const = default;
};
// Tag 8, from a joined machine: its state digest at a step.
struct Digest {
  std::uint32_t step = 0;
  Digest32 digest{};
  bool operator==(const Digest&) const = default;
};
// Tag 9, from the host: the game ends, with the reason.
struct Goodbye {
  std::string text;
  bool operator==(const Goodbye&) const = default;
};
// Tags 10 and 11: the round-trip probe and its answer.
struct Ping {
  std::uint32_t sequence = 0;
  bool operator==(const Ping&) const = default;
};
struct Pong {
  std::uint32_t sequence = 0;
  bool operator==(const Pong&) const = default;
};
// Tag 12, from the host: each machine's lead in milliseconds.
struct Lead {
  std::vector<std::uint16_t> values;
  bool operator==(const Lead&) const = default;
};

using Start = GameStart;
using Input = LocalInput;
using Step = StepInputs;

// The tag of an alternative is its index + 1.
using Message = std::variant<Hello, Welcome, Refused, Lobby, Start, Input, Step, Digest, Goodbye,
                             Ping, Pong, Lead>;

// The message's tag byte.
std::uint8_t message_tag(const Message& message);

// The message bytes (tag and fields, without the frame length). A list over
// 255 entries or a byte string over 4 GiB is a program fault.
Bytes encode_message(const Message& message);

// Appends the 45-byte wire form of one pad record.
void encode_pad_input(const PadInput& pad, Bytes& out);

// Decodes one frame's message bytes; bytes after the last field are ignored.
std::expected<Message, NetError> decode_message(std::span<const std::uint8_t> bytes);

// Field readers over the message bytes from `pos`, which they advance; each
// fails with "message ends early" when its field runs past the end.
std::expected<std::uint8_t, NetError> read_u8(std::span<const std::uint8_t> bytes,
                                              std::size_t& pos);
std::expected<std::uint16_t, NetError> read_u16(std::span<const std::uint8_t> bytes,
                                                std::size_t& pos);
std::expected<std::uint32_t, NetError> read_u32(std::span<const std::uint8_t> bytes,
                                                std::size_t& pos);
std::expected<Digest32, NetError> read_digest(std::span<const std::uint8_t> bytes,
                                              std::size_t& pos);
// A u32 length, then that many bytes.
std::expected<Bytes, NetError> read_bytes(std::span<const std::uint8_t> bytes, std::size_t& pos);
// As read_bytes; "text is not UTF-8" when the bytes are not.
std::expected<std::string, NetError> read_text(std::span<const std::uint8_t> bytes,
                                               std::size_t& pos);

}  // namespace zef::client::net
