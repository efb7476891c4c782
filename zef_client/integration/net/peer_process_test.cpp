// Lockstep games between processes of the test peer on 127.0.0.1, and raw
// peers that misbehave towards them.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "raw_peer.hpp"
#include "zef/client/net/session.hpp"
#include "zef/testkit/child_process.hpp"

namespace zef::client::net {
namespace {

using namespace std::chrono_literals;
using testing::RawListener;
using testing::RawPeer;
using testing::Received;
using testing::StreamEnded;
using testkit::ChildProcess;

// Generous waits: the machine may be busy with many other tests.
constexpr auto kLineWait = 30s;
constexpr auto kGameWait = 60s;

class PeerProcess {
 public:
  explicit PeerProcess(std::vector<std::string> args) : child_(with_exe(std::move(args))) {}

  // Reads lines until one starts with the prefix; that line.
  std::optional<std::string> wait_for(const std::string& prefix,
                                      std::chrono::milliseconds limit = kLineWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = child_.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
      if (!line) return std::nullopt;
      lines_.push_back(*line);
      if (line->starts_with(prefix)) return line;
    }
    return std::nullopt;
  }

  // Reads the rest of the output; the exit code.
  int finish(std::chrono::milliseconds limit = kGameWait) {
    for (auto& line : child_.read_all(limit)) lines_.push_back(std::move(line));
    return child_.wait(5s);
  }

  std::vector<std::string> steps() const { return with_prefix("step "); }
  std::vector<std::string> with_prefix(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.starts_with(prefix)) out.push_back(l);
    }
    return out;
  }
  std::string ended() const {
    auto e = with_prefix("ended: ");
    return e.empty() ? "(none)" : e.back().substr(7);
  }
  const std::vector<std::string>& lines() const { return lines_; }
  ChildProcess& child() { return child_; }

 private:
  static std::vector<std::string> with_exe(std::vector<std::string> args) {
    args.insert(args.begin(), ZEF_NET_PEER_EXE);
    args.insert(args.end(), {"--time-limit", "90"});
    return args;
  }
  ChildProcess child_;
  std::vector<std::string> lines_;
};

// The step number and the left mask of a step line.
std::pair<std::uint32_t, unsigned> step_and_left(const std::string& line) {
  std::uint32_t step = 0;
  unsigned left = 0;
  std::sscanf(line.c_str(), "step %u left %u", &step, &left);
  return {step, left};
}

// A host for `machines` and its joiners, each started once the lobby has
// the ones before it, so that joiner k is machine k.
struct Game {
  std::optional<PeerProcess> host;
  std::vector<PeerProcess> joiners;
  std::string address;

  Game(unsigned machines, std::vector<std::string> host_args,
       std::vector<std::vector<std::string>> joiner_args) {
    std::vector<std::string> args = {"--host", "0", "--machines", std::to_string(machines)};
    args.insert(args.end(), host_args.begin(), host_args.end());
    host.emplace(args);
    auto port = host->wait_for("port ");
    EXPECT_TRUE(port);
    if (!port) return;
    address = "127.0.0.1:" + port->substr(5);
    for (std::size_t k = 0; k < joiner_args.size(); ++k) {
      std::vector<std::string> j = {"--join", address};
      j.insert(j.end(), joiner_args[k].begin(), joiner_args[k].end());
      joiners.emplace_back(j);
      EXPECT_TRUE(host->wait_for("lobby " + std::to_string(k + 2)));
    }
  }
};

TEST(NetPeers, AllMachinesPlayTheSameSteps) {
  for (unsigned machines : {2U, 4U}) {
    const std::vector<std::string> steps = {"--steps", "300"};
    Game g(machines, steps, std::vector(machines - 1, steps));
    EXPECT_EQ(g.host->finish(), 0);
    ASSERT_EQ(g.host->steps().size(), 300U);
    EXPECT_EQ(g.host->ended(), "the game is over");
    for (PeerProcess& j : g.joiners) {
      EXPECT_EQ(j.finish(), 0);
      EXPECT_EQ(j.steps(), g.host->steps());
      EXPECT_EQ(j.ended(), "the game is over");
    }
  }
}

