/*
 * Checks the reading and writing of the installer's reference data: profiles, catalogs and
 * extraction manifests. Reading skips a bad record and keeps the rest, though a catalog without an
 * entries array is an error. Writing is compared with literal text, so a change in key order,
 * indentation or final newline fails here. The tests in between fix which disc paths are accepted
 * and how an entry's identity is spelled.
 */
#include "zef/install/reference.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

using fixture::parse;
using nlohmann::json;
using testkit::TempDir;

TEST(DiscFileList, SkipsInvalidRecordsAndKeepsTheOrder) {
  // A size must be a non-negative JSON integer, so 2.0 is skipped although its value is whole.
  // Size 0, an unknown use and extra keys are accepted. A record that lacks a field, or has it
  // with the wrong type, disappears without an error.
  const json profile = parse(R"({"files": [
      {"path": "A", "sha256": "aa", "size": 1, "use": "copy"},
      {"path": "NEG", "sha256": "x", "size": -1, "use": "copy"},
      {"path": "FRACTION", "sha256": "x", "size": 1.5, "use": "copy"},
      {"path": "WHOLE.0", "sha256": "x", "size": 2.0, "use": "copy"},
      {"path": "NOUSE", "sha256": "x", "size": 1},
      {"path": 7, "sha256": "x", "size": 1, "use": "copy"},
      {"path": "NULLHASH", "sha256": null, "size": 1, "use": "copy"},
      "not an object",
      ["neither"],
      {"path": "B", "sha256": "bb", "size": 0, "use": "extract", "extra": true},
      {"path": "C", "sha256": "cc", "size": 18446744073709551615, "use": "other"}
  ]})");
  // The last size is the largest unsigned 64-bit value; the ULL suffix keeps the literal from
  // being read as a signed type.
  const std::vector<DiscFile> expected = {
      {"A", "aa", 1, "copy"},
      {"B", "bb", 0, "extract"},
      {"C", "cc", 18'446'744'073'709'551'615ULL, "other"},
  };
  EXPECT_EQ(install::disc_file_list(profile), expected);
}

// The result is the same for a missing array, a wrong type and a root that is no object, so a
// caller sees an empty list and no reason for it.
TEST(DiscFileList, NoFilesArrayGivesNoRecords) {
  for (const char* text : {R"({})", R"({"files": {}})", R"({"files": null})", R"([])", R"(3)"}) {
    EXPECT_TRUE(install::disc_file_list(parse(text)).empty()) << text;
  }
}

TEST(Profile, TitleAndSerialFallBackToTheSupportedRelease) {
  EXPECT_EQ(install::profile_title(parse(R"({"title": "T", "serial": "S"})")), "T");
  EXPECT_EQ(install::profile_serial(parse(R"({"title": "T", "serial": "S"})")), "S");
  // A value of the wrong type is treated like a missing one, and so is a profile that is not an
  // object.
  EXPECT_EQ(install::profile_title(parse(R"({"title": 5})")), "Cairnwold: Ember Oath");
  EXPECT_EQ(install::profile_serial(parse(R"({"serial": null})")), "SLUS_391.58");
  EXPECT_EQ(install::profile_title(parse(R"([])")), "Cairnwold: Ember Oath");
}

TEST(CatalogIndex, UsableEntriesOnlyLaterIndexWins) {
  // Entries are skipped for a negative, fractional-type or missing index, and for a digest that is
  // missing or no string. Index 1 occurs twice, and the later "second" replaces "first". "D9"
  // shows that the case of a digest is kept.
  const json catalog = parse(R"({"entries": [
      {"index": 0, "decoded_sha256": "d0"},
      {"index": 1, "decoded_sha256": "first"},
      {"index": -1, "decoded_sha256": "neg"},
      {"index": 2.0, "decoded_sha256": "float"},
      {"index": 3},
      {"index": 4, "decoded_sha256": 4},
      {"decoded_sha256": "noindex"},
      {"index": 1, "decoded_sha256": "second"},
      {"index": 9, "decoded_sha256": "D9"}
  ]})");
  const auto index = install::catalog_index(catalog);
  ASSERT_TRUE(index);
  const std::map<std::uint64_t, std::string> expected = {{0, "d0"}, {1, "second"}, {9, "D9"}};
  EXPECT_EQ(*index, expected);

  // Unlike disc_file_list, which returns an empty list, this refuses a catalog that has no entries
  // array.
  for (const char* bad : {R"({})", R"({"entries": {}})", R"([])"}) {
    const auto refused = install::catalog_index(parse(bad));
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().display(), "catalog entries");
  }
}

TEST(ReadJsonFile, ErrorTexts) {
  TempDir dir;
  const auto good = dir.write_text("good.json", R"({"a": [1, 2]})");
  const auto value = install::read_json_file(good);
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["a"][1], 2);

  const auto missing = install::read_json_file(dir / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(),
            (dir / "missing.json").string() + ": No such file or directory");

  // The path exists but is a folder, and the system's own reason is passed on after the path.
  const auto folder = install::read_json_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().display(), dir.path().string() + ": Is a directory");

  // A parse failure gives the reader's own text, without the path.
  for (const char* text : {"{\"a\": }", "", "{\"a\": 1} trailing", "\"\xFF\""}) {
    const auto bad = install::read_json_file(dir.write_text("bad.json", text));
    ASSERT_FALSE(bad) << text;
    EXPECT_NE(bad.error().display().find("parse error"), std::string::npos)
        << bad.error().display();
    EXPECT_EQ(bad.error().display().find("bad.json"), std::string::npos);
  }
}

