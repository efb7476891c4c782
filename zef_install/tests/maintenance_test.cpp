/*
 * Covers the making of a supported-disc profile and of an archive catalog. Some tests call the
 * functions in main directly, on disc images built in memory or on parsed text, while the last two
 * run the commands on files in a temporary folder. The tests share one list of image files and one
 * input that matches it, and copy and alter these to provoke a chosen refusal. The direct route
 * also supplies the text expected from make_supported, so both routes are held to the same result.
 */
#include "zef/install/maintenance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_helpers.hpp"
#include "zef/base/sha256.hpp"
#include "zef/install/commands.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/iso_builder.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::TempDir;
using testkit::text_bytes;
using Buffer = std::vector<std::uint8_t>;
using fixture::disc_record;
using fixture::parse;

// The decoys each break one part of the movie rule: intro.pss the case of the suffix, NOTE.TXT the
// suffix itself, MPEGX the folder, MOVIE.PSS the need for a folder. The contents differ from file
// to file, so a digest in a result shows which file was measured.
const std::vector<testkit::IsoFile> kImageFiles = {
    {"SYSTEM.CNF;1", text_bytes("BOOT2 = cdrom0:\\SLUS_391.58;1\n")},
    {"SLUS_391.58;1", text_bytes("exe")},
    {"WAD.BIN;1", text_bytes("archive")},
    {"IRX/ZRQ.IRX;1", text_bytes("module")},
    {"MPEG/INTRO.PSS;1", text_bytes("intro")},
    {"MPEG/intro.pss;1", text_bytes("lower")},
    {"MPEG/NOTE.TXT;1", text_bytes("note")},
    {"MPEG/SUB/DEEP.PSS;1", text_bytes("deep")},
    {"MPEG2/END.PSS;1", text_bytes("end")},
    {"MPEGX/A.PSS;1", text_bytes("decoy")},
    {"MOVIE.PSS;1", text_bytes("root")},
};

// The executable and archive digests must match the bytes of SLUS_391.58 and WAD.BIN in
// kImageFiles, or every profile is refused. The image digest can be an ordinary phrase because it
// is copied through and not compared with the image.
const json kProfileInput = {
    {"profile_id", {{"release", 3}}},
    {"image", {{"sha256", "image digest"}}},
    {"executable", {{"sha256", sha256_hex("exe")}}},
    {"archive", {{"sha256", sha256_hex("archive")}}},
};

// Runs supported_profile on an image made from the given files. The files must form a readable
// image, since the result of reading it is used straight away.
ImportResult<SupportedDiscProfile> profile_of(const std::vector<testkit::IsoFile>& files,
                                              const json& input) {
  auto image = formats::iso::read_image(
      std::make_unique<formats::MemoryImageReader>(testkit::build_iso_tree(files)));
  // ASSERT_ macros return without a value, so a function that has a result can use only the
  // EXPECT_ form.
  EXPECT_TRUE(image) << image.error().display();
  DiscSource source{std::move(*image)};
  return main::supported_profile(source, input);
}

TEST(MovieFiles, ExactPrefixesAndSuffix) {
  // Subfolders count, and so does a name that is nothing but the suffix, as in MPEG/.PSS.
  for (const char* path : {"MPEG/INTRO.PSS", "MPEG2/END.PSS", "MPEG/SUB/A.PSS", "MPEG/.PSS"}) {
    EXPECT_TRUE(main::is_movie_path(path)) << path;
  }
  // MPEGX and MPEG3 start with the same letters as an accepted folder, so the slash has to be part
  // of the prefix. Case matters in both the folder and the suffix.
  for (const char* path : {"MPEGX/A.PSS", "MPEG/intro.pss", "MPEG/A.PSX", "mpeg/A.PSS", "A.PSS",
                           "MPEG3/A.PSS", "MPEG.PSS", ".PSS"}) {
    EXPECT_FALSE(main::is_movie_path(path)) << path;
  }
}

