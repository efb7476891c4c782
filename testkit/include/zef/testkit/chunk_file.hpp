// Builder of the chunk files shared by WDATA, PDATA, CRITTER and TEXTROM:
// an 8-byte header (directory offset, chunk count), 16-byte directory entries
// (tag stored reversed, offset, count, extra) and the chunks' data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zef::testkit {

class ChunkFileBuilder {
 public:
  // Appends a chunk whose data the builder places (4-byte aligned, after the
  // directory). `tag` is the chunk's name as the program reads it ("LEVL");
  // it is stored reversed ("LVEL").
  ChunkFileBuilder& chunk(std::string_view tag, std::vector<std::uint8_t> data,
                          std::uint32_t count, std::uint32_t extra = 0);

  // Appends a directory entry with an explicit offset and no data, for broken files.
  ChunkFileBuilder& raw_entry(std::string_view tag, std::uint32_t offset, std::uint32_t count,
                              std::uint32_t extra = 0);

  // Appends a directory entry whose four tag bytes are written as given (not reversed).
  ChunkFileBuilder& raw_tag_entry(std::vector<std::uint8_t> tag_bytes, std::uint32_t offset,
                                  std::uint32_t count, std::uint32_t extra = 0);

  // Places the directory after all chunk data instead of right after the header.
  ChunkFileBuilder& directory_at_end(bool at_end = true);

  // Overrides the count written in the header (the directory holds the real entries).
  ChunkFileBuilder& header_count(std::uint32_t count);

  std::vector<std::uint8_t> build() const;

  // Byte offset of chunk i's data in the built file (valid for chunk() entries).
  std::uint32_t data_offset(std::size_t i) const;

 private:
  struct Entry {
    std::vector<std::uint8_t> tag_bytes;  // as stored in the file
    std::optional<std::vector<std::uint8_t>> data;
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
    std::uint32_t extra = 0;
  };
  std::vector<std::uint32_t> layout(std::uint32_t& directory_offset) const;

  std::vector<Entry> entries_;
  bool directory_at_end_ = false;
  std::optional<std::uint32_t> header_count_;
};

}  // namespace zef::testkit
