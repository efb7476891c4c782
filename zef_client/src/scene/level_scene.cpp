/*
 * Turns one loaded level into entities under a root: drawn node parts, particle emitters and pools
 * of hidden slots. The entry function builds the package's render assets, then passes the world's
 * checked node placements to a builder, which reads node flags to settle visibility, camera
 * facing, distance fade and material. The builder owns the material caches, so sharing lasts for
 * one spawn call. Parts hang directly from the root at their placed positions instead of nesting
 * as the nodes do, so what a node inherits from its ancestors is worked out from its chain while
 * spawning.
 */
#include "zef/client/scene/level_scene.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "zef/base/fault.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/client/start/switches.hpp"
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
using client::render::MaterialHandle;

constexpr std::uint32_t kFoldedFlags = 0x1001;  // flag bits whose value 1 sets word bit 2
constexpr std::uint32_t kFoldedBit = 0x4;
constexpr std::uint32_t kFacingBits = 0x0F00'0000;
constexpr std::uint32_t kNotDrawnFlag = 0x800;
constexpr std::uint32_t kDrawnFlag = 0x8000'0000;
constexpr std::int32_t kDrawnKind = 1;
// Both bits are read from the effective word, where bit 0 can also come from bit 15 of the raw
// flags.
constexpr std::uint32_t kHiddenSelf = 0x1;
constexpr std::uint32_t kHiddenSubtree = 0x2;
// Tested in two separate words: in the raw flags it selects kZmod, in the effective word it turns
// on the near fade, so a node can have one without the other.
constexpr std::uint32_t kZmodFlag = 0x400;
constexpr std::int16_t kZmod = -2;
// Only these word bits tell cached variants apart. with_node_flags receives the whole word, so a
// bit it acts on has to be in this mask, or nodes differing in that bit would share whichever
// variant was made first.
constexpr std::uint32_t kVariantWordMask = 0x0080'50C0;
constexpr std::uint32_t kNoLightmapWord = 0x4000;
constexpr std::uint32_t kFarFadeWord = 0x10'0000;
constexpr float kFarFade = 200.0f;
constexpr float kNearFade = 100.0f;
constexpr std::size_t kNodeKindWord = 40;

// The version word at 96 takes four bytes, so 100 is the smallest file in which it can be read.
constexpr std::size_t kPsysHeaderMin = 100;
constexpr std::size_t kPsysVersion = 96;
constexpr std::uint32_t kPsysMagic = 0xF00B'AB00;
// One of bits 1 to 7 must be set: with the magic bits present, a low byte of 0x01 is turned down
// and 0x02 passes.
constexpr std::uint32_t kPsysVersionBits = 0xFE;
constexpr std::size_t kPsysCount = 112;
constexpr std::size_t kPsysOffset = 116;
constexpr std::size_t kPsysKeyByte = 6;
// Bit 11 must be set and bit 28 clear. Bit 11 is also kNotDrawnFlag, so a node that yields an
// emitter never yields a mesh part too.
constexpr std::uint32_t kEmitterNodeMask = 0x1000'0800;
constexpr std::uint32_t kEmitterNodeBits = 0x800;
constexpr std::uint32_t kLightEmitterFlag = 0x1000;
constexpr std::string_view kPsysTag = "PSYS";

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return formats::ByteReader(bytes, "WORLDS").u32_at(at);
}

std::uint32_t node_word(const formats::WorldNode& node) {
  return effective_word(static_cast<std::uint32_t>(node.flags),
                        static_cast<std::uint32_t>(node.flags2));
}

