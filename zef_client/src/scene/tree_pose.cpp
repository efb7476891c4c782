/*
 * Evaluates one animation tree at a given sequence and frame and returns a model-space matrix per
 * node, in node order. Each node first gets a local matrix from its sampled keys, or from its bare
 * translation if static nodes are allowed. The parent chains are then composed from the root down,
 * with finished matrices reused. The first error in any node ends the evaluation, so a partial
 * pose is never returned.
 */
#include "zef/client/scene/tree_pose.hpp"

#include <cmath>
#include <optional>

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/animation/skeletal.hpp"
#include "zef/formats/animation_keys.hpp"

namespace zef::client {
namespace {

using engine::Mat4;

std::expected<Mat4, std::string> local_matrix(const formats::AnimTree& tree,
                                              const formats::AnimNode& node,
                                              std::span<const std::uint8_t> bytes,
                                              std::uint32_t sequence, float frame,
                                              bool static_nodes) {
  if (node.kind != formats::kSkeletalNode) {
    // Without static_nodes, one node of another kind fails the whole tree.
    if (!static_nodes) return std::unexpected("pose evaluation supports skeletal nodes only");
    Mat4 m(1.0F);
    m[3] = engine::Vec4(node.translation[0], node.translation[1], node.translation[2], 1.0F);
    return m;
  }
  const auto track =
      formats::animation_keys::parse(tree, bytes, static_cast<std::int32_t>(node.index), sequence);
  if (!track) return std::unexpected(track.error().display());
  const auto pose = core::animation::sample_pose(*track, frame);
  if (!pose) return std::unexpected(pose.error().display());
  const auto channels = core::animation::apply_channels(*pose, node.translation, track->flags);
  if (!channels) return std::unexpected(core::UnsupportedNumericDomain{}.display());
  const core::Mat4& c = channels->matrix;
  Mat4 m;
  for (int col = 0; col < 4; ++col) {
    // Scale applies to the upper three rows of the three axis columns. A scale[1] of 2 doubles
    // c[4], c[5] and c[6], while c[7] and the translation column stay as they are.
    const float s = col < 3 ? channels->scale[static_cast<std::size_t>(col)] : 1.0F;
    for (int row = 0; row < 4; ++row) {
      const float v = c[static_cast<std::size_t>(4 * col + row)];
      m[col][row] = row < 3 ? v * s : v;
    }
  }
  return m;
}

bool finite_columns(const Mat4& m) {
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      if (!std::isfinite(m[col][row])) return false;
    }
  }
  return true;
}

}  // namespace

std::expected<std::vector<Mat4>, std::string> evaluate_tree_pose(
    const formats::AnimFile& set, std::size_t tree_index, std::span<const std::uint8_t> anim_bytes,
    std::uint32_t sequence, float frame, bool static_nodes) {
  if (tree_index >= set.trees.size()) return std::unexpected(std::string("tree index"));
  const formats::AnimTree& tree = set.trees[tree_index];
  const std::size_t count = tree.nodes.size();

  std::vector<Mat4> local;
  // All local matrices are ready before composing starts, because a parent may stand later in the
  // list than its child.
  local.reserve(count);
  for (const formats::AnimNode& node : tree.nodes) {
    auto m = local_matrix(tree, node, anim_bytes, sequence, frame, static_nodes);
    if (!m) return std::unexpected(std::move(m.error()));
    local.push_back(*m);
  }

  std::vector<std::optional<Mat4>> model(count);
  std::vector<std::size_t> stack;
  // Climbs from node n to the nearest ancestor that is already composed, or to a root, stacking
  // the nodes on the way. Each matrix is computed once, and a deep chain uses the stack vector
  // instead of recursion.
  for (std::size_t n = 0; n < count; ++n) {
    stack.clear();
    std::size_t current = n;
    for (;;) {
      if (model[current]) break;
      // A chain longer than the node count repeats a node.
      if (stack.size() == count)
        return std::unexpected(std::string("pose evaluation: parent cycle"));
      stack.push_back(current);
      const std::int32_t parent = tree.nodes[current].parent;
      // A negative parent marks a root. Leaving here, before the size check can run again, lets a
      // legal chain that holds every node pass; two nodes that name each other are caught with
      // both on the stack.
      if (parent < 0) break;
      ZEF_ASSERT(static_cast<std::size_t>(parent) < count,
                 "pose evaluation: parent outside the tree");
      current = static_cast<std::size_t>(parent);
    }
    // The node nearest the root was pushed last and is popped first, so a parent's matrix is there
    // before its child needs it.
    while (!stack.empty()) {
      const std::size_t p = stack.back();
      stack.pop_back();
      const std::int32_t parent = tree.nodes[p].parent;
      Mat4 base(1.0F);
      if (parent >= 0) {
        ZEF_ASSERT(model[static_cast<std::size_t>(parent)].has_value(),
                   "pose evaluation: parent composed after its child");
        base = *model[static_cast<std::size_t>(parent)];
      }
      // The parent stands on the left, so the node's own transform applies first. The check below
      // runs per node, which stops a NaN or infinity before children inherit it.
      const Mat4 m = base * local[p];
      if (!finite_columns(m))
        return std::unexpected(std::string("non-finite presentation transform"));
      model[p] = m;
    }
  }

  std::vector<Mat4> out;
  out.reserve(count);
  // Every pass of the loop above ends with model[n] set or returns an error, so each entry holds a
  // value here.
  for (const std::optional<Mat4>& m : model) out.push_back(*m);
  return out;
}

// Takes tree 0 and skeletal nodes only; a set without trees gives the tree index error.
std::expected<std::vector<Mat4>, std::string> evaluate_first_pose(
    const formats::AnimFile& set, std::span<const std::uint8_t> anim_bytes, std::uint32_t sequence,
    float frame) {
  return evaluate_tree_pose(set, 0, anim_bytes, sequence, frame, false);
}

}  // namespace zef::client
