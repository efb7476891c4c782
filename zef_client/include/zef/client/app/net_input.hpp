// This machine's input to a running network game, paced: every frame adds
// its time to a send accumulator (at most 0.25 s) and each whole period
// sends the owned player slots' pad records for the next step, at most three
// steps a frame. The period is 1/30 s, or 1/27 s while the round trip to the
// host is above 50 ms. When the steps sent run more than 29 ahead of the
// steps played the machine stalls: it sends nothing until they catch up, and
// the stall's time and count go to the game's statistics.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "zef/client/app/harness.hpp"
#include "zef/client/net/message.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct NetPlay;

inline constexpr float kNetSendPeriod = 1.0F / 30.0F;
inline constexpr float kNetSlowSendPeriod = 1.0F / 27.0F;
inline constexpr float kSlowRoundTripMs = 50.0F;
inline constexpr float kMaxSendCarry = 0.25F;
inline constexpr std::uint32_t kMaxSendsPerFrame = 3;
// Steps sent ahead of the steps played before the machine stalls.
inline constexpr std::uint32_t kMaxStepsAhead = 29;

// What one frame of pacing reads besides the network resource.
struct NetInputFrame {
  float seconds = 0.0F;  // the frame's time
  bool in_play = false;  // a level's play state exists
  std::optional<float> rtt_ms;
  std::chrono::steady_clock::time_point now{};
};

// The pad record of the k-th slot this machine owns.
using OwnedPad = std::function<core::PadStatus(std::size_t k)>;
using InputSender = std::function<void(client::net::LocalInput)>;

// The script's entries for `step` applied to a step's input: a code below 22
// presses that button in the first record, a code of 256-511 adds the action
// byte code - 256; other codes are ignored.
void apply_net_script(std::span<const ScriptEntry> script, std::uint64_t step,
                      std::span<core::PadStatus> pads, client::net::Bytes& actions);

// One frame of pacing over the running game of `net` (nothing without one);
// returns the steps sent. Each input takes `pending_actions` and is kept in
// the game's sent inputs and the prediction's local inputs.
std::uint32_t pace_net_input(NetPlay& net, const NetInputFrame& frame, const OwnedPad& pad,
                             const InputSender& send);

// The engine system, with a session and a running game: the frame's time, the admitted gamepads,
// the keyboard (not while the settings page is open or just closed) and the bindings, sent through
// the session.
void net_input(engine::World& world);

}  // namespace zef::play
