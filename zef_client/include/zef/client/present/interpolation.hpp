// Presentation interpolation: between two game steps every interpolated
// entity shows a blend of its transforms at the previous and the current
// step, by how far the fixed clock has run into the next step.
//
// Interpolation spreads from the follow camera and the level roots: an
// entity whose parent has a MirrorRoot or an Interp gets its own Interp one
// frame later. A game-side write of a transform since this system's previous
// run is a new game value; a move of more than 6.0 in one step, or a second
// different write within one step, is shown at once instead of blended.
#pragma once

#include <cstdint>
#include <optional>

#include "zef/engine/transform.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Largest move in one step that is still blended.
inline constexpr float kInterpSnapDistance = 6.0F;

struct Interp {
  engine::Transform prev;  // at the previous game step
  engine::Transform curr;  // at the current game step
  friend bool operator==(const Interp&, const Interp&) = default;
};

// The system's own state between runs.
struct InterpClock {
  bool was_on = false;                     // interpolation ran in the previous run
  std::optional<std::uint64_t> last_step;  // the play state's step counter then
};

// The blend of `from` and `to` at `alpha`: linear in translation and scale,
// spherical (shorter arc) in rotation; `to` itself when the two are equal.
engine::Transform blend_transforms(const engine::Transform& from, const engine::Transform& to,
                                   float alpha);

// The system (PostUpdate, before transform propagation); nothing without a
// play state. With the `interpolate` setting off, it puts every entity that
// nothing moved back on its current step's transform once.
void interpolate_transforms(engine::World& world, engine::Local<InterpClock> clock);

}  // namespace zef::play
