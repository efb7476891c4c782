/*
 * Turns elapsed frame time into numbered pad inputs for a network game. net_input gathers
 * gamepads, keys, bindings and timing from the world and hands them to pace_net_input, which works
 * out how many steps are due, samples the pads for each through one callback and passes the
 * finished input to another. What is sent is also recorded in the NetGame, where the prediction
 * code finds the local inputs it runs ahead on. Sending halts while the next step is too far ahead
 * of the confirmed ones.
 */
#include "zef/client/app/net_input.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "zef/client/app/local_pad.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/time.hpp"

namespace zef::play {

namespace {

namespace net = client::net;

// Script codes 256 to 511 stand for action bytes 0 to 255, so code 300 becomes byte 44.
constexpr std::uint64_t kFirstActionCode = 256;
constexpr std::uint64_t kLastActionCode = 511;

double ms_between(std::chrono::steady_clock::time_point from,
                  std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

// Both ends of an entry's step range are included, and overlapping entries all apply. Codes that
// are neither a pad button nor in the action range are ignored.
void apply_net_script(std::span<const ScriptEntry> script, std::uint64_t step,
                      std::span<core::PadStatus> pads, net::Bytes& actions) {
  for (const ScriptEntry& entry : script) {
    if (step < entry.first_step || step > entry.last_step) continue;
    for (const std::uint64_t code : entry.buttons) {
      if (code < core::pad::kPadButtons) {
        // A machine without pads has no first pad to press, but the action codes of the same entry
        // still go through.
        if (!pads.empty()) {
          core::pad::press_button(pads[0],
                                  *core::pad::pad_button(static_cast<std::uint32_t>(code)));
        }
      } else if (code >= kFirstActionCode && code <= kLastActionCode) {
        actions.push_back(static_cast<std::uint8_t>(code - kFirstActionCode));
      }
    }
  }
}

std::uint32_t pace_net_input(NetPlay& netplay, const NetInputFrame& frame, const OwnedPad& pad,
                             const InputSender& send) {
  if (!netplay.game) return 0;
  NetGame& game = *netplay.game;
  NetStats& stats = game.stats;

  const bool slow = frame.rtt_ms && *frame.rtt_ms > kSlowRoundTripMs;
  const float period = slow ? kNetSlowSendPeriod : kNetSendPeriod;
  game.send_carry = std::min(game.send_carry + frame.seconds, kMaxSendCarry);
  // std::min hands back its first argument when that is NaN, so a bad frame time gets this far.
  // The negated comparison is true for NaN and for negatives, and both restart the carry at zero.
  if (!(game.send_carry >= 0.0F)) game.send_carry = 0.0F;  // not a number
  if (frame.in_play) stats.play_seconds += static_cast<double>(frame.seconds);
  if (game.send_carry < period) return 0;

  const std::vector<std::uint8_t> slots = net::machine_player_slots(
      static_cast<std::uint8_t>(game.machine_index), static_cast<std::uint8_t>(game.machine_count));
  std::uint32_t sent = 0;
  // With a carry of 2.5 periods two steps go out and half a period stays for the next frame,
  // provided kMaxSendsPerFrame allows two.
  while (sent < kMaxSendsPerFrame && game.send_carry >= period) {
    const std::uint32_t confirmed = game.predict.confirmed_steps;
    // The subtraction is unsigned: with next step 10 and 12 confirmed it would wrap to a huge lead
    // and look like a stall.
    const std::uint32_t ahead =
        game.next_send_step > confirmed ? game.next_send_step - confirmed : 0;
    if (ahead > kMaxStepsAhead) {
      // A stall is counted when it begins; later frames of the same wait find waiting_since
      // already set. Dropping the carry keeps the waiting time from going out as a burst
      // afterwards.
      if (!netplay.waiting_since) {
        netplay.waiting_since = frame.now;
        stats.stalls += 1;
      }
      game.send_carry = 0.0F;
      break;
    }
    if (const auto since = std::exchange(netplay.waiting_since, std::nullopt)) {
      const double waited = ms_between(*since, frame.now);
      stats.stall_ms += waited;
      if (frame.in_play) stats.play_stall_ms += waited;
    }
    game.send_carry -= period;
    if (slow) stats.slow_ticks += 1;

    const std::uint32_t step = game.next_send_step;
    std::vector<net::PadInput> pads;
    // The pads are sampled again for each step, because the send callback may change what the next
    // sample reads.
    for (std::size_t k = 0; k < slots.size(); ++k) pads.push_back(pad(k));
    net::Bytes actions = std::exchange(netplay.pending_actions, {});
    // Script actions go behind the pending ones, so leftovers from an earlier step leave first.
    if (game.script) apply_net_script(*game.script, step, pads, actions);
    // One input carries what the host takes; the rest lead the next one.
    if (actions.size() > net::kMaxActionBytes) {
      const auto cut = actions.begin() + static_cast<std::ptrdiff_t>(net::kMaxActionBytes);
      netplay.pending_actions.insert(netplay.pending_actions.begin(), cut, actions.end());
      actions.erase(cut, actions.end());
    }

    // Both records copy the pads, so they must be made before the send below moves them away.
    game.sent_inputs[step] = SentInput{.pads = pads, .had_actions = static_cast<std::uint8_t>(actions.empty() ? 0 : 1)};
    game.predict.local_inputs[step] = LocalStepInput{.entries = pads, .end = false};
    send(net::LocalInput{.step = step, .pads = std::move(pads), .actions = std::move(actions)});
    game.next_send_step = step + 1;
    game.predict.local_steps = game.next_send_step;
    stats.local_ticks += 1;
    if (frame.in_play) stats.play_ticks += 1;
    stats.seconds = std::chrono::duration<double>(frame.now - game.started_at).count();
    sent += 1;
  }
  return sent;
}

void net_input(engine::World& world) {
  auto* netplay = world.get_resource_mut<NetPlay>();
  if (netplay == nullptr || !netplay->game || !netplay->session) return;

  std::vector<std::pair<engine::Entity, const engine::Gamepad*>> found;
  for (auto [entity, gamepad] : world.query<engine::Entity, const engine::Gamepad&>()) {
    if (gamepad_admitted(gamepad.name)) found.emplace_back(entity, &gamepad);
  }
  std::ranges::sort(found, {}, &std::pair<engine::Entity, const engine::Gamepad*>::first);
  std::vector<const engine::Gamepad*> gamepads;
  for (const auto& entry : found) gamepads.push_back(entry.second);

  const engine::KeyboardInput no_keys;
  const auto* keys = world.get_resource<engine::KeyboardInput>();
  const auto* bindings = world.get_resource<client::controls::Bindings>();
  const client::controls::Bindings defaults = client::controls::default_bindings();
  const auto* page = world.get_resource<client::enhance::SettingsPage>();
  // The keys stay muted after the page closes until just_closed is cleared, so the key that closed
  // it does not act in the game.
  const bool keyboard = page == nullptr || (!page->open && !page->just_closed);
  // Each step sent is a sample of the keys: a tap counts for the first.
  engine::KeyboardInput held = keys != nullptr ? *keys : no_keys;
  const client::controls::Bindings& bound = bindings != nullptr ? *bindings : defaults;
  const auto* time = world.get_resource<engine::Time>();

  NetInputFrame frame{.seconds = time != nullptr ? time->delta_secs() : 0.0F,
                      .in_play = world.has_resource<PlayState>(),
                      .rtt_ms = net::timing(*netplay->session).rtt_ms,
                      .now = std::chrono::steady_clock::now()};
  const std::uint32_t sent = pace_net_input(
      *netplay, frame,
      [&](std::size_t k) { return local_player_pad(k, held, gamepads, bound, keyboard, true); },
      [netplay, &held](net::LocalInput input) {
        net::send_input(*netplay->session, std::move(input));
        held.end_sample();
      });
  // A frame that sent nothing leaves the world's key sample running, so a tap made in it still
  // counts for a later step.
  if (sent > 0) end_key_sample(world);
}

}  // namespace zef::play
