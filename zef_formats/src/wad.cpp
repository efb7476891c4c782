/*
 * Reads a WAD archive: a count, a table of fixed-size entries, and payloads that are stored
 * plainly or zlib-compressed. The table can be parsed without the payloads: table_length says how
 * many leading bytes are needed, parse_table validates them against the full archive size, and
 * decode_entry unpacks a payload the caller supplies. With the whole archive in memory, parse does
 * the table steps at once and keeps a view of the data, which raw_entry and read_entry then use.
 * Policy limits are applied while the table is read, before any payload is unpacked.
 */
#include "zef/formats/wad.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "zef/base/fault.hpp"

namespace zef::formats::wad {

namespace {

constexpr std::uint32_t kSizeLimit = 0x8000'0000U;  // decoded sizes and offsets stay below 2^31

std::unexpected<ParseError> error(std::optional<std::uint32_t> entry, std::uint64_t offset,
                                  std::string reason) {
  return std::unexpected(ParseError{entry, offset, std::move(reason)});
}

// Does no bounds check; callers must have proved that four bytes exist at offset.
std::uint32_t u32_at(Bytes data, std::uint64_t offset) {
  return static_cast<std::uint32_t>(data[offset]) |
         static_cast<std::uint32_t>(data[offset + 1]) << 8 |
         static_cast<std::uint32_t>(data[offset + 2]) << 16 |
         static_cast<std::uint32_t>(data[offset + 3]) << 24;
}

// The decompressor's end state as its status word.
std::string_view status_name(int status) {
  switch (status) {
    case Z_OK:
      return "Ok";
    case Z_BUF_ERROR:
      return "BufError";
    case Z_STREAM_END:
      return "StreamEnd";
    default:
      return "Unknown";
  }
}

bool is_zlib_error(int status) {
  // Z_NEED_DICT is positive and has to be named. Z_BUF_ERROR is negative but just means that input
  // or output ran out, which decode_entry reports as a length mismatch.
  return status == Z_NEED_DICT || (status < 0 && status != Z_BUF_ERROR);
}

// inflateEnd on every path out of decode_entry.
struct Inflater {
  z_stream stream{};
  // Set only after inflateInit succeeds, so that inflateEnd is not run on a stream that was never
  // set up.
  bool open = false;
  ~Inflater() {
    if (open) inflateEnd(&stream);
  }
};

}  // namespace

// Can be called twice: a head too short for the count asks for kTableStart bytes, and with those
// in hand the second call gives the full table length. Where the size or count is unacceptable it
// asks for no more than parse_table needs to report the error.
std::uint64_t table_length(Bytes head, std::uint64_t size, const WadPolicy& policy) {
  if (size > policy.max_archive_size || size < kTableStart) return 0;
  if (head.size() < kTableStart) return kTableStart;
  const std::uint32_t count = u32_at(head, 0);
  const std::uint64_t table_end = kTableStart + kEntrySize * count;
  return count > policy.max_entries || table_end > size ? kTableStart : table_end;
}

// head may be just the start of the archive, while size is the length of all of it. The result has
// no data set, so raw_entry and read_entry cannot serve it until data views the whole archive.
ParseResult<WadArchive> parse_table(Bytes head, std::uint64_t size, const WadPolicy& policy) {
  ZEF_ASSERT(head.size() >= table_length(head, size, policy) && head.size() <= size,
             "wad::parse_table needs the whole table");
  const Bytes data = head;
  if (size > policy.max_archive_size) return error(std::nullopt, 0, "archive size limit exceeded");
  if (size < kTableStart) return error(std::nullopt, 0, "truncated count");
  const std::uint32_t count = u32_at(data, 0);
  if (count > policy.max_entries) return error(std::nullopt, 0, "entry count limit exceeded");
  const std::uint64_t table_end = kTableStart + kEntrySize * count;
  if (table_end > size) return error(std::nullopt, kTableStart, "truncated table");

  WadArchive archive;
  archive.entries.reserve(count);
  // First index of each hash; a second sighting opens a duplicate group.
  std::unordered_map<std::uint32_t, std::uint32_t> first_of_hash;
  first_of_hash.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t p = kTableStart + kEntrySize * i;
    WadEntry e;
    e.index = i;
    e.decoded_size = u32_at(data, p);
    e.file_offset = u32_at(data, p + 4);
    e.path_hash = u32_at(data, p + 8);
    e.raw_compressed_size = static_cast<std::int32_t>(u32_at(data, p + 12));
    // The compressed size is signed, and -1 is the one negative value let through.
    if (e.decoded_size >= kSizeLimit || e.file_offset >= kSizeLimit || e.raw_compressed_size < -1) {
      return error(i, p, "negative size/offset or unknown compression sentinel");
    }
    if (e.decoded_size > policy.max_entry_output) {
      return error(i, p, "entry output limit exceeded");
    }
    // Written as a subtraction because the sum itself could wrap and hide the overflow.
    if (archive.total_decoded > std::numeric_limits<std::uint64_t>::max() - e.decoded_size) {
      return error(i, p, "decoded total overflow");
    }
    archive.total_decoded += e.decoded_size;
    if (archive.total_decoded > policy.max_total_output) {
      return error(i, p, "total output limit exceeded");
    }
    if (e.file_offset < table_end || e.file_offset + e.stored_length() > size) {
      return error(i, p + 4, "payload intersects table or exceeds archive");
    }
    // Repeated hashes are recorded, not refused. For a hash at entries 2, 5 and 9, entry 5 opens
    // the group with 2 and 5, and entry 9 joins it.
    const auto [it, inserted] = first_of_hash.try_emplace(e.path_hash, i);
    if (!inserted) {
      std::vector<std::uint32_t>& group = archive.duplicates[e.path_hash];
      if (group.empty()) group.push_back(it->second);
      group.push_back(i);
    }
    archive.entries.push_back(e);
  }

