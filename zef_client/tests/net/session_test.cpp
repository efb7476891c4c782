/*
 * Drives host and join sessions over real loopback sockets, against each other or against a raw
 * peer whose frames are written and read by hand. The tests and the sessions share one thread, so
 * a read on the raw side takes a callback that polls the sessions meanwhile, and the poller keeps
 * the events those polls return. Rules that depend on time run on a clock moved by hand, whereas
 * the tests' own waits use the real steady clock. Two fixtures bring a host into a started game,
 * or a join session to an accepted Hello, and the tests go on from there. Results are checked on
 * both sides, as messages on the wire and as session events.
 */
#include "zef/client/net/session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "raw_peer.hpp"

namespace zef::client::net {
namespace {

using namespace std::chrono_literals;
using testing::RawListener;
using testing::RawPeer;

const Digest32 kIdentity = {1, 2, 3};

// A clock the test moves by hand; the connections' readers stamp arrivals
// with it too.
struct ManualClock {
  // Shared, so that a function handed to a session sees later moves and stays usable even if the
  // clock object goes first. Atomic, because reader threads load it while the test stores.
  std::shared_ptr<std::atomic<Instant>> at =
      std::make_shared<std::atomic<Instant>>(std::chrono::steady_clock::now());
  NowFunction function() const {
    return [at = at] { return at->load(); };
  }
  // The load and the store are two separate steps, so only one thread may advance the clock.
  void advance(std::chrono::milliseconds by) { at->store(at->load() + by); }
};

// Without an argument the session gets a default-made NowFunction, not a clock of the test's own.
SessionOptions loopback(NowFunction now = {}) {
  SessionOptions options;
  options.bind_address = "127.0.0.1";
  options.now = std::move(now);
  return options;
}

// Port 0 lets the system choose a free port, so tests need no fixed number; port_of reads the
// chosen one back.
Session make_host(SessionOptions options = loopback()) {
  auto session = host(0, kVersion, kIdentity, std::move(options));
  EXPECT_TRUE(session) << session.error().message;
  return std::move(*session);
}

std::uint16_t port_of(const Session& host) {
  // Depends on exactly five characters standing before the port number in the address text. stoi
  // stops at the first non-digit and throws if no digit comes first, so rewording that text breaks
  // the tests that connect by port.
  return static_cast<std::uint16_t>(std::stoi(address_text(host).substr(5)));
}

Session make_join(const Session& host, std::string_view version = kVersion,
                  const Digest32& identity = kIdentity, NowFunction now = {}) {
  // join gives a Session even when the connection cannot be made; the failure comes later as an
  // Ended event from poll.
  return join("127.0.0.1:" + std::to_string(port_of(host)), version, identity,
              loopback(std::move(now)));
}

// Polls the sessions, collecting their events, until `done` holds or 5 s pass.
struct Poller {
  // Not owned: the sessions must outlive the poller and stay at the same address.
  std::vector<Session*> sessions;
  std::vector<std::vector<NetEvent>> events;

  // Sizes the event lists from the member, not from the parameter, which has been moved from by
  // then. This needs sessions to be declared before events.
  explicit Poller(std::vector<Session*> s) : sessions(std::move(s)), events(sessions.size()) {}

