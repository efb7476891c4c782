/*
 * Runs network games between several front-end worlds in one process, over loopback sessions. The
 * net_session tests give each Machine its own world and step net_session_frame through run_until,
 * from the start switches through the lobby and the level start to the end of the game. The
 * net_game tests call begin_net_game and end_net_session directly on a Begun world, without
 * frames. Outcomes are read from the NetPlay resource, the menu, the fixed clock and the text
 * written to the error stream. A host must run one frame before its port can be read and given to
 * a guest.
 */
#include "zef/client/session/net_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "request_fixture.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/session/net_game.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/save/save.hpp"
#include "zef/engine/time.hpp"

namespace zef::play {
namespace {

namespace net = client::net;
namespace action = client::menu::action;
namespace menu = client::menu;
namespace page = client::menu::page;
using namespace std::chrono_literals;
using Vars = std::map<std::string, std::string>;

// Nanoseconds per step, rounded to the nearest: a network game runs 60 steps a second (1e9 / 60 =
// 16,666,666.7), local play 30 (1e9 / 30 = 33,333,333.3).
constexpr engine::Duration kNetStep = 16'666'667ns;
constexpr engine::Duration kLocalStep = 33'333'333ns;

net::SessionOptions loopback() {
  net::SessionOptions options;
  options.bind_address = "127.0.0.1";
  return options;
}

// The digits of the port start at the sixth character of the address text. std::stoi throws when
// it finds no number there, so a changed text format shows up as an exception in the tests.
std::uint16_t port_of(const net::Session& session) {
  return static_cast<std::uint16_t>(std::stoi(net::address_text(session).substr(5)));
}

// A port on which nothing listens: a host's, closed again.
std::uint16_t closed_port() {
  // The temporary host lives until the end of the full expression, so the port is read while the
  // session is open and released afterwards.
  return port_of(loopback_host());
}

// One machine: a front-end world whose session runs on loopback, with a
// level start and tear-down that only count.
struct Machine {
  Fixture f;
  Vars vars;
  std::ostringstream err;
  int level_starts = 0;
  // When set, start_level still counts the attempt but fails with this text.
  std::optional<std::string> level_error;
  int tear_downs = 0;
  // The lambdas stored here read and change this Machine through a captured pointer. Tests may
  // replace single steps after construction and before the first frame.
  NetSessionSteps steps;

  explicit Machine(Vars v = {}) : vars(std::move(v)) {
    // Hosts a real session bound to loopback and reduces the library's error to its message, the
    // form that the step has to return.
    steps.requests.host = [](std::uint16_t port, std::string_view version,
                             const std::array<std::uint8_t, 32>& identity)
        -> std::expected<net::Session, std::string> {
      auto session = net::host(port, version, identity, loopback());
      if (!session) return std::unexpected(session.error().message);
      return std::move(*session);
    };
    steps.requests.join = [](std::string address, std::string_view version,
                             const std::array<std::uint8_t, 32>& identity) {
      return net::join(std::move(address), version, identity, loopback());
    };
    steps.start_level = [this](engine::World&) -> std::expected<void, std::string> {
      ++level_starts;
      if (level_error) return std::unexpected(*level_error);
      return {};
    };
    // steps.start_level is passed on when the game begins, not when the Machine is built, so the
    // counting and the level_error of that moment apply.
    steps.requests.begin_net_game = [this](engine::World& world, net::GameStart start) {
      return begin_net_game(world, std::move(start), env_of(vars), &err, steps.start_level);
    };
    // Ends the session before it clears InLevel, and writes to the same error stream as the
    // frames. The count tells a test whether an ending went through the level or through the
    // lobby.
    steps.tear_down_level = [this](engine::World& world) {
      ++tear_downs;
      end_net_session(world, &err);
      world.resource_mut<InLevel>().value = false;
    };
  }
  // A copy would carry lambdas that still point to the original. Deleting the copy constructor
  // also keeps the compiler from declaring a move, so a Machine stays at the address it was built
  // at.
  Machine(const Machine&) = delete;

