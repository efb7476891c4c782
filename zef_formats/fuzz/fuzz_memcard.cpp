// Fuzzes the memory-card reader: the superblock, both layouts, directory
// listings, file reads and chain walks.
#include <cstddef>
#include <cstdint>

#include "zef/formats/memcard.hpp"

// Walks two levels, the root and its directories, and ignores failed reads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const auto card = memcard::open(Bytes(data, size));
  if (!card) return 0;
  (void)memcard::chain_clusters(*card, card->root_cluster);
  const auto root = memcard::list_root(*card);
  if (!root) return 0;
  for (const DirEntry& dir : *root) {
    (void)memcard::read_file(*card, dir.name, "DirInfo");
    // A directory that can't be listed is skipped, so the remaining root entries still get
    // exercised.
    const auto children = memcard::list_directory(*card, dir);
    if (!children) continue;
    for (const DirEntry& child : *children) {
      const auto bytes = memcard::read_entry(*card, child);
      // A read may fail, but one that succeeds must return exactly the length stated in the entry.
      if (bytes && bytes->size() != child.length) __builtin_trap();
      (void)memcard::chain_clusters(*card, child.cluster);
    }
  }
  return 0;
}
