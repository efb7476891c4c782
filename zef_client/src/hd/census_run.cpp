/*
 * Finds out, for each distinct texture in the catalog's packages, where it is stored and what
 * draws it. run takes the packages one by one: record_textures fills the shared entries, the
 * world, tree and animation passes collect uses under the package's own bitmap numbers, and
 * attach_pending copies them to the entries. Particle uses know a texture only by name, so
 * resolve_particle_uses matches them after the last package. research_report adds the textures to
 * keep and some totals, and write_research_report saves the result as JSON.
 */
#include "zef/client/hd/census_run.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "zef/base/file_io.hpp"
#include "zef/base/numeric.hpp"
#include "zef/base/text.hpp"
#include "zef/client/hd/census_names.hpp"
#include "zef/client/hd/package_textures.hpp"
#include "zef/client/hd/select.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/client/textures/texture_pack.hpp"
#include "zef/core/particles/psys.hpp"
#include "zef/formats/binary.hpp"

namespace zef::client::hd::census {
namespace {

constexpr std::uint8_t kOpaqueAlpha = 128;

// World node flag words.
constexpr std::uint32_t kParticleNodeFlag = 0x800;
constexpr std::uint32_t kLightEmitterFlag = 0x1000;
constexpr std::uint32_t kNoEmitterFlag = 0x1000'0000;
constexpr std::uint32_t kDrawnFlag = 0x8000'0000;
constexpr std::size_t kNodeKindWord = 40;
constexpr std::uint32_t kDrawnKind = 1;
constexpr std::string_view kPsysTag = "PSYS";
// This byte of a particle record is compared with the character that follows "PSYS" in a node's
// name.
constexpr std::size_t kPsysKeyByte = 6;

// Animation tree nodes.
constexpr std::int16_t kObjectListNode = 2;
constexpr std::int16_t kTexmodNode = 3;
constexpr std::int16_t kParticleNode = 4;
// Added by record_trees to the flags of uses that come from dummy or marked nodes.
constexpr std::uint32_t kHiddenUse = 0x1;
constexpr std::int16_t kMarkerBit = 0x1;
constexpr std::string_view kDummy = "DUMMY";
constexpr std::size_t kParticleBlockMin = 56;
constexpr std::size_t kEmitterOrigin = 20;

using Number = std::uint64_t;
using Pending = std::map<Number, std::vector<TextureUse>>;

// What the census gathers over all packages.
struct Gathered {
  // Keyed by a texture key made from size and pixels, so the same picture in two packages shares
  // one record.
  std::map<std::string, TextureRecord> entries;
  // Upper-case texture names with their uses, kept until the labels of all packages are known.
  std::vector<std::pair<std::string, TextureUse>> particle_uses;
  // Upper-case modifier names, each with the texture keys of its frames.
  std::vector<std::pair<std::string, std::vector<std::string>>> animation_groups;
};

// One package's tables, made again for each package.
struct PackageTables {
  // From bitmap number to texture key. The numbers mean something only inside one package, which
  // is why these tables are not shared.
  std::map<Number, std::string> key_by_number;
  std::map<std::string, std::int16_t> definitions;
  // For object lists, which are matched without regard to case; world nodes and tree meshes use
  // the exact names above.
  std::map<std::string, std::int16_t> upper_definitions;
  // Uses by bitmap number. A number may have no decoded texture, and attach_pending then drops its
  // uses.
  Pending pending;
};

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return formats::ByteReader(bytes, "census").u32_at(at);
}

// Reinterprets the 32 bits without converting the number: 0x3F800000 gives 1.0.
float f32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::bit_cast<float>(u32_at(bytes, at));
}

bool lightmapped(const formats::ObjectsFile& objects, const formats::ObjectPart& part) {
  // The second bitmap number may lie outside the table; the part then counts as not lightmapped.
  return part.bitmap_b < objects.bitmaps.size() &&
         objects.bitmaps[part.bitmap_b].format == formats::kFormat146Bitmap;
}

// The use added to the pending uses of every part of the object.
void add_object_uses(const formats::ObjectsFile& objects, std::int16_t index, TextureUse use,
                     Pending& pending) {
  // Negative and too large indices are ignored, so callers may pass an index from a definition
  // unchecked.
  if (index < 0 || static_cast<std::size_t>(index) >= objects.objects.size()) return;
  for (const formats::ObjectPart& part : objects.objects[static_cast<std::size_t>(index)].parts) {
    // Decided anew for each part, whatever value the caller put in; use is a copy, so the caller's
    // own is untouched.
    use.lightmapped = lightmapped(objects, part);
    pending[part.bitmap_a].push_back(use);
  }
}