  std::vector<const WadEntry*> by_offset;
  by_offset.reserve(count);
  // Sorting pointers keeps archive.entries in table order, where position equals index. The vector
  // must not grow while they are in use.
  for (const WadEntry& e : archive.entries) by_offset.push_back(&e);
  std::sort(by_offset.begin(), by_offset.end(), [](const WadEntry* a, const WadEntry* b) {
    return a->file_offset != b->file_offset ? a->file_offset < b->file_offset : a->index < b->index;
  });
  for (std::size_t k = 1; k < by_offset.size(); ++k) {
    const WadEntry& a = *by_offset[k - 1];
    const WadEntry& b = *by_offset[k];
    // Comparing neighbours is enough, since each payload that ends by the next start also ends
    // before all later ones. A payload at 100 of length 50 may be followed by one at 150; gaps are
    // allowed.
    if (a.file_offset + a.stored_length() > b.file_offset) {
      return error(b.index, b.file_offset, fmt::format("payload overlaps entry {}", a.index));
    }
  }
  return archive;
}

ParseResult<WadArchive> parse(Bytes data, const WadPolicy& policy) {
  auto archive = parse_table(
      data.first(std::min<std::uint64_t>(data.size(), table_length(data, data.size(), policy))),
      data.size(), policy);
  // This is a view, not a copy, so the caller's bytes must outlive the archive and the spans from
  // raw_entry.
  if (archive) archive->data = data;
  return archive;
}

ParseResult<Bytes> raw_entry(const WadArchive& archive, std::uint64_t index) {
  if (index >= archive.entries.size()) return error(std::nullopt, 0, "entry index out of bounds");
  const WadEntry& e = archive.entries[index];
  return archive.data.subspan(e.file_offset, e.stored_length());
}

ParseResult<std::vector<std::uint8_t>> read_entry(const WadArchive& archive, std::uint64_t index) {
  const ParseResult<Bytes> payload = raw_entry(archive, index);
  if (!payload) return std::unexpected(payload.error());
  return decode_entry(archive.entries[index], *payload);
}

ParseResult<std::vector<std::uint8_t>> decode_entry(const WadEntry& e, Bytes stored) {
  ZEF_ASSERT(stored.size() == e.stored_length(), "wad::decode_entry needs the whole payload");
  if (e.is_stored()) return std::vector<std::uint8_t>(stored.begin(), stored.end());

  // One spare byte exposes content longer than declared.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(e.decoded_size) + 1);
  Inflater z;
  if (inflateInit(&z.stream) != Z_OK) {
    return error(e.index, e.file_offset,
                 fmt::format("zlib: {}", z.stream.msg ? z.stream.msg : zError(Z_MEM_ERROR)));
  }
  z.open = true;
  // zlib's input pointer is not const but inflate never writes through it.
  z.stream.next_in = const_cast<Bytef*>(stored.data());
  z.stream.avail_in = static_cast<uInt>(stored.size());
  // The spare byte also keeps this pointer non-null for an entry of declared size 0, as inflate
  // refuses a null output.
  z.stream.next_out = out.data();
  z.stream.avail_out = static_cast<uInt>(out.size());
  // One call does the whole job. With 100 bytes declared, a stream of 500 stops with 101 produced,
  // so the size test below rejects it.
  const int status = inflate(&z.stream, Z_FINISH);
  const std::uint64_t produced = z.stream.total_out;
  if (is_zlib_error(status)) {
    return error(e.index, e.file_offset,
                 fmt::format("zlib: {}", z.stream.msg ? z.stream.msg : zError(status)));
  }
  if (status == Z_STREAM_END && produced == e.decoded_size) {
    if (z.stream.avail_in != 0) {
      return error(e.index, e.file_offset, "trailing bytes after zlib stream");
    }
    // Drops the spare byte.
    out.resize(e.decoded_size);
    return out;
  }
  return error(e.index, e.file_offset,
               fmt::format("incomplete stream or length mismatch: expected {}, got {} ({})",
                           e.decoded_size, produced, status_name(status)));
}

// Index 12 with hash 0xabc gives "000012-00000abc.dat". The index keeps names distinct when hashes
// repeat.
std::string entry_file_name(const WadEntry& entry) {
  return fmt::format("{:06}-{:08x}.dat", entry.index, entry.path_hash);
}

}  // namespace zef::formats::wad
