// Builders of ISO 9660 images for tests: a block-level writer that places the
// primary volume descriptor, directory extents and file data exactly where a
// test wants them (for broken and hostile images), a tree builder for valid
// images, and the conversion of a plain image to raw 2352-byte CD sectors.
//
// Layout of IsoBuilder's image: blocks 0-15 the (zero) system area, block 16
// the primary volume descriptor, block 17 the set terminator, then every
// placed extent at the next free block, in the order placed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef::testkit {

inline constexpr std::uint32_t kIsoBlock = 2048;
inline constexpr std::uint8_t kIsoDirectoryFlag = 0x02;
inline constexpr std::uint8_t kIsoMultiExtentFlag = 0x80;

// One directory record.
struct IsoRecord {
  IsoRecord() = default;
  IsoRecord(std::string name, std::uint32_t sector, std::uint32_t size, std::uint8_t flags = 0)
      : name(std::move(name)), sector(sector), size(size), flags(flags) {}

  std::string name;  // identifier bytes as stored: "\0" self, "\1" parent, "A.TXT;1"
  std::uint32_t sector = 0;
  std::uint32_t size = 0;
  std::uint8_t flags = 0;
  std::uint8_t unit_size = 0;
  std::uint8_t gap_size = 0;
  std::optional<std::uint8_t> length;  // length byte as written (default: the real length)
};

// The record's bytes: 33 + name length, padded to an even length.
std::vector<std::uint8_t> iso_record_bytes(const IsoRecord& record);

// A placed extent.
struct IsoExtent {
  std::uint32_t sector = 0;
  std::uint32_t size = 0;
};

class IsoBuilder {
 public:
  // Volume identifier, padded with spaces to 32 bytes.
  IsoBuilder& label(std::string_view label);
  // The logical block size field (2048 by default).
  IsoBuilder& block_size(std::uint16_t size);
  // The volume space size field (default: the built image's block count).
  IsoBuilder& volume_blocks(std::uint32_t blocks);
  // The root directory record of the descriptor (its name is forced to "\0").
  IsoBuilder& root(IsoRecord record);

  // First block that the next placed extent gets.
  std::uint32_t next_sector() const;
  // Places bytes (padded to whole blocks) at the next free block.
  IsoExtent place(std::span<const std::uint8_t> bytes);
  // Places a directory extent whose records are packed so that none crosses
  // a block boundary; its size is the whole blocks it occupies.
  IsoExtent directory(const std::vector<IsoRecord>& records);
  // Overwrites bytes of the built image at an absolute offset.
  IsoBuilder& patch(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> build() const;

 private:
  std::string label_;
  std::uint16_t block_size_ = kIsoBlock;
  std::optional<std::uint32_t> volume_blocks_;
  IsoRecord root_;
  std::vector<std::uint8_t> data_;  // blocks from 18 on
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> patches_;
};

// A file of a valid image: its path with ISO names as stored ("DIR/A.TXT;1").
// A path ending in "/" makes an empty directory.
struct IsoFile {
  std::string path;
  std::vector<std::uint8_t> content;
};

// A valid image of the files: every directory with "." and "..", records in
// name order, directories placed before file data.
std::vector<std::uint8_t> build_iso_tree(const std::vector<IsoFile>& files,
                                         std::string_view label = "TEST");

enum class RawMode { Mode1, Mode2Form1 };

// The plain image as raw 2352-byte sectors: sync pattern, header with the
// sector's address (Mode 2 Form 1 adds the 8-byte subheader), the 2048 user
// bytes, then zeros where the error detection and correction codes go. A
// last partial block is padded with zeros.
std::vector<std::uint8_t> raw_sectors(std::span<const std::uint8_t> plain, RawMode mode);

}  // namespace zef::testkit
