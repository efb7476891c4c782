/*
 * Builds small archives in memory, extracts them into a temporary folder and compares the files,
 * the manifest, the events and the error texts. The catalog is made from the same contents as the
 * archive, so a test provokes a refusal by changing one of the two. The first tests hand over the
 * archive in one call; the ArchiveExtractor tests feed it in pieces under a memory budget and
 * expect the same results. The rule behind them is that table order decides what is reported and
 * left on disk, whatever order the payloads arrive in.
 */
#include "zef/install/extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "test_helpers.hpp"
#include "zef/base/sha256.hpp"
#include "zef/base/text.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/captured_stream.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/wad_writer.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::TempDir;
using testkit::text_bytes;
using testkit::WadWriter;
using Buffer = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The bytes are the decoded content in both cases; the flag picks whether the writer puts them
// into the archive as they are or compressed.
struct Content {
  std::uint32_t path_hash;
  Buffer bytes;
  bool stored;
};

// Entry 0 and 2 share a path hash; entry 1 is stored; entry 3 is empty.
const std::vector<Content> kEntries = {
    {0x10, text_bytes(std::string(3000, 'a') + "tail"), false},
    {0x1f, text_bytes("stored as is"), true},
    {0x10, text_bytes("second of the hash"), false},
    {0xabc, {}, true},
};

WadWriter writer_of(const std::vector<Content>& entries) {
  WadWriter wad;
  for (const Content& e : entries) {
    if (e.stored) {
      wad.stored(e.path_hash, e.bytes);
    } else {
      wad.compressed(e.path_hash, e.bytes);
    }
  }
  return wad;
}

// Holds just the index and the digest of the decoded bytes, which is as much of a catalog as these
// extractions need. An entry's digest is the same whether it is stored or compressed.
json catalog_of(const std::vector<Content>& entries) {
  json list = json::array();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    list.push_back({{"index", i}, {"decoded_sha256", sha256_hex(entries[i].bytes)}});
  }
  return {{"entries", std::move(list)}};
}

// Runs the extraction with a clock that lets every progress event through.
struct Extraction {
  // The declaration order matters: the reporter is initialized last because it uses the stream and
  // the time declared before it.
  TempDir staging;
  testkit::CapturedStream events;
  std::chrono::steady_clock::time_point now{};
  // The time advances 200 ms on each reading, so the 100 ms throttle drops nothing and the event
  // text is the same on every run. The clock refers to this object, so an Extraction must not be
  // moved.
  ProgressReporter progress{events.get(), [this] { return now += 200ms; }};

  ImportResult<ExtractionManifest> extract(const Buffer& archive, const json& catalog,
                                           std::string_view digest = "D") {
    return fixture::extract_archive(archive, digest, catalog, staging.path(), progress);
  }
  fs::path wad() const { return staging / "wad"; }
};

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  // A set, because the order of a directory listing is unspecified.
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Six digits are a minimum, so a seven-digit index is accepted, but the hash must be exactly eight
// lower-case hex digits. Names with a folder part are refused, so an accepted name cannot lead out
// of its folder.
TEST(EntryFileName, FormOfTheExtractor) {
  for (const char* name : {"000000-00000000.dat", "000042-0000abcd.dat", "1234567-ffffffff.dat"}) {
    EXPECT_TRUE(install::is_entry_file_name(name)) << name;
  }
  for (const char* name :
       {"", "00000-00000000.dat", "000000-0000000.dat", "000000-000000000.dat",
        "000000-0000ABCD.dat", "000000-0000abcd.DAT", "000000_0000abcd.dat", "00000a-0000abcd.dat",
        "../000000-0000abcd.dat", "000000-0000abcd.dat/", "x/000000-0000abcd.dat",
        "000000-00-0abcd.dat", "000000-0000abcd.dat.tmp", "manifest.json"}) {
    EXPECT_FALSE(install::is_entry_file_name(name)) << name;
  }
}