void record_textures(const CensusPackage& package, const std::string& name, Gathered& out,
                     PackageTables& tables) {
  // In a HUD package each texture gets a Hud use at once, without waiting for something that draws
  // it.
  const bool hud_package = is_hud_package(name);
  for (PackageTexture& texture : decode_package_textures(package, name)) {
    const formats::ObjectBitmap& bitmap = package.objects.bitmaps[texture.number];
    std::string key = texture_pack::texture_key(bitmap.size_a, bitmap.size_b, texture.pixels);
    // The first package that holds a picture sets its label, size, flags and class; later ones add
    // sources and uses.
    auto [it, inserted] = out.entries.try_emplace(key);
    TextureRecord& record = it->second;
    if (inserted) {
      record.name = key;
      record.label = texture.label;
      record.width = bitmap.size_a;
      record.height = bitmap.size_b;
      record.flags = bitmap.word_8;
      record.class_ = alpha_class(texture.pixels);
      record.hud_only = texture.hud;
    } else {
      // One occurrence that is not HUD clears this for good.
      record.hud_only = record.hud_only && texture.hud;
    }
    record.sources.emplace(name, static_cast<std::uint16_t>(texture.number));
    if (hud_package) record.uses.insert({UseKind::Hud, 0, name, texture.label, false, 0});
    // Must come last, because the key is moved away. The later passes find the entry through this
    // table.
    tables.key_by_number[texture.number] = std::move(key);
  }
}

void record_definitions(const formats::ObjectsFile& objects, PackageTables& tables) {
  for (const formats::ObjectDefinition& definition : objects.definitions) {
    // When a name occurs twice, the later definition wins. In the upper-case table this also holds
    // for names that differ only in case.
    tables.definitions[definition.name] = definition.object_index;
    tables.upper_definitions[zef::to_upper(definition.name)] = definition.object_index;
  }
}

// The emitter position of a world particle node: its first collision
// record's reference point, negated.
std::optional<core::Vec3> emitter_position(const formats::World& world,
                                           const formats::WorldNode& node) {
  // Both fields are read as signed, so a count of 0xFFFF is -1 and means no position.
  const auto start = static_cast<std::int32_t>(node.collision_start);
  if (static_cast<std::int16_t>(node.collision_count) <= 0 || start < 0 ||
      static_cast<std::size_t>(start) >= world.collisions.size()) {
    return std::nullopt;
  }
  const auto& point = world.collisions[static_cast<std::size_t>(start)].first_vector;
  return core::Vec3{-point[0], -point[1], -point[2]};
}

void add_particle_use(std::span<const std::uint8_t> record, std::span<const std::uint8_t> presets,
                      std::optional<core::Vec3> position, bool flag, const std::string& package,
                      std::string who, Gathered& out) {
  auto texture = particle_texture_name(record, presets, position, flag);
  if (!texture) return;
  // Parsed a second time because particle_texture_name returns only the name, while the use also
  // needs the render flags.
  const auto effect = core::psys::parse_effect(0, record, presets, position, flag);
  const std::uint32_t flags = effect ? effect->render_flags : 0;
  out.particle_uses.emplace_back(
      std::move(*texture), TextureUse{UseKind::Particle, flags, package, std::move(who), false, 0});
}

void world_particle_node(const CensusWorld& world, const formats::WorldNode& node,
                         std::span<const std::uint8_t> table, std::span<const std::uint8_t> presets,
                         const std::string& package, Gathered& out) {
  const auto flags = static_cast<std::uint32_t>(node.flags);
  if ((flags & kNoEmitterFlag) != 0) return;
  const std::size_t tag = node.name.find(kPsysTag);
  // The tag may stand anywhere in the name but needs a character after it. In "FXPSYSB" it is
  // found at 2, and the code is the 'B' at 6.
  if (tag == std::string::npos || tag + kPsysTag.size() >= node.name.size()) return;
  const auto code = static_cast<std::uint8_t>(node.name[tag + kPsysTag.size()]);
  // Steps through whole records; a shorter rest at the end is ignored.
  for (std::size_t at = 0; at + core::kPsysRecordSize <= table.size();
       at += core::kPsysRecordSize) {
    if (table[at + kPsysKeyByte] != code) continue;
    add_particle_use(table.subspan(at, core::kPsysRecordSize), presets,
                     emitter_position(world.world, node), (flags & kLightEmitterFlag) != 0, package,
                     node.name, out);
    // The first record with the code wins, even if it gave no texture.
    return;
  }
}

