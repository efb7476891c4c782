/*
 * Turns a loaded package into materials and meshes in shared stores, then into tables that can be
 * searched by name or number. Raw records are first reshaped into renderer inputs, materials are
 * built before the meshes that refer to them, and the finished handles are indexed last. Ownership
 * is tracked by snapshot: mark the stores, build, collect the handles that were not there before,
 * and later free those.
 */
#include "zef/client/scene/package_assets.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

namespace zef::play {

namespace {

// An empty list gives [] and two names give ["A", "B"]; quotes inside a name are not escaped.
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"' + names[i] + '"';
  }
  return out + "]";
}

// The names of the objects with a part drawn with bitmap `number`.
std::vector<std::string> objects_using(const formats::ObjectsFile& objects, std::uint32_t number) {
  std::vector<std::string> names;
  for (const formats::ObjectDefinition& definition : objects.definitions) {
    for (const formats::ObjectRecord& object : objects.objects) {
      // A negative index means no object and is rejected before the cast, which would turn -1 into
      // 4294967295.
      if (definition.object_index < 0 ||
          object.index != static_cast<std::uint32_t>(definition.object_index)) {
        continue;
      }
      const bool uses = std::ranges::any_of(object.parts, [&](const formats::ObjectPart& part) {
        return part.bitmap_a == number || part.bitmap_b == number;
      });
      if (uses) names.push_back(definition.name);
      // Stops at the first object with this index, so a definition adds its name once at most.
      break;
    }
  }
  return names;
}

}  // namespace

// The initialisers are positional, so their order has to stay in step with the fields of
// TextureEntry.
std::vector<client::TextureEntry> texture_entries(const formats::ObjectsFile& objects) {
  std::vector<client::TextureEntry> entries;
  entries.reserve(objects.bitmaps.size());
  for (const formats::ObjectBitmap& bitmap : objects.bitmaps) {
    entries.push_back({bitmap.index, bitmap.data_offset, bitmap.word_8, bitmap.size_a,
                       bitmap.size_b, bitmap.format});
  }
  return entries;
}

