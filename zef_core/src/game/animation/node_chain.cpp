/*
 * Composes a node's matrix with those of its ancestors and then with placements supplied by the
 * caller. The ancestors are collected first, nearest parent first, the placements are appended,
 * and the whole list is folded into one matrix from the inside out. A bad index, an overlong chain
 * or a failed arithmetic step ends the work with an error or an empty result.
 */
#include "zef/core/game/animation/node_chain.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::animation {

namespace {

std::string outside(std::int64_t node, std::size_t parents) {
  return "node " + std::to_string(node) + " of " + std::to_string(parents);
}

// Finite and not denormal; zeros of either sign pass.
bool normal_or_zero(float v) {
  // Masking off the sign bit lets -0.0 pass; the second test then rejects infinities, NaN and
  // denormals.
  const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(v) & 0x7FFF'FFFFU;
  return magnitude == 0 || std::isnormal(v);
}

std::expected<Mat4, std::string> through(std::span<const std::int32_t> parents,
                                         std::span<const Mat4> matrices,
                                         std::span<const ChainEntry> placements, std::size_t node,
                                         const std::optional<Vec3>& offset) {
  std::expected<ParentChain, std::string> chain = parent_chain(parents, matrices, node);
  if (!chain) return std::unexpected(std::move(chain.error()));
  // Placements must follow the ancestors, because the fold applies entries in list order and a
  // placement acts on the finished model-space matrix.
  chain->chain.insert(chain->chain.end(), placements.begin(), placements.end());
  const std::optional<Composed> composed =
      compose_chain(ChainEntry{chain->own, 0}, chain->chain, offset);
  if (!composed) return std::unexpected(std::string("numeric domain"));
  return composed->matrix;
}

}  // namespace

std::expected<ParentChain, std::string> parent_chain(std::span<const std::int32_t> parents,
                                                     std::span<const Mat4> matrices,
                                                     std::size_t node) {
  // Both spans are indexed with the same node number, so the shorter one sets the bound.
  const std::size_t limit = std::min(parents.size(), matrices.size());
  if (node >= limit)
    return std::unexpected(outside(static_cast<std::int64_t>(node), parents.size()));
  ParentChain out{.own = matrices[node], .chain = {}};
  // A negative parent marks a root and ends the walk. With parents {-1, 0, 1}, node 2 collects the
  // matrices of nodes 1 and 0.
  for (std::int32_t p = parents[node]; p >= 0; p = parents[static_cast<std::size_t>(p)]) {
    // This cap also ends a parent list that loops back on itself, which would otherwise never
    // reach a negative index.
    if (out.chain.size() >= kMaxAncestors) return std::unexpected(std::string("parent chain"));
    // The check has to precede both the matrix read below and the loop step, which indexes parents
    // with p.
    if (static_cast<std::size_t>(p) >= limit) return std::unexpected(outside(p, parents.size()));
    out.chain.push_back({matrices[static_cast<std::size_t>(p)], 0});
  }
  return out;
}

std::optional<Composed> compose_chain(const ChainEntry& start, std::span<const ChainEntry> chain,
                                      const std::optional<Vec3>& offset) {
  if (chain.size() > kMaxChainEntries) return std::nullopt;
  if (!std::ranges::all_of(start.matrix, normal_or_zero)) return std::nullopt;
  Composed out{.matrix = start.matrix, .translation_only = (start.flags & kTranslationOnly) != 0};
  Mat4& m = out.matrix;
  // The offset joins the translation before the chain is applied, so the start matrix's own
  // rotation does not turn it but later full entries do.
  if (offset) {
    for (std::size_t c = 0; c < 3; ++c) {
      const ps2fpu::Result v = ps2fpu::add((*offset)[c], m[12 + c]);
      if (!v) return std::nullopt;
      m[12 + c] = *v;
    }
  }
  for (const ChainEntry& e : chain) {
    // Such an entry contributes only its elements 12 to 14; its orientation is ignored and the
    // running orientation stays as it is.
    if ((e.flags & kTranslationOnly) != 0) {
      for (std::size_t c = 0; c < 3; ++c) {
        const ps2fpu::Result v = ps2fpu::add(m[12 + c], e.matrix[12 + c]);
        if (!v) return std::nullopt;
        m[12 + c] = *v;
      }
      continue;
    }
    // The outer entry is the left operand and the running matrix the right one; swapping them
    // changes the result.
    const std::optional<Mat4> product = collision::matrix_product(e.matrix, m);
    if (!product) return std::nullopt;
    m = *product;
    // The flag survives only when the start entry carries it and no full product was needed.
    out.translation_only = false;
  }
  return out;
}

std::expected<Mat4, std::string> node_chain_matrix(std::span<const std::int32_t> parents,
                                                   std::span<const Mat4> matrices,
                                                   const Mat4& placement, std::size_t node,
                                                   const std::optional<Vec3>& offset) {
  const ChainEntry entry{placement, 0};
  return through(parents, matrices, {&entry, 1}, node, offset);
}

std::expected<Mat4, std::string> node_chain_matrix_with(std::span<const std::int32_t> parents,
                                                        std::span<const Mat4> matrices,
                                                        std::span<const ChainEntry> placements,
                                                        std::size_t node,
                                                        const std::optional<Vec3>& offset) {
  return through(parents, matrices, placements, node, offset);
}

}  // namespace zef::core::animation
