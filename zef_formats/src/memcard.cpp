/*
 * Reads directories and files out of a PlayStation 2 memory card image, and builds small images of
 * the same layout. A successful open yields the MemoryCard that the readers take as their sole
 * state. Directories and files are both chains of clusters: fat_entry finds the link after a
 * cluster, read_chain joins the data, and read_entries cuts directory data into records. read_file
 * combines these to go from the root to a directory to a file. Cluster numbers in directory
 * entries and FAT links count from alloc_offset, while those given to read_cluster count from the
 * start of the card.
 */
#include "zef/formats/memcard.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "zef/base/text.hpp"

namespace zef::formats::memcard {
namespace {

constexpr std::string_view kLabel = "MEMCARD";
// The trailing space belongs to the 28 bytes that open compares; the terminating zero does not.
constexpr std::string_view kMagic = "Sony PS2 Memory Card Format ";

// Superblock fields.
constexpr std::uint64_t kSbPageSize = 40;
constexpr std::uint64_t kSbPagesPerCluster = 42;
constexpr std::uint64_t kSbPagesPerBlock = 44;
constexpr std::uint64_t kSbClusterCount = 48;
constexpr std::uint64_t kSbAllocOffset = 52;
constexpr std::uint64_t kSbAllocEnd = 56;
constexpr std::uint64_t kSbRootCluster = 60;
constexpr std::uint64_t kSbIndirectList = 80;
constexpr std::uint64_t kSbCardType = 336;

// Directory entry fields.
constexpr std::uint64_t kEntMode = 0;
// Counts bytes for a file but entries for a directory, where "." and ".." are included.
constexpr std::uint64_t kEntLength = 4;
constexpr std::uint64_t kEntCluster = 16;
constexpr std::uint64_t kEntName = 64;
constexpr std::uint64_t kEntNameWidth = 32;

// A cluster seen as 32-bit words, 256 * 4 = 1024 bytes. One FAT cluster therefore covers 256
// clusters, and one indirect cluster covers 256 * 256 = 65536.
constexpr std::uint32_t kWordsPerCluster = 256;

// For failures with no single byte position in the image: an empty reader supplies the label and
// the offset is fixed at 0.
ParseError error(std::string_view message) {
  return ByteReader(Bytes(), kLabel).error_at(0, message);
}

// Builds the word from single bytes, so the little-endian result does not depend on the host. The
// index is not checked here and must be below kWordsPerCluster; fat_entry ensures this with its
// remainders.
std::uint32_t word_at(const Cluster& c, std::uint64_t index) {
  const std::uint64_t at = index * 4;
  return std::uint32_t{c[at]} | (std::uint32_t{c[at + 1]} << 8) | (std::uint32_t{c[at + 2]} << 16) |
         (std::uint32_t{c[at + 3]} << 24);
}

DirEntry decode_entry(std::span<const std::uint8_t> bytes) {
  const ByteReader r(bytes, kLabel);
  DirEntry e;
  std::copy(bytes.begin(), bytes.end(), e.raw.begin());
  e.mode = r.u16_at(kEntMode);
  e.length = r.u32_at(kEntLength);
  e.cluster = r.u32_at(kEntCluster);
  std::span<const std::uint8_t> name = bytes.subspan(kEntName, kEntNameWidth);
  // A name that fills all 32 bytes has no terminator, so the search is bounded by the field width
  // and the whole field is kept when no zero is found.
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(name.data(), 0, name.size()));
  if (zero != nullptr) name = name.first(static_cast<std::size_t>(zero - name.data()));
  e.name = utf8_lossy(name);
  return e;
}

// A directory's entries past "." and "..", existing ones only.
std::vector<DirEntry> existing_children(std::vector<DirEntry> all) {
  std::vector<DirEntry> out;
  // The first two records are dropped by position, whatever their names or modes. A list shorter
  // than that gives an empty result.
  for (std::size_t i = 2; i < all.size(); ++i) {
    if ((all[i].mode & kModeExists) != 0) out.push_back(std::move(all[i]));
  }
  return out;
}

// Rounds up with a floor of one: 0 bytes give 1 cluster, kClusterSize bytes give 1, and
// kClusterSize + 1 give 2. The floor means that an empty file still occupies a cluster in a built
// image.
std::uint64_t ceil_clusters(std::uint64_t bytes) {
  return std::max<std::uint64_t>(1, (bytes + kClusterSize - 1) / kClusterSize);
}

}  // namespace

