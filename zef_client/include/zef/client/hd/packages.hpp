// Loading a package's members: from a package entry of the configuration
// (paths as written), from the catalog (every member checked against its
// digest), and for the HD texture census (with the world file).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/client/config/catalog.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/formats/animation.hpp"
#include "zef/formats/objects.hpp"
#include "zef/formats/texdef.hpp"
#include "zef/formats/world.hpp"

namespace zef::client {

// A read or lookup error, or a reader's format error, as it came.
using PackageError = std::variant<FileError, formats::ParseError>;

// The error's one line of text.
std::string display(const PackageError& error);

struct LoadedPackage {
  formats::ObjectsFile objects;
  formats::TexDefFile texdefs;
  std::vector<std::uint8_t> textures;
  std::vector<std::uint8_t> anim_bytes;  // empty without an "anim" path
  std::optional<formats::AnimFile> anim;  // absent without one or when it does not parse
};

// Reads "objects", "texdef", "textures" and the optional "anim" of an entry.
// A missing or non-text required member gives "package <key> path".
std::expected<LoadedPackage, PackageError> load_config_package(const nlohmann::json& entry);

// The package's entry: "objects", "texdef", "textures" (and "anim" when
// `with_anim`), each file verified against the catalog first.
std::expected<nlohmann::json, PackageError> load_catalog_package(const CatalogIndex& catalog,
                                                                 std::string_view name,
                                                                 bool with_anim);

}  // namespace zef::client

namespace zef::client::hd::census {

struct CensusAnim {
  formats::AnimFile file;
  std::vector<std::uint8_t> bytes;
};

struct CensusWorld {
  formats::World world;
  std::vector<std::uint8_t> bytes;
};

struct CensusPackage {
  formats::ObjectsFile objects;
  formats::TexDefFile texdefs;
  std::vector<std::uint8_t> textures;
  std::optional<CensusAnim> anim;    // absent when unreadable or unparsable
  std::optional<CensusWorld> world;  // absent when unreadable; a bad one fails the load
};

std::expected<CensusPackage, PackageError> load_package(const CatalogIndex& catalog,
                                                        std::string_view name);

// The names of the labels ending "/OBJECTS.PS2", in label byte order.
std::vector<std::string> package_names(const CatalogIndex& catalog);

}  // namespace zef::client::hd::census
