// A network game peer for tests: hosts or joins a lockstep game of a toy
// state and prints what it plays.
//
//   zef_net_peer --host PORT [--machines N] ...   (port 0: prints the port)
//   zef_net_peer --join HOST:PORT ...
//
// The state is a SHA-256 chained over the released steps; it is sent as the
// digest at every 30th step. Output lines: "port N" (host), "lobby N",
// "step S left L flags F STATE" per played step, "left M" per machine that
// left (and "why M TEXT" when the host knows why), then "ended: TEXT",
// "played-seconds S" (from the start of the game to the last played step) and
// "max-rss-kib N".
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zef/base/sha256.hpp"
#include "zef/client/net/session.hpp"

namespace net = zef::client::net;
using namespace std::chrono_literals;

namespace {

// Turns the command line into options, then either sends one hand-made greeting or plays a whole
// game through a net::Session. The play loop polls events until the game has a start, sends inputs
// a few steps ahead, takes each released record in order, folds it into the chained digest and
// prints the result. Peers given the same records therefore print the same states, which is what a
// test can compare. Afterwards a host says goodbye and waits for its machines, while a joined peer
// waits for the end text. The alarm set in main bounds all of it.
struct Options {
  std::optional<std::uint16_t> host_port;
  std::string join_address;
  std::string bind = "127.0.0.1";
  // Counts the host itself, so 1 starts a game with nobody joined.
  unsigned machines = 2;
  std::uint32_t steps = 300;
  unsigned delay = 2;
  std::string version{net::kVersion};
  std::uint16_t protocol = net::kProtocol;
  net::Digest32 identity{};
  // Step numbers at which to misbehave. Step 0 is a valid choice, so absence needs the optional.
  std::optional<std::uint32_t> desync_at, die_at, mute_at;
  // Milliseconds between two of this machine's inputs; 0: as fast as it can.
  unsigned step_ms = 0;
  net::Timeouts timeouts;
  // Passed to alarm(), where 0 schedules nothing and so means no limit.
  unsigned time_limit_s = 60;
};

// Exit code 2 marks a bad command line, apart from 1 for a game that failed and 3 for --die-at.
// The precision in the format is needed because a string_view need not end in a null byte.
[[noreturn]] void usage(std::string_view why) {
  std::fprintf(stderr, "zef_net_peer: %.*s\n", static_cast<int>(why.size()), why.data());
  std::exit(2);
}

// The whole text must be digits: "12x" stops at the x and is refused, as are an empty text, a
// minus sign and a value beyond 64 bits.
std::uint64_t number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    usage(fmt::format("not a number: {}", text));
  }
  return value;
}

net::Digest32 hex_digest(std::string_view hex) {
  if (hex.size() != 64) usage("an identity is 64 hexadecimal digits");
  net::Digest32 out{};
  for (std::size_t i = 0; i < 32; ++i) {
    // Checking the end as well as the error refuses a pair such as "1g", which from_chars would
    // otherwise accept as the single digit 1.
    const auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, out[i], 16);
    if (ec != std::errc() || end != hex.data() + 2 * i + 2) usage("bad identity digit");
  }
  return out;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Every flag takes a value, so the loop consumes arguments in pairs. A repeated flag keeps its
    // last value.
    if (i + 1 >= argc) usage(fmt::format("{} needs a value", flag));
    const std::string_view value = argv[++i];
    // Called only in the duration branches: converting every value up front would make a text
    // value such as an address exit as "not a number".
    const auto millis = [&] { return std::chrono::milliseconds(number(value)); };
    if (flag == "--host") {
      o.host_port = static_cast<std::uint16_t>(number(value));
    } else if (flag == "--join") {
      o.join_address = std::string(value);
    } else if (flag == "--bind") {
      o.bind = std::string(value);
    } else if (flag == "--machines") {
      o.machines = static_cast<unsigned>(number(value));
    } else if (flag == "--steps") {
      o.steps = static_cast<std::uint32_t>(number(value));
    } else if (flag == "--delay") {
      o.delay = static_cast<unsigned>(number(value));
    } else if (flag == "--version") {
      o.version = std::string(value);
    } else if (flag == "--protocol") {
      o.protocol = static_cast<std::uint16_t>(number(value));
    } else if (flag == "--identity") {
      o.identity = hex_digest(value);
    } else if (flag == "--desync-at") {
      o.desync_at = static_cast<std::uint32_t>(number(value));
    } else if (flag == "--die-at") {
      o.die_at = static_cast<std::uint32_t>(number(value));
    } else if (flag == "--mute-at") {
      o.mute_at = static_cast<std::uint32_t>(number(value));
    } else if (flag == "--step-ms") {
      o.step_ms = static_cast<unsigned>(number(value));
    } else if (flag == "--stall-ms") {
      o.timeouts.stall = millis();
    } else if (flag == "--ping-ms") {
      o.timeouts.ping_interval = millis();
    } else if (flag == "--ping-expiry-ms") {
      o.timeouts.ping_expiry = millis();
    } else if (flag == "--hello-ms") {
      o.timeouts.hello = millis();
    } else if (flag == "--connect-ms") {
      o.timeouts.connect = millis();
    } else if (flag == "--time-limit") {
      o.time_limit_s = static_cast<unsigned>(number(value));
    } else {
      usage(fmt::format("unknown flag {}", flag));
    }
  }
  // The two sides are equal when both flags are given or neither is, so exactly one gets through.
  if (o.host_port.has_value() == !o.join_address.empty()) usage("give --host or --join");
  return o;
}