void record_world(const CensusPackage& package, const std::string& name,
                  std::span<const std::uint8_t> presets, Gathered& out, PackageTables& tables) {
  if (!package.world) return;
  const auto visits = formats::world::check_graph(package.world->world);
  // A world whose graph fails the check adds no uses at all, while the package's other passes
  // still run.
  if (!visits) return;
  // Without a particle table the span is empty: particle nodes then find no record, but drawn
  // nodes are still counted.
  const std::span<const std::uint8_t> table =
      play::world_particle_table(package.world->bytes).value_or(std::span<const std::uint8_t>{});
  for (const formats::NodePlacement& visit : *visits) {
    const formats::WorldNode& node = package.world->world.nodes.at(visit.node);
    const auto flags = static_cast<std::uint32_t>(node.flags);
    if ((flags & kParticleNodeFlag) != 0) {
      world_particle_node(*package.world, node, table, presets, name, out);
      // A particle node never counts as a drawn object, even if a definition has its name.
      continue;
    }
    // Every node record holds the 44 bytes read here.
    if ((flags & kDrawnFlag) == 0 && u32_at(node.raw, kNodeKindWord) != kDrawnKind) continue;
    // Needs the exact name, so record_definitions must have run before.
    const auto definition = tables.definitions.find(node.name);
    if (definition == tables.definitions.end()) continue;
    const std::uint32_t use_flags =
        play::effective_word(flags, static_cast<std::uint32_t>(node.flags2));
    const std::int32_t radius = use_radius(node.node_scalar);
    add_object_uses(package.objects, definition->second,
                    {UseKind::World, use_flags, name, node.name, false, radius}, tables.pending);
  }
}

void tree_particle_node(const CensusAnim& anim, const formats::AnimTree& tree,
                        const formats::AnimNode& node, const std::string& package, std::string who,
                        Gathered& out) {
  static_assert(formats::kAnimNodeSize >= kParticleBlockMin);
  const std::span<const std::uint8_t> bytes(anim.bytes);
  const std::uint64_t base = tree.offset;
  if (base + 4 > bytes.size()) return;
  // The record lies at the tree's start plus the word stored there plus the node's own offset. A
  // tree at 0x1000 with the word 0x200 and an offset of 0x30 gives 0x1230. The sum is signed, so
  // an offset that leads before the file is caught below.
  const std::int64_t at =
      static_cast<std::int64_t>(base) + u32_at(bytes, base) + std::int64_t{node.info_offset};
  if (at < 0 || static_cast<std::uint64_t>(at) + core::kPsysRecordSize > bytes.size()) return;
  const std::span<const std::uint8_t> block(node.raw);
  // Here the position comes from the node itself, from three floats at bytes 20, 24 and 28, and is
  // not negated as it is for world nodes.
  const core::Vec3 position{f32_at(block, kEmitterOrigin), f32_at(block, kEmitterOrigin + 4),
                            f32_at(block, kEmitterOrigin + 8)};
  // Tree particles are parsed without presets and with the flag set.
  add_particle_use(bytes.subspan(static_cast<std::size_t>(at), core::kPsysRecordSize), {}, position,
                   true, package, std::move(who), out);
}

void record_trees(const CensusPackage& package, const std::string& name, Gathered& out,
                  PackageTables& tables) {
  if (!package.anim) return;
  const formats::ObjectsFile& objects = package.objects;
  for (const formats::AnimTree& tree : package.anim->file.trees) {
    for (const formats::AnimNode& node : tree.nodes) {
      const std::string label = tree.name + ":" + node.name;
      const auto raw_flags = static_cast<std::uint32_t>(node.extra);
      const bool marked = (node.aux & kMarkerBit) != 0;
      std::uint32_t flags = raw_flags;
      // An object list node keeps its raw flags, even when it is marked or named DUMMY.
      if (node.kind != kObjectListNode && (node.name == kDummy || marked)) flags |= kHiddenUse;
      // Marked nodes are not looked up as meshes, but a marked particle node still reaches the
      // particle branch below.
      if (!marked && node.kind != kObjectListNode) {
        const auto found = tables.definitions.find(play::node_mesh_key(tree.caption, node.name));
        if (found != tables.definitions.end()) {
          add_object_uses(objects, found->second, {UseKind::Tree, flags, name, label, false, 0},
                          tables.pending);
          // A node with a mesh is finished here, so a particle node that has one adds no particle
          // use.
          continue;
        }
      }
      if (node.kind == kObjectListNode) {
        for (const formats::AnimNodeEntry& entry : node.entries) {
          const auto found = tables.upper_definitions.find(zef::to_upper(entry.name));
          if (found == tables.upper_definitions.end() || found->second < 0) continue;
          // A list entry covers a run of objects, at least one: index 10 with a count of 3 gives
          // 10, 11 and 12, and a count of 0 gives only 10.
          const std::int64_t count = std::max<std::int64_t>(entry.aux[0], 1);
          for (std::int64_t i = found->second; i < found->second + count; ++i) {
            // The run is cut off at the end of the object table.
            if (static_cast<std::uint64_t>(i) >= objects.objects.size()) break;
            add_object_uses(objects, static_cast<std::int16_t>(i),
                            {UseKind::Tree, raw_flags, name, label, false, 0}, tables.pending);
          }
        }
      } else if (node.kind == kParticleNode) {
        tree_particle_node(*package.anim, tree, node, name, label, out);
      }
    }
  }
}