// The lines after the host reported machine 2 leaving all carry its bit.
void expect_left_after(const PeerProcess& host, unsigned machine) {
  const auto& lines = host.lines();
  const auto at = std::find(lines.begin(), lines.end(), "left " + std::to_string(machine));
  ASSERT_NE(at, lines.end());
  std::size_t later = 0;
  for (auto it = at; it != lines.end(); ++it) {
    if (!it->starts_with("step ")) continue;
    EXPECT_TRUE(step_and_left(*it).second & (1U << machine)) << *it;
    ++later;
  }
  EXPECT_GT(later, 0U);
}

TEST(NetPeers, AKilledJoinerIsReportedAndTheOthersPlayOn) {
  Game g(3, {"--steps", "300"}, {{"--steps", "300"}, {"--steps", "300", "--die-at", "100"}});
  EXPECT_EQ(g.host->finish(), 0);
  EXPECT_EQ(g.joiners[0].finish(), 0);
  EXPECT_EQ(g.joiners[1].finish(), 3);
  EXPECT_EQ(g.host->steps().size(), 300U);
  EXPECT_EQ(g.joiners[0].steps(), g.host->steps());
  expect_left_after(*g.host, 2);
  EXPECT_EQ(g.joiners[0].with_prefix("left "), std::vector<std::string>{"left 2"});
}

TEST(NetPeers, AStoppedJoinerIsDroppedAfterTheStallLimit) {
  // The running machines keep their inputs ahead and ping often, so that
  // only the stopped one goes silent.
  const std::vector<std::string> lively = {"--steps", "300", "--ping-ms", "50"};
  Game g(3, {"--steps", "300", "--stall-ms", "300", "--delay", "8"}, {lively, {"--steps", "300"}});
  ASSERT_TRUE(g.joiners[1].wait_for("step 50 "));
  g.joiners[1].child().signal(SIGSTOP);
  EXPECT_TRUE(g.host->wait_for("left 2"));
  EXPECT_EQ(g.host->finish(), 0);
  EXPECT_EQ(g.host->steps().size(), 300U);
  expect_left_after(*g.host, 2);
  EXPECT_EQ(g.joiners[0].finish(), 0);
  EXPECT_EQ(g.joiners[0].steps(), g.host->steps());
  g.joiners[1].child().signal(SIGCONT);
  g.joiners[1].finish();
  EXPECT_EQ(g.joiners[1].ended(),
            "this machine sent nothing for 0.3 seconds while the game waited for it");
}

TEST(NetPeers, AMutedJoinerThatPingsIsNotDropped) {
  Game g(2, {"--steps", "300", "--stall-ms", "300"},
         {{"--steps", "300", "--mute-at", "50", "--ping-ms", "50"}});
  ASSERT_TRUE(g.host->wait_for("step 49 "));
  // The game waits for the muted machine, several stall limits long.
  EXPECT_FALSE(g.host->wait_for("", 2s));
  EXPECT_TRUE(g.host->with_prefix("left ").empty());
  EXPECT_EQ(step_and_left(g.host->steps().back()).first, 49U);
}

TEST(NetPeers, DesyncEndsEveryMachine) {
  Game g(3, {"--steps", "300"}, {{"--steps", "300"}, {"--steps", "300", "--desync-at", "40"}});
  const std::string text = "the machines' games differ at step 60 (desynchronised)";
  g.host->finish();
  EXPECT_EQ(g.host->ended(), text);
  for (PeerProcess& j : g.joiners) {
    j.finish();
    EXPECT_EQ(j.ended(), text);
  }
}

