/*
 * Reads the JSON configuration into a ToolConfig, which holds the document and its catalog, or a
 * full GameConfig. Both loaders start with read_document, which may move the process to the
 * configuration's folder, so the relative paths opened afterwards resolve from there.
 * read_game_config then fills its result in dependency order: package animations before the
 * monsters that use them, and world data as levels ask for it. Required values that are missing
 * end the load with a short error, while optional ones leave defaults.
 */
#include "zef/client/config/config.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "zef/base/file_io.hpp"
#include "zef/base/platform.hpp"
#include "zef/base/text.hpp"
#include "zef/client/config/json_file.hpp"
#include "zef/client/config/paths.hpp"

namespace zef::play {
namespace {

using nlohmann::json;
using Path = std::filesystem::path;

template <class T>
using Result = std::expected<T, std::string>;

std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

// Returns a shared null for a missing key or a non-object, so nested lookups need no checks in
// between. A key that is present with a null value looks the same as a missing one.
const json& member(const json& object, std::string_view key) {
  static const json null;
  if (!object.is_object()) return null;
  const auto it = object.find(key);
  return it == object.end() ? null : *it;
}

// The pointer refers to the string inside the document and lasts as long as that value does.
const std::string* text(const json& value) {
  return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

std::vector<std::string> texts_of(const json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const json& element : list) {
    // Elements that are not strings are dropped without an error, so positions in the result may
    // differ from those in the list.
    if (const std::string* t = text(element)) out.push_back(*t);
  }
  return out;
}

NameMap name_map(const json& object) {
  NameMap out;
  if (!object.is_object()) return out;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string* t = text(it.value());
    if (t == nullptr) continue;
    std::string key = it.key();
    // toupper needs a value in the unsigned char range; a negative char would be undefined
    // behaviour.
    std::ranges::transform(key, key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Keys that differ only in case collapse into one and the later wins. The JSON object iterates
    // in sorted order, so of "INTRO" and "Intro" the path of "Intro" is kept. Lookups must use
    // upper-case keys.
    out.insert_or_assign(std::move(key), path_from_utf8(*t));
  }
  return out;
}

// Steps shared by both loaders: read, parse, and "base".
Result<json> read_document(const Path& path) {
  auto document = client::read_json_file(path);
  if (!document) return fail(document.error().message);
  const std::string* base = text(member(*document, "base"));
  if (base != nullptr && *base == "config") {
    Path folder = path.parent_path();
    // A bare file name such as "config.json" has no parent path, and current_path would fail on an
    // empty one.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    // Affects the whole process and is not undone. It comes after the read, because the path given
    // may itself be relative to the old directory.
    std::filesystem::current_path(folder, ec);
    if (ec) return fail(path_to_utf8(folder) + ": " + ec.message());
  }
  return std::move(*document);
}

Result<client::CatalogIndex> open_catalog(const json& document) {
  const json& catalog = member(document, "catalog");
  const std::string* names = text(member(catalog, "names"));
  if (names == nullptr) return fail("catalog names");
  const std::string* archive = text(member(catalog, "archive"));
  if (archive == nullptr) return fail("catalog archive");
  const std::string* root = text(member(catalog, "root"));
  if (root == nullptr) return fail("catalog root");
  auto index = client::index_catalog(*names, *archive, *root);
  if (!index) return fail(index.error().message);
  return std::move(*index);
}

Result<float> presentation_number(const json& presentation, std::string_view key) {
  const json& value = member(presentation, key);
  // Null is tested first, so an absent key is reported as missing and not as a wrong type.
  if (value.is_null()) return fail("sim_start: missing field `" + std::string(key) + "`");
  if (!value.is_number()) {
    return fail("sim_start: " + std::string(key) + ": invalid type " +
                std::string(value.type_name()) + ", expected a number");
  }
  return static_cast<float>(value.get<double>());
}

Result<Presentation> read_presentation(const json& document) {
  Presentation out;
  const std::string* sim_start = text(member(document, "sim_start"));
  // Without "sim_start" the default Presentation is used. Once it is named, the file, the field of
  // view and all three offsets must be valid.
  if (sim_start == nullptr) return out;
  auto file = client::read_json_file(path_from_utf8(*sim_start));
  if (!file) return fail(file.error().message);
  const json& presentation = member(*file, "presentation");
  if (!presentation.is_object()) return fail("sim_start: missing field `presentation`");
  auto fov = presentation_number(presentation, "camera_fov");
  if (!fov) return fail(fov.error());
  out.camera_fov = *fov;
  const json& offset = member(presentation, "attention_offset_810");
  if (!offset.is_array()) {
    return fail("sim_start: attention_offset_810: invalid type " + std::string(offset.type_name()) +
                ", expected an array of 3 numbers");
  }
  if (offset.size() != 3) {
    return fail("sim_start: attention_offset_810: invalid length " + std::to_string(offset.size()) +
                ", expected 3 numbers");
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (!offset[i].is_number()) {
      return fail("sim_start: attention_offset_810: invalid type " +
                  std::string(offset[i].type_name()) + ", expected a number");
    }
    out.attention_offset_810[i] = static_cast<float>(offset[i].get<double>());
  }
  return out;
}

// Needs the finished package-to-animation map: a monster whose package has no animation path there
// fails the load.
Result<std::vector<MonsterKind>> read_monsters(const json& list,
                                               const std::map<std::string, Path>& anims) {
  if (!list.is_array()) return fail("config monsters");
  std::vector<MonsterKind> out;
  out.reserve(list.size());
  for (const json& element : list) {
    MonsterKind kind;
    const auto type = json_low_i32(member(element, "type"));
    if (!type) return fail("monster type");
    kind.type = *type;
    const std::string* package = text(member(element, "package"));
    if (package == nullptr) return fail("monster package");
    kind.package = *package;
    const std::string* prefix = text(member(element, "prefix"));
    if (prefix == nullptr) return fail("monster prefix (rerun run_play.py)");
    kind.prefix = *prefix;
    const auto anim = anims.find(kind.package);
    if (anim == anims.end()) return fail("monster package anim");
    kind.anim = anim->second;
    out.push_back(std::move(kind));
  }
  return out;
}

// The name of the movie in bytes 52..67 of the level's record, if any.
std::string level_movie(const formats::WorldData& data, const json& index) {
  constexpr std::size_t kMovieAt = 52;
  constexpr std::size_t kMovieSize = 16;
  // Yields an empty name instead of an error. read_level reports an index that is not an unsigned
  // number later on, but one past the last record is accepted and simply has no movie.
  if (!index.is_number_unsigned()) return {};
  const auto i = index.get<std::uint64_t>();
  if (i >= data.levels.size()) return {};
  // The record must hold at least 68 bytes, 52 + 16, for this slice to be valid.
  const auto field = std::span(data.levels[i].raw).subspan(kMovieAt, kMovieSize);
  // The name ends at the first zero byte; without one, all 16 bytes are used.
  const auto end = std::ranges::find(field, std::uint8_t{0});
  return utf8_lossy(std::span(field.begin(), end));
}

Result<std::shared_ptr<const formats::WorldData>> world_data(GameConfig& config,
                                                             const std::string& path) {
  // Levels that name the same file share one parsed copy. The key is the path as written, so two
  // spellings of one file are parsed separately. Failures are not stored.
  if (const auto cached = config.world_data.find(path); cached != config.world_data.end()) {
    return cached->second;
  }
  auto bytes = client::read_file_bounded(path_from_utf8(path));
  if (!bytes) return fail(bytes.error().message);
  auto parsed = formats::wdata::parse(*bytes);
  if (!parsed)
    return fail(client::shown_path(path_from_utf8(path)) + ": " + parsed.error().display());
  auto shared = std::make_shared<const formats::WorldData>(std::move(*parsed));
  config.world_data.emplace(path, shared);
  return shared;
}

// The elements that `read` accepts, in order.
template <class Read>
auto accepted(const json& list, Read read) {
  // The element type comes from the optional-like result of read. Entries it rejects are left out
  // silently, and a value that is not a list gives an empty result.
  std::vector<typename std::invoke_result_t<Read, const json&>::value_type> out;
  if (!list.is_array()) return out;
  for (const json& element : list) {
    if (auto entry = read(element)) out.push_back(std::move(*entry));
  }
  return out;
}

Result<LevelEntry> read_level(GameConfig& config, const json& element) {
  const std::string* wdata = text(member(element, "wdata"));
  if (wdata == nullptr) return fail("level wdata");
  // Loaded before the other fields because the movie name is looked up in it.
  auto data = world_data(config, *wdata);
  if (!data) return fail(data.error());
  LevelEntry level;
  level.movie = level_movie(**data, member(element, "index"));
  const std::string* name = text(member(element, "name"));
  if (name == nullptr) return fail("level name");
  level.name = *name;
  const json& index = member(element, "index");
  if (!index.is_number_unsigned()) return fail("level index");
  level.index = index.get<std::uint64_t>();
  const auto world = json_low_i32(member(element, "world"));
  if (!world) return fail("level world");
  level.world = *world;
  level.wdata = *wdata;
  if (const std::string* title = text(member(element, "title"))) level.title = *title;
  // "monsters", "monster_types" and "critters" may be absent and are then empty, whereas "items"
  // must be a list, even if an empty one.
  level.monsters = texts_of(member(element, "monsters"));
  level.monster_types = accepted(member(element, "monster_types"), read_monster_type_entry);
  const std::string* worlds = text(member(element, "worlds"));
  if (worlds == nullptr) return fail("level worlds");
  level.worlds = path_from_utf8(*worlds);
  level.level = member(element, "level");
  const json& items = member(element, "items");
  if (!items.is_array()) return fail("level items");
  level.items = texts_of(items);
  level.critters = accepted(member(element, "critters"), read_critter_entry);
  return level;
}

// Every part is optional, and a missing "audio" section gives empty inputs. A "rom" that is named
// must be readable and parse; the "zrq" path is only recorded here.
Result<AudioInputs> read_audio(const json& audio) {
  AudioInputs out;
  if (const std::string* rom = text(member(audio, "rom"))) {
    auto bytes = client::read_file_bounded(path_from_utf8(*rom));
    if (!bytes) return fail(bytes.error().message);
    auto table = formats::audio::parse_table(*bytes);
    if (!table)
      return fail(client::shown_path(path_from_utf8(*rom)) + ": " + table.error().display());
    out.table = std::move(*table);
  }
  if (const std::string* zrq = text(member(audio, "zrq"))) out.zrq = path_from_utf8(*zrq);
  out.banks = name_map(member(audio, "banks"));
  out.streams = name_map(member(audio, "streams"));
  return out;
}

}  // namespace

// For tools that need just the document and the catalog; levels, monsters and the other game
// sections are not checked.
std::expected<ToolConfig, std::string> load_config(const std::filesystem::path& path) {
  auto document = read_document(path);
  if (!document) return fail(document.error());
  auto catalog = open_catalog(*document);
  if (!catalog) return fail(catalog.error());
  return ToolConfig{std::move(*document), std::move(*catalog)};
}

std::expected<GameConfig, std::string> read_game_config(const std::filesystem::path& path) {
  auto document = read_document(path);
  if (!document) return fail(document.error());
  GameConfig config;
  config.document = std::move(*document);
  // Refers into config, so config.document must not be replaced or moved from while the steps
  // below still read from it.
  const json& doc = config.document;

  // A saves path from the document is kept as written; the default folder is looked up only when
  // none is given, so its failure cannot affect a configuration that names one.
  if (const std::string* saves = text(member(doc, "saves"))) {
    config.saves = *saves;
  } else {
    auto saves_dir = client::default_saves_dir();
    if (!saves_dir) return fail(saves_dir.error().message);
    config.saves = std::move(*saves_dir);
  }

  auto presentation = read_presentation(doc);
  if (!presentation) return fail(presentation.error());
  config.presentation = *presentation;

  const json& packages = member(doc, "packages");
  if (!packages.is_object()) return fail("config packages");
  for (auto it = packages.begin(); it != packages.end(); ++it) {
    // A package without an animation is left out of this map without an error. It matters only if
    // a monster names that package, which read_monsters then refuses.
    if (const std::string* anim = text(member(it.value(), "anim"))) {
      config.package_anims.emplace(it.key(), *anim);
    }
  }

  auto monsters = read_monsters(member(doc, "monsters"), config.package_anims);
  if (!monsters) return fail(monsters.error());
  config.monsters = std::move(*monsters);
  for (const MonsterKind& kind : config.monsters) config.monster_packages.insert(kind.package);

  const json& levels = member(doc, "levels");
  if (!levels.is_array()) return fail("config levels");
  config.levels.reserve(levels.size());
  for (const json& element : levels) {
    auto level = read_level(config, element);
    if (!level) return fail(level.error());
    config.levels.push_back(std::move(*level));
  }
  constexpr std::int32_t kTowerWorld = 13;
  // At least one level must belong to world 13, so an empty level list passes the array check
  // above but fails here.
  if (std::ranges::none_of(config.levels,
                           [](const LevelEntry& l) { return l.world == kTowerWorld; })) {
    return fail(
        "the configuration has no Tower level (run_play.py builds the campaign by default)");
  }

  for (auto it = packages.begin(); it != packages.end(); ++it) {
    // Copies every package's JSON value, including those without an animation path.
    config.packages.emplace(it.key(), it.value());
  }

  auto audio = read_audio(member(doc, "audio"));
  if (!audio) return fail(audio.error());
  config.audio = std::move(*audio);

  // Only the path is required and stored; the executable is not opened here.
  const std::string* elf = text(member(doc, "elf"));
  if (elf == nullptr) return fail("config elf");
  config.elf = *elf;

  auto catalog = open_catalog(doc);
  if (!catalog) return fail(catalog.error());
  config.catalog = std::move(*catalog);

  // Optional, but a file that is named and cannot be read or parsed fails the whole load.
  if (const std::string* game_start = text(member(doc, "game_start"))) {
    auto start = client::read_json_file(path_from_utf8(*game_start));
    if (!start) return fail(start.error().message);
    config.game_start = std::move(*start);
  }

  config.movies = name_map(member(doc, "movies"));
  return config;
}

}  // namespace zef::play
