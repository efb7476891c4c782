/*
 * Builds the matrices that place a critter and its nodes in the world and stores them in its
 * record. The nodes belong to the root critter, so a child's node requests are answered from its
 * parent, while the result is written to the child. floor_chain lists what a critter stands on,
 * and both collect_node_chain and node_world_matrix put it behind the nodes. update_node_blocks
 * reads each record's own matrix for entries without a node, so that matrix has to be current
 * before it runs.
 */
#include "zef/core/game/critters/transforms.hpp"

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {

namespace critters {

namespace {

// The root critter of a child; the critter itself otherwise.
std::size_t root_of(const Game& game, std::size_t slot) {
  const CritterInstance& c = get_live_critter(game, slot);
  return c.parent ? *c.parent : slot;
}

}  // namespace

// The fourth column is forced to 0, 0, 0, 1 whatever the record holds there, so the result can be
// used as an affine transform.
Mat4 root_matrix(std::span<const std::optional<CritterInstance>> slots, std::size_t slot) {
  const CritterRecord& rec = get_live_record(slots, slot);
  Mat4 m{};
  for (std::size_t k = 0; k < 16; ++k) m[k] = rec.f32_at(critter_field::kMatrix + 4 * k);
  m[3] = 0.0F;
  m[7] = 0.0F;
  m[11] = 0.0F;
  m[15] = 1.0F;
  return m;
}

// Entries run from the critter outward: its placement, the ground object, that object's parents,
// then two closing identities, the last marked translation only. Outside chain mode 1 the record's
// matrix already is the placement and stands alone.
std::expected<std::vector<ChainEntry>, std::string> floor_chain(const Game& game,
                                                                std::size_t slot) {
  const CritterInstance& c = get_live_critter(game, slot);
  if (c.chain_mode != 1)
    return std::vector<ChainEntry>{{root_matrix(game.critters.table, slot), 0}};
  std::vector<ChainEntry> chain{{c.placement, 0}};
  if (c.ground_attached == 1) {
    const CollisionWorld& world = game.collision.world;
    std::optional<std::size_t> object = static_cast<std::size_t>(c.ground_object);
    for (std::size_t followed = 0; object; ++followed) {
      // Bounds the climb, so a loop among the parents ends as an error instead of running on.
      if (followed == kMostFloorObjects) return std::unexpected(std::string("critter floor chain"));
      ZEF_ASSERT(*object < world.nodes->size(), "critter floor object " + std::to_string(*object));
      chain.push_back({collision::node_matrix(world, *object), 0});
      object = (*world.nodes)[*object].parent;
    }
  }
  chain.push_back({kIdentity4, 0});
  chain.push_back({kIdentity4, animation::kTranslationOnly});
  return chain;
}

std::expected<std::vector<ChainEntry>, std::string> collect_node_chain(const Game& game,
                                                                       std::size_t slot,
                                                                       bool with_nodes,
                                                                       std::size_t node) {
  std::vector<ChainEntry> chain;
  if (with_nodes) {
    // The slot itself is replaced, so the floor chain added further down is the root's as well,
    // matching the nodes.
    slot = root_of(game, slot);
    const CritterInstance& c = get_live_critter(game, slot);
    std::int64_t n = static_cast<std::int64_t>(node);
    while (n >= 0) {
      // The limit and both sizes are checked before every access. A negative parent index ends the
      // walk normally; too long a walk or an index past either array is an error.
      if (chain.size() == animation::kMaxAncestors ||
          static_cast<std::uint64_t>(n) >= c.node_matrices.size() ||
          static_cast<std::uint64_t>(n) >= c.parent_nodes.size()) {
        return std::unexpected(std::string("critter tree chain"));
      }
      chain.push_back({c.node_matrices[static_cast<std::size_t>(n)], 0});
      n = c.parent_nodes[static_cast<std::size_t>(n)];
    }
  }
  std::expected<std::vector<ChainEntry>, std::string> floor = floor_chain(game, slot);
  if (!floor) return std::unexpected(std::move(floor.error()));
  chain.insert(chain.end(), floor->begin(), floor->end());
  return chain;
}

// With nodes, the matrix is found through the parent; without, it is the slot's own. Either way
// the record of slot itself receives the 16 floats. A node error returns before anything is
// written.
std::expected<Mat4, std::string> store_world_matrix(Game& game, std::size_t slot, bool with_nodes,
                                                    std::size_t node, std::size_t offset,
                                                    const std::optional<Vec3>& node_offset) {
  Mat4 m{};
  if (with_nodes) {
    std::expected<Mat4, std::string> w =
        critter_hits::node_world_matrix(game, slot, node, node_offset);
    if (!w) return w;
    m = *w;
  } else {
    m = root_matrix(game.critters.table, slot);
  }
  CritterRecord& rec = live_record(game, slot);
  for (std::size_t k = 0; k < 16; ++k) rec.set_f32(offset + 4 * k, m[k]);
  return m;
}

StepError update_node_blocks(Game& game, std::size_t slot) {
  const std::size_t blocks = get_live_critter(game, slot).node_list.size();
  const std::int16_t first = type_record(game, slot).i16_at(critter_type_field::kFirstNode);
  for (std::size_t k = 0; k < blocks; ++k) {
    const CritterInstance::NodeEntry entry = get_live_critter(game, slot).node_list[k];
    const std::size_t at = critter_field::kNodeBlocks + critter_field::kNodeBlockSize * k;
    if (entry.has_node != 0) {
      // List entry k pairs with record first + k of the set: with first = 12, entry 2 takes its
      // offset from record 14.
      const std::int64_t index = std::int64_t{first} + static_cast<std::int64_t>(k);
      const std::vector<ByteRecord>& nodes = set_of(game, slot).nodes;
      ZEF_ASSERT(index >= 0 && static_cast<std::uint64_t>(index) < nodes.size(),
                 "critter NODE record " + std::to_string(index));
      const Vec3 offset = record::read_vec3(nodes[static_cast<std::size_t>(index)],
                                            critter_type_field::kNodeOffset);
      std::expected<Mat4, std::string> m =
          store_world_matrix(game, slot, true, static_cast<std::size_t>(entry.node), at, offset);
      if (!m) return std::move(m.error());
    } else {
      (void)store_world_matrix(game, slot, false, 0, at, std::nullopt);
    }
  }
  return std::nullopt;
}

// Treats v as a row vector: out = v[0] * r0 + v[1] * r1 + v[2] * r2. For v = (1, 2, 0), r0 = (0,
// 0, 1) and r1 = (0, 1, 0) the result is (0, 2, 1).
std::expected<Vec3, std::string> rotate_offset(const Vec3& v, const Vec3& r0, const Vec3& r1,
                                               const Vec3& r2) {
  Vec3 out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const ps2fpu::Result a = ps2fpu::mul(v[0], r0[i]);
    const ps2fpu::Result b = ps2fpu::mul(v[1], r1[i]);
    if (!a || !b) return std::unexpected(errors::numeric_domain());
    // The first two products are summed before the third is added; another order could round
    // differently.
    const ps2fpu::Result ab = ps2fpu::add(*a, *b);
    const ps2fpu::Result c = ps2fpu::mul(v[2], r2[i]);
    if (!ab || !c) return std::unexpected(errors::numeric_domain());
    const ps2fpu::Result sum = ps2fpu::add(*ab, *c);
    if (!sum) return std::unexpected(errors::numeric_domain());
    out[i] = *sum;
  }
  return out;
}

}  // namespace critters

namespace critter_hits {

std::expected<Mat4, std::string> node_world_matrix(const Game& game, std::size_t slot,
                                                   std::size_t node,
                                                   const std::optional<Vec3>& offset) {
  const CritterInstance& own = critters::get_live_critter(game, slot);
  // Moves to the parent first, so node indexes into the parent's arrays and the floor chain is the
  // parent's too.
  if (own.parent) slot = *own.parent;
  const CritterInstance& c = critters::get_live_critter(game, slot);
  std::vector<ChainEntry> placement;
  if (c.chain_mode == 1) {
    std::expected<std::vector<ChainEntry>, std::string> floor = critters::floor_chain(game, slot);
    if (!floor) return std::unexpected(std::move(floor.error()));
    placement = std::move(*floor);
  } else {
    placement.push_back({critters::root_matrix(game.critters.table, slot), 0});
  }
  std::expected<Mat4, std::string> m =
      animation::node_chain_matrix_with(c.parent_nodes, c.node_matrices, placement, node, offset);
  if (!m) return std::unexpected("critter pose: " + m.error());
  return m;
}

}  // namespace critter_hits

}  // namespace zef::core
