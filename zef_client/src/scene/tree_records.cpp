/*
 * Collects what the nodes of a named tree draw and spawns it as child entities of a parent. A
 * record holds mesh parts, the parts of one animation frame, or a particle emitter, each with its
 * position and flags. Records come either from one known package or from a search over packages in
 * a fixed order, which falls back to a plain mesh of the same name. spawn_tree_nodes then replaces
 * the parent's children, sharing material variants through a cache and leaving parsed effects in a
 * pending list.
 */
#include "zef/client/scene/tree_records.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "zef/client/scene/player_rig.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using client::render::GsMaterial;
using client::render::MaterialHandle;

constexpr std::int16_t kFrameNode = 2;
constexpr std::int16_t kParticleNode = 4;
constexpr std::uint16_t kNoMeshOption = 0x1;
// The same bit as kNoMeshOption but in another word: this one sits in the flags taken from the
// node's extra, that one in its aux.
constexpr std::uint32_t kNotDrawnFlag = 0x1;
constexpr std::size_t kParticleBlockMin = 56;
constexpr std::size_t kEmitterOrigin = 20;
constexpr std::string_view kDummy = "DUMMY";
constexpr std::string_view kNull1 = "NULL1";
constexpr std::string_view kPowerups = "POWERUPS";
constexpr std::array<std::string_view, 3> kMeshSuffixes = {"", "L1", "L1ROOT"};

// Reads four bytes, lowest first, so 01 02 00 00 gives 513. There is no bounds check here; callers
// must make sure that at + 4 fits in the span.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

float f32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::bit_cast<float>(le32(bytes, at));
}

// The plain-mesh record of the first of name, name "L1", name "L1ROOT".
std::optional<TreeNodeRecord> plain_mesh(const PackageAssets& assets, std::string_view name) {
  for (std::string_view suffix : kMeshSuffixes) {
    const auto found = assets.meshes.find(std::string(name) + std::string(suffix));
    if (found != assets.meshes.end()) {
      return TreeNodeRecord{std::nullopt, found->second, {}, 0, MeshContent{}};
    }
  }
  return std::nullopt;
}

// Points into the package's own tree list, so the result is valid only while the package stays in
// place. Null means no animation data or no tree of that name.
const formats::AnimTree* tree_named(const client::LoadedPackage& package, std::string_view name) {
  if (!package.anim) return nullptr;
  const auto found = std::ranges::find(package.anim->trees, name, &formats::AnimTree::name);
  return found != package.anim->trees.end() ? &*found : nullptr;
}

engine::Transform at(const std::array<float, 3>& position) {
  return engine::Transform::from_translation({position[0], position[1], position[2]});
}

}  // namespace

// A part of a single-frame set shows whenever its set is the chosen row. Otherwise param shifts
// the timeline: with param 10, the part for frame 2 shows at frame 12.
bool frame_part_shown(const OFrame& part, std::uint64_t row, std::int64_t frame) {
  return part.set == row && (part.single || frame - part.param == part.frame);
}

MaterialHandle variant_material(MaterialHandle base, std::uint32_t flags,
                                client::render::MaterialStore& materials,
                                MaterialVariants& variants) {
  // Bits outside the mask are dropped first, so flags that differ only there share one variant,
  // and flags with none of the masked bits give back the base.
  return material_variant(base, flags & kVariantFlagMask, 0, materials, variants);
}

MaterialHandle material_variant(MaterialHandle base, std::uint32_t options, std::uint16_t param,
                                client::render::MaterialStore& materials,
                                MaterialVariants& variants) {
  // Nothing to change, so the base is used as it is and no cache entry is made.
  if (options == 0 && param == 0) return base;
  const auto key = std::make_tuple(base, options, param);
  if (const auto found = variants.materials.find(key); found != variants.materials.end()) {
    return found->second;
  }
  // A base that isn't in the store stands in for its own variant, and that answer is cached too.
  MaterialHandle made = base;
  if (const GsMaterial* material = materials.get(base)) {
    made = materials.add(
        options != 0 ? client::render::with_node_flags(*material, options)
                     : client::render::with_zmod(*material, static_cast<std::int16_t>(param)));
  }
  variants.materials.emplace(key, made);
  return made;
}

void despawn_children(engine::Commands& commands, engine::Entity parent) {
  // The work is queued, so it sees the children the parent has when the command runs, not when
  // this function is called.
  commands.push([parent](engine::World& world) {
    const auto* children = world.get<engine::Children>(parent);
    if (children == nullptr) return;
    // Works on a copy, because despawning a child can alter the parent's child list during the
    // walk. The contains check skips a child that has already gone.
    const std::vector<engine::Entity> list(children->begin(), children->end());
    for (engine::Entity child : list) {
      if (world.contains(child)) world.despawn(child);
    }
  });
}