// Flushed per line so that a reader on a pipe sees each step at once, and because --die-at leaves
// through _exit, which would drop buffered output.
void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The toy game: a digest chained over every released step.
struct ToyState {
  // Must stay 64 hexadecimal digits, since bytes() reads that many characters without checking.
  std::string digest = std::string(64, '0');

  // Hashes the previous digest's text followed by the encoded record, so a difference in one step
  // carries into every later state.
  void apply(const net::StepInputs& record) {
    zef::Sha256 sha;
    sha.update(digest);
    sha.update(net::encode_message(record));
    digest = sha.hex_digest();
  }
  void perturb() { digest = zef::sha256_hex(digest + "desync"); }
  net::Digest32 bytes() const {
    net::Digest32 out{};
    for (std::size_t i = 0; i < 32; ++i) {
      std::from_chars(digest.data() + 2 * i, digest.data() + 2 * i + 2, out[i], 16);
    }
    return out;
  }
};

// This machine's input for a step: pads and actions that name it.
net::LocalInput input_for(std::uint32_t step, const net::GameStart& start) {
  net::LocalInput input;
  input.step = step;
  // One pad for each player slot that this machine owns under the game's machine count.
  for (std::uint8_t slot : net::machine_player_slots(start.machine_index, start.machine_count)) {
    net::PadInput pad{};
    pad.connected = 1;
    pad.slots[step % 22].flags = 1;
    // The low part stays below 7, so values of different player slots never meet: slot 2 at step
    // 10 writes 2 * 16 + 3 = 35 into pad entry 10.
    pad.slots[step % 22].value = static_cast<std::uint8_t>(slot * 16 + step % 7);
    input.pads.push_back(pad);
  }
  const std::string actions = fmt::format("m{}s{}", start.machine_index, step);
  input.actions.assign(actions.begin(), actions.end());
  return input;
}

// A Hello of another protocol: sent by hand, since a session speaks only its own.
int join_with_protocol(const Options& o) {
  auto addresses = net::socket::resolve(o.join_address);
  if (!addresses || addresses->empty()) usage("cannot resolve the address");
  auto stream = net::socket::connect(addresses->front(), o.timeouts.connect);
  if (!stream) {
    say("ended: could not connect to " + o.join_address + ": " + stream.error().message);
    return 1;
  }
  const net::Bytes frame =
      net::frame_of(net::encode_message(net::Hello{o.protocol, o.version, o.identity}));
  if (!net::socket::write_all(*stream, frame, o.timeouts.send)) return 1;
  // Readable messages other than a refusal are skipped. A closed connection, an overlong frame or
  // an undecodable one ends in the "lost" text.
  for (;;) {
    std::uint8_t prefix[4];
    if (!net::socket::read_exact(*stream, prefix)) break;
    // The length prefix is little-endian: bytes 5, 1, 0, 0 give 261. The last byte is widened to
    // unsigned first so that its top bit cannot land in a sign bit.
    net::Bytes bytes(prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) |
                     (static_cast<std::uint32_t>(prefix[3]) << 24));
    if (bytes.size() > net::kMaxMessageLength || !net::socket::read_exact(*stream, bytes)) break;
    auto decoded = net::decode_message(bytes);
    if (!decoded) break;
    if (auto* refused = std::get_if<net::Refused>(&*decoded)) {
      say("ended: the host refused: " + refused->reason);
      return 1;
    }
  }
  say("ended: the connection to the host was lost");
  return 1;
}

