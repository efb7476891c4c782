/*
 * Spawns the entities that make up a player's character and the things attached to it. The
 * package's materials and meshes are built first; rig nodes are then matched by name to the clip
 * tree, and a match can yield drawn parts, a hand slot, a powerup holder and the held weapon,
 * parented to one character root. The weapon trail and the ground shadow hang from the outer
 * parent instead. Several holders start hidden and with nothing in them.
 */
#include "zef/client/scene/player_rig.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/formats/binary.hpp"
#include "zef/formats/elf.hpp"

namespace zef::play {
namespace {

using client::render::AlphaModeKind;
using client::render::GsMaterial;

constexpr std::uint32_t kHandNameBytes = 16;
constexpr std::uint32_t kNotDrawnFlag = 0x1;
constexpr std::uint32_t kHidesSubtreeFlag = 0x2;
constexpr std::uint16_t kNoMeshOption = 0x1;
constexpr std::uint32_t kJesterClassBits = 7;  // "jes" and "hye"
constexpr std::string_view kDummy = "DUMMY";
constexpr std::string_view kHead = "HEAD";
constexpr std::string_view kWeaponObject = "WEAP_HOLD";
constexpr std::string_view kShadowObject = "SHADOWL1";
constexpr std::string_view kBombTexture = "BOMB00";
constexpr std::uint32_t kBombFrames = 5;
constexpr std::uint32_t kBombPeriod = 1;

// The node's draw flag word and option word.
std::uint32_t node_flags(const formats::AnimNode& node) {
  return static_cast<std::uint32_t>(node.extra);
}
std::uint16_t node_options(const formats::AnimNode& node) {
  return static_cast<std::uint16_t>(node.aux);
}

// A name can be defined more than once; the parts of its definitions are joined in definition
// order. An unknown name gives an empty list.
std::vector<MeshPart> parts_named(const formats::ObjectsFile& objects, const ObjectParts& parts,
                                  std::string_view name) {
  std::vector<MeshPart> found;
  for (const formats::ObjectDefinition& definition : objects.definitions) {
    if (definition.name != name) continue;
    const auto list = parts.find(static_cast<std::uint16_t>(definition.object_index));
    if (list != parts.end()) found.insert(found.end(), list->second.begin(), list->second.end());
  }
  return found;
}

// Returns a pointer into nodes, valid as long as that storage is left alone, or null when nothing
// matches.
const formats::AnimNode* first_node(std::span<const formats::AnimNode> nodes, auto predicate) {
  const auto found = std::ranges::find_if(nodes, predicate);
  return found != nodes.end() ? &*found : nullptr;
}

engine::EntityCommands spawn_part(engine::Commands& commands, const MeshPart& part) {
  return commands.spawn(engine::Mesh3d{part.mesh},
                        engine::MeshMaterial3d<GsMaterial>{part.material}, engine::Transform{},
                        engine::Visibility::kInherited,
                        engine::VisibilityClass::of<engine::Mesh3d>());
}

}  // namespace

// symbol names a table of 32-bit little-endian addresses indexed by class, and the entry points to
// the text inside the executable. A failed parse, lookup or read gives nullopt, and the rig is
// then built without that hand.
std::optional<std::string> hand_name(std::span<const std::uint8_t> executable,
                                     std::string_view symbol, std::uint32_t class_number) {
  const auto elf = formats::elf::parse(executable);
  if (!elf) return std::nullopt;
  const auto table = formats::elf::read_symbol(*elf, symbol);
  // Widened before multiplying, so a large class number cannot wrap round and pass the size check.
  // Class 3 needs a table of at least 16 bytes.
  const std::uint64_t entry = std::uint64_t{class_number} * 4;
  if (!table || table->size() < entry + 4) return std::nullopt;
  const std::uint32_t address =
      std::uint32_t{(*table)[entry]} | std::uint32_t{(*table)[entry + 1]} << 8 |
      std::uint32_t{(*table)[entry + 2]} << 16 | std::uint32_t{(*table)[entry + 3]} << 24;
  const auto bytes = formats::elf::read_at(*elf, address, kHandNameBytes);
  if (!bytes) return std::nullopt;
  // The name ends at the first zero byte, or takes the whole read when there is none.
  const auto end = std::ranges::find(*bytes, std::uint8_t{0});
  return latin1_to_utf8(std::span(bytes->begin(), end));
}

// Cuts the joined name to kMeshKeyLength characters, counted as UTF-8 characters and not bytes, so
// a multi-byte letter is not split. The length test comes at the start of the next character,
// which lets a key of exactly that length through whole.
std::string rig_mesh_key(std::string_view prefix, std::string_view node) {
  const std::string key = std::string(prefix) + std::string(node);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // A character starts at every byte that is not a UTF-8 continuation.
    if ((static_cast<std::uint8_t>(key[i]) & 0xC0) == 0x80) continue;
    if (characters == kMeshKeyLength) return key.substr(0, i);
    ++characters;
  }
  return key;
}