  void frame() { net_session_frame(f.world, env_of(vars), err, steps); }
  NetPlay& net() { return f.world.resource_mut<NetPlay>(); }
  menu::Menu& menu() { return f.front().menu; }
  bool playing() { return net().game.has_value(); }
  // Needs an open session, since the optional is dereferenced unchecked: call it after the host's
  // first frame.
  std::uint16_t port() { return port_of(*net().session); }
  bool said(std::string_view line) { return err.str().find(line) != std::string::npos; }
  engine::Duration step() { return f.world.resource<engine::FixedClock>().step(); }
};

// Runs frames of the machines until `done` holds; false after 5 s.
bool run_until(const std::vector<Machine*>& machines, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (Machine* m : machines) m->frame();
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// The index counts from zero while messages count from one: index 1 of 2 is reported as "machine 2
// of 2".
net::GameStart game_start(std::uint8_t count, std::uint8_t index = 0, std::uint8_t delay = 0) {
  net::GameStart start;
  start.machine_count = count;
  start.machine_index = index;
  start.input_delay = delay;
  return start;
}

// Exactly kRegionSize bytes of one value, so a profile can be recognised by its fill.
std::vector<std::uint8_t> region(std::uint8_t fill) {
  return std::vector<std::uint8_t>(core::save::kRegionSize, fill);
}

// Two frames are run for each row, and the lists must hold one request at most after both. This
// shows that the switches are used once, and that a number above 65535 or below zero counts as no
// host request, which lets the join switch through. With both switches valid, hosting wins.
TEST(net_session, StartSwitchesIssueOneRequest) {
  const struct {
    const char* name;
    Vars vars;
    bool in_level;
    std::optional<std::uint16_t> host;
    std::optional<std::string> join;
  } cases[] = {
      {"plus sign", {{"ZEF_NET_HOST", "+7000"}}, false, 7000, {}},
      {"above 65535",
       {{"ZEF_NET_HOST", "70000"}, {"ZEF_NET_JOIN", "127.0.0.1:9"}},
       false,
       {},
       "127.0.0.1:9"},
      {"negative",
       {{"ZEF_NET_HOST", "-1"}, {"ZEF_NET_JOIN", "127.0.0.1:9"}},
       false,
       {},
       "127.0.0.1:9"},
      {"inner blank", {{"ZEF_NET_HOST", "70 0"}}, false, {}, {}},
      {"empty", {{"ZEF_NET_HOST", ""}}, false, {}, {}},
      {"plus alone", {{"ZEF_NET_HOST", "+"}}, false, {}, {}},
      {"both set", {{"ZEF_NET_HOST", "7000"}, {"ZEF_NET_JOIN", "127.0.0.1:9"}}, false, 7000, {}},
      {"first idle frame after a level", {{"ZEF_NET_HOST", "7000"}}, true, 7000, {}},
      {"neither", {}, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(c.vars);
    // Inside a level the first frame must leave the switches alone; they are still pending for the
    // second frame, which runs outside it.
    m.f.world.resource_mut<InLevel>().value = c.in_level;
    std::vector<std::uint16_t> hosted;
    std::vector<std::string> joined;
    m.steps.requests.host =
        [&hosted](std::uint16_t port, std::string_view,
                  const std::array<std::uint8_t, 32>&) -> std::expected<net::Session, std::string> {
      hosted.push_back(port);
      // Failing here leaves no session open, so a second frame that tried again would add a second
      // port to the list.
      return std::unexpected("in use");
    };
    m.steps.requests.join = [&joined](std::string address, std::string_view version,
                                      const std::array<std::uint8_t, 32>& identity) {
      joined.push_back(address);
      // The step must return a session, so it connects to a closed port; the address that was
      // asked for is recorded above.
      return net::join("127.0.0.1:" + std::to_string(closed_port()), version, identity);
    };
    m.frame();
    if (c.in_level) {
      EXPECT_TRUE(hosted.empty() && joined.empty());
    }
    m.f.world.resource_mut<InLevel>().value = false;
    // Drops the session of a recorded join, so that it is not an open session that keeps the
    // second frame from asking again.
    m.net().session.reset();
    m.frame();
    EXPECT_EQ(hosted, c.host ? std::vector<std::uint16_t>{*c.host} : std::vector<std::uint16_t>{});
    EXPECT_EQ(joined, c.join ? std::vector<std::string>{*c.join} : std::vector<std::string>{});
  }
}

TEST(net_session, LobbyTextsStartAtTheMachineCountAndMachinesLeave) {
  // Port 0 lets the system pick a free port. The game waits for three machines, so the first guest
  // only reaches the lobby.
  Machine host(Vars{{"ZEF_NET_HOST", "0"}, {"ZEF_NET_MACHINES", "+3"}, {"ZEF_NET_DELAY", "3"}});
  host.frame();
  ASSERT_TRUE(host.net().session);
  const std::string at = "127.0.0.1:" + std::to_string(host.port());
  EXPECT_EQ(host.menu().lobby_text,
            fmt::format("Hosting on port {}.\n1 machine in the game (this one too).", host.port()));
  EXPECT_EQ(host.menu().screen, menu::Screen{page::NetLobby{.host = true}});

  Machine first(Vars{{"ZEF_NET_JOIN", at}});
  // Both texts depend on messages crossing the connection, so both machines are stepped until each
  // side shows the new count.
  ASSERT_TRUE(run_until({&host, &first}, [&] {
    return first.menu().lobby_text.starts_with("Joined") &&
           host.menu().lobby_text.find("2 machines") != std::string::npos;
  }));
  EXPECT_EQ(first.menu().lobby_text,
            fmt::format("Joined the game at {}.\n2 machines in the game.", at));
  EXPECT_EQ(
      host.menu().lobby_text,
      fmt::format("Hosting on port {}.\n2 machines in the game (this one too).", host.port()));
  // Two of the three machines are present, so the game must not have begun.
  EXPECT_FALSE(host.playing());

  Machine second(Vars{{"ZEF_NET_JOIN", at}});
  ASSERT_TRUE(run_until({&host, &first, &second},
                        [&] { return host.playing() && first.playing() && second.playing(); }));
  for (Machine* m : {&host, &first, &second}) {
    EXPECT_EQ(m->level_starts, 1);
    EXPECT_EQ(m->step(), kNetStep);
    EXPECT_TRUE(m->menu().lobby_text.empty());
    EXPECT_EQ(m->net().game->input_delay, 3u);
  }
  // Machine numbers follow the order of joining, with the host first.
  EXPECT_TRUE(host.said("network game: machine 1 of 3, delay 3 steps\n"));
  EXPECT_TRUE(first.said("network game: machine 2 of 3, delay 3 steps\n"));
  EXPECT_TRUE(second.said("network game: machine 3 of 3, delay 3 steps\n"));

  // Machine index 2 leaves: machine 3 on standard error and the status line.
  host.f.world.insert_resource(PlayState{});
  // Ends the session from outside the frame loop. The second guest gets no more frames, and the
  // host learns of it over the connection.
  end_net_session(second.f.world, &second.err);
  ASSERT_TRUE(run_until({&host, &first}, [&] { return host.said("machine 3 left"); }));
  EXPECT_TRUE(host.said("network game: machine 3 left\n"));
  EXPECT_EQ(host.f.world.resource<PlayState>().notice, "machine 3 left the network game");

  // The host goes: the joined machine in its level tears it down.
  first.f.world.resource_mut<InLevel>().value = true;
  end_net_session(host.f.world, &host.err);
  ASSERT_TRUE(run_until({&first}, [&] { return !first.playing(); }));
  EXPECT_EQ(first.tear_downs, 1);
  EXPECT_TRUE(first.menu().notice.starts_with("The network game ended: ")) << first.menu().notice;
  EXPECT_TRUE(first.menu().notice.ends_with(".")) << first.menu().notice;
  EXPECT_FALSE(first.net().session);
  // Once the game is gone the clock has to return to the local step, or single play would run at
  // double rate.
  EXPECT_EQ(first.step(), kLocalStep);
}

TEST(net_session, EndedOutsideAGameReturnsToTheNetworkPage) {
  // Connecting to a port where nobody listens.
  Machine lone(Vars{{"ZEF_NET_JOIN", "127.0.0.1:" + std::to_string(closed_port())}});
  // The failure arrives in a later frame, not from the join call itself: the session exists first
  // and is dropped when the connection attempt fails.
  ASSERT_TRUE(run_until({&lone}, [&] { return !lone.net().session; }));
  EXPECT_TRUE(lone.menu().notice.starts_with("could not connect to")) << lone.menu().notice;
  EXPECT_TRUE(lone.said("network game: could not connect to"));
  // The network page opens at 1 after a join and at 0 after hosting.
  EXPECT_EQ(lone.menu().screen, menu::Screen{page::Network{.at = 1}});
  EXPECT_TRUE(lone.menu().lobby_text.empty());

  // In the lobby: the host leaves by the menu.
  Machine host(Vars{{"ZEF_NET_HOST", "0"}});
  host.frame();
  Machine guest(Vars{{"ZEF_NET_JOIN", "127.0.0.1:" + std::to_string(host.port())}});
  ASSERT_TRUE(
      run_until({&host, &guest}, [&] { return guest.menu().lobby_text.starts_with("Joined"); }));
  // Leaving acts at once, without a host frame: the page is checked on the next line, and from
  // then on only the guest is stepped.
  host.f.request(action::Leave{});
  EXPECT_EQ(host.menu().screen, menu::Screen{page::Network{.at = 0}});
  ASSERT_TRUE(run_until({&guest}, [&] { return !guest.net().session; }));
  EXPECT_EQ(guest.menu().notice, "the host left");
  EXPECT_EQ(guest.menu().screen, menu::Screen{page::Network{.at = 1}});
  EXPECT_EQ(guest.tear_downs, 0);
}

// A machine whose level does not start shows the error and keeps its
// network game and session; the other machine's game goes on.
TEST(net_session, AFailedLevelStartKeepsTheSessionOpen) {
  {
    // First the host fails to start its level, then, in the second block, the guest does. The
    // notice differs by side: "ERROR: " before the text on the host, "network game: " on the
    // guest.
    Machine host(Vars{{"ZEF_NET_HOST", "0"}, {"ZEF_NET_MACHINES", "2"}});
    host.level_error = "no such level";
    host.frame();
    Machine guest(Vars{{"ZEF_NET_JOIN", "127.0.0.1:" + std::to_string(host.port())}});
    ASSERT_TRUE(run_until({&host, &guest}, [&] {
      return host.menu().notice == "ERROR: no such level" && guest.playing();
    }));
    EXPECT_TRUE(host.net().session);
    EXPECT_TRUE(host.playing());
    EXPECT_EQ(host.step(), kNetStep);
    // The condition has already been met, so these rounds only give time, at least 200 ms, for a
    // goodbye to cross and close the other side if one had been sent.
    for (int i = 0; i < 200; ++i) {
      host.frame();
      guest.frame();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(guest.net().session);
    EXPECT_TRUE(guest.playing());
  }
  {
    Machine host(Vars{{"ZEF_NET_HOST", "0"}, {"ZEF_NET_MACHINES", "2"}});
    host.frame();
    Machine guest(Vars{{"ZEF_NET_JOIN", "127.0.0.1:" + std::to_string(host.port())}});
    guest.level_error = "no such level";
    ASSERT_TRUE(run_until({&host, &guest}, [&] {
      return guest.menu().notice == "network game: no such level" && host.playing();
    }));
    EXPECT_TRUE(guest.net().session);
    EXPECT_TRUE(guest.playing());
    for (int i = 0; i < 200; ++i) {
      host.frame();
      guest.frame();
      std::this_thread::sleep_for(1ms);
    }
    // The guest is machine 2; this line would appear if its failed start had closed its session.
    EXPECT_FALSE(host.said("machine 2 left"));
    EXPECT_TRUE(host.playing());
  }
}

// The host ends its game after releasing the primed steps: the joined
// machine plays them before it handles the end, and a harness run then ends
// with the fingerprints of its ticks.
TEST(net_session, AJoinedMachinePlaysTheStepsBeforeTheHostsGoodbye) {
  Machine host(Vars{{"ZEF_NET_HOST", "0"}, {"ZEF_NET_MACHINES", "2"}});
  host.frame();
  Machine guest(Vars{{"ZEF_NET_JOIN", "127.0.0.1:" + std::to_string(host.port())}});
  const std::filesystem::path out = guest.f.dir / "state.txt";
  auto& harness = guest.f.world.resource_mut<TestHarness>();
  harness.exit_after = 100;
  harness.state_out = out;
  // The fingerprints are expected in the output file joined by a newline, with none after the
  // last.
  harness.fingerprints = {"tick 1", "tick 2"};
  // The exit request is sent as a message, so the queue must exist before the game ends; its size
  // is checked at the end.
  guest.f.world.insert_resource(engine::Messages<engine::AppExit>{});
  ASSERT_TRUE(run_until({&host, &guest}, [&] { return host.playing() && guest.playing(); }));
  // Both primed steps are released, then the host ends.
  ASSERT_TRUE(run_until({&host}, [&] {
    return net::has_step_inputs(*host.net().session, 1);
  }));
  end_net_session(host.f.world, &host.err);
  // The goodbye has arrived and is held in ending, while the game itself stays open until the
  // released steps are played.
  ASSERT_TRUE(run_until({&guest}, [&] { return guest.net().ending.has_value(); }));
  // Plays the steps by hand: taking the inputs and raising confirmed_steps does what a running
  // level would do. Three frames before each step show that the pending ending does not cut in.
  // After step 1 confirmed_steps is 2, nothing is left to play, and the next frame ends the game.
  for (std::uint32_t step = 0; step < 2; ++step) {
    for (int frame = 0; frame < 3; ++frame) guest.frame();
    EXPECT_TRUE(guest.playing()) << step;
    EXPECT_FALSE(guest.said("the game is over")) << step;
    ASSERT_TRUE(net::take_step_inputs(*guest.net().session, step));
    guest.net().game->predict.confirmed_steps = step + 1;
  }
  guest.frame();
  EXPECT_FALSE(guest.playing());
  EXPECT_TRUE(guest.said("network game: the game is over\n"));
  EXPECT_EQ(guest.menu().notice, "The network game ended: the game is over.");
  EXPECT_EQ(zef::testkit::read_text(out), "tick 1\ntick 2");
  EXPECT_EQ(guest.f.world.resource<engine::Messages<engine::AppExit>>().size(), 1u);
}

// ---- begin_net_game and end_net_session ----

struct Begun {
  Fixture f;
  std::ostringstream err;
  std::expected<void, std::string> result;
};

// Opens a hosted session first unless told not to, because priming needs one to send through. The
// level start passed in succeeds without doing anything.
void begin(Begun& b, net::GameStart start, const Vars& vars = {}, bool with_session = true) {
  if (with_session) b.f.world.resource_mut<NetPlay>().session = loopback_host();
  b.result = begin_net_game(b.f.world, std::move(start), env_of(vars), &b.err,
                            [](engine::World&) -> std::expected<void, std::string> { return {}; });
}

// With an input delay of 3, steps 0 to 2 are sent in advance and next_send_step becomes 3. A lone
// machine owns four pads, each of two machines owns two; in both cases the first two pads are
// connected and the rest are not.
TEST(net_game, PrimingSendsTheFirstStepsOfTheOwnedSlots) {
  const struct {
    const char* name;
    std::uint8_t machine, count, delay;
    bool session;
    std::size_t pads;
    const char* line;
  } cases[] = {
      {"second of two", 1, 2, 3, true, 2, "network game: machine 2 of 2, delay 3 steps\n"},
      {"lone host", 0, 1, 2, true, 4, "network game: machine 1 of 1, delay 2 steps\n"},
      {"no delay", 0, 2, 0, true, 0, "network game: machine 1 of 2, delay 0 steps\n"},
      {"no session", 0, 1, 2, false, 0, "network game: machine 1 of 1, delay 2 steps\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Begun b;
    begin(b, game_start(c.count, c.machine, c.delay), {}, c.session);
    ASSERT_TRUE(b.result);
    const NetGame& game = *b.f.world.resource<NetPlay>().game;
    EXPECT_EQ(b.err.str(), c.line);
    // A row with 0 pads primes nothing, even where its delay is 2, as in the row without a
    // session.
    const std::uint32_t primed = c.pads == 0 ? 0 : c.delay;
    EXPECT_EQ(game.next_send_step, primed);
    ASSERT_EQ(game.sent_inputs.size(), primed);
    for (const auto& [step, sent] : game.sent_inputs) {
      ASSERT_EQ(sent.pads.size(), c.pads);
      for (std::size_t p = 0; p < sent.pads.size(); ++p) {
        EXPECT_EQ(sent.pads[p].connected, p < 2 ? 1 : 0) << "step " << step << " pad " << p;
      }
      EXPECT_EQ(sent.had_actions, 0);
    }
  }
}

// A level that does not start leaves the network game as it began: the
// session, the game record, the 60-step clock and the host's options.
TEST(net_game, AFailedLevelStartKeepsTheSessionOpen) {
  Begun b;
  b.f.world.resource_mut<NetPlay>().session = loopback_host();
  net::GameStart start = game_start(2, 0, 2);
  // Word 5 carries the host's difficulty. Words take four bytes in the options block, so it lands
  // in byte 5 * 4 = 20, checked below.
  start.values = {0, 0, 0, 0, 0, 1, 0, 0};
  b.result = begin_net_game(b.f.world, std::move(start), env_of({}), &b.err,
                            [](engine::World&) -> std::expected<void, std::string> {
                              return std::unexpected("no level");
                            });
  ASSERT_FALSE(b.result);
  EXPECT_EQ(b.result.error(), "no level");
  const NetPlay& net = b.f.world.resource<NetPlay>();
  EXPECT_TRUE(net.session);
  ASSERT_TRUE(net.game);
  EXPECT_EQ(net.game->next_send_step, 2u);
  EXPECT_EQ(b.f.world.resource<engine::FixedClock>().step(), 16'666'667ns);
  EXPECT_EQ(b.f.front().options_block[20], 1);
  // The statistics line is written when a game ends, so its absence shows that the failure did not
  // end this one.
  EXPECT_EQ(b.err.str().find("NETSTATS"), std::string::npos) << b.err.str();
}

TEST(net_game, ProfilesAreWholeRegionsOnly) {
  Begun b;
  net::GameStart three = game_start(1);
  // A whole region is kept, while an absent one and a block of three bytes both leave their
  // profile empty.
  three.extras = {region(1), std::nullopt, net::Bytes{1, 2, 3}};
  begin(b, three);
  const auto& profiles = b.f.world.resource<NetPlay>().game->profiles;
  EXPECT_EQ(profiles[0], region(1));
  for (std::size_t i = 1; i < profiles.size(); ++i) EXPECT_FALSE(profiles[i]) << i;

  Begun nine;
  net::GameStart nine_extras = game_start(1);
  // Nine whole regions must fill every profile slot, however many the game record has.
  nine_extras.extras = std::vector<std::optional<net::Bytes>>(9, region(7));
  begin(nine, nine_extras);
  for (const auto& p : nine.f.world.resource<NetPlay>().game->profiles) EXPECT_EQ(p, region(7));
}

TEST(net_game, TheHostsOptionsHoldForTheGameOnly) {
  Begun b;
  std::vector<std::uint8_t> own(32, 0);
  own[20] = 2;  // difficulty word 5
  b.f.front().options_block = own;
  b.f.front().menu.options.difficulty = 2;
  NetPlay& net = b.f.world.resource_mut<NetPlay>();
  // Leftovers of earlier play are set here so that the checks after begin can see them cleared:
  // old actions would otherwise enter the new game, and an old waiting time would count from
  // before it.
  net.pending_actions = {1};
  net.step_actions = {{2}};
  net.stepped = true;
  net.waiting_since = std::chrono::steady_clock::now();
  b.f.front().menu.notice = "old";
  net::GameStart start = game_start(1);
  // The host's difficulty 1 must replace the local 2 in both the menu option and byte 20 of the
  // block, and ending the game must bring the local 2 back.
  start.values = {0, 0, 0, 0, 0, 1, 0, 0};
  begin(b, start);
  EXPECT_EQ(b.f.front().menu.options.difficulty, 1u);
  EXPECT_EQ(b.f.front().options_block[20], 1);
  EXPECT_EQ(b.f.world.resource<engine::FixedClock>().step(), 16'666'667ns);
  EXPECT_TRUE(b.f.front().menu.notice.empty());
  {
    const NetPlay& started = b.f.world.resource<NetPlay>();
    EXPECT_TRUE(started.pending_actions.empty());
    EXPECT_TRUE(started.step_actions.empty());
    EXPECT_FALSE(started.stepped);
    EXPECT_FALSE(started.waiting_since);
  }

  NetStats& stats = b.f.world.resource_mut<NetPlay>().game->stats;
  // Fixed values make the text predictable: a whole number keeps its decimal, as in 1.0, and
  // 0.00001 is written as 1e-5.
  stats.seconds = 1.0;
  stats.stall_ms = 0.00001;
  // Removes the line printed at the start, so that the statistics line is the first text in the
  // stream.
  b.err.str("");
  end_net_session(b.f.world, &b.err);
  const std::string line = b.err.str();
  EXPECT_TRUE(line.starts_with("NETSTATS NetStats { seconds: 1.0, ")) << line;
  EXPECT_NE(line.find("play_seconds: 0.0, "), std::string::npos) << line;
  EXPECT_NE(line.find("stall_ms: 1e-5, "), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(" } machine 1 of 1 delay 0\n")) << line;
  // The whole block is compared, not just byte 20, since the host's eight words cover all 32
  // bytes.
  EXPECT_EQ(b.f.front().options_block, own);
  EXPECT_EQ(b.f.front().menu.options.difficulty, 2u);
  EXPECT_EQ(b.f.world.resource<engine::FixedClock>().step(), 33'333'333ns);
  EXPECT_FALSE(b.f.world.resource<NetPlay>().game);
  EXPECT_FALSE(b.f.world.resource<NetPlay>().session);
}

// Ending must be harmless when no session and no game exist: no statistics line, no restored
// options over the current ones, and the local clock step unchanged.
TEST(net_game, EndingWithNothingRunningChangesNothing) {
  Begun b;
  b.f.front().options_block[0] = 9;
  end_net_session(b.f.world, &b.err);
  EXPECT_TRUE(b.err.str().empty());
  EXPECT_EQ(b.f.front().options_block[0], 9);
  EXPECT_EQ(b.f.world.resource<engine::FixedClock>().step(), 33'333'333ns);
}

TEST(net_game, TheNetworkScriptIsReadWhenItParses) {
  testkit::TempDir dir{"zef-net-script"};
  // The temporary streams are closed at the end of each statement, so both files are complete
  // before they are read.
  std::ofstream(dir.path() / "good.json") << "[[0, 5, [1, 2]]]";
  std::ofstream(dir.path() / "bad.json") << "[[0, 5]]";
  const struct {
    const char* name;
    Vars vars;
    bool script;
  } cases[] = {
      {"good", {{"ZEF_NET_SCRIPT", (dir.path() / "good.json").string()}}, true},
      {"not three elements", {{"ZEF_NET_SCRIPT", (dir.path() / "bad.json").string()}}, false},
      {"missing file", {{"ZEF_NET_SCRIPT", (dir.path() / "none.json").string()}}, false},
      {"unset", {}, false},
  };
  // A script that cannot be read is not an error: the game begins in every row, and only the field
  // stays empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Begun b;
    begin(b, game_start(1), c.vars);
    ASSERT_TRUE(b.result);
    const auto& script = b.f.world.resource<NetPlay>().game->script;
    EXPECT_EQ(script.has_value(), c.script);
    if (c.script) {
      EXPECT_EQ(script->size(), 1u);
    }
  }
}

}  // namespace
}  // namespace zef::play
