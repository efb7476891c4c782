// The console game's WAD archive: a u32 entry count, a table of 16-byte
// entries (decoded size, payload offset, path hash, compressed size or -1 for
// a stored payload) and the payloads, each a zlib stream or the bytes as is.
//
// wad::parse checks the table under the caller's size policy: every payload
// lies after the table and inside the archive, and no two payloads overlap.
// It copies no payload; the archive borrows the input bytes, which must stay
// alive while it is used. Entries are decoded one at a time with read_entry.
// Errors are ParseErrors whose reason is the bare message (no format label).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

// The caller's limits for one archive.
struct WadPolicy {
  std::uint64_t max_total_output = 0;  // largest sum of all decoded sizes
  std::uint64_t max_archive_size = 0;  // largest archive length in bytes
  std::uint32_t max_entries = 0;       // largest entry count
  std::uint32_t max_entry_output = 0;  // largest decoded size of one entry
  bool operator==(const WadPolicy&) const = default;
};

// The importer's limits.
inline constexpr WadPolicy kImporterWadPolicy{
    .max_total_output = 0x8000'0000,
    .max_archive_size = 0x4000'0000,
    .max_entries = 100'000,
    .max_entry_output = 0x400'0000,
};

// One table entry.
struct WadEntry {
  std::uint32_t index = 0;  // position in the table
  std::uint32_t decoded_size = 0;
  std::uint32_t file_offset = 0;
  std::uint32_t path_hash = 0;
  std::int32_t raw_compressed_size = 0;  // -1: stored as is

  bool is_stored() const { return raw_compressed_size == -1; }
  // Length of the payload in the archive.
  std::uint64_t stored_length() const {
    return is_stored() ? decoded_size : static_cast<std::uint64_t>(raw_compressed_size);
  }
  bool operator==(const WadEntry&) const = default;
};

struct WadArchive {
  std::vector<WadEntry> entries;  // in table order
  Bytes data;                     // the archive bytes (borrowed)
  // path_hash -> ascending entry indexes, only for hashes carried by two or more entries.
  std::map<std::uint32_t, std::vector<std::uint32_t>> duplicates;
  std::uint64_t total_decoded = 0;  // sum of all decoded sizes
};

namespace wad {

inline constexpr std::uint64_t kEntrySize = 16;
inline constexpr std::uint64_t kTableStart = 4;

// Reads and checks the table.
ParseResult<WadArchive> parse(Bytes data, const WadPolicy& policy);

// How many of the first bytes of an archive of `size` bytes parse_table
// needs, given the first bytes `head` seen so far: 4 while fewer are seen,
// then the table's length (within the size), or 0 when the size alone fails.
std::uint64_t table_length(Bytes head, std::uint64_t size, const WadPolicy& policy);

// The checks and result of parse for an archive of `size` bytes of which
// only the first ones are at hand (at least table_length of them): for an
// archive read piece by piece. `data` of the result stays empty.
ParseResult<WadArchive> parse_table(Bytes head, std::uint64_t size, const WadPolicy& policy);

// The entry's decoded content, exactly decoded_size bytes. A compressed entry
// is inflated in one call; a failure leaves the archive usable.
ParseResult<std::vector<std::uint8_t>> read_entry(const WadArchive& archive, std::uint64_t index);

// The same result as read_entry, from the entry's payload (exactly its
// stored length) held apart from the archive.
ParseResult<std::vector<std::uint8_t>> decode_entry(const WadEntry& entry, Bytes payload);

// The entry's payload as stored in the archive (borrowed).
ParseResult<Bytes> raw_entry(const WadArchive& archive, std::uint64_t index);

// "000042-0000abcd.dat": the index in six or more decimal digits, "-", the
// path hash in eight lower-case hexadecimal digits, ".dat".
std::string entry_file_name(const WadEntry& entry);

}  // namespace wad
}  // namespace zef::formats
