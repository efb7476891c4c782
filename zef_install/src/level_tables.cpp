/*
 * Builds the JSON entries for one realm's levels by joining that realm's WDATA archive with the
 * catalogue index and the executable's monster table. build_level_tables resolves and parses the
 * archive, orders its levels, and hands those with a known WORLDS.PS2 to level_entry, which
 * gathers items, monsters, critters and object files. ConfigContext is shared between levels: it
 * keeps the monster table after the first read and collects packages and monster records as a side
 * effect, so entries can name packages by key. The first error ends the whole realm.
 */
#include "zef/install/level_tables.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "zef/core/level.hpp"
#include "zef/formats/critter.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::install::config {

namespace {

using nlohmann::json;

// find_realm looks rows up by letter. The world number is copied into level entries and also picks
// the golem's name, and an empty title makes realm_title build one from the name.
constexpr std::array<Realm, 13> kRealms{{
    {'A', 1, "CASTLE", ""},
    {'B', 2, "MOUNT", ""},
    {'C', 3, "DESERT", ""},
    {'D', 4, "FOREST", ""},
    {'E', 5, "TEMPLE", ""},
    {'F', 6, "HELL", ""},
    {'G', 7, "TOWN", "The Poison Fields"},
    {'H', 8, "BATTLE", ""},
    {'I', 9, "ICE", ""},
    {'J', 10, "DREAM", ""},
    {'K', 11, "SKY", ""},
    {'S', 12, "SECRET", "Treasure room"},
    {'L', 13, "TOWER", "The Tower"},
}};

// The arguments of the enemy list for every realm, the tower included.
constexpr std::int32_t kEnemyListWorld = 0;
constexpr std::int32_t kEnemyListMode = 3;

// Monster type codes.
constexpr std::int32_t kGolem = 29;
constexpr std::int32_t kGargoyle = 32;
constexpr std::int32_t kLastBoss = 44;
constexpr std::int32_t kAuxVariant = 4;
constexpr std::int32_t kNumberedVariants = 10;  // variants above this give a numbered folder

constexpr std::int32_t kHellWorld = 6;
constexpr std::int32_t kIceWorld = 9;

// Critter names of the codes 33 to 44.
constexpr std::array<std::string_view, 12> kBossCritters = {
    "GENERAL", "DRAGON", "CHIMERA", "DJINN",   "DRIDER",  "PBOSS",
    "YETI",    "WRAITH", "LICH",    "SKORNE1", "SKORNE2", "GARM"};

// Description kinds of critter archives.
constexpr std::uint16_t kKindWorldFolder = 3;
constexpr std::uint16_t kKindWorldFolder2 = 8;
constexpr std::uint16_t kKindGargoyle = 7;

// The gargoyle's name field of an ENMY record.
constexpr std::size_t kEnemyGargoyleName = 16;
// With the offset above, the name occupies bytes 16 to 23 of the raw record.
constexpr std::size_t kEnemyGargoyleWidth = 8;

// Lowers only ASCII A to Z and leaves the first character as it is, so the result does not depend
// on the locale: "CASTLE" becomes "Castle".
std::string capitalised(std::string_view upper) {
  std::string out;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    const char c = upper[i];
    out.push_back(i == 0 || c < 'A' || c > 'Z' ? c : static_cast<char>(c - 'A' + 'a'));
  }
  return out;
}

// Sort key and pointer for one level. The pointer refers into WorldData::levels, so the parsed
// data must outlive the candidates and its vector must not change meanwhile.
struct Candidate {
  const formats::LevelEntry* level = nullptr;
  bool no_boss = false;  // F: the boss kind (the word at byte 68) is negative
  // From level_number, so 0 also covers names without a usable number.
  std::int32_t number = 0;
};

struct Slot {
  std::int32_t code = -1;
  std::int32_t variant = 0;
  // Index into WorldData::enemies, set only for slots the enemy list marks as present;
  // gargoyle_name checks its range before use.
  std::optional<std::uint32_t> enmy;
};