// Bitmap numbers and word_6 are narrowed to signed 16-bit values, so 0xFFFF reaches the mesh
// builder as -1. The unconverted part travels along as the last field.
std::vector<client::render::ObjectInput> object_inputs(const formats::ObjectsFile& objects) {
  std::vector<client::render::ObjectInput> inputs;
  inputs.reserve(objects.objects.size());
  for (const formats::ObjectRecord& object : objects.objects) {
    client::render::ObjectInput input{object.index, {}};
    for (const formats::ObjectPart& part : object.parts) {
      input.parts.push_back({part.index, static_cast<std::int16_t>(part.bitmap_a),
                             static_cast<std::int16_t>(part.bitmap_b),
                             static_cast<std::int16_t>(part.word_6), part});
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Animation bytes that fail to parse count as having no modifiers: callers get an empty list and
// no error.
std::vector<formats::TexmodEntry> package_texmods(std::span<const std::uint8_t> anim_bytes) {
  auto parsed = formats::animation::parse_texmods(anim_bytes);
  return parsed ? std::move(*parsed) : std::vector<formats::TexmodEntry>{};
}

// The mesh builder takes the finished materials, so they have to be built first. Both builders
// work on the caller's stores.
PackageRender build_package_render(const client::LoadedPackage& package,
                                   std::span<const formats::TexmodEntry> texmods,
                                   AssetStores& stores) {
  const std::vector<client::TextureEntry> entries = texture_entries(package.objects);
  const client::render::PackageTextures textures{entries, package.texdefs.records, package.textures,
                                                 texmods};
  PackageRender render;
  render.materials =
      stores.build_options
          ? client::render::build_package_materials(textures, stores.images, stores.materials,
                                                    *stores.build_options)
          : client::render::build_package_materials(textures, stores.images, stores.materials);
  const std::vector<client::render::ObjectInput> objects = object_inputs(package.objects);
  render.meshes = client::render::build_package_meshes(objects, render.materials, stores.materials,
                                                       stores.meshes);
  return render;
}

// Regroups the mesh and material pairs by object number, keeping their order within an object.
// Handles are copied, not the assets behind them.
ObjectParts object_parts(const client::render::PackageMeshes& meshes) {
  ObjectParts parts;
  for (const auto& [number, list] : meshes.parts_by_object) {
    std::vector<MeshPart>& out = parts[number];
    for (const auto& [mesh, material] : list) out.push_back({mesh, material});
  }
  return parts;
}

// Upper-cases ASCII letters alone, without consulting the locale, so "fire01" becomes "FIRE01" and
// other bytes pass through. A lookup in frame_bases needs a key made the same way.
std::string frame_base_key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// materials and meshes must come from this same package, since object and texture numbers are
// matched across them. A null unresolved_log suppresses the report of missing textures.
PackageAssets index_package_assets(const client::LoadedPackage& package,
                                   const client::render::PackageMaterials& materials,
                                   const client::render::PackageMeshes& meshes,
                                   std::ostream* unresolved_log) {
  PackageAssets assets;
  const ObjectParts parts = object_parts(meshes);
  for (const formats::ObjectDefinition& definition : package.objects.definitions) {
    // A name is taken once a definition with parts has been stored. One without parts does not
    // claim it, so a later definition of the same name can still supply the meshes.
    if (assets.meshes.contains(definition.name)) continue;
    const auto found = parts.find(static_cast<std::uint16_t>(definition.object_index));
    if (found != parts.end()) assets.meshes.emplace(definition.name, found->second);
  }
  for (const formats::ObjectDefinition& definition : package.objects.definitions) {
    const auto number = static_cast<std::uint16_t>(definition.object_index);
    // The number is recorded even if the object has no parts; the frame_meshes entry below needs
    // them.
    assets.frame_bases.emplace(frame_base_key(definition.name), number);
    if (const auto found = parts.find(number); found != parts.end()) {
      assets.frame_meshes.emplace(number, found->second);
    }
  }
  assets.texmods = package_texmods(package.anim_bytes);
  if (unresolved_log != nullptr && !materials.missing.empty()) {
    write_unresolved(package.objects, materials.missing, *unresolved_log);
  }
  // These copies come before the modifier loop, which adds names to them; assigning afterwards
  // would wipe out what it added.
  assets.images_by_number = materials.images;
  assets.numbers_by_name = materials.numbers_by_name;
  assets.images_by_name = materials.images_by_name;
  // A modifier's name stands for its base texture; a texture's own name wins.
  for (const formats::TexmodEntry& texmod : assets.texmods) {
    const auto number = static_cast<std::uint32_t>(texmod.values[0]);
    // Checked before narrowing to 16 bits, or 0x10005 would pass for texture 5.
    if (number > 0xFFFF || texmod.name.empty()) continue;
    const auto texture = static_cast<std::uint16_t>(number);
    if (const auto image = assets.images_by_number.find(texture);
        image != assets.images_by_number.end()) {
      assets.images_by_name.try_emplace(texmod.name, image->second);
    }
    // Stored even when no image was found above, so a modifier can have a number here and still
    // lack an image.
    assets.numbers_by_name.try_emplace(texmod.name, texture);
  }
  for (const formats::BitmapDefinition& group : package.objects.bitmap_definitions) {
    assets.texture_groups.emplace(group.name, static_cast<std::uint16_t>(group.bitmap_index));
  }
  return assets;
}

// Walks the bitmap records, not the missing list, so lines come out in record order and a missing
// number without a record prints nothing. Numbers are compared by their low 16 bits, and the set
// absorbs duplicates.
void write_unresolved(const formats::ObjectsFile& objects, std::span<const std::uint32_t> missing,
                      std::ostream& out) {
  std::set<std::uint16_t> numbers;
  for (const std::uint32_t number : missing) numbers.insert(static_cast<std::uint16_t>(number));
  for (const formats::ObjectBitmap& bitmap : objects.bitmaps) {
    if (!numbers.contains(static_cast<std::uint16_t>(bitmap.index))) continue;
    std::vector<std::string> labels;
    for (const formats::BitmapDefinition& label : objects.bitmap_definitions) {
      // The sign test keeps a label with index -1 from matching a record numbered 4294967295.
      if (label.bitmap_index >= 0 && static_cast<std::uint32_t>(label.bitmap_index) == bitmap.index) {
        labels.push_back(label.name);
      }
    }
    out << fmt::format("UNRESOLVED record {} format {} flags {:#x} {}x{} labels {} used by {}\n",
                       bitmap.index, bitmap.format, bitmap.word_8, bitmap.size_a, bitmap.size_b,
                       quoted_list(labels), quoted_list(objects_using(objects, bitmap.index)));
  }
}

// The variable's presence is what counts, so setting it to an empty value also turns the report
// on. The caller does not own the stream.
std::ostream* unresolved_log() {
  return std::getenv("ZEF_LOG_UNRESOLVED") != nullptr ? &std::cerr : nullptr;
}

// To be able to free the result later, call mark_stores before this and add_new_assets after it.
PackageAssets build_package_assets(const client::LoadedPackage& package, AssetStores& stores) {
  const std::vector<formats::TexmodEntry> texmods = package_texmods(package.anim_bytes);
  const PackageRender render = build_package_render(package, texmods, stores);
  return index_package_assets(package, render.materials, render.meshes, unresolved_log());
}

namespace {

// Slot and generation together identify a handle. If slot 3 was marked with generation 1 and now
// holds generation 2, the keys differ and the handle counts as new.
template <class Handle>
std::pair<std::uint32_t, std::uint32_t> key(Handle handle) {
  return {handle.slot, handle.generation};
}

}  // namespace

// Has to run before the build whose assets are to be collected, as whatever is in the stores by
// now will not be counted as new.
StoreMarks mark_stores(const AssetStores& stores) {
  StoreMarks marks;
  stores.images.for_each_handle([&](engine::ImageHandle h) { marks.images.insert(key(h)); });
  stores.materials.for_each([&](auto h, const auto&) { marks.materials.insert(key(h)); });
  stores.meshes.for_each([&](auto h, const auto&) { marks.meshes.insert(key(h)); });
  return marks;
}

// Appends without clearing owned, so several builds can gather in one list. Repeating the call
// with the same marks and list would add the same handles again.
void add_new_assets(const AssetStores& stores, const StoreMarks& marks, OwnedAssets& owned) {
  stores.images.for_each_handle([&](engine::ImageHandle h) {
    if (!marks.images.contains(key(h))) owned.images.push_back(h);
  });
  stores.materials.for_each([&](client::render::MaterialHandle h, const auto&) {
    if (!marks.materials.contains(key(h))) owned.materials.push_back(h);
  });
  stores.meshes.for_each([&](engine::MeshHandle h, const auto&) {
    if (!marks.meshes.contains(key(h))) owned.meshes.push_back(h);
  });
}

// Goes from users to what they use: materials hold image handles, so images go last. The list
// itself is left as it was, and its handles are stale afterwards.
void free_assets(AssetStores& stores, const OwnedAssets& owned) {
  for (engine::MeshHandle h : owned.meshes) stores.meshes.remove(h);
  for (client::render::MaterialHandle h : owned.materials) stores.materials.remove(h);
  for (engine::ImageHandle h : owned.images) stores.images.remove(h);
}

}  // namespace zef::play