  void once() {
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      // Events are added and never cleared, so a test that compares a whole list also proves that
      // nothing came twice.
      for (NetEvent& e : poll(*sessions[i])) events[i].push_back(std::move(e));
    }
  }
  // Polls before it asks, so `done` sees the events of the same round. Tests also pass a condition
  // that never holds and ignore the result, which simply keeps the sessions polled for the given
  // time.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      once();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  template <typename T>
  std::vector<T> of(std::size_t i) const {
    std::vector<T> out;
    for (const NetEvent& e : events[i]) {
      if (const auto* t = std::get_if<T>(&e)) out.push_back(*t);
    }
    return out;
  }
  template <typename T>
  bool has(std::size_t i) const {
    return !of<T>(i).empty();
  }
};

std::function<void()> polling(Poller& p) {
  // Holds a reference, so the poller must outlive the callback.
  return [&p] { p.once(); };
}

Hello good_hello() {
  return Hello{kProtocol, std::string(kVersion), kIdentity};
}

// A raw joined machine that has passed its Hello.
RawPeer ready_peer(Poller& p, std::uint16_t port) {
  RawPeer peer = RawPeer::connect(port);
  EXPECT_TRUE(peer.send(good_hello()));
  EXPECT_TRUE(peer.read_until<Welcome>(polling(p)));
  return peer;
}

// Marks one value in slot 0, so that a pad can be recognised wherever it ends up in a Step.
PadInput pad_marked(std::uint8_t mark) {
  PadInput pad{};
  pad.slots[0].value = mark;
  return pad;
}

TEST(NetHost, RefusesBadHellos) {
  Digest32 other = kIdentity;
  // Changes only the last byte, so a comparison that covered just the front of the digest would
  // miss it.
  other[31] = 9;
  // One field is wrong in each case: the version, the protocol, then the identity. The texts spell
  // out the current version and protocol, so they change together with kVersion and kProtocol.
  const struct {
    Hello hello;
    const char* text;
  } cases[] = {
      {Hello{kProtocol, "1.3.1", kIdentity},
       "the host runs version 1.3.2 (protocol 2), this machine 1.3.1 (protocol 2)"},
      {Hello{1, std::string(kVersion), kIdentity},
       "the host runs version 1.3.2 (protocol 2), this machine 1.3.2 (protocol 1)"},
      {Hello{kProtocol, std::string(kVersion), other},
       "the two machines' game data differ (another disc or import)"},
  };
  for (const auto& c : cases) {
    Session h = make_host();
    Poller p({&h});
    RawPeer peer = RawPeer::connect(port_of(h));
    ASSERT_TRUE(peer.send(c.hello));
    auto refused = peer.read_until<Refused>(polling(p));
    ASSERT_TRUE(refused) << c.text;
    EXPECT_EQ(refused->reason, c.text);
    EXPECT_TRUE(peer.ends(polling(p)));
    // The host counts itself as 1, and a refused machine never raises that count.
    EXPECT_EQ(p.of<event::Lobby>(0), std::vector<event::Lobby>{{1}});
  }
}

TEST(NetHost, JoinSessionEndsOnceWithTheRefusal) {
  {
    Session h = make_host();
    Session j = make_join(h, "0.9");
    Poller p({&h, &j});
    ASSERT_TRUE(p.until([&] { return p.has<event::Ended>(1); }));
    // Goes on polling after the end, so that a second Ended, for instance from the closed stream,
    // would show up in the list.
    p.until([] { return false; }, 100ms);
    EXPECT_EQ(p.of<event::Ended>(1),
              std::vector<event::Ended>{
                  {"the host refused: the host runs version 1.3.2 (protocol 2), this machine 0.9 "
                   "(protocol 2)"}});
  }
  {
    Session h = make_host();
    Poller host_only({&h});
    // Keeps the three peers alive. With the host they make four machines; if they were destroyed
    // here, their slots could become free and the join session could get in.
    std::vector<RawPeer> lobby;
    for (int i = 0; i < 3; ++i) lobby.push_back(ready_peer(host_only, port_of(h)));
    Session j = make_join(h);
    Poller p({&h, &j});
    ASSERT_TRUE(p.until([&] { return p.has<event::Ended>(1); }));
    p.until([] { return false; }, 100ms);
    EXPECT_EQ(p.of<event::Ended>(1),
              std::vector<event::Ended>{{"the host refused: the game is full"}});
  }
}

TEST(NetHost, FullLobbyAndStartedGameRefuse) {
  Session h = make_host();
  Poller p({&h});
  std::vector<RawPeer> peers;
  // These three have sent no Hello, yet each holds a slot, so the fourth connection is already
  // refused.
  for (int i = 0; i < 3; ++i) peers.push_back(RawPeer::connect(port_of(h)));
  // Lets the host take in the first three before the fourth connects; otherwise it would not be
  // certain which one is refused.
  p.until([] { return false; }, 50ms);
  RawPeer fourth = RawPeer::connect(port_of(h));
  auto refused = fourth.read_until<Refused>(polling(p));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason, "the game is full");

  // A second Hello on a ready connection changes nothing.
  ASSERT_TRUE(peers[2].send(good_hello()));
  ASSERT_TRUE(peers[2].read_until<Welcome>(polling(p)));
  ASSERT_TRUE(peers[2].send(good_hello()));
  p.until([] { return false; }, 50ms);
  EXPECT_EQ(p.of<event::Lobby>(0), (std::vector<event::Lobby>{{1}, {2}}));

  // The ready machine becomes machine 1, though it connected third.
  auto start = start_game(h, 0, {7}, {Bytes{1}, std::nullopt});
  ASSERT_TRUE(start);
  EXPECT_EQ(start->machine_count, 2);
  EXPECT_EQ(start->input_delay, 1);
  for (int i = 0; i < 2; ++i) {
    auto without = peers[i].read_until<Refused>(polling(p));
    ASSERT_TRUE(without);
    EXPECT_EQ(without->reason, "the host started without this machine");
  }
  auto started = peers[2].read_until<Start>(polling(p));
  ASSERT_TRUE(started);
  // The first three fields are the machine count, the receiver's own index and the input delay.
  EXPECT_EQ(*started, (GameStart{2, 1, 1, {7}, {Bytes{1}, std::nullopt}}));
  // A game that has started cannot be started again.
  EXPECT_FALSE(start_game(h, 2, {}, {}));

  RawPeer late = RawPeer::connect(port_of(h));
  auto late_refused = late.read_until<Refused>(polling(p));
  ASSERT_TRUE(late_refused);
  EXPECT_EQ(late_refused->reason, "the game has already started");
}

TEST(NetHost, ConnectionIdsThatWrapReachTheRightConnection) {
  Session h = make_host();
  Poller p({&h});
  // The first connection keeps its slot; 254 more come and go, so that the
  // 1-255 connection number comes round to the first one's again.
  RawPeer first = RawPeer::connect(port_of(h));
  // A full lobby (earlier closes not yet seen by the host) refuses: try again.
  const auto welcomed = [&](RawPeer& peer) {
    EXPECT_TRUE(peer.send(good_hello()));
    testing::Received r = peer.read(polling(p));
    EXPECT_TRUE(std::holds_alternative<Message>(r));
    return std::holds_alternative<Message>(r) &&
           std::holds_alternative<Welcome>(std::get<Message>(r));
  };
  // Counts only welcomed connections; each one closes at the end of its turn, when `passing` is
  // destroyed.
  for (int passed = 0; passed < 254;) {
    RawPeer passing = RawPeer::connect(port_of(h));
    passed += welcomed(passing) ? 1 : 0;
    // Needed to end the loop when the host stops answering, since `passed` would then no longer
    // grow.
    if (HasFailure()) return;
  }
  bool next_in = false;
  std::optional<RawPeer> next;
  for (int tries = 0; tries < 50 && !next_in && !HasFailure(); ++tries) {
    next.emplace(RawPeer::connect(port_of(h)));
    next_in = welcomed(*next);
  }
  EXPECT_TRUE(next_in);
  // Had the host mixed up the two connections with the same number, the first would now hold a
  // reply meant for the other, or be closed. Silence shows that it was neither written to nor
  // dropped.
  EXPECT_TRUE(std::holds_alternative<testing::NothingYet>(first.read(polling(p), 100ms)));
}

