/*
 * Poses the model trees of effects and enemies and records the material changes they ask for.
 * update_effect_trees and pose_slot_models copy their entities out of a query, skip hidden ones,
 * evaluate a pose where one is needed and pass the affected meshes to apply_cached. A shared
 * TexmodCache keeps the texture changes collected for each tree. Results go into LookOverrides as
 * requests; materials are not written here.
 */
#include "zef/client/present/model_trees.hpp"

#include <algorithm>
#include <optional>

#include "zef/client/present/fades.hpp"
#include "zef/client/present/shadows.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/client/scene/tree_systems.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr float kColourUnit = 255.0F;

// Finds the first tree of that name. index is written only on success, and the returned pointer
// refers into the package, so it lasts no longer than the package's tree list.
const formats::AnimTree* tree_named(const client::LoadedPackage& package, std::string_view name,
                                    std::size_t& index) {
  if (!package.anim) return nullptr;
  const auto& trees = package.anim->trees;
  const auto found = std::ranges::find(trees, name, &formats::AnimTree::name);
  if (found == trees.end()) return nullptr;
  index = static_cast<std::size_t>(found - trees.begin());
  return &*found;
}

// Does nothing when the tree has no texture changes, no mesh was found or the model's assets are
// absent. Only the low 16 bits of row are passed on.
void apply_cached(const ModelTreeInputs& in, TexmodCache& cache, const std::string& model,
                  std::size_t tree, const client::LoadedPackage& package, std::int32_t frame,
                  std::uint64_t row, std::span<const TexmodTarget> targets, LookOverrides& looks) {
  const std::vector<TexmodItem>& items = cached_texmods(cache, model, tree, package);
  if (items.empty() || targets.empty()) return;
  const auto assets = in.assets.packages.find(model);
  if (assets == in.assets.packages.end()) return;
  apply_texmods(items, texmod_textures(assets->second), frame, static_cast<std::uint16_t>(row),
                targets, looks);
}

// Merges into whatever the look already holds: fade factors multiply, so 0.5 on 0.5 gives 0.25,
// and brightness adds, so 51 contributes 0.2. Tint and zmod replace the earlier value.
void add_look(LookOverride& look, const EffectLook& fx, bool zmod_off) {
  if (fx.fade_flag != 0) look.fade = look.fade.value_or(1.0F) * fade_factor(fx.fade);
  if (fx.tint_flag != 0) {
    // The bytes are stored lowest first while the colour wants the highest first: a packed
    // 0xFF8000 is held as 0x00, 0x80, 0xFF and becomes about (1.0, 0.5, 0.0).
    look.colour = std::array<float, 3>{fx.tint[2] / kColourUnit, fx.tint[1] / kColourUnit,
                                       fx.tint[0] / kColourUnit};
  }
  if (fx.bright_flag != 0) look.colour_add += static_cast<float>(fx.brightness) / kColourUnit;
  if (fx.zmod != 0 && !zmod_off) look.zmod = fx.zmod;
}

// Looks at the entity's own component alone: one without Visibility counts as shown, and a hidden
// parent is not noticed.
bool hidden(engine::World& world, engine::Entity e) {
  const engine::Visibility* shown = world.get<engine::Visibility>(e);
  return shown != nullptr && *shown == engine::Visibility::kHidden;
}

// Every descendant of `root` that carries a mesh, depth first.
std::vector<engine::Entity> mesh_descendants(engine::World& world, engine::Entity root) {
  std::vector<engine::Entity> out;
  std::vector<engine::Entity> stack{root};
  while (!stack.empty()) {
    const engine::Entity e = stack.back();
    stack.pop_back();
    if (e != root && world.has<engine::Mesh3d>(e)) out.push_back(e);
    if (const auto* children = world.get<engine::Children>(e)) {
      // Pushed in reverse, so the first child is popped first and siblings come out in their
      // listed order.
      for (auto it = children->entities().rbegin(); it != children->entities().rend(); ++it) {
        stack.push_back(*it);
      }
    }
  }
  return out;
}

}  // namespace

