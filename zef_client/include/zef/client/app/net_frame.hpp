// The network game's per-frame and per-step glue around the frame driver:
// the frame-start exchange of the prediction's spare game state, and the
// game's pad vibration queue turned into gamepad rumble requests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

inline constexpr std::chrono::seconds kRumbleDuration{10};

// First stage: reopens the frame driver's gate for one network step and,
// when the prediction marked its spare state ready, exchanges it with the
// play state's game. The ready flag lasts this frame only.
void swap_in_net_state(engine::World& world);

// The rumble requests for the queued vibrations, which are taken. A gamepad
// index is the port itself, or in a network game the port's place among the
// ports this machine owns (`owned`). `new_play` first stops every gamepad.
std::vector<engine::GamepadRumbleRequest> rumble_requests(
    std::vector<core::VibrationRequest>& queue, std::span<const engine::Entity> gamepads,
    const std::optional<std::vector<std::uint8_t>>& owned, bool new_play);

// The admitted gamepads, by entity: gamepad i is the frame driver's pad i.
std::vector<engine::Entity> gamepad_entities(engine::World& world);

// Fixed step, after the frame driver: the play state's vibration queue as
// rumble requests.
void pad_rumble(engine::World& world);

}  // namespace zef::play