TEST(ExtractArchive, WritesEveryEntryAndTheManifest) {
  const WadWriter writer = writer_of(kEntries);
  const Buffer archive = writer.build();
  Extraction run;
  const auto manifest = run.extract(archive, catalog_of(kEntries), "D");
  ASSERT_TRUE(manifest) << manifest.error().display();

  // Entries 0 and 2 share the hash 0x10; the index in front keeps their files apart.
  const std::vector<std::string> files = {"000000-00000010.dat", "000001-0000001f.dat",
                                          "000002-00000010.dat", "000003-00000abc.dat"};
  std::set<std::string> expected_names(files.begin(), files.end());
  expected_names.insert("manifest.json");
  // Compares the complete set of names, so a leftover temporary file would fail the test too.
  EXPECT_EQ(names_in(run.wad()), expected_names);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(testkit::read_file(run.wad() / files[i]), kEntries[i].bytes) << files[i];
  }

  const std::string text = testkit::read_text(run.wad() / "manifest.json");
  EXPECT_EQ(text, install::manifest_text(*manifest));
  const json written = json::parse(text);
  EXPECT_EQ(written["source_sha256"], "D");
  // The decoded sizes of the entries: 3000 + 4 for the first, 12, 18 and 0 for the empty one.
  EXPECT_EQ(written["declared_decoded_bytes"], 3004 + 12 + 18);
  // The key is the hash as decimal text, so 0x10 appears as "16", with the indexes that share it.
  EXPECT_EQ(written["duplicate_hashes"], json({{"16", {0, 2}}}));
  ASSERT_EQ(written["entries"].size(), kEntries.size());
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    const json& e = written["entries"][i];
    const std::string hash = fmt::format("{:08x}", kEntries[i].path_hash);
    EXPECT_EQ(e["index"], i);
    EXPECT_EQ(e["path_hash"], kEntries[i].path_hash);
    EXPECT_EQ(e["decoded_size"], kEntries[i].bytes.size());
    EXPECT_EQ(e["file_offset"], writer.file_offset(i));
    EXPECT_EQ(e["identity"], "D:" + std::to_string(i) + ":" + hash);
    EXPECT_EQ(e["decoded_sha256"], sha256_hex(kEntries[i].bytes));
    EXPECT_EQ(e["output_file"], files[i]);
    EXPECT_EQ(e["error"], nullptr);
    // A stored entry has no compressed size, just -1, so its length in the archive is that of its
    // content.
    const std::uint64_t length = kEntries[i].stored ? kEntries[i].bytes.size()
                                                    : e["raw_compressed_size"].get<std::uint64_t>();
    // The stored digest covers the raw slice of the archive, before decompression. For a stored
    // entry it equals the decoded digest.
    EXPECT_EQ(e["stored_sha256"],
              sha256_hex(std::span(archive).subspan(writer.file_offset(i), length)));
    if (kEntries[i].stored) {
      EXPECT_EQ(e["raw_compressed_size"], -1);
      EXPECT_EQ(e["stored_sha256"], e["decoded_sha256"]);
    } else {
      EXPECT_NE(e["stored_sha256"], e["decoded_sha256"]);
    }
  }

  const std::string events = run.events.text();
  EXPECT_TRUE(events.starts_with(
      "{\"event\":\"step\",\"step\":\"extract\",\"title\":\"Extracting the game data\"}\n"))
      << events;
  EXPECT_TRUE(
      events.ends_with("{\"done\":4,\"event\":\"progress\",\"overall\":0.95,\"step\":"
                       "\"extract\",\"total\":4}\n"))
      << events;
}

