/*
 * Splits critter data into lists of fixed-size raw records, one list for each known chunk tag.
 * parse makes two passes: the first reads the directory and checks the records of known chunks,
 * the second copies them out relying on those checks. read_name later extracts a text field from
 * one of the copied records.
 */
#include "zef/formats/critter.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"

namespace zef::formats::critter {
namespace {

// Position of the count word inside a directory entry.
constexpr std::uint64_t kEntryCountField = 8;

// Ties a tag to its record size in bytes and, through a member pointer, to the list that receives
// the records. Both passes of parse are driven by this table, so a new kind needs a row here and a
// matching list in CritterData.
struct Kind {
  std::string_view tag;
  std::uint64_t record_size;
  std::vector<CritterRecord> CritterData::*list;
};

constexpr std::array<Kind, 8> kKinds{{
    {"TYPE", 320, &CritterData::type_records},
    {"DESC", 48, &CritterData::desc_records},
    {"ADDA", 48, &CritterData::adda_records},
    {"NODE", 80, &CritterData::node_records},
    {"MOVE", 144, &CritterData::move_records},
    {"PTRN", 80, &CritterData::ptrn_records},
    {"DAMG", 80, &CritterData::damg_records},
    {"SFXX", 80, &CritterData::sfxx_records},
}};

const Kind* kind_of(std::string_view tag) {
  for (const Kind& k : kKinds) {
    if (k.tag == tag) return &k;
  }
  return nullptr;
}

}  // namespace

ParseResult<CritterData> parse(Bytes bytes) {
  const ByteReader r(bytes, "CRITTER");
  if (r.size() < kChunkHeaderSize) return std::unexpected(r.error_at(0, "range exceeds input"));
  if (r.size() > kSizeLimit) {
    return std::unexpected(r.error_at(0, "critter data size policy exceeded"));
  }
  const std::uint64_t directory_offset = r.u32_at(0);
  const std::uint32_t chunk_count = r.u32_at(4);
  if (chunk_count > kChunkLimit) {
    return std::unexpected(r.error_at(4, "chunk count policy exceeded"));
  }

  // Each entry's records are checked as the entry is read, so a bad record
  // chunk is reported before a later entry that lies outside the file.
  CritterData out;
  out.chunks.reserve(chunk_count);
  for (std::uint64_t i = 0; i < chunk_count; ++i) {
    const std::uint64_t at = directory_offset + kChunkEntrySize * i;
    // Must precede the reads below, which assert when they leave the input.
    if (!r.range(at, kChunkEntrySize))
      return std::unexpected(r.error_at(at, "range exceeds input"));
    const std::array<std::uint8_t, 4> tag{r.u8_at(at + 3), r.u8_at(at + 2), r.u8_at(at + 1),
                                          r.u8_at(at)};
    out.chunks.push_back(
        ChunkEntry{utf8_lossy(Bytes(tag)), r.u32_at(at + 4), r.u32_at(at + 8), r.u32_at(at + 12)});
    const ChunkEntry& e = out.chunks.back();
    const Kind* kind = kind_of(e.tag);
    // An unknown tag stays in out.chunks, but its offset and count have not been checked.
    if (kind == nullptr) continue;
    if (e.count > kRecordCountLimit) {
      return std::unexpected(r.error_at(at + kEntryCountField, "record count policy exceeded"));
    }
    // This runs for duplicates as well, so a bad earlier chunk fails the parse even though a later
    // one would supply the list.
    if (!r.range(e.offset, e.count * kind->record_size)) {
      return std::unexpected(r.error_at(e.offset, "range exceeds input"));
    }
  }
  // The last chunk of each kind gives its list.
  for (const Kind& kind : kKinds) {
    const ChunkEntry* e = find_chunk(out.chunks, kind.tag, DuplicateTag::Last);
    if (e == nullptr) continue;
    const Bytes records = r.bytes(ByteRange{e->offset, e->offset + e->count * kind.record_size});
    std::vector<CritterRecord>& list = out.*kind.list;
    list.reserve(e->count);
    // The span is an exact multiple of the record size, so each slice is full: three MOVE records
    // take 432 bytes and are cut at 0, 144 and 288.
    for (std::uint64_t at = 0; at < records.size(); at += kind.record_size) {
      const Bytes one = records.subspan(at, kind.record_size);
      list.emplace_back(one.begin(), one.end());
    }
  }
  // This also fails when the last TYPE chunk has a count of 0, even if an earlier one held
  // records.
  if (out.type_records.empty()) return std::unexpected(r.error_at(0, "critter WAD without TYPE"));
  return out;
}

// The caller must pass a field that fits the record, since a misfit asserts instead of returning
// an error. Without a zero byte the whole width is the name.
std::string read_name(Bytes record, std::size_t offset, std::size_t width) {
  ZEF_ASSERT(offset <= record.size() && width <= record.size() - offset,
             "critter name field outside its record");
  Bytes field = record.subspan(offset, width);
  const void* zero = std::memchr(field.data(), 0, field.size());
  if (zero != nullptr) {
    field = field.first(
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field.data()));
  }
  return utf8_lossy(field);
}

}  // namespace zef::formats::critter
