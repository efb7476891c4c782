// Rotator items (kind 12): turn their world node about the vertical axis,
// for ever or until a limit.

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/setup/setup_routines.hpp"
#include "zef/core/game/sound/cues.hpp"

namespace zef::core::item_runtime {

namespace {

constexpr std::size_t kNodeLink = 240;  // i32, node + 1
constexpr std::size_t kSpeed = 244;     // f32, radians per tick
constexpr std::size_t kLimit = 248;     // f32 (subtype 2)
constexpr std::size_t kTurned = 252;    // f32 (subtype 2)
constexpr std::uint16_t kFinished = 0x1000;
constexpr std::uint16_t kTurnsMask = 0x1001;
constexpr std::uint32_t kSuspended = 0x4;
constexpr std::uint32_t kClearedByTurn = 0x1;
constexpr std::uint8_t kTurning = 2;

// The flag is cleared in the object word before the node's collision is synced, and the node is
// rotated last. If the rotation fails, the state and flag changes stay.
StepError turn_node(Game& game, std::size_t index, std::size_t node, float delta) {
  game.items.instances[index].set_u8(item_field::kStateTarget, kTurning);
  std::uint64_t& word = game.items.object_words.at(node);
  word = object_word::with_flags(word, object_word::flags(word) & ~kClearedByTurn);
  setup::sync_node_collision(game, node);
  collision::Outcome<void> r = collision::rotate_node_y(game.collision.world, node, delta);
  if (!r) return "rotator: " + std::string(r.error());
  return std::nullopt;
}

}  // namespace

// A link of 0 or less means no node, and the item does nothing. Subtype 2 turns up to a limit,
// subtype 0 turns without end, and other subtypes are ignored.
StepError update_rotator(Game& game, std::size_t index) {
  ItemInstance& it = game.items.instances[index];
  const std::int32_t link = it.i32_at(kNodeLink);
  if (link <= 0) return std::nullopt;
  const auto node = static_cast<std::size_t>(link - 1);
  const float speed = it.f32_at(kSpeed);
  // Scaling by the elapsed ticks keeps the turning rate steady when a frame covers several ticks.
  const auto t = static_cast<float>(game.globals.vb_elapsed);
  const std::int32_t subtype = items::def_subtype(items::instance_def(game.items, index));
  // Failures gather in x.failed, so one test after the last operation covers them all.
  collision::detail::Exact x;

  if (subtype == 2) {
    // Passes only with bit 0x1 set and kFinished clear.
    if ((it.u16_at(item_field::kStatus) & kTurnsMask) != 1) return std::nullopt;
    collision::Outcome<Mat4> m = collision::node_world_matrix(game.collision.world, node);
    if (!m) return "unsupported collision path: " + std::string(m.error());
    // Elements 12 to 14 are the matrix's translation, used as the place the sound comes from.
    const Vec3 at{(*m)[12], (*m)[13], (*m)[14]};
    const float limit = it.f32_at(kLimit);
    const float angle = it.f32_at(kTurned);
    // The test comes before the step, so the last step may pass the limit. With limit 1.5 and
    // steps of 1.0 the angle goes 0, 1.0, 2.0, and the next call finishes. A negative speed runs
    // towards -limit in the same way.
    if ((speed >= 0.0F && limit > angle) || (speed < 0.0F && angle > -limit)) {
      if (StepError e = sound::play_rotator(game, 0, at)) return e;
      const float delta = x.mul(t, speed);
      const float turned = x.add(angle, delta);
      if (x.failed) return errors::numeric_domain();
      game.items.instances[index].set_f32(kTurned, turned);
      return turn_node(game, index, node, delta);
    }
    // Reached once per run: kFinished makes the status test above turn later calls away.
    if (StepError e = sound::play_rotator(game, 2, at)) return e;
    ItemInstance& item = game.items.instances[index];
    item.set_u16(item_field::kStatus, item.u16_at(item_field::kStatus) | kFinished);
    item.set_u8(item_field::kStateTarget, kTurning);
    return std::nullopt;
  }
  if (subtype == 0) {
    // The node's own flag holds it still only while the global suspend switch is on as well.
    if (game.items.runtime.node_suspend != 0 &&
        (object_word::flags(game.items.object_words.at(node)) & kSuspended) != 0) {
      return std::nullopt;
    }
    const float delta = x.mul(speed, t);
    if (x.failed) return errors::numeric_domain();
    return turn_node(game, index, node, delta);
  }
  return std::nullopt;
}

}  // namespace zef::core::item_runtime
