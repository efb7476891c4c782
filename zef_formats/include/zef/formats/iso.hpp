// ISO 9660 (ECMA-119) images as the console disc is stored: plain 2048-byte
// logical blocks, or raw 2352-byte CD sectors in Mode 1 (user data at byte 16
// of each sector) or Mode 2 Form 1 (user data at byte 24).
//
// iso::read_image runs once per image: it finds the primary volume descriptor
// at logical block 16, checks it, walks the whole directory tree of that
// descriptor and keeps a sorted list of every file and directory. Joliet and
// other descriptors and system-use extensions (Rock Ridge) are ignored. Only
// what the game disc needs is supported: 2048-byte logical blocks, no
// interleaved files, no files in several extents. Fixed limits on depth,
// directory size and entry count keep a damaged or hostile image from looping
// or exhausting memory, and names that could act as path components ("..",
// separators, NUL) are refused. Every failure is an IsoError.
//
// Images are read through ImageReader, the random-access byte source: a file
// in the importer, memory in tests and the fuzzer.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

// Random-access bytes of an image.
class ImageReader {
 public:
  virtual ~ImageReader() = default;
  // Fills `out` with the bytes at `offset`. Fails with the system's error
  // text, or "failed to fill whole buffer" when the image ends first.
  virtual std::expected<void, std::string> read_exact_at(std::uint64_t offset,
                                                         std::span<std::uint8_t> out) = 0;
};

// An image held in memory.
class MemoryImageReader final : public ImageReader {
 public:
  explicit MemoryImageReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::expected<void, std::string> read_exact_at(std::uint64_t offset,
                                                 std::span<std::uint8_t> out) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

inline constexpr std::string_view kShortReadText = "failed to fill whole buffer";

// How logical blocks are stored in the image file.
enum class SectorLayout : std::uint8_t {
  Plain,          // 2048 bytes a block
  RawMode1,       // 2352-byte sectors, user data at +16
  RawMode2Form1,  // 2352-byte sectors, user data at +24
};

// One file or directory of the image.
struct IsoEntry {
  // Components from the root joined by "/", without a leading "/"; each
  // component without its version suffix and trailing dots ("IRX/ZRQ.IRX").
  std::string path;
  std::uint32_t first_sector = 0;  // logical block number
  std::uint32_t size = 0;          // bytes
  bool directory = false;
  bool operator==(const IsoEntry&) const = default;
};

// An opened image: the file, its layout, label, size and sorted entry list.
struct IsoImage {
  std::unique_ptr<ImageReader> file;
  SectorLayout layout = SectorLayout::Plain;
  std::string volume_label;         // may be empty
  std::uint32_t volume_blocks = 0;  // the descriptor's volume space size
  std::vector<IsoEntry> entries;    // sorted by path, byte by byte
};

// A directory record as decoded by iso::parse_dir_record.
struct IsoDirRecord {
  std::string name;  // lossy UTF-8, version suffix kept
  std::uint32_t first_sector = 0;
  std::uint32_t data_length = 0;
  std::uint8_t flags = 0;
  bool interleaved = false;  // file unit size or interleave gap not zero
  bool operator==(const IsoDirRecord&) const = default;
};

namespace iso {

inline constexpr std::uint32_t kBlockSize = 2048;
inline constexpr std::uint32_t kRawSectorSize = 2352;
inline constexpr std::uint32_t kDescriptorBlock = 16;
inline constexpr std::uint32_t kMaxDepth = 8;
inline constexpr std::uint32_t kMaxDirectorySize = 1'048'576;
inline constexpr std::size_t kMaxEntries = 100'000;

// Directory record fields.
inline constexpr std::size_t kRecordMinLength = 34;
inline constexpr std::uint8_t kFlagDirectory = 0x02;
inline constexpr std::uint8_t kFlagMultiExtent = 0x80;

// Bytes in front of each block's user data: 0, 16 or 24.
std::uint32_t data_offset(SectorLayout layout);
// Byte position of logical block `block` in the image file.
std::uint64_t block_position(SectorLayout layout, std::uint64_t block);
// Blocks that `size` bytes occupy: ceil(size / 2048).
std::uint64_t blocks_for(std::uint64_t size);

// Opens the image: finds and checks the descriptor and walks the tree.
// Takes the reader; on failure it is dropped (the file is closed).
std::expected<IsoImage, IsoError> read_image(std::unique_ptr<ImageReader> file);

// Decodes a directory record of `length` bytes (its length byte, or 34 for
// the root record of the descriptor). Nothing when the length is under 34,
// under 33 + the name length, or beyond the given bytes.
std::optional<IsoDirRecord> parse_dir_record(Bytes record, std::size_t length);

}  // namespace iso
}  // namespace zef::formats
