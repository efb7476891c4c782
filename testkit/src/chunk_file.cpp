/*
 * Builds a chunk file: an 8-byte header with directory offset and entry count, a directory of
 * 16-byte entries, and chunk data aligned to four bytes. Entries are only collected at first;
 * layout fixes the offsets in one pass and build then writes at those offsets, so both must walk
 * entries_ in the same order.
 */
#include "zef/testkit/chunk_file.hpp"

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

namespace {
// TYPE is stored as the bytes E P Y T.
std::vector<std::uint8_t> reversed_tag(std::string_view tag) {
  ZEF_ASSERT(tag.size() == 4, "chunk tags have four letters");
  return {static_cast<std::uint8_t>(tag[3]), static_cast<std::uint8_t>(tag[2]),
          static_cast<std::uint8_t>(tag[1]), static_cast<std::uint8_t>(tag[0])};
}
}  // namespace

ChunkFileBuilder& ChunkFileBuilder::chunk(std::string_view tag, std::vector<std::uint8_t> data,
                                          std::uint32_t count, std::uint32_t extra) {
  entries_.push_back(Entry{reversed_tag(tag), std::move(data), 0, count, extra});
  return *this;
}

// Takes the offset as given and adds no data, so a test can write an entry that points anywhere.
ChunkFileBuilder& ChunkFileBuilder::raw_entry(std::string_view tag, std::uint32_t offset,
                                              std::uint32_t count, std::uint32_t extra) {
  entries_.push_back(Entry{reversed_tag(tag), std::nullopt, offset, count, extra});
  return *this;
}

ChunkFileBuilder& ChunkFileBuilder::raw_tag_entry(std::vector<std::uint8_t> tag_bytes,
                                                  std::uint32_t offset, std::uint32_t count,
                                                  std::uint32_t extra) {
  ZEF_ASSERT(tag_bytes.size() == 4, "chunk tags have four bytes");
  entries_.push_back(Entry{std::move(tag_bytes), std::nullopt, offset, count, extra});
  return *this;
}

ChunkFileBuilder& ChunkFileBuilder::directory_at_end(bool at_end) {
  directory_at_end_ = at_end;
  return *this;
}

// Replaces the real number of entries in the header without changing the directory itself.
ChunkFileBuilder& ChunkFileBuilder::header_count(std::uint32_t count) {
  header_count_ = count;
  return *this;
}

// Take two chunks of 5 and 4 bytes. With the directory in front, it fills 8 to 39 and the data go
// to 40 and 48. With the directory at the end, the data go to 8 and 16 and the directory to 20.
std::vector<std::uint32_t> ChunkFileBuilder::layout(std::uint32_t& directory_offset) const {
  const std::size_t directory_size = 16 * entries_.size();
  std::size_t pos = 8;
  if (!directory_at_end_) pos += directory_size;
  std::vector<std::uint32_t> offsets;
  for (const Entry& e : entries_) {
    if (e.data) {
      pos = align4(pos);
      offsets.push_back(static_cast<std::uint32_t>(pos));
      pos += e.data->size();
    } else {
      offsets.push_back(e.offset);
    }
  }
  directory_offset = directory_at_end_ ? static_cast<std::uint32_t>(align4(pos)) : 8;
  return offsets;
}

// With the directory in front, an entry added later moves the data by 16 bytes, so ask only after
// the last entry is in.
std::uint32_t ChunkFileBuilder::data_offset(std::size_t i) const {
  std::uint32_t directory_offset = 0;
  return layout(directory_offset).at(i);
}

std::vector<std::uint8_t> ChunkFileBuilder::build() const {
  std::uint32_t directory_offset = 0;
  const std::vector<std::uint32_t> offsets = layout(directory_offset);
  ByteWriter w;
  w.u32(directory_offset).u32(header_count_.value_or(static_cast<std::uint32_t>(entries_.size())));
  auto write_directory = [&] {
    w.pad_to(directory_offset);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      w.bytes(entries_[i].tag_bytes).u32(offsets[i]).u32(entries_[i].count).u32(entries_[i].extra);
    }
  };
  if (!directory_at_end_) write_directory();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].data) continue;
    // Fills the alignment gap left after the previous chunk.
    w.pad_to(offsets[i]);
    w.bytes(*entries_[i].data);
  }
  if (directory_at_end_) write_directory();
  return w.take();
}

}  // namespace zef::testkit
