/*
 * Keeps figure entities in step with three sources in the game state: wizard_sources gathers
 * presence, matrix, animation row, time and fade, and place_wizard_figures spawns, hides, moves
 * and poses the matching entity trees. The kind number indexes the sources, the tree names and the
 * options alike, so their order must agree. A figure stays in the world once built and is hidden
 * while its source is absent. Spawning goes through a command queue applied at the end, so a new
 * figure is first posed on a later call.
 */
#include "zef/client/present/wizard_figures.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "zef/client/present/fades.hpp"
#include "zef/client/present/figure_parts.hpp"
#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/client/scene/tree_systems.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kFadingKind = 2;

// The first of the level's packages whose ANIM file has the tree.
struct WizardModel {
  // Both references point into the package map of WizardInputs, so a model must not outlive that
  // map or the removal of its entry.
  const std::string& package;
  const client::LoadedPackage& loaded;
  std::size_t tree = 0;
};

std::optional<WizardModel> find_model(const WizardInputs& in, std::string_view tree_name) {
  for (const std::string& name : in.level_packages) {
    const auto found = in.packages.find(name);
    // A package without a loaded ANIM file is passed over; the order of level_packages decides
    // which copy of a tree is used.
    if (found == in.packages.end() || !found->second.anim) continue;
    const auto& trees = found->second.anim->trees;
    const auto tree = std::ranges::find(trees, tree_name, &formats::AnimTree::name);
    if (tree != trees.end()) {
      return WizardModel{found->first, found->second,
                         static_cast<std::size_t>(tree - trees.begin())};
    }
  }
  return std::nullopt;
}

engine::Transform source_transform(const core::Mat4& m) {
  // Elements 3, 7, 11 and 15 are left out: the three rows carry the axes, and 12 to 14 the
  // position.
  return matrix_to_transform({{{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}}},
                             {m[12], m[13], m[14]});
}

void pose_figure(engine::World& world, engine::Entity root, const WizardModel& model,
                 const WizardSource& source, std::size_t kind) {
  const float time = std::max(source.time, 0.0f);
  const auto pose = client::evaluate_tree_pose(*model.loaded.anim, model.tree,
                                               model.loaded.anim_bytes, source.row, time, true);
  // Without a pose the parts keep their last transforms and visibility.
  if (!pose) return;
  const formats::AnimTree& tree = model.loaded.anim->trees[model.tree];
  const std::int32_t frame = item_frame(tree, source.row, time);
  const engine::Children* children = world.get<engine::Children>(root);
  if (children == nullptr) return;
  // Copied, because the loop changes components of the world while it goes through the children.
  const std::vector<engine::Entity> parts(children->begin(), children->end());
  const float fade = fade_factor(source.fade);
  // For the other kinds looks stays null, which skips the mesh loop below and leaves their fade
  // value unused.
  LookOverrides* looks = kind == kFadingKind ? world.get_resource_mut<LookOverrides>() : nullptr;
  for (const engine::Entity part : parts) {
    const TreeNodeIdx* node = world.get<TreeNodeIdx>(part);
    if (node == nullptr) continue;
    if (node->index < pose->size()) {
      if (engine::Transform* t = world.get_mut<engine::Transform>(part)) {
        *t = engine::Transform::from_matrix((*pose)[node->index]);
      }
    }
    if (const OFrame* o = world.get<OFrame>(part)) {
      engine::update_visibility(world, part,
                                frame_part_shown(*o, source.row, frame)
                                    ? engine::Visibility::kInherited
                                    : engine::Visibility::kHidden);
    }
    if (looks == nullptr) continue;
    if (const engine::Children* meshes = world.get<engine::Children>(part)) {
      for (const engine::Entity mesh : *meshes) {
        LookOverride& look = looks->entries[mesh];
        // Multiplied into a fade already filed for the mesh, so 0.5 there and 0.5 here give 0.25.
        look.fade = look.fade.value_or(1.0f) * fade;
      }
    }
  }
}

}  // namespace

