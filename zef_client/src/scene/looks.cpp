/*
 * Decides which drawn entities get an overlay, a replacement texture or extra strength from the
 * current game state, and records it in the LookOverrides resource. Enemies, items, players and
 * critters are first gathered into jobs, which are then applied in order, each spreading one look
 * over whole entity subtrees. Numeric look codes become images through the loaded package assets.
 * Entries are added to and not cleared here, so strength left from an earlier call adds to the new
 * one.
 */
#include "zef/client/scene/looks.hpp"

#include <algorithm>
#include <utility>

#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

// Looks with flags at or above this value are ignored, so the modes in use are -2 and below.
constexpr std::int16_t kInactive = -1;
constexpr std::int16_t kChromeMode = -3;
constexpr std::int16_t kReplaceMode = -4;
constexpr std::uint64_t kHitNodeType = 1;
constexpr const char* kWhite = "AAAWHITE";
constexpr const char* kPowerups = "POWERUPS";
constexpr const char* kWeapons = "WEAPONS";
constexpr core::SkinDrawEntry kHitFlash{1, 0, 255, kReplaceMode};

enum class Lookup : std::uint8_t { None, ByName, Group, LevelGroup };
struct KindTexture {
  Lookup lookup = Lookup::None;
  const char* package = nullptr;
  const char* name = nullptr;
};

// The cases must match the codes look_kind lets through; a code accepted there but absent here
// would end up with no texture.
KindTexture kind_texture(std::uint32_t kind) {
  switch (kind) {
    case 1:
      return {Lookup::ByName, kPowerups, kWhite};
    case 2:
      return {Lookup::ByName, kWeapons, "CHROMESILVER"};
    case 3:
      return {Lookup::ByName, kWeapons, "CHROMEGOLD"};
    case 4:
    case 13:
      return {Lookup::Group, kWeapons, "DEATHLIGHT"};
    case 10:
      return {Lookup::Group, kWeapons, "DEATHBLOOD"};
    case 11:
      return {Lookup::Group, kWeapons, "DEATHFIRE"};
    case 12:
      return {Lookup::Group, kWeapons, "DEATHELEC"};
    case 14:
      return {Lookup::Group, kWeapons, "DEATHACID"};
    case 20:
      return {Lookup::LevelGroup, nullptr, "DEATHALT"};
    case 21:
      return {Lookup::LevelGroup, nullptr, "DEATHGOLEM"};
    default:
      return {};
  }
}

const PackageAssets* package_of(const PackageAssetMap& assets, std::string_view name) {
  const auto found = assets.packages.find(std::string(name));
  return found == assets.packages.end() ? nullptr : &found->second;
}

std::optional<engine::ImageHandle> image_by_name(const PackageAssets* package,
                                                 const std::string& name) {
  if (package == nullptr) return std::nullopt;
  const auto found = package->images_by_name.find(name);
  if (found == package->images_by_name.end()) return std::nullopt;
  return found->second;
}

// `visit` on the entities of `stack` and all their descendants.
template <typename Visit>
void visit_from(engine::World& world, std::vector<engine::Entity> stack, Visit&& visit) {
  while (!stack.empty()) {
    const engine::Entity e = stack.back();
    stack.pop_back();
    visit(e);
    if (const engine::Children* children = world.get<engine::Children>(e)) {
      stack.insert(stack.end(), children->begin(), children->end());
    }
  }
}

std::vector<engine::Entity> children_of(engine::World& world, engine::Entity e) {
  const engine::Children* children = world.get<engine::Children>(e);
  if (children == nullptr) return {};
  return {children->begin(), children->end()};
}

// The powerup package is tried before the level's own, and without a white image in either nothing
// changes. The slot entity itself gets no entry, only what hangs below it, and strength is left
// alone.
void flash_item(engine::World& world, const LookSources& sources, engine::Entity slot,
                LookOverrides& looks) {
  std::optional<engine::ImageHandle> white =
      image_by_name(package_of(sources.assets, kPowerups), kWhite);
  if (!white) white = image_by_name(package_of(sources.assets, kLevelAssets), kWhite);
  if (!white) return;
  visit_from(world, children_of(world, slot), [&](engine::Entity e) {
    LookOverride& look = looks.entries[e];
    look.overlay_texture = *white;
    look.item_flash = true;
  });
}