// The ANIM file's own table, then the modifier of every type-3 tree node.
std::vector<formats::TexmodEntry> texture_modifiers(const CensusAnim& anim) {
  // A file without a table of its own gives an empty list, and the tree nodes are still searched.
  std::vector<formats::TexmodEntry> modifiers =
      formats::animation::parse_texmods(anim.bytes).value_or(std::vector<formats::TexmodEntry>{});
  const std::span<const std::uint8_t> bytes(anim.bytes);
  for (const formats::AnimTree& tree : anim.file.trees) {
    const std::uint64_t base = tree.offset;
    if (base + 4 > bytes.size()) continue;
    for (const formats::AnimNode& node : tree.nodes) {
      if (node.kind != kTexmodNode) continue;
      const std::int64_t at =
          static_cast<std::int64_t>(base) + u32_at(bytes, base) + std::int64_t{node.info_offset};
      // A negative sum must go before the cast, which would turn it into a huge offset.
      if (at < 0) continue;
      if (auto entry = formats::animation::parse_texmod(bytes, static_cast<std::uint64_t>(at))) {
        modifiers.push_back(std::move(*entry));
      }
    }
  }
  return modifiers;
}

// Gives each frame of an animated texture a Frame use and the uses of its base bitmap. It relies
// on the world and tree passes having filled pending already; uses added to the base later are not
// passed on.
void record_texture_animations(const CensusPackage& package, const std::string& name, Gathered& out,
                               PackageTables& tables) {
  if (!package.anim) return;
  for (const formats::TexmodEntry& modifier : texture_modifiers(*package.anim)) {
    const std::int32_t base = modifier.values[0];
    const std::int32_t first = modifier.values[1];
    if (base < 0 || first < 0) continue;
    // The sign is dropped, so 4 and -4 both mean four frames.
    const auto frames = static_cast<std::uint16_t>(std::abs(std::int32_t{modifier.pair[0]}));
    if (frames == 0) continue;
    std::string upper = zef::to_upper(modifier.name);
    std::vector<TextureUse> inherited;
    if (const auto found = tables.pending.find(static_cast<Number>(base));
        found != tables.pending.end()) {
      // Copied as they are now. A base already handled as a frame of an earlier modifier passes on
      // its Frame use too.
      inherited = found->second;
    }
    std::vector<std::string> keys;
    for (std::uint32_t k = 0; k < frames; ++k) {
      const Number frame = static_cast<Number>(first) + k;
      // The base keeps its own uses and is left out. With base 5, first 5 and four frames, the
      // uses go to 6, 7 and 8.
      if (frame == static_cast<Number>(base)) continue;
      std::vector<TextureUse>& uses = tables.pending[frame];
      uses.push_back({UseKind::Frame, 0, name, upper, false, 0});
      uses.insert(uses.end(), inherited.begin(), inherited.end());
      // A frame without a decoded texture has no key and is left out of the group.
      if (const auto key = tables.key_by_number.find(frame); key != tables.key_by_number.end()) {
        keys.push_back(key->second);
      }
    }
    out.animation_groups.emplace_back(std::move(upper), std::move(keys));
  }
}

void attach_pending(Gathered& out, const PackageTables& tables) {
  for (const auto& [number, uses] : tables.pending) {
    const auto key = tables.key_by_number.find(number);
    if (key == tables.key_by_number.end()) continue;
    // at can't miss: record_textures adds the entry before it stores the key in key_by_number.
    out.entries.at(key->second).uses.insert(uses.begin(), uses.end());
  }
}