TEST(SupportedProfile, MeasuresTheFixedFilesThenTheMoviesInImageOrder) {
  const auto profile = profile_of(kImageFiles, kProfileInput);
  ASSERT_TRUE(profile) << profile.error().display();
  // Key order in these objects has no effect on the comparison, but the order of the files array
  // does: executable, archive, module, then movies.
  const json expected = {
      {"schema_version", 1},
      {"title", "Cairnwold: Ember Oath"},
      {"serial", "SLUS_391.58"},
      {"region", "NTSC-U"},
      {"profile_id", {{"release", 3}}},
      {"image_sha256", "image digest"},
      {"note",
       "Files are checked one by one (a disc read through a drive need not give the image's "
       "bytes); the image hash is informational."},
      {"files",
       {disc_record("SLUS_391.58", "exe", "copy"), disc_record("WAD.BIN", "archive", "extract"),
        disc_record("IRX/ZRQ.IRX", "module", "copy"),
        disc_record("MPEG/INTRO.PSS", "intro", "copy"),
        disc_record("MPEG/SUB/DEEP.PSS", "deep", "copy"),
        disc_record("MPEG2/END.PSS", "end", "copy")}},
  };
  EXPECT_EQ(*profile, expected);
}

TEST(SupportedProfile, CopiedValuesMissingInTheInputAreNull) {
  json input = kProfileInput;
  input.erase("profile_id");
  // Looking up a key in a JSON string throws in nlohmann::json, so the type has to be tested
  // before sha256 is read from it.
  input["image"] = "not an object";
  const auto profile = profile_of(kImageFiles, input);
  ASSERT_TRUE(profile) << profile.error().display();
  // On a const json, operator[] needs the key to exist. The profile must therefore hold the key
  // with a null value and not leave it out.
  EXPECT_EQ((*profile)["profile_id"], nullptr);
  EXPECT_EQ((*profile)["image_sha256"], nullptr);
}

TEST(SupportedProfile, Refusals) {
  // Each case changes its own copy of the input, so no change leaks into the next one.
  const auto with = [](std::function<void(json&)> change) {
    json input = kProfileInput;
    change(input);
    return input;
  };
  const std::string exe_differs = "SLUS_391.58 differs from the profile";
  // The inputs fail in different ways (wrong digest, missing key, number, no object at all) but
  // give one text per disc file. The bare array lacks both digests and still names the executable,
  // so that one is compared before the archive.
  const std::vector<std::pair<json, std::string>> cases = {
      {with([](json& p) { p["executable"]["sha256"] = sha256_hex("EXE"); }), exe_differs},
      {with([](json& p) {
         // The right digest in capitals is refused: digests are compared as text, not as numbers.
         std::string upper = sha256_hex("exe");
         // std::toupper is undefined for negative values other than EOF, and a plain char may be
         // negative, hence the cast.
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         p["executable"]["sha256"] = upper;
       }),
       exe_differs},
      {with([](json& p) { p.erase("executable"); }), exe_differs},
      {with([](json& p) {
         p["executable"] = {{"sha256", 7}};
       }),
       exe_differs},
      {json::array(), exe_differs},
      {with([](json& p) { p["archive"]["sha256"] = sha256_hex("other"); }),
       "WAD.BIN differs from the profile"},
  };
  for (const auto& [input, message] : cases) {
    const auto profile = profile_of(kImageFiles, input);
    ASSERT_FALSE(profile) << input;
    EXPECT_EQ(profile.error().display(), message) << input;
  }

  std::vector<testkit::IsoFile> no_archive = kImageFiles;
  // Paths in the image list carry the ISO version suffix ;1, while the error text names the file
  // without it.
  std::erase_if(no_archive, [](const testkit::IsoFile& f) { return f.path == "WAD.BIN;1"; });
  EXPECT_EQ(profile_of(no_archive, kProfileInput).error().display(), "WAD.BIN is not on the disc");

  // Names the image reader keeps but that are no plain path under the disc
  // folder never reach a profile.
  for (const auto& [name, shown] : std::vector<std::pair<std::string, std::string>>{
           {"MPEG/C:X.PSS;1", "\"MPEG/C:X.PSS\""},
           {"MPEG/A\tB.PSS;1", "\"MPEG/A\\tB.PSS\""},
       }) {
    // Both names lie in MPEG/ and end in .PSS, so the movie rule alone would list them. The
    // refusal covers the whole profile and does not just skip the file. Its message quotes the
    // name and writes the tab as \t.
    std::vector<testkit::IsoFile> hostile = kImageFiles;
    hostile.push_back({name, text_bytes("movie")});
    const auto profile = profile_of(hostile, kProfileInput);
    ASSERT_FALSE(profile) << shown;
    EXPECT_EQ(profile.error().display(), "unsafe disc path " + shown);
  }

  // The folder is empty, yet the error is about the kind of source and not about a missing
  // SLUS_391.58, so the kind is tested before files are looked up.
  TempDir dir;
  auto folder = source::open_source(dir.path());
  ASSERT_TRUE(folder);
  EXPECT_EQ(main::supported_profile(*folder, kProfileInput).error().display(),
            "make-supported reads an image");
}

