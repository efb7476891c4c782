// A network game session: the host of a game or a machine that joins one.
//
// The host listens, checks each joining machine's version, protocol and game
// data, keeps the lobby count, starts the game and then runs the lockstep:
// it collects every machine's input for a step, releases the step to all
// machines (itself included) and compares the state digests that every
// machine sends at every 30th step. A joining machine connects, says Hello,
// waits for the start, sends its inputs and digests and receives the
// released steps; it measures the round trip with Ping and Pong.
//
// Everything runs on the caller's thread: `poll` is called once per frame
// and never blocks; the connections' own threads reach the session only
// through channels. Every wait comes from `Timeouts` and the session's
// clock, which tests replace.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zef/client/net/connection.hpp"
#include "zef/client/net/message.hpp"

namespace zef::client::net {

using Instant = std::chrono::steady_clock::time_point;
// The session's clock; an empty function reads the steady clock.
using NowFunction = std::function<Instant()>;

// Player slots of the game; a released step carries eight pad slots.
inline constexpr std::uint8_t kPlayerSlots = 4;
// Machines of a game, the host included.
inline constexpr std::uint8_t kMaxMachines = 4;
// Connections the host keeps before the start.
inline constexpr std::size_t kLobbySlots = 3;
// How far ahead of the next release the host takes a joined machine's input.
inline constexpr std::uint32_t kStepWindow = 1024;
// The host keeps a machine's digest for a step from the oldest unconfirmed
// step (the later of the step after the last compared one and the next
// release less kDigestBehind) to kDigestAhead steps beyond the next release;
// a digest outside closes the sender's connection. A machine sends its
// digest when it plays the step, at most about 30 steps behind the release,
// and never ahead of it.
inline constexpr std::uint32_t kDigestBehind = 1024;
inline constexpr std::uint32_t kDigestAhead = 1024;
// A Step with every machine's actions fits one frame: 368 bytes of step,
// pads, counts, flags and mask, then per machine a 4-byte length and its
// actions. More in one input closes the sender's connection.
inline constexpr std::size_t kStepFixedBytes = 1 + 4 + kStepPads * kPadWireSize + 1 + 1 + 1;
inline constexpr std::size_t kMaxActionBytes =
    (kMaxMessageLength - kStepFixedBytes - 4 * 4) / 4;  // 262,048
static_assert(kStepFixedBytes + 4 * (4 + kMaxActionBytes) <= kMaxMessageLength);
// Action bytes of one machine's inputs waiting for their steps; more closes
// its connection. A machine sends at most about 30 steps ahead of the steps
// it has played, so this holds 64 inputs of the largest kind.
inline constexpr std::size_t kMaxPendingActionBytes = 64 * kMaxActionBytes;
// Messages one connection may send in one second; more closes it. The game
// sends about 34 a second (30 inputs, 2 pings, 2 digests).
inline constexpr std::size_t kMaxMessagesPerSecond = 2000;
// A state digest goes out at every step that is a multiple of this.
inline constexpr std::uint32_t kDigestInterval = 30;

// Round trip to the host and this machine's input lead, in milliseconds.
struct Timing {
  std::optional<float> rtt_ms;
  std::optional<float> early_ms;
  bool operator==(const Timing&) const = default;
};

namespace event {
// The number of machines in the lobby, host included, changed.
struct Lobby {
  std::uint8_t count = 0;
  bool operator==(const Lobby&) const = default;
};
// The host started the game (joined machines only).
struct Started {
  GameStart start;
  bool operator==(const Started&) const = default;
};
// A machine left the running game; its inputs are no longer awaited.
struct MachineLeft {
  std::uint8_t machine = 0;
  // Why, when the host knows: the fault it found, or the machine's Goodbye.
  std::string reason;
  bool operator==(const MachineLeft&) const = default;
};
// The session is over; the text says why.
struct Ended {
  std::string text;
  bool operator==(const Ended&) const = default;
};
}  // namespace event

using NetEvent = std::variant<event::Lobby, event::Started, event::MachineLeft, event::Ended>;

struct SessionOptions {
  Timeouts timeouts;
  NowFunction now;
  // The host's listening address.
  std::string bind_address = "0.0.0.0";
};

// A host or a join session. Move-only; dropping it closes its connections.
class Session {
 public:
  struct State;
  explicit Session(std::unique_ptr<State> state);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();

  bool is_host() const;
  State& state() { return *state_; }
  const State& state() const { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Listens on the port (0: the system chooses) of the bind address. Fails
// with the system's error.
std::expected<Session, NetError> host(std::uint16_t port, std::string_view version,
                                      const Digest32& identity, SessionOptions options = {});

// Starts connecting to "host:port"; a failure arrives later as `Ended`.
Session join(std::string address, std::string_view version, const Digest32& identity,
             SessionOptions options = {});

// This frame's events, in the order they arose. Never blocks.
std::vector<NetEvent> poll(Session& session);

// Starts the game on a host session that has not started one: the ready
// machines join, the others are refused. None on a join session or when the
// game has started. A delay of 0 becomes 1, one above 30 becomes 30.
std::optional<GameStart> start_game(Session& session, std::uint8_t input_delay,
                                    const std::array<std::uint32_t, 8>& values,
                                    std::vector<std::optional<Bytes>> extras);

// Host: says Goodbye with the text on every open connection and closes them.
// Join: closes the connection (the text is not sent).
void leave(Session& session, std::string_view text);

// After leave: waits until every connection has sent what was queued (the
// Goodbye too) and shut down, or the deadline passed (false).
bool wait_sent(const Session& session, Instant deadline);

// "port N" on a host, the joined address on a join session.
std::string address_text(const Session& session);

// This machine's input for a step.
void send_input(Session& session, LocalInput input);

// The released inputs of exactly that step, once they are here.
std::optional<StepInputs> take_step_inputs(Session& session, std::uint32_t step);

// Whether the released inputs of that step are here to take.
bool has_step_inputs(const Session& session, std::uint32_t step);

// This machine's state digest at a step.
void send_digest(Session& session, std::uint32_t step, const Digest32& digest);

// Host: flag bits for the next released step. Nothing on a join session.
void add_step_flags(Session& session, std::uint8_t bits);

Timing timing(const Session& session);

// The player slots a machine owns: machine, machine + count, ... below 4.
std::vector<std::uint8_t> machine_player_slots(std::uint8_t machine, std::uint8_t machine_count);

}  // namespace zef::client::net
