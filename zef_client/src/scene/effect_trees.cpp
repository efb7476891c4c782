#include "zef/client/scene/effect_trees.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

constexpr float kTicksPerSecond = 900.0F;

}  // namespace

MatrixRows rows_of(std::span<const float, 9> nine) {
  MatrixRows rows{};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) rows[r][c] = nine[3 * r + c];
  }
  return rows;
}

engine::Transform matrix_to_transform(const std::array<std::array<float, 3>, 3>& rows,
                                      const std::array<float, 3>& position) {
  engine::Mat4 m(1.0F);
  for (int c = 0; c < 3; ++c) {
    const auto& row = rows[static_cast<std::size_t>(c)];
    m[c] = engine::Vec4(row[0], row[1], row[2], 0.0F);
  }
  m[3] = engine::Vec4(position[0], position[1], position[2], 1.0F);
  return engine::Transform::from_matrix(m);
}

void attach_effect_tree(engine::Commands& commands, engine::Entity entity, std::uint64_t slot,
                        const PackageMap& packages, std::string_view package, std::string_view tree,
                        std::uint32_t start_bits) {
  const auto found = packages.find(std::string(package));
  if (found != packages.end() && found->second.anim) {
    const auto& trees = found->second.anim->trees;
    const auto named = std::ranges::find(trees, tree, &formats::AnimTree::name);
    if (named != trees.end()) {
      std::int16_t rate =
          named->sequences.empty() ? kNoSequenceRate : named->sequences.front().ticks_per_frame;
      if (rate < 2) rate = 1;
      commands.entity(entity).insert(EffectTree{
          std::nullopt, std::string(package), static_cast<std::size_t>(named - trees.begin()), slot,
          0, std::bit_cast<float>(start_bits), rate, 0});
      return;
    }
  }
  commands.entity(entity).remove<EffectTree>();
}

std::optional<TreePose> advance_tree_clock(TreeClock& clock, std::uint32_t wanted,
                                           std::uint32_t mode, float clock_time, float speed) {
  const std::size_t n = clock.sequences.size();
  if (n == 0) return std::nullopt;
  const std::size_t last = n - 1;
  const std::size_t s = std::min<std::size_t>(last, wanted & 0xFFFFU);
  const std::uint64_t running = clock.sequences[clock.current < n ? clock.current : s];
  const std::uint64_t requested = clock.sequences[s];
  core::AnimPlay request;
  request.mode = static_cast<std::int32_t>(mode);
  request.lead_in = 0.0F;
  request.base_frame_time = 1.0F;
  request.clock = clock_time;
  request.speed = speed;
  request.sequence = static_cast<std::int16_t>(s);
  request.start_frame = 0;
  core::AnimChannel channel = clock.channel;
  const auto played = core::setup::play_anim(channel, core::setup::unpack_sequence_word(running),
                                             core::setup::unpack_sequence_word(requested), request);
  if (!played) return std::nullopt;
  clock.channel = played->channel;
  if ((played->events & core::anim_event::kStarted) != 0) {
    clock.current = static_cast<std::uint16_t>(s);
  }
  const auto sequence = static_cast<std::uint16_t>(clock.channel.sequence);
  return TreePose{std::min<std::uint64_t>(last, sequence), clock.channel.frame};
}

TreePose effect_tree_pose(const EffectTree& effect, const formats::AnimTree* tree, float clock) {
  if (effect.pose) return *effect.pose;
  const float rate = effect.rate < 2 ? 1.0F : static_cast<float>(effect.rate);
  float frame = std::max(0.0F, (clock - effect.start) * kTicksPerSecond / rate);
  if (effect.bounded == 1 && tree != nullptr && effect.sequence < tree->sequences.size()) {
    const formats::AnimSequence& entry = tree->sequences[effect.sequence];
    const std::int16_t n = entry.frame_count;
    if (entry.looping != 0) {
      frame = std::fmod(frame, static_cast<float>(std::max<std::int16_t>(n, 1)));
    } else {
      frame = std::min(frame, static_cast<float>(std::max(n - 1, 0)));
    }
  }
  return {effect.sequence, frame};
}

void place_tree_nodes(engine::World& world, engine::Entity parent,
                      std::span<const engine::Mat4> pose) {
  const engine::Children* children = world.get<engine::Children>(parent);
  if (children == nullptr) return;
  const std::vector<engine::Entity> list(children->begin(), children->end());
  for (engine::Entity child : list) {
    const TreeNodeIdx* idx = world.get<TreeNodeIdx>(child);
    if (idx == nullptr || idx->index >= pose.size()) continue;
    if (engine::Transform* t = world.get_mut<engine::Transform>(child)) {
      *t = engine::Transform::from_matrix(pose[idx->index]);
    }
  }
}

}  // namespace zef::play
