// The host side of a session: accepting, the Hello check, the lobby, the
// start of the game and leaving.
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "session_state.hpp"

namespace zef::client::net {

namespace {

// These texts travel to the other machine inside a Refused message, where join.cpp appends them to
// "the host refused: ", so they read as the end of a sentence.
constexpr std::string_view kGameFull = "the game is full";
constexpr std::string_view kAlreadyStarted = "the game has already started";
constexpr std::string_view kDataDiffer =
    "the two machines' game data differ (another disc or import)";
constexpr std::string_view kStartedWithout = "the host started without this machine";

// Refuses a stream that never became a connection: one direct write, bounded.
void refuse_directly(Socket stream, std::string_view text, std::chrono::milliseconds timeout) {
  // The stream gets the same framing as a real connection, so the joining side decodes this like
  // any other Refused message.
  const Bytes frame = frame_of(encode_message(Refused{std::string(text)}));
  (void)socket::write_all(stream, frame, timeout);
  socket::shutdown(stream);
}

// Takes connections until accept reports an error or has nothing waiting; both end the loop, and
// the next poll tries again. A stream beyond the lobby's limit, or one that comes once the game
// runs, is still accepted so that it can be told why it is turned away.
void accept_waiting(Session::State& state, HostSession& host) {
  for (;;) {
    auto accepted = socket::accept(host.listener);
    if (!accepted || !*accepted) return;
    Socket stream = std::move(**accepted);
    // Connections that have not yet said Hello count against the slots too. Each gets its slot
    // back when drop_connection erases it.
    if (!host.game && host.connections.size() < kLobbySlots) {
      const std::uint8_t id = host.next_id;
      // The id runs from 1 to 255 and then starts over at 1, so it can repeat. The key below is
      // the one that events are matched by.
      host.next_id = host.next_id == 255 ? 1 : static_cast<std::uint8_t>(host.next_id + 1);
      const ConnectionId key = host.next_key++;
      auto connection =
          start_connection(std::move(stream), key, host.events_sender, state.timeouts, state.clock);
      // The id and key taken above stay used up when the connection cannot start; the loop goes on
      // with the next stream.
      if (!connection) continue;
      const Instant now = state.now();
      host.connections.push_back({.handle = std::move(*connection),
                                  .accepted = now,
                                  .last_seen = now,
                                  .ready = false,
                                  .id = id,
                                  .key = key,
                                  .counted_since = now,
                                  .counted = 0,
                                  .farewell = {}});
    } else {
      refuse_directly(std::move(stream), host.game ? kAlreadyStarted : kGameFull,
                      state.timeouts.refusal_write);
    }
  }
}

// Events carry the key and not the position, because erasing a lobby connection shifts every entry
// behind it.
std::optional<std::size_t> position_of(const HostSession& host, ConnectionId key) {
  for (std::size_t i = 0; i < host.connections.size(); ++i) {
    if (host.connections[i].key == key) return i;
  }
  return std::nullopt;
}

// Makes a connection ready, or refuses and drops it. Protocol and version are compared before the
// identity, so a machine running another version hears about that and not about its game data.
void on_hello(HostSession& host, std::size_t position, const Hello& hello,
              std::vector<NetEvent>& events) {
  HostConnection& entry = host.connections[position];
  // A repeated Hello changes nothing. Connections in a running game are all ready, so a Hello
  // there ends here as well.
  if (entry.ready) return;
  if (hello.protocol == kProtocol && hello.version == host.version) {
    if (hello.identity == host.identity) {
      entry.ready = true;
      send_message(entry.handle, Welcome{});
      return;
    }
    send_message(entry.handle, Refused{std::string(kDataDiffer)});
  } else {
    send_message(entry.handle,
                 Refused{fmt::format("the host runs version {} (protocol {}), this machine {} "
                                     "(protocol {})",
                                     host.version, kProtocol, hello.version, hello.protocol)});
  }
  // In the lobby this erases the entry, so the reference taken above is dead from here on.
  drop_connection(host, position, events);
}

// Counts a message of the connection; false when it passes the rate.
bool within_rate(HostConnection& entry, Instant now) {
  // A window opens with the first message at least one second after the last window opened. With a
  // window begun at 0 s, a message at 0.9 s still counts in it, and one at 1.0 s starts a new
  // window with a count of 1.
  if (now - entry.counted_since >= std::chrono::seconds(1)) {
    entry.counted_since = now;
    entry.counted = 0;
  }
  // Counted before comparing: message number kMaxMessagesPerSecond still passes, the next one does
  // not.
  return ++entry.counted <= kMaxMessagesPerSecond;
}

void take_events(Session::State& state, HostSession& host, std::vector<NetEvent>& events) {
  // Only what is waiting now: readers that keep sending cannot hold the poll.
  std::size_t budget = host.events.backlog().items;
  while (budget-- > 0) {
    auto item = host.events.try_recv();
    if (!item) return;
    const auto position = position_of(host, item->id);
    // Events of a connection already erased from the lobby can still be in the channel; their key
    // no longer matches.
    if (!position) continue;
    // Valid only until something below drops the connection, since a lobby drop erases the entry.
    HostConnection& entry = host.connections[*position];
    if (auto* closed = std::get_if<Closed>(&item->event)) {
      // This side closed it first, and the drop was handled then.
      if (entry.handle.closed()) continue;
      if (closed->bad_frame) {
        drop_for_fault(host, *position, "bad message from this machine: " + closed->text, events);
      } else {
        // The farewell is moved into a by-value parameter before the entry is erased, so the text
        // outlives it. It is empty when no Goodbye came first.
        drop_connection(host, *position, events, std::move(entry.farewell));
      }
      continue;
    }
    // What a dropped connection still had on its way is not looked at.
    if (entry.handle.closed()) continue;
    // Any message counts as a sign of life, a Ping too; stalled_connections measures silence from
    // here.
    entry.last_seen = state.now();
    // Counted in the second it reached the reader, not when this poll took
    // it: what waited while the session was busy is no flood.
    if (!within_rate(entry, item->arrived)) {
      drop_for_fault(host, *position,
                     fmt::format("too many messages (more than {} in one second)",
                                 kMaxMessagesPerSecond),
                     events);
      continue;
    }
    auto& message = std::get<Message>(item->event);
    if (const auto* hello = std::get_if<Hello>(&message)) {
      on_hello(host, *position, *hello, events);
    } else if (auto* input = std::get_if<Input>(&message)) {
      // May drop the connection, as host_digest may, so the entry must not be used after these
      // calls.
      host_input(state, host, *position, std::move(*input), events);
    } else if (const auto* digest = std::get_if<Digest>(&message)) {
      host_digest(host, *position, *digest, events);
    } else if (const auto* ping = std::get_if<Ping>(&message)) {
      send_message(entry.handle, Pong{ping->sequence});
    } else if (auto* goodbye = std::get_if<Goodbye>(&message)) {
      // A Goodbye does not drop the connection by itself. Its text waits here until the Closed
      // event, which then reports it as the reason.
      entry.farewell = std::move(goodbye->text);
    }
  }
}

// Lobby connections that never said a good Hello in time.
void drop_silent_lobby_connections(Session::State& state, HostSession& host,
                                   std::vector<NetEvent>& events) {
  if (host.game) return;
  const Instant now = state.now();
  // Runs backwards because a drop erases the entry: removing position 2 of 0, 1, 2 leaves the
  // positions still to be visited as they were.
  for (std::size_t i = host.connections.size(); i-- > 0;) {
    const HostConnection& entry = host.connections[i];
    if (!entry.ready && now - entry.accepted > state.timeouts.hello) {
      drop_for_fault(host, i,
                     fmt::format("no Hello within {:g} seconds",
                                 std::chrono::duration<double>(state.timeouts.hello).count()),
                     events);
    }
  }
}

// Tells the ready machines and the local caller how many machines the lobby holds, and only when
// that number differs from the one last announced.
void announce_lobby(HostSession& host, std::vector<NetEvent>& events) {
  if (host.game) return;
  std::size_t ready = 0;
  for (const HostConnection& entry : host.connections) ready += entry.ready ? 1 : 0;
  // The 1 is the host itself: two ready connections make a lobby of 3.
  const auto count = static_cast<std::uint8_t>(1 + ready);
  if (count == host.announced) return;
  host.announced = count;
  for (HostConnection& entry : host.connections) {
    if (entry.ready) send_message(entry.handle, Lobby{count});
  }
  events.emplace_back(std::in_place_type<event::Lobby>, count);
}

}  // namespace

std::expected<Session, NetError> host(std::uint16_t port, std::string_view version,
                                      const Digest32& identity, SessionOptions options) {
  auto listener = socket::listen(options.bind_address, port);
  if (!listener) return std::unexpected(listener.error());
  // The port is read back from the socket because a request for port 0 lets the system choose one.
  auto bound = socket::local_port(*listener);
  if (!bound) return std::unexpected(bound.error());
  // The session keeps the sending end and hands it to every connection it starts, so one channel
  // carries the events of all of them.
  auto [sender, receiver] = make_channel<ConnectionEvent>();
  HostSession session;
  session.events_sender = std::move(sender);
  session.events = std::move(receiver);
  session.version = std::string(version);
  session.identity = identity;
  session.listener = std::move(*listener);
  session.port = *bound;
  auto state = std::make_unique<Session::State>(
      Session::State{options.timeouts, std::move(options.now), std::move(session)});
  return Session(std::move(state));
}

// The order matters: drops come before the lobby count, so it covers this poll's departures, and
// before release_steps, so a step that only waited for a dropped machine goes out in the same
// poll.
std::vector<NetEvent> poll_host(Session::State& state, HostSession& host) {
  std::vector<NetEvent> events;
  accept_waiting(state, host);
  take_events(state, host, events);
  drop_silent_lobby_connections(state, host, events);
  if (host.game) {
    // These positions stay valid through the loop because a drop during a game erases nothing.
    for (std::size_t position : stalled_connections(state, host)) {
      drop_for_fault(
          host, position,
          fmt::format("this machine sent nothing for {:g} seconds while the game waited for it",
                      std::chrono::duration<double>(state.timeouts.stall).count()),
          events);
    }
  }
  announce_lobby(host, events);
  release_steps(host);
  // Events raised by release_steps, here or from host_own_input between two polls, have no event
  // list at hand and wait in pending_events.
  events.insert(events.end(), std::make_move_iterator(host.pending_events.begin()),
                std::make_move_iterator(host.pending_events.end()));
  host.pending_events.clear();
  return events;
}

// The other side must hear the reason before the close, so the message is sent first. A running
// game ends with Goodbye, a lobby with Refused.
void drop_for_fault(HostSession& host, std::size_t position, std::string text,
                    std::vector<NetEvent>& events) {
  Connection& handle = host.connections[position].handle;
  if (host.game) {
    send_message(handle, Goodbye{text});
  } else {
    send_message(handle, Refused{text});
  }
  drop_connection(host, position, events, std::move(text));
}

// Closes the connection and, in a game, marks its machine as left. The entry stays in the list
// then, because game.machines holds positions that erasing would shift.
void drop_connection(HostSession& host, std::size_t position, std::vector<NetEvent>& events,
                     std::string reason) {
  host.connections[position].handle.close();
  if (!host.game) {
    host.connections.erase(host.connections.begin() + static_cast<std::ptrdiff_t>(position));
    return;
  }
  HostGame& game = *host.game;
  // Machine 0 is the host and has no connection, so the search starts at 1.
  for (std::size_t machine = 1; machine < game.machines.size(); ++machine) {
    if (game.machines[machine] != position) continue;
    const auto bit = static_cast<std::uint8_t>(1U << machine);
    // The bit is set once, so each machine yields a single MachineLeft event. Machine 2 has bit 4.
    if ((game.left & bit) == 0) {
      game.left |= bit;
      events.emplace_back(std::in_place_type<event::MachineLeft>,
                          static_cast<std::uint8_t>(machine), std::move(reason));
    }
  }
}

std::optional<GameStart> start_host_game(HostSession& host, std::uint8_t input_delay,
                                         const std::array<std::uint32_t, 8>& values,
                                         std::vector<std::optional<Bytes>> extras) {
  if (host.game) return std::nullopt;
  // The same range that the joining side demands in unplayable: 0 becomes 1 and 45 becomes 30.
  const std::uint8_t delay = std::clamp<std::uint8_t>(input_delay, 1, 30);
  // Ready connections keep their order and become machines 1, 2, ...
  std::vector<HostConnection> ready;
  for (HostConnection& entry : host.connections) {
    if (entry.ready) {
      ready.push_back(std::move(entry));
    } else {
      send_message(entry.handle, Refused{std::string(kStartedWithout)});
      entry.handle.close();
    }
  }
  // The list now holds ready connections alone, without gaps, which the numbering below relies on.
  host.connections = std::move(ready);
  const auto count = static_cast<std::uint8_t>(host.connections.size() + 1);
  for (std::size_t k = 0; k < host.connections.size(); ++k) {
    send_message(host.connections[k].handle,
                 Start{count, static_cast<std::uint8_t>(k + 1), delay, values, extras});
  }
  HostGame game;
  game.machine_count = count;
  game.machines.push_back(std::nullopt);
  // Machine k + 1 sits at position k: with a count of 3, machines is {none, 0, 1}.
  for (std::size_t k = 0; k + 1 < count; ++k) game.machines.push_back(k);
  game.lead.assign(count, 0.0F);
  game.pending_action_bytes.assign(count, 0);
  // From here on new connections are refused and drops keep their entries, so the game is set only
  // once the list is final.
  host.game = std::move(game);
  // The host is machine 0 and starts from the same values. The extras can be moved now that every
  // Start holds its copy.
  return GameStart{count, 0, delay, values, std::move(extras)};
}

// The entries remain in the list, closed, so positions held by a game stay valid.
void leave_host(HostSession& host, std::string_view text) {
  for (HostConnection& entry : host.connections) {
    send_message(entry.handle, Goodbye{std::string(text)});
    entry.handle.close();
  }
}

}  // namespace zef::client::net
