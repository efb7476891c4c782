/*
 * Runs a connection over real loopback sockets, with the test playing the raw peer at the other
 * end. Messages sent on the connection are read back from the peer as length-prefixed frames,
 * while bytes written by the peer come out as events, ending with Closed. The tests cover order,
 * bad and oversized frames, shutdown, full queues in both directions and process exit. Many of
 * them tell causes apart by time or by the Closed text, so the message sizes, pauses and limits
 * depend on each other.
 */
#include "zef/client/net/connection.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <signal.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zef/testkit/scoped_env.hpp"

namespace zef::client::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testkit::ScopedEnv;

struct Listener {
  Socket socket;
  std::uint16_t port = 0;
};

Listener listen_loopback() {
  // Port 0 lets the system pick a free port, which local_port then reads back; tests running side
  // by side do not collide.
  auto listener = socket::listen("127.0.0.1", 0);
  EXPECT_TRUE(listener) << listener.error().message;
  auto port = socket::local_port(*listener);
  EXPECT_TRUE(port);
  return {std::move(*listener), *port};
}

Socket accept_within(const Socket& listener, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    auto accepted = socket::accept(listener);
    EXPECT_TRUE(accepted);
    // A successful accept can still hold no socket when nobody has connected yet, hence the
    // polling and the two dereferences.
    if (accepted && *accepted) return std::move(**accepted);
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "nothing to accept";
  return Socket();
}

// Two ends of one loopback connection: ours for start_connection, the
// test's raw peer.
struct Pair {
  Socket ours;
  Socket peer;
};

Pair loopback_pair() {
  Listener listener = listen_loopback();
  auto addresses = socket::resolve("127.0.0.1:" + std::to_string(listener.port));
  EXPECT_TRUE(addresses && addresses->size() == 1);
  // Connecting before accepting works in one thread, because the system completes the handshake
  // for a listening socket and queues the connection.
  auto peer = socket::connect(addresses->at(0), 2000ms);
  EXPECT_TRUE(peer) << peer.error().message;
  return {accept_within(listener.socket, 2000ms), std::move(*peer)};
}

// A started connection with its events, and the raw peer.
struct Started {
  Connection connection;
  EventReceiver events;
  Socket peer;
};

// The test keeps no sender of the events, so the channel reports when the
// reader has gone.
Started start_pair(const Timeouts& timeouts = {}) {
  Pair pair = loopback_pair();
  auto [sender, receiver] = make_channel<ConnectionEvent>();
  // The id 1 is the one expect_message looks for in each event.
  auto connection = start_connection(std::move(pair.ours), 1, sender, timeouts);
  EXPECT_TRUE(connection) << connection.error().message;
  return {std::move(*connection), std::move(receiver), std::move(pair.peer)};
}

void write_raw(const Socket& peer, const Bytes& bytes) {
  auto written = socket::write_all(peer, bytes, 5000ms);
  ASSERT_TRUE(written) << written.error().message;
}

// The next frame the peer receives, decoded; nothing at the end of the stream.
std::optional<Message> read_raw(const Socket& peer) {
  std::uint8_t prefix[4];
  if (!socket::read_exact(peer, prefix)) return std::nullopt;
  // The length is little-endian and leaves out its own four bytes: a Ping is 5, 0, 0, 0 and then
  // five bytes. The top byte is cast to unsigned first, as shifting an int could run into the sign
  // bit.
  Bytes bytes(prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) |
              (static_cast<std::uint32_t>(prefix[3]) << 24));
  if (!socket::read_exact(peer, bytes)) return std::nullopt;
  auto message = decode_message(bytes);
  EXPECT_TRUE(message) << message.error().message;
  return message ? std::optional<Message>(std::move(*message)) : std::nullopt;
}

std::optional<ConnectionEvent> next_event(EventReceiver& events,
                                          std::chrono::milliseconds limit = 5000ms) {
  // Empty both when the time runs out and when the channel has no sender and no items left;
  // disconnected() tells the two apart.
  return events.recv_until(Clock::now() + limit);
}

// Takes events up to and including Closed; its text.
std::string closed_text(EventReceiver& events, std::chrono::milliseconds limit = 5000ms) {
  // One deadline covers all events together, so a steady flow of messages cannot extend the wait.
  const auto deadline = Clock::now() + limit;
  while (auto event = events.recv_until(deadline)) {
    if (const auto* closed = std::get_if<Closed>(&event->event)) return closed->text;
  }
  return "(no Closed event)";
}

void expect_message(EventReceiver& events, const Message& expected) {
  auto event = next_event(events);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->id, 1);
  const auto* message = std::get_if<Message>(&event->event);
  ASSERT_TRUE(message) << "Closed: " << std::get<Closed>(event->event).text;
  EXPECT_EQ(*message, expected);
}

