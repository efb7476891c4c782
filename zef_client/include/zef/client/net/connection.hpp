// Network connections and their threads.
//
// Each TCP connection is served by a reader thread, which decodes frames and
// hands the messages to the session's events channel, and a writer thread,
// which sends the session's messages in order, optionally after an
// artificial delay (ZEF_NET_LAG_MS, ZEF_NET_JITTER_MS). A joining machine
// connects on a connect thread of its own. The session keeps only the
// connection handle and never waits on the network. The threads are
// detached: ending the program never waits for them.
//
// No peer can block or bloat this machine: a write that makes no progress
// for the send time-out ends the connection; so does a writer queue over
// 4 MiB; a reader stops reading (and TCP slows its peer) while its
// connection has over 1,024 events or 4 MiB that the session has not taken.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "zef/client/net/channel.hpp"
#include "zef/client/net/message.hpp"
#include "zef/client/net/socket.hpp"

namespace zef::client::net {

// The key the reader puts on its events. A joined machine's one connection
// is 0; the host never reuses a key, so a late event of a dropped
// connection cannot reach a newer one.
using ConnectionId = std::uint64_t;

// Every wait of the network layer.
struct Timeouts {
  std::chrono::milliseconds connect{8000};        // per resolved address
  std::chrono::milliseconds send{5000};           // a write that makes no progress
  std::chrono::milliseconds stall{15000};         // a machine silent while the game waits on it
  std::chrono::milliseconds ping_interval{500};   // between a joined machine's pings
  std::chrono::milliseconds ping_expiry{10000};   // a ping unanswered this long is forgotten
  std::chrono::milliseconds refusal_write{1000};  // the host's direct write of a refusal
  std::chrono::milliseconds hello{10000};         // a lobby connection without a good Hello
};

// Bytes a connection's writer may have queued; more closes the connection.
inline constexpr std::size_t kWriterQueueLimit = 4 * 1024 * 1024;
// Events and bytes of one connection the session may leave untaken before
// its reader stops reading.
inline constexpr std::size_t kReaderEventLimit = 1024;
inline constexpr std::size_t kReaderByteLimit = 4 * 1024 * 1024;
// The ceiling of the lag and of the jitter, in milliseconds.
inline constexpr double kMaxDelayMillis = 60'000.0;

// The connection has ended; at most one per connection, after its last message.
struct Closed {
  std::string text;
  // The peer sent a frame this side could not read (its length or message).
  bool bad_frame = false;
  bool operator==(const Closed&) const = default;
};

struct ConnectionEvent {
  ConnectionId id = 0;
  std::variant<Message, Closed> event;
  // When the reader had it off the stream.
  std::chrono::steady_clock::time_point arrived{};
};

// The clock a reader stamps arrivals with; the steady clock when empty.
using ArrivalClock = std::function<std::chrono::steady_clock::time_point()>;

using EventSender = Sender<ConnectionEvent>;
using EventReceiver = Receiver<ConnectionEvent>;

// A message queued for the writer: when it was queued and its bytes. A
// framed item holds the rest of a frame whose start is already sent.
struct OutgoingMessage {
  std::chrono::steady_clock::time_point queued;
  Bytes bytes;
  bool framed = false;
};

// The frame of a message: its u32 little-endian length, then its bytes.
Bytes frame_of(const Bytes& message);

namespace detail {
struct ConnectionState;
}

// What the session keeps of a connection. Closing it (or dropping it) lets
// the writer send what is queued, then shut the connection down.
class Connection {
 public:
  Connection() = default;  // a closed handle
  bool closed() const { return !writer_.has_value(); }
  void close() { writer_.reset(); }
  // After close: waits until the writer has sent what was queued and shut
  // the connection down, or the deadline passed (false).
  bool wait_written(std::chrono::steady_clock::time_point deadline) const;

 private:
  friend std::expected<Connection, NetError> start_connection(Socket, ConnectionId,
                                                              const EventSender&, const Timeouts&,
                                                              ArrivalClock);
  friend void send_message(Connection&, const Message&);

  std::optional<Sender<OutgoingMessage>> writer_;
  std::shared_ptr<detail::ConnectionState> state_;
};

// Sets no-delay, starts the reader and the writer. On failure the stream is
// closed and the system's error returned.
std::expected<Connection, NetError> start_connection(Socket stream, ConnectionId id,
                                                     const EventSender& events,
                                                     const Timeouts& timeouts = {},
                                                     ArrivalClock clock = {});

// Queues the message for the writer. Nothing happens on a closed handle or
// a stopped writer; a queue that would pass 4 MiB closes the connection.
// Without an artificial delay, a message that finds nothing queued before
// it is written at once, as far as the socket takes it without waiting;
// the writer sends the rest.
void send_message(Connection& connection, const Message& message);

// A switch in milliseconds: set only when it parses as a decimal number
// greater than 0 ("1e2" is 100; "0", "-5", "abc" or unset are unset).
std::optional<double> env_millis(const char* name);

// The outcome of a connect thread: the connected stream or the error text.
using JoinResult = std::expected<Socket, NetError>;

// Resolves "host:port" and connects to each address in turn (each within
// the connect time-out); sends the stream, or the last error text, over
// `result`. A result nobody receives is dropped (a stream is closed).
void connect_thread(std::string address_text, Sender<JoinResult> result, Timeouts timeouts);

// Runs connect_thread on a detached thread.
void start_connect_thread(std::string address_text, Sender<JoinResult> result,
                          const Timeouts& timeouts = {});

// The writer's artificial delay: lag and jitter in milliseconds, the
// xorshift generator state and the last deadline (absent: no delay at all).
struct WriterDelay {
  double lag_ms = 0.0;
  double jitter_ms = 0.0;
  std::uint64_t generator = 1;
  std::optional<std::chrono::steady_clock::time_point> last_deadline;
};

// The thread bodies that start_connection runs.
void reader_thread(ConnectionId id, Socket stream, EventSender events,
                   std::shared_ptr<detail::ConnectionState> state, ArrivalClock clock);
void writer_thread(Receiver<OutgoingMessage> queue, WriterDelay delay, Socket stream,
                   Timeouts timeouts, std::shared_ptr<detail::ConnectionState> state);

}  // namespace zef::client::net