void resolve_particle_uses(Gathered& out) {
  // Several different pictures can share one label, so each label leads to a list of keys. Labels
  // are put in upper case to match the particle names.
  std::map<std::string, std::vector<std::string>> by_label;
  for (const auto& [key, record] : out.entries)
    by_label[zef::to_upper(record.label)].push_back(key);
  for (const auto& [texture, use] : out.particle_uses) {
    if (const auto found = by_label.find(texture); found != by_label.end()) {
      for (const std::string& key : found->second) out.entries.at(key).uses.insert(use);
    }
    for (const auto& [group, keys] : out.animation_groups) {
      // A particle may name an animation instead of a label; the use then goes to all frames in
      // the group. Both matches are tried, and a name found by neither adds nothing.
      if (group != texture) continue;
      for (const std::string& key : keys) out.entries.at(key).uses.insert(use);
    }
  }
}

}  // namespace

// Returns 0 if no alpha lies below 128, 1 if those below are only 0 or 1, and 2 otherwise. Alphas
// 255 and 128 give 0, 255 and 1 give 1, and 255 and 64 give 2. No pixels at all give 0.
std::uint8_t alpha_class(std::span<const std::uint8_t> pixels) {
  bool opaque = true;
  bool binary = true;
  // Starts at 3 and steps by 4, since alpha is the fourth byte of a pixel.
  for (std::size_t at = 3; at < pixels.size(); at += 4) {
    const std::uint8_t alpha = pixels[at];
    if (alpha >= kOpaqueAlpha) continue;
    opaque = false;
    if (alpha > 1) binary = false;
  }
  return opaque ? 0 : binary ? 1 : 2;
}

std::int32_t use_radius(float radius) {
  // round takes halves away from zero, so 12.5 becomes 13.
  return saturating_cast<std::int32_t>(std::round(radius));
}

std::vector<TextureRecord> run(const CatalogIndex& catalog, std::span<const std::uint8_t> presets) {
  Gathered gathered;
  for (const std::string& name : package_names(catalog)) {
    const auto package = load_package(catalog, name);
    // A package that fails to load is skipped, and the census goes on without it.
    if (!package) continue;
    PackageTables tables;
    // The order of these calls matters: textures supply the keys, definitions supply the object
    // indices for world and trees, animations inherit the uses those two collected, and attaching
    // comes last, before the tables are dropped.
    record_textures(*package, name, gathered, tables);
    record_definitions(package->objects, tables);
    record_world(*package, name, presets, gathered, tables);
    record_trees(*package, name, gathered, tables);
    record_texture_animations(*package, name, gathered, tables);
    attach_pending(gathered, tables);
  }
  // Has to wait for the loop to end, since a particle in one package may name a texture stored in
  // another.
  resolve_particle_uses(gathered);
  std::vector<TextureRecord> records;
  records.reserve(gathered.entries.size());
  // The map is sorted by key, so the records come out in key order, whatever the order of the
  // packages.
  for (auto& [key, record] : gathered.entries) records.push_back(std::move(record));
  return records;
}

nlohmann::json research_report(const CatalogIndex& catalog, std::span<const std::uint8_t> presets,
                               std::span<const std::string> effect_names) {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<TextureRecord> records = run(catalog, presets);
  const std::map<std::string, generate::Keep> kept =
      generate::select_textures(records, effect_names);
  // Covers the census and the selection, but not the building of the report below.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  nlohmann::json keep = nlohmann::json::object();
  for (const auto& [key, reason] : kept) keep[key] = generate::keep_name(reason);
  std::uint64_t texels = 0;
  for (const TextureRecord& record : records) {
    // Widened before multiplying, so a large picture can't overflow the product.
    texels += std::uint64_t{record.width} * record.height;
  }
  nlohmann::json report = nlohmann::json::object();
  report["effect_info"] = effect_names;
  report["entries"] = to_json(records);
  report["keep"] = std::move(keep);
  report["scope"] =
      "RESEARCH: HD texture census (zef_client::hd::census) of the catalog's OBJECTS packages";
  report["seconds"] = seconds;
  report["texels"] = texels;
  report["textures"] = records.size();
  return report;
}

std::expected<void, std::string> write_research_report(const CatalogIndex& catalog,
                                                       std::span<const std::uint8_t> presets,
                                                       std::span<const std::string> effect_names,
                                                       const std::filesystem::path& path) {
  // Indented by two spaces and ended with a line break. The text must outlive the write, which
  // only gets a view of its bytes.
  const std::string text = research_report(catalog, presets, effect_names).dump(2) + "\n";
  return write_file_synced(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zef::client::hd::census