TEST(NetHost, InputDelayIsClamped) {
  // Values from 1 to 30 pass unchanged; 0 becomes 1 and 45 becomes 30. A host with no other
  // machine may start too, as a game of one.
  const struct { std::uint8_t asked, announced; } cases[] = {{0, 1}, {1, 1}, {30, 30}, {45, 30}};
  for (const auto& c : cases) {
    Session h = make_host();
    auto start = start_game(h, c.asked, {}, {});
    ASSERT_TRUE(start);
    EXPECT_EQ(start->input_delay, c.announced) << int(c.asked);
    EXPECT_EQ(start->machine_count, 1);
  }
}

TEST(NetHost, SilentLobbyConnectionsAreDroppedAfterTheHelloTime) {
  ManualClock clock;
  Session h = make_host(loopback(clock.function()));
  Poller p({&h});
  RawPeer silent = RawPeer::connect(port_of(h));
  // Together with the silent one these fill all three slots, so the Welcome for `next` at the end
  // proves that a slot was freed.
  RawPeer talking[2] = {RawPeer::connect(port_of(h)), RawPeer::connect(port_of(h))};
  // The host must take in the connections before the clock moves, so that the silent one's time
  // runs from here: 9 s and then 2 s make 11 s, past the limit of 10 s.
  p.until([] { return false; }, 50ms);
  clock.advance(9s);
  for (RawPeer& peer : talking) {
    ASSERT_TRUE(peer.send(good_hello()));
    ASSERT_TRUE(peer.read_until<Welcome>(polling(p)));
  }
  clock.advance(2s);
  auto refused = silent.read_until<Refused>(polling(p));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason, "no Hello within 10 seconds");
  EXPECT_TRUE(silent.ends(polling(p)));
  // The ready ones stay, and the freed slot takes a new machine.
  RawPeer next = RawPeer::connect(port_of(h));
  ASSERT_TRUE(next.send(good_hello()));
  EXPECT_TRUE(next.read_until<Welcome>(polling(p)));
}

TEST(NetHost, LeavingTheLobbySaysGoodbyeToEveryConnection) {
  Session h = make_host();
  Poller p({&h});
  RawPeer waiting = RawPeer::connect(port_of(h));
  RawPeer ready = ready_peer(p, port_of(h));
  // Gives the host time to accept `waiting` as well, so that leave finds one connection with a
  // Hello and one without.
  p.until([] { return false; }, 50ms);
  leave(h, "the host left");
  // Once sent, the Goodbye and the end are there without another poll.
  EXPECT_TRUE(wait_sent(h, std::chrono::steady_clock::now() + 5s));
  for (RawPeer* peer : {&waiting, &ready}) {
    // With an empty idle function nothing polls the host any more, so what is read here was sent
    // before.
    auto goodbye = peer->read_until<Goodbye>({});
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->text, "the host left");
    EXPECT_TRUE(peer->ends({}));
  }
}

// Player slot s belongs to machine s mod count. With three machines slot 3 goes back to machine 0,
// since 3 mod 3 is 0. A count of 0 is treated as 1, and an index beyond the machines gets no
// slots.
TEST(NetSlots, MachinePlayerSlots) {
  using V = std::vector<std::uint8_t>;
  EXPECT_EQ(machine_player_slots(0, 1), (V{0, 1, 2, 3}));
  EXPECT_EQ(machine_player_slots(0, 0), (V{0, 1, 2, 3}));
  EXPECT_EQ(machine_player_slots(0, 2), (V{0, 2}));
  EXPECT_EQ(machine_player_slots(1, 2), (V{1, 3}));
  EXPECT_EQ(machine_player_slots(0, 3), (V{0, 3}));
  EXPECT_EQ(machine_player_slots(2, 3), (V{2}));
  EXPECT_EQ(machine_player_slots(3, 4), (V{3}));
  EXPECT_EQ(machine_player_slots(4, 4), V{});
}

// A host with one raw joined machine in a started game.
struct RawGame {
  // The order of the members matters: the host takes its time from the clock, and the poller
  // points at the host. Because of that pointer a RawGame must not be copied or moved.
  ManualClock clock;
  Session h = make_host(loopback(clock.function()));
  Poller p{{&h}};
  RawPeer peer;
  // Uses EXPECT because the ASSERT macros return from the function and cannot be used in a
  // constructor.
  RawGame() {
    peer = ready_peer(p, port_of(h));
    EXPECT_TRUE(start_game(h, 2, {}, {}));
    EXPECT_TRUE(peer.read_until<Start>(polling(p)));
  }
  std::vector<std::string> goodbyes;
  // Both machines send empty inputs for the steps; the raw one reads them.
  bool play(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t s = from; s < to; ++s) {
      if (!peer.send(Input{s, {}, {}})) return false;
      send_input(h, LocalInput{s, {}, {}});
    }
    for (std::uint32_t s = from; s < to; ++s) {
      auto step = next_step();
      if (!step || step->step != s) return false;
    }
    return true;
  }
  // The next Step; Goodbyes on the way are kept.
  std::optional<Step> next_step() {
    for (;;) {
      testing::Received r = peer.read(polling(p));
      auto* message = std::get_if<Message>(&r);
      // Silence and the end of the stream both give nothing. Other messages, such as a Lead or a
      // Pong, are read and dropped.
      if (message == nullptr) return std::nullopt;
      if (auto* step = std::get_if<Step>(message)) return std::move(*step);
      if (auto* goodbye = std::get_if<Goodbye>(message)) goodbyes.push_back(goodbye->text);
    }
  }
};