// With names A and B and loaded packages A and C, the order is POWERUPS, A, B, C. The fixed name
// and the given names fill the first names.size() + 1 places whether or not they are loaded, and
// find_tree_records relies on that.
std::vector<std::string> package_search_order(const PackageMap& packages,
                                              std::span<const std::string> names) {
  std::vector<std::string> order;
  order.reserve(names.size() + packages.size() + 1);
  order.emplace_back(kPowerups);
  order.insert(order.end(), names.begin(), names.end());
  const std::set<std::string> listed(order.begin(), order.end());
  for (const auto& [name, package] : packages) {
    if (!listed.contains(name)) order.push_back(name);
  }
  return order;
}

// The cut applies to the joined text, so long names that differ only past it share a key. Lookups
// must go through here to match keys of that length.
std::string node_mesh_key(std::string_view prefix, std::string_view node) {
  std::string key = std::string(prefix) + std::string(node);
  if (key.size() > kMeshKeyCut) key.resize(kMeshKeyCut);
  return key;
}

// Adds the records of one node at the position the caller chose, local or summed. A mesh match
// comes first and ends the work, so a particle node that has a mesh gives no emitter. A node that
// matches nothing adds nothing.
void push_node_records(std::span<const std::uint8_t> anim_bytes, const PackageAssets& assets,
                       const formats::AnimTree& tree, const formats::AnimNode& node,
                       std::array<float, 3> position, std::vector<TreeNodeRecord>& out) {
  const auto flags = static_cast<std::uint32_t>(node.extra);
  const auto options = static_cast<std::uint16_t>(node.aux);
  if (node.kind != kFrameNode && (options & kNoMeshOption) == 0 && !assets.meshes.empty()) {
    const auto found = assets.meshes.find(node_mesh_key(tree.caption, node.name));
    if (found != assets.meshes.end()) {
      out.push_back({node.index, found->second, position,
                     node.name == kDummy ? flags | kNotDrawnFlag : flags, MeshContent{}});
      return;
    }
  }
  if (node.kind == kFrameNode && !assets.frame_bases.empty()) {
    for (std::size_t s = 0; s < node.entries.size(); ++s) {
      const formats::AnimNodeEntry& set = node.entries[s];
      // A set without a base is skipped, yet s still counts it, so the stored set number stays the
      // entry's position in the node.
      const auto base = assets.frame_bases.find(frame_base_key(set.name));
      if (base == assets.frame_bases.end()) continue;
      // A frame set's count and param are the entry's two words.
      const std::int16_t count = set.aux[0];
      // A count of 0 or less still gives one frame. With count 3 and base 40, meshes 40, 41 and 42
      // become frames 0, 1 and 2; a count below 2 sets the last field, for a part that doesn't
      // depend on the frame.
      const int frames = std::max<int>(count, 1);
      for (int f = 0; f < frames; ++f) {
        const auto parts = assets.frame_meshes.find(base->second + static_cast<std::uint32_t>(f));
        if (parts == assets.frame_meshes.end()) continue;
        out.push_back({node.index, parts->second, position, flags,
                       FrameContent{static_cast<std::uint16_t>(s), set.aux[1],
                                    static_cast<std::uint16_t>(f), count < 2}});
      }
    }
    return;
  }
  if (node.kind == kParticleNode && node.raw.size() >= kParticleBlockMin) {
    // The tree's table position is the tree block plus its first word; the
    // node's info word is its record's displacement from there.
    const std::uint64_t h = tree.offset;
    // The tree's first word must lie inside the data before le32 reads it.
    if (h + 4 > anim_bytes.size()) return;
    // Signed arithmetic lets a negative sum be caught below. An offset of 100, a first word of 40
    // and an info_offset of 8 put the record at 148.
    const std::int64_t p = static_cast<std::int64_t>(h) + le32(anim_bytes, h) + node.info_offset;
    if (p < 0 || static_cast<std::uint64_t>(p) + kEmitterRecordSize > anim_bytes.size()) return;
    EmitterContent emitter;
    std::memcpy(emitter.record.data(), anim_bytes.data() + p, kEmitterRecordSize);
    const std::span<const std::uint8_t> block(node.raw);
    // Reads the floats at bytes 20, 24 and 28 of the node's block, which the minimum of 56 bytes
    // covers.
    for (std::size_t a = 0; a < 3; ++a) emitter.origin[a] = f32_at(block, kEmitterOrigin + 4 * a);
    out.push_back({node.index, {}, position, 0, std::move(emitter)});
  }
}

// Positions are the nodes' own translations, not summed over parents as in find_tree_records. The
// result is empty if the package is absent from either map or has no such tree.
std::vector<TreeNodeRecord> tree_node_records(const PackageMap& packages,
                                              const PackageAssetMap& assets,
                                              std::string_view package, std::string_view tree) {
  std::vector<TreeNodeRecord> out;
  const auto loaded = packages.find(std::string(package));
  const auto built = assets.packages.find(std::string(package));
  if (loaded == packages.end() || built == assets.packages.end()) return out;
  const formats::AnimTree* found = tree_named(loaded->second, tree);
  if (found == nullptr) return out;
  for (const formats::AnimNode& node : found->nodes) {
    push_node_records(loaded->second.anim_bytes, built->second, *found, node, node.translation,
                      out);
  }
  return out;
}

