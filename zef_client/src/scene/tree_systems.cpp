/*
 * Poses the node trees of visible items and swaps the players' character models while the select
 * screen is open. The item pass gathers matching slots, resolves each model's tree through a cache
 * tied to the set of loaded package names, and drives child transforms, part visibility,
 * attachment matrices and texture changes from one evaluated pose. The rig pass compares each
 * player's record with the installed model, installs a differing one with its animation data, then
 * replaces the old entities. A failed install is remembered per player and appearance so that it
 * isn't tried again on the next call.
 */
#include "zef/client/scene/tree_systems.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_characters.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/client/session/level_characters.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr std::string_view kNull1 = "NULL1";
constexpr std::size_t kReversedByte = 40;  // of a sequence entry; bit 0
constexpr std::size_t kPlayers = 4;

// Cuts at the first '#', so "BARREL#3" gives "BARREL". Without a '#', find returns npos and substr
// keeps the whole name.
std::string model_name(const std::string& slot_name) {
  return slot_name.substr(0, slot_name.find('#'));
}

// The first package in search order that holds the model wins, so a name present in two packages
// resolves to the earlier one. The result is a package name and an index, not a pointer, so
// callers can cache it and look the package up again.
std::optional<std::pair<std::string, std::size_t>> find_item_tree(const ItemPoseInputs& in,
                                                                  const std::string& model) {
  for (const std::string& name : package_search_order(in.packages, in.level_packages)) {
    const auto package = in.packages.find(name);
    if (package == in.packages.end() || !package->second.anim) continue;
    const auto& trees = package->second.anim->trees;
    const auto tree = std::ranges::find(trees, model, &formats::AnimTree::name);
    if (tree != trees.end()) {
      return std::pair{name, static_cast<std::size_t>(tree - trees.begin())};
    }
  }
  return std::nullopt;
}

std::set<std::string> names_of(const PackageMap& packages) {
  std::set<std::string> names;
  for (const auto& [name, package] : packages) names.insert(name);
  return names;
}

// What the gathering loop keeps of a slot. The index addresses both the animation entries and the
// attachment matrices.
struct PosedSlot {
  engine::Entity slot;
  std::size_t index = 0;
  std::string model;
};

}  // namespace

// Rounds by adding a half and truncating: 2.6 becomes 3.1 and then 3. Converting a NaN or
// out-of-range float to an integer is undefined in C++, so those cases are handled before the
// cast.
std::int32_t item_frame(const formats::AnimTree& tree, std::uint32_t sequence, float t) {
  const float rounded = t + 0.5F;
  std::int32_t f = 0;
  if (std::isnan(rounded)) {
    f = 0;
  } else if (rounded >= 2147483648.0F) {
    f = std::numeric_limits<std::int32_t>::max();
  } else if (rounded <= -2147483648.0F) {
    f = std::numeric_limits<std::int32_t>::min();
  } else {
    f = static_cast<std::int32_t>(rounded);
  }
  // A sequence number past the table leaves the frame as rounded, without the reversal.
  if (sequence < tree.sequences.size()) {
    const formats::AnimSequence& entry = tree.sequences[sequence];
    // Reversed sequences count from the end: with 10 frames, frame 0 becomes 9 and frame 3 becomes
    // 6.
    if ((entry.raw[kReversedByte] & 1U) != 0) f = entry.frame_count - f - 1;
  }
  return f;
}

void pose_item_trees(engine::World& world, const ItemPoseInputs& in, ItemTreeCache& cache,
                     ItemAttachments& attachments) {
  // Rebuilt on each call, so an item that is no longer posed leaves no old matrix behind.
  attachments.matrices.clear();
  // The cache also stores models that were not found, so a change in the loaded packages must
  // clear it or a newly available tree would never be seen.
  if (std::set<std::string> now = names_of(in.packages); now != cache.packages) {
    cache.packages = std::move(now);
    cache.trees.clear();
    cache.texmods.clear();
  }
  // Slots are gathered first so that the query has ended before components are written.
  std::vector<PosedSlot> slots;
  for (auto [e, slot, visibility] :
       world.query<engine::Entity, const Slot&, const engine::Visibility&,
                   engine::With<engine::Children>>()) {
    // Hidden items are skipped entirely: their parts keep the last pose and they get no attachment
    // matrix.
    if (slot.kind != SlotKind::Item || visibility == engine::Visibility::kHidden) continue;
    if (slot.index >= in.anims.size() || !in.anims[slot.index] || !slot.name) continue;
    slots.push_back({e, static_cast<std::size_t>(slot.index), model_name(*slot.name)});
  }
  for (const PosedSlot& s : slots) {
    // An empty optional here is a remembered miss, which spares a full package search on each
    // call.
    auto cached = cache.trees.find(s.model);
    if (cached == cache.trees.end()) {
      cached = cache.trees.emplace(s.model, find_item_tree(in, s.model)).first;
    }
    if (!cached->second) continue;
    const auto& [package_name, tree_index] = *cached->second;
    const auto package = in.packages.find(package_name);
    if (package == in.packages.end() || !package->second.anim) continue;
    const formats::AnimFile& anim = *package->second.anim;

    const core::ItemAnimEntry& entry = *in.anims[s.index];
    // Negative frames become 0, and so does NaN, because the comparison is false for it.
    const float t = entry.channel.frame > 0.0F ? entry.channel.frame : 0.0F;
    const std::uint16_t sequence = entry.current;
    const auto pose =
        client::evaluate_tree_pose(anim, tree_index, package->second.anim_bytes, sequence, t, true);
    if (!pose) continue;
    const formats::AnimTree& tree = anim.trees[tree_index];
    // Pose matrices are indexed like the tree's nodes, so the node's position picks its matrix. A
    // tree without this node just adds no attachment.
    const auto null1 = std::ranges::find(tree.nodes, kNull1, &formats::AnimNode::name);
    if (null1 != tree.nodes.end()) {
      const auto j = static_cast<std::size_t>(null1 - tree.nodes.begin());
      if (j < pose->size()) attachments.matrices[s.index] = (*pose)[j];
    }
    const std::int32_t f = item_frame(tree, sequence, t);

    std::vector<TexmodTarget> posed;
    // The child list is copied so that the loop doesn't walk component storage while it writes to
    // the world.
    const std::vector<engine::Entity> children(world.get<engine::Children>(s.slot)->begin(),
                                               world.get<engine::Children>(s.slot)->end());
    for (engine::Entity child : children) {
      const TreeNodeIdx* idx = world.get<TreeNodeIdx>(child);
      // Children without a node index or transform are not part of the pose and stay untouched.
      if (idx == nullptr || !world.has<engine::Transform>(child)) continue;
      if (idx->index < pose->size()) {
        *world.get_mut<engine::Transform>(child) =
            engine::Transform::from_matrix((*pose)[idx->index]);
        posed.push_back({child, idx->index});
      }
      const OFrame* frame = world.get<OFrame>(child);
      const engine::Visibility* shown = world.get<engine::Visibility>(child);
      // Parts lacking either component keep their visibility, though their transform has already
      // been updated.
      if (frame == nullptr || shown == nullptr) continue;
      const engine::Visibility wanted = frame_part_shown(*frame, sequence, f)
                                            ? engine::Visibility::kInherited
                                            : engine::Visibility::kHidden;
      if (*shown != wanted) *world.get_mut<engine::Visibility>(child) = wanted;
    }

    // Collected once per model and kept, even when the list is empty, until the package set
    // changes.
    auto texmods = cache.texmods.find(s.model);
    if (texmods == cache.texmods.end()) {
      texmods =
          cache.texmods.emplace(s.model, collect_texmods(package->second.anim_bytes, tree)).first;
    }
    const auto assets = in.assets.packages.find(package_name);
    if (!texmods->second.empty() && assets != in.assets.packages.end()) {
      apply_texmods(texmods->second, texmod_textures(assets->second), f, sequence, posed, in.looks);
    }
  }
}