// Collects a tree's list on the first request and returns the stored one afterwards, empty lists
// included. The package is not looked at again for a known key, so replacing a package under the
// same name calls for an emptied cache.
const std::vector<TexmodItem>& cached_texmods(TexmodCache& cache, const std::string& model,
                                              std::size_t tree,
                                              const client::LoadedPackage& package) {
  const auto key = std::make_pair(model, tree);
  auto found = cache.lists.find(key);
  if (found == cache.lists.end()) {
    std::vector<TexmodItem> items;
    // A missing anim or a tree index past the end yields an empty list, which apply_cached treats
    // as nothing to do.
    if (package.anim && tree < package.anim->trees.size()) {
      items = collect_texmods(package.anim_bytes, package.anim->trees[tree]);
    }
    found = cache.lists.emplace(key, std::move(items)).first;
  }
  return found->second;
}

// Handles direct children that carry both a TreeNodeIdx and a Transform, and returns them as
// targets for texture changes. row and frame only decide which OFrame parts are shown.
std::vector<TexmodTarget> pose_tree_children(engine::World& world, engine::Entity parent,
                                             std::span<const engine::Mat4> pose, std::uint64_t row,
                                             std::int32_t frame) {
  std::vector<TexmodTarget> placed;
  const engine::Children* children = world.get<engine::Children>(parent);
  if (children == nullptr) return placed;
  const std::vector<engine::Entity> list(children->begin(), children->end());
  for (engine::Entity child : list) {
    const TreeNodeIdx* idx = world.get<TreeNodeIdx>(child);
    if (idx == nullptr || !world.has<engine::Transform>(child)) continue;
    // A child whose index lies past the pose keeps its old transform but is still returned as a
    // target.
    if (idx->index < pose.size()) {
      *world.get_mut<engine::Transform>(child) = engine::Transform::from_matrix(pose[idx->index]);
    }
    if (const OFrame* part = world.get<OFrame>(child)) {
      if (engine::Visibility* shown = world.get_mut<engine::Visibility>(child)) {
        *shown = frame_part_shown(*part, row, frame) ? engine::Visibility::kInherited
                                                     : engine::Visibility::kHidden;
      }
    }
    placed.push_back({child, idx->index});
  }
  return placed;
}

// Copies one node into the compact form add_look reads. The flags say which values count, so a
// fade or tint may hold anything while its flag is zero.
EffectLook effect_look(const core::EffectNode& node) {
  EffectLook look;
  look.free = node.kind == core::kFreeEffectNode;
  look.fade_flag = static_cast<std::uint8_t>(node.alpha_present);
  look.fade = node.alpha;
  look.tint_flag = static_cast<std::uint8_t>(node.tint_present);
  for (std::size_t b = 0; b < look.tint.size(); ++b) {
    // Takes one byte per step, lowest first: 0xFF8040 gives 0x40, 0x80, 0xFF.
    look.tint[b] = static_cast<std::uint8_t>(node.tint >> (8 * b));
  }
  look.bright_flag = static_cast<std::uint8_t>(node.option_present);
  look.brightness = static_cast<std::int32_t>(node.option);
  look.zmod = static_cast<std::int16_t>(node.draw_level);
  return look;
}

// The result is as long as the node list, so an effect's slot can index it directly. Slots past
// used_slots keep a default look, and the min guards against a count larger than the list.
std::vector<EffectLook> effect_looks(const core::Game& game) {
  const core::EffectState& fx = game.effects;
  std::vector<EffectLook> looks(fx.nodes.size());
  const std::size_t used = std::min(fx.used_slots, fx.nodes.size());
  for (std::size_t i = 0; i < used; ++i) looks[i] = effect_look(fx.nodes[i]);
  return looks;
}

void update_effect_trees(engine::World& world, const ModelTreeInputs& in, float clock,
                         std::span<const EffectLook> looks_of, bool zmod_off, TexmodCache& cache,
                         LookOverrides& looks) {
  // Copied out, so the query is over before transforms and visibility of the children are written.
  std::vector<std::pair<engine::Entity, EffectTree>> trees;
  for (auto [e, effect] : world.query<engine::Entity, const EffectTree&>()) {
    trees.emplace_back(e, effect);
  }
  for (const auto& [entity, effect] : trees) {
    if (hidden(world, entity)) continue;
    const auto package = in.packages.find(effect.package);
    if (package == in.packages.end() || !package->second.anim ||
        effect.tree >= package->second.anim->trees.size()) {
      continue;
    }
    const formats::AnimTree& tree = package->second.anim->trees[effect.tree];
    const auto [row, t] = effect_tree_pose(effect, &tree, clock);
    const auto pose =
        client::evaluate_tree_pose(*package->second.anim, effect.tree, package->second.anim_bytes,
                                   static_cast<std::uint32_t>(row), t, true);
    if (!pose) continue;
    const std::int32_t frame = item_frame(tree, static_cast<std::uint32_t>(row), t);
    const std::vector<TexmodTarget> placed = pose_tree_children(world, entity, *pose, row, frame);
    // A slot that is out of range or marked free adds no look, but the tree has still been posed
    // and its texture changes are applied below.
    if (effect.slot < looks_of.size() && !looks_of[effect.slot].free && !placed.empty()) {
      for (const TexmodTarget& p : placed) {
        // Indexing creates the request when the mesh has none yet; otherwise the effect adds to
        // what is already there.
        add_look(looks.entries[p.mesh], looks_of[effect.slot], zmod_off);
      }
    }
    apply_cached(in, cache, effect.package, effect.tree, package->second, frame, row, placed,
                 looks);
  }
}

