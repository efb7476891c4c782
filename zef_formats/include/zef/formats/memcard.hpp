// PlayStation 2 memory-card images: the card's raw pages, read through its
// file system (superblock, indirect FAT cluster list, FAT of 32-bit chain
// entries, directories of 512-byte entries).
//
// An image is plain (512-byte pages back to back) or carries 16 spare bytes
// after every page (a stride of 528); the spare bytes are skipped. Two pages
// make a 1024-byte cluster. File data, directories and FAT chains name
// clusters relative to the allocation offset; the FAT itself and the indirect
// list name card clusters. Every chain walk is bounded by the card's cluster
// count, so a FAT cycle is an error, not a hang. Errors are ParseErrors with
// the label "MEMCARD" at offset 0 unless a position is meaningful.
//
// A MemoryCard borrows the image bytes: they must outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

struct MemoryCard {
  std::array<std::uint32_t, 32> indirect_fat_clusters{};
  std::uint64_t page_stride = 0;  // 528 (with spare bytes) or 512
  std::uint32_t cluster_count = 0;
  std::uint32_t alloc_offset = 0;
  std::uint32_t alloc_end = 0;
  std::uint32_t root_cluster = 0;
  std::uint16_t page_size = 512;
  std::uint16_t pages_per_cluster = 2;
  std::uint16_t pages_per_block = 0;
  std::uint16_t card_type = 0;
  Bytes image;  // borrowed
};

// One 512-byte directory entry.
struct DirEntry {
  std::string name;
  std::array<std::uint8_t, 512> raw{};
  std::uint32_t length = 0;   // a file's bytes, a directory's entry count
  std::uint32_t cluster = 0;  // first relative cluster
  std::uint16_t mode = 0;
  bool operator==(const DirEntry&) const = default;
};

// A file of a synthetic image.
struct CardFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

namespace memcard {

inline constexpr std::uint64_t kPageSize = 512;
inline constexpr std::uint64_t kEccPageStride = 528;
inline constexpr std::uint64_t kClusterSize = 1024;
inline constexpr std::uint64_t kEntrySize = 512;
inline constexpr std::uint64_t kSuperblockSize = 340;
inline constexpr std::uint32_t kMaxClusterCount = 0x100000;
// The largest image the geometry allows (full cluster count with spare bytes).
inline constexpr std::uint64_t kMaxImageSize = std::uint64_t{kMaxClusterCount} * 2 * kEccPageStride;
inline constexpr std::uint32_t kEntryCountLimit = 65'536;
inline constexpr std::uint32_t kChainEnd = 0xFFFF'FFFF;
inline constexpr std::uint32_t kAllocated = 0x8000'0000;

inline constexpr std::uint16_t kModeExists = 0x8000;
inline constexpr std::uint16_t kModeDirectory = 0x0020;
inline constexpr std::uint16_t kModeFile = 0x0010;

using Cluster = std::array<std::uint8_t, kClusterSize>;

// Checks the superblock and the image size.
ParseResult<MemoryCard> open(Bytes image);

// The file `file_name` in the root's directory `dir_name`; nothing when either
// name is not found.
ParseResult<std::optional<std::vector<std::uint8_t>>> read_file(const MemoryCard& card,
                                                                std::string_view dir_name,
                                                                std::string_view file_name);

// Card cluster q: its two pages, spare bytes skipped.
ParseResult<Cluster> read_cluster(const MemoryCard& card, std::uint64_t q);

// The FAT entry of relative cluster r.
ParseResult<std::uint32_t> fat_entry(const MemoryCard& card, std::uint32_t r);

// Exactly `length` bytes of the chain starting at relative cluster `first`.
ParseResult<std::vector<std::uint8_t>> read_chain(const MemoryCard& card, std::uint32_t first,
                                                  std::uint32_t length);

// `count` directory entries of the chain starting at relative cluster `first`.
ParseResult<std::vector<DirEntry>> read_entries(const MemoryCard& card, std::uint32_t first,
                                                std::uint32_t count);

// The existing entries of the root directory, without "." and "..".
ParseResult<std::vector<DirEntry>> list_root(const MemoryCard& card);

// The existing entries of a directory, without "." and "..".
ParseResult<std::vector<DirEntry>> list_directory(const MemoryCard& card, const DirEntry& dir);

// The bytes of a plain file.
ParseResult<std::vector<std::uint8_t>> read_entry(const MemoryCard& card, const DirEntry& entry);

// The relative clusters of the chain starting at `first`, in order.
ParseResult<std::vector<std::uint32_t>> chain_clusters(const MemoryCard& card, std::uint32_t first);

// A small plain image holding one directory of the given files (names cut
// to 31 bytes). Refused when the content needs more than the 256 clusters
// one FAT cluster describes.
std::expected<std::vector<std::uint8_t>, std::string> build_synthetic_image(
    std::string_view dir_name, std::span<const CardFile> files);

}  // namespace memcard
}  // namespace zef::formats
