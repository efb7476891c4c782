/*
 * Keeps the figure of each CritterSlot entity in step with the game's critter table.
 * sync_critter_slots hides slots with nothing to draw, queues new part children when the critter's
 * set, type or aux_list length changes, and otherwise applies texture changes and poses the
 * existing parts. Queued parts appear when the command queue is applied at the end, so a figure is
 * built in one call and posed in a later one. The stamp in CritterSlot carries over between calls
 * and prevents a second pose in the same game step.
 */
#include "zef/client/present/critter_figures.hpp"

#include <algorithm>
#include <unordered_map>

#include "zef/client/present/figure_parts.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/core/game/animation/node_chain.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

namespace cf = core::critter_field;

struct SlotEntity {
  engine::Entity entity;
  CritterSlot slot;
};

// The tree's caption names the package unless set_packages has an entry for the critter's set,
// which then wins. The result is null when no package has that name.
const PackageAssets* package_of(const CritterFigureInputs& in, const core::CritterInstance& c,
                                const formats::AnimTree& tree) {
  std::string name = tree.caption;
  if (c.set_index < in.set_packages.size() && in.set_packages[c.set_index]) {
    name = *in.set_packages[c.set_index];
  }
  const auto found = in.assets.packages.find(name);
  return found == in.assets.packages.end() ? nullptr : &found->second;
}

// The node's world matrix: its parent chain over the base matrix, the
// object record's placement (of the chain's head for a member) with the
// critter's scale on its axes, all console-exact.
std::optional<engine::Transform> node_place(const core::Game& game, std::size_t slot,
                                            std::uint64_t node, float scale) {
  const core::CritterInstance& own = *game.critters.table[slot];
  const std::size_t head = own.parent ? *own.parent : slot;
  const core::CritterInstance& c = *game.critters.table[head];
  core::Mat4 base = core::critters::root_matrix(game.critters.table, head);
  // Scales elements 0 to 11 except 3, 7 and 11, which covers the three axes; the position in
  // elements 12 to 14 stays unscaled.
  for (std::size_t k = 0; k < 12; ++k) {
    if (k % 4 == 3) continue;
    const core::ps2fpu::Result scaled = core::ps2fpu::mul(base[k], scale);
    if (!scaled) return std::nullopt;
    base[k] = *scaled;
  }
  const auto m = core::animation::node_chain_matrix(c.parent_nodes, c.node_matrices, base,
                                                    static_cast<std::size_t>(node), std::nullopt);
  if (!m) return std::nullopt;
  return finite_transform(*m);
}

// Poses the slot's parts once per game step.
void pose_parts(engine::World& world, const CritterFigureInputs& in, SlotEntity& s,
                std::span<const engine::Entity> parts, const core::CritterInstance& c) {
  CritterPoseStamp& stamp = s.slot.stamp;
  // The same step, part count and first part mean the pose is still current. The first part is
  // compared because a rebuilt figure can have as many parts as before but different entities.
  if (stamp.valid && stamp.step == in.step && stamp.parts == parts.size() &&
      (parts.empty() || stamp.first == parts.front())) {
    return;
  }
  stamp = {true, in.step, parts.size(), parts.empty() ? engine::Entity{} : parts.front()};
  const std::int32_t t0 = rounded_frame(c.record.f32_at(cf::kClipFrame));
  const auto clip = static_cast<std::uint16_t>(c.record.i16_at(cf::kClipSequence));
  const float scale = c.scales[0];
  // Several parts can share a node, so a node's placement is computed once per call; a failed one
  // is remembered as well.
  std::unordered_map<std::uint64_t, std::optional<engine::Transform>> memo;
  for (const engine::Entity part : parts) {
    const TreeNodeIdx* node = world.get<TreeNodeIdx>(part);
    if (node == nullptr) continue;
    if (const OFrame* frame = world.get<OFrame>(part)) {
      const engine::Visibility wanted = frame_part_shown(*frame, clip, t0)
                                            ? engine::Visibility::kInherited
                                            : engine::Visibility::kHidden;
      if (engine::Visibility* v = world.get_mut<engine::Visibility>(part)) *v = wanted;
    }
    auto placed = memo.find(node->index);
    if (placed == memo.end()) {
      placed =
          memo.emplace(node->index, node_place(in.game, s.slot.index, node->index, scale)).first;
    }
    // A failed placement leaves the part at its previous transform.
    if (!placed->second) continue;
    if (engine::Transform* t = world.get_mut<engine::Transform>(part)) *t = *placed->second;
  }
}

// Collects a tree's list on first use and keeps it, even when empty, so later calls skip the scan.
// The key is just the set and tree index, so a stored list is right only while the same data
// stands behind them. The targets are the mesh entities one level below the parts, paired with
// their part's node.
void run_texmods(engine::World& world, const CritterFigureInputs& in, const CritterModel& model,
                 const core::CritterInstance& c, std::span<const engine::Entity> parts) {
  const PackageAssets* assets = package_of(in, c, model.tree);
  if (assets == nullptr || parts.empty()) return;
  auto list = in.texmods.lists.find({c.set_index, model.tree_index});
  if (list == in.texmods.lists.end()) {
    list = in.texmods.lists
               .emplace(std::pair{c.set_index, model.tree_index},
                        collect_texmods(model.set.anim->bytes, model.tree))
               .first;
  }
  if (list->second.empty()) return;
  std::vector<TexmodTarget> targets;
  for (const engine::Entity part : parts) {
    const TreeNodeIdx* node = world.get<TreeNodeIdx>(part);
    const engine::Children* meshes = world.get<engine::Children>(part);
    if (node == nullptr || meshes == nullptr) continue;
    for (const engine::Entity mesh : *meshes) {
      targets.push_back({mesh, node->index});
    }
  }
  apply_texmods(list->second, texmod_textures(*assets),
                rounded_frame(c.record.f32_at(cf::kClipFrame)),
                static_cast<std::uint16_t>(c.record.i16_at(cf::kClipSequence)), targets, in.looks);
}

}  // namespace