TEST(NetLockstep, OneMachineReleasesAtOnce) {
  Session h = make_host();
  ASSERT_TRUE(start_game(h, 2, {}, {}));
  // No poll comes between this and the take: with one machine the step is released inside
  // send_input.
  send_input(h, LocalInput{0, {pad_marked(1)}, {5}});
  auto record = take_step_inputs(h, 0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->pads[0], pad_marked(1));
  EXPECT_EQ(record->actions, std::vector<Bytes>{{5}});
  EXPECT_EQ(timing(h), (Timing{0.0F, 0.0F}));
}

TEST(NetLockstep, SlotMapsAndExtraPads) {
  RawGame g;
  send_input(g.h, LocalInput{0, {pad_marked(10), pad_marked(12)}, {1}});
  // Machine 1 of 2 owns slots 1 and 3, so its pads land there in order, and the third pad, marked
  // 99, has no slot and is dropped.
  ASSERT_TRUE(g.peer.send(Input{0, {pad_marked(11), pad_marked(13), pad_marked(99)}, {2, 2}}));
  auto step = g.next_step();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->step, 0U);
  EXPECT_EQ(step->pads[0], pad_marked(10));
  EXPECT_EQ(step->pads[1], pad_marked(11));
  EXPECT_EQ(step->pads[2], pad_marked(12));
  EXPECT_EQ(step->pads[3], pad_marked(13));
  for (std::size_t s = 4; s < kStepPads; ++s) EXPECT_EQ(step->pads[s], PadInput{});
  EXPECT_EQ(step->actions, (std::vector<Bytes>{{1}, {2, 2}}));
  // The host plays from the same record that it sent to the joined machine.
  EXPECT_EQ(take_step_inputs(g.h, 0), step);
}

TEST(NetLockstep, InputWindowEnds) {
  RawGame g;
  // Ahead by the whole window: ignored; the host's own stale input too.
  ASSERT_TRUE(g.peer.send(Input{kStepWindow, {pad_marked(1)}, {}}));
  ASSERT_TRUE(g.play(0, kStepWindow));
  send_input(g.h, LocalInput{kStepWindow - 1, {pad_marked(5)}, {}});
  send_input(g.h, LocalInput{kStepWindow, {}, {}});
  g.p.until([] { return false; }, 100ms);
  // The host's own input for this step is in, so only the joined machine's is missing; had the
  // early one been kept, the step would be released by now.
  EXPECT_FALSE(take_step_inputs(g.h, kStepWindow));
  // Now the same step is within the window.
  ASSERT_TRUE(g.peer.send(Input{kStepWindow, {pad_marked(2)}, {}}));
  auto step = g.next_step();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->step, kStepWindow);
  // The mark is 2 and not the 1 of the ignored input; likewise pad 0 below is blank and not the
  // host's stale 5.
  EXPECT_EQ(step->pads[1], pad_marked(2));
  EXPECT_EQ(step->pads[0], PadInput{});
}

// Both ends of the digest window: each case plays to a step, maybe
// confirms step 30, then sends a digest that is kept and one that is not.
TEST(NetLockstep, DigestWindowEdges) {
  // With n as the next step to release, the window ends at n + 1023 and starts at the latest of 0,
  // n - 1024 and the step after the last one compared. For n = 10 that is 0 to 1033. For n = 41
  // with step 30 compared it is 31 to 1064. For n = 1124 it is 100 to 2147.
  const struct {
    const char* name;
    std::uint32_t played;
    bool confirm_30;
    std::uint32_t kept;
    std::uint32_t refused;
    const char* text;
  } cases[] = {
      {"ahead", 10, false, 10 + kDigestAhead - 1, 10 + kDigestAhead,
       "digest for step 1034 outside steps 0 to 1033"},
      {"compared", 40, true, 31, 30, "digest for step 30 outside steps 31 to 1064"},
      {"behind", kDigestBehind + 100, false, 100, 99,
       "digest for step 99 outside steps 100 to 2147"},
  };
  for (const auto& c : cases) {
    RawGame g;
    // Within the input window at each call.
    for (std::uint32_t from = 0; from < c.played; from += 1000) {
      ASSERT_TRUE(g.play(from, std::min(from + 1000, c.played))) << c.name;
    }
    if (c.confirm_30) {
      // Compared at the next release.
      send_digest(g.h, 30, {});
      ASSERT_TRUE(g.peer.send(Digest{30, {}}));
      ASSERT_TRUE(g.play(c.played, c.played + 1)) << c.name;
      // Both sides sent the same digest for step 30, so the comparison raises no complaint.
      EXPECT_TRUE(g.goodbyes.empty()) << c.name;
    }
    // The Goodbye names the first digest outside.
    ASSERT_TRUE(g.peer.send(Digest{c.kept, {}}));
    ASSERT_TRUE(g.peer.send(Digest{c.refused, {}}));
    auto goodbye = g.peer.read_until<Goodbye>(polling(g.p));
    ASSERT_TRUE(goodbye) << c.name;
    EXPECT_EQ(goodbye->text, c.text);
    EXPECT_TRUE(g.peer.ends(polling(g.p))) << c.name;
    EXPECT_EQ(g.p.of<event::MachineLeft>(0),
              (std::vector<event::MachineLeft>{{1, c.text}}))
        << c.name;
  }
}

