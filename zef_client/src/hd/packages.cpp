/*
 * Loads package members and folds read errors and parse errors into one PackageError. There are
 * two ways in: load_catalog_package writes a JSON entry of file paths under the keys that
 * load_config_package reads, while load_package goes from catalogue labels straight to parsed
 * data. Objects, texture records and texture data are required on both ways, and the first one to
 * fail is the error returned. Animation and world data are optional, with different rules on what
 * counts as a failure.
 */
#include "zef/client/hd/packages.hpp"

#include <algorithm>
#include <utility>

#include "zef/base/platform.hpp"
#include "zef/base/text.hpp"

namespace zef::client {
namespace {

using formats::Bytes;

// The read's error, or the parser's result.
template <class Parse>
auto parse_read(const std::expected<std::vector<std::uint8_t>, PackageError>& bytes, Parse parse)
    -> std::expected<typename decltype(parse(Bytes{}))::value_type, PackageError> {
  if (!bytes) return std::unexpected(bytes.error());
  auto result = parse(Bytes(*bytes));
  if (!result) return std::unexpected(PackageError{std::move(result.error())});
  return std::move(*result);
}

// The file named by a required text member, read whole.
std::expected<std::vector<std::uint8_t>, PackageError> read_member(const nlohmann::json& entry,
                                                                   const char* key) {
  // An entry that is not an object is treated like one without the key, so both end in the same
  // error, such as "package objects path".
  const auto it = entry.is_object() ? entry.find(key) : entry.end();
  if (it == entry.end() || !it->is_string()) {
    return std::unexpected(PackageError{FileError{std::string("package ") + key + " path"}});
  }
  auto bytes = read_file_bounded(path_from_utf8(it->get_ref<const std::string&>()));
  if (!bytes) return std::unexpected(PackageError{std::move(bytes.error())});
  return std::move(*bytes);
}

// Builds the catalogue key: "TITLE" and "OBJECTS.PS2" give "TITLE/OBJECTS.PS2". package_names
// undoes this by cutting off the suffix.
std::string member_label(std::string_view name, std::string_view file) {
  std::string label(name);
  label += '/';
  label += file;
  return label;
}

std::expected<std::vector<std::uint8_t>, PackageError> read_label(const CatalogIndex& catalog,
                                                                  std::string_view name,
                                                                  std::string_view file) {
  auto bytes = read_package(catalog, member_label(name, file));
  if (!bytes) return std::unexpected(PackageError{std::move(bytes.error())});
  return std::move(*bytes);
}

}  // namespace

std::string display(const PackageError& error) {
  if (const auto* file = std::get_if<FileError>(&error)) return file->message;
  // std::get throws on any other alternative, so a new kind of error in PackageError needs its own
  // branch before this line.
  return std::get<formats::ParseError>(error).display();
}

std::expected<LoadedPackage, PackageError> load_config_package(const nlohmann::json& entry) {
  LoadedPackage package;
  auto objects = parse_read(read_member(entry, "objects"), formats::objects::parse);
  if (!objects) return std::unexpected(std::move(objects.error()));
  package.objects = std::move(*objects);
  auto texdefs = parse_read(read_member(entry, "texdef"), formats::texdef::parse);
  if (!texdefs) return std::unexpected(std::move(texdefs.error()));
  package.texdefs = std::move(*texdefs);
  auto textures = read_member(entry, "textures");
  if (!textures) return std::unexpected(std::move(textures.error()));
  package.textures = std::move(*textures);
  // Three outcomes: without a text "anim" member the package simply has no animation, a path that
  // cannot be read fails the whole load, and a file that does not parse is tolerated.
  if (const auto it = entry.find("anim"); it != entry.end() && it->is_string()) {
    auto anim = read_file_bounded(path_from_utf8(it->get_ref<const std::string&>()));
    if (!anim) return std::unexpected(PackageError{std::move(anim.error())});
    package.anim_bytes = std::move(*anim);
    // On a parse failure the raw bytes stay in anim_bytes while anim is left as it was, so
    // non-empty bytes do not imply a parsed animation.
    if (auto parsed = formats::animation::parse(package.anim_bytes))
      package.anim = std::move(*parsed);
  }
  return package;
}

std::expected<nlohmann::json, PackageError> load_catalog_package(const CatalogIndex& catalog,
                                                                 std::string_view name,
                                                                 bool with_anim) {
  // The order matters: "anim" must stay last, because the loop leaves it out by taking the first
  // three pairs.
  static constexpr std::pair<const char*, const char*> kMembers[] = {{"objects", "OBJECTS.PS2"},
                                                                     {"texdef", "TEXDEF.PS2"},
                                                                     {"textures", "TEXTURES.PS2"},
                                                                     {"anim", "ANIM.PS2"}};
  nlohmann::json entry = nlohmann::json::object();
  for (const auto& [key, file] : std::span(kMembers).first(with_anim ? 4 : 3)) {
    const std::string label = member_label(name, file);
    // Just the outcome of this read is used and the bytes are dropped. It makes a member that
    // cannot be read fail here, before its path is handed out. With with_anim set, a missing
    // animation is an error too.
    if (auto bytes = read_package(catalog, label); !bytes) {
      return std::unexpected(PackageError{std::move(bytes.error())});
    }
    auto path = find_package(catalog, label);
    if (!path) return std::unexpected(PackageError{std::move(path.error())});
    // The JSON library throws when it serialises a string that is not valid UTF-8, so the path is
    // converted to valid text first.
    entry[key] = utf8_lossy(path_to_utf8(*path));
  }
  return entry;
}

}  // namespace zef::client