// For each package in search order, tries the tree and then, for the leading ones, a plain mesh;
// the first that yields a record wins. An empty out means nothing was found.
void find_tree_records(std::vector<TreeNodeRecord>& out, const PackageMap& packages,
                       const PackageAssetMap& assets, std::span<const std::string> preferred,
                       std::string_view name, bool hide_null1) {
  out.clear();
  const std::vector<std::string> order = package_search_order(packages, preferred);
  for (std::size_t m = 0; m < order.size(); ++m) {
    const auto built = assets.packages.find(order[m]);
    if (built == assets.packages.end()) continue;
    const auto loaded = packages.find(order[m]);
    const formats::AnimTree* tree =
        loaded != packages.end() ? tree_named(loaded->second, name) : nullptr;
    if (tree != nullptr) {
      std::vector<TreeNodeRecord> records;
      std::vector<std::array<float, 3>> sums;
      sums.reserve(tree->nodes.size());
      for (const formats::AnimNode& node : tree->nodes) {
        std::array<float, 3> position = node.translation;
        // Adds up translations only; rotation plays no part. A parent at (1, 0, 0) and a child at
        // (0, 2, 0) give (1, 2, 0). A parent that stands later in the list has no sum yet, so the
        // node keeps its own translation.
        if (node.parent >= 0 && static_cast<std::size_t>(node.parent) < sums.size()) {
          for (std::size_t a = 0; a < 3; ++a) {
            position[a] = node.translation[a] + sums[static_cast<std::size_t>(node.parent)][a];
          }
        }
        sums.push_back(position);
        // Marks where this node's records begin, since one node can add several and the hiding
        // must reach just those.
        const std::size_t before = records.size();
        push_node_records(loaded->second.anim_bytes, built->second, *tree, node, position, records);
        if (hide_null1 && node.name == kNull1) {
          for (std::size_t r = before; r < records.size(); ++r) records[r].flags |= kNotDrawnFlag;
        }
      }
      // A tree that yields no records doesn't end the search; the plain mesh and later packages
      // still get their turn.
      if (!records.empty()) {
        out = std::move(records);
        return;
      }
    }
    // Places 0 to preferred.size() hold POWERUPS and the preferred names. Packages after them are
    // searched for trees only, so an unrelated package can't supply a plain mesh.
    if (m <= preferred.size()) {
      if (auto record = plain_mesh(built->second, name)) {
        out.push_back(std::move(*record));
        return;
      }
    }
  }
  // The level's own meshes are the last resort.
  if (const auto level = assets.packages.find(kLevelAssets); level != assets.packages.end()) {
    if (auto record = plain_mesh(level->second, name)) out.push_back(std::move(*record));
  }
}

void spawn_tree_nodes(engine::Commands& commands, engine::Entity parent,
                      std::vector<TreeNodeRecord> records, client::render::MaterialStore& materials,
                      MaterialVariants& variants, PendingEmitters& pending) {
  // Queued ahead of the spawns below, so that it clears the old children and not the new ones.
  despawn_children(commands, parent);
  for (TreeNodeRecord& record : records) {
    // Emitters are handled before the flag test, so kNotSpawnedMask doesn't hold them back.
    if (const auto* emitter = std::get_if<EmitterContent>(&record.content)) {
      engine::EntityCommands e =
          commands.spawn(at(record.position), engine::Visibility::kInherited);
      if (record.node_index) e.insert(TreeNodeIdx{*record.node_index});
      e.set_parent(parent);
      auto effect = core::psys::parse_effect(
          0, emitter->record, {},
          core::Vec3{emitter->origin[0], emitter->origin[1], emitter->origin[2]}, true);
      // The entity stays even if the record doesn't parse; it then has no pending effect.
      if (effect) pending.emitters.emplace_back(e.id(), std::move(*effect));
      continue;
    }
    if ((record.flags & kNotSpawnedMask) != 0) continue;
    const auto* frame = std::get_if<FrameContent>(&record.content);
    // Each part becomes an entity of its own, because it has its own mesh and material; all parts
    // of a record share its position and node index.
    for (const MeshPart& part : record.parts) {
      const MaterialHandle material =
          variant_material(part.material, record.flags, materials, variants);
      engine::EntityCommands e = commands.spawn(
          engine::Mesh3d{part.mesh}, engine::MeshMaterial3d<GsMaterial>{material},
          at(record.position),
          frame != nullptr ? engine::Visibility::kHidden : engine::Visibility::kInherited,
          engine::VisibilityClass::of<engine::Mesh3d>());
      // Plain-mesh records carry no node index, so their entities go without this component.
      if (record.node_index) e.insert(TreeNodeIdx{*record.node_index});
      if (frame != nullptr) e.insert(OFrame(*frame));
      if ((record.flags & kCameraFaceMask) != 0) {
        e.insert(CameraFaceLocal{record.flags & kCameraFaceMask});
      }
      e.set_parent(parent);
    }
  }
}

}  // namespace zef::play