// Needs at least one tree in both the rig and the clips. Assets go straight into stores, while the
// entities are made through commands.
void build_player_rig(engine::Commands& commands, engine::Entity parent, std::uint64_t player,
                      const CharacterModel& character, std::span<const std::uint8_t> executable,
                      AssetStores& stores) {
  const client::LoadedPackage& package = character.package;
  const std::vector<formats::TexmodEntry> texmods = package_texmods(package.anim_bytes);
  const PackageRender render = build_package_render(package, texmods, stores);
  if (!package.anim_bytes.empty()) {
    spawn_texmods(commands, package_texmods(package.anim_bytes),
                  {render.materials.numbers_by_name, render.materials.images}, {});
  }
  const ObjectParts parts = object_parts(render.meshes);
  const std::uint32_t class_number = character.appearance.class_number;
  const std::optional<std::string> right = hand_name(executable, "player_rhand", class_number);
  const std::optional<std::string> left = hand_name(executable, "player_lhand", class_number);
  const std::vector<MeshPart> weapon = parts_named(package.objects, parts, kWeaponObject);
  const std::vector<MeshPart> shadow = parts_named(package.objects, parts, kShadowObject);

  // Player 0's root starts visible and the others start hidden; parts spawned as kInherited follow
  // it.
  const engine::Entity root =
      commands
          .spawn(CharacterRoot{player}, engine::Transform{},
                 player == 0 ? engine::Visibility::kInherited : engine::Visibility::kHidden)
          .set_parent(parent)
          .id();
  // Guards the front() calls below, which are undefined on an empty list.
  ZEF_ASSERT(!character.rig.trees.empty() && !character.clips.trees.empty(),
             "character without a rig or clip tree");
  const formats::AnimTree& rig = character.rig.trees.front();
  const formats::AnimTree& clip = character.clips.trees.front();

  // limb is the node that carries the left hand, found through the hand's parent index. Its parts
  // get a LeftHandMesh too, with true in place of false.
  std::optional<std::string> limb;
  if (left) {
    const formats::AnimNode* hand =
        first_node(rig.nodes, [&](const auto& n) { return n.name == *left; });
    const formats::AnimNode* carrier =
        hand == nullptr ? nullptr : first_node(rig.nodes, [&](const auto& n) {
          return static_cast<std::int64_t>(n.index) == hand->parent;
        });
    if (carrier != nullptr) limb = carrier->name;
  }
  // Found two steps down from index 0: if node 4 is the first with parent 0 and node 5 the first
  // with parent 4, chest is 5. The wings holder is attached there.
  std::optional<std::uint32_t> chest;
  if (const formats::AnimNode* top =
          first_node(rig.nodes, [](const auto& n) { return n.parent == 0; })) {
    const formats::AnimNode* below = first_node(rig.nodes, [&](const auto& n) {
      return n.parent == static_cast<std::int64_t>(top->index);
    });
    if (below != nullptr) chest = below->index;
  }
  // A single pass spreads the flag to whole subtrees, which relies on parents being listed before
  // their children: the parent's index must be in the set when the child is tested.
  std::set<std::int64_t> hidden;
  for (const formats::AnimNode& node : rig.nodes) {
    if ((node_flags(node) & kHidesSubtreeFlag) != 0 || hidden.contains(node.parent)) {
      hidden.insert(node.index);
    }
  }

  for (const formats::AnimNode& node : rig.nodes) {
    std::uint64_t clip_index = 0;
    // Node 0 is tied to clip position 0 without a name match. Another node with no namesake in the
    // clip tree is skipped altogether, so it gets no mesh, hand slot or powerup holder.
    if (node.index != 0) {
      const auto namesake =
          std::ranges::find_if(clip.nodes, [&](const auto& n) { return n.name == node.name; });
      if (namesake == clip.nodes.end()) continue;
      // This is the position within clip.nodes, not the index of the rig node.
      clip_index = static_cast<std::uint64_t>(namesake - clip.nodes.begin());
    }
    const RigNode rig_node{clip_index, player};
    // A kEntryNode node is exempt from the DUMMY and no-mesh tests, but not from the not-drawn
    // flag or the hidden set. Nodes that fail here still go on to the hand and powerup steps
    // below.
    const bool drawable = (node_flags(node) & kNotDrawnFlag) == 0 &&
                          !(node.kind != formats::kEntryNode &&
                            (node.name == kDummy || (node_options(node) & kNoMeshOption) != 0)) &&
                          !hidden.contains(node.index);
    if (drawable) {
      // The key may have been shortened, so object names have to match the caption and node name
      // after the cut. One key can give several parts.
      for (const MeshPart& part :
           parts_named(package.objects, parts, rig_mesh_key(rig.caption, node.name))) {
        engine::EntityCommands entity = spawn_part(commands, part);
        entity.insert(rig_node);
        // left and limb are optional, and an empty optional equals no name, so a hand that could
        // not be read tags nothing.
        if (node.name == kHead) {
          entity.insert(HeadMesh{});
        } else if (node.name == left) {
          entity.insert(LeftHandMesh{false});
        } else if (node.name == limb) {
          entity.insert(LeftHandMesh{true});
        }
        entity.set_parent(root);
      }
    }
    // If both hands had the same name, left would win here, while the right-hand block further
    // down would still run.
    std::optional<HandSlot> hand;
    if (node.name == left) {
      hand = HandSlot::Left;
    } else if (node.name == kHead) {
      hand = HandSlot::Head;
    } else if (node.name == right) {
      hand = HandSlot::Right;
    }
    if (hand) {
      commands
          .spawn(HandObject{std::nullopt, player, *hand}, rig_node, engine::Transform{},
                 engine::Visibility::kHidden)
          .set_parent(root);
    }
    std::optional<PowerupKind> powerup;
    if (node.name == kHead) {
      powerup = PowerupKind::Head;
    } else if (chest && *chest == node.index) {
      powerup = PowerupKind::Wings;
    }
    if (powerup) {
      commands
          .spawn(PowerupTree{player, std::nullopt, *powerup}, rig_node, engine::Transform{},
                 engine::Visibility::kHidden)
          .set_parent(root);
    }
    // The held weapon is tied to this node's clip position, so without a right hand name no weapon
    // is spawned.
    if (node.name == right) {
      commands
          .spawn(HoldFx{std::nullopt, player}, rig_node, engine::Transform{},
                 engine::Visibility::kHidden)
          .set_parent(root);
      for (const MeshPart& part : weapon) {
        engine::EntityCommands entity = spawn_part(commands, part);
        entity.insert(rig_node, HeldWeapon{player});
        // True when the low three bits are all set, as for classes 7, 15 and 23.
        if ((class_number & kJesterClassBits) == kJesterClassBits) {
          entity.insert(SpecialTexmod{character.effects_package, std::string(kBombTexture),
                                      kBombFrames, kBombPeriod});
        }
        entity.set_parent(root);
      }
    }
  }

  // This and the next two holders carry no RigNode, as they are not tied to a node of the rig.
  commands.spawn(Familiar{std::nullopt, player}, engine::Transform{}, engine::Visibility::kHidden)
      .set_parent(root);
  commands
      .spawn(PowerupTree{player, std::nullopt, PowerupKind::Node}, engine::Transform{},
             engine::Visibility::kHidden)
      .set_parent(root);
  commands.spawn(ItSign{player, false}, engine::Transform{}, engine::Visibility::kHidden)
      .set_parent(root);

  // Placed beside the root, so the trail inherits neither the root's transform nor its hidden
  // state.
  const engine::Entity trail =
      commands.spawn(WeaponTrail{player}, engine::Transform{}, engine::Visibility::kInherited)
          .set_parent(parent)
          .id();
  for (std::uint64_t slot = 0; slot < kTrailCopies; ++slot) {
    const engine::Entity copy_node =
        commands
            .spawn(TrailCopyNode{player, slot}, engine::Transform{}, engine::Visibility::kHidden)
            .set_parent(trail)
            .id();
    for (const MeshPart& part : weapon) {
      const GsMaterial* source = stores.materials.get(part.material);
      if (source == nullptr) continue;
      // Each trail slot gets its own copy of the weapon material, so changing the alpha of one
      // leaves the held weapon and the other slots alone.
      GsMaterial copy = *source;
      const AlphaModeKind kind = copy.alpha_mode.kind;
      // Opaque and masked materials cannot show partial alpha, so they become blended; other
      // kinds, such as additive, are kept.
      if (kind == AlphaModeKind::Opaque || kind == AlphaModeKind::Mask ||
          kind == AlphaModeKind::Blend) {
        copy.alpha_mode = {AlphaModeKind::Blend};
      }
      // Read before add, which may move the stored materials and leave source dangling. TrailPart
      // keeps it as the alpha the copy began with.
      const float alpha = source->params.tint[3];
      const client::render::MaterialHandle material = stores.materials.add(std::move(copy));
      commands
          .spawn(engine::Mesh3d{part.mesh}, engine::MeshMaterial3d<GsMaterial>{material},
                 engine::Transform{}, engine::Visibility::kInherited,
                 engine::VisibilityClass::of<engine::Mesh3d>(), TrailPart{player, slot, alpha})
          .set_parent(copy_node);
    }
  }

  // The shadow is also independent of the root, and its parts inherit the hidden state of this
  // entity.
  const engine::Entity ground =
      commands.spawn(PlayerShadow{player}, engine::Transform{}, engine::Visibility::kHidden)
          .set_parent(parent)
          .id();
  for (const MeshPart& part : shadow) spawn_part(commands, part).set_parent(ground);
}

void build_player_rigs(engine::Commands& commands, engine::Entity parent,
                       const PlayerCharacters& characters, std::span<const std::uint8_t> executable,
                       AssetStores& stores) {
  // The slot index becomes the player number, so empty slots are skipped without renumbering the
  // rest.
  for (std::uint64_t slot = 0; slot < characters.slots.size(); ++slot) {
    if (const auto& character = characters.slots[slot]) {
      build_player_rig(commands, parent, slot, *character, executable, stores);
    }
  }
}

}  // namespace zef::play