TEST(NetSwitches, EnvMillis) {
  // A delay must be a number above zero with nothing after it. "12ms" is refused whole, not read
  // as 12, while exponent and fraction forms pass.
  const struct {
    const char* value;
    std::optional<double> expected;
  } cases[] = {
      {nullptr, std::nullopt}, {"0", std::nullopt},   {"-5", std::nullopt},
      {"abc", std::nullopt},   {"nan", std::nullopt}, {"", std::nullopt},
      {"12ms", std::nullopt},  {"1e2", 100.0},        {"2.5", 2.5},
  };
  for (const auto& c : cases) {
    ScopedEnv set("ZEF_NET_TEST_MS", c.value);
    EXPECT_EQ(env_millis("ZEF_NET_TEST_MS"), c.expected) << (c.value ? c.value : "unset");
  }
}

TEST(NetConnection, StartFailsOnAStreamThatIsNoSocket) {
  auto [sender, receiver] = make_channel<ConnectionEvent>();
  auto connection = start_connection(Socket(), 1, sender);
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().message, "Bad file descriptor");
}

TEST(NetConnection, OrderIsKeptUnderLagAndJitter) {
  // Set before the connection starts, so that the delays apply from the first message.
  ScopedEnv lag("ZEF_NET_LAG_MS", "20");
  ScopedEnv jitter("ZEF_NET_JITTER_MS", "10");
  Started c = start_pair();
  constexpr std::uint32_t kCount = 40;
  const auto queued = Clock::now();
  for (std::uint32_t i = 0; i < kCount; ++i) send_message(c.connection, Ping{i});
  for (std::uint32_t i = 0; i < kCount; ++i) {
    auto message = read_raw(c.peer);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, Message(Ping{i}));
    if (i == 0) {
      // Measured from before the first send. Jitter may lengthen the 20 ms lag but not shorten it.
      EXPECT_GE(Clock::now() - queued, 20ms);
    }
  }
}

TEST(NetConnection, EventsKeepTheWireOrderAndEndWithOneClosed) {
  Started c = start_pair();
  std::vector<Message> sent;
  Bytes wire;
  for (std::uint32_t i = 0; i < 200; ++i) {
    // Even numbers send texts of growing length, starting with an empty one, so frame boundaries
    // fall at irregular places in the single write.
    sent.push_back(i % 2 ? Message(Pong{i}) : Message(Goodbye{std::string(i, 'x')}));
    const Bytes frame = frame_of(encode_message(sent.back()));
    wire.insert(wire.end(), frame.begin(), frame.end());
  }
  write_raw(c.peer, wire);
  c.peer.close();
  for (const Message& m : sent) expect_message(c.events, m);
  auto last = next_event(c.events);
  ASSERT_TRUE(last);
  EXPECT_EQ(std::get<Closed>(last->event).text, kEndOfStream);
  // With the reader's sender gone this returns at once; a second Closed would show up here.
  EXPECT_FALSE(next_event(c.events, 2000ms));
  EXPECT_TRUE(c.events.disconnected());
}

TEST(NetConnection, FrameLengthLimit) {
  Started c = start_pair();
  // The largest frame is read ...
  const Goodbye largest{std::string(kMaxMessageLength - 5, 'a')};
  const Bytes frame = frame_of(encode_message(largest));
  ASSERT_EQ(frame.size(), 4 + kMaxMessageLength);
  write_raw(c.peer, frame);
  // ... one byte more closes the connection before its bytes are read.
  write_raw(c.peer, {0x01, 0x00, 0x10, 0x00, 9});
  expect_message(c.events, largest);
  auto closed = next_event(c.events);
  ASSERT_TRUE(closed);
  EXPECT_EQ(std::get<Closed>(closed->event), (Closed{"message of 1048577 bytes", true}));
  EXPECT_FALSE(next_event(c.events, 1000ms));
}

TEST(NetConnection, BadFrameClosesAfterTheLastGoodMessage) {
  const struct {
    Bytes frame;
    std::string text;
  } cases[] = {
      {frame_of({}), "message ends early"},
      {frame_of({13}), "unknown message type 13"},
      {frame_of({9, 1, 0, 0, 0, 0xFF}), "text is not UTF-8"},
      {frame_of({10, 1, 2}), "message ends early"},
      {frame_of({1, 'Z', 'E', 'F', 'N', 'E', 'X', 2, 0}),
       "not a Cairnwold: Ember Oath network game"},
  };
  for (const auto& bad : cases) {
    Started c = start_pair();
    // The bad frame sits between two good ones: Ping 5 must still be delivered, and Ping 6 must
    // not, although its bytes arrive in the same write.
    Bytes wire = frame_of(encode_message(Ping{5}));
    wire.insert(wire.end(), bad.frame.begin(), bad.frame.end());
    const Bytes after = frame_of(encode_message(Ping{6}));
    wire.insert(wire.end(), after.begin(), after.end());
    write_raw(c.peer, wire);
    expect_message(c.events, Ping{5});
    auto closed = next_event(c.events);
    ASSERT_TRUE(closed);
    EXPECT_EQ(std::get<Closed>(closed->event).text, bad.text);
    EXPECT_FALSE(next_event(c.events, 500ms));
  }
}