// Reads the executable's monster type table into the context once.
ImportResult<> load_monster_table(ConfigContext& context) {
  // A failed read leaves the optional empty, so the table is either complete or absent.
  if (context.monster_table) return {};
  ImportResult<MonsterTable> table = read_monster_table(context.executable);
  if (!table) return std::unexpected(std::move(table.error()));
  context.monster_table.emplace(std::move(*table));
  return {};
}

// Names the critter for code 29 and codes 32 to 44, exactly the codes monster_list leaves out, so
// a slot's code can land in only one of the two lists. Any other code gives nullopt, which the
// caller skips.
std::optional<std::string> critter_name(std::int32_t code, std::int32_t world,
                                        const std::optional<std::string>& gargoyle) {
  if (code == kGolem) {
    if (world == kHellWorld) return "GOLEMF";
    if (world == kIceWorld) return "GOLEMI";
    return "GOLEM";
  }
  if (code == kGargoyle) {
    // Without a name from an ENMY record there is no archive to look for, so the gargoyle is left
    // out and the level still imports.
    if (!gargoyle) return std::nullopt;
    return "GAR_" + *gargoyle;
  }
  if (code > kGargoyle && code <= kLastBoss) {
    // Code 33 gives index 0, "GENERAL"; code 44 gives index 11, "GARM". Moving kGargoyle or
    // kLastBoss means resizing the array to match.
    return std::string(kBossCritters[static_cast<std::size_t>(code - kGargoyle - 1)]);
  }
  return std::nullopt;
}

// The monster type records of the level's slots, in slot order; the
// context's monster type table has been read.
ImportResult<std::vector<MonsterType>> monster_list(ConfigContext& context,
                                                    std::span<const Slot> slots) {
  std::vector<MonsterType> out;
  std::set<std::int32_t> seen;
  for (const Slot& slot : slots) {
    const std::int32_t code = slot.code;
    if (code < 0 || code == kGolem || (code >= kGargoyle && code <= kLastBoss)) continue;
    // The first slot with a code decides the variant. Later slots with the same code are ignored
    // even if their variant differs, or if the first one was dropped by the checks below.
    if (!seen.insert(code).second) continue;
    const auto row = context.monster_table->find(code);
    if (row == context.monster_table->end()) continue;
    std::string folder = "MONSTERS/" + row->second.name;
    // Variant 4 appends "AUX"; variant 12 appends "2", since 12 - 10 = 2. Other values up to and
    // including 10 use the plain folder.
    if (slot.variant == kAuxVariant) {
      folder += "AUX";
    } else if (slot.variant > kNumberedVariants) {
      folder += std::to_string(slot.variant - kNumberedVariants);
    }
    // A folder whose ANIM.PS2 is not in the index drops the monster from the level without an
    // error.
    if (!context.index.has(folder + "/ANIM.PS2")) continue;
    // Cuts off "MONSTERS/" again: the package is stored as the bare folder name, and level_entry
    // puts the prefix back when it calls add_package.
    out.push_back({code, folder.substr(folder.find('/') + 1), row->second.prefix});
  }
  return out;
}

ImportResult<std::optional<std::string>> gargoyle_name(const formats::WorldData& data,
                                                       std::span<const Slot> slots) {
  std::optional<std::string> name;
  for (const Slot& slot : slots) {
    // The loop runs on after a match, so with several gargoyle slots the last one's name is used
    // for the whole level.
    if (slot.code != kGargoyle || !slot.enmy) continue;
    if (*slot.enmy >= data.enemies.size()) return import_error("ENMY index");
    name = formats::critter::read_name(data.enemies[*slot.enmy].raw, kEnemyGargoyleName,
                                       kEnemyGargoyleWidth);
  }
  return name;
}

