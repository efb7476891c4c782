/*
 * Builds ISO 9660 disc images in memory, either piece by piece or from a list of file paths.
 * Directory records are serialised, packed into blocks and appended with file contents to one data
 * area, whose current length decides the sector of the next piece. build() then puts the blank
 * system area and two volume descriptors in front of that area and applies the patches last. The
 * tree builder computes every extent first, because records must name sectors that are not written
 * yet, then writes in the same order and asserts that the sectors agree. raw_sectors wraps a
 * finished plain image into raw CD sectors.
 */
#include "zef/testkit/iso_builder.hpp"

#include <algorithm>
#include <map>

#include "zef/base/fault.hpp"

namespace zef::testkit {

namespace {

// Sixteen blank blocks, the primary descriptor and the terminator come first. build() must emit
// exactly these 18 blocks before the data, or every extent handed out points to the wrong place.
constexpr std::uint32_t kFirstDataBlock = 18;
// Bytes of a directory record before its name.
constexpr std::size_t kRecordHeader = 33;
constexpr std::uint32_t kRawSector = 2352;

// Little-endian first, then big-endian: 0x0800 becomes 00 08 08 00.
void put_both16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

// The same pairing over eight bytes, filled from both ends towards the middle: 0x12 becomes 12 00
// 00 00 00 00 00 12.
void put_both32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    b[at + 7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// Overwrites in place and never grows the buffer, so the caller must make sure that the text fits.
void put_text(std::vector<std::uint8_t>& b, std::size_t at, std::string_view s) {
  std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Type 1 is the primary volume descriptor and 255 the one that ends the set. Both share this
// identifier and version byte.
std::vector<std::uint8_t> descriptor(std::uint8_t type) {
  std::vector<std::uint8_t> b(kIsoBlock, 0);
  b[0] = type;
  put_text(b, 1, "CD001");
  b[6] = 1;
  return b;
}

// Two decimal digits, one in each half of the byte: 59 becomes 0x59. The value must stay below
// 100.
std::uint8_t bcd(std::uint32_t v) {
  return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}

}  // namespace

std::vector<std::uint8_t> iso_record_bytes(const IsoRecord& record) {
  ZEF_ASSERT(record.name.size() <= 255 - kRecordHeader, "ISO record name too long");
  std::size_t length = kRecordHeader + record.name.size();
  // Records have an even length: a four-byte name gives 37, padded to 38, while a one-byte name
  // gives 34 and needs no padding.
  if (length % 2 != 0) ++length;
  std::vector<std::uint8_t> b(length, 0);
  // A caller may force another value into the length byte; the returned vector keeps its computed
  // size regardless.
  b[0] = record.length.value_or(static_cast<std::uint8_t>(length));
  put_both32(b, 2, record.sector);
  put_both32(b, 10, record.size);
  b[18] = 100;  // 2000-01-01 00:00:00, GMT
  b[19] = 1;
  b[20] = 1;
  b[25] = record.flags;
  b[26] = record.unit_size;
  b[27] = record.gap_size;
  put_both16(b, 28, 1);
  // The name's own length, without the padding byte.
  b[32] = static_cast<std::uint8_t>(record.name.size());
  put_text(b, kRecordHeader, record.name);
  return b;
}

IsoBuilder& IsoBuilder::label(std::string_view label) {
  label_ = std::string(label);
  return *this;
}

// Changes just the size stated in the descriptor. Data is still laid out in units of kIsoBlock.
IsoBuilder& IsoBuilder::block_size(std::uint16_t size) {
  block_size_ = size;
  return *this;
}

IsoBuilder& IsoBuilder::volume_blocks(std::uint32_t blocks) {
  volume_blocks_ = blocks;
  return *this;
}

// The root's name is always a single zero byte, whatever the caller gave. That makes its record 34
// bytes long, the size of its slot in the primary descriptor.
IsoBuilder& IsoBuilder::root(IsoRecord record) {
  record.name = std::string(1, '\0');
  root_ = std::move(record);
  return *this;
}

// The division is exact because place() leaves the data area at a whole number of blocks.
std::uint32_t IsoBuilder::next_sector() const {
  return kFirstDataBlock + static_cast<std::uint32_t>(data_.size() / kIsoBlock);
}

// The extent keeps the unpadded byte count, while the data area is filled with zeros to the next
// block. Empty input takes no block, so the next piece gets the same sector number.
IsoExtent IsoBuilder::place(std::span<const std::uint8_t> bytes) {
  const IsoExtent extent{next_sector(), static_cast<std::uint32_t>(bytes.size())};
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  data_.resize((data_.size() + kIsoBlock - 1) / kIsoBlock * kIsoBlock, 0);
  return extent;
}

IsoExtent IsoBuilder::directory(const std::vector<IsoRecord>& records) {
  std::vector<std::uint8_t> extent;
  for (const IsoRecord& r : records) {
    const std::vector<std::uint8_t> bytes = iso_record_bytes(r);
    const std::size_t in_block = extent.size() % kIsoBlock;
    // A record may not cross a block boundary. One that does not fit in the rest of the block
    // starts the next, with zeros in between; an exact fit stays.
    if (in_block + bytes.size() > kIsoBlock) extent.resize(extent.size() - in_block + kIsoBlock, 0);
    extent.insert(extent.end(), bytes.begin(), bytes.end());
  }
  // A directory's size is in whole blocks, and even an empty list takes one.
  extent.resize(std::max<std::size_t>(1, (extent.size() + kIsoBlock - 1) / kIsoBlock) * kIsoBlock,
                0);
  return place(extent);
}

// Offsets count from the start of the finished image, descriptors included. Patches wait until
// build() and run in call order, so the later of two overlapping ones wins.
IsoBuilder& IsoBuilder::patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  patches_.emplace_back(offset, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return *this;
}

std::vector<std::uint8_t> IsoBuilder::build() const {
  std::vector<std::uint8_t> image(16 * kIsoBlock, 0);
  std::vector<std::uint8_t> pvd = descriptor(1);
  // Covers the system and volume identifiers, 32 bytes each, which are padded with spaces rather
  // than zeros. The label goes into the second, cut to 32 characters.
  std::fill(pvd.begin() + 8, pvd.begin() + 72, ' ');
  put_text(pvd, 40, label_.substr(0, 32));
  // Counted before the patches, so a patch that lengthens the image does not change the stated
  // volume size.
  const std::uint32_t blocks = next_sector();
  put_both32(pvd, 80, volume_blocks_.value_or(blocks));
  put_both16(pvd, 120, 1);
  put_both16(pvd, 124, 1);
  put_both16(pvd, 128, block_size_);
  const std::vector<std::uint8_t> root = iso_record_bytes(root_);
  std::copy_n(root.begin(), 34, pvd.begin() + 156);
  pvd[881] = 1;
  image.insert(image.end(), pvd.begin(), pvd.end());
  const std::vector<std::uint8_t> end = descriptor(255);
  image.insert(image.end(), end.begin(), end.end());
  image.insert(image.end(), data_.begin(), data_.end());
  for (const auto& [offset, bytes] : patches_) {
    // A patch may lie beyond the end; the gap is filled with zeros.
    if (offset + bytes.size() > image.size()) image.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return image;
}

namespace {

// One directory of the tree. The file pointers refer to the caller's list, which must outlive the
// tree, and the extent is filled in by the layout pass.
struct TreeNode {
  std::map<std::string, TreeNode> dirs;
  std::map<std::string, const IsoFile*> files;
  IsoExtent extent;
};

// Empty parts are kept: "a/b" gives "a" and "b", "a/" gives "a" and "", and an empty path gives
// one empty part. The result therefore always has a last element.
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    parts.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Records of a directory in name order (files and directories together).
std::vector<IsoRecord> records_of(const TreeNode& node, const IsoExtent& self,
                                  const IsoExtent& parent,
                                  const std::map<const IsoFile*, IsoExtent>& file_extents) {
  std::vector<IsoRecord> records;
  // The directory itself and its parent come first, named by the single bytes 0 and 1.
  records.push_back({std::string(1, '\0'), self.sector, self.size, kIsoDirectoryFlag});
  records.push_back({std::string(1, '\1'), parent.sector, parent.size, kIsoDirectoryFlag});
  // Merges both kinds into one name order. A file with the same name as a directory replaces its
  // record, so a name appears once, just as size_of counts it.
  std::map<std::string, IsoRecord> children;
  for (const auto& [name, dir] : node.dirs) {
    children[name] = {name, dir.extent.sector, dir.extent.size, kIsoDirectoryFlag};
  }
  for (const auto& [name, file] : node.files) {
    const IsoExtent e = file_extents.at(file);
    children[name] = {name, e.sector, e.size, 0};
  }
  for (auto& [name, record] : children) records.push_back(std::move(record));
  return records;
}

}  // namespace

// A path ending in a slash makes a directory without a file. File data follows all directories, in
// the order of the list rather than of the tree.
std::vector<std::uint8_t> build_iso_tree(const std::vector<IsoFile>& files,
                                         std::string_view label) {
  TreeNode root;
  for (const IsoFile& f : files) {
    std::vector<std::string> parts = split(f.path);
    TreeNode* node = &root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) node = &node->dirs[parts[i]];
    if (!parts.back().empty()) node->files[parts.back()] = &f;
  }

  // Directory sizes depend on names only; place directories in pre-order
  // with their sizes known, then the file data.
  const auto size_of = [](const TreeNode& node) {
    // Must repeat the padding of iso_record_bytes and the block rule of directory(); a difference
    // would shift all later sectors.
    std::size_t size = 0;
    const auto add = [&](std::size_t name_length) {
      std::size_t length = kRecordHeader + name_length + ((kRecordHeader + name_length) % 2);
      if (size % kIsoBlock + length > kIsoBlock) size += kIsoBlock - size % kIsoBlock;
      size += length;
    };
    add(1);
    add(1);
    // Names are merged and sorted as in records_of, because their order decides where a record
    // spills into the next block.
    std::map<std::string, int> names;
    for (const auto& [name, dir] : node.dirs) names[name];
    for (const auto& [name, file] : node.files) names[name];
    for (const auto& [name, unused] : names) add(name.size());
    return static_cast<std::uint32_t>((size + kIsoBlock - 1) / kIsoBlock * kIsoBlock);
  };
  std::uint32_t sector = kFirstDataBlock;
  std::vector<TreeNode*> order;
  // Numbers a directory before its subdirectories. The write pass below has to walk the tree in
  // this same order.
  const auto assign = [&](auto&& self, TreeNode& node) -> void {
    node.extent = {sector, size_of(node)};
    sector += node.extent.size / kIsoBlock;
    order.push_back(&node);
    for (auto& [name, dir] : node.dirs) self(self, dir);
  };
  assign(assign, root);
  std::map<const IsoFile*, IsoExtent> file_extents;
  for (const IsoFile& f : files) {
    if (f.path.empty() || f.path.back() == '/') continue;
    file_extents[&f] = {sector, static_cast<std::uint32_t>(f.content.size())};
    // An empty file takes no sector and shares its number with whatever follows, as place() does.
    sector += static_cast<std::uint32_t>((f.content.size() + kIsoBlock - 1) / kIsoBlock);
  }

  IsoBuilder builder;
  builder.label(label).root({"", root.extent.sector, root.extent.size, kIsoDirectoryFlag});
  const auto write = [&](auto&& self, const TreeNode& node, const IsoExtent& parent) -> void {
    const IsoExtent placed = builder.directory(records_of(node, node.extent, parent, file_extents));
    // Stops as soon as the written layout departs from the computed one, before an image with
    // wrong sectors can be returned.
    ZEF_ASSERT(placed.sector == node.extent.sector, "ISO tree layout out of step");
    for (const auto& [name, dir] : node.dirs) self(self, dir, node.extent);
  };
  // The root is its own parent.
  write(write, root, root.extent);
  for (const IsoFile& f : files) {
    if (f.path.empty() || f.path.back() == '/') continue;
    const IsoExtent placed = builder.place(f.content);
    ZEF_ASSERT(placed.sector == file_extents[&f].sector, "ISO tree file layout out of step");
  }
  return builder.build();
}

// The last block may be partial: its missing bytes stay zero, as does the area after the data in
// each sector. Empty input gives an empty result.
std::vector<std::uint8_t> raw_sectors(std::span<const std::uint8_t> plain, RawMode mode) {
  const std::size_t blocks = (plain.size() + kIsoBlock - 1) / kIsoBlock;
  std::vector<std::uint8_t> raw(blocks * kRawSector, 0);
  for (std::size_t s = 0; s < blocks; ++s) {
    std::uint8_t* sector = raw.data() + s * kRawSector;
    std::fill(sector + 1, sector + 11, 0xFF);  // sync: 00, ten FF, 00
    // The address is minutes, seconds and frames at 75 frames a second: sector 0 has address 150,
    // written 00:02:00, and sector 4350 has 4500, written 01:00:00.
    const std::size_t address = s + 150;       // two seconds of lead-in
    sector[12] = bcd(static_cast<std::uint32_t>(address / (75 * 60)));
    sector[13] = bcd(static_cast<std::uint32_t>(address / 75 % 60));
    sector[14] = bcd(static_cast<std::uint32_t>(address % 75));
    std::size_t data = 16;
    if (mode == RawMode::Mode1) {
      sector[15] = 1;
    } else {
      sector[15] = 2;
      // Mode 2 places an eight-byte subheader at byte 16, made of two equal copies of four bytes.
      // The submode is the third of each, and the data moves on to byte 24.
      sector[18] = sector[22] = 0x08;  // subheader submode: data
      data = 24;
    }
    const std::size_t begin = s * kIsoBlock;
    const std::size_t n = std::min<std::size_t>(kIsoBlock, plain.size() - begin);
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(begin), n, sector + data);
  }
  return raw;
}

}  // namespace zef::testkit