bool live(const std::vector<std::optional<core::CritterInstance>>& table, std::size_t slot) {
  return slot < table.size() && table[slot].has_value();
}

// The look of one critter part: a white flash when a hit node of the owner
// is the part's node or above it, else the owner's own look.
std::optional<core::SkinDrawEntry> part_look(const core::Game& game, std::size_t root,
                                             std::span<const std::size_t> children,
                                             std::uint64_t node) {
  const auto& table = game.critters.table;
  const std::span<const std::int32_t> parents = table[root]->parent_nodes;
  const auto part_node = static_cast<std::int64_t>(node);
  std::size_t owner = root;
  for (const std::size_t child : children) {
    const std::uint64_t attach = table[child]->attach_node;
    // The first child attached at the part's node or above it owns the part. With parents {-1, 0,
    // 1} and a child attached at 1, nodes 1 and 2 are the child's and node 0 stays with the root.
    // An attach node of 0 never claims a part.
    if (attach != 0 && node_reaches(parents, part_node, attach)) {
      owner = child;
      break;
    }
  }
  const auto& skins = game.critters.skins;
  if (skins.empty()) return std::nullopt;
  const auto entry = skins.find(owner);
  if (entry == skins.end() || !live(table, owner)) return std::nullopt;
  const auto& nodes = table[owner]->node_list;
  const auto& hits = entry->second.node_flags;
  // The two lists pair up by index and may differ in length, so the shorter one sets the limit.
  for (std::size_t i = 0; i < hits.size() && i < nodes.size(); ++i) {
    if (hits[i] == 1 && nodes[i].has_node == kHitNodeType && part_node >= 0 &&
        node_reaches(parents, part_node, nodes[i].node)) {
      return kHitFlash;
    }
  }
  return entry->second.state;
}

}  // namespace

// Any code outside the known set becomes 0, which kind_texture answers with no lookup.
std::uint32_t look_kind(std::int32_t code) {
  if ((code >= 1 && code <= 4) || (code >= 10 && code <= 14) || code == 20 || code == 21) {
    return static_cast<std::uint32_t>(code);
  }
  return 0;
}

std::optional<engine::ImageHandle> package_texture_frame(std::string_view group, std::int32_t frame,
                                                         const PackageAssets& package) {
  const auto first = package.texture_groups.find(std::string(group));
  if (first == package.texture_groups.end()) return std::nullopt;
  // Added in 64 bits because image numbers are 16-bit keys: a group starting at 65534 with frame 3
  // gives 65537, which is rejected here but would wrap to image 1 if cast directly. Negative
  // frames count as frame 0.
  const std::uint64_t index = std::uint64_t{first->second} + std::uint64_t(std::max(frame, 0));
  if (index > 0xFFFF) return std::nullopt;
  const auto image = package.images_by_number.find(static_cast<std::uint16_t>(index));
  if (image == package.images_by_number.end()) return std::nullopt;
  return image->second;
}