void rebuild_select_rigs(engine::World& world, core::Game& game, bool select_open,
                         std::string& message, RigRebuildInputs in, SelectRigFailures& failures) {
  if (!select_open) return;
  for (std::size_t p = 0; p < kPlayers; ++p) {
    const core::PlayerRecord& record = game.players[p];
    // Player 0 is handled whatever its play state; the others only when theirs is not zero.
    if (p != 0 && record.i32_at(core::player_field::kPlayState) == 0) continue;
    const PlayerAppearance look = player_appearance(record);
    const Appearance a{look.colour, look.klass, look.tier, look.variant};
    const auto& current = in.characters.slots[p];
    if (current && current->appearance == a) continue;
    // Without this check a model that can't be installed would be attempted again on each call. A
    // different appearance for the same player is still tried.
    if (std::ranges::find(failures.failed, std::pair{p, a}) != failures.failed.end()) continue;

    // On success the player's character slot must be filled, since it is dereferenced right after
    // the error check.
    const auto installed =
        install_character_model(in.level, in.characters, in.store, in.assets, in.stores, p, a);
    if (!installed) {
      message = fmt::format("player {} model: {}", p, installed.error());
      failures.failed.emplace_back(p, a);
      continue;
    }
    // The clips' sequence words, sequence table and rig; the class data only
    // when the class has data.
    const CharacterModel& model = *in.characters.slots[p];
    auto data = load_class_data(in.level, a.class_number);
    PlayerData attached;
    if (data) {
      Appearances appearances;
      for (std::size_t q = 0; q < kPlayers; ++q) {
        if (const auto& slot = in.characters.slots[q]) {
          appearances[q] = CharacterAppearance{slot->model_package, slot->effects_package};
        }
      }
      attached = attach_character_trees(std::move(*data), appearances, in.store, p);
    }
    const PlayerClassRecord class_record = player_class_record(in.level, attached, model);
    install_player_animation(game, p, class_record);
    // Moving out of *data leaves the optional engaged, so this still tells whether the class had
    // data. If it had none, the previous class data stays.
    if (data) game.class_data[p] = class_record.data;

    // The player's roots, trails and shadows are gathered before any despawn, so no query runs
    // over entities that are being removed.
    std::vector<engine::Entity> owned;
    for (auto [e, root] : world.query<engine::Entity, const CharacterRoot&>()) {
      if (root.player == p) owned.push_back(e);
    }
    for (auto [e, trail] : world.query<engine::Entity, const WeaponTrail&>()) {
      if (trail.player == p) owned.push_back(e);
    }
    for (auto [e, shadow] : world.query<engine::Entity, const PlayerShadow&>()) {
      if (shadow.player == p) owned.push_back(e);
    }
    for (engine::Entity e : owned) {
      // An entry may already be gone by its turn, for example if removing an earlier one took it
      // along.
      if (world.contains(e)) world.despawn(e);
    }
    std::vector<engine::Entity> mirrors;
    for (auto [e] : world.query<engine::Entity, engine::With<MirrorRoot>>()) mirrors.push_back(e);
    if (!mirrors.empty()) {
      // The rig is built through queued commands, which take effect only when the queue is applied
      // to the world.
      engine::CommandQueue queue;
      engine::Commands commands(queue, world.entities());
      build_player_rig(commands, mirrors.front(), p, model, in.level.executable, in.stores);
      queue.apply(world);
    }
  }
}

}  // namespace zef::play
