// Fuzzes the manifest reader: the output files of its entries, then the label
// index built from a catalog of the same text with those files.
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
  auto files = config::manifest_output_files(*document);
  if (!files) return 0;
  (void)config::index_catalog(*document, std::move(*files));
  return 0;
}
