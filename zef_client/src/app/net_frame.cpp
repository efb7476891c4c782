/*
 * Joins network play and gamepad rumble to the running game. swap_in_net_state exchanges the live
 * game with the predictor's spare when a new state is ready. pad_rumble drains the game's
 * vibration queue, maps player ports to this machine's gamepads through rumble_requests, and sends
 * the resulting messages.
 */
#include "zef/client/app/net_frame.hpp"

#include <algorithm>
#include <utility>

#include "zef/client/app/resources.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {

void swap_in_net_state(engine::World& world) {
  NetPlay& net = world.resource_mut<NetPlay>();
  net.stepped = false;
  // The flag is cleared before the other checks, so a ready state is used up even when no swap
  // follows.
  const bool ready = std::exchange(net.state_ready, false);
  if (!net.game || !ready || !net.game->predict.spare) return;
  if (auto* play = world.get_resource_mut<PlayState>()) {
    // Swapping leaves the former live game in the spare.
    std::swap(play->game, *net.game->predict.spare);
  }
}

// Ports without a gamepad here are dropped, and the queue is left empty either way. A fresh play
// first stops every gamepad.
std::vector<engine::GamepadRumbleRequest> rumble_requests(
    std::vector<core::VibrationRequest>& queue, std::span<const engine::Entity> gamepads,
    const std::optional<std::vector<std::uint8_t>>& owned, bool new_play) {
  std::vector<engine::GamepadRumbleRequest> out;
  if (new_play) {
    for (const engine::Entity pad : gamepads)
      out.push_back(engine::GamepadRumbleRequest::stop(pad));
  }
  for (const core::VibrationRequest& entry : std::exchange(queue, {})) {
    if (entry.port < 0) continue;
    auto index = static_cast<std::size_t>(entry.port);
    if (owned) {
      // In network play the port's position among the owned slots picks the gamepad: with slots 2
      // and 3 owned, port 3 uses gamepad 1. Otherwise the port is the index.
      const auto at = std::ranges::find(*owned, entry.port);
      if (at == owned->end()) continue;
      index = static_cast<std::size_t>(at - owned->begin());
    }
    if (index >= gamepads.size()) continue;
    // Stopping first makes a new strength replace the running one; an entry with on at 0 only
    // stops.
    out.push_back(engine::GamepadRumbleRequest::stop(gamepads[index]));
    if (entry.on != 0) {
      out.push_back(engine::GamepadRumbleRequest::add(
          gamepads[index], kRumbleDuration,
          engine::GamepadRumbleIntensity{.strong_motor = entry.strength, .weak_motor = 0.0f}));
    }
  }
  return out;
}

std::vector<engine::Entity> gamepad_entities(engine::World& world) {
  std::vector<engine::Entity> found;
  for (auto [entity, pad] : world.query<engine::Entity, const engine::Gamepad&>()) {
    if (gamepad_admitted(pad.name)) found.push_back(entity);
  }
  // Sorting gives each gamepad an index that does not depend on the query's order.
  std::ranges::sort(found);
  return found;
}

void pad_rumble(engine::World& world) {
  const bool new_play = world.is_resource_added<PlayState>();
  auto* play = world.get_resource_mut<PlayState>();
  if (play == nullptr) return;
  std::optional<std::vector<std::uint8_t>> owned;
  if (const auto* net = world.get_resource<NetPlay>(); net != nullptr && net->game) {
    owned = client::net::machine_player_slots(static_cast<std::uint8_t>(net->game->machine_index),
                                              static_cast<std::uint8_t>(net->game->machine_count));
  }
  const std::vector<engine::Entity> pads = gamepad_entities(world);
  for (auto& request : rumble_requests(play->game.vibration_queue, pads, owned, new_play)) {
    world.write_message(request);
  }
}

}  // namespace zef::play