TEST(NetLockstep, LeadOfTheEarlierMachine) {
  RawGame g;
  // The host's input comes 40 ms before the joined machine's, every step.
  for (std::uint32_t s = 0; s < 10; ++s) {
    send_input(g.h, LocalInput{s, {}, {}});
    // The host's input is stamped before this move and the joined machine's after it, which makes
    // the 40 ms.
    g.clock.advance(40ms);
    ASSERT_TRUE(g.peer.send(Input{s, {}, {}}));
    // Waiting for the Step makes sure the input has arrived and been stamped before the clock
    // moves again.
    ASSERT_TRUE(g.next_step());
  }
  // 40 × (1 − 0.9^10) = 26.05
  auto lead = g.peer.read_until<Lead>(polling(g.p));
  ASSERT_TRUE(lead);
  // Leads are sent in whole milliseconds, one for each machine, and the later machine's is 0.
  EXPECT_EQ(lead->values, (std::vector<std::uint16_t>{26, 0}));
  EXPECT_NEAR(*timing(g.h).early_ms, 26.05F, 0.01F);
  EXPECT_EQ(timing(g.h).rtt_ms, 0.0F);
}

TEST(NetLockstep, OversizedActionsCloseTheConnection) {
  RawGame g;
  // Exactly at the limit and therefore accepted; the complaint names the next input, which is one
  // byte longer.
  ASSERT_TRUE(g.peer.send(Input{0, {}, Bytes(kMaxActionBytes, 1)}));
  ASSERT_TRUE(g.peer.send(Input{1, {}, Bytes(kMaxActionBytes + 1, 1)}));
  const std::string text = "input actions too long (262049 bytes, at most 262048)";
  auto goodbye = g.peer.read_until<Goodbye>(polling(g.p));
  ASSERT_TRUE(goodbye);
  EXPECT_EQ(goodbye->text, text);
  EXPECT_TRUE(g.peer.ends(polling(g.p)));
  EXPECT_EQ(g.p.of<event::MachineLeft>(0), (std::vector<event::MachineLeft>{{1, text}}));
  // The step the machine sent stays; the next ones carry its left bit.
  send_input(g.h, LocalInput{0, {}, {}});
  send_input(g.h, LocalInput{1, {}, {}});
  auto first = take_step_inputs(g.h, 0);
  auto second = take_step_inputs(g.h, 1);
  ASSERT_TRUE(first && second);
  // Step 0 still lacked the host's input when the machine was closed. It is released with bit 1
  // set, which is the value 2, and with empty actions in place of the bytes that had arrived.
  EXPECT_EQ(first->left, 2);
  EXPECT_EQ(first->actions[1], Bytes{});
  EXPECT_EQ(second->left, 2);
}

// Four machines' largest actions still make a Step that fits one frame.
TEST(NetLockstep, TheLargestStepFitsAFrame) {
  Step step;
  step.actions.assign(kMaxMachines, Bytes(kMaxActionBytes, 7));
  // Tests for equality, so the action limit leaves no spare byte. A field added to Step, or a
  // longer action limit, makes this fail until the sizes are balanced again.
  EXPECT_EQ(encode_message(step).size(), kMaxMessageLength);
}

TEST(NetLockstep, ActionBytesWaitingForTheirStepsAreBounded) {
  RawGame g;
  // The number of largest inputs that fit the budget. The expected text below works only if the
  // budget is an exact multiple of kMaxActionBytes.
  constexpr std::uint32_t kHeld = kMaxPendingActionBytes / kMaxActionBytes;
  const Bytes largest(kMaxActionBytes, 3);
  // The same step again replaces its bytes instead of adding them.
  for (std::uint32_t s = 0; s <= kHeld; ++s) {
    // Runs kHeld + 1 times, and the last turn sends step 0 again. If its bytes were added instead
    // of replaced, the budget would already be passed here.
    ASSERT_TRUE(g.peer.send(Input{s % kHeld, {}, largest}));
    g.p.once();
  }
  send_input(g.h, LocalInput{0, {}, {}});
  auto step = g.next_step();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->step, 0U);
  EXPECT_TRUE(g.goodbyes.empty());
  // Step 0 is out; one more input fills the budget, the next passes it.
  ASSERT_TRUE(g.peer.send(Input{kHeld, {}, largest}));
  ASSERT_TRUE(g.peer.send(Input{kHeld + 1, {}, {1}}));
  const std::string text = fmt::format("inputs ahead hold too many action bytes ({}, at most {})",
                                       kMaxPendingActionBytes + 1, kMaxPendingActionBytes);
  auto goodbye = g.peer.read_until<Goodbye>(polling(g.p));
  ASSERT_TRUE(goodbye);
  EXPECT_EQ(goodbye->text, text);
  EXPECT_EQ(g.p.of<event::MachineLeft>(0), (std::vector<event::MachineLeft>{{1, text}}));
}

