// Fuzzes the readers of the reference documents: the JSON text as a catalog
// (its digests by index and its label index) and as a supported-disc profile.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zef/install/package_tables.hpp"
#include "zef/install/reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::install;
  const auto document =
      install::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  (void)install::catalog_index(*document);
  (void)config::index_catalog(*document, {});
  for (const DiscFile& file : install::disc_file_list(*document)) {
    (void)install::is_plain_disc_path(file.path);
  }
  (void)install::profile_title(*document);
  (void)install::profile_serial(*document);
  return 0;
}
