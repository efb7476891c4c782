/*
 * Builds a small extraction folder with a name catalog and a manifest, then checks how
 * index_catalog joins them into labels and how find_package and read_package use the result. A
 * catalog entry's index selects a manifest entry, whose output file is joined to the folder.
 * Digests are compared when a package is read, not when the index is built. Tests edit the two
 * JSON members of the fixture first and call index() afterwards, because that call writes them to
 * disk.
 */
#include "zef/client/config/catalog.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "zef/base/sha256.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client {
namespace {

using nlohmann::json;

// Gives the digest in lower-case hex, the spelling that read_package compares with.
std::string sha_of(std::string_view text) {
  Sha256 digest;
  digest.update(text);
  return digest.hex_digest();
}

// Three extracted files; "SHARED" is proposed by entries 1 and 2, "TWICE"
// twice by entry 0.
struct CatalogFixture {
  testkit::TempDir dir;
  // Beyond the two repeated labels, this holds malformed parts that are skipped without an error:
  // the number 5 among the names of entry 1, a plain string in place of a list for "A/TWO", and a
  // last entry with no names at all.
  json names = {{"source_sha256", "ab"},
                {"entries",
                 {{{"index", 0},
                   {"decoded_sha256", sha_of("zero")},
                   {"proposed_names", {"A/ZERO", "TWICE", "TWICE"}}},
                  {{"index", 1},
                   {"decoded_sha256", sha_of("one")},
                   {"proposed_names", {"A/ONE", "SHARED", 5}}},
                  {{"index", 2}, {"decoded_sha256", sha_of("two")}, {"proposed_names", {"SHARED"}}},
                  {{"index", 2}, {"decoded_sha256", sha_of("two")}, {"proposed_names", "A/TWO"}},
                  {{"index", 0}, {"decoded_sha256", "0000"}}}}};
  // Position is the key here: index 1 in the catalog means the second element, "00001.bin".
  json manifest = {{"source_sha256", "ab"},
                   {"entries",
                    {{{"output_file", "00000.bin"}},
                     {{"output_file", "00001.bin"}},
                     {{"output_file", "00002.bin"}}}}};

  CatalogFixture() {
    dir.write_text("wad/00000.bin", "zero");
    // Has one character more than the text hashed for entry 1, so "A/ONE" is indexed but cannot be
    // read.
    dir.write_text("wad/00001.bin", "one!");
    dir.write_text("wad/00002.bin", "two");
  }
  // Writes both documents on each call, so edits made to names and manifest before it take effect.
  std::expected<CatalogIndex, FileError> index() {
    dir.write_text("catalog.json", names.dump());
    dir.write_text("wad/manifest.json", manifest.dump());
    return index_catalog(dir / "catalog.json", dir / "wad/manifest.json", dir / "wad");
  }
};

TEST(Catalog, JoinsNamesToFilesAndDropsAmbiguousLabels) {
  CatalogFixture f;
  auto index = f.index();
  ASSERT_TRUE(index) << index.error().message;
  std::vector<std::string> labels;
  for (const auto& [label, entry] : index->labels) labels.push_back(label);
  // Sorting keeps the comparison independent of the order in which the container yields its
  // labels.
  std::ranges::sort(labels);
  EXPECT_EQ(labels, (std::vector<std::string>{"A/ONE", "A/ZERO"}));
  EXPECT_EQ(find_package(*index, "A/ZERO"), f.dir / "wad" / "00000.bin");

  auto bytes = read_package(*index, "A/ZERO");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "zero");
  // The file's content differs from the catalog's digest.
  EXPECT_EQ(read_package(*index, "A/ONE").error().message,
            "decoded source identity differs: A/ONE");
  // Two labels are ambiguous, "a/zero" differs in case from the indexed label, and "A/TWO" was not
  // given in a list. All four get the same message from read_package and no path from
  // find_package.
  for (const char* label : {"SHARED", "TWICE", "a/zero", "A/TWO"}) {
    EXPECT_EQ(read_package(*index, label).error().message,
              std::string("unknown/ambiguous package label: ") + label);
    EXPECT_FALSE(find_package(*index, label));
  }
}