// Takes one of two routes by the slot's name. A name of the form T, model, colon, tree poses that
// tree's nodes; other names find the model through the monster type and only receive texture
// changes.
void pose_slot_models(engine::World& world, const ModelTreeInputs& in, const core::Game& game,
                      const PackageStore& store, TexmodCache& cache, LookOverrides& looks) {
  std::vector<std::pair<engine::Entity, Slot>> slots;
  for (auto [e, slot] : world.query<engine::Entity, const Slot&>()) {
    if (slot.kind == SlotKind::Enemy) slots.emplace_back(e, slot);
  }
  for (const auto& [entity, slot] : slots) {
    if (hidden(world, entity)) continue;
    // The animation list may be shorter than the slot index or hold an empty entry; neither has
    // anything to pose.
    if (slot.index >= game.enemy_anims.size() || !game.enemy_anims[slot.index]) continue;
    const core::EnemyAnim& entry = *game.enemy_anims[slot.index];
    // A negative frame is held at 0, so the pose and the item frame start from the first frame.
    const float t = std::max(entry.channel.frame, 0.0F);
    const auto row = static_cast<std::uint16_t>(entry.sequence);
    // A slot without a name yields an empty string, which fails the test below and takes the type
    // route.
    const std::string& name = slot.name.value_or(std::string());
    const std::size_t colon = name.find(':');
    if (name.starts_with('T') && colon != std::string::npos) {
      // For "Tabc:idle" the colon is at 4, so the model is "abc" and the tree "idle".
      const std::string model = name.substr(1, colon - 1);
      const auto package = in.packages.find(model);
      if (package == in.packages.end() || !package->second.anim) continue;
      std::size_t index = 0;
      const formats::AnimTree* tree = tree_named(package->second, name.substr(colon + 1), index);
      if (tree == nullptr) continue;
      const auto pose = client::evaluate_tree_pose(*package->second.anim, index,
                                                   package->second.anim_bytes, row, t, true);
      if (!pose) continue;
      const std::int32_t frame = item_frame(*tree, row, t);
      const std::vector<TexmodTarget> placed = pose_tree_children(world, entity, *pose, row, frame);
      apply_cached(in, cache, model, index, package->second, frame, row, placed, looks);
      continue;
    }
    const auto type = store.monster_types.find(static_cast<std::uint32_t>(entry.type));
    if (type == store.monster_types.end()) continue;
    const std::string& model = type->second.first;
    const auto package = in.packages.find(model);
    if (package == in.packages.end() || !package->second.anim) continue;
    std::size_t index = 0;
    // The tree is picked by a variant name made from the type's second value and the enemy's
    // level, so a level without a matching tree is skipped.
    const formats::AnimTree* tree = tree_named(
        package->second, core::setup::variant_name(type->second.second, entry.level), index);
    if (tree == nullptr) continue;
    // On this route the meshes share one target node, the index of the first entry node, or 0 when
    // the tree has none.
    std::uint64_t target = 0;
    const auto first =
        std::ranges::find(tree->nodes, formats::kEntryNode, &formats::AnimNode::kind);
    if (first != tree->nodes.end()) target = first->index;
    std::vector<TexmodTarget> meshes;
    // Searches at any depth, unlike pose_tree_children, and does not require a TreeNodeIdx on the
    // meshes.
    for (engine::Entity e : mesh_descendants(world, entity)) meshes.push_back({e, target});
    apply_cached(in, cache, model, index, package->second, item_frame(*tree, row, t), row, meshes,
                 looks);
  }
}

}  // namespace zef::play