Float3 minus(const Float3& a, const Float3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

engine::Transform at(const Float3& p) {
  return engine::Transform::from_translation({p[0], p[1], p[2]});
}

// An executable that does not parse as ELF, or lacks the symbol, gives an empty span; emitters()
// still runs and passes that on to parse_effect.
std::span<const std::uint8_t> preset_block(std::span<const std::uint8_t> executable) {
  const auto elf = formats::elf::parse(executable);
  if (!elf) return {};
  const auto bytes = formats::elf::read_symbol(*elf, "preset_list");
  return bytes ? *bytes : std::span<const std::uint8_t>{};
}

// The defaulted ordering compares all three fields, which lets this serve as a std::map key.
struct VariantKey {
  MaterialHandle base;
  std::uint32_t word = 0;
  std::int16_t zmod = 0;
  auto operator<=>(const VariantKey&) const = default;
};

class LevelBuilder {
 public:
  LevelBuilder(engine::Commands& commands, engine::Entity root, AssetStores& stores)
      : commands_(commands), root_(root), stores_(stores) {}

  void world_parts(const formats::World& world, const std::vector<formats::NodePlacement>& visits,
                   const std::map<std::string, std::uint16_t>& objects,
                   const client::render::PackageMeshes& meshes,
                   std::span<const std::string> hidden);
  void emitters(const formats::World& world, const std::vector<formats::NodePlacement>& visits,
                std::span<const std::uint8_t> table, std::span<const std::uint8_t> presets,
                const client::render::PackageMaterials& materials);
  void slots(std::uint64_t item_slots);

 private:
  MaterialHandle variant(MaterialHandle base, std::uint32_t word, std::int16_t zmod);
  MaterialHandle lightmap_pass(MaterialHandle variant);
  void part(const formats::NodePlacement& visit, std::uint32_t word, std::uint32_t flags,
            const NodeChain& chain, std::optional<std::pair<std::uint64_t, std::uint32_t>> pivot,
            const std::map<std::uint32_t, Float3>& positions, engine::MeshHandle mesh,
            MaterialHandle material);

  engine::Commands& commands_;
  engine::Entity root_;
  AssetStores& stores_;
  std::map<VariantKey, MaterialHandle> variants_;
  std::map<MaterialHandle, MaterialHandle> lightmap_passes_;
};

// Parts whose base, masked word and zmod agree get the same handle, so the result must not be
// edited for the sake of one part; the fade in part() works on a copy for that reason.
MaterialHandle LevelBuilder::variant(MaterialHandle base, std::uint32_t word, std::int16_t zmod) {
  const VariantKey key{base, word & kVariantWordMask, zmod};
  if (const auto found = variants_.find(key); found != variants_.end()) return found->second;
  const GsMaterial* material = stores_.materials.get(base);
  ZEF_ASSERT(material != nullptr, "part material");
  const MaterialHandle made = stores_.materials.add(
      client::render::with_zmod(client::render::with_node_flags(*material, word), zmod));
  variants_.emplace(key, made);
  return made;
}

// Cached by variant handle, so a variant gets one second-pass material however many parts use it.
// Call it only for a material that qualifies for the pass: an empty result from
// lightmap_pass_variant trips the assertion and is not skipped.
MaterialHandle LevelBuilder::lightmap_pass(MaterialHandle variant) {
  if (const auto found = lightmap_passes_.find(variant); found != lightmap_passes_.end()) {
    return found->second;
  }
  const GsMaterial* material = stores_.materials.get(variant);
  ZEF_ASSERT(material != nullptr, "variant");
  std::optional<GsMaterial> pass = client::render::lightmap_pass_variant(*material);
  ZEF_ASSERT(pass.has_value(), "lightmapped");
  const MaterialHandle made = stores_.materials.add(std::move(*pass));
  lightmap_passes_.emplace(variant, made);
  return made;
}

// Spawns one mesh of a node, plus a second one if a lightmap pass is needed. The chain must start
// with the node itself and climb to its topmost ancestor; flags are the raw ones, while word is
// the effective word.
void LevelBuilder::part(const formats::NodePlacement& visit, std::uint32_t word,
                        std::uint32_t flags, const NodeChain& chain,
                        std::optional<std::pair<std::uint64_t, std::uint32_t>> pivot,
                        const std::map<std::uint32_t, Float3>& positions, engine::MeshHandle mesh,
                        MaterialHandle material) {
  const GsMaterial* base = stores_.materials.get(material);
  ZEF_ASSERT(base != nullptr, "part material");
  // Judged on the base material, not on the variant. An opaque material gets no second mesh here
  // even when it has a lightmap texture.
  const bool lightmapped = base->lightmap_texture.has_value() &&
                           base->alpha_mode.kind != AlphaModeKind::Opaque &&
                           (word & kNoLightmapWord) == 0;
  const std::int16_t zmod = (flags & kZmodFlag) != 0 ? kZmod : std::int16_t{0};
  const MaterialHandle shared = variant(material, word, zmod);
  // kHiddenSubtree counts on the node or any ancestor, kHiddenSelf only on the node. A parent word
  // of 0x1 therefore leaves this part visible, while 0x2 hides it. The chain has to be searched
  // because the parts are not nested under their parent nodes.
  const bool hidden = std::ranges::any_of(chain.links, [&](const auto& link) {
    const bool own = link.first == visit.node;
    return (link.second & kHiddenSubtree) != 0 || (own && (link.second & kHiddenSelf) != 0);
  });
  engine::EntityCommands entity =
      commands_.spawn(engine::Mesh3d{mesh}, engine::MeshMaterial3d<GsMaterial>{shared},
                      at(visit.position), WorldNode{visit.node, visit.position}, chain,
                      hidden ? engine::Visibility::kHidden : engine::Visibility::kInherited,
                      engine::VisibilityClass::of<engine::Mesh3d>(), LevelEntity{});
  // The offset is the part's position relative to the pivot, and is zero when the node is its own
  // pivot. The lookup throws if the pivot node has no placement of its own.
  if (pivot) {
    const Float3 pivot_position = positions.at(static_cast<std::uint32_t>(pivot->first));
    entity.insert(CameraFace{pivot->second & kFacingBits, pivot_position,
                             minus(visit.position, pivot_position)});
  }
  // The far distance wins when both bits are set: a word of 0x100400 gives 200, and 0x400 alone
  // gives 100.
  if ((word & (kFarFadeWord | kZmodFlag)) != 0) {
    // The earlier variant() call used the same three values and leaves its key in the map on both
    // of its paths, so a miss here means the two keys have drifted apart.
    const auto cached = variants_.find(VariantKey{material, word & kVariantWordMask, zmod});
    ZEF_ASSERT(cached != variants_.end(), "no entry found for key");
    const GsMaterial* source = stores_.materials.get(cached->second);
    ZEF_ASSERT(source != nullptr, "variant");
    // The fade belongs to one part at one position, so it gets its own material; changing the
    // shared one would alter every part using that variant. Opaque and masked materials switch to
    // blending because a partial alpha would not show as a gradual fade otherwise, and other modes
    // stay as they are.
    GsMaterial copy = *source;
    if (copy.alpha_mode.kind == AlphaModeKind::Opaque ||
        copy.alpha_mode.kind == AlphaModeKind::Mask) {
      copy.alpha_mode = {AlphaModeKind::Blend};
    }
    const MaterialHandle faded = stores_.materials.add(std::move(copy));
    entity.insert(engine::MeshMaterial3d<GsMaterial>{faded},
                  DistanceFade{(word & kFarFadeWord) != 0 ? kFarFade : kNearFade, visit.position});
  }
  entity.set_parent(root_);
  // The child has an identity transform and inherited visibility, so it lies exactly on the part
  // and is hidden along with it. It takes the pass made from the shared variant, not from the fade
  // copy.
  if (lightmapped) {
    commands_
        .spawn(engine::Mesh3d{mesh}, engine::MeshMaterial3d<GsMaterial>{lightmap_pass(shared)},
               engine::Transform{}, engine::Visibility::kInherited,
               engine::VisibilityClass::of<engine::Mesh3d>())
        .set_parent(entity.id());
  }
}

void LevelBuilder::world_parts(const formats::World& world,
                               const std::vector<formats::NodePlacement>& visits,
                               const std::map<std::string, std::uint16_t>& objects,
                               const client::render::PackageMeshes& meshes,
                               std::span<const std::string> hidden) {
  // Filled for all visits before any part is spawned, since a chain or pivot may refer to any
  // other node. emplace keeps the first entry if a node is visited twice.
  std::map<std::uint32_t, std::uint32_t> parents;
  std::map<std::uint32_t, Float3> positions;
  for (const formats::NodePlacement& visit : visits) {
    if (visit.parent) parents.emplace(visit.node, *visit.parent);
    positions.emplace(visit.node, visit.position);
  }
  for (const formats::NodePlacement& visit : visits) {
    const formats::WorldNode& node = world.nodes.at(visit.node);
    NodeChain chain;
    std::optional<std::pair<std::uint64_t, std::uint32_t>> pivot;
    // Climbs from the node to the top, so links run from nearest to farthest and the first word
    // with facing bits, possibly the node's own, becomes the pivot. There is no step limit: the
    // loop ends only if the parent links have no cycle.
    for (std::optional<std::uint32_t> at_node = visit.node; at_node;) {
      const std::uint32_t word = node_word(world.nodes.at(*at_node));
      chain.links.emplace_back(*at_node, word);
      if (!pivot && (word & kFacingBits) != 0) pivot = std::pair{std::uint64_t{*at_node}, word};
      const auto parent = parents.find(*at_node);
      at_node = parent != parents.end() ? std::optional{parent->second} : std::nullopt;
    }
    const auto flags = static_cast<std::uint32_t>(node.flags);
    const auto kind = static_cast<std::int32_t>(le32(node.raw, kNodeKindWord));
    // kNotDrawnFlag overrules everything else; without it, either the drawn flag or the right kind
    // is enough.
    const bool drawable =
        (flags & kNotDrawnFlag) == 0 && ((flags & kDrawnFlag) != 0 || kind == kDrawnKind);
    if (!drawable || std::ranges::find(hidden, node.name) != hidden.end()) continue;
    const auto object = objects.find(node.name);
    // A drawable node whose name matches no object, or whose object has no meshes, is passed over
    // without an error.
    if (object == objects.end()) continue;
    const auto parts = meshes.parts_by_object.find(object->second);
    if (parts == meshes.parts_by_object.end()) continue;
    const std::uint32_t word = chain.links.front().second;
    for (const auto& [mesh, material] : parts->second) {
      part(visit, word, flags, chain, pivot, positions, mesh, material);
    }
  }
}

// Matches nodes to particle records by one character of their name, and spawns an emitter for each
// match whose record parses. Nodes failing any step are skipped and the rest go on.
void LevelBuilder::emitters(const formats::World& world,
                            const std::vector<formats::NodePlacement>& visits,
                            std::span<const std::uint8_t> table,
                            std::span<const std::uint8_t> presets,
                            const client::render::PackageMaterials& materials) {
  for (const formats::NodePlacement& visit : visits) {
    const formats::WorldNode& node = world.nodes.at(visit.node);
    const auto flags = static_cast<std::uint32_t>(node.flags);
    if ((flags & kEmitterNodeMask) != kEmitterNodeBits) continue;
    const std::size_t tag = node.name.find(kPsysTag);
    // The key is the single character after the tag, so at least one must follow. In a name such
    // as "XPSYSB" the tag is at 1, 1 + 4 is below the length 6, and the key is 'B'; a name ending
    // in the tag is skipped.
    if (tag == std::string::npos || tag + kPsysTag.size() >= node.name.size()) continue;
    const auto key = static_cast<std::uint8_t>(node.name[tag + kPsysTag.size()]);
    std::optional<std::span<const std::uint8_t>> record;
    // The first record with the key wins, and the bound keeps a partial record at the end from
    // being read.
    for (std::size_t at = 0; at + core::kPsysRecordSize <= table.size();
         at += core::kPsysRecordSize) {
      if (table[at + kPsysKeyByte] == key) {
        record = table.subspan(at, core::kPsysRecordSize);
        break;
      }
    }
    if (!record) continue;
    std::optional<core::Vec3> direction;
    // The direction is the reverse of the first collision's vector. Read as signed 16 bits, a
    // count of 0xFFFF is -1 and gives no direction, just like zero.
    if (static_cast<std::int16_t>(node.collision_count) > 0 &&
        node.collision_start < world.collisions.size()) {
      const auto& normal = world.collisions[node.collision_start].first_vector;
      direction = core::Vec3{-normal[0], -normal[1], -normal[2]};
    }
    auto effect =
        core::psys::parse_effect(0, *record, presets, direction, (flags & kLightEmitterFlag) != 0);
    if (!effect) continue;
    Emitter emitter;
    // Has to come before the effect is moved into the emitter, as it still reads the texture name
    // and flags. An unknown image leaves emitter.texture at its default but the emitter is still
    // spawned.
    if (effect->texture) {
      emitter.emits_light = (effect->emitter_flags & core::kEmitterPerUpdateVelocities) != 0 &&
                            is_torch_effect(*effect->texture);
      if (const auto image = materials.images_by_name.find(*effect->texture);
          image != materials.images_by_name.end()) {
        emitter.texture = image->second;
      }
    }
    emitter.effect = std::move(*effect);
    emitter.position = visit.position;
    // Each emitter gets an empty mesh of its own, so filling one does not change another. The
    // transform stays at identity; the place is kept in emitter.position.
    const engine::MeshHandle mesh = stores_.meshes.add(engine::MeshAsset{});
    commands_
        .spawn(std::move(emitter), engine::Mesh3d{mesh}, engine::Transform{},
               engine::Visibility::kHidden, engine::VisibilityClass::of<engine::Mesh3d>(),
               LevelEntity{})
        .set_parent(root_);
  }
}

// Indices restart from zero for each kind, so a slot is identified by kind and index together.
void LevelBuilder::slots(std::uint64_t item_slots) {
  for (std::uint64_t i = 0; i < kCritterSlots; ++i) {
    commands_.spawn(CritterSlot{i}, engine::Transform{}, engine::Visibility::kHidden, LevelEntity{})
        .set_parent(root_);
  }
  const std::array<std::pair<SlotKind, std::uint64_t>, 3> kinds = {
      std::pair{SlotKind::Enemy, kEnemySlots}, std::pair{SlotKind::Item, item_slots},
      std::pair{SlotKind::Effect, kEffectSlots}};
  for (const auto& [kind, count] : kinds) {
    for (std::uint64_t i = 0; i < count; ++i) {
      commands_
          .spawn(Slot{std::nullopt, i, kind}, engine::Transform{}, engine::Visibility::kHidden,
                 LevelEntity{})
          .set_parent(root_);
    }
  }
}

}  // namespace