// The critter object of one critter name.
ImportResult<json> critter_object(ConfigContext& context, const std::string& critter,
                                  const formats::WorldData& data,
                                  const std::optional<std::string>& gargoyle) {
  ImportResult<std::string> wad =
      resolve_package(context.index, fmt::format("CRITTER/{}.WAD", critter));
  if (!wad) return std::unexpected(wad.error());
  ImportResult<std::vector<std::uint8_t>> bytes = read_data_file(context.data_dir, *wad);
  if (!bytes) return std::unexpected(bytes.error());
  ImportResult<std::optional<CritterDescription>> desc = critter_description(*bytes);
  if (!desc) return std::unexpected(desc.error());

  json object = json::object();
  object["wad"] = std::move(*wad);
  // Only "wad" is guaranteed in the result; an archive without a description ends here, and "anim"
  // and "lib" are added when the index knows the files.
  if (!*desc) return object;

  const CritterDescription& d = **desc;
  std::string label;
  // These kinds keep one folder per world: name X in world Y gives MONSTERS/X/Y/ANIM.PS2. The
  // world name is therefore required here, and its absence is an error and not a skipped
  // animation.
  if (d.kind == kKindWorldFolder || d.kind == kKindWorldFolder2) {
    if (!data.world_name) return import_error("WRLD directory");
    label = fmt::format("MONSTERS/{}/{}/ANIM.PS2", d.name, *data.world_name);
  } else if (d.kind == kKindGargoyle) {
    if (!gargoyle) return import_error("kind 7 without a gargoyle name");
    label = fmt::format("MONSTERS/{}_{}/ANIM.PS2", d.name, *gargoyle);
  } else {
    label = fmt::format("MONSTERS/{}/ANIM.PS2", d.name);
  }
  if (d.name.empty() || !context.index.has(label)) return object;

  ImportResult<std::string> anim = resolve_package(context.index, label);
  if (!anim) return std::unexpected(anim.error());
  object["anim"] = std::move(*anim);
  // Dropping the last path part turns the ANIM.PS2 label into its folder, which works for the
  // one-level and the two-level folders alike.
  const std::string folder = label.substr(0, label.rfind('/'));
  if (context.index.has(folder + "/OBJECTS.PS2")) object["lib"] = folder;
  return object;
}

