// A package archive for the HD texture tests: member files in a temporary
// folder, listed in a catalog by label with their digests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zef/base/sha256.hpp"
#include "zef/client/config/catalog.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::client::hd_test {

class PackageArchive {
 public:
  // Writes the member under a file name of its own and lists it by label.
  std::filesystem::path add(std::string_view label, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir_.write("f" + std::to_string(count_++), bytes);
    catalog_.labels[std::string(label)] = CatalogEntry{path, sha256_hex(bytes)};
    return path;
  }
  // OBJECTS, TEXDEF and TEXTURES of a package without objects or textures.
  void add_empty_package(std::string_view name) {
    const std::string prefix = std::string(name) + "/";
    add(prefix + "OBJECTS.PS2", testkit::ObjectsFileBuilder().build().bytes);
    add(prefix + "TEXDEF.PS2", testkit::TexDefFileBuilder().build());
    add(prefix + "TEXTURES.PS2", std::vector<std::uint8_t>(16, 0));
  }
  const CatalogIndex& catalog() const { return catalog_; }
  CatalogIndex& catalog() { return catalog_; }
  const testkit::TempDir& dir() const { return dir_; }

 private:
  testkit::TempDir dir_;
  CatalogIndex catalog_;
  int count_ = 0;
};

}  // namespace zef::client::hd_test