// Returns a view into file, which must outlive the result. Nothing is returned for a bad header or
// a table that runs past the end, while a header too short to hold the count gives an empty table.
std::optional<std::span<const std::uint8_t>> world_particle_table(
    std::span<const std::uint8_t> file) {
  if (file.size() < kPsysHeaderMin) return std::nullopt;
  const std::uint32_t version = le32(file, kPsysVersion);
  if ((version & kPsysMagic) != kPsysMagic || (version & kPsysVersionBits) == 0) {
    return std::nullopt;
  }
  const std::uint64_t count = file.size() >= kPsysCount + 4 ? le32(file, kPsysCount) : 0;
  const std::uint64_t offset = file.size() >= kPsysOffset + 4 ? le32(file, kPsysOffset) : 0;
  const std::uint64_t size = count * core::kPsysRecordSize;
  // Testing the offset first keeps the subtraction from wrapping below zero. With 1000 bytes and
  // an offset of 900, a table of up to 100 bytes fits.
  if (offset > file.size() || size > file.size() - offset) return std::nullopt;
  return file.subspan(offset, size);
}

// Adds two bits derived from the flags to the draw word: bit 2 when flag bit 0 is set and bit 12
// clear, and bit 0 from flag bit 15. Flags 0x8001 with a draw word of 0 give 0x5; flags 0x9001
// give 0x1.
std::uint32_t effective_word(std::uint32_t flags, std::uint32_t draw_word) {
  std::uint32_t word = draw_word;
  if ((flags & kFoldedFlags) == 1) word |= kFoldedBit;
  return word | ((flags >> 15) & 1);
}

