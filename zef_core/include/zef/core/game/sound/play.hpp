// Sound requests: a sound handle and a point become one Sound event on the
// game's event list, quieter with the distance to the nearest player in play
// and panned from the camera's focus point along its right row.
//
// Pans run from -256 to 255: 127 is the centre, 255 full right along the
// camera's right row, 0 full left; sounds on one side of the right axis get
// negative pans. Every operation is silent (no event, no error) without an
// audio table or for a negative handle; only the console-exact pan and
// distance arithmetic fails, and then no event is pushed.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// A point that a sound is asked about; x, y and z count only when positional is 1.
struct SoundRequest {
  std::int32_t positional = 0;
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
  bool operator==(const SoundRequest&) const = default;
};

namespace sound {

inline constexpr std::int32_t kCentrePan = 127;

// A positional request at `at`.
inline SoundRequest request_at(const Vec3& at) {
  return {1, at[0], at[1], at[2]};
}

// A one-shot sound at a world point: full volume up to 20 units from the
// nearest player in play, fading to nothing at 70.
StepError play_at(Game& game, std::int32_t handle, const Vec3& position, std::int32_t volume,
                  std::int32_t priority);

// The pan of a request; 127 without a position, a camera or its pose.
std::expected<std::int32_t, std::string> pan_for(const Game& game, const SoundRequest& request);

// A one-shot sound panned by the request, without distance gain.
StepError play_panned(Game& game, std::int32_t handle, const SoundRequest& request,
                      std::int32_t volume, std::int32_t priority);

// A one-shot sound with the given pan and no position.
void play_with_pan(Game& game, std::int32_t handle, std::int32_t pan, std::int32_t volume,
                   std::int32_t priority);

// A one-shot sound with pan 127 and no position.
void play_centered(Game& game, std::int32_t handle, std::int32_t volume, std::int32_t priority);

// Starts a looping sound unless it is already in the active-loop set. The
// handle joins the set only once its LoopSound event is pushed.
StepError start_loop(Game& game, std::int32_t handle, const SoundRequest& request,
                     std::int32_t volume, std::int32_t priority);

// Takes a loop out of the active-loop set and pushes its StopSound when it
// was there.
void stop_loop(Game& game, std::int32_t handle);

}  // namespace sound
}  // namespace zef::core