// Assembles one level's object, registering the packages it refers to in the context on the way.
// An error can leave packages already added behind, so the context is only meaningful after
// success.
ImportResult<json> level_entry(ConfigContext& context, const Realm& realm,
                               const formats::WorldData& data, const Candidate& candidate,
                               const std::string& wdata_path) {
  const formats::LevelEntry& level = *candidate.level;

  // Item packages: the realm's (levels without a boss only), then the
  // level's own.
  json items = json::array();
  std::vector<std::string> item_names;
  // Makes a one-letter string from the realm letter. A bossless level named A1 thus tries
  // ITEMS/LEVELA and ITEMS/LEVELA1 and lists them as ITEMS_A and ITEMS_A1.
  if (candidate.no_boss) item_names.emplace_back(1, realm.letter);
  item_names.push_back(level.name);
  for (const std::string& name : item_names) {
    // Item packages are optional, with ANIM.PS2 as the test for their presence. Once it is found,
    // add_package insists on the other object files too.
    if (!context.index.has(fmt::format("ITEMS/LEVEL{}/ANIM.PS2", name))) continue;
    const std::string key = fmt::format("ITEMS_{}", name);
    // The realm's key comes up again for each bossless level; add_package returns at once when the
    // key exists, so the levels share one package.
    if (auto added = add_package(context, key, fmt::format("ITEMS/LEVEL{}", name)); !added) {
      return std::unexpected(added.error());
    }
    items.push_back(key);
  }

  const auto list = core::level::enemy_list(data.enemies, level, kEnemyListWorld, kEnemyListMode);
  if (!list) return import_error(list.error());
  std::array<Slot, core::kLevelEnemySlots> slots;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    slots[k].code = list->types[k];
    slots[k].variant = list->subtypes[k];
    if (list->slots[k].present) slots[k].enmy = list->slots[k].enmy_index;
  }

  // Every level reads the table, whether or not one of its slots needs it.
  if (auto loaded = load_monster_table(context); !loaded) return std::unexpected(loaded.error());
  // monster_list dereferences the table without checking it, so the load has to come before this
  // call.
  ImportResult<std::vector<MonsterType>> monsters = monster_list(context, slots);
  if (!monsters) return std::unexpected(monsters.error());
  json monster_types = json::array();
  json monster_packages = json::array();
  for (const MonsterType& m : *monsters) {
    context.monsters.insert(m);
    if (auto added = add_package(context, m.package, "MONSTERS/" + m.package); !added) {
      return std::unexpected(added.error());
    }
    monster_types.push_back(monster_record(m));
    monster_packages.push_back(m.package);
  }

  ImportResult<std::optional<std::string>> gargoyle = gargoyle_name(data, slots);
  // The name must be known before the critter loop, which needs it both for the archive name and
  // for the animation folder.
  if (!gargoyle) return std::unexpected(gargoyle.error());

  json critters = json::array();
  std::set<std::int32_t> seen;
  for (const Slot& slot : slots) {
    // One critter per code is enough, because within a level the name depends only on the code,
    // the realm's world and the single gargoyle name.
    if (!seen.insert(slot.code).second) continue;
    const std::optional<std::string> name = critter_name(slot.code, realm.world, *gargoyle);
    if (!name) continue;
    ImportResult<json> critter = critter_object(context, *name, data, *gargoyle);
    if (!critter) return std::unexpected(critter.error());
    critters.push_back(std::move(*critter));
  }
  for (const json& critter : critters) {
    const auto lib = critter.find("lib");
    if (lib == critter.end()) continue;
    // critter_object stores "lib" only as a string, which get_ref relies on. The folder serves as
    // both package key and label.
    const std::string& folder = lib->get_ref<const std::string&>();
    if (auto added = add_package(context, folder, folder); !added) {
      return std::unexpected(added.error());
    }
  }

  ImportResult<std::string> worlds =
      resolve_package(context.index, fmt::format("LEVELS/LEVEL{}/WORLDS.PS2", level.name));
  if (!worlds) return std::unexpected(worlds.error());
  const std::string package = fmt::format("LEVELS/LEVEL{}", level.name);
  // A level's ANIM.PS2 is optional, so its presence is passed on; OBJECTS, TEXDEF and TEXTURES are
  // required and fail the level when missing.
  ImportResult<json> files =
      find_object_files(context.index, package, context.index.has(package + "/ANIM.PS2"));
  if (!files) return std::unexpected(files.error());

  json entry = json::object();
  entry["name"] = level.name;
  entry["index"] = level.index;
  entry["world"] = realm.world;
  entry["wdata"] = wdata_path;
  entry["title"] = realm_title(realm);
  entry["worlds"] = std::move(*worlds);
  entry["level"] = std::move(*files);
  entry["items"] = std::move(items);
  entry["monsters"] = std::move(monster_packages);
  entry["monster_types"] = std::move(monster_types);
  entry["critters"] = std::move(critters);
  return entry;
}

}  // namespace

// The match is case-sensitive. The pointer refers to the constant table and stays valid for the
// whole run; an unknown letter gives null.
const Realm* find_realm(char letter) {
  const auto it = std::find_if(kRealms.begin(), kRealms.end(),
                               [&](const Realm& r) { return r.letter == letter; });
  return it == kRealms.end() ? nullptr : &*it;
}

// 'A' gives "Castle realm (A)", while 'L' has a title of its own and gives "The Tower".
std::string realm_title(const Realm& realm) {
  if (!realm.title.empty()) return std::string(realm.title);
  return fmt::format("{} realm ({})", capitalised(realm.name), realm.letter);
}