bool is_torch_effect(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kTorches = {
      "P_TORCH", "FBALLX2", "POOLFIRE", "P_TORCH_P", "POOLFIREC", "BLUEP_TORCH", "BLUEPOOLFIRE"};
  return std::ranges::find(kTorches, name) != kTorches.end();
}

PackageAssets spawn_level_world(engine::Commands& commands, engine::Entity root,
                                const LevelData& level, std::uint64_t item_slots,
                                AssetStores& stores) {
  return spawn_level_world(commands, root, level, item_slots, stores, debug_hide_names());
}

PackageAssets spawn_level_world(engine::Commands& commands, engine::Entity root,
                                const LevelData& level, std::uint64_t item_slots,
                                AssetStores& stores, std::span<const std::string> hidden) {
  const client::LoadedPackage& package = level.package;
  const std::vector<formats::TexmodEntry> texmods = package_texmods(package.anim_bytes);
  const PackageRender render = build_package_render(package, texmods, stores);
  std::map<std::string, std::uint16_t> objects;
  // If two definitions share a name, the first one keeps it.
  for (const formats::ObjectDefinition& definition : package.objects.definitions) {
    objects.emplace(definition.name, static_cast<std::uint16_t>(definition.object_index));
  }
  LevelBuilder builder(commands, root, stores);
  if (level.world) {
    // The builder indexes nodes by placement and climbs parent links without a limit, so it runs
    // only on a graph that passed this check. If it fails, no parts or emitters appear, but
    // texmods and slots are still spawned.
    if (const auto visits = formats::world::check_graph(*level.world)) {
      builder.world_parts(*level.world, *visits, objects, render.meshes, hidden);
    }
    if (const auto table = world_particle_table(level.world_bytes)) {
      const std::span<const std::uint8_t> presets = preset_block(level.executable);
      if (const auto visits = formats::world::check_graph(*level.world)) {
        builder.emitters(*level.world, *visits, *table, presets, render.materials);
      }
    }
  }
  spawn_texmods(commands, package_texmods(package.anim_bytes),
                {render.materials.numbers_by_name, render.materials.images}, {});
  builder.slots(item_slots);
  return index_package_assets(package, render.materials, render.meshes, unresolved_log());
}

}  // namespace zef::play