TEST(NetPeers, RefusedJoiners) {
  const struct {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {{"--version", "1.3.1"},
       "the host refused: the host runs version 1.3.2 (protocol 2), this machine 1.3.1 "
       "(protocol 2)"},
      {{"--protocol", "1"},
       "the host refused: the host runs version 1.3.2 (protocol 2), this machine 1.3.2 "
       "(protocol 1)"},
      {{"--identity", std::string(64, 'f')},
       "the host refused: the two machines' game data differ (another disc or import)"},
  };
  Game g(2, {"--steps", "10"}, {});
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--join", g.address};
    args.insert(args.end(), c.args.begin(), c.args.end());
    PeerProcess refused(args);
    EXPECT_NE(refused.finish(), 0);
    EXPECT_EQ(refused.ended(), c.text);
  }
  EXPECT_FALSE(g.host->wait_for("lobby 2", 300ms));
}

// A raw joined machine, the last, in a game with the host and peer joiners.
struct RawJoinedGame {
  Game g;
  RawPeer raw;
  GameStart start;

  RawJoinedGame(unsigned machines, std::uint32_t steps, std::vector<std::string> more = {},
                const std::function<RawPeer(std::uint16_t)>& connect = RawPeer::connect)
      : g(machines, with_steps(steps, more),
          std::vector<std::vector<std::string>>(machines - 2, with_steps(steps, more))) {
    raw = connect(static_cast<std::uint16_t>(std::stoi(g.address.substr(10))));
    EXPECT_TRUE(raw.send(Hello{kProtocol, std::string(kVersion), {}}));
    auto s = raw.read_until<Start>({}, kLineWait);
    EXPECT_TRUE(s);
    if (s) start = *s;
  }

  static std::vector<std::string> with_steps(std::uint32_t steps, std::vector<std::string> more) {
    more.insert(more.begin(), {"--steps", std::to_string(steps)});
    return more;
  }

  // The raw machine's empty inputs for the steps.
  bool play(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t s = from; s < to; ++s) {
      if (!raw.send(Input{s, std::vector<PadInput>(2), {}})) return false;
    }
    return true;
  }
};

TEST(NetPeers, GarbageFromAJoinedMachineClosesOnlyItsConnection) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"garbage", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'h', 'o', 's', 't'}},
      {"zero length", Bytes{0, 0, 0, 0}},
      {"oversized length", Bytes{0x01, 0x00, 0x10, 0x00, 6}},
      {"tag 13", Bytes{1, 0, 0, 0, 13}},
  };
  for (const auto& c : cases) {
    RawJoinedGame r(3, 100);
    ASSERT_EQ(r.start.machine_index, 2) << c.name;
    ASSERT_TRUE(r.raw.send_bytes(c.bytes));
    EXPECT_TRUE(r.raw.ends({}, kLineWait)) << c.name;
    EXPECT_EQ(r.g.host->finish(), 0) << c.name;
    EXPECT_EQ(r.g.host->steps().size(), 100U) << c.name;
    expect_left_after(*r.g.host, 2);
    EXPECT_EQ(r.g.joiners[0].finish(), 0) << c.name;
    EXPECT_EQ(r.g.joiners[0].steps(), r.g.host->steps()) << c.name;
  }
}

TEST(NetPeers, OutOfRangeMessagesAreIgnored) {
  constexpr std::uint32_t kSteps = 40;
  RawJoinedGame r(2, kSteps);
  ASSERT_EQ(r.start.machine_index, 1);
  PadInput marked{};
  marked.slots[0].value = 7;
  PadInput other{};
  other.slots[1].value = 8;
  PadInput extra{};
  extra.slots[2].value = 9;
  // Beyond the window, then three pads for two slots.
  ASSERT_TRUE(r.raw.send(Input{kStepWindow, {extra}, {}}));
  for (std::uint32_t s = 0; s < kSteps; ++s) {
    ASSERT_TRUE(r.raw.send(Input{s, {marked, other, extra}, {}}));
  }
  for (std::uint32_t s = 0; s < kSteps; ++s) {
    auto step = r.raw.read_until<Step>({}, kLineWait);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->step, s);
    EXPECT_EQ(step->pads[1], marked);
    EXPECT_EQ(step->pads[3], other);
    for (std::size_t slot = 4; slot < kStepPads; ++slot) EXPECT_EQ(step->pads[slot], PadInput{});
  }
  auto goodbye = r.raw.read_until<Goodbye>({}, kLineWait);
  ASSERT_TRUE(goodbye);
  EXPECT_EQ(goodbye->text, "the game is over");
  EXPECT_EQ(r.g.host->finish(), 0);
  EXPECT_EQ(r.g.host->steps().size(), kSteps);
}