TEST(NetLockstep, AFrameTheHostCannotReadIsNamed) {
  RawGame g;
  // The length 1 as four bytes, lowest first, then a body of one byte that holds the message type.
  ASSERT_TRUE(g.peer.send_bytes({1, 0, 0, 0, 13}));
  const std::string text = "bad message from this machine: unknown message type 13";
  auto goodbye = g.peer.read_until<Goodbye>(polling(g.p));
  ASSERT_TRUE(goodbye);
  EXPECT_EQ(goodbye->text, text);
  EXPECT_EQ(g.p.of<event::MachineLeft>(0), (std::vector<event::MachineLeft>{{1, text}}));
}

TEST(NetLockstep, AMachineThatFloodsIsClosed) {
  RawGame g;
  // A fresh second: the Hello counted in the last one.
  g.clock.advance(1s);
  // Sends one Ping fewer than the limit; the Input after the loop is then message number 2,000,
  // which is still allowed.
  for (std::uint32_t i = 0; i + 1 < kMaxMessagesPerSecond; ++i) ASSERT_TRUE(g.peer.send(Ping{i}));
  ASSERT_TRUE(g.peer.send(Input{0, {}, {}}));
  send_input(g.h, LocalInput{0, {}, {}});
  // The Step shows that the host has handled every message up to the limit, so the next Ping is
  // the one too many.
  ASSERT_TRUE(g.next_step());
  EXPECT_FALSE(g.p.has<event::MachineLeft>(0));
  ASSERT_TRUE(g.peer.send(Ping{0}));
  const std::string text = "too many messages (more than 2000 in one second)";
  auto goodbye = g.peer.read_until<Goodbye>(polling(g.p));
  ASSERT_TRUE(goodbye);
  EXPECT_EQ(goodbye->text, text);
  EXPECT_EQ(g.p.of<event::MachineLeft>(0), (std::vector<event::MachineLeft>{{1, text}}));
}

// Messages count in the second they reached the host's reader, not in the
// one the session took them: 1,200 a second before 1,000 more, all taken
// after the host had not polled for that time, are no flood.
TEST(NetLockstep, MessagesCountInTheSecondTheyArrived) {
  RawGame g;
  g.clock.advance(1s);
  for (std::uint32_t i = 0; i < 1200; ++i) ASSERT_TRUE(g.peer.send(Ping{i}));
  // The reader takes them off the stream (up to its backlog limit).
  std::this_thread::sleep_for(500ms);
  g.clock.advance(1s);
  for (std::uint32_t i = 1200; i < 2200; ++i) ASSERT_TRUE(g.peer.send(Ping{i}));
  std::uint32_t pongs = 0;
  std::optional<std::string> goodbye;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (pongs < 2200 && !goodbye && std::chrono::steady_clock::now() < deadline) {
    testing::Received r = g.peer.read(polling(g.p));
    auto* message = std::get_if<Message>(&r);
    if (message == nullptr) break;
    if (std::holds_alternative<Pong>(*message)) ++pongs;
    if (auto* bye = std::get_if<Goodbye>(message)) goodbye = bye->text;
  }
  EXPECT_EQ(goodbye, std::nullopt);
  EXPECT_EQ(pongs, 2200U);
  EXPECT_FALSE(g.p.has<event::MachineLeft>(0));
}

TEST(NetLockstep, DesyncIsReportedOnceAndAnEarlyDigestIsCompared) {
  RawGame g;
  Digest32 a{}, b{};
  b[0] = 1;
  // The joined machine's digest for step 30 comes before the step is released.
  ASSERT_TRUE(g.peer.send(Digest{30, b}));
  for (std::uint32_t s = 0; s <= 60; ++s) {
    send_input(g.h, LocalInput{s, {}, {}});
    ASSERT_TRUE(g.peer.send(Input{s, {}, {}}));
    // Steps keep coming after the mismatch at step 30; the Goodbye is collected on the way.
    ASSERT_TRUE(g.next_step());
    if (s == 30) send_digest(g.h, s, a);
    if (s == 60) {
      send_digest(g.h, s, a);
      ASSERT_TRUE(g.peer.send(Digest{s, b}));
    }
  }
  // Gives the host one more release after both digests for step 60 are in, which is when a second
  // report would be made.
  send_input(g.h, LocalInput{61, {}, {}});
  ASSERT_TRUE(g.peer.send(Input{61, {}, {}}));
  ASSERT_TRUE(g.next_step());
  EXPECT_EQ(g.goodbyes,
            std::vector<std::string>{"the machines' games differ at step 30 (desynchronised)"});
  EXPECT_EQ(g.p.of<event::Ended>(0),
            std::vector<event::Ended>{{"the machines' games differ at step 30 (desynchronised)"}});
}

TEST(NetLockstep, StalledMachineIsDroppedAfterTheStallTime) {
  ManualClock clock;
  Session h = make_host(loopback(clock.function()));
  Poller p({&h});
  RawPeer peer = ready_peer(p, port_of(h));
  ASSERT_TRUE(start_game(h, 2, {}, {}));
  ASSERT_TRUE(peer.read_until<Start>(polling(p)));
  // Makes the game wait for the joined machine: the host's input is in and the other one is
  // missing.
  send_input(h, LocalInput{0, {}, {}});
  // Exactly 15 s is still allowed; the extra millisecond below passes the limit.
  clock.advance(15s);
  p.until([] { return false; }, 50ms);
  EXPECT_FALSE(p.has<event::MachineLeft>(0));
  clock.advance(1ms);
  ASSERT_TRUE(p.until([&] { return p.has<event::MachineLeft>(0); }));
  // With the stalled machine gone, the step is released on the host's input alone.
  EXPECT_TRUE(take_step_inputs(h, 0));
  auto goodbye = peer.read_until<Goodbye>(polling(p));
  ASSERT_TRUE(goodbye);
  EXPECT_EQ(goodbye->text, "this machine sent nothing for 15 seconds while the game waited for it");
}

