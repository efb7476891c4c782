// Small packages, archives and stores for the scene tests: objects of one
// triangle part each (no texture, so every part uses the base material),
// ANIM files from tree descriptions, and a catalog over a temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zef/base/sha256.hpp"
#include "zef/client/config/catalog.hpp"
#include "zef/client/textures/decode_texture.hpp"
#include "zef/client/hd/packages.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/textures/texture_pack.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/world.hpp"
#include "zef/formats/objects.hpp"
#include "zef/formats/texdef.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/texdef_file.hpp"
#include "zef/testkit/vif_packet.hpp"

namespace zef::play::scene_test {

// A strip of three vertices.
inline std::vector<std::uint8_t> triangle_container() {
  const std::vector<std::array<std::int32_t, 3>> positions = {
      {0, 0, 0}, {256, 0, 0}, {0, 256, 0}, {0, 0, 0}};
  const std::uint16_t up = 15 | (30 << 5) | (15 << 10);
  const std::vector<std::uint16_t> normals(3, up);
  const std::vector<std::array<std::uint32_t, 2>> uvs(3, {0, 0});
  testkit::VifPacketBuilder b;
  b.header(1.0f).positions(positions).normals(normals).uvs(uvs);
  return b.build();
}

// Object i is named names[i] and has `parts` triangle parts.
inline std::vector<std::uint8_t> objects_bytes(const std::vector<std::string>& names,
                                               int parts = 1) {
  testkit::ObjectsFileBuilder b;
  for (std::size_t i = 0; i < names.size(); ++i) {
    testkit::ObjectSpec spec;
    for (int p = 0; p < parts; ++p) spec.parts.push_back({triangle_container()});
    b.object(spec).definition(names[i], static_cast<std::int16_t>(i));
  }
  return b.build().bytes;
}

inline client::LoadedPackage loaded_package(const std::vector<std::string>& names,
                                            std::vector<std::uint8_t> anim = {}, int parts = 1) {
  client::LoadedPackage package;
  package.objects = *formats::objects::parse(objects_bytes(names, parts));
  package.texdefs = *formats::texdef::parse(testkit::TexDefFileBuilder().build());
  package.textures.assign(16, 0);
  if (!anim.empty()) {
    if (auto parsed = formats::animation::parse(anim)) package.anim = std::move(*parsed);
  }
  package.anim_bytes = std::move(anim);
  return package;
}

// One tree of nodes named as given (kind 0, parents as given, -1 by default).
inline testkit::AnimTreeFields tree_of(std::string name, const std::vector<std::string>& nodes,
                                       std::string caption = "") {
  testkit::AnimTreeFields tree;
  tree.name = std::move(name);
  tree.caption = std::move(caption);
  testkit::AnimSequenceFields idle;
  idle.name = "idle";
  tree.sequences.push_back(std::move(idle));
  for (const std::string& node : nodes) {
    testkit::AnimNodeFields fields;
    fields.name = node;
    tree.nodes.push_back(std::move(fields));
  }
  return tree;
}

inline std::vector<std::uint8_t> anim_of(std::vector<testkit::AnimTreeFields> trees) {
  testkit::AnimBuilder b;
  for (auto& tree : trees) b.tree(std::move(tree));
  return b.build();
}

// Engine stores with materials built on this thread, without a light buffer.
struct Stores {
  engine::ImageStore images;
  client::render::MaterialStore materials;
  engine::MeshStore meshes;
  AssetStores view() {
    client::render::MaterialBuildOptions options;
    options.threads = 1;
    options.decode = [](std::span<const formats::TexDef> records,
                        std::span<const std::uint8_t> textures, const client::TextureEntry& entry,
                        std::string_view label, bool sharp) {
      return client::decode_texture(records, textures, entry, label, sharp,
                                    client::texture_pack::TexturePackState{});
    };
    return AssetStores{images, materials, meshes, options};
  }
};

// Member files in a temporary folder, listed by label with their digests.
class Archive {
 public:
  void add(std::string_view label, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir_.write("f" + std::to_string(count_++), bytes);
    catalog_.labels[std::string(label)] = client::CatalogEntry{path, sha256_hex(bytes)};
  }
  void add_package(std::string_view name, const std::vector<std::string>& objects,
                   const std::vector<std::uint8_t>& anim) {
    const std::string prefix = std::string(name) + "/";
    add(prefix + "OBJECTS.PS2", objects_bytes(objects));
    add(prefix + "TEXDEF.PS2", testkit::TexDefFileBuilder().build());
    add(prefix + "TEXTURES.PS2", std::vector<std::uint8_t>(16, 0));
    add(prefix + "ANIM.PS2", anim);
  }
  const client::CatalogIndex& catalog() const { return catalog_; }

 private:
  testkit::TempDir dir_;
  client::CatalogIndex catalog_;
  int count_ = 0;
};

// A world with a command queue applied on demand.
struct SceneWorld {
  engine::World world;
  engine::CommandQueue queue;
  engine::Commands commands{queue, world.entities()};
  void apply() { queue.apply(world); }
};

}  // namespace zef::play::scene_test
