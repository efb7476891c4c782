// Scene object helpers: a named animation tree of a package as a flat list of
// node records (meshes, alternative frames, particle emitters), the search of
// a model by name across packages, and the spawn of a record list under a
// parent entity with shared material variants and emitters waiting for their
// effect. Nothing fails: missing data gives fewer records or entities.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "zef/client/hd/packages.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/core/particles/psys.hpp"
#include "zef/engine/commands.hpp"
#include "zef/formats/animation.hpp"

namespace zef::play {

// Node flag bits that select a material variant, and the camera-facing group.
inline constexpr std::uint32_t kVariantFlagMask = 0x0080'50C0;
inline constexpr std::uint32_t kCameraFaceMask = 0x0F00'0000;
inline constexpr std::uint32_t kNotSpawnedMask = 0x3;
inline constexpr std::size_t kMeshKeyCut = 15;
inline constexpr std::size_t kEmitterRecordSize = 312;

// One alternative frame of a frame node (`set` is the frame set's ordinal,
// `frame` the frame within it, `single` a set of under two frames); as a
// component, the model's owner shows one at a time.
struct OFrame {
  std::uint16_t set = 0;
  std::int16_t param = 0;
  std::uint16_t frame = 0;
  bool single = false;
  bool operator==(const OFrame&) const = default;
};
using FrameContent = OFrame;

// Whether a frame part shows at this row and frame: its row plays and,
// unless it shows on every frame, the frame is its base plus its number.
bool frame_part_shown(const OFrame& part, std::uint64_t row, std::int64_t frame);

struct MeshContent {
  bool operator==(const MeshContent&) const = default;
};
struct EmitterContent {
  std::array<std::uint8_t, kEmitterRecordSize> record{};
  std::array<float, 3> origin{};
  bool operator==(const EmitterContent&) const = default;
};

struct TreeNodeRecord {
  std::optional<std::uint32_t> node_index;
  std::vector<MeshPart> parts;
  std::array<float, 3> position{};
  std::uint32_t flags = 0;
  std::variant<MeshContent, FrameContent, EmitterContent> content;
  bool operator==(const TreeNodeRecord&) const = default;
};

// A mesh that faces the camera about its own position.
struct CameraFaceLocal {
  std::uint32_t mode = 0;  // the node flags AND 0x0F000000, unshifted
};

// (material, option word, parameter) to the derived material (an engine
// resource; it only grows).
struct MaterialVariants {
  std::map<std::tuple<client::render::MaterialHandle, std::uint32_t, std::uint16_t>,
           client::render::MaterialHandle>
      materials;
};

// The copy of `base` with the render options of `options` (a node flag
// word) when it is not 0, else with the depth offset `param` (a signed
// 16-bit Z modifier); `base` itself when both are 0. Made once per key; a
// base missing from the store answers itself, and that answer is kept too.
client::render::MaterialHandle material_variant(client::render::MaterialHandle base,
                                                std::uint32_t options, std::uint16_t param,
                                                client::render::MaterialStore& materials,
                                                MaterialVariants& variants);

// Emitter anchors spawned without their emitter yet (an engine resource).
struct PendingEmitters {
  std::vector<std::pair<engine::Entity, core::PsysEmitter>> emitters;
};

// The loaded packages by name.
using PackageMap = std::map<std::string, client::LoadedPackage>;

// "POWERUPS", the given names, then every other package of the map in byte
// order.
std::vector<std::string> package_search_order(const PackageMap& packages,
                                              std::span<const std::string> names);

// The mesh prefix and the node name, cut to 15 characters.
std::string node_mesh_key(std::string_view prefix, std::string_view node);

// Appends the records of one node at `position`.
void push_node_records(std::span<const std::uint8_t> anim_bytes, const PackageAssets& assets,
                       const formats::AnimTree& tree, const formats::AnimNode& node,
                       std::array<float, 3> position, std::vector<TreeNodeRecord>& out);

// The records of a package's tree, each node at its own rest position.
std::vector<TreeNodeRecord> tree_node_records(const PackageMap& packages,
                                              const PackageAssetMap& assets,
                                              std::string_view package, std::string_view tree);

// The first model named `name` along the package search order (with node
// positions summed along parents), else the plain mesh names in "POWERUPS"
// and the preferred packages, else in the level's own meshes.
void find_tree_records(std::vector<TreeNodeRecord>& out, const PackageMap& packages,
                       const PackageAssetMap& assets, std::span<const std::string> preferred,
                       std::string_view name, bool hide_null1);

// The copy of `base` for these node flags (their variant bits), made once per
// (material, bits) and kept in `variants`; `base` itself without such bits or
// when the store does not hold it.
client::render::MaterialHandle variant_material(client::render::MaterialHandle base,
                                                std::uint32_t flags,
                                                client::render::MaterialStore& materials,
                                                MaterialVariants& variants);

// Queues the despawn of every descendant of `parent`; `parent` stays.
void despawn_children(engine::Commands& commands, engine::Entity parent);

// Replaces the children of `parent` with the records' entities.
void spawn_tree_nodes(engine::Commands& commands, engine::Entity parent,
                      std::vector<TreeNodeRecord> records, client::render::MaterialStore& materials,
                      MaterialVariants& variants, PendingEmitters& pending);

}  // namespace zef::play
