/*
 * Finds the description chunk of a critter archive and reads its name and kind. The header gives
 * the directory's offset and entry count; the entries are all read and bounds-checked before any
 * chunk is opened. An archive without such a chunk gives an empty optional, not an error.
 */
#include <algorithm>
#include <array>

#include "zef/formats/critter.hpp"
#include "zef/install/level_tables.hpp"

namespace zef::install::config {

namespace {

// Critter archives: the chunk directory and the description chunk.
constexpr std::size_t kDirectoryHeader = 8;
constexpr std::uint32_t kMaxChunks = 64;
constexpr std::uint64_t kDirectoryEntrySize = 16;
// The part of an entry that is used: tag, offset and size, 4 bytes each. The last entry may
// therefore lack its final 4 bytes.
constexpr std::uint64_t kDirectoryEntryRead = 12;
constexpr std::array<std::uint8_t, 4> kDescTag = {'C', 'S', 'E', 'D'};  // "DESC", stored reversed
constexpr std::uint64_t kDescNameWidth = 16;
constexpr std::uint64_t kDescKind = 32;

}  // namespace

ImportResult<std::optional<CritterDescription>> critter_description(formats::Bytes archive) {
  if (archive.size() < kDirectoryHeader) return import_error("chunk directory");
  const formats::ByteReader r(archive, "CRITTER");
  const std::uint64_t directory = r.u32_at(0);
  const std::uint32_t count = r.u32_at(4);
  if (count > kMaxChunks) return import_error("chunk count");

  struct Entry {
    bool desc = false;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  std::vector<Entry> entries;
  entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Computed in 64 bits, so a large 32-bit offset cannot wrap past the check. With the directory
    // at 8, entry 1 starts at 24 and needs 36 bytes.
    const std::uint64_t at = directory + kDirectoryEntrySize * i;
    if (at + kDirectoryEntryRead > archive.size()) return import_error("chunk directory");
    const formats::Bytes tag = archive.subspan(static_cast<std::size_t>(at), kDescTag.size());
    entries.push_back(
        {std::equal(tag.begin(), tag.end(), kDescTag.begin()), r.u32_at(at + 4), r.u32_at(at + 8)});
  }

  std::optional<CritterDescription> found;
  for (const Entry& e : entries) {
    if (!e.desc || e.size == 0) continue;
    const std::uint64_t at = e.offset;
    if (at + kDescNameWidth > archive.size()) return import_error("DESC");
    std::string name = formats::critter::read_name(archive, e.offset, kDescNameWidth);
    if (at + kDescKind + 2 > archive.size()) return import_error("DESC kind");
    // A later description chunk replaces an earlier one.
    found = CritterDescription{std::move(name), r.u16_at(at + kDescKind)};
  }
  return found;
}

}  // namespace zef::install::config