// The frames of the messages, one after the other.
Bytes frames(const std::vector<Message>& messages) {
  Bytes out;
  for (const Message& m : messages) {
    const Bytes frame = frame_of(encode_message(m));
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// Each fault of a raw joined machine closes its connection with a Goodbye
// that names it; the host says why the machine left and plays on alone.
TEST(NetPeers, AJoinedMachinesFaultIsNamedOnBothSides) {
  constexpr std::uint32_t kSteps = 60;
  const struct {
    const char* name;
    Bytes bytes;
    const char* text;
  } cases[] = {
      {"actions one byte over",
       frames({Input{0, {}, Bytes(kMaxActionBytes, 1)}, Input{1, {}, Bytes(kMaxActionBytes + 1, 1)}}),
       "input actions too long (262049 bytes, at most 262048)"},
      {"digest far ahead", frames({Digest{1'000'000, {}}}),
       "digest for step 1000000 outside steps 0 to 1023"},
      {"tag 0", Bytes{1, 0, 0, 0, 0}, "bad message from this machine: unknown message type 0"},
  };
  for (const auto& c : cases) {
    RawJoinedGame r(2, kSteps);
    ASSERT_EQ(r.start.machine_index, 1) << c.name;
    ASSERT_TRUE(r.raw.send_bytes(c.bytes)) << c.name;
    auto goodbye = r.raw.read_until<Goodbye>({}, kLineWait);
    ASSERT_TRUE(goodbye) << c.name;
    EXPECT_EQ(goodbye->text, c.text);
    EXPECT_TRUE(r.raw.ends({}, kLineWait)) << c.name;
    EXPECT_EQ(r.g.host->finish(), 0) << c.name;
    EXPECT_EQ(r.g.host->steps().size(), kSteps) << c.name;
    EXPECT_EQ(r.g.host->with_prefix("why "), std::vector<std::string>{std::string("why 1 ") + c.text});
  }
}

// The raw machine's digest for step 30 arrives before step 30 is released
// and differs from the host's: both learn of the desync.
TEST(NetPeers, AnEarlyWrongDigestEndsEveryMachine) {
  RawJoinedGame r(2, 100);
  Digest32 wrong{};
  wrong.fill(0xEE);
  ASSERT_TRUE(r.raw.send(Digest{30, wrong}));
  ASSERT_TRUE(r.play(0, 100));
  const std::string text = "the machines' games differ at step 30 (desynchronised)";
  auto goodbye = r.raw.read_until<Goodbye>({}, kLineWait);
  ASSERT_TRUE(goodbye);
  EXPECT_EQ(goodbye->text, text);
  r.g.host->finish();
  EXPECT_EQ(r.g.host->ended(), text);
}

TEST(NetPeers, AnUnplayableStartIsNamed) {
  const struct {
    Start start;
    const char* text;
  } cases[] = {
      {Start{2, 9, 2, {}, {}}, "the host's start is unplayable: machine index 9 of 2 machines"},
      {Start{9, 200, 2, {}, {}}, "the host's start is unplayable: 9 machines (1 to 4)"},
  };
  for (const auto& c : cases) {
    RawListener listener = RawListener::open();
    PeerProcess joiner({"--join", "127.0.0.1:" + std::to_string(listener.port)});
    RawPeer host = listener.accept({}, kLineWait);
    ASSERT_TRUE(host.read_until<Hello>({}, kLineWait));
    ASSERT_TRUE(host.send(Welcome{}));
    ASSERT_TRUE(host.send(c.start));
    auto goodbye = host.read_until<Goodbye>({}, kLineWait);
    ASSERT_TRUE(goodbye) << c.text;
    EXPECT_EQ(goodbye->text, c.text);
    EXPECT_NE(joiner.finish(), 0);
    EXPECT_EQ(joiner.ended(), c.text);
    EXPECT_TRUE(joiner.steps().empty());
  }
}

// Pings and inputs of the largest kind for steps ahead, as fast as the raw
// machine can send them: the host closes it once the inputs that wait hold
// too many action bytes, stays small and plays on.
TEST(NetPeers, AFloodedHostStaysBounded) {
  constexpr std::uint32_t kSteps = 200;
  RawJoinedGame r(2, kSteps);
  const Bytes actions(kMaxActionBytes, 0xAB);
  const std::vector<PadInput> pads(4);
  bool writing = true;
  for (std::uint32_t i = 0; i < 20'000 && writing; ++i) {
    writing = r.raw.send(Ping{i}) &&
              r.raw.send(Input{kSteps + i % (kStepWindow - kSteps), pads, actions});
  }
  EXPECT_FALSE(writing) << "the host never closed the flood";
  EXPECT_EQ(r.g.host->finish(), 0);
  EXPECT_EQ(r.g.host->steps().size(), kSteps);
  const std::size_t held = (kMaxPendingActionBytes / kMaxActionBytes + 1) * kMaxActionBytes;
  EXPECT_EQ(r.g.host->with_prefix("why "),
            std::vector<std::string>{fmt::format(
                "why 1 inputs ahead hold too many action bytes ({}, at most {})", held,
                kMaxPendingActionBytes)});
  const auto rss = r.g.host->with_prefix("max-rss-kib ");
  ASSERT_EQ(rss.size(), 1U);
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kLimitKib = 1024 * 1024;  // the sanitizer keeps freed memory for a while
#else
  constexpr long kLimitKib = 96 * 1024;
#endif
  EXPECT_LT(std::stol(rss[0].substr(12)), kLimitKib) << rss[0];
}

// A raw machine on 127.0.0.1 whose receive buffer is `bytes` large, set
// before it connects (the window it offers is fixed then).
RawPeer connect_with_receive_buffer(std::uint16_t port, int bytes) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid() || ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  return RawPeer(std::move(s));
}

// Bytes waiting in the socket's receive buffer.
int waiting_bytes(const RawPeer& peer) {
  int bytes = 0;
  return ::ioctl(peer.socket().fd(), FIONREAD, &bytes) == 0 ? bytes : -1;
}

// A joined machine that stops reading for 10 s while it sends its inputs
// and Pings at the protocol's pace (a step each 1/60 s, a Ping each 0.5 s),
// then reads again, stays in the game: its messages are counted as they
// came, the host's steps wait for it, and the game plays to its end. With a
// small receive buffer the host's Steps to it are held back on the host's
// side for most of the pause.
TEST(NetPeers, AJoinerThatPausesItsReadingStaysInTheGame) {
  constexpr std::uint32_t kSteps = 840;
  constexpr auto kStep = std::chrono::microseconds(16'667);
  for (const int receive_buffer : {0, 4096}) {
    SCOPED_TRACE(receive_buffer == 0 ? "the system's receive buffer" : "a 4 KiB receive buffer");
    std::vector<std::string> paced = {"--step-ms", "16", "--delay", "4"};
    const auto with_buffer = [&](std::uint16_t port) {
      return receive_buffer == 0 ? RawPeer::connect(port)
                                 : connect_with_receive_buffer(port, receive_buffer);
    };
    RawJoinedGame r(2, kSteps, paced, with_buffer);
    ASSERT_TRUE(r.raw.valid());
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t sent = 0;
    std::uint32_t pings = 0;
    bool writing = true;
    const auto send_due = [&] {
      const auto now = std::chrono::steady_clock::now();
      while (writing && sent < kSteps && now >= start + sent * kStep) {
        writing = r.raw.send(Input{sent++, std::vector<PadInput>(2), {}});
      }
      if (writing && now >= start + pings * 500ms) writing = r.raw.send(Ping{pings++});
      // The host's lines are read on the way, so that its output never fills.
      (void)r.g.host->wait_for("ended: ", 5ms);
    };
    while (writing && std::chrono::steady_clock::now() < start + 10s) {
      send_due();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(writing);
    const std::size_t played_in_pause = r.g.host->steps().size();
    const int waiting = waiting_bytes(r.raw);
    if (receive_buffer != 0) {
      // What the host sent in the pause (a Step carries 8 pads of 45 bytes)
      // is far more than waits here: the rest is held on the host's side.
      EXPECT_GT(played_in_pause, 300U);
      EXPECT_LT(waiting, static_cast<int>(played_in_pause * 8 * kPadWireSize / 4));
    }
    std::optional<std::uint32_t> last_step;
    std::optional<std::string> goodbye;
    const auto deadline = std::chrono::steady_clock::now() + kGameWait;
    while ((!last_step || *last_step + 1 < kSteps) && !goodbye &&
           std::chrono::steady_clock::now() < deadline) {
      Received got = r.raw.read(send_due, 1000ms);
      if (std::holds_alternative<StreamEnded>(got)) break;
      if (auto* m = std::get_if<Message>(&got)) {
        if (auto* step = std::get_if<Step>(m)) last_step = step->step;
        if (auto* bye = std::get_if<Goodbye>(m)) goodbye = bye->text;
      }
    }
    EXPECT_EQ(goodbye, std::nullopt);
    EXPECT_EQ(last_step, kSteps - 1);
    EXPECT_EQ(r.g.host->finish(), 0);
    EXPECT_EQ(r.g.host->steps().size(), kSteps);
    EXPECT_EQ(r.g.host->with_prefix("why "), std::vector<std::string>{});
  }
}

// The played seconds a peer reported.
double played_seconds(const PeerProcess& peer) {
  const auto lines = peer.with_prefix("played-seconds ");
  return lines.empty() ? 0.0 : std::stod(lines.back().substr(15));
}

// Two paced games at once, 60 steps a second for about 10 s; in one a raw
// machine floods Digests the whole time. Its other joiner keeps at least
// 80% of the quiet game's pace.
TEST(NetPeers, ADigestFloodCostsOnlyTheFlooder) {
  constexpr std::uint32_t kSteps = 600;
  const std::vector<std::string> paced = {"--step-ms", "16", "--delay", "4"};
  std::vector<std::string> quiet_args = {"--steps", std::to_string(kSteps)};
  quiet_args.insert(quiet_args.end(), paced.begin(), paced.end());
  Game quiet(2, quiet_args, {quiet_args});
  RawJoinedGame flooded(3, kSteps, paced);
  const auto until = std::chrono::steady_clock::now() + 10s;
  std::uint64_t sent = 0;
  while (std::chrono::steady_clock::now() < until && flooded.raw.send(Digest{0, {}})) ++sent;
  auto goodbye = flooded.raw.read_until<Goodbye>({}, kLineWait);
  ASSERT_TRUE(goodbye) << sent << " digests sent";
  EXPECT_EQ(goodbye->text, "too many messages (more than 2000 in one second)");
  EXPECT_EQ(flooded.g.host->finish(), 0);
  ASSERT_EQ(flooded.g.joiners.size(), 1U);
  EXPECT_EQ(flooded.g.joiners[0].finish(), 0);
  EXPECT_EQ(flooded.g.joiners[0].steps().size(), kSteps);
  EXPECT_EQ(quiet.host->finish(), 0);
  EXPECT_EQ(quiet.joiners[0].finish(), 0);
  const double with_flood = played_seconds(flooded.g.joiners[0]);
  const double without = played_seconds(quiet.joiners[0]);
  ASSERT_GT(with_flood, 0.0);
  ASSERT_GT(without, 0.0);
  // Steps per second with the flood at least 80% of those without.
  EXPECT_GE(without / with_flood, 0.8) << with_flood << " s with the flood, " << without
                                       << " s without";
}

}  // namespace
}  // namespace zef::client::net
