// Effect trees and tree clocks: what an entity needs for the model under it
// to be posed on its animation tree each frame. EffectTree names the tree
// and either holds the pose or the clock rule that gives it; TreeClock
// advances a pose on the client for models the game state does not drive.
// update_effect_trees (present/model_trees.hpp) poses them each frame.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/client/scene/tree_records.hpp"
#include "zef/core/game/state/anim_channel.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

inline constexpr std::uint64_t kNoSlot = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::int16_t kNoSequenceRate = 30;

// (sequence, frame position).
using TreePose = std::pair<std::uint64_t, float>;

struct EffectTree {
  std::optional<TreePose> pose;  // shown as is when present
  std::string package;
  std::size_t tree = 0;
  std::uint64_t slot = kNoSlot;  // the game's effect slot, if any
  std::uint64_t sequence = 0;
  float start = 0.0F;        // on the animation clock
  std::int16_t rate = 1;     // 1/900 clock units a frame; below 2 counts as 1
  std::uint8_t bounded = 0;  // 1: wrap or hold the frame inside the sequence
  bool operator==(const EffectTree&) const = default;
};

struct TreeClock {
  std::vector<std::uint64_t> sequences;  // packed sequence words of the tree
  core::AnimChannel channel;
  std::uint32_t trigger = 0;
  std::uint32_t trigger2 = 0;
  std::uint16_t current = 0;
};

using MatrixRows = std::array<std::array<float, 3>, 3>;

// Three rows from nine floats in row order.
MatrixRows rows_of(std::span<const float, 9> nine);

// A 3x3 matrix given as three console rows and a position as a transform:
// row i is the engine's column i; the x scale carries the determinant's sign.
engine::Transform matrix_to_transform(const std::array<std::array<float, 3>, 3>& rows,
                                      const std::array<float, 3>& position);

// Queues an EffectTree for the first tree named `tree` of the package, or the
// removal of the entity's EffectTree when there is none.
void attach_effect_tree(engine::Commands& commands, engine::Entity entity, std::uint64_t slot,
                        const PackageMap& packages, std::string_view package, std::string_view tree,
                        std::uint32_t start_bits);

// Advances the clock by one frame towards `wanted`; none without sequences or
// when the channel cannot advance (the clock is then unchanged).
std::optional<TreePose> advance_tree_clock(TreeClock& clock, std::uint32_t wanted,
                                           std::uint32_t mode, float clock_time, float speed);

// The sequence and frame an EffectTree shows at animation clock `clock`.
TreePose effect_tree_pose(const EffectTree& effect, const formats::AnimTree* tree, float clock);

// Sets the transform of every child of `parent` with a TreeNodeIdx inside
// the pose from its node's matrix.
void place_tree_nodes(engine::World& world, engine::Entity parent,
                      std::span<const engine::Mat4> pose);

}  // namespace zef::play