long max_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int run(const Options& o) {
  net::SessionOptions session_options;
  session_options.timeouts = o.timeouts;
  session_options.bind_address = o.bind;
  std::optional<net::Session> session;
  if (o.host_port) {
    auto hosted = net::host(*o.host_port, o.version, o.identity, session_options);
    if (!hosted) {
      say("ended: could not host: " + hosted.error().message);
      return 1;
    }
    session.emplace(std::move(*hosted));
    say(fmt::format("port {}", net::address_text(*session).substr(5)));
  } else {
    session.emplace(net::join(o.join_address, o.version, o.identity, session_options));
  }

  std::optional<net::GameStart> start;
  std::optional<std::string> ended;
  ToyState state;
  // The next step to send an input for; `played` is the next step to take. With an input delay of
  // 2, steps 0 and 1 go out at once and step 2 waits until step 0 has been played.
  std::uint32_t sent = 0;
  std::uint32_t played = 0;
  std::chrono::steady_clock::time_point started_at{};
  std::optional<std::chrono::steady_clock::time_point> last_played;
  unsigned left_machines = 0;
  // With nobody to wait for, the game starts before the first poll; the `!start` test in the lobby
  // branch then keeps it from starting twice.
  if (o.host_port && o.machines <= 1) {
    start = net::start_game(*session, static_cast<std::uint8_t>(o.delay), {}, {});
    started_at = std::chrono::steady_clock::now();
  }
  // Due times count from the start of the game, so one late step does not push back the rest: at
  // 50 ms, step 4 is due 200 ms in.
  const auto due = [&](std::uint32_t step) {
    return o.step_ms == 0 ||
           std::chrono::steady_clock::now() >= started_at + step * std::chrono::milliseconds(o.step_ms);
  };
  while (played < o.steps) {
    for (net::NetEvent& e : net::poll(*session)) {
      if (auto* lobby = std::get_if<net::event::Lobby>(&e)) {
        say(fmt::format("lobby {}", lobby->count));
        if (o.host_port && !start && lobby->count >= o.machines) {
          start = net::start_game(*session, static_cast<std::uint8_t>(o.delay), {1, 2, 3},
                                  {net::Bytes{'x'}, std::nullopt});
          started_at = std::chrono::steady_clock::now();
        }
      } else if (auto* started = std::get_if<net::event::Started>(&e)) {
        start = started->start;
        started_at = std::chrono::steady_clock::now();
      } else if (auto* left = std::get_if<net::event::MachineLeft>(&e)) {
        say(fmt::format("left {}", left->machine));
        if (!left->reason.empty()) say(fmt::format("why {} {}", left->machine, left->reason));
        ++left_machines;
      } else if (auto* end = std::get_if<net::event::Ended>(&e)) {
        if (!ended) ended = end->text;
      }
    }
    // Nothing is sent after an end. With --mute-at 40 the last input sent is for step 39, yet
    // steps that are still released go on being played.
    if (start && !ended) {
      // Inputs run `delay` steps ahead of the steps played.
      while (sent < o.steps && sent < played + start->input_delay &&
             !(o.mute_at && sent >= *o.mute_at) && due(sent)) {
        net::send_input(*session, input_for(sent++, *start));
      }
    }
    bool progressed = false;
    // Drains every step already released, even after an end has arrived, so the printed steps do
    // not stop short of them.
    while (start && played < o.steps) {
      auto record = net::take_step_inputs(*session, played);
      if (!record) break;
      // Skips destructors and the closing lines, so the session gets no chance to leave in order.
      // The record just taken is not applied.
      if (o.die_at && played == *o.die_at) ::_exit(3);
      // The digest for a step is taken before that step is applied: the one sent at 30 covers
      // steps 0 to 29. Step 0 has nothing to report.
      if (played != 0 && played % net::kDigestInterval == 0) {
        net::send_digest(*session, played, state.bytes());
      }
      // Comes after the send, so --desync-at 30 still sends a matching digest at 30 and first
      // differs in the one at 60.
      if (o.desync_at && played == *o.desync_at) state.perturb();
      state.apply(*record);
      say(fmt::format("step {} left {} flags {} {}", record->step, record->left, record->flags,
                      state.digest));
      ++played;
      progressed = true;
      last_played = std::chrono::steady_clock::now();
    }
    // An end stops the loop only after a pass that found no step left to play.
    if (ended && !progressed) break;
    if (!progressed) std::this_thread::sleep_for(200us);
  }

  if (o.host_port) {
    // A host whose game ended on its own still closes its connections.
    net::leave(*session, "the game is over");
    if (!ended) ended = "the game is over";
    // Each joined connection closes once its writer has sent the Goodbye.
    const unsigned joined = start ? start->machine_count - 1U : 0U;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Machines that left during play are already counted: with three machines and one gone
    // earlier, this waits for one more, for five seconds at most.
    while (left_machines < joined && std::chrono::steady_clock::now() < deadline) {
      for (net::NetEvent& e : net::poll(*session)) {
        left_machines += std::holds_alternative<net::event::MachineLeft>(e) ? 1U : 0U;
      }
      std::this_thread::sleep_for(1ms);
    }
  } else if (!ended) {
    // A joined machine waits for the host's word after the last step.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      for (net::NetEvent& e : net::poll(*session)) {
        if (auto* end = std::get_if<net::event::Ended>(&e)) ended = end->text;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  // Destroyed before the closing lines, so the session's teardown is over when a reader sees
  // "ended".
  session.reset();
  say("ended: " + ended.value_or("(no end)"));
  // Unset when no step was played, in which case the line is left out.
  if (last_played) {
    say(fmt::format("played-seconds {:.3f}",
                    std::chrono::duration<double>(*last_played - started_at).count()));
  }
  say(fmt::format("max-rss-kib {}", max_rss_kib()));
  // Success means that every requested step was played, whatever the end text says.
  return played == o.steps ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  // Never outlive the test that started this peer.
  ::alarm(options.time_limit_s);
  // Only a joining peer takes this path; run() never reads the protocol option.
  if (!options.join_address.empty() && options.protocol != net::kProtocol) {
    return join_with_protocol(options);
  }
  return run(options);
}
