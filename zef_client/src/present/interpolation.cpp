/*
 * Smooths motion between fixed game steps by drawing each transform part of the way from its
 * previous step's value to its current one. Interp holds those two values; interpolate_transforms
 * updates them when the step counter moves or something else writes the transform, then writes the
 * blend back. Since the blend replaces the transform, change detection is what tells new game
 * values from its own output.
 */
#include "zef/client/present/interpolation.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "zef/client/app/cameras.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/time.hpp"

namespace zef::play {
namespace {

// Puts every transform that nothing changed since the previous run back on
// its current step's value.
void restore_current(engine::World& world) {
  for (auto [transform, interp] : world.query<engine::Mut<engine::Transform>, const Interp&>()) {
    // A transform changed by other code already holds a newer value and must not be overwritten.
    if (!transform.is_changed()) transform.set_if_neq(interp.curr);
  }
}

// The entities that take up interpolation this run: the follow camera and
// the children of level roots and of interpolated entities.
std::vector<std::pair<engine::Entity, engine::Transform>> to_adopt(engine::World& world) {
  std::vector<std::pair<engine::Entity, engine::Transform>> adopt;
  for (auto [entity, transform, parent] :
       world.query<engine::Entity, const engine::Transform&, engine::Opt<const engine::Parent&>,
                   engine::Without<Interp>>()) {
    // Parents are tested before this run's inserts, so a hierarchy is taken up one level per run.
    const bool take = world.has<FollowCamera>(entity) ||
                      (parent != nullptr &&
                       (world.has<MirrorRoot>(parent->get()) || world.has<Interp>(parent->get())));
    if (take) adopt.emplace_back(entity, transform);
  }
  return adopt;
}

}  // namespace

engine::Transform blend_transforms(const engine::Transform& from, const engine::Transform& to,
                                   float alpha) {
  // Returning the value itself avoids rounding in the blend, so a resting transform stays exactly
  // equal and is not marked as changed.
  if (from == to) return to;
  engine::Transform out;
  out.translation = from.translation * (1.0F - alpha) + to.translation * alpha;
  out.scale = from.scale * (1.0F - alpha) + to.scale * alpha;
  out.rotation = engine::math::slerp(from.rotation, to.rotation, alpha);
  return out;
}

void interpolate_transforms(engine::World& world, engine::Local<InterpClock> clock) {
  const PlayState* play = world.get_resource<PlayState>();
  const auto* settings = world.get_resource<client::Settings>();
  const auto* fixed = world.get_resource<engine::FixedClock>();
  if (play == nullptr || settings == nullptr || fixed == nullptr) return;
  if (!settings->interpolate) {
    // The restore happens once, on the first run after the setting is switched off.
    if (std::exchange(clock->was_on, false)) restore_current(world);
    return;
  }
  clock->was_on = true;
  const bool same_step = clock->last_step == play->update_counter;
  clock->last_step = play->update_counter;
  // Under the harness's freeze the picture shows whole steps, as the scene
  // clocks do: a frozen game looks the same whenever it is drawn.
  const float alpha = play->freeze_configured
                          ? 1.0F
                          : std::min(1.0F, fixed->overstep_secs() / fixed->step_secs());

  // Collected before the loop but inserted after it, with both ends equal, so a new entity starts
  // at rest.
  const auto adopt = to_adopt(world);
  for (auto [transform, interp] :
       world.query<engine::Mut<engine::Transform>, engine::Mut<Interp>>()) {
    Interp& i = interp.bypass_change_detection();
    bool touched = false;
    if (transform.is_changed()) {
      const engine::Transform& value = transform.read();
      if (!same_step) {
        // A jump longer than the snap distance sets both ends to the new value, so the entity
        // appears there instead of sliding across.
        i.prev = glm::distance(i.curr.translation, value.translation) <= kInterpSnapDistance
                     ? i.curr
                     : value;
        i.curr = value;
        touched = true;
      } else if (value != i.curr) {
        // A write within the same step is no motion to smooth, so both ends take it at once.
        i.prev = value;
        i.curr = value;
        touched = true;
      }
    } else if (!same_step) {
      // A new step without a write means the entity has stopped. Without this line its last
      // movement would replay on every step.
      i.prev = i.curr;
      touched = true;
    }
    // The bypass above hides the writes, so real updates are reported by hand.
    if (touched) interp.set_changed();
    transform.set_if_neq(blend_transforms(i.prev, i.curr, alpha));
  }
  for (const auto& [entity, transform] : adopt) world.insert(entity, Interp{transform, transform});
}

}  // namespace zef::play