TEST(NetConnection, QueuedMessagesAreSentBeforeTheShutdown) {
  ScopedEnv lag("ZEF_NET_LAG_MS", "5");
  Started c = start_pair();
  for (std::uint32_t i = 0; i < 100; ++i) send_message(c.connection, Pong{i});
  c.connection.close();
  // The connection counts as closed at once, while the writer still has the lagged queue to send.
  // Messages queued from here on are discarded.
  EXPECT_TRUE(c.connection.closed());
  send_message(c.connection, Pong{1000});  // dropped
  for (std::uint32_t i = 0; i < 100; ++i) {
    auto message = read_raw(c.peer);
    ASSERT_TRUE(message) << "after " << i;
    EXPECT_EQ(*message, Message(Pong{i}));
  }
  EXPECT_FALSE(read_raw(c.peer));
  // The peer has not closed its socket; closing this end also reports the end-of-stream text.
  EXPECT_EQ(closed_text(c.events), kEndOfStream);
}

// Makes the peer's receive window small; the peer never reads.
void stop_reading(const Socket& peer) {
  // A small receive buffer makes the sender's socket fill up after little data, so its writes soon
  // block.
  const int small = 4096;
  ::setsockopt(peer.fd(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small),
               sizeof small);
}

TEST(NetConnection, PeerThatStopsReadingIsCutAfterTheSendTimeout) {
  Started c = start_pair(Timeouts{.send = 200ms});
  stop_reading(c.peer);
  // Paced so that less than the queue limit waits while the writer is stuck.
  const Goodbye big{std::string(1'000'000, 'b')};
  std::optional<ConnectionEvent> event;
  for (int i = 0; i < 50 && !event; ++i) {
    send_message(c.connection, big);
    // Doubles as the pause between messages. In the 200 ms before the cut only one or two messages
    // of 1 MB can pile up, well below the 4194304-byte queue limit, so the time-out is what closes
    // the connection.
    event = next_event(c.events, 150ms);
  }
  ASSERT_TRUE(event) << "the writer was never cut";
  EXPECT_EQ(std::get<Closed>(event->event).text, kSendTimedOut);
}

TEST(NetConnection, WriterQueueOverTheLimitClosesTheConnection) {
  Started c = start_pair();  // the default send time-out: 5 s
  stop_reading(c.peer);
  const Goodbye big{std::string(1'000'000, 'q')};
  const auto start = Clock::now();
  // Four waiting messages come to about 4.0 MB and still fit; a fifth passes 4194304. Sixteen
  // leave room for what the writer and the socket buffers take out of the queue.
  for (int i = 0; i < 16 && !c.connection.closed(); ++i) send_message(c.connection, big);
  EXPECT_TRUE(c.connection.closed());
  EXPECT_EQ(closed_text(c.events), "send queue over 4194304 bytes");
  EXPECT_LT(Clock::now() - start, 4s);  // not after the send time-out
}

