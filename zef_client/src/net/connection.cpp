/*
 * Carries messages over one socket with a detached reader thread and a detached writer thread. The
 * reader turns length-prefixed frames into events and ends with a Closed event when reading fails.
 * send_message writes straight to the socket if nothing is waiting and no delay is set, and
 * otherwise queues for the writer. Both threads and the Connection share a ConnectionState, which
 * carries the order to stop and the reason for it. Outgoing connections are made on another
 * thread, which hands back the socket or an error.
 */
#include "zef/client/net/connection.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"

namespace zef::client::net {

namespace detail {

// What the handle, the reader and the writer of one connection share: the
// order to stop at once, and why the connection was cut on this side.
struct ConnectionState {
  explicit ConnectionState(Socket control) : control(std::move(control)) {}

  // A descriptor of the connection kept only to cut it from any thread.
  const Socket control;
  // Without an artificial delay the session may write itself (send_message).
  bool delayed = false;
  // Held around every write to the socket; `unsent` counts the items queued
  // and not yet written, so that a direct write never overtakes one.
  std::mutex write_mutex;
  std::atomic<std::size_t> unsent{0};
  // Guards aborted, writer_stopped and reason; changed is notified when either flag is set.
  // Neither flag goes back to false.
  std::mutex mutex;
  std::condition_variable changed;
  bool aborted = false;
  bool writer_stopped = false;
  std::string reason;

  // Cuts the connection: the writer stops without sending what is queued,
  // and a write or read in progress returns.
  void abort(std::string why) {
    {
      // The reason is stored before the shutdown, so the reader, whose read then fails, finds it
      // in reason_or. The first reason given is kept.
      std::lock_guard lock(mutex);
      if (reason.empty()) reason = std::move(why);
      aborted = true;
    }
    changed.notify_all();
    socket::shutdown(control);
  }

  // Records a reason without cutting the connection; the writer does so just before it shuts the
  // socket down itself.
  void set_reason(std::string why) {
    std::lock_guard lock(mutex);
    if (reason.empty()) reason = std::move(why);
  }

  // The reason, or `fallback` when the connection was not cut here.
  std::string reason_or(std::string fallback) {
    std::lock_guard lock(mutex);
    return reason.empty() ? std::move(fallback) : reason;
  }

  bool is_aborted() {
    std::lock_guard lock(mutex);
    return aborted;
  }

  void writer_done() {
    {
      std::lock_guard lock(mutex);
      writer_stopped = true;
    }
    changed.notify_all();
  }

  // True once the writer has ended, at once if it already has; false if the deadline passes first.
  bool wait_writer(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, [&] { return writer_stopped; });
  }

  // Sleeps until the deadline; false when aborted first.
  bool sleep_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return !changed.wait_until(lock, deadline, [&] { return aborted; });
  }
};

}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;

// Nobody joins these threads, so the arguments are copied or moved into them and must not refer to
// the caller's locals.
template <typename F, typename... Args>
void start_detached(F&& body, Args&&... args) {
  try {
    std::thread(std::forward<F>(body), std::forward<Args>(args)...).detach();
  } catch (const std::system_error& e) {
    fault(fmt::format("could not start a network thread: {}", e.what()));
  }
}

// One frame off the stream: its message and its length. A failure is a
// Closed event: a read error, or a bad frame.
std::expected<std::pair<Message, std::size_t>, Closed> read_frame(const Socket& stream) {
  std::uint8_t prefix[4];
  if (auto r = socket::read_exact(stream, prefix); !r) {
    return std::unexpected(Closed{std::move(r.error().message)});
  }
  // The length is little-endian: bytes 2C 01 00 00 mean 300. The casts keep the shift by 24 out of
  // signed arithmetic.
  const std::uint32_t length =
      static_cast<std::uint32_t>(prefix[0]) | (static_cast<std::uint32_t>(prefix[1]) << 8) |
      (static_cast<std::uint32_t>(prefix[2]) << 16) | (static_cast<std::uint32_t>(prefix[3]) << 24);
  // Checked before the buffer is allocated, so a bad prefix can't ask for up to 4 GiB. The true
  // marks a bad frame, as opposed to a read error.
  if (length > kMaxMessageLength) {
    return std::unexpected(Closed{fmt::format("message of {} bytes", length), true});
  }
  Bytes bytes(length);
  if (auto r = socket::read_exact(stream, bytes); !r) {
    return std::unexpected(Closed{std::move(r.error().message)});
  }
  auto message = decode_message(bytes);
  if (!message) return std::unexpected(Closed{std::move(message.error().message), true});
  return std::pair{std::move(*message), std::size_t{length}};
}