ParseResult<MemoryCard> open(Bytes image) {
  const ByteReader r(image, kLabel);
  // Has to precede the memcmp, which has no bounds check of its own.
  if (r.size() < kSuperblockSize) return std::unexpected(r.error_at(0, "range exceeds input"));
  if (std::memcmp(image.data(), kMagic.data(), kMagic.size()) != 0) {
    return std::unexpected(r.error_at(0, "superblock magic"));
  }
  MemoryCard card;
  card.page_size = r.u16_at(kSbPageSize);
  card.pages_per_cluster = r.u16_at(kSbPagesPerCluster);
  card.cluster_count = r.u32_at(kSbClusterCount);
  // read_cluster hard-codes two pages per cluster, so other geometries are refused here.
  // cluster_count also serves as the step limit of the chain walks.
  if (card.page_size != kPageSize || card.pages_per_cluster != 2 || card.cluster_count == 0 ||
      card.cluster_count > kMaxClusterCount) {
    return std::unexpected(r.error_at(kSbPageSize, "unsupported card geometry"));
  }
  const std::uint64_t clusters = card.cluster_count;
  // The image size alone decides the layout: pages are either followed by ECC bytes, giving the
  // longer stride, or packed back to back.
  if (r.size() == clusters * 2 * kEccPageStride) {
    card.page_stride = kEccPageStride;
  } else if (r.size() == clusters * kClusterSize) {
    card.page_stride = kPageSize;
  } else {
    return std::unexpected(r.error_at(0, "image size matches neither ECC nor plain layout"));
  }
  card.pages_per_block = r.u16_at(kSbPagesPerBlock);
  card.alloc_offset = r.u32_at(kSbAllocOffset);
  card.alloc_end = r.u32_at(kSbAllocEnd);
  card.root_cluster = r.u32_at(kSbRootCluster);
  // A number beyond the card is not refused here but by read_cluster, once fat_entry follows it.
  for (std::size_t i = 0; i < card.indirect_fat_clusters.size(); ++i) {
    card.indirect_fat_clusters[i] = r.u32_at(kSbIndirectList + 4 * i);
  }
  card.card_type = r.u16_at(kSbCardType);
  card.image = image;
  return card;
}

ParseResult<Cluster> read_cluster(const MemoryCard& card, std::uint64_t q) {
  if (q >= card.cluster_count)
    return std::unexpected(error(fmt::format("cluster {} beyond the card", q)));
  const ByteReader r(card.image, kLabel);
  Cluster out;
  for (std::uint64_t half = 0; half < 2; ++half) {
    const std::uint64_t page = 2 * q + half;
    // Copies the data part of a page and steps over any ECC bytes through the stride. Cluster 3
    // consists of pages 6 and 7; page 7 starts at 7 * page_stride and fills the second half of the
    // result.
    auto placed = r.range(page * card.page_stride, kPageSize);
    if (!placed) return std::unexpected(placed.error());
    const Bytes bytes = r.bytes(*placed);
    std::copy(bytes.begin(), bytes.end(),
              out.begin() + static_cast<std::ptrdiff_t>(half * kPageSize));
  }
  return out;
}

