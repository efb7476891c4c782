/*
 * Opens an ISO 9660 image and lists its files and directories as full paths sorted by name.
 * read_image tries the known sector layouts until one shows a primary volume descriptor, takes the
 * volume size and root record from it, and hands over to walk. walk reads directories from a
 * stack, checks each record and its extent, and adds entries to the image. Block reads go through
 * block_position, which hides the layout from the rest. One bad record fails the whole image, so a
 * caller does not get a partial list.
 */
#include "zef/formats/iso.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "zef/base/text.hpp"

namespace zef::formats {

// Fills all of out or fails without touching it. The offset is tested first, so the subtraction
// cannot wrap.
std::expected<void, std::string> MemoryImageReader::read_exact_at(std::uint64_t offset,
                                                                  std::span<std::uint8_t> out) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    return std::unexpected(std::string(kShortReadText));
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return {};
}

namespace iso {

namespace {

// Primary volume descriptor fields.
constexpr std::size_t kPvdType = 0;
constexpr std::size_t kPvdMagic = 1;
constexpr std::size_t kPvdVersion = 6;
constexpr std::size_t kPvdVolumeId = 40;
constexpr std::size_t kPvdVolumeIdSize = 32;
constexpr std::size_t kPvdVolumeSpace = 80;
constexpr std::size_t kPvdBlockSize = 128;
constexpr std::size_t kPvdRootRecord = 156;

// Directory record fields.
constexpr std::size_t kRecExtent = 2;
// ISO 9660 stores these numbers twice, little-endian and then big-endian. Only the first copy is
// read, which is why the length starts 8 bytes after the extent and not 4.
constexpr std::size_t kRecDataLength = 10;
constexpr std::size_t kRecFlags = 25;
constexpr std::size_t kRecUnitSize = 26;
constexpr std::size_t kRecGapSize = 27;
constexpr std::size_t kRecNameLength = 32;
constexpr std::size_t kRecName = 33;

using Block = std::array<std::uint8_t, kBlockSize>;

// There is no bounds check here or in u32_at, so the caller must pass a span that covers the
// field.
std::uint16_t u16_at(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t u32_at(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::unexpected<IsoError> fail(std::string text) {
  return std::unexpected(IsoError{std::move(text)});
}

// Callers read one block at a time, because in the raw layouts other sector bytes lie between the
// data of neighbouring blocks.
std::expected<void, IsoError> read_block(ImageReader& file, SectorLayout layout,
                                         std::uint64_t block, std::span<std::uint8_t> out) {
  auto read = file.read_exact_at(block_position(layout, block), out);
  if (!read) return std::unexpected(IsoError::read_failed(read.error()));
  return {};
}

bool is_primary_descriptor(const Block& b) {
  static constexpr std::string_view kMagic = "CD001";
  return b[kPvdType] == 1 && std::equal(kMagic.begin(), kMagic.end(), b.begin() + kPvdMagic) &&
         b[kPvdVersion] == 1;
}

std::string volume_label(Bytes id) {
  std::string label = utf8_lossy(id);
  while (!label.empty() && (label.back() == '\0' || label.back() == ' ')) label.pop_back();
  return label;
}

// "ABC.TXT;1" -> "ABC.TXT", "NOEXT.;1" -> "NOEXT".
std::string clean_name(std::string_view raw) {
  std::string_view name = raw.substr(0, raw.find(';'));
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return std::string(name);
}

// A name that could act as a separator or a relative component once the
// path reaches a file system.
bool unsafe_name(std::string_view raw, std::string_view clean) {
  // The explicit length 3 keeps the zero byte in the set; a plain literal would end before it.
  // Separators are looked for in the raw name, so one after the ';' is refused too. A raw ".."
  // loses its dots in clean_name and is caught as empty.
  return raw.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
         clean.empty() || clean == "." || clean == "..";
}

std::expected<void, IsoError> check_extent(std::uint32_t first_sector, std::uint32_t size,
                                           std::uint32_t volume_blocks) {
  // blocks_for returns 64 bits, so the sum cannot wrap. A 2049-byte file needs 2 blocks, so
  // starting at sector 99 of a 100-sector volume it ends at 101 and is refused.
  if (blocks_for(size) + first_sector > volume_blocks) {
    return fail(fmt::format("extent at sector {} ({} bytes) beyond the volume's {} sectors",
                            first_sector, size, volume_blocks));
  }
  return {};
}

struct PendingDirectory {
  std::string path;  // "" for the root, otherwise ending with "/"
  std::uint32_t first_sector = 0;
  std::uint32_t size = 0;
  std::uint32_t depth = 0;
};

// A directory's path as messages show it: the root is "/".
std::string_view shown(const std::string& directory_path) {
  return directory_path.empty() ? std::string_view("/") : std::string_view(directory_path);
}

// Uses its own stack instead of recursion, so nesting in the image does not consume call stack.
// image.file, layout and volume_blocks must be set before the call.
std::expected<void, IsoError> walk(IsoImage& image, const IsoDirRecord& root) {
  std::vector<PendingDirectory> stack;
  stack.push_back({"", root.first_sector, root.data_length, 0});
  std::vector<std::uint8_t> buffer;
  // First sectors of the directory extents read so far: each is read once.
  std::unordered_set<std::uint32_t> read_extents;
  while (!stack.empty()) {
    const PendingDirectory dir = std::move(stack.back());
    stack.pop_back();
    if (dir.depth > kMaxDepth) {
      return fail(fmt::format("directory depth over {} at {}", kMaxDepth, dir.path));
    }
    // The size and extent are checked before the buffer is allocated from them.
    if (dir.size > kMaxDirectorySize) {
      return fail(fmt::format("directory {} of {} bytes", shown(dir.path), dir.size));
    }
    if (auto ok = check_extent(dir.first_sector, dir.size, image.volume_blocks); !ok) return ok;
    // Stops a directory that points back to an ancestor from being walked forever. Empty
    // directories hold no records and are exempt, so several may share a sector.
    if (dir.size > 0 && !read_extents.insert(dir.first_sector).second) {
      return fail(fmt::format("malformed directory {}: its extent at sector {} is read already",
                              shown(dir.path), dir.first_sector));
    }

    const std::uint64_t blocks = blocks_for(dir.size);
    // Whole blocks are read, but records are parsed only up to dir.size.
    buffer.assign(blocks * kBlockSize, 0);
    for (std::uint64_t k = 0; k < blocks; ++k) {
      auto read = read_block(*image.file, image.layout, dir.first_sector + k,
                             std::span(buffer).subspan(k * kBlockSize, kBlockSize));
      if (!read) return read;
    }

    const Bytes bytes(buffer);
    std::uint64_t pos = 0;
    while (pos < dir.size) {
      const std::uint8_t length = bytes[pos];
      if (length == 0) {
        // Records do not cross block boundaries, and a zero length marks the unused tail of a
        // block. From position 2000 the scan resumes at 2048.
        pos = (pos / kBlockSize + 1) * kBlockSize;
        continue;
      }
      if (pos + length > dir.size) {
        return fail("directory record past " + std::string(shown(dir.path)));
      }
      const auto record = parse_dir_record(bytes.subspan(pos, length), length);
      if (!record) return fail("malformed directory record in " + std::string(shown(dir.path)));
      pos += length;
      // The names 0 and 1 stand for the directory itself and its parent; following them would lead
      // back to extents already read.
      if (record->name.size() == 1 && (record->name[0] == '\0' || record->name[0] == '\1')) {
        continue;
      }
      if (record->flags & kFlagMultiExtent) {
        return fail("multi-extent file " + dir.path + record->name);
      }
      if (record->interleaved) return fail("interleaved file " + dir.path + record->name);
      const std::string name = clean_name(record->name);
      if (unsafe_name(record->name, name)) {
        return fail("unsafe file name " + debug_quoted(dir.path + record->name));
      }
      std::string path = dir.path + name;
      if (auto ok = check_extent(record->first_sector, record->data_length, image.volume_blocks);
          !ok) {
        return ok;
      }
      // Tested before the push, so the list holds at most kMaxEntries entries.
      if (image.entries.size() > kMaxEntries - 1) return fail("too many directory entries");
      const bool is_directory = (record->flags & kFlagDirectory) != 0;
      // The path is copied here because the push below moves it away. Entries carry no trailing
      // "/", while pending directories do.
      image.entries.push_back({path, record->first_sector, record->data_length, is_directory});
      if (is_directory) {
        stack.push_back(
            {std::move(path) + "/", record->first_sector, record->data_length, dir.depth + 1});
      }
    }
  }
  // The stack visits directories in its own order, so sorting gives a predictable result. Being
  // stable, it leaves equal paths in the order they were found.
  std::stable_sort(image.entries.begin(), image.entries.end(),
                   [](const IsoEntry& a, const IsoEntry& b) { return a.path < b.path; });
  return {};
}

}  // namespace

// Raw sectors begin with 12 sync bytes and a 4-byte header, hence 16; Mode 2 Form 1 adds an 8-byte
// subheader, hence 24.
std::uint32_t data_offset(SectorLayout layout) {
  switch (layout) {
    case SectorLayout::Plain:
      return 0;
    case SectorLayout::RawMode1:
      return 16;
    case SectorLayout::RawMode2Form1:
      return 24;
  }
  return 0;
}

std::uint64_t block_position(SectorLayout layout, std::uint64_t block) {
  if (layout == SectorLayout::Plain) return block * kBlockSize;
  return block * kRawSectorSize + data_offset(layout);
}

// Rounds up: 0 bytes need 0 blocks, 2048 need 1 and 2049 need 2.
std::uint64_t blocks_for(std::uint64_t size) {
  return (size + kBlockSize - 1) / kBlockSize;
}

// length is the record's declared size, and the name must fit inside it and not merely inside the
// span. A misfit gives an empty result, which callers turn into their own error.
std::optional<IsoDirRecord> parse_dir_record(Bytes record, std::size_t length) {
  if (length < kRecordMinLength || length > record.size()) return std::nullopt;
  const std::size_t name_length = record[kRecNameLength];
  if (length < kRecName + name_length) return std::nullopt;
  IsoDirRecord out;
  out.name = utf8_lossy(record.subspan(kRecName, name_length));
  out.first_sector = u32_at(record, kRecExtent);
  out.data_length = u32_at(record, kRecDataLength);
  out.flags = record[kRecFlags];
  out.interleaved = record[kRecUnitSize] != 0 || record[kRecGapSize] != 0;
  return out;
}

std::expected<IsoImage, IsoError> read_image(std::unique_ptr<ImageReader> file) {
  IsoImage image;
  Block pvd{};
  bool found = false;
  for (SectorLayout layout :
       {SectorLayout::Plain, SectorLayout::RawMode1, SectorLayout::RawMode2Form1}) {
    // A failed read counts as a mismatch, so an image too short for the descriptor ends in the "no
    // primary volume descriptor" error. Each attempt overwrites pvd, which after a match holds the
    // accepted descriptor.
    if (read_block(*file, layout, kDescriptorBlock, pvd) && is_primary_descriptor(pvd)) {
      image.layout = layout;
      found = true;
      break;
    }
  }
  if (!found)
    return fail("no primary volume descriptor at sector 16 (not an ISO 9660 image or disc)");

  const Bytes descriptor(pvd);
  const std::uint16_t block_size = u16_at(descriptor, kPvdBlockSize);
  // Block positions and counts all use kBlockSize, so any other logical size would be read from
  // the wrong places.
  if (block_size != kBlockSize) {
    return fail(fmt::format("logical block size {}, only 2048 is supported", block_size));
  }
  image.volume_label = volume_label(descriptor.subspan(kPvdVolumeId, kPvdVolumeIdSize));
  image.volume_blocks = u32_at(descriptor, kPvdVolumeSpace);
  const auto root =
      parse_dir_record(descriptor.subspan(kPvdRootRecord, kRecordMinLength), kRecordMinLength);
  if (!root) return fail("root directory record");

  // Ownership moves to the image before the walk, which reads through image.file; the image can
  // then still read file contents after it is returned.
  image.file = std::move(file);
  if (auto walked = walk(image, *root); !walked) return std::unexpected(walked.error());
  return image;
}

}  // namespace iso
}  // namespace zef::formats