namespace zef::client::hd::census {

std::expected<CensusPackage, PackageError> load_package(const CatalogIndex& catalog,
                                                        std::string_view name) {
  CensusPackage package;
  auto objects = parse_read(read_label(catalog, name, "OBJECTS.PS2"), formats::objects::parse);
  if (!objects) return std::unexpected(std::move(objects.error()));
  package.objects = std::move(*objects);
  auto texdefs = parse_read(read_label(catalog, name, "TEXDEF.PS2"), formats::texdef::parse);
  if (!texdefs) return std::unexpected(std::move(texdefs.error()));
  package.texdefs = std::move(*texdefs);
  auto textures = read_label(catalog, name, "TEXTURES.PS2");
  if (!textures) return std::unexpected(std::move(textures.error()));
  package.textures = std::move(*textures);
  // Animation is best effort: if it cannot be read or parsed, the package loads without it and no
  // error is reported.
  if (auto anim = read_label(catalog, name, "ANIM.PS2")) {
    if (auto parsed = formats::animation::parse(*anim)) {
      package.anim = CensusAnim{std::move(*parsed), std::move(*anim)};
    }
  }
  // Stricter than the animation: a world that cannot be read is left out, but one that was read
  // and does not parse fails the whole package.
  if (auto world = read_label(catalog, name, "WORLDS.PS2")) {
    auto parsed = formats::world::parse(*world);
    if (!parsed) return std::unexpected(PackageError{std::move(parsed.error())});
    package.world = CensusWorld{std::move(*parsed), std::move(*world)};
  }
  return package;
}

// A package is listed as soon as it has an objects label, so load_package may still fail on a name
// from here if another required member is missing.
std::vector<std::string> package_names(const CatalogIndex& catalog) {
  static constexpr std::string_view kSuffix = "/OBJECTS.PS2";
  std::vector<std::string_view> labels;
  labels.reserve(catalog.labels.size());
  // The views point into the catalogue's own labels, which saves copying them for the sort; the
  // names returned are separate strings.
  for (const auto& [label, entry] : catalog.labels) labels.push_back(label);
  // Sorting happens with the suffix still attached, which can differ from the order of the bare
  // names. "A-B" comes before "A", because "-" sorts before the "/" that follows the "A".
  std::ranges::sort(labels);
  std::vector<std::string> names;
  for (const std::string_view label : labels) {
    if (label.ends_with(kSuffix))
      names.emplace_back(label.substr(0, label.size() - kSuffix.size()));
  }
  return names;
}

}  // namespace zef::client::hd::census