// Looks up the link through two levels of tables. For r = 70000 the indirect list index is 70000 /
// 65536 = 1, the word in that indirect cluster is 273 % 256 = 17, and the word in the FAT cluster
// is 70000 % 256 = 112. The value is returned raw, so callers must test kAllocated and kChainEnd
// themselves.
ParseResult<std::uint32_t> fat_entry(const MemoryCard& card, std::uint32_t r) {
  const std::uint32_t indirect_index = r / (kWordsPerCluster * kWordsPerCluster);
  if (indirect_index >= card.indirect_fat_clusters.size()) {
    return std::unexpected(error("FAT index beyond the indirect list"));
  }
  auto indirect = read_cluster(card, card.indirect_fat_clusters[indirect_index]);
  if (!indirect) return std::unexpected(indirect.error());
  const std::uint32_t fat_cluster = word_at(*indirect, (r / kWordsPerCluster) % kWordsPerCluster);
  auto fat = read_cluster(card, fat_cluster);
  if (!fat) return std::unexpected(fat.error());
  return word_at(*fat, r % kWordsPerCluster);
}

// Follows the chain until length bytes are gathered, then trims the last cluster: 1500 bytes take
// two clusters, and 2048 bytes are cut back to 1500. A length of 0 returns an empty vector without
// touching the card.
ParseResult<std::vector<std::uint8_t>> read_chain(const MemoryCard& card, std::uint32_t first,
                                                  std::uint32_t length) {
  std::vector<std::uint8_t> out;
  // The chain can fill at most the whole card, whatever the length claims.
  out.reserve(std::min<std::uint64_t>(length, std::uint64_t{card.cluster_count} * kClusterSize));
  std::uint32_t r = first;
  std::uint64_t clusters_read = 0;
  while (out.size() < length) {
    // A chain without repeats cannot have more links than the card has clusters, so this ends the
    // walk on a loop.
    if (clusters_read >= card.cluster_count) {
      return std::unexpected(error("cluster chain cycle"));
    }
    // Added in 64 bits, so a large link plus the offset cannot wrap round to a valid cluster
    // number.
    auto cluster = read_cluster(card, std::uint64_t{r} + card.alloc_offset);
    if (!cluster) return std::unexpected(cluster.error());
    ++clusters_read;
    out.insert(out.end(), cluster->begin(), cluster->end());
    // Leaves before the FAT lookup, so the link of the last needed cluster is not examined and
    // need not be an end marker.
    if (out.size() >= length) break;
    auto e = fat_entry(card, r);
    if (!e) return std::unexpected(e.error());
    if ((*e & kAllocated) == 0 || *e == kChainEnd) {
      return std::unexpected(error("file shorter than its directory length"));
    }
    r = *e & ~kAllocated;
  }
  out.resize(length);
  return out;
}

ParseResult<std::vector<DirEntry>> read_entries(const MemoryCard& card, std::uint32_t first,
                                                std::uint32_t count) {
  // Checked before the multiplication, since the count comes straight from the card and the
  // product is narrowed to 32 bits.
  if (count > kEntryCountLimit) {
    return std::unexpected(error("directory entry count policy exceeded"));
  }
  auto bytes = read_chain(card, first, static_cast<std::uint32_t>(count * kEntrySize));
  if (!bytes) return std::unexpected(bytes.error());
  std::vector<DirEntry> out;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    out.push_back(decode_entry(std::span(*bytes).subspan(i * kEntrySize, kEntrySize)));
  }
  return out;
}

ParseResult<std::vector<DirEntry>> list_root(const MemoryCard& card) {
  // No parent entry describes the root, so its first record is read alone to learn the entry
  // count, and the directory is then read again in full.
  auto self = read_entries(card, card.root_cluster, 1);
  if (!self) return std::unexpected(self.error());
  auto all = read_entries(card, card.root_cluster, self->front().length);
  if (!all) return std::unexpected(all.error());
  return existing_children(std::move(*all));
}

