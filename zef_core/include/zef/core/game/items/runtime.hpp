// The item runtime's tick: the "do_items" step with its item pass, the view
// volume test, the world-node step and the per-kind behaviours (breakables,
// gates, debris, sound emitters, rotators).
//
// Everything here uses console-exact arithmetic unless a function says
// "plain"; a float fault is a numeric-domain error that ends the step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zef/core/game/items/items.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {

struct Game;

namespace item_runtime {

// Side codes of `view_volume_test`.
namespace view_side {
inline constexpr std::int32_t kInside = 0;
inline constexpr std::int32_t kLeft = 1;
inline constexpr std::int32_t kRight = 2;
inline constexpr std::int32_t kAbove = 3;
inline constexpr std::int32_t kBelow = 4;
inline constexpr std::int32_t kFar = 5;
inline constexpr std::int32_t kNear = 6;
}  // namespace view_side

// Whether `point`, widened by `margin`, is inside the view volume.
std::expected<bool, std::string> in_view(const ViewVolume& view, float margin, const Vec3& point);

// d · axis `axis` (0 right, 1 up, 2 depth) of the record, as (dx·ax + dy·ay) + dz·az.
std::expected<float, std::string> dot3(const ViewVolume& view, std::size_t axis, const Vec3& d);

// origin + x·right + y·up + z·depth in plain single precision.
Vec3 view_to_world(const ViewVolume& view, const Vec3& p);

// The console's normalisation of a stored value: a subnormal becomes a
// signed zero; an infinity or NaN is a numeric-domain error.
inline std::expected<float, std::string> console_value(float v) {
  std::uint32_t bits = 0;
  if (!ps2fpu::detail::read(v, bits)) return std::unexpected(errors::numeric_domain());
  return ps2fpu::detail::from_bits(bits);
}

// The three angles (x, y, z) of the rotation rows of `m`.
std::expected<Vec3, std::string> matrix_angles(const Mat4& m);

// Whether any player record has play state 4.
bool any_player_in_state4(const Game& game);

// The per-kind behaviours run by the item pass.
StepError update_breakable(Game& game, std::size_t index);
StepError update_gate(Game& game, std::size_t index);
StepError update_debris(Game& game, std::size_t index);
// `zone` is the music-zone candidate of the step (index, flags).
StepError update_sound_emitter(Game& game, std::size_t index, std::array<std::int32_t, 2>& zone);
StepError update_rotator(Game& game, std::size_t index);
StepError update_generator(Game& game, std::size_t index);
StepError update_ambush(Game& game, std::size_t index);
StepError update_trigger(Game& game, std::size_t index);

// 2 when a player in play (state 1 or 8) stands on `node`, else with
// `with_enemies` 1 when an active enemy does, else 0.
std::int32_t node_occupancy(const Game& game, std::uint64_t node, bool with_enemies);

// The door and mover sounds of the frame's node changes, the node step and
// the copy of the nodes into the collision world.
StepError world_node_sounds(Game& game);

// One step of every world-node motion entry against the game's node-state
// tables (the world node lists the scene reads), and the same against a
// level-setup recorder.
StepError step_world_nodes(ItemState& items, std::span<const std::uint32_t> occupancy,
                           const ItemFrameContext& frame, WorldNodeLists& tables);
StepError step_world_nodes(ItemState& items, std::span<const std::uint32_t> occupancy,
                           const ItemFrameContext& frame, ItemCollector& recorder);

// Applies the recorded node-state changes to the game's tables.
void apply_node_changes(ItemCollector collector, Game& game);

// Node-state operations on the game's tables; each setter counts a change
// only when it changes something.
std::uint8_t node_fade(const WorldNodeLists& t, std::uint64_t node);
void node_set_a(WorldNodeLists& t, std::uint64_t node, std::uint32_t bits);
void node_set_b(WorldNodeLists& t, std::uint64_t node, std::uint32_t bits);
void node_set_fade(WorldNodeLists& t, std::uint64_t node, std::int32_t value);

// Generator operations: the spawn timer from the interval and its growth;
// the spawned enemy's facing; its walk-out, chain link or turn by type; and
// its placement (false, and the enemy freed, when it does not fit).
StepError generator_cooldown(ItemInstance& generator);
StepError face_spawned_enemy(Game& game, std::size_t index, std::size_t enemy);
StepError walk_out_pair(Game& game, std::size_t index, std::size_t enemy);
void chain_spawned_enemy(Game& game, std::size_t index, std::size_t enemy);
StepError turn_spawned_enemy(Game& game, std::size_t index, std::size_t enemy);
std::expected<bool, std::string> place_spawned_enemy(Game& game, std::size_t enemy, const Vec3& at);

// Links kind-4 spawners of critter codes 29, 32 and 33 to the pickup they
// hide in (level setup).
StepError link_ambush_items(Game& game);

}  // namespace item_runtime

namespace effects {

// An explosion of `kind` with `damage` at `position`.
StepError start_firework(Game& game, float damage, const Vec3& position, std::uint32_t kind);

}  // namespace effects

// World object word fields (ItemState::object_words): flags in the low 32
// bits, the node kind in bits 32-47, the state byte in 48-55 and the previous
// frame's state byte in 56-63.
namespace object_word {
inline std::uint32_t flags(std::uint64_t w) {
  return static_cast<std::uint32_t>(w);
}
inline std::uint16_t kind(std::uint64_t w) {
  return static_cast<std::uint16_t>(w >> 32);
}
inline std::uint8_t state(std::uint64_t w) {
  return static_cast<std::uint8_t>(w >> 48);
}
inline std::uint8_t previous(std::uint64_t w) {
  return static_cast<std::uint8_t>(w >> 56);
}
inline std::uint64_t with_flags(std::uint64_t w, std::uint32_t f) {
  return (w & 0xFFFF'FFFF'0000'0000ULL) | f;
}
inline std::uint64_t with_state(std::uint64_t w, std::uint8_t s) {
  return (w & ~(0xFFULL << 48)) | (std::uint64_t{s} << 48);
}
inline std::uint64_t with_previous(std::uint64_t w, std::uint8_t s) {
  return (w & ~(0xFFULL << 56)) | (std::uint64_t{s} << 56);
}
}  // namespace object_word

}  // namespace zef::core
