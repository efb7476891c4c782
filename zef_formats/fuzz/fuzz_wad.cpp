// Fuzzes the WAD table checks and the decoding of every entry.
#include <cstddef>
#include <cstdint>

#include "zef/formats/wad.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  // Tight limits keep one run cheap: 4 MiB of output in total, 1 MiB for the archive and for each
  // entry, and 256 entries.
  constexpr WadPolicy kPolicy{.max_total_output = 1 << 22,
                              .max_archive_size = 1 << 20,
                              .max_entries = 256,
                              .max_entry_output = 1 << 20};
  const auto archive = wad::parse(Bytes(data, size), kPolicy);
  if (!archive) return 0;
  for (const WadEntry& e : archive->entries) {
    const auto raw = wad::raw_entry(*archive, e.index);
    const auto content = wad::read_entry(*archive, e.index);
    // A stored entry is not compressed, so its content must be as long as its raw bytes when both
    // reads succeed.
    if (raw && content && e.is_stored() && content->size() != raw->size()) __builtin_trap();
    // Holds for compressed entries as well: a successful read must match the declared decoded
    // size.
    if (content && content->size() != e.decoded_size) __builtin_trap();
    (void)wad::entry_file_name(e);
  }
  (void)wad::read_entry(*archive, archive->entries.size());
  return 0;
}