ParseResult<std::vector<DirEntry>> list_directory(const MemoryCard& card, const DirEntry& dir) {
  if ((dir.mode & kModeDirectory) == 0) {
    return std::unexpected(error(dir.name + " is not a directory"));
  }
  // The count comes from the entry in the parent directory, not from the directory's own "."
  // record.
  auto all = read_entries(card, dir.cluster, dir.length);
  if (!all) return std::unexpected(all.error());
  return existing_children(std::move(*all));
}

ParseResult<std::vector<std::uint8_t>> read_entry(const MemoryCard& card, const DirEntry& entry) {
  // Both bits are tested together, so an entry marked as file and directory at once is refused
  // too.
  if ((entry.mode & (kModeDirectory | kModeFile)) != kModeFile) {
    return std::unexpected(error(entry.name + " is not a file"));
  }
  if (entry.length == 0) return std::vector<std::uint8_t>{};
  return read_chain(card, entry.cluster, entry.length);
}

// Keeps absence apart from damage: a missing directory or file gives nullopt, while a broken chain
// gives an error. With duplicate names the first match wins.
ParseResult<std::optional<std::vector<std::uint8_t>>> read_file(const MemoryCard& card,
                                                                std::string_view dir_name,
                                                                std::string_view file_name) {
  auto root = list_root(card);
  if (!root) return std::unexpected(root.error());
  const auto dir = std::find_if(root->begin(), root->end(), [&](const DirEntry& e) {
    return (e.mode & kModeDirectory) != 0 && e.name == dir_name;
  });
  if (dir == root->end()) return std::nullopt;
  auto children = list_directory(card, *dir);
  if (!children) return std::unexpected(children.error());
  const auto file = std::find_if(children->begin(), children->end(), [&](const DirEntry& e) {
    return (e.mode & kModeDirectory) == 0 && e.name == file_name;
  });
  if (file == children->end()) return std::nullopt;
  auto bytes = read_entry(card, *file);
  if (!bytes) return std::unexpected(bytes.error());
  return std::optional(std::move(*bytes));
}

// Lists the clusters of a chain from its FAT links alone, without reading their data. Unlike in
// read_chain, the end marker is the normal way out, and no length is needed. The numbers returned
// are relative to alloc_offset.
ParseResult<std::vector<std::uint32_t>> chain_clusters(const MemoryCard& card,
                                                       std::uint32_t first) {
  std::vector<std::uint32_t> chain{first};
  for (;;) {
    const std::uint32_t q = chain.back();
    auto e = fat_entry(card, q);
    if (!e) return std::unexpected(e.error());
    if ((*e & kAllocated) == 0) {
      return std::unexpected(error(fmt::format("cluster {} is not allocated", q)));
    }
    if (*e == kChainEnd) return chain;
    if (chain.size() >= card.cluster_count) return std::unexpected(error("cluster chain cycle"));
    chain.push_back(*e & ~kAllocated);
  }
}