TEST(DiscPath, PlainPathsStayUnderTheirFolder) {
  // Dots are refused only as a whole path part: "A..B" and ".hidden" are ordinary names. Bytes
  // outside ASCII are allowed.
  for (const char* path : {"SLUS_391.58", "IRX/ZRQ.IRX", "MPEG/SUB/A.PSS", "A..B", ".hidden",
                           "stra\xC3\x9F"
                           "e"}) {
    EXPECT_TRUE(install::is_plain_disc_path(path)) << path;
  }
  // These are std::string because the last path contains a zero byte: as a C string it would end
  // after the A and be an acceptable name. Backslashes and drive letters are refused on every
  // platform, as are empty parts, so "A//B" and "A/" fail too.
  for (const std::string& path : std::vector<std::string>{
           "", "/", "/etc/passwd", "../x", "MPEG/../../x", "..", ".", "A/./B", "A//B", "A/", "A\\B",
           "..\\x", "C:x", "C:/x", "A\tB", "A\x7F", std::string("A\0B", 3)}) {
    EXPECT_FALSE(install::is_plain_disc_path(path)) << path;
  }
}

TEST(EntryIdentity, DigestIndexAndEightHexDigits) {
  // The hash is padded to eight lower-case hex digits, so 255 becomes 000000ff. The index stays
  // decimal and is not padded.
  EXPECT_EQ(install::entry_identity("D", 3, 255), "D:3:000000ff");
  EXPECT_EQ(install::entry_identity("abc", 100000, 0xDEADBEEF), "abc:100000:deadbeef");
}

TEST(Serialised, ProfileIndentedSortedWithoutFinalNewline) {
  const json profile = parse(R"({"title": "T \u2014 x", "files": [{"use": "copy", "size": 3,
      "path": "A", "sha256": "h"}], "note": "n", "empty": [], "obj": {}})");
  EXPECT_EQ(install::profile_text(profile),
            "{\n"
            "  \"empty\": [],\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"path\": \"A\",\n"
            "      \"sha256\": \"h\",\n"
            "      \"size\": 3,\n"
            "      \"use\": \"copy\"\n"
            "    }\n"
            "  ],\n"
            "  \"note\": \"n\",\n"
            "  \"obj\": {},\n"
            "  \"title\": \"T \xE2\x80\x94 x\"\n"
            "}");
}

TEST(Serialised, CatalogCompactSorted) {
  // Object keys are sorted on output, but arrays keep their order: "B" stays before "A".
  const json catalog = parse(R"({"source_sha256": "s", "entries": [{"proposed_names": ["B", "A"],
      "index": 0, "path_hash": 7, "decoded_sha256": "d"}], "schema_version": 1})");
  EXPECT_EQ(
      install::catalog_text(catalog),
      R"({"entries":[{"decoded_sha256":"d","index":0,"path_hash":7,"proposed_names":["B","A"]}],"schema_version":1,"source_sha256":"s"})");
}

TEST(Serialised, ManifestInFixedOrderEndingWithNewline) {
  ExtractionManifest m;
  m.source_sha256 = "S";
  m.declared_decoded_bytes = 12;
  // Hash 10 is listed first here but written after 7. The order is numeric; sorted as text, "10"
  // would come before "7".
  m.duplicate_hashes = {{10, {2, 5, 9}}, {7, {0, 1}}};
  // The values are given by position, in the order in which the fields appear in the text below.
  // The compressed size is signed and may be -1, and an absent error is written as null.
  m.entries.push_back(
      {0, 12, 20, 7, -1, "S:0:00000007", "X", "X", "000000-00000007.dat", std::nullopt});
  EXPECT_EQ(install::manifest_text(m),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"converter_version\": \"1.3.2\",\n"
            "  \"source_sha256\": \"S\",\n"
            "  \"declared_decoded_bytes\": 12,\n"
            "  \"duplicate_hashes\": {\n"
            "    \"7\": [\n"
            "      0,\n"
            "      1\n"
            "    ],\n"
            "    \"10\": [\n"
            "      2,\n"
            "      5,\n"
            "      9\n"
            "    ]\n"
            "  },\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"index\": 0,\n"
            "      \"decoded_size\": 12,\n"
            "      \"file_offset\": 20,\n"
            "      \"path_hash\": 7,\n"
            "      \"raw_compressed_size\": -1,\n"
            "      \"identity\": \"S:0:00000007\",\n"
            "      \"stored_sha256\": \"X\",\n"
            "      \"decoded_sha256\": \"X\",\n"
            "      \"output_file\": \"000000-00000007.dat\",\n"
            "      \"error\": null\n"
            "    }\n"
            "  ]\n"
            "}\n");

  // The two version fields are written even for a manifest in which nothing was set, and empty
  // tables stay on one line as {} and [].
  ExtractionManifest empty;
  EXPECT_EQ(install::manifest_text(empty),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"converter_version\": \"1.3.2\",\n"
            "  \"source_sha256\": \"\",\n"
            "  \"declared_decoded_bytes\": 0,\n"
            "  \"duplicate_hashes\": {},\n"
            "  \"entries\": []\n"
            "}\n");
}

}  // namespace
}  // namespace zef::install