// Reads the number after the first character: "A12" gives 12 and "A-3" gives -3. An empty name, no
// digits, trailing text as in "A3x" or a value beyond 32 bits all give 0.
std::int32_t level_number(std::string_view name) {
  if (name.empty()) return 0;
  // The first character may take several bytes (names are Latin-1 as UTF-8).
  std::size_t first = 1;
  while (first < name.size() && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80) ++first;
  std::string_view digits = name.substr(first);
  // from_chars accepts a minus sign but no plus, so the plus is removed by hand; the second test
  // keeps "+-3" from being read as -3.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return 0;
  }
  std::int32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) return 0;
  return value;
}

// Each row holds a 32-bit code, a 16-byte name at offset 4 and a 16-byte prefix at offset 20. The
// whole block is read first, so a range that cannot be read fails before any row is used.
ImportResult<MonsterTable> read_monster_table(const formats::ElfFile& executable) {
  const formats::ParseResult<formats::Bytes> bytes =
      formats::elf::read_at(executable, kMonsterTableAddress, kMonsterTableRows * kMonsterRowSize);
  if (!bytes) return std::unexpected(ImportError::from(bytes.error()));
  const formats::ByteReader r(*bytes, "monster type table");
  MonsterTable table;
  for (std::uint32_t i = 0; i < kMonsterTableRows; ++i) {
    const formats::Bytes row = bytes->subspan(i * kMonsterRowSize, kMonsterRowSize);
    // When a code occurs in several rows, the last row wins.
    table.insert_or_assign(r.i32_at(i * kMonsterRowSize),
                           MonsterRow{formats::critter::read_name(row, 4, 16),
                                      formats::critter::read_name(row, 20, 16)});
  }
  return table;
}

// Returns the realm's entries in sorted order. An unknown letter is an error, but a realm none of
// whose levels are in the index gives an empty list.
ImportResult<std::vector<json>> build_level_tables(ConfigContext& context, char letter) {
  const Realm* realm = find_realm(letter);
  if (realm == nullptr) return import_error("realm");

  ImportResult<std::string> wdata_path =
      resolve_package(context.index, fmt::format("WDATA/{}.WAD", realm->name));
  if (!wdata_path) return std::unexpected(wdata_path.error());
  ImportResult<std::vector<std::uint8_t>> bytes = read_data_file(context.data_dir, *wdata_path);
  if (!bytes) return std::unexpected(bytes.error());
  const formats::ParseResult<formats::WorldData> data = formats::wdata::parse(*bytes);
  if (!data) return std::unexpected(ImportError::from(data.error()));

  std::vector<Candidate> candidates;
  candidates.reserve(data->levels.size());
  for (const formats::LevelEntry& level : data->levels) {
    // The cast makes the top bit a sign: 0xFFFFFFFF becomes -1 and marks the level as having no
    // boss.
    candidates.push_back(
        {&level, static_cast<std::int32_t>(level.boss_type) < 0, level_number(level.name)});
  }
  // Bossless levels come first, as the negated flag is false for them and false sorts before true;
  // then the number decides. Bossless 3, boss 2 and bossless 1 end up as 1, 3, 2. Equal keys keep
  // the archive's order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return std::pair(!a.no_boss, a.number) < std::pair(!b.no_boss, b.number);
                   });

  std::vector<json> entries;
  for (const Candidate& candidate : candidates) {
    // The archive may list levels the index has no world file for; these are passed over, whereas
    // a failure inside level_entry stops the realm.
    if (!context.index.has(fmt::format("LEVELS/LEVEL{}/WORLDS.PS2", candidate.level->name))) {
      continue;
    }
    ImportResult<json> entry = level_entry(context, *realm, *data, candidate, *wdata_path);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace zef::install::config
