/*
 * Advances the network session once per frame. net_session_frame tries the start switches, polls
 * the session and hands each event to its handler; a start leads to begin_net_game, and an end
 * leads to the level's tear-down, to end_net_session or back to the network menu. A joined machine
 * may still hold steps that arrived before the end, so the end is then parked in NetPlay's ending
 * and finished by a later frame. The handlers share state through the world's resources, so the
 * session must be back in NetPlay before they run.
 */
#include "zef/client/session/net_session.hpp"

#include <chrono>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "zef/client/app/resources.hpp"
#include "zef/client/app/state_digest.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/session/tear_down.hpp"

namespace zef::play {
namespace {

namespace net = client::net;
namespace action = client::menu::action;

// How long the end of a joined machine's session waits for the next of
// the steps that arrived before it to be played.
constexpr auto kEndWait = std::chrono::seconds(2);

// At the first idle frame: host on ZEF_NET_HOST's port, else join
// ZEF_NET_JOIN's address.
void read_start_switches(engine::World& world, const EnvLookup& env, const NetSessionSteps& steps) {
  NetPlay& net = world.resource_mut<NetPlay>();
  // A frame inside a level or with a session returns before the flag is set, so the switches stay
  // unread and a later idle frame can still use them. Once read, they are not tried again, even if
  // the start fails.
  if (world.resource<InLevel>().value || net.switches_read || net.session) return;
  net.switches_read = true;
  if (const auto text = env("ZEF_NET_HOST")) {
    // A port that does not parse or exceeds 65535, such as 70000, falls through to the join
    // switch. A valid one returns, so hosting wins when both are set.
    if (const auto port = parse_net_number(*text, std::numeric_limits<std::uint16_t>::max())) {
      try_start_session(world, action::Host{.port = static_cast<std::uint16_t>(*port)}, env,
                        steps.requests);
      return;
    }
  }
  if (auto address = env("ZEF_NET_JOIN")) {
    try_start_session(world, action::Join{.address = std::move(*address)}, env, steps.requests);
  }
}

void on_lobby(engine::World& world, const net::event::Lobby& lobby, bool joined,
              const std::string& address, const EnvLookup& env, const NetSessionSteps& steps) {
  const unsigned count = lobby.count;
  FrontEnd& front = world.resource_mut<FrontEnd>();
  // A joined machine only shows the count. The automatic start below belongs to the host.
  if (joined) {
    front.menu.lobby_text =
        fmt::format("Joined the game at {}.\n{} machines in the game.", address, count);
    return;
  }
  front.menu.lobby_text = fmt::format("Hosting on {}.\n{} machine{} in the game (this one too).",
                                      address, count, count == 1 ? "" : "s");
  const auto wanted = env("ZEF_NET_MACHINES");
  if (!wanted) return;
  const auto machines = parse_net_number(*wanted, std::numeric_limits<std::uint8_t>::max());
  // The count must match exactly: with a wanted count of 3, the game begins at the lobby event
  // that reports 3, not at 2 or 4.
  if (machines && *machines == count)
    try_start_session(world, action::Begin{}, env, steps.requests);
}

void on_started(engine::World& world, net::GameStart start, bool had_game, const EnvLookup& env,
                std::ostream& err, const NetSessionSteps& steps) {
  // had_game was read before this frame's events were handled, so a start that arrives during a
  // running game is ignored.
  if (had_game) return;
  auto begun = begin_net_game(world, std::move(start), env, &err, steps.start_level);
  // Set after begin_net_game has returned, because that call clears the notice.
  if (!begun) world.resource_mut<FrontEnd>().menu.notice = "network game: " + begun.error();
}

void on_machine_left(engine::World& world, const net::event::MachineLeft& left, std::ostream& err) {
  const unsigned machine = left.machine + 1u;
  if (!left.reason.empty()) err << "network game: machine " << machine << ": " << left.reason << '\n';
  err << "network game: machine " << machine << " left\n";
  err.flush();
  // The play notice is optional: outside play there may be no PlayState, and then only the log
  // tells of it.
  if (auto* play = world.get_resource_mut<PlayState>())
    play->notice = fmt::format("machine {} left the network game", machine);
}

// A harness run whose network game the host ended ends too, with the
// fingerprints of the ticks it played.
void end_harness_run(engine::World& world, std::string_view text) {
  // Only the standard game-over text counts as the host ending the game. An end with another text
  // leaves the harness run going.
  if (text != kGameOverText) return;
  const auto* harness = world.get_resource<TestHarness>();
  // An exit count that is unset or zero means the run has no planned end, so it is not stopped
  // here.
  if (harness == nullptr || !harness->exit_after || *harness->exit_after == 0) return;
  if (harness->state_out) write_fingerprint_file(*harness->state_out, harness->fingerprints);
  world.write_message(engine::AppExit::success());
}

void on_ended(engine::World& world, const net::event::Ended& ended, bool joined, std::ostream& err,
              const NetSessionSteps& steps) {
  err << "network game: " << ended.text << '\n';
  err.flush();
  NetPlay& net = world.resource_mut<NetPlay>();
  // Cleared first so that net_session_frame does not finish the same end again.
  net.ending.reset();
  // The end came in the lobby: there is no level or saved option block to undo, so dropping the
  // session and showing the network page is enough.
  if (!net.game) {
    net.session.reset();
    FrontEnd& front = world.resource_mut<FrontEnd>();
    front.menu.notice = ended.text;
    front.menu.lobby_text.clear();
    front.menu.screen = client::menu::Screen{client::menu::page::Network{.at = joined ? 1u : 0u}};
    return;
  }
  // Inside a level the tear-down passed in through steps does the work. Outside one, for example
  // after a failed level load, the game is ended directly.
  if (world.resource<InLevel>().value) {
    steps.tear_down_level(world);
  } else {
    end_net_session(world, &err);
  }
  // Written last so that the tear-down cannot replace it.
  world.resource_mut<FrontEnd>().menu.notice =
      fmt::format("The network game ended: {}.", ended.text);
  end_harness_run(world, ended.text);
}

// The next step a joined machine's game plays, while it has arrived.
std::optional<std::uint32_t> held_step(const NetPlay& net) {
  // The host never has a held step, so its end is handled at once.
  if (!net.game || !net.session || net.session->is_host()) return std::nullopt;
  // Steps count from zero, so the number confirmed is also the index of the next one: after steps
  // 0 to 4 it is 5.
  const std::uint32_t next = net.game->predict.confirmed_steps;
  if (!net::has_step_inputs(*net.session, next)) return std::nullopt;
  return next;
}

// Whether the end waits: the steps that came before it are still being
// played, and the last one was played within kEndWait.
bool end_waits(NetPlay& net) {
  const auto step = held_step(net);
  // Once no arrived step is left to play, the wait is over without using up kEndWait.
  if (!step || !net.ending) return false;
  const auto now = std::chrono::steady_clock::now();
  // Progress restarts the clock. If a step last changed at 10.0 s, the end still waits at 11.9 s
  // but not at 12.0 s, so a stalled game cannot hold it forever.
  if (*step != net.ending->step) {
    net.ending->step = *step;
    net.ending->since = now;
  }
  return now - net.ending->since < kEndWait;
}

}  // namespace

NetSessionSteps::NetSessionSteps() : tear_down_level(play::tear_down_level) {}

// Accepts decimal digits with at most one leading plus. "+80" gives 80, while an empty text, "+",
// "-1" and "80 " give nothing.
std::optional<std::uint32_t> parse_net_number(std::string_view text, std::uint32_t limit) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the value within 32 bits before the next multiplication, so
    // the 64-bit value cannot overflow however long the text is.
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

void net_session_frame(engine::World& world, const EnvLookup& env, std::ostream& err,
                       const NetSessionSteps& steps) {
  read_start_switches(world, env, steps);
  NetPlay& net = world.resource_mut<NetPlay>();
  // The session is held locally while it is polled and put back before the handlers run, since
  // they look for it in NetPlay. The address is copied out because a handler may drop the session.
  std::optional<net::Session> session = std::exchange(net.session, std::nullopt);
  if (!session) return;
  std::vector<net::NetEvent> events = net::poll(*session);
  const bool joined = !session->is_host();
  const std::string address = net::address_text(*session);
  net.session = std::move(session);
  const bool had_game = net.game.has_value();

  for (net::NetEvent& event : events) {
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, net::event::Lobby>) {
            on_lobby(world, e, joined, address, env, steps);
          } else if constexpr (std::is_same_v<E, net::event::Started>) {
            on_started(world, std::move(e.start), had_game, env, err, steps);
          } else if constexpr (std::is_same_v<E, net::event::MachineLeft>) {
            on_machine_left(world, e, err);
          } else {
            NetPlay& playing = world.resource_mut<NetPlay>();
            // An end that overtakes playable steps is only recorded, with the step it waits on and
            // the time.
            if (const auto step = held_step(playing)) {
              playing.ending =
                  PendingEnd{.text = e.text, .step = *step, .since = std::chrono::steady_clock::now()};
            } else {
              on_ended(world, e, joined, err, steps);
            }
          }
        },
        event);
  }
  NetPlay& after = world.resource_mut<NetPlay>();
  // Checked on every frame that has a session, including the one that recorded the end. The
  // session stays in place meanwhile, because held_step needs it.
  if (after.ending && !end_waits(after)) {
    // The text is moved out first, because on_ended resets the pending end that holds it.
    const net::event::Ended ended{std::move(after.ending->text)};
    on_ended(world, ended, joined, err, steps);
  }
}

}  // namespace zef::play