// The tag, the presence of anim and the tree count are tested before the link's index is used.
// Failing one of them, or a set or type out of range, gives nullopt, and sync_critter_slots then
// hides the slot.
std::optional<CritterModel> model_of(const core::Game& game, const core::CritterInstance& c) {
  if (c.set_index >= game.critters.types.size()) return std::nullopt;
  const core::CritterType& set = game.critters.types[c.set_index];
  if (c.type_index >= set.tree_links.size()) return std::nullopt;
  const core::CritterTreeLink& link = set.tree_links[c.type_index];
  if (link.tag != core::CritterTreeLink::kLinked || !set.anim ||
      link.index >= set.anim->file.trees.size()) {
    return std::nullopt;
  }
  return CritterModel{set, set.anim->file.trees[link.index], link.index};
}

// The type record names a run of node records: first 10 and count 3 read records 10, 11 and 12. A
// record passes its param to mark_subtree for its start node. The run stops early at the end of
// the records, and a record whose start is negative or not in the tree is skipped.
std::map<std::uint64_t, std::uint16_t> critter_material_params(const CritterModel& model,
                                                               const core::CritterInstance& c) {
  constexpr std::size_t kParamCount = 280;  // TYPE i16
  constexpr std::size_t kParamFirst = 282;  // TYPE i16
  constexpr std::size_t kStartNode = 20;    // NODE i16
  constexpr std::size_t kParam = 22;        // NODE u16
  std::map<std::uint64_t, std::uint16_t> params;
  if (c.type_index >= model.set.types.size()) return params;
  const core::ByteRecord& type = model.set.types[c.type_index];
  const std::int16_t count = type.i16_at(kParamCount);
  const std::int16_t first = type.i16_at(kParamFirst);
  if (count <= 0 || first < 0) return params;
  const auto& nodes = model.tree.nodes;
  for (std::size_t j = static_cast<std::size_t>(first);
       j < static_cast<std::size_t>(first) + static_cast<std::size_t>(count); ++j) {
    if (j >= model.set.nodes.size()) break;
    const core::ByteRecord& record = model.set.nodes[j];
    const std::int16_t start = record.i16_at(kStartNode);
    if (start < 0) continue;
    const auto id = static_cast<std::uint32_t>(start);
    if (std::ranges::find(nodes, id, &formats::AnimNode::index) == nodes.end()) continue;
    mark_subtree(nodes, id, record.u16_at(kParam), params);
  }
  return params;
}

void sync_critter_slots(engine::World& world, const CritterFigureInputs& in) {
  // Slots are copied out so that the loop can fetch and change components after the query has
  // finished.
  std::vector<SlotEntity> slots;
  for (auto [e, slot] : world.query<engine::Entity, const CritterSlot&>())
    slots.push_back({e, slot});
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  const auto& table = in.game.critters.table;
  for (SlotEntity& s : slots) {
    const std::uint64_t i = s.slot.index;
    if (i >= table.size() || !table[i] || table[i]->hidden != 0) {
      engine::set_visibility(world, s.entity, engine::Visibility::kHidden);
      continue;
    }
    const core::CritterInstance& c = *table[i];
    const std::optional<CritterModel> model = model_of(in.game, c);
    // A chain member's nodes are posed on its head's model and drawn there.
    if (!model || c.parent) {
      engine::set_visibility(world, s.entity, engine::Visibility::kHidden);
      continue;
    }
    engine::set_visibility(world, s.entity, engine::Visibility::kVisible);
    const std::uint64_t alternatives = c.aux_list.size();
    if (s.slot.built && s.slot.set == c.set_index && s.slot.type == c.type_index &&
        s.slot.alternatives == alternatives) {
      std::vector<engine::Entity> parts;
      if (const engine::Children* children = world.get<engine::Children>(s.entity)) {
        parts.assign(children->begin(), children->end());
      }
      // Texture changes go into in.looks on each call that reaches here, outside the stamp test
      // that limits posing to once per step.
      run_texmods(world, in, *model, c, parts);
      const CritterPoseStamp before = s.slot.stamp;
      pose_parts(world, in, s, parts, c);
      // s.slot is a copy, so a new stamp has to be written back to the component, or the parts
      // would be posed again on the next call.
      if (s.slot.stamp != before) world.get_mut<CritterSlot>(s.entity)->stamp = s.slot.stamp;
      continue;
    }
    despawn_children(commands, s.entity);
    if (const PackageAssets* assets = package_of(in, c, model->tree)) {
      const CritterPartRules rules{c.aux_list, &c.aux_map};
      const std::map<std::uint64_t, std::uint16_t> params = critter_material_params(*model, c);
      for (const FigurePart& part : figure_parts(model->tree, *assets, &rules)) {
        const auto found = params.find(part.node);
        const std::uint16_t param = found != params.end() ? found->second : 0;
        spawn_figure_part(commands, s.entity, part, [&](client::render::MaterialHandle m) {
          return material_variant(m, 0, param, in.materials, in.variants);
        });
      }
    }
    CritterSlot& slot = *world.get_mut<CritterSlot>(s.entity);
    // Set even when no package was found, so building is not tried again until set, type or
    // aux_list length changes. Clearing the stamp below makes the new parts get a pose once they
    // exist.
    slot.built = true;
    slot.set = c.set_index;
    slot.type = c.type_index;
    slot.alternatives = alternatives;
    slot.stamp = {};
  }
  queue.apply(world);
}

}  // namespace zef::play