// The next deadline of a delayed writer; never before the last one.
Clock::time_point next_deadline(WriterDelay& delay, Clock::time_point queued) {
  // A xorshift step: a generator of zero would stay zero for good, so the seed must not be zero.
  std::uint64_t x = delay.generator;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  delay.generator = x;
  // The top 53 bits become a fraction from 0 up to but not including 1. With a lag of 100 ms, a
  // jitter of 20 ms and u at 0.5, the item is held for 110 ms.
  const double u = static_cast<double>(x >> 11) * 0x1p-53;
  const std::chrono::duration<double> seconds((u * delay.jitter_ms + delay.lag_ms) / 1000.0);
  auto deadline = queued + std::chrono::duration_cast<Clock::duration>(seconds);
  // An item queued at 0 ms and held 120 ms is due at 120; one queued at 5 ms and held 100 ms would
  // be due at 105 and is moved to 120.
  if (delay.last_deadline && *delay.last_deadline > deadline) deadline = *delay.last_deadline;
  delay.last_deadline = deadline;
  return deadline;
}

}  // namespace

std::expected<Connection, NetError> start_connection(Socket stream, ConnectionId id,
                                                     const EventSender& events,
                                                     const Timeouts& timeouts, ArrivalClock clock) {
  // The connection uses three descriptors of one socket: stream for the writer, reading for the
  // reader and control for the shared state. Whatever can be returned as an error is done before
  // the first thread starts.
  if (auto r = socket::set_no_delay(stream); !r) return std::unexpected(r.error());
  auto reading = socket::duplicate(stream);
  if (!reading) return std::unexpected(reading.error());
  auto control = socket::duplicate(stream);
  if (!control) return std::unexpected(control.error());

  auto state = std::make_shared<detail::ConnectionState>(std::move(*control));
  start_detached(reader_thread, id, std::move(*reading), events.clone(), state, std::move(clock));

  auto [sender, receiver] = make_channel<OutgoingMessage>();
  WriterDelay delay;
  const auto lag = env_millis("ZEF_NET_LAG_MS");
  const auto jitter = env_millis("ZEF_NET_JITTER_MS");
  if (lag || jitter) {
    // The cap also covers an infinite value, which env_millis lets through. If just one variable
    // is set, the other part is zero.
    delay.lag_ms = std::min(lag.value_or(0.0), kMaxDelayMillis);
    delay.jitter_ms = std::min(jitter.value_or(0.0), kMaxDelayMillis);
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // Setting the lowest bit keeps the seed from being zero.
    delay.generator = nanos > 0 ? static_cast<std::uint64_t>(nanos) | 1U : 1U;
    // A present last_deadline is what switches the delay on, here and in the writer.
    delay.last_deadline = Clock::now();
  }
  // send_message reads this without a lock, so it must be settled before the Connection is
  // returned.
  state->delayed = delay.last_deadline.has_value();
  start_detached(writer_thread, std::move(receiver), delay, std::move(stream), timeouts, state);

  Connection connection;
  connection.writer_ = std::move(sender);
  connection.state_ = std::move(state);
  return connection;
}

Bytes frame_of(const Bytes& message) {
  const auto length = static_cast<std::uint32_t>(message.size());
  Bytes frame;
  frame.reserve(4 + message.size());
  for (int shift = 0; shift < 32; shift += 8)
    frame.push_back(static_cast<std::uint8_t>(length >> shift));
  frame.insert(frame.end(), message.begin(), message.end());
  return frame;
}

namespace {

void enqueue(Connection& connection, std::optional<Sender<OutgoingMessage>>& writer,
             detail::ConnectionState& state, OutgoingMessage item) {
  const std::size_t size = item.bytes.size();
  // A peer that takes data too slowly loses the connection instead of leaving a gap in the
  // messages or letting the queue grow without bound.
  if (writer->backlog().bytes + size > kWriterQueueLimit) {
    state.abort(fmt::format("send queue over {} bytes", kWriterQueueLimit));
    connection.close();
    return;
  }
  // Counted before the item enters the queue; otherwise a direct write could see zero and overtake
  // it, or the writer could count it off first.
  state.unsent.fetch_add(1);
  writer->send(std::move(item), size);
}

}  // namespace

void send_message(Connection& connection, const Message& message) {
  if (connection.closed()) return;
  // This share keeps the state alive even if enqueue closes the connection.
  auto state = connection.state_;
  OutgoingMessage item{Clock::now(), encode_message(message)};
  if (!state->delayed) {
    // Only tries the lock: while the writer is busy with the socket, the message is queued and the
    // caller doesn't wait.
    std::unique_lock lock(state->write_mutex, std::try_to_lock);
    if (lock.owns_lock() && state->unsent.load() == 0 && !state->is_aborted()) {
      Bytes frame = frame_of(item.bytes);
      const auto sent = socket::send_some(state->control, frame);
      // A failed write ends the connection; the reader reports it.
      if (!sent) {
        socket::shutdown(state->control);
        return;
      }
      if (*sent == frame.size()) return;
      // The socket may take only part of a frame. If 60 of 104 bytes went out, the other 44 are
      // queued, and framed stops the writer from putting a second length in front of them.
      item.bytes.assign(frame.begin() + static_cast<std::ptrdiff_t>(*sent), frame.end());
      item.framed = true;
    }
  }
  enqueue(connection, connection.writer_, *state, std::move(item));
}