TEST(Catalog, UpperCaseDigestNeverMatches) {
  CatalogFixture f;
  std::string upper = sha_of("zero");
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // The digest is right apart from its letter case. The index still builds, and the text
  // comparison fails when the package is read.
  f.names["entries"][0]["decoded_sha256"] = upper;
  auto index = f.index();
  ASSERT_TRUE(index);
  EXPECT_EQ(read_package(*index, "A/ZERO").error().message,
            "decoded source identity differs: A/ZERO");
}

TEST(Catalog, DocumentErrors) {
  struct Case {
    const char* expected;
    std::function<void(CatalogFixture&)> change;
  };
  const Case cases[] = {
      {"name candidates and extraction refer to different archives",
       [](CatalogFixture& f) { f.names.erase("source_sha256"); }},
      {"name candidates and extraction refer to different archives",
       [](CatalogFixture& f) {
         // The number 1 and the string "1" are different identities; no conversion takes place.
         f.names["source_sha256"] = 1;
         f.manifest["source_sha256"] = "1";
       }},
      {"name candidates and extraction refer to different archives",
       [](CatalogFixture& f) {
         // The JSON library's own equality holds 1 and 1.0 equal, so the reader must be stricter
         // than a plain comparison of the two values.
         f.names["source_sha256"] = 1;
         f.manifest["source_sha256"] = 1.0;
       }},
      {"manifest entries", [](CatalogFixture& f) { f.manifest["entries"] = json::object(); }},
      {"name entries", [](CatalogFixture& f) { f.names.erase("entries"); }},
      {"entry index", [](CatalogFixture& f) { f.names["entries"][1]["index"] = 3.0; }},
      {"entry index", [](CatalogFixture& f) { f.names["entries"][1]["index"] = -1; }},
      {"entry index", [](CatalogFixture& f) { f.names["entries"][1]["index"] = "1"; }},
      {"entry sha", [](CatalogFixture& f) { f.names["entries"][1].erase("decoded_sha256"); }},
      {"manifest output file", [](CatalogFixture& f) { f.names["entries"][1]["index"] = 3; }},
      {"manifest output file",
       [](CatalogFixture& f) { f.manifest["entries"][1] = json::object(); }},
      // Names that would lead out of the extraction folder.
      {"manifest output file",
       [](CatalogFixture& f) { f.manifest["entries"][1]["output_file"] = "../config.json"; }},
      {"manifest output file",
       [](CatalogFixture& f) { f.manifest["entries"][1]["output_file"] = "a/../../x.bin"; }},
      {"manifest output file",
       [](CatalogFixture& f) { f.manifest["entries"][1]["output_file"] = "/etc/passwd"; }},
      {"manifest output file",
       [](CatalogFixture& f) { f.manifest["entries"][1]["output_file"] = ""; }},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps one edit from reaching the next.
    CatalogFixture f;
    c.change(f);
    auto index = f.index();
    ASSERT_FALSE(index) << c.expected;
    EXPECT_EQ(index.error().message, c.expected);
  }

  // Both without "source_sha256", and an empty list: an empty index.
  CatalogFixture f;
  f.names = {{"entries", json::array()}};
  // Absence on one side is an error, as in the first case above; absence on both sides counts as
  // agreement.
  f.manifest.erase("source_sha256");
  auto index = f.index();
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->labels.empty());

  // The system's error number is kept beside the message, so callers can tell a missing file from
  // a malformed one.
  EXPECT_EQ(
      index_catalog(f.dir / "none.json", f.dir / "wad/manifest.json", f.dir / "wad").error().code,
      ENOENT);
}

}  // namespace
}  // namespace zef::client