// (Windows has no SIGPIPE.)
TEST(NetConnection, WritingToAClosedPeerLeavesTheProcessAlive) {
#ifndef _WIN32
  ::signal(SIGPIPE, SIG_DFL);
#endif
  Started c = start_pair();
  c.peer.close();
  EXPECT_EQ(closed_text(c.events), kEndOfStream);
  for (std::uint32_t i = 0; i < 200; ++i) {
    // The first write to a closed TCP peer may still succeed, and it is a later one that raises
    // the error, so there are many sends with pauses between them.
    send_message(c.connection, Goodbye{std::string(10'000, 'p')});
    std::this_thread::sleep_for(1ms);
  }
#ifndef _WIN32
  struct sigaction action {};
  // A null new action just reads the current one. SIGPIPE must still have its default, so the
  // process may not have survived by changing the handling for the whole program.
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
#endif
}

// Waits until the events hold at least `items` or `bytes`, then a little
// longer; their backlog then.
Backlog settled_backlog(const EventReceiver& events, std::size_t items, std::size_t bytes) {
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    const Backlog b = events.backlog();
    if (b.items >= items || b.bytes >= bytes) break;
    std::this_thread::sleep_for(5ms);
  }
  // Gives a reader that ignores its limits time to run past them, so that the exact count checked
  // afterwards means something.
  std::this_thread::sleep_for(200ms);
  return events.backlog();
}

TEST(NetConnection, FloodingPeerIsHeldBackUntilTheSessionCatchesUp) {
  Started c = start_pair();
  constexpr std::uint32_t kPings = 20'000;
  constexpr int kBig = 12;
  const Goodbye big{std::string(1'000'000, 'f')};
  // One write with a long limit: a write that timed out part-way through a
  // frame would leave the stream misaligned on a slow machine.
  bool written = false;
  // The write blocks once the reader holds back, so it needs its own thread while this one takes
  // the events. The flag is read after join, which orders the two accesses.
  std::thread flood([&] {
    Bytes wire;
    for (std::uint32_t i = 0; i < kPings; ++i) {
      const Bytes frame = frame_of(encode_message(Ping{i}));
      wire.insert(wire.end(), frame.begin(), frame.end());
    }
    const Bytes frame = frame_of(encode_message(big));
    for (int i = 0; i < kBig; ++i) wire.insert(wire.end(), frame.begin(), frame.end());
    written = socket::write_all(c.peer, wire, 120'000ms).has_value();
  });

  const Backlog by_count = settled_backlog(c.events, kReaderEventLimit + 1, kReaderByteLimit);
  // One more than the limit: the reader stops when the backlog is above the limit, so the event
  // that crosses it is still queued.
  EXPECT_EQ(by_count.items, kReaderEventLimit + 1);
  for (std::uint32_t i = 0; i < kPings; ++i) {
    expect_message(c.events, Ping{i});
    // A failed ASSERT leaves expect_message but not this loop; without the break, each remaining
    // ping could wait its full 5 s.
    if (HasFatalFailure()) break;
  }

  const Backlog by_size = settled_backlog(c.events, kBig, kReaderByteLimit);
  EXPECT_GT(by_size.bytes, kReaderByteLimit);
  // At most one message over the limit: 1,000,000 characters plus the tag and a four-byte length.
  EXPECT_LE(by_size.bytes, kReaderByteLimit + 1'000'005);
  for (int i = 0; i < kBig; ++i) expect_message(c.events, big);
  flood.join();
  EXPECT_TRUE(written);
}

TEST(NetConnection, ConnectThreadResults) {
  Listener listener = listen_loopback();
  const std::string open = "127.0.0.1:" + std::to_string(listener.port);
  // A port that refuses: bound but never listening.
  auto refusing = socket::listen("127.0.0.1", 0);
  ASSERT_TRUE(refusing);
  const std::uint16_t closed_port = *socket::local_port(*refusing);
  refusing->close();
  const std::string closed = "127.0.0.1:" + std::to_string(closed_port);

  const struct {
    std::string address;
    std::string error;  // empty: connects
  } cases[] = {
      {open, ""},
      // nothing listens on the IPv6 loopback (or the machine has none)
      {"[::1]:" + std::to_string(listener.port), "[::1]:" + std::to_string(listener.port) + ": "},
      {closed, closed + ": Connection refused"},
      {"nonsense", "nonsense: invalid socket address"},
      {"127.0.0.1:port", "127.0.0.1:port: invalid port value"},
  };
  for (const auto& c : cases) {
    auto [sender, receiver] = make_channel<JoinResult>();
    start_connect_thread(c.address, std::move(sender), Timeouts{.connect = 2000ms});
    // Longer than the 2 s connect limit, so an attempt that times out still delivers its result.
    auto result = receiver.recv_until(Clock::now() + 5s);
    ASSERT_TRUE(result) << c.address;
    if (c.error.empty()) {
      EXPECT_TRUE(*result) << result->error().message;
    } else if (c.error.ends_with(": ")) {
      ASSERT_FALSE(*result) << c.address;
      EXPECT_TRUE(result->error().message.starts_with(c.error)) << result->error().message;
    } else {
      ASSERT_FALSE(*result) << c.address;
      EXPECT_EQ(result->error().message, c.error);
    }
  }
}

void exit_while_the_writer_is_stuck() {
  Started c = start_pair();
  stop_reading(c.peer);
  // Four messages stay under the queue limit, so the connection is still open with its writer
  // blocked when the process exits.
  for (int i = 0; i < 4; ++i) send_message(c.connection, Goodbye{std::string(1'000'000, 'e')});
  std::this_thread::sleep_for(100ms);
  // std::exit does not destroy local objects, so c is never closed; the exit itself must not wait
  // for the writer.
  std::exit(0);
}

TEST(NetConnectionDeathTest, ExitDoesNotWaitForAStuckWriter) {
  // This style starts the test program afresh for the child instead of continuing from a fork,
  // which matters as the connection uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto start = Clock::now();
  EXPECT_EXIT(exit_while_the_writer_is_stuck(), ::testing::ExitedWithCode(0), "");
  EXPECT_LT(Clock::now() - start, 4s);  // sooner than the 5 s send time-out
}

}  // namespace
}  // namespace zef::client::net