TEST(ExtractArchive, RefusalsBeforeAnythingIsWritten) {
  const Buffer archive = writer_of(kEntries).build();
  json fewer = catalog_of(kEntries);
  fewer["entries"].erase(3);
  json gap = catalog_of(kEntries);
  gap["entries"][3]["index"] = 2;  // replaces index 2: three usable indices
  // The entry limit itself is allowed: a count of 100,000 passes and fails later, at the missing
  // table, while 100,001 is refused as a count.
  const std::vector<std::tuple<std::string, Buffer, json, std::string>> cases = {
      {"truncated archive", text_bytes("abc"), catalog_of(kEntries),
       "data at 0x0, entry None: truncated count"},
      {"over the importer's entry count", WadWriter().count(100'001).build(), catalog_of(kEntries),
       "data at 0x0, entry None: entry count limit exceeded"},
      {"at the importer's entry count", WadWriter().count(100'000).build(), catalog_of(kEntries),
       "data at 0x4, entry None: truncated table"},
      {"catalog with one entry fewer", archive, fewer,
       "the catalog does not describe this archive"},
      {"catalog with a repeated index", archive, gap, "the catalog does not describe this archive"},
      {"catalog entries not an array", archive, json{{"entries", json::object()}},
       "catalog entries"},
  };
  for (const auto& [name, bytes, catalog, message] : cases) {
    Extraction run;
    const auto result = run.extract(bytes, catalog);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().display(), message) << name;
    // The checks come before the folder is made and before the step event, so a refused archive
    // leaves no trace.
    EXPECT_FALSE(fs::exists(run.wad())) << name;
    EXPECT_EQ(run.events.text(), "") << name;
  }
}

TEST(ExtractArchive, StopsAtTheFirstBadEntry) {
  std::vector<Content> entries = kEntries;
  json catalog = catalog_of(entries);
  // The archive is intact; just the expected digest is wrong. The entries before it stay on disk,
  // but neither entry 2 nor a manifest is left.
  catalog["entries"][2]["decoded_sha256"] = sha256_hex("something else");
  Extraction run;
  const auto differs = run.extract(writer_of(entries).build(), catalog);
  ASSERT_FALSE(differs);
  EXPECT_EQ(differs.error().display(),
            "archive entry 2 decodes differently from the supported disc's");
  EXPECT_EQ(names_in(run.wad()),
            (std::set<std::string>{"000000-00000010.dat", "000001-0000001f.dat"}));

  // A catalog that has the right count but misses index 3.
  json moved = catalog_of(entries);
  // There are still four entries, so the count check passes. Entry 3 is then looked up by its
  // index, not by its position, and a missing one is reported like a wrong digest.
  moved["entries"][3]["index"] = 9;
  Extraction missing;
  EXPECT_EQ(missing.extract(writer_of(entries).build(), moved).error().display(),
            "archive entry 3 decodes differently from the supported disc's");

  // Entry 1 holds bytes that are no zlib stream.
  WadWriter corrupt;
  // The catalog's digest for this entry plays no part, since decoding fails first. The message
  // gives the payload's offset in the archive.
  corrupt.compressed(0x10, kEntries[0].bytes).payload(0x1f, 12, 4, text_bytes("junk"));
  const std::vector<Content> two = {kEntries[0], {0x1f, text_bytes("stored as is"), false}};
  Extraction broken;
  const auto result = broken.extract(corrupt.build(), catalog_of(two));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "archive entry 1: data at " + hex(corrupt.file_offset(1)) +
                                          ", entry Some(1): zlib: incorrect header check");
  EXPECT_EQ(names_in(broken.wad()), (std::set<std::string>{"000000-00000010.dat"}));
}

// An archive whose payloads lie in the reverse of table order: entry i of
// the result holds contents[i]. Sizes vary around a few kilobytes; every
// third entry is stored.
struct Reversed {
  std::vector<Content> contents;
  Buffer archive;
};

Reversed reversed_archive(std::size_t count) {
  std::vector<Content> built;
  for (std::size_t i = 0; i < count; ++i) {
    // Lengths run from 500 to 4408 bytes plus the number at the end, which keeps contents distinct
    // where the letter repeats after 26 entries.
    Buffer bytes = text_bytes(std::string(500 + 977 * (i % 5), static_cast<char>('a' + i % 26)) +
                              std::to_string(i));
    built.push_back({static_cast<std::uint32_t>(0x100 + i), std::move(bytes), i % 3 == 0});
  }
  Buffer archive = writer_of(built).build();
  // Reversing the table rows reverses which payload each index names.
  for (std::size_t i = 0; i < count / 2; ++i) {
    // The table starts after the 4-byte count and has 16 bytes per row. With 24 entries, row 0 at
    // byte 4 trades places with row 23 at byte 372. The payloads stay where they are, and the
    // middle row of an odd count needs no swap.
    std::swap_ranges(archive.begin() + static_cast<std::ptrdiff_t>(4 + 16 * i),
                     archive.begin() + static_cast<std::ptrdiff_t>(4 + 16 * i + 16),
                     archive.begin() + static_cast<std::ptrdiff_t>(4 + 16 * (count - 1 - i)));
  }
  // The contents are reversed to match: entry 0 is now the one built last, and its payload lies at
  // the end of the archive.
  return {std::vector<Content>(built.rbegin(), built.rend()), std::move(archive)};
}

// Feeds the archive in pieces of `piece` bytes to an extractor with `budget`.
ImportResult<ExtractionManifest> extract_in_pieces(Extraction& run, const Buffer& archive,
                                                   const json& catalog, std::size_t piece,
                                                   std::uint64_t budget) {
  // The extractor is told the full archive size before the first piece arrives.
  install::ArchiveExtractor extractor(archive.size(), catalog, run.staging.path(), budget);
  for (std::size_t at = 0; at < archive.size(); at += piece) {
    // The last piece is cut to what is left. Failures do not surface here but in the result of
    // finish().
    extractor.take(std::span(archive).subspan(at, std::min(piece, archive.size() - at)));
  }
  return extractor.finish("D", run.progress);
}

