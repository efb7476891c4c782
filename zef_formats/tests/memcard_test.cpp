/*
 * Builds small PS2 memory card images in memory, damages chosen bytes and checks what the card
 * reader returns for them. Most tests take the same path: a synthetic image holding one directory,
 * edits through `put_u16` or `put_u32` at offsets given by the testkit, then `memcard::open`
 * followed by a listing or a read. Edits come before the `open` whose card is checked. Failures
 * are compared as whole `ParseError` values, so a changed offset or wording fails a test just as a
 * wrong result does.
 */
#include "zef/formats/memcard.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/memcard_image.hpp"

namespace zef::formats {
namespace {

using Buffer = std::vector<std::uint8_t>;
using testkit::synthetic_cluster_offset;
using testkit::synthetic_dir_entry_offset;
using testkit::synthetic_fat_entry_offset;

// Directory entries and FAT links count clusters from here, while range errors name the cluster
// counted from the start of the card: a file said to start at 100 is reported as cluster 108.
constexpr std::uint32_t kAllocOffset = 8;

// Neighbouring bytes differ by 31 modulo 256, and two seeds below 256 give different bytes at
// every index, so reading the wrong file shows. `pattern(3, 1)` is 1, 32, 63.
Buffer pattern(std::size_t n, std::uint8_t seed) {
  Buffer out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return out;
}

Buffer image_of(std::string_view dir, std::vector<CardFile> files) {
  auto image = memcard::build_synthetic_image(dir, files);
  // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with a
  // result. After a failed build the caller gets an empty buffer.
  EXPECT_TRUE(image) << image.error();
  return image ? *image : Buffer{};
}

// Little-endian, so 0x80000004 is stored as 04 00 00 80. Nothing checks the range: `at + 4` must
// not pass the end of the buffer.
void put_u32(Buffer& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_u16(Buffer& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The file's bytes, or nothing when it is not found; a read error fails the test.
std::optional<Buffer> found(const MemoryCard& card, std::string_view dir, std::string_view name) {
  auto bytes = memcard::read_file(card, dir, name);
  // The outer result tells whether the read worked, the inner optional whether the name exists.
  // Both failures return nothing, but only a read error is recorded here, so a test expecting
  // `std::nullopt` cannot pass on an error.
  EXPECT_TRUE(bytes) << bytes.error().display();
  return bytes ? *bytes : std::nullopt;
}

ParseError err(std::uint64_t offset, std::string message) {
  return ParseError{std::nullopt, offset, "MEMCARD: " + message};
}

// A card image of `clusters` clusters holding only a superblock.
Buffer blank_card(std::uint32_t clusters, std::size_t size) {
  testkit::ByteWriter w;
  w.text("Sony PS2 Memory Card Format ")
      .pad_to(40)
      .u16(512)
      .u16(2)
      .u16(16)
      .pad_to(48)
      .u32(clusters);
  Buffer b = w.take();
  // The superblock fields not written above, and all clusters, are zero.
  b.resize(size, 0);
  return b;
}

TEST(Memcard, SyntheticImageLayoutAndRead) {
  const Buffer content = pattern(100, 1);
  const Buffer image = image_of("SAVE", {{"DATA", content}});
  // 8 clusters before the allocation area, 2 for the root, 2 for the directory and 1 for the file
  // make 13, and 13 * 1024 = 13,312.
  ASSERT_EQ(image.size(), 13'312U);

  const auto card = memcard::open(image);
  ASSERT_TRUE(card) << card.error().display();
  EXPECT_EQ(card->cluster_count, 13U);
  EXPECT_EQ(card->page_stride, 512U);
  EXPECT_EQ(card->alloc_offset, kAllocOffset);
  EXPECT_EQ(card->pages_per_block, 16U);
  EXPECT_EQ(card->indirect_fat_clusters[0], 1U);

  EXPECT_EQ(found(*card, "SAVE", "DATA"), content);
  // Relative clusters 0 and 1 are the root and 2 and 3 the directory, so the first file starts at
  // 4. Its 100 bytes need no second cluster.
  EXPECT_EQ(memcard::chain_clusters(*card, 4), (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(memcard::chain_clusters(*card, card->root_cluster), (std::vector<std::uint32_t>{0, 1}));
}

TEST(Memcard, EccImageSkipsSpareBytes) {
  // Both files are longer than one 512-byte page, so their reads have to step over spare bytes
  // between pages.
  const std::vector<CardFile> files = {{"A", pattern(1500, 2)}, {"B", pattern(3000, 3)}};
  const Buffer plain = image_of("DIR", files);
  const Buffer ecc = testkit::with_ecc_spares(plain);
  // A cluster is two pages, and each page gains 16 spare bytes: 2 * 528 = 1056.
  ASSERT_EQ(ecc.size(), plain.size() / 1024 * 1056);

  const auto card = memcard::open(ecc);
  ASSERT_TRUE(card) << card.error().display();
  EXPECT_EQ(card->page_stride, 528U);
  for (const CardFile& f : files) {
    EXPECT_EQ(found(*card, "DIR", f.name), f.bytes) << f.name;
  }
}

TEST(Memcard, OpenChoosesTheLayoutBySize) {
  struct Case {
    std::size_t size;
    std::optional<std::uint64_t> stride;
  };
  // 8192 clusters take 8192 * 1024 = 8,388,608 bytes plain and 8192 * 1056 = 8,650,752 with
  // spares. The other two sizes are one byte off, which shows that the match must be exact.
  for (const Case& c :
       {Case{8'388'608, 512}, Case{8'650'752, 528}, Case{8'650'753, {}}, Case{8'388'607, {}}}) {
    const Buffer image = blank_card(8192, c.size);
    const auto card = memcard::open(image);
    if (c.stride) {
      ASSERT_TRUE(card) << c.size;
      EXPECT_EQ(card->page_stride, *c.stride);
    } else {
      EXPECT_EQ(card.error(), err(0, "image size matches neither ECC nor plain layout")) << c.size;
    }
  }
}

TEST(Memcard, OpenRefusesBadSuperblocks) {
  const Buffer good = image_of("SAVE", {});
  struct Case {
    const char* what;
    std::function<void(Buffer&)> edit;
    ParseError error;
  };
  // Geometry errors carry offset 40 whichever field is wrong, even the cluster count at 48. The
  // magic is 28 bytes long, so byte 27 is its final blank.
  const std::vector<Case> cases = {
      {"short", [](Buffer& b) { b.resize(339); }, err(0, "range exceeds input")},
      {"magic's trailing blank", [](Buffer& b) { b[27] = 'X'; }, err(0, "superblock magic")},
      {"page size 528", [](Buffer& b) { put_u16(b, 40, 528); },
       err(40, "unsupported card geometry")},
      {"three pages per cluster", [](Buffer& b) { put_u16(b, 42, 3); },
       err(40, "unsupported card geometry")},
      {"no clusters", [](Buffer& b) { put_u32(b, 48, 0); }, err(40, "unsupported card geometry")},
      {"too many clusters", [](Buffer& b) { put_u32(b, 48, 0x100001); },
       err(40, "unsupported card geometry")},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh copy, so no damage carries over to the next one.
    Buffer b = good;
    c.edit(b);
    const auto card = memcard::open(b);
    ASSERT_FALSE(card) << c.what;
    EXPECT_EQ(card.error(), c.error) << c.what;
  }
}

TEST(Memcard, FilesOfManySizesReadExactly) {
  // The sizes sit on and around the 1024-byte cluster: nothing, one byte, exactly one cluster,
  // part of a second, and one byte into a third.
  const std::vector<CardFile> files = {{"empty", {}},
                                       {"one", pattern(1, 4)},
                                       {"cluster", pattern(1024, 5)},
                                       {"longer", pattern(1500, 6)},
                                       {"three", pattern(2049, 7)},
                                       {"five", pattern(5000, 8)}};
  const Buffer image = image_of("BASLUS-39158ZEF", files);
  const auto card = memcard::open(image);
  ASSERT_TRUE(card);

  const auto root = memcard::list_root(*card);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->size(), 1U);
  EXPECT_EQ(root->front().name, "BASLUS-39158ZEF");
  const auto listing = memcard::list_directory(*card, root->front());
  ASSERT_TRUE(listing);
  // The two entries that precede the files inside the directory must not be listed.
  ASSERT_EQ(listing->size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ((*listing)[i].name, files[i].name);
    EXPECT_EQ((*listing)[i].length, files[i].bytes.size());
    EXPECT_EQ(memcard::read_entry(*card, (*listing)[i]), files[i].bytes) << files[i].name;
  }
  // 5000 bytes do not fit in 4 clusters (4096) but do in 5 (5120).
  EXPECT_EQ(memcard::chain_clusters(*card, (*listing)[5].cluster)->size(), 5U);
}

TEST(Memcard, NamesAreFoundOnlyAsTheirOwnKind) {
  Buffer image = image_of("SAVE", {{"a", pattern(10, 1)}, {"sub", pattern(10, 2)}});
  // The second file becomes a directory entry.
  put_u16(image, synthetic_dir_entry_offset(3), 0x8427);
  const auto card = memcard::open(image);
  ASSERT_TRUE(card);
  EXPECT_EQ(found(*card, "SAVE", "a"), pattern(10, 1));
  EXPECT_EQ(found(*card, "SAVE", "sub"), std::nullopt);
  EXPECT_EQ(found(*card, "SAVE", "missing"), std::nullopt);
  EXPECT_EQ(found(*card, "save", "a"), std::nullopt);
  // "a" exists, but inside SAVE and not in the root. A directory that is not there gives "not
  // found", not an error.
  EXPECT_EQ(found(*card, "a", "a"), std::nullopt);

  // The root's directory entry becomes a file: the directory is no longer found.
  Buffer as_file = image;
  // Entries are 512 bytes, and the root's entry 2 is the one for SAVE.
  put_u16(as_file, synthetic_cluster_offset(0) + 2 * 512, 0x8497);
  const auto card2 = memcard::open(as_file);
  ASSERT_TRUE(card2);
  EXPECT_EQ(found(*card2, "SAVE", "a"), std::nullopt);
}

TEST(Memcard, DeletedEntriesAreNeitherListedNorFound) {
  Buffer image = image_of("SAVE", {{"gone", pattern(10, 1)}, {"kept", pattern(10, 2)}});
  // This is the file mode 0x8497 without its top bit, 0x8000, which marks an entry in use.
  put_u16(image, synthetic_dir_entry_offset(2), 0x0497);
  const auto card = memcard::open(image);
  ASSERT_TRUE(card);
  const auto root = memcard::list_root(*card);
  ASSERT_TRUE(root);
  const auto listing = memcard::list_directory(*card, root->front());
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->size(), 1U);
  EXPECT_EQ(listing->front().name, "kept");
  EXPECT_EQ(found(*card, "SAVE", "gone"), std::nullopt);
}

TEST(Memcard, EntryNamesDecodeUpToZeroWithReplacement) {
  Buffer image = image_of("SAVE", {{"x", {}}, {"y", {}}});
  const std::size_t full = synthetic_dir_entry_offset(2) + 64;
  // Fills the whole 32-byte name field, so no zero ends the name and decoding has to stop at the
  // field's end.
  std::memset(image.data() + full, 'n', 32);
  const std::size_t odd = synthetic_dir_entry_offset(3) + 64;
  // 0xFF can never occur in UTF-8. It decodes to U+FFFD, the bytes EF BF BD, while `raw` keeps the
  // byte as stored.
  image[odd + 1] = 0xFF;
  const auto card = memcard::open(image);
  ASSERT_TRUE(card);
  const auto listing = memcard::list_directory(*card, memcard::list_root(*card)->front());
  ASSERT_TRUE(listing);
  EXPECT_EQ((*listing)[0].name, std::string(32, 'n'));
  EXPECT_EQ((*listing)[1].name, "y\xEF\xBF\xBD");
  EXPECT_EQ((*listing)[1].raw[64 + 1], 0xFF);
}

TEST(Memcard, BrokenChainsAreErrors) {
  // "f" is 2048 bytes at relative clusters 4 and 5; "g" 10 bytes at 6.
  const Buffer good = image_of("SAVE", {{"f", pattern(2048, 1)}, {"g", pattern(10, 2)}});
  // Within an entry the cases below change the length at byte 4 and the first cluster at byte 16.
  const std::size_t f_entry = synthetic_dir_entry_offset(2);
  struct Case {
    const char* what;
    std::function<void(Buffer&)> edit;
    std::string message;
  };
  // A link needs its top bit set: a plain 5 names the right next cluster, yet counts as free.
  // 0xFFFFFFFF ends a chain, here after 1024 of the 2048 bytes.
  const std::vector<Case> cases = {
      {"ends early", [](Buffer& b) { put_u32(b, synthetic_fat_entry_offset(4), 0xFFFF'FFFF); },
       "file shorter than its directory length"},
      {"meets a free cluster", [](Buffer& b) { put_u32(b, synthetic_fat_entry_offset(4), 5); },
       "file shorter than its directory length"},
      {"one byte past its clusters", [&](Buffer& b) { put_u32(b, f_entry + 4, 2049); },
       "file shorter than its directory length"},
      {"loops on itself, longer than the card",
       [&](Buffer& b) {
         put_u32(b, synthetic_fat_entry_offset(4), 0x8000'0004);
         // 20 clusters are more than the 15 this card has (8 + 7), so the walk has to hit its
         // limit before the length is satisfied.
         put_u32(b, f_entry + 4, 20 * 1024);
       },
       "cluster chain cycle"},
      {"starts past the card", [&](Buffer& b) { put_u32(b, f_entry + 16, 100); },
       "cluster 108 beyond the card"},
      // 0xFFFFFFF8 + 8 wraps to cluster 0 in 32 bits: it must stay out of range.
      {"start wraps in 32 bits", [&](Buffer& b) { put_u32(b, f_entry + 16, 0xFFFF'FFF8); },
       "cluster 4294967296 beyond the card"},
      {"FAT cluster past the card", [](Buffer& b) { put_u32(b, 1024, 500); },
       "cluster 500 beyond the card"},
  };
  for (const Case& c : cases) {
    Buffer b = good;
    c.edit(b);
    const auto card = memcard::open(b);
    // `open` accepts all of these images; the damage shows only when the file is read.
    ASSERT_TRUE(card) << c.what;
    const auto bytes = memcard::read_file(*card, "SAVE", "f");
    ASSERT_FALSE(bytes) << c.what;
    EXPECT_EQ(bytes.error(), err(0, c.message)) << c.what;
  }
}

TEST(Memcard, ExactClusterLengthNeedsNoFatLookup) {
  // "f" fills relative cluster 4 exactly, and cluster 5 belongs to the empty file.
  Buffer image = image_of("SAVE", {{"f", pattern(1024, 1)}, {"empty", {}}});
  // Both FAT entries are freed: neither read may look at them.
  put_u32(image, synthetic_fat_entry_offset(4), 0);
  put_u32(image, synthetic_fat_entry_offset(5), 0);
  const auto card = memcard::open(image);
  ASSERT_TRUE(card);
  EXPECT_EQ(found(*card, "SAVE", "f"), pattern(1024, 1));
  EXPECT_EQ(found(*card, "SAVE", "empty"), Buffer{});
  // Walking the chain does look at the entry, which proves that the edit above took effect.
  EXPECT_EQ(memcard::chain_clusters(*card, 5).error(), err(0, "cluster 5 is not allocated"));
}

TEST(Memcard, ChainListingStopsAtCycles) {
  Buffer image = image_of("SAVE", {{"f", pattern(3000, 1)}});
  // Clusters 4 -> 5 -> 6; 6 now leads back to 4.
  put_u32(image, synthetic_fat_entry_offset(6), 0x8000'0004);
  const auto card = memcard::open(image);
  ASSERT_TRUE(card);
  // Listing follows links until an end mark, so it meets the loop. The read needs 3 clusters for
  // 3000 bytes and stops at 6 without asking what follows.
  EXPECT_EQ(memcard::chain_clusters(*card, 4).error(), err(0, "cluster chain cycle"));
  // A read of the stated length never needs the looping entry.
  EXPECT_EQ(found(*card, "SAVE", "f"), pattern(3000, 1));
}

// Both chain walks allow exactly as many clusters as the card has (a chain
// of distinct clusters can be that long) and refuse one more.
TEST(Memcard, ChainGuardsAllowExactlyTheCardsClusterCount) {
  Buffer image = image_of("SAVE", {{"f", pattern(10, 1)}});  // "f" at relative cluster 4
  // 13 here: 8 clusters before the allocation area and 5 in it.
  const std::uint32_t count = memcard::open(image)->cluster_count;
  // Sets the top bit that marks a cluster as allocated. `to` must stay below that bit.
  const auto link = [&](std::uint32_t from, std::uint32_t to) {
    put_u32(image, synthetic_fat_entry_offset(from), 0x8000'0000 | to);
  };

  // Cluster 4 leads to itself: a read may take it `count` times.
  link(4, 4);
  {
    const auto card = memcard::open(image);
    ASSERT_TRUE(card);
    // 13 * 1024 = 13,312 bytes take cluster 4 thirteen times. One byte more would need a
    // fourteenth step, which is refused.
    const auto whole = memcard::read_chain(*card, 4, count * 1024);
    ASSERT_TRUE(whole) << whole.error().display();
    EXPECT_EQ(whole->size(), count * 1024U);
    EXPECT_EQ(memcard::read_chain(*card, 4, count * 1024 + 1).error(),
              err(0, "cluster chain cycle"));
  }

  // 4 -> 5 -> ... ending after `count` clusters, then after `count` + 1.
  for (std::uint32_t r = 4; r < 4 + count - 1; ++r) link(r, r + 1);
  put_u32(image, synthetic_fat_entry_offset(4 + count - 1), 0xFFFF'FFFF);
  {
    const auto card = memcard::open(image);
    ASSERT_TRUE(card);
    const auto chain = memcard::chain_clusters(*card, 4);
    ASSERT_TRUE(chain) << chain.error().display();
    EXPECT_EQ(chain->size(), count);
  }
  // Moves the end mark on by one cluster, so the chain has 14.
  link(4 + count - 1, 4 + count);
  put_u32(image, synthetic_fat_entry_offset(4 + count), 0xFFFF'FFFF);
  const auto card = memcard::open(image);
  ASSERT_TRUE(card);
  EXPECT_EQ(memcard::chain_clusters(*card, 4).error(), err(0, "cluster chain cycle"));
}

TEST(Memcard, BuildingBlocksRefuseWhatTheyCannotServe) {
  const Buffer image = image_of("SAVE", {{"f", pattern(10, 1)}});
  const auto card = memcard::open(image);
  ASSERT_TRUE(card);
  // A cluster holds 256 words, so one indirect cluster covers 256 * 256 = 65,536 FAT entries.
  // Index 2,097,152 is 32 times that, the first one past a list of 32.
  EXPECT_EQ(memcard::fat_entry(*card, 2'097'152).error(),
            err(0, "FAT index beyond the indirect list"));
  EXPECT_EQ(memcard::read_entries(*card, 0, 65'537).error(),
            err(0, "directory entry count policy exceeded"));
  // `read_cluster` counts from the start of the card, whose 13 clusters are 0 to 12.
  EXPECT_EQ(memcard::read_cluster(*card, 13).error(), err(0, "cluster 13 beyond the card"));

  const auto root = memcard::list_root(*card);
  ASSERT_TRUE(root);
  const auto listing = memcard::list_directory(*card, root->front());
  ASSERT_TRUE(listing);
  EXPECT_EQ(memcard::list_directory(*card, listing->front()).error(),
            err(0, "f is not a directory"));
  EXPECT_EQ(memcard::read_entry(*card, root->front()).error(), err(0, "SAVE is not a file"));
  DirEntry odd = listing->front();
  // In use, but with neither the file nor the directory bits: such an entry is refused by its
  // mode, although its name and length are still valid.
  odd.mode = 0x8000;
  EXPECT_EQ(memcard::read_entry(*card, odd).error(), err(0, "f is not a file"));
}

TEST(Memcard, SyntheticImageIsLimitedToOneFatCluster) {
  // 2 root + 2 directory clusters + 252 file clusters = 256: the largest accepted.
  EXPECT_TRUE(
      memcard::build_synthetic_image("D", std::vector<CardFile>{{"f", Buffer(252 * 1024)}}));
  // One byte more needs a 253rd file cluster, 257 in all, while a FAT cluster of 1024 bytes has
  // room for 256 four-byte entries.
  EXPECT_FALSE(
      memcard::build_synthetic_image("D", std::vector<CardFile>{{"f", Buffer(252 * 1024 + 1)}}));
}

TEST(Memcard, SyntheticNamesAreCutTo31Bytes) {
  const std::string long_name(40, 'L');
  const Buffer image = image_of(long_name, {{long_name, pattern(5, 1)}});
  const auto card = memcard::open(image);
  ASSERT_TRUE(card);
  // 31 bytes leave room for a zero in the 32-byte field. Directory and file names are both cut, so
  // both lookups use the short form.
  const std::string cut(31, 'L');
  EXPECT_EQ(found(*card, cut, cut), pattern(5, 1));
}

}  // namespace
}  // namespace zef::formats
