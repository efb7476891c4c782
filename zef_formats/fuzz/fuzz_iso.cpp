// Fuzzes the ISO 9660 reader: descriptor search in the three layouts and the
// bounded directory walk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zef/formats/iso.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  // The reader is handed its own copy of the input, and the image takes ownership of the reader.
  auto image = iso::read_image(
      std::make_unique<MemoryImageReader>(std::vector<std::uint8_t>(data, data + size)));
  if (!image) return 0;
  const auto& entries = image->entries;
  if (entries.size() > iso::kMaxEntries) __builtin_trap();
  // Equal neighbouring paths pass this check; just a descending pair traps.
  if (!std::is_sorted(entries.begin(), entries.end(),
                      [](const IsoEntry& a, const IsoEntry& b) { return a.path < b.path; })) {
    __builtin_trap();
  }
  for (const IsoEntry& e : entries) {
    // Paths are relative and have no empty component; testing for empty first keeps front and back
    // valid.
    if (e.path.empty() || e.path.front() == '/' || e.path.back() == '/') __builtin_trap();
    if (e.path.find("//") != std::string::npos || e.path.find('\\') != std::string::npos) {
      __builtin_trap();
    }
    // An extent may end exactly at the volume's end: 3 blocks from sector 97 of 100 pass, from
    // sector 98 they trap.
    if (iso::blocks_for(e.size) + e.first_sector > image->volume_blocks) __builtin_trap();
  }
  return 0;
}