std::array<WizardSource, kWizardKinds> wizard_sources(const core::Game& game) {
  std::array<WizardSource, kWizardKinds> sources{};
  const core::HubIdleChannel& idle = game.tower.idle_channel;
  sources[0] = {idle.sequences.has_value(), idle.placement,
                static_cast<std::uint16_t>(idle.channel.sequence), idle.channel.frame, 0};
  const core::HubMessageChannel& message = game.tower.message_channel;
  // A running value other than exactly 1 counts as absent.
  sources[1] = {message.running == 1, message.placement,
                static_cast<std::uint16_t>(message.channel.sequence), message.channel.frame, 0};
  const core::GoodWizard& boss = game.player_state.good_wizard;
  // Only bit 0 of present counts, so 3 shows the figure and 2 does not.
  sources[kFadingKind] = {(boss.present & 1) != 0, boss.matrix,
                          static_cast<std::uint16_t>(boss.anim.sequence), boss.anim.frame,
                          boss.fade};
  return sources;
}

void place_wizard_figures(engine::World& world, const WizardInputs& in) {
  std::optional<engine::Entity> anchor;
  for (auto [e] : world.query<engine::Entity, engine::With<MirrorRoot>>()) {
    anchor = e;
    break;
  }
  std::array<std::vector<engine::Entity>, kWizardKinds> roots;
  for (auto [e, root] : world.query<engine::Entity, const DuruziRoot&>()) {
    // A root whose kind is out of range is ignored, which keeps the array index within bounds.
    if (root.kind < kWizardKinds) roots[root.kind].push_back(e);
  }
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  for (std::size_t kind = 0; kind < kWizardKinds; ++kind) {
    const std::optional<WizardModel> model = find_model(in, kWizardTrees[kind]);
    // Without a model the kind is skipped whole, so its existing roots keep their place, pose and
    // visibility.
    if (!model) continue;
    const WizardSource& source = in.sources[kind];
    if (!source.present) {
      for (const engine::Entity root : roots[kind]) {
        // Hidden rather than removed, so the same roots are found and reused when the source
        // returns.
        engine::set_visibility(world, root, engine::Visibility::kHidden);
      }
      continue;
    }
    const engine::Transform place = source_transform(source.matrix);
    if (!roots[kind].empty()) {
      for (const engine::Entity root : roots[kind]) {
        if (engine::Transform* t = world.get_mut<engine::Transform>(root)) *t = place;
        const engine::Visibility* shown = world.get<engine::Visibility>(root);
        // Only a hidden root is switched back; another visibility value is left as it stands.
        if (shown != nullptr && *shown == engine::Visibility::kHidden) {
          *world.get_mut<engine::Visibility>(root) = engine::Visibility::kInherited;
        }
        pose_figure(world, root, *model, source, kind);
      }
      continue;
    }
    const auto assets = in.assets.packages.find(model->package);
    // Without a MirrorRoot or the package's assets nothing is spawned, and since the kind still
    // has no root, the next call tries again.
    if (!anchor || assets == in.assets.packages.end()) continue;
    const engine::Entity root = commands
                                    .spawn(DuruziRoot{static_cast<std::uint8_t>(kind)}, place,
                                           engine::Visibility::kInherited, LevelEntity{})
                                    .set_parent(*anchor)
                                    .id();
    const std::uint32_t options = kWizardOptions[kind];
    const formats::AnimTree& tree = model->loaded.anim->trees[model->tree];
    for (const FigurePart& part : figure_parts(tree, assets->second, nullptr)) {
      // The callback gives back variant_material's result for the material it is handed, with the
      // options of this kind.
      spawn_figure_part(commands, root, part, [&](client::render::MaterialHandle m) {
        return variant_material(m, options, in.materials, in.variants);
      });
    }
  }
  // Applied after the loops, so entities are not created while the roots and their components are
  // being worked on.
  queue.apply(world);
}

}  // namespace zef::play
