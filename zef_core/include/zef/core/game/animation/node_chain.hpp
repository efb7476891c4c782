// Node chains: a node's local matrix carried up through its ancestors in a
// table of per-node matrices, then through the matrices that place the whole
// skeleton, with console-exact products.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

// One matrix of a chain; flag bit 2 marks an entry whose translation alone
// is added, its orientation left out.
struct ChainEntry {
  Mat4 matrix{};
  std::uint32_t flags = 0;
  bool operator==(const ChainEntry&) const = default;
};

namespace animation {

inline constexpr std::uint32_t kTranslationOnly = 4;
// Most ancestors a parent chain follows, and most entries a composition takes.
inline constexpr std::size_t kMaxAncestors = 129;
inline constexpr std::size_t kMaxChainEntries = 128;

// A node's own matrix and its ancestors' matrices, nearest parent first.
struct ParentChain {
  Mat4 own{};
  std::vector<ChainEntry> chain;
};

// The composed matrix, and whether only translation-only entries were applied.
struct Composed {
  Mat4 matrix{};
  bool translation_only = false;
};

// Errors: "node N of M" (M the parent table's length), "parent chain".
std::expected<ParentChain, std::string> parent_chain(std::span<const std::int32_t> parents,
                                                     std::span<const Mat4> matrices,
                                                     std::size_t node);

// start · chain[0] · chain[1] ..., the offset added to the start's
// translation first. Nothing for more than 128 entries, a non-finite or
// denormal start element or a failing step.
std::optional<Composed> compose_chain(const ChainEntry& start, std::span<const ChainEntry> chain,
                                      const std::optional<Vec3>& offset);

// The node's matrix through its ancestors and `placement`.
std::expected<Mat4, std::string> node_chain_matrix(std::span<const std::int32_t> parents,
                                                   std::span<const Mat4> matrices,
                                                   const Mat4& placement, std::size_t node,
                                                   const std::optional<Vec3>& offset);

// The same through a list of placement entries, each with its own flags.
std::expected<Mat4, std::string> node_chain_matrix_with(std::span<const std::int32_t> parents,
                                                        std::span<const Mat4> matrices,
                                                        std::span<const ChainEntry> placements,
                                                        std::size_t node,
                                                        const std::optional<Vec3>& offset);

}  // namespace animation
}  // namespace zef::core
