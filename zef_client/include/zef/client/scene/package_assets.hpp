// The engine assets of loaded packages and the store of loaded packages.
//
// build_package_assets turns one LoadedPackage into images, materials and
// meshes and indexes them (PackageAssets): meshes by object name, images and
// numbers by texture name, named texture groups, and the package's texture modifiers. The scene
// keeps them by package name in PackageAssetMap; the level's own assets live
// under "#LEVEL". PackageStore holds every loaded package.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zef/client/textures/decode_workers.hpp"
#include "zef/client/hd/packages.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/render/package_meshes.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/formats/animation.hpp"
#include "zef/formats/objects.hpp"

namespace zef::play {

inline constexpr const char* kLevelAssets = "#LEVEL";

struct MeshPart {
  engine::MeshHandle mesh{};
  client::render::MaterialHandle material{};
  bool operator==(const MeshPart&) const = default;
};

using ObjectParts = std::map<std::uint32_t, std::vector<MeshPart>>;

struct PackageAssets {
  std::map<std::string, std::vector<MeshPart>> meshes;  // by object name
  std::map<std::uint16_t, engine::ImageHandle> images_by_number;
  std::map<std::string, std::uint16_t> numbers_by_name;
  std::map<std::string, engine::ImageHandle> images_by_name;
  // Named texture groups: name to the number of the group's first texture.
  std::map<std::string, std::uint16_t> texture_groups;
  std::vector<formats::TexmodEntry> texmods;
  // Frame sets: upper-case object name to its object number, and object
  // number to its parts.
  std::map<std::string, std::uint32_t> frame_bases;
  std::map<std::uint32_t, std::vector<MeshPart>> frame_meshes;
};

// Package name to its assets (an engine resource).
struct PackageAssetMap {
  std::map<std::string, PackageAssets> packages;
};

// One player's loaded character: its own objects and its two packages (the
// character package, which the scene lists, and a second one).
struct CharacterSlot {
  std::vector<std::string> object_names;
  std::string package_name;
  client::LoadedPackage package;
  std::string second_name;
  client::LoadedPackage second;
};

// The loaded packages (an engine resource).
struct PackageStore {
  std::array<std::optional<CharacterSlot>, 4> characters;  // by player
  // The look each player's character was loaded for (class, colour, tier,
  // variant words): a reload keeps the character while the look stays.
  std::array<std::optional<std::array<std::uint32_t, 4>>, 4> looks;
  std::map<std::string, client::LoadedPackage> packages;
  // Monster type id to (package name, base model name).
  std::map<std::uint32_t, std::pair<std::string, std::string>> monster_types;
  // Packages whose frame-set tables the scene build makes.
  std::set<std::string> frame_set_names;
};

// The stores new assets go to. Without build options the process's filter
// mode, switches and point-light buffer apply.
struct AssetStores {
  engine::ImageStore& images;
  client::render::MaterialStore& materials;
  engine::MeshStore& meshes;
  std::optional<client::render::MaterialBuildOptions> build_options{};
};

// The store handles that one owner's builds added.
struct OwnedAssets {
  std::vector<engine::ImageHandle> images;
  std::vector<client::render::MaterialHandle> materials;
  std::vector<engine::MeshHandle> meshes;
};

// The players' rigs as an owner of assets.
inline constexpr const char* kRigAssets = "#RIGS";

// Owner (kLevelAssets, kRigAssets or a package name) to the handles its
// builds added: what freeing that owner removes (an engine resource).
struct SceneAssetOwners {
  std::map<std::string, OwnedAssets> owners;
};

// The handles held by the stores at one moment.
struct StoreMarks {
  std::set<std::pair<std::uint32_t, std::uint32_t>> images;
  std::set<std::pair<std::uint32_t, std::uint32_t>> materials;
  std::set<std::pair<std::uint32_t, std::uint32_t>> meshes;
};

StoreMarks mark_stores(const AssetStores& stores);
// Appends to `owned` every handle the stores hold now but did not at `marks`.
void add_new_assets(const AssetStores& stores, const StoreMarks& marks, OwnedAssets& owned);
// Removes the owner's handles from the stores (those already gone are skipped).
void free_assets(AssetStores& stores, const OwnedAssets& owned);

// Runs `build` and files what it added to the stores under `owned`.
template <class F>
auto owned_build(AssetStores& stores, OwnedAssets& owned, F&& build) {
  const StoreMarks marks = mark_stores(stores);
  if constexpr (std::is_void_v<decltype(build())>) {
    build();
    add_new_assets(stores, marks, owned);
  } else {
    auto result = build();
    add_new_assets(stores, marks, owned);
    return result;
  }
}

// One TextureEntry per bitmap record, in table order.
std::vector<client::TextureEntry> texture_entries(const formats::ObjectsFile& objects);
// One ObjectInput per object record, numbered by table position.
std::vector<client::render::ObjectInput> object_inputs(const formats::ObjectsFile& objects);
// The ANIM bytes' texture modifiers; empty when they do not parse.
std::vector<formats::TexmodEntry> package_texmods(std::span<const std::uint8_t> anim_bytes);

struct PackageRender {
  client::render::PackageMaterials materials;
  client::render::PackageMeshes meshes;
};

// The package's materials (with these modifiers) and then its meshes.
PackageRender build_package_render(const client::LoadedPackage& package,
                                   std::span<const formats::TexmodEntry> texmods,
                                   AssetStores& stores);

// The parts of each object number, as MeshPart lists.
ObjectParts object_parts(const client::render::PackageMeshes& meshes);

// A frame_bases key: the name with its ASCII letters upper-cased.
std::string frame_base_key(std::string_view name);

// The built package's lookup tables. The texture-modifier names join the
// texture tables (an existing name keeps its entry). With a log, the bitmaps
// the texture build left unresolved are reported there.
PackageAssets index_package_assets(const client::LoadedPackage& package,
                                   const client::render::PackageMaterials& materials,
                                   const client::render::PackageMeshes& meshes,
                                   std::ostream* unresolved_log);

// One "UNRESOLVED record ..." line per bitmap whose number (low 16 bits) is
// among `missing`, with the labels that name it and the objects drawn with it.
void write_unresolved(const formats::ObjectsFile& objects, std::span<const std::uint32_t> missing,
                      std::ostream& out);

// Standard error when ZEF_LOG_UNRESOLVED is set, else none.
std::ostream* unresolved_log();

// Never fails: bad data gives fewer assets.
PackageAssets build_package_assets(const client::LoadedPackage& package, AssetStores& stores);

}  // namespace zef::play