TEST(ArchiveExtractor, PayloadOrderPiecesAndBudgetChangeNothing) {
  const Reversed r = reversed_archive(24);
  Extraction whole;
  // The result of the one-call extraction is the reference for the cases below.
  const auto expected = whole.extract(r.archive, catalog_of(r.contents));
  ASSERT_TRUE(expected) << expected.error().display();
  struct Case {
    std::size_t piece;
    std::uint64_t budget;
  };
  // A budget of one byte admits one entry at a time.
  for (const Case c : {Case{1, 1}, Case{7, 5000}, Case{4096, 1}, Case{1 << 20, 1 << 20}}) {
    const std::string name = std::to_string(c.piece) + "/" + std::to_string(c.budget);
    Extraction run;
    const auto manifest =
        extract_in_pieces(run, r.archive, catalog_of(r.contents), c.piece, c.budget);
    // One-byte pieces split the count, the table rows and the payloads at each possible place. A
    // piece of 1 MiB holds the whole archive, and a budget of that size has room for all the
    // entries together.
    ASSERT_TRUE(manifest) << name << ": " << manifest.error().display();
    EXPECT_EQ(*manifest, *expected) << name;
    // The progress events must match too, so they cannot depend on which entry was decoded first.
    EXPECT_EQ(run.events.text(), whole.events.text()) << name;
    for (std::size_t i = 0; i < r.contents.size(); ++i) {
      EXPECT_EQ(testkit::read_file(run.wad() / *manifest->entries[i].output_file),
                r.contents[i].bytes)
          << name << " entry " << i;
    }
  }
}

TEST(ArchiveExtractor, TheFirstFailureInTableOrderWinsWhateverIsDecodedFirst) {
  const Reversed r = reversed_archive(12);
  // Entry 9's payload comes before entry 4's in the archive.
  json catalog = catalog_of(r.contents);
  // Of the 12 payloads, entry 9's is third and entry 4's is eighth, so the later table entry can
  // fail first. The error must still name entry 4.
  catalog["entries"][4]["decoded_sha256"] = sha256_hex("something else");
  catalog["entries"][9]["decoded_sha256"] = sha256_hex("something else too");
  for (const std::uint64_t budget : {std::uint64_t{1}, std::uint64_t{1} << 20}) {
    Extraction run;
    const auto result = extract_in_pieces(run, r.archive, catalog, 1000, budget);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(),
              "archive entry 4 decodes differently from the supported disc's");
    // Only the entries before it are left, as when they are written one by one.
    std::set<std::string> before;
    // The payloads of entries 5 to 11 come before entry 4's in the archive, yet none of their
    // files may remain. Entry 0 was built last, with hash 0x10b, so its file is
    // 000000-0000010b.dat.
    for (std::uint32_t i = 0; i < 4; ++i) {
      before.insert(fmt::format("{:06}-{:08x}.dat", i, r.contents[i].path_hash));
    }
    EXPECT_EQ(names_in(run.wad()), before) << budget;
  }
}

TEST(ArchiveExtractor, DroppedBeforeItsEndReportsNothing) {
  const Reversed r = reversed_archive(12);
  Extraction run;
  {
    install::ArchiveExtractor extractor(r.archive.size(), catalog_of(r.contents),
                                        run.staging.path(), 1);
    // Stops halfway and leaves the scope without finish(), so the destructor has to end any work
    // still pending.
    extractor.take(std::span(r.archive).first(r.archive.size() / 2));
  }
  // The reporter is handed over in finish(), which was not reached, so the stream stays empty.
  EXPECT_EQ(run.events.text(), "");
}

TEST(ExtractArchive, ExistingWadFolderIsNotReused) {
  Extraction run;
  // Even an empty folder of that name is refused, and it must still be empty afterwards. Files of
  // an earlier run therefore cannot mix with new ones.
  fs::create_directories(run.wad());
  const auto result = run.extract(writer_of(kEntries).build(), catalog_of(kEntries));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), run.wad().string() + ": File exists");
  EXPECT_TRUE(fs::is_empty(run.wad()));
}

}  // namespace
}  // namespace zef::install
