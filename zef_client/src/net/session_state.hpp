// The inside of a network session, shared by the host, join and lockstep
// sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zef/client/net/session.hpp"

namespace zef::client::net {

// One accepted connection of the host.
struct HostConnection {
  Connection handle;
  Instant accepted;
  Instant last_seen;
  bool ready = false;    // its Hello passed
  std::uint8_t id = 0;   // 1-255, cycling
  ConnectionId key = 0;  // never reused
  // Messages taken in the second that began at `counted_since`.
  Instant counted_since;
  std::size_t counted = 0;
  // What the machine said in a Goodbye before it went.
  std::string farewell;
};

// One machine's input for a pending step.
struct PendingInput {
  std::vector<PadInput> pads;
  Bytes actions;
  Instant arrival;
};

// The host's running game.
struct HostGame {
  // Machine index to connection position; machine 0 (the host) has none.
  std::vector<std::optional<std::size_t>> machines;
  std::uint8_t machine_count = 1;
  std::uint8_t left = 0;
  bool desync_reported = false;
  std::uint32_t next_step = 0;
  std::deque<StepInputs> released;
  std::vector<float> lead;
  std::map<std::uint32_t, std::vector<std::optional<PendingInput>>> pending;
  // Per machine: the action bytes its pending inputs hold.
  std::vector<std::size_t> pending_action_bytes;
  std::map<std::uint32_t, std::vector<std::optional<Digest32>>> digests;
  // The step after the last one whose digests were compared.
  std::uint32_t digest_floor = 0;
};

struct HostSession {
  EventSender events_sender;
  EventReceiver events;
  std::string version;
  Digest32 identity{};
  Socket listener;
  std::uint16_t port = 0;
  std::vector<HostConnection> connections;
  std::uint8_t next_id = 1;
  ConnectionId next_key = 1;
  std::uint8_t announced = 0;
  std::vector<NetEvent> pending_events;
  std::uint8_t step_flags = 0;
  std::optional<HostGame> game;
};

struct JoinSession {
  // Until the connect thread has answered.
  std::optional<Receiver<JoinResult>> connecting;
  EventSender events_sender;
  EventReceiver events;
  Connection connection;
  std::string address;
  std::string version;
  Digest32 identity{};
  Timing timing;
  Instant last_ping;
  std::uint32_t ping_counter = 0;
  std::map<std::uint32_t, Instant> pings;
  // Released steps from the last one taken to kStepWindow beyond it.
  std::map<std::uint32_t, StepInputs> steps;
  std::uint32_t last_taken = 0;
  bool welcomed = false;
  bool started = false;
  bool ended = false;
  std::uint8_t machine_index = 0;
  std::uint8_t machine_count = 0;
  std::uint8_t known_left = 0;
};

struct Session::State {
  Timeouts timeouts;
  NowFunction clock;
  std::variant<HostSession, JoinSession> kind;

  Instant now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
};

// Host internals used across the host and lockstep sources.
// Closes the connection; after the start its machine leaves, for the reason.
void drop_connection(HostSession& host, std::size_t position, std::vector<NetEvent>& events,
                     std::string reason = {});
// Tells the machine the fault (Refused in the lobby, Goodbye in the game),
// then drops its connection.
void drop_for_fault(HostSession& host, std::size_t position, std::string text,
                    std::vector<NetEvent>& events);
void host_input(Session::State& state, HostSession& host, std::size_t position, LocalInput input,
                std::vector<NetEvent>& events);
void host_digest(HostSession& host, std::size_t position, const Digest& digest,
                 std::vector<NetEvent>& events);
// The lowest step whose digests the host still takes.
std::uint32_t oldest_unconfirmed_step(const HostGame& game);
void release_steps(HostSession& host);
std::vector<std::size_t> stalled_connections(const Session::State& state, const HostSession& host);
std::vector<std::uint32_t> complete_digest_steps(const HostGame& game);

std::optional<GameStart> start_host_game(HostSession& host, std::uint8_t input_delay,
                                         const std::array<std::uint32_t, 8>& values,
                                         std::vector<std::optional<Bytes>> extras);
void leave_host(HostSession& host, std::string_view text);
void host_own_input(HostSession& host, LocalInput input, Instant now);
void host_own_digest(HostSession& host, std::uint32_t step, const Digest32& digest);
std::optional<StepInputs> host_take_step(HostSession& host, std::uint32_t step);

// Join internals.
std::vector<NetEvent> poll_join(Session::State& state, JoinSession& join);
std::optional<StepInputs> join_take_step(JoinSession& join, std::uint32_t step);
std::vector<NetEvent> poll_host(Session::State& state, HostSession& host);

}  // namespace zef::client::net