TEST(NetLockstep, TakeOnTheHostDiscardsOlderSteps) {
  Session h = make_host();
  ASSERT_TRUE(start_game(h, 2, {}, {}));
  for (std::uint32_t s = 0; s < 7; ++s) send_input(h, LocalInput{s, {}, {}});
  EXPECT_TRUE(take_step_inputs(h, 2));
  EXPECT_TRUE(take_step_inputs(h, 5));  // 3 and 4 are discarded
  EXPECT_FALSE(take_step_inputs(h, 4));
  EXPECT_TRUE(take_step_inputs(h, 6));
  EXPECT_FALSE(take_step_inputs(h, 7));  // not released yet
}

// A join session against a raw host.
struct RawHost {
  ManualClock clock;
  // Must be open before the join session is made, since that takes its port; for the same reason
  // the clock is declared earlier still.
  RawListener listener = RawListener::open();
  Session j = join("127.0.0.1:" + std::to_string(listener.port), kVersion, kIdentity,
                   loopback(clock.function()));
  Poller p{{&j}};
  RawPeer peer;
  explicit RawHost(bool welcome = true) {
    peer = listener.accept(polling(p));
    EXPECT_TRUE(peer.read_until<Hello>(polling(p)));
    if (welcome) {
      // The session has not handled this Welcome yet; it does so in a later poll.
      EXPECT_TRUE(peer.send(Welcome{}));
    }
  }
  // Moves the clock on, polls once and reads the Ping that this sends.
  std::optional<Ping> ping_after(std::chrono::milliseconds wait) {
    clock.advance(wait);
    p.once();
    // Reads without polling, so the Ping must come from the single poll above.
    return peer.read_until<Ping>({});
  }
  // Sends the messages and then a Lobby marker, and polls until the marker.
  void deliver(std::vector<Message> messages) {
    static std::uint8_t marker = 100;
    // Lobby events stay in the poller, so a number used before would end the wait at once.
    // Counting starts at 101, far above a real machine count.
    ++marker;
    for (const Message& m : messages) ASSERT_TRUE(peer.send(m));
    // The stream keeps its order, so once the marker is seen, the messages before it have been
    // handled too.
    ASSERT_TRUE(peer.send(Lobby{marker}));
    const std::uint8_t wanted = marker;
    ASSERT_TRUE(p.until([&] {
      for (const auto& l : p.of<event::Lobby>(0)) {
        if (l.count == wanted) return true;
      }
      // A session that ended on one of the messages may never report the marker.
      return p.has<event::Ended>(0);
    }));
  }
};

TEST(NetJoin, UnplayableStartsEndTheSessionWithTheirFault) {
  const struct {
    GameStart start;
    const char* fault;  // none: playable
  } cases[] = {
      {GameStart{2, 1, 2, {}, {}}, nullptr},
      {GameStart{4, 3, 30, {}, {}}, nullptr},
      {GameStart{0, 0, 2, {}, {}}, "the host's start is unplayable: 0 machines (1 to 4)"},
      {GameStart{9, 200, 2, {}, {}}, "the host's start is unplayable: 9 machines (1 to 4)"},
      {GameStart{2, 9, 2, {}, {}},
       "the host's start is unplayable: machine index 9 of 2 machines"},
      {GameStart{2, 2, 2, {}, {}},
       "the host's start is unplayable: machine index 2 of 2 machines"},
      {GameStart{2, 1, 0, {}, {}}, "the host's start is unplayable: input delay 0 (1 to 30)"},
      {GameStart{2, 1, 31, {}, {}}, "the host's start is unplayable: input delay 31 (1 to 30)"},
  };
  for (const auto& c : cases) {
    // The machine count is checked before the index: the case with 9 machines and index 200 is
    // reported for its count.
    RawHost r;
    r.deliver({c.start});
    if (c.fault == nullptr) {
      EXPECT_EQ(r.p.of<event::Started>(0), std::vector<event::Started>{{c.start}});
      EXPECT_FALSE(r.p.has<event::Ended>(0));
    } else {
      EXPECT_FALSE(r.p.has<event::Started>(0));
      EXPECT_EQ(r.p.of<event::Ended>(0), std::vector<event::Ended>{{c.fault}});
      // The host is told why.
      auto goodbye = r.peer.read_until<Goodbye>({});
      ASSERT_TRUE(goodbye) << c.fault;
      EXPECT_EQ(goodbye->text, c.fault);
      EXPECT_TRUE(r.peer.ends({}));
    }
  }
}