// The whole value must be a number above zero: "12.5" and "+12.5" give 12.5, while "12ms", "0",
// "-3" and an unset or empty variable give nothing.
std::optional<double> env_millis(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  // A leading plus is part of the decimal form; from_chars does not take it.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  double millis = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), millis);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(millis > 0.0)) return std::nullopt;
  return millis;
}

void reader_thread(ConnectionId id, Socket stream, EventSender events,
                   std::shared_ptr<detail::ConnectionState> state, ArrivalClock clock) {
  const auto now = [&clock] { return clock ? clock() : Clock::now(); };
  // Stops reading while the session lags behind this connection.
  while (events.wait_below(kReaderEventLimit, kReaderByteLimit)) {
    auto frame = read_frame(stream);
    if (!frame) {
      Closed closed = std::move(frame.error());
      // A read that fails because this side cut the connection has only a general error text, so
      // the stored reason takes its place.
      closed.text = state->reason_or(std::move(closed.text));
      // Taken before closed is moved into the event.
      const std::size_t size = closed.text.size();
      events.send({id, std::move(closed), now()}, size);
      break;
    }
    // The frame length goes along as the event's size, which wait_below weighs against
    // kReaderByteLimit. A refused event ends the thread without a Closed event.
    if (!events.send({id, std::move(frame->first), now()}, frame->second)) break;
  }
}

void writer_thread(Receiver<OutgoingMessage> queue, WriterDelay delay, Socket stream,
                   Timeouts timeouts, std::shared_ptr<detail::ConnectionState> state) {
  Bytes frame;
  while (auto item = queue.recv()) {
    if (state->is_aborted()) break;
    if (delay.last_deadline) {
      const auto deadline = next_deadline(delay, item->queued);
      // An abort wakes the sleep early, and the item is dropped along with the rest of the queue.
      if (Clock::now() < deadline && !state->sleep_until(deadline)) break;
    }
    if (item->framed) {
      frame = std::move(item->bytes);
    } else {
      frame = frame_of(item->bytes);
    }
    std::expected<void, NetError> written;
    {
      std::lock_guard lock(state->write_mutex);
      written = socket::write_all(stream, frame, timeouts.send);
      // Counted off after the write and under the same lock, so a direct write that sees zero can
      // only follow this frame.
      state->unsent.fetch_sub(1);
    }
    if (!written) {
      // Only a timeout is stored as the reason; after other write errors the reader reports what
      // its own read returns.
      if (written.error().message == kSendTimedOut) state->set_reason(written.error().message);
      break;
    }
  }
  // Acts on the socket itself and not just this descriptor, so the reader's pending read ends as
  // well. Any reason must be stored by now.
  socket::shutdown(stream);
  state->writer_done();
}

// Waits for the writer to end, which also happens after a failed write or an abort, so true
// doesn't prove that everything was sent. Without a state there is nothing to wait for.
bool Connection::wait_written(std::chrono::steady_clock::time_point deadline) const {
  return !state_ || state_->wait_writer(deadline);
}

void connect_thread(std::string address_text, Sender<JoinResult> result, Timeouts timeouts) {
  // This error stands if the address list turns out empty; otherwise each failed attempt replaces
  // it, so the last failure is the one reported.
  JoinResult outcome = std::unexpected(NetError{address_text + ": no address"});
  auto addresses = socket::resolve(address_text);
  if (!addresses) {
    outcome = std::unexpected(NetError{address_text + ": " + addresses.error().message});
  } else {
    // Addresses are tried in the order given, each with its own connect timeout, until one
    // succeeds.
    for (const SocketAddress& address : *addresses) {
      auto stream = socket::connect(address, timeouts.connect);
      if (stream) {
        outcome = std::move(*stream);
        break;
      }
      outcome = std::unexpected(NetError{address.text() + ": " + stream.error().message});
    }
  }
  result.send(std::move(outcome));
}

// Returns without waiting for the connection; the outcome arrives through result, one value per
// call.
void start_connect_thread(std::string address_text, Sender<JoinResult> result,
                          const Timeouts& timeouts) {
  start_detached(connect_thread, std::move(address_text), std::move(result), timeouts);
}

}  // namespace zef::client::net
