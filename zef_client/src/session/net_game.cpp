/*
 * Starts and ends the network game kept in the world's NetPlay resource. begin_net_game puts the
 * start message's option values in place of the front end's own, sets the network step rate,
 * queues the inputs for the delay and then loads the level. The forms of end_net_session meet in
 * the one that takes a text, which moves the session and the game out of NetPlay, then restores
 * the saved options and the local step rate. The exit form first gives the farewell a limited time
 * to be sent.
 */
#include "zef/client/session/net_game.hpp"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <utility>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/session/session_start.hpp"
#include "zef/core/save/save.hpp"
#include "zef/engine/time.hpp"

namespace zef::play {
namespace {

namespace net = client::net;

// Falls back to stderr when the caller gave no stream. The stream is flushed so the line shows
// even if the program stops soon after.
void write_line(std::ostream* err, const std::string& line) {
  if (err != nullptr) {
    *err << line << '\n';
    err->flush();
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// Lays the words out low byte first whatever the machine's own byte order: 0x00000102 becomes 02
// 01 00 00. The result is 32 bytes.
std::vector<std::uint8_t> values_block(const std::array<std::uint32_t, 8>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 4, 0);
  for (std::size_t w = 0; w < values.size(); ++w) {
    for (std::size_t i = 0; i < 4; ++i)
      bytes[w * 4 + i] = static_cast<std::uint8_t>(values[w] >> (8 * i));
  }
  return bytes;
}

// The reverse of values_block. A short block is accepted: ten bytes fill words 0 and 1, and the
// rest stay zero because only whole words are read.
std::array<std::int32_t, 8> block_words(std::span<const std::uint8_t> block) {
  std::array<std::int32_t, 8> words{};
  for (std::size_t w = 0; w < words.size() && w * 4 + 4 <= block.size(); ++w) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{block[w * 4 + i]} << (8 * i);
    words[w] = static_cast<std::int32_t>(v);
  }
  return words;
}

// The front end's option block and the menu's copy of its words.
void set_options(FrontEnd& front, std::vector<std::uint8_t> block) {
  // The words are read before the next line moves the block away.
  front.menu.options = client::menu::OptionBlock::from_words(block_words(block));
  front.options_block = std::move(block);
}

// Only a whole stored region becomes a profile copy.
std::array<std::optional<std::vector<std::uint8_t>>, 8> profile_copies(
    std::vector<std::optional<net::Bytes>>& extras) {
  std::array<std::optional<std::vector<std::uint8_t>>, 8> profiles;
  // The regions are moved out, so the caller's extras must not be read afterwards. An absent or
  // wrongly sized one leaves its profile empty.
  for (std::size_t i = 0; i < profiles.size() && i < extras.size(); ++i) {
    if (extras[i] && extras[i]->size() == core::save::kRegionSize)
      profiles[i] = std::move(*extras[i]);
  }
  return profiles;
}

void set_step_rate(engine::World& world, double hz) {
  world.resource_mut<engine::FixedClock>().set_hz(hz);
}

// The first `input_delay` steps' inputs: the owned slots' pads, present in
// the first two records.
void prime_inputs(NetPlay& net, NetGame& game, std::size_t slots) {
  // Without a delay the first step's input can still be gathered in time, so the counters keep
  // their initial values.
  if (!net.session || game.input_delay == 0) return;
  for (std::uint32_t step = 0; step < game.input_delay; ++step) {
    std::vector<net::PadInput> pads(slots);
    for (std::size_t p = 0; p < pads.size() && p < 2; ++p) pads[p].connected = 1;
    // The same pads go to the sent record, the prediction and the session. The first two take
    // copies because the send below moves the pads away.
    game.sent_inputs[step] = SentInput{.pads = pads, .had_actions = 0};
    game.predict.local_inputs[step] = LocalStepInput{.entries = pads, .end = false};
    net::send_input(*net.session,
                    net::LocalInput{.step = step, .pads = std::move(pads), .actions = {}});
  }
  // With a delay of 3, steps 0, 1 and 2 are now filled, so the next step to send is 3.
  game.next_send_step = game.input_delay;
  game.predict.local_steps = game.input_delay;
}

}  // namespace

std::expected<void, std::string> begin_net_game(engine::World& world, net::GameStart start,
                                                const EnvLookup& env, std::ostream* err,
                                                const NetLevelStart& start_level) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  // This copy must be taken before set_options overwrites the block, since end_net_session puts it
  // back later.
  std::vector<std::uint8_t> own = front.options_block;
  set_options(front, values_block(start.values));
  front.menu.lobby_text.clear();
  front.menu.notice.clear();