// Lays out cluster 0 as superblock, 1 as indirect table, 2 as FAT, and content from cluster 8 on.
// Content is numbered from 0: the root takes 0 and 1, the directory starts at 2, and the files
// follow in the given order. No ECC bytes are written, so open recognises the plain layout.
std::expected<std::vector<std::uint8_t>, std::string> build_synthetic_image(
    std::string_view dir_name, std::span<const CardFile> files) {
  constexpr std::uint64_t kAllocOffset = 8;
  constexpr std::uint64_t kIndirectCluster = 1;
  constexpr std::uint64_t kFatCluster = 2;
  constexpr std::uint16_t kModeDot = 0x8427;
  constexpr std::uint16_t kModeDotDot = 0xA426;
  constexpr std::uint16_t kModeDir = 0x8427;
  constexpr std::uint16_t kModePlainFile = 0x8497;

  const std::uint64_t k = files.size();
  const std::uint64_t dir_entries = k + 2;
  const std::uint64_t dir_clusters = (dir_entries + 1) / 2;
  // Counts the content clusters. One file of 1500 bytes gives 3 directory entries in 2 clusters,
  // so h = 2 + 2 + 2 = 6 and the image has 14 clusters.
  std::uint64_t h = 2 + dir_clusters;
  for (const CardFile& f : files) h += ceil_clusters(f.bytes.size());
  // There is a single FAT cluster, so content numbers must stay within 0 to 255.
  if (h > kWordsPerCluster) {
    return std::unexpected("synthetic image content exceeds one FAT cluster");
  }

  auto entry = [](std::uint16_t mode, std::uint64_t length, std::uint64_t cluster,
                  std::string_view name) {
    std::vector<std::uint8_t> e(kEntrySize, 0);
    e[kEntMode] = static_cast<std::uint8_t>(mode);
    e[kEntMode + 1] = static_cast<std::uint8_t>(mode >> 8);
    for (std::uint64_t i = 0; i < 4; ++i) {
      e[kEntLength + i] = static_cast<std::uint8_t>(length >> (8 * i));
      e[kEntCluster + i] = static_cast<std::uint8_t>(cluster >> (8 * i));
    }
    // Names are cut to 31 bytes, which leaves at least one zero from the initial fill as
    // terminator.
    const std::size_t n = std::min<std::size_t>(name.size(), kEntNameWidth - 1);
    std::memcpy(e.data() + kEntName, name.data(), n);
    return e;
  };
  auto append = [](std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
  };

  std::vector<std::uint8_t> root;
  // The length 3 is the root's entry count, which list_root reads from this record.
  append(root, entry(kModeDot, 3, 0, "."));
  append(root, entry(kModeDotDot, 0, 0, ".."));
  append(root, entry(kModeDir, dir_entries, 2, dir_name));

  std::vector<std::uint8_t> dir;
  append(dir, entry(kModeDot, dir_entries, 2, "."));
  append(dir, entry(kModeDotDot, 0, 0, ".."));
  std::uint64_t next = 2 + dir_clusters;
  for (const CardFile& f : files) {
    append(dir, entry(kModePlainFile, f.bytes.size(), next, f.name));
    next += ceil_clusters(f.bytes.size());
  }

  const std::uint64_t cluster_count = h + kAllocOffset;
  // Superblock fields not set below stay zero. For the root cluster that is the right value, as
  // the root is placed first.
  std::vector<std::uint8_t> image(cluster_count * kClusterSize, 0);
  auto put_u16 = [&](std::uint64_t at, std::uint16_t v) {
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put_u32 = [&](std::uint64_t at, std::uint64_t v) {
    for (std::uint64_t i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  std::memcpy(image.data(), kMagic.data(), kMagic.size());
  put_u16(kSbPageSize, kPageSize);
  put_u16(kSbPagesPerCluster, 2);
  put_u16(kSbPagesPerBlock, 16);
  put_u32(kSbClusterCount, cluster_count);
  put_u32(kSbAllocOffset, kAllocOffset);
  put_u32(kSbIndirectList, kIndirectCluster);
  put_u32(kIndirectCluster * kClusterSize, kFatCluster);

  std::uint64_t t = 0;
  // Copies one item to the next free content clusters and links them in the FAT. A two-cluster
  // file placed at t = 4 gets entry 4 pointing to 5 and entry 5 as chain end.
  auto place = [&](std::span<const std::uint8_t> bytes) {
    const std::uint64_t n = ceil_clusters(bytes.size());
    std::copy(bytes.begin(), bytes.end(),
              image.begin() + static_cast<std::ptrdiff_t>((kAllocOffset + t) * kClusterSize));
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t c = t + i;
      put_u32(kFatCluster * kClusterSize + 4 * c, i + 1 < n ? (c + 1) | kAllocated : kChainEnd);
    }
    t += n;
  };
  // The order must match the cluster numbers already written into the entries: root, directory,
  // then files as listed.
  place(root);
  place(dir);
  for (const CardFile& f : files) place(f.bytes);
  return image;
}

}  // namespace zef::formats::memcard