TEST(NetJoin, StepsLeftBitsAndWindow) {
  RawHost r;
  r.deliver({Start{2, 1, 2, {}, {}}});
  Step known;
  known.left = 0b0010;
  known.step = 0;
  Step more;
  more.left = 0b1110;  // bits 2 and 3 are beyond the two machines
  more.step = 1;
  Step replaced = more;
  replaced.flags = 3;
  Step too_far;
  // Before any step is taken, kStepWindow is the last step that is kept and the one after it is
  // dropped.
  too_far.step = kStepWindow + 1;
  Step edge;
  edge.step = kStepWindow;
  r.deliver({known, more, replaced, too_far, edge});
  // Several Steps carry the bit of machine 1, yet its leaving is reported once, and bits for
  // machines that do not exist report nothing. The text is empty because a Step carries only the
  // bit.
  EXPECT_EQ(r.p.of<event::MachineLeft>(0), (std::vector<event::MachineLeft>{{1, ""}}));
  // Asking for a step that has not come must not discard the older ones, since step 1 is taken
  // next.
  EXPECT_FALSE(take_step_inputs(r.j, 5));
  auto one = take_step_inputs(r.j, 1);
  ASSERT_TRUE(one);
  // The later Step for the same number replaced the first one.
  EXPECT_EQ(one->flags, 3);
  EXPECT_EQ(one->left, 0b0010);
  EXPECT_FALSE(take_step_inputs(r.j, 0));  // older than the last taken
  EXPECT_FALSE(take_step_inputs(r.j, kStepWindow + 1));
  EXPECT_TRUE(take_step_inputs(r.j, kStepWindow));
}

TEST(NetJoin, NoPingBeforeWelcome) {
  RawHost r(false);
  r.clock.advance(2s);
  EXPECT_TRUE(std::holds_alternative<testing::NothingYet>(r.peer.read(polling(r.p), 100ms)));
  ASSERT_TRUE(r.peer.send(Welcome{}));
  r.clock.advance(500ms);
  EXPECT_TRUE(r.peer.read_until<Ping>(polling(r.p)));
}

TEST(NetJoin, PongsAndLead) {
  RawHost r;
  EXPECT_EQ(timing(r.j), Timing{});
  r.deliver({Lead{{40, 50}}});
  // The session learns its index from Start, and without it cannot tell which value is its own.
  EXPECT_EQ(timing(r.j).early_ms, std::nullopt);  // Lead before Start
  EXPECT_TRUE(std::holds_alternative<testing::NothingYet>(r.peer.read(polling(r.p), 50ms)));
  auto first = r.ping_after(500ms);
  ASSERT_TRUE(first);
  // Its Pong comes 11 s later: the ping was forgotten.
  r.clock.advance(11s);
  r.deliver({Pong{first->sequence}});
  EXPECT_EQ(timing(r.j).rtt_ms, std::nullopt);
  // Sent during the polls in deliver, as the 11 s were longer than the ping interval.
  auto second = r.peer.read_until<Ping>({});
  ASSERT_TRUE(second);
  r.clock.advance(40ms);
  r.deliver({Pong{second->sequence}, Start{2, 1, 2, {}, {}}, Lead{{40, 50}}});
  // The first round trip is taken as it is, 40 ms; machine 1 takes the second value of the Lead,
  // 50.
  EXPECT_EQ(timing(r.j), (Timing{40.0F, 50.0F}));
  auto third = r.ping_after(500ms);
  ASSERT_TRUE(third);
  r.clock.advance(80ms);
  r.deliver({Pong{third->sequence}});
  // Later samples move the average by an eighth: 40 + (80 - 40) / 8 = 45.
  EXPECT_FLOAT_EQ(*timing(r.j).rtt_ms, 45.0F);
}

TEST(NetJoin, GoodbyeEndsOnceWithItsText) {
  RawHost r;
  r.deliver({Goodbye{"the game is over"}});
  r.peer = RawPeer();  // the host closes too
  // The closed stream is an end as well, and must not add a second Ended after the Goodbye's.
  r.p.until([] { return false; }, 100ms);
  EXPECT_EQ(r.p.of<event::Ended>(0), std::vector<event::Ended>{{"the game is over"}});
}

TEST(NetJoin, NothingListening) {
  RawListener closed = RawListener::open();
  const std::uint16_t port = closed.port;
  // Closing the listener leaves a port number that was free a moment ago and on which nothing
  // listens.
  closed.socket.close();
  Session j = join("127.0.0.1:" + std::to_string(port), kVersion, kIdentity, loopback());
  Poller p({&j});
  ASSERT_TRUE(p.until([&] { return p.has<event::Ended>(0); }));
  EXPECT_EQ(p.of<event::Ended>(0),
            std::vector<event::Ended>{{"could not connect to 127.0.0.1:" + std::to_string(port) +
                                       ": Connection refused"}});
}

TEST(NetSession, TwoSessionsPlayTogether) {
  Session h = make_host();
  Session j = make_join(h);
  Poller p({&h, &j});
  ASSERT_TRUE(p.until([&] { return p.has<event::Lobby>(1); }));
  EXPECT_EQ(p.of<event::Lobby>(0), (std::vector<event::Lobby>{{1}, {2}}));
  ASSERT_TRUE(start_game(h, 2, {1, 2}, {}));
  ASSERT_TRUE(p.until([&] { return p.has<event::Started>(1); }));
  for (std::uint32_t s = 0; s < 20; ++s) {
    send_input(h, LocalInput{s, {pad_marked(1)}, {}});
    send_input(j, LocalInput{s, {pad_marked(2)}, {}});
    std::optional<StepInputs> mine, theirs;
    ASSERT_TRUE(p.until([&] {
      // Keeps a record once it is taken, since the two sessions may get the step in different
      // rounds.
      if (!mine) mine = take_step_inputs(h, s);
      if (!theirs) theirs = take_step_inputs(j, s);
      return mine && theirs;
    }));
    EXPECT_EQ(mine, theirs);
  }
  EXPECT_TRUE(timing(j).early_ms.has_value());
  leave(j, "");
  ASSERT_TRUE(p.until([&] { return p.has<event::MachineLeft>(0); }));
  leave(h, "the game is over");
}

}  // namespace
}  // namespace zef::client::net