  std::optional<std::vector<ScriptEntry>> script;
  if (const auto text = switch_file(env, "ZEF_NET_SCRIPT")) script = parse_script(*text);
  const std::size_t slots =
      net::machine_player_slots(start.machine_index, start.machine_count).size();

  NetGame game;
  game.profiles = profile_copies(start.extras);
  game.script = std::move(script);
  game.started_at = std::chrono::steady_clock::now();
  game.machine_index = start.machine_index;
  game.machine_count = start.machine_count;
  game.input_delay = start.input_delay;
  game.own_options = std::move(own);

  set_step_rate(world, kNetStepsPerSecond);
  NetPlay& net = world.resource_mut<NetPlay>();
  // Runs while the game is still a local value, because it needs both the live session in NetPlay
  // and the game whose records it fills. The game is moved into place afterwards.
  prime_inputs(net, game, slots);
  net.game = std::move(game);
  // Actions, waits and a pending end from before must not reach the new game's steps.
  net.pending_actions.clear();
  net.step_actions.clear();
  net.stepped = false;
  net.waiting_since.reset();
  net.ending.reset();

  // The machine index counts from zero, so index 0 of 2 is printed as machine 1 of 2.
  write_line(err, fmt::format("network game: machine {} of {}, delay {} steps",
                              start.machine_index + 1, start.machine_count, start.input_delay));

  // A failed start is the caller's to show; the game and its session stay.
  return start_level ? start_level(world) : load_level_data(world, std::nullopt, env);
}

void end_net_session(engine::World& world, std::ostream* err) {
  end_net_session(world, kGameOverText, err);
}

void end_net_session_at_exit(engine::World& world, std::chrono::milliseconds limit) {
  NetPlay* net = world.get_resource_mut<NetPlay>();
  if (net == nullptr) return;
  // Taking the session out here means that the end_net_session call below finds none and does not
  // leave a second time. It still ends the game and restores the options.
  if (auto session = std::exchange(net->session, std::nullopt)) {
    net::leave(*session, kGameOverText);
    (void)net::wait_sent(*session, std::chrono::steady_clock::now() + limit);
  }
  end_net_session(world);
}

void end_net_session(engine::World& world, std::string_view text, std::ostream* err) {
  NetPlay& net = world.resource_mut<NetPlay>();
  // Session and game are both moved out of NetPlay, so a repeated call finds neither and stops at
  // the check below.
  if (auto session = std::exchange(net.session, std::nullopt)) net::leave(*session, text);
  net.pending_actions.clear();
  net.step_actions.clear();
  net.waiting_since.reset();
  net.ending.reset();
  std::optional<NetGame> game = std::exchange(net.game, std::nullopt);
  // A session that never got past the lobby changed neither the options nor the step rate, so
  // there is nothing to restore.
  if (!game) return;
  write_line(err, fmt::format("NETSTATS {} machine {} of {} delay {}", debug_text(game->stats),
                              game->machine_index + 1, game->machine_count, game->input_delay));
  set_options(world.resource_mut<FrontEnd>(), std::move(game->own_options));
  set_step_rate(world, kLocalStepsPerSecond);
}

}  // namespace zef::play