// With two records for A, only the first is compared: digest "one" passes and "two" is refused,
// although the second record holds it.
TEST(CheckProfileFile, FirstMeasuredFileOfThePath) {
  const json files = {{{"path", "A"}, {"sha256", "one"}}, {{"path", "A"}, {"sha256", "two"}}};
  EXPECT_TRUE(main::check_profile_file(files, "A", parse(R"({"k": {"sha256": "one"}})"), "k"));
  EXPECT_EQ(main::check_profile_file(files, "A", parse(R"({"k": {"sha256": "two"}})"), "k")
                .error()
                .display(),
            "A differs from the profile");
  // A path with no record gives the same text as a wrong digest, so the message cannot tell the
  // two apart.
  EXPECT_EQ(main::check_profile_file(files, "B", parse(R"({"k": {"sha256": "one"}})"), "k")
                .error()
                .display(),
            "B differs from the profile");
}

// Elements are never dropped. A key that is missing becomes null, and an element that is no object
// becomes an entry of four nulls, so the output has as many entries as the input. Other keys, such
// as package, are left out.
TEST(ArchiveCatalog, KeepsFourKeysOfEachElement) {
  const auto catalog = main::archive_catalog(parse(R"({
      "source_sha256": "abc",
      "names_dictionary": {"origin": "https://example.org/names.git", "revision": "4f2a9c1"},
      "entries": [
        {"index": 0, "path_hash": 7, "decoded_sha256": "d0", "proposed_names": ["A/B"],
         "package": "dropped"},
        {"index": 1},
        "not an object"
      ]})"));
  ASSERT_TRUE(catalog);
  EXPECT_EQ(install::catalog_text(*catalog),
            "{\"entries\":[{\"decoded_sha256\":\"d0\",\"index\":0,\"path_hash\":7,"
            "\"proposed_names\":[\"A/B\"]},"
            "{\"decoded_sha256\":null,\"index\":1,\"path_hash\":null,\"proposed_names\":null},"
            "{\"decoded_sha256\":null,\"index\":null,\"path_hash\":null,\"proposed_names\":null}],"
            "\"names_source\":\"Proposed names come from an outside archive name dictionary "
            "(origin: https://example.org/names.git; revision: 4f2a9c1; MIT licence), matched to "
            "entries by path hash; see THIRD_PARTY.md.\",\"schema_version\":1,"
            "\"source_sha256\":\"abc\"}");
}

// A fragment without outer braces, to be placed after a comma inside an object.
constexpr const char* kDictionary =
    R"("names_dictionary": {"origin": "names", "revision": "7"})";

TEST(ArchiveCatalog, EmptyEntriesAndRefusals) {
  const auto empty = main::archive_catalog(parse(std::string(R"({"entries": [], )") + kDictionary + "}"));
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)["entries"], json::array());
  // A missing source digest is not an error; it is stored as null.
  EXPECT_EQ((*empty)["source_sha256"], nullptr);
  // These inputs have no dictionary either, so the error also shows that entries is checked first.
  for (const char* input : {R"({})", R"({"entries": {}})", R"({"entries": null})", R"([[]])"}) {
    const auto refused = main::archive_catalog(parse(input));
    ASSERT_FALSE(refused) << input;
    EXPECT_EQ(refused.error().display(), "entries") << input;
  }
  // The names_source line cannot be written without the dictionary's origin and revision.
  for (const char* dictionary :
       {"", R"(, "names_dictionary": null)", R"(, "names_dictionary": {"origin": "names"})",
        R"(, "names_dictionary": {"revision": "7"})",
        R"(, "names_dictionary": {"origin": "", "revision": "7"})",
        R"(, "names_dictionary": {"origin": "names", "revision": 7})"}) {
    // Each fragment brings its own leading comma because it follows the entries array directly;
    // the empty one leaves the key out. An empty origin and a numeric revision are refused just as
    // missing ones are.
    const auto refused =
        main::archive_catalog(parse(std::string(R"({"entries": [])") + dictionary + "}"));
    ASSERT_FALSE(refused) << dictionary;
    EXPECT_EQ(refused.error().display(), "names_dictionary: origin and revision") << dictionary;
  }
}

