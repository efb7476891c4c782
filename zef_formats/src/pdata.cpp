/*
 * Splits a chunked player data file into tagged chunks and copies the leading block of its PDAT
 * chunk into a fixed array. A chunk's end is worked out from the offsets around it, and find_chunk
 * then looks chunks up by tag.
 */
#include "zef/formats/pdata.hpp"

#include <algorithm>

namespace zef::formats::pdata {

ParseResult<PlayerData> parse(Bytes bytes) {
  const ByteReader r(bytes, "PDATA");
  auto entries = r.chunk_directory(kSizeLimit, "player data size policy exceeded", kChunkLimit);
  if (!entries) return std::unexpected(entries.error());

  const std::uint64_t length = r.size();
  std::vector<std::uint64_t> boundaries{r.u32_at(0), length};
  for (const ChunkEntry& e : *entries) boundaries.push_back(e.offset);
  std::sort(boundaries.begin(), boundaries.end());

  PlayerData out;
  out.chunks.reserve(entries->size());
  for (const ChunkEntry& e : *entries) {
    // Equal offsets are skipped, so two chunks at one offset share an end. With chunks at 0x10 and
    // 0x200 and the directory at 0x400, they end at 0x200 and 0x400.
    const auto next = std::upper_bound(boundaries.begin(), boundaries.end(), e.offset);
    // A boundary past the file's end (a bogus chunk offset) ends nothing inside it.
    const std::uint64_t end = next == boundaries.end() ? length : std::min(*next, length);
    if (end < e.offset) return std::unexpected(r.error_at(e.offset, "range overflow"));
    const Bytes chunk = r.bytes(ByteRange{e.offset, end});
    out.chunks.push_back(
        PlayerChunk{e.tag, {chunk.begin(), chunk.end()}, e.offset, e.count, e.extra});
  }

  const PlayerChunk* pdat = find_chunk(out, "PDAT");
  if (pdat == nullptr) return std::unexpected(r.error_at(0, "no PDAT chunk"));
  if (pdat->data.size() < kPdatBlockSize) {
    return std::unexpected(r.error_at(pdat->offset, "PDAT shorter than 0x180"));
  }
  std::copy_n(pdat->data.begin(), kPdatBlockSize, out.pdat.begin());
  return out;
}

// Returns the first match in directory order; the pointer lasts only while data.chunks stays
// unchanged.
const PlayerChunk* find_chunk(const PlayerData& data, std::string_view tag) {
  for (const PlayerChunk& c : data.chunks) {
    if (c.tag == tag) return &c;
  }
  return nullptr;
}

}  // namespace zef::formats::pdata