std::optional<engine::ImageHandle> look_texture(const LookSources& sources, std::int32_t code,
                                                std::int32_t frame) {
  const KindTexture texture = kind_texture(look_kind(code));
  switch (texture.lookup) {
    case Lookup::None:
      return std::nullopt;
    case Lookup::ByName:
      return image_by_name(package_of(sources.assets, texture.package), texture.name);
    case Lookup::Group: {
      const PackageAssets* package = package_of(sources.assets, texture.package);
      if (package == nullptr) return std::nullopt;
      return package_texture_frame(texture.name, frame, *package);
    }
    case Lookup::LevelGroup:
      // The order of level_packages matters: the first package that has this frame wins, and one
      // that has the group but not the frame is passed over.
      for (const std::string& name : sources.level_packages) {
        const PackageAssets* package = package_of(sources.assets, name);
        if (package == nullptr) continue;
        if (auto image = package_texture_frame(texture.name, frame, *package)) return image;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// Strength adds up when several looks reach an entity, whereas a later texture overwrites an
// earlier one in the same field. A value of 51 adds 0.2.
void apply_skin_look(engine::World& world, const LookSources& sources,
                     std::vector<engine::Entity> start, const core::SkinDrawEntry& look,
                     LookOverrides& looks) {
  if (look.flags >= kInactive) return;
  const std::optional<engine::ImageHandle> texture = look_texture(sources, look.kind, look.time);
  // A missing texture alone does not stop the look, because a non-zero value still adds strength.
  if (!texture && look.value == 0) return;
  const float strength = static_cast<float>(look.value) / 255.0f;
  visit_from(world, std::move(start), [&](engine::Entity e) {
    LookOverride& entry = looks.entries[e];
    if (texture) {
      if (look.flags == kReplaceMode) {
        entry.replacement_texture = *texture;
      } else {
        entry.overlay_texture = *texture;
        entry.chrome = look.flags == kChromeMode;
      }
    }
    entry.strength += strength;
  });
}

// A node counts as reaching itself. With parents {-1, 0, 1}, node 2 reaches 0 by way of 1, while
// node 0 never reaches 2. The step limit ends the walk if the parent list loops, and a negative
// parent marks the top.
bool node_reaches(std::span<const std::int32_t> parents, std::int64_t node, std::uint64_t target) {
  for (std::size_t step = 0; step < kNodeWalkLimit && node >= 0; ++step) {
    if (static_cast<std::uint64_t>(node) == target) return true;
    if (static_cast<std::uint64_t>(node) >= parents.size()) return false;
    node = parents[static_cast<std::size_t>(node)];
  }
  return false;
}

void file_looks(engine::World& world, const core::Game& game, const LookSources& sources) {
  if (world.get_resource<LookOverrides>() == nullptr) return;
  struct Job {
    std::vector<engine::Entity> start;
    std::optional<core::SkinDrawEntry> look;  // none: the item flash
  };
  // Jobs copy the entity lists, so the queries are finished before the world is handed on for the
  // overrides to be written.
  std::vector<Job> jobs;
  for (auto [e, slot, children] :
       world.query<engine::Entity, const Slot&, const engine::Children&>()) {
    if (slot.kind == SlotKind::Enemy && slot.index < game.enemies.skins.size()) {
      jobs.push_back({{children.begin(), children.end()}, game.enemies.skins[slot.index]});
    } else if (slot.kind == SlotKind::Item && !game.items.blink_set.empty() &&
               game.items.blink_set.contains(slot.index)) {
      // The job holds the slot itself rather than its children, since flash_item goes down from
      // the slot and reads just the front entity.
      jobs.push_back({{e}, std::nullopt});
    }
  }
  const auto& players = game.player_state.skin.players;
  for (auto [root, children] : world.query<const CharacterRoot&, const engine::Children&>()) {
    if (root.player < players.size()) {
      jobs.push_back({{children.begin(), children.end()}, players[root.player]});
    }
  }
  const auto& table = game.critters.table;
  for (auto [critter, parts] : world.query<const CritterSlot&, const engine::Children&>()) {
    const std::size_t root = critter.index;
    // Critters with a parent are left out because their parts are handled through the parent's
    // slot, where part_look finds the owner.
    if (!live(table, root) || table[root]->parent.has_value()) continue;
    std::vector<std::size_t> children;
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i] && table[i]->parent == root) children.push_back(i);
    }
    // A look is chosen per part, as neighbouring parts may have different owners or only some may
    // be hit. It starts from the part's children, so the part entity gets no entry of its own.
    for (const engine::Entity part : parts) {
      const TreeNodeIdx* node = world.get<TreeNodeIdx>(part);
      const engine::Children* meshes = world.get<engine::Children>(part);
      if (node == nullptr || meshes == nullptr) continue;
      if (auto look = part_look(game, root, children, node->index)) {
        jobs.push_back({{meshes->begin(), meshes->end()}, *look});
      }
    }
  }
  LookOverrides& looks = *world.get_resource_mut<LookOverrides>();
  for (Job& job : jobs) {
    if (job.look) {
      apply_skin_look(world, sources, std::move(job.start), *job.look, looks);
    } else {
      flash_item(world, sources, job.start.front(), looks);
    }
  }
}

}  // namespace zef::play