TEST(MaintenanceCommands, WriteOutOnlyAfterEveryCheck) {
  TempDir dir;
  const fs::path image = dir.write("disc.iso", testkit::build_iso_tree(kImageFiles));
  const fs::path good = dir.write_text("profile.json", kProfileInput.dump());
  json wrong_input = kProfileInput;
  wrong_input["archive"]["sha256"] = "0";
  const fs::path wrong = dir.write_text("wrong.json", wrong_input.dump());
  // Earlier content in the output file makes an early write visible: a command that opened it
  // before finishing its checks would lose "previous".
  const fs::path out = dir.write_text("out/supported-disc.json", "previous");

  // This input has the right executable digest and fails only at the archive, so one check has
  // already passed when the command stops.
  const auto refused = commands::make_supported(image, wrong, out);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "WAD.BIN differs from the profile");
  EXPECT_EQ(testkit::read_text(out), "previous");

  ASSERT_TRUE(commands::make_supported(image, good, out));
  const std::string written = testkit::read_text(out);
  const auto expected = profile_of(kImageFiles, kProfileInput);
  ASSERT_TRUE(expected);
  EXPECT_EQ(written, install::profile_text(*expected));
  // The profile is written without a final newline.
  EXPECT_EQ(written.back(), '}');

  const fs::path input =
      dir.write_text("input.json", std::string(R"({"entries": [], )") + kDictionary + "}");
  const fs::path catalog = dir.write_text("out/catalog.json", "previous");
  ASSERT_TRUE(commands::make_catalog(input, catalog));
  // names_source returns bare text; dump adds the quotes and escapes with which it appears in the
  // file.
  EXPECT_EQ(testkit::read_text(catalog),
            "{\"entries\":[],\"names_source\":" + json(main::names_source("names", "7")).dump() +
                ",\"schema_version\":1,\"source_sha256\":null}");
}

TEST(MaintenanceCommands, FailureTextsNameTheFile) {
  TempDir dir;
  const fs::path image = dir.write("disc.iso", testkit::build_iso_tree(kImageFiles));
  const fs::path good = dir.write_text("profile.json", kProfileInput.dump());
  const fs::path broken = dir.write_text("broken.json", "{\"entries\": [}");

  EXPECT_EQ(
      commands::make_supported(image, dir / "missing.json", dir / "out.json").error().display(),
      (dir / "missing.json").string() + ": No such file or directory");
  EXPECT_EQ(commands::make_catalog(dir / "missing.json", dir / "out.json").error().display(),
            (dir / "missing.json").string() + ": No such file or directory");
  // The command does not create missing parent folders, so the write fails and the error names the
  // output path.
  EXPECT_EQ(
      commands::make_supported(image, good, dir / "no/such/folder/out.json").error().display(),
      (dir / "no/such/folder/out.json").string() + ": No such file or directory");
  const std::string parse_error =
      commands::make_catalog(broken, dir / "out.json").error().display();
  // The rest of the message is the JSON library's own wording, so only this phrase is looked for.
  EXPECT_NE(parse_error.find("parse error"), std::string::npos) << parse_error;
  EXPECT_EQ(parse_error.find("broken.json"), std::string::npos) << parse_error;
  EXPECT_EQ(commands::make_supported(dir / "missing.iso", good, dir / "out.json").error().display(),
            "cannot open " + (dir / "missing.iso").string() + ": No such file or directory");
  // Several failing calls above were given this path, and none of them may leave a file behind.
  EXPECT_FALSE(fs::exists(dir / "out.json"));
}

}  // namespace
}  // namespace zef::install
