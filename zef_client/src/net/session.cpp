/*
 * Puts one interface over a network session that is either the host or a joined machine. Each call
 * looks at which of the two the state's variant holds, then does the work here or passes it to the
 * host or join code. The host's own inputs and digests go straight into its session, while a
 * joined machine sends them over its one connection.
 */
#include "zef/client/net/session.hpp"

#include <algorithm>
#include <utility>

#include "session_state.hpp"

namespace zef::client::net {

Session::Session(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The source is left with a null state_, and is_host would dereference it, so a moved-from session
// is fit only for destruction or a new assignment.
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
// unique_ptr needs the complete State to delete it, and State is defined in session_state.hpp, so
// the destructor belongs in a source that includes it.
Session::~Session() = default;

bool Session::is_host() const {
  return std::holds_alternative<HostSession>(state_->kind);
}

std::vector<NetEvent> poll(Session& session) {
  Session::State& state = session.state();
  if (auto* host = std::get_if<HostSession>(&state.kind)) return poll_host(state, *host);
  // The variant has two alternatives, so what is not a host is a join session. With a third one,
  // std::get would throw here and in the functions below.
  return poll_join(state, std::get<JoinSession>(state.kind));
}

std::optional<GameStart> start_game(Session& session, std::uint8_t input_delay,
                                    const std::array<std::uint32_t, 8>& values,
                                    std::vector<std::optional<Bytes>> extras) {
  auto* host = std::get_if<HostSession>(&session.state().kind);
  // Only the host can start the game; a joined machine gets nothing back.
  if (host == nullptr) return std::nullopt;
  return start_host_game(*host, input_delay, values, std::move(extras));
}

void leave(Session& session, std::string_view text) {
  if (auto* host = std::get_if<HostSession>(&session.state().kind)) {
    leave_host(*host, text);
    return;
  }
  auto& join = std::get<JoinSession>(session.state().kind);
  join.connection.close();
  join.connecting.reset();
  join.ended = true;
}

bool wait_sent(const Session& session, Instant deadline) {
  bool sent = true;
  if (const auto* host = std::get_if<HostSession>(&session.state().kind)) {
    for (const HostConnection& entry : host->connections) {
      // The wait stands left of && so that it runs for each connection even after one has failed.
      // With no connections the answer is true.
      sent = entry.handle.wait_written(deadline) && sent;
    }
    return sent;
  }
  return std::get<JoinSession>(session.state().kind).connection.wait_written(deadline);
}

std::string address_text(const Session& session) {
  if (const auto* host = std::get_if<HostSession>(&session.state().kind)) {
    return "port " + std::to_string(host->port);
  }
  return std::get<JoinSession>(session.state().kind).address;
}

void send_input(Session& session, LocalInput input) {
  Session::State& state = session.state();
  if (auto* host = std::get_if<HostSession>(&state.kind)) {
    host_own_input(*host, std::move(input), state.now());
    return;
  }
  auto& join = std::get<JoinSession>(state.kind);
  send_message(join.connection, input);
}

std::optional<StepInputs> take_step_inputs(Session& session, std::uint32_t step) {
  if (auto* host = std::get_if<HostSession>(&session.state().kind)) {
    return host_take_step(*host, step);
  }
  return join_take_step(std::get<JoinSession>(session.state().kind), step);
}

bool has_step_inputs(const Session& session, std::uint32_t step) {
  if (const auto* host = std::get_if<HostSession>(&session.state().kind)) {
    if (!host->game) return false;
    return std::ranges::any_of(host->game->released,
                               [step](const StepInputs& record) { return record.step == step; });
  }
  return std::get<JoinSession>(session.state().kind).steps.contains(step);
}

void send_digest(Session& session, std::uint32_t step, const Digest32& digest) {
  if (auto* host = std::get_if<HostSession>(&session.state().kind)) {
    host_own_digest(*host, step, digest);
    return;
  }
  send_message(std::get<JoinSession>(session.state().kind).connection, Digest{step, digest});
}

void add_step_flags(Session& session, std::uint8_t bits) {
  // Bits gather by OR, and on a joined machine the call does nothing.
  if (auto* host = std::get_if<HostSession>(&session.state().kind)) host->step_flags |= bits;
}

Timing timing(const Session& session) {
  if (const auto* host = std::get_if<HostSession>(&session.state().kind)) {
    Timing timing{0.0F, std::nullopt};
    // Machine 0 is the host itself; before the game starts the lead stays 0.
    if (host->game) timing.early_ms = host->game->lead.at(0);
    return timing;
  }
  return std::get<JoinSession>(session.state().kind).timing;
}

}  // namespace zef::client::net
