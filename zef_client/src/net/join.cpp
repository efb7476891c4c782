// The joining side of a session: connecting, the lobby, the released steps
// and the round-trip measurement.
#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "session_state.hpp"

namespace zef::client::net {

namespace {

constexpr std::string_view kConnectionLost = "the connection to the host was lost";
// The round trip's smoothing factor.
constexpr float kRttSmoothing = 0.125F;

// The single way a joined session ends. The first reason wins: later calls return at once, so the
// caller sees one Ended event.
void end_session(JoinSession& join, std::string text, std::vector<NetEvent>& events) {
  if (join.ended) return;
  join.ended = true;
  join.connecting.reset();
  join.connection.close();
  events.emplace_back(std::in_place_type<event::Ended>, std::move(text));
}

// Handles the connect thread's answer once it is there. An empty channel means it is still trying,
// unless the sending end is gone, which means no answer will come.
void take_connect_result(Session::State& state, JoinSession& join, std::vector<NetEvent>& events) {
  if (!join.connecting) return;
  auto result = join.connecting->try_recv();
  if (!result) {
    if (join.connecting->disconnected()) {
      join.connecting.reset();
      end_session(join, "could not connect", events);
    }
    return;
  }
  join.connecting.reset();
  if (!*result) {
    end_session(join, "could not connect to " + result->error().message, events);
    return;
  }
  // There is only one connection on this side, so its key is simply 0.
  auto connection = start_connection(std::move(**result), 0, join.events_sender, state.timeouts);
  if (!connection) {
    end_session(join, "could not connect: " + connection.error().message, events);
    return;
  }
  join.connection = std::move(*connection);
  // Hello goes out first because the host drops a connection that stays without a good one for too
  // long.
  send_message(join.connection, Hello{kProtocol, join.version, join.identity});
}

void ping(Session::State& state, JoinSession& join) {
  // Pings wait for the Welcome, so none go out while the host may still refuse.
  if (join.connection.closed() || !join.welcomed) return;
  const Instant now = state.now();
  if (now - join.last_ping < state.timeouts.ping_interval) return;
  join.last_ping = now;
  // The send time stays on this side and only the sequence travels, so the two machines' clocks
  // need not agree.
  join.pings[join.ping_counter] = now;
  // Pings that never get an answer would otherwise pile up. A Pong that comes after its entry
  // expired is ignored.
  std::erase_if(join.pings, [&](const auto& entry) {
    return now - entry.second >= state.timeouts.ping_expiry;
  });
  send_message(join.connection, Ping{join.ping_counter});
  ++join.ping_counter;
}

void on_pong(Session::State& state, JoinSession& join, std::uint32_t sequence) {
  const auto pending = join.pings.find(sequence);
  // Covers an unknown sequence, an expired ping and a second Pong for the same ping.
  if (pending == join.pings.end()) return;
  const std::chrono::duration<float, std::milli> sample = state.now() - pending->second;
  join.pings.erase(pending);
  auto& rtt = join.timing.rtt_ms;
  // The first sample is taken whole, later ones move the value by an eighth of the difference: at
  // 80 ms, a sample of 120 ms gives 80 + 40 * 0.125 = 85 ms.
  rtt = rtt ? *rtt + (sample.count() - *rtt) * kRttSmoothing : sample.count();
}

// What makes a start unplayable on this machine; none when it is playable.
std::optional<std::string> unplayable(const GameStart& start) {
  // Checked first, since the index below is judged against this count and on_step shifts by it.
  if (start.machine_count < 1 || start.machine_count > kMaxMachines) {
    return fmt::format("the host's start is unplayable: {} machines (1 to {})",
                       start.machine_count, kMaxMachines);
  }
  if (start.machine_index >= start.machine_count) {
    return fmt::format("the host's start is unplayable: machine index {} of {} machines",
                       start.machine_index, start.machine_count);
  }
  // The range that start_host_game clamps to.
  if (start.input_delay < 1 || start.input_delay > 30) {
    return fmt::format("the host's start is unplayable: input delay {} (1 to 30)",
                       start.input_delay);
  }
  return std::nullopt;
}

// Notes which machines have left, then keeps the step until join_take_step asks for it. The left
// bits are read even from a step that is then discarded.
void on_step(JoinSession& join, StepInputs record, std::vector<NetEvent>& events) {
  // Bits of machines the game does not have mean nothing.
  const unsigned machines = join.started ? join.machine_count : kMaxMachines;
  // With 3 machines the mask is (1 << 3) - 1 = 7, so bits 0 to 2 remain.
  record.left &= static_cast<std::uint8_t>((1U << machines) - 1U);
  for (unsigned bit = 0; bit < 8; ++bit) {
    // The host repeats the left bits in every later step, so only bits not yet known raise an
    // event.
    if (((record.left >> bit) & 1U) && !((join.known_left >> bit) & 1U)) {
      events.emplace_back(std::in_place_type<event::MachineLeft>, static_cast<std::uint8_t>(bit));
    }
  }
  join.known_left |= record.left;
  // Unsigned distance, so one test covers both sides: a step too far ahead is discarded, and so is
  // an older one, as 99 - 100 wraps to 4294967295.
  if (record.step - join.last_taken > kStepWindow) return;
  // A step received twice replaces the earlier record.
  join.steps[record.step] = std::move(record);
}

void on_message(Session::State& state, JoinSession& join, Message message,
                std::vector<NetEvent>& events) {
  if (std::holds_alternative<Welcome>(message)) {
    // Opens the way for ping, which holds back until now.
    join.welcomed = true;
  } else if (auto* refused = std::get_if<Refused>(&message)) {
    end_session(join, "the host refused: " + refused->reason, events);
  } else if (const auto* lobby = std::get_if<Lobby>(&message)) {
    events.emplace_back(std::in_place_type<event::Lobby>, lobby->count);
  } else if (auto* start = std::get_if<Start>(&message)) {
    if (auto fault = unplayable(*start)) {
      // The host learns why this machine goes.
      send_message(join.connection, Goodbye{*fault});
      end_session(join, std::move(*fault), events);
      return;
    }
    // The count and index are kept because on_step needs the count for its mask and Lead messages
    // are read by index; the message itself moves on into the event.
    join.started = true;
    join.machine_index = start->machine_index;
    join.machine_count = start->machine_count;
    events.emplace_back(std::in_place_type<event::Started>, std::move(*start));
  } else if (auto* step = std::get_if<Step>(&message)) {
    on_step(join, std::move(*step), events);
  } else if (auto* goodbye = std::get_if<Goodbye>(&message)) {
    end_session(join, std::move(goodbye->text), events);
  } else if (const auto* pong = std::get_if<Pong>(&message)) {
    on_pong(state, join, pong->sequence);
  } else if (const auto* lead = std::get_if<Lead>(&message)) {
    // The host sends one value per machine, in machine order. Without a start, or with a list too
    // short for this machine, the old value is cleared so that it does not linger.
    if (join.started && join.machine_index < lead->values.size()) {
      join.timing.early_ms = static_cast<float>(lead->values[join.machine_index]);
    } else {
      join.timing.early_ms.reset();
    }
  }
}

}  // namespace

// Returns at once: connecting runs on its own thread, and its result or failure shows up in a
// later poll_join.
Session join(std::string address, std::string_view version, const Digest32& identity,
             SessionOptions options) {
  auto [result_sender, result_receiver] = make_channel<JoinResult>();
  auto [sender, receiver] = make_channel<ConnectionEvent>();
  JoinSession session;
  session.connecting = std::move(result_receiver);
  session.events_sender = std::move(sender);
  session.events = std::move(receiver);
  session.address = address;
  session.version = std::string(version);
  session.identity = identity;
  auto state = std::make_unique<Session::State>(
      Session::State{options.timeouts, std::move(options.now), std::move(session)});
  // The local session has been moved into the state, so later changes must go through this
  // reference.
  auto& joining = std::get<JoinSession>(state->kind);
  // Starts the ping interval at the join, so the first Ping goes out no sooner than one interval
  // from now.
  joining.last_ping = state->now();
  start_connect_thread(std::move(address), std::move(result_sender), state->timeouts);
  return Session(std::move(state));
}

std::vector<NetEvent> poll_join(Session::State& state, JoinSession& join) {
  std::vector<NetEvent> events;
  if (join.ended) return events;
  take_connect_result(state, join, events);
  ping(state, join);
  // Only what waits now is taken, so a host that keeps sending cannot hold the poll.
  std::size_t budget = join.events.backlog().items;
  // Once a message has ended the session, those behind it are not handled.
  while (budget-- > 0 && !join.ended) {
    auto item = join.events.try_recv();
    if (!item) break;
    if (auto* closed = std::get_if<Closed>(&item->event)) {
      // The host is told what was wrong, while the local caller sees a lost connection.
      if (closed->bad_frame) {
        send_message(join.connection, Goodbye{"bad message from the host: " + closed->text});
      }
      end_session(join, std::string(kConnectionLost), events);
    } else {
      on_message(state, join, std::move(std::get<Message>(item->event)), events);
    }
  }
  return events;
}

// Hands out a step and advances the window of on_step. A step that has not arrived changes
// nothing, so the caller can ask again.
std::optional<StepInputs> join_take_step(JoinSession& join, std::uint32_t step) {
  const auto found = join.steps.find(step);
  if (found == join.steps.end()) return std::nullopt;
  StepInputs record = std::move(found->second);
  join.last_taken = step;
  // Removes the step and everything before it: taking 6 from {5, 6, 7} leaves {7}. Older steps can
  // therefore not be taken afterwards.
  join.steps.erase(join.steps.begin(), std::next(found));
  return record;
}

}  // namespace zef::client::net
