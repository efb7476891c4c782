/*
 * Checks that verifying an installed data folder finds damaged files, and tells damage apart from
 * documents too broken to check against. Each test changes a fresh DataFolder, either its files on
 * disk or its JSON members, and then calls verify(), which writes the documents and runs the real
 * check. Damage ends up in the report's list of differing paths, while a malformed or missing
 * profile, catalog or manifest makes the whole call fail. Since verify() rewrites those three
 * documents, a test that damages one of them on disk has to do so afterwards.
 */
#include "zef/install/verify.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_helpers.hpp"
#include "zef/base/sha256.hpp"
#include "zef/install/reference.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using fixture::disc_record;
using nlohmann::json;
using testkit::TempDir;

// The accepted form is six digits, a dash, eight lowercase hex digits and ".dat";
// OutputFilesOfAnotherFormAreBadManifestEntries tries near misses of it.
constexpr std::string_view kWad0 = "000000-00000010.dat";
constexpr std::string_view kWad1 = "000001-0000001f.dat";

// An installed data folder: two copied disc files, two extracted entries.
struct DataFolder {
  TempDir dir;
  // Only the two "copy" records are checked. WAD.BIN and SYSTEM.CNF are never written to the
  // folder, and a fresh folder still verifies. Tests address these records by position, so their
  // order matters.
  json profile = {
      {"files",
       {disc_record("SLUS_391.58", "exe", "copy"), disc_record("WAD.BIN", "archive", "extract"),
        disc_record("MPEG/A.PSS", "movie", "copy"),
        disc_record("SYSTEM.CNF", "boot", "presence")}}};
  // "index" is a position in the manifest's entries: 1 leads to the second element, whose
  // output_file names the file under wad/. The digest that counts is the one given here.
  json catalog = {{"entries",
                   {{{"index", 0}, {"decoded_sha256", sha256_hex("alpha")}},
                    {{"index", 1}, {"decoded_sha256", sha256_hex("beta")}}}}};
  json manifest = {{"entries",
                    {{{"output_file", kWad0}, {"decoded_sha256", sha256_hex("alpha")}},
                     {{"output_file", kWad1}, {"decoded_sha256", sha256_hex("beta")}}}}};

  DataFolder() {
    dir.write_text("disc/SLUS_391.58", "exe");
    dir.write_text("disc/MPEG/A.PSS", "movie");
    dir.write_text("wad/" + std::string(kWad0), "alpha");
    dir.write_text("wad/" + std::string(kWad1), "beta");
    // The executable is no real one, so only the document's load is checked.
    dir.write_text("config.json", "{}");
  }

  // The JSON members are written out on every call, so edits to them take effect here, and any
  // earlier change to these three files on disk is lost.
  ImportResult<VerifyReport> verify() {
    dir.write_text("supported-disc.json", profile.dump());
    dir.write_text("catalog.json", catalog.dump());
    dir.write_text("wad/manifest.json", manifest.dump(2) + "\n");
    return install::verify_install(dir.path());
  }
};

TEST(VerifyInstall, FreshFolderChecksCopyFilesAndCatalogEntries) {
  DataFolder data;
  const auto report = data.verify();
  ASSERT_TRUE(report) << report.error().display();
  // Four checks are two copied files plus two entries. The configuration is loaded as well but not
  // counted.
  EXPECT_EQ(*report, (VerifyReport{4, {}, std::nullopt}));
  // nlohmann::json keeps object keys sorted, hence the alphabetical order in the line.
  EXPECT_EQ(install::event_line(install::verify_event(*report)),
            "{\"checked\":4,\"differing\":[],\"event\":\"verify\"}\n");
}

// The name does more than label a failure: a case whose name starts with "configuration" is
// expected to carry a config_error, and the others must have none.
struct DamageCase {
  std::string name;
  std::function<void(DataFolder&)> damage;
  std::vector<std::string> differing;
};

TEST(VerifyInstall, ListsDamagedFilesDiscFirst) {
  const std::string wad0 = "wad/" + std::string(kWad0);
  const std::string wad1 = "wad/" + std::string(kWad1);
  // "movIe" is as long as "movie", so only the digest can reveal it, while "exe\n" is one byte too
  // long.
  const std::vector<DamageCase> cases = {
      {"changed byte",
       [](DataFolder& d) { d.dir.write_text("disc/MPEG/A.PSS", "movIe"); },
       {"disc/MPEG/A.PSS"}},
      {"wrong size",
       [](DataFolder& d) { d.dir.write_text("disc/SLUS_391.58", "exe\n"); },
       {"disc/SLUS_391.58"}},
      {"missing entry file", [&](DataFolder& d) { fs::remove(d.dir / wad1); }, {wad1}},
      {"entry file replaced by a folder",
       [&](DataFolder& d) {
         // With a folder in its place the path exists but cannot be read as a file; that counts as
         // a difference and does not abort the check.
         fs::remove(d.dir / wad1);
         fs::create_directories(d.dir / wad1);
       },
       {wad1}},
      {"two at once, found in document order",
       [&](DataFolder& d) {
         // The entry is removed first, yet the disc file is listed first: the order follows the
         // documents, not the damage.
         fs::remove(d.dir / wad0);
         fs::remove(d.dir / "disc/MPEG/A.PSS");
       },
       {"disc/MPEG/A.PSS", wad0}},
      {"catalog digest not a string",
       [](DataFolder& d) { d.catalog["entries"][0]["decoded_sha256"] = nullptr; },
       {wad0}},
      {"entry edited together with its manifest element",
       [](DataFolder& d) {
         // File and manifest now agree on "ALPHA", but the catalog still holds the digest of
         // "alpha", so the edit is found. The manifest cannot vouch for its own files.
         d.dir.write_text("wad/" + std::string(kWad0), "ALPHA");
         d.manifest["entries"][0]["decoded_sha256"] = sha256_hex("ALPHA");
       },
       {wad0}},
      {"only copy files are checked",
       [](DataFolder& d) { d.profile["files"][3]["sha256"] = "0"; },
       {}},
      {"configuration cut short",
       [](DataFolder& d) { d.dir.write_text("config.json", "{\"levels\": ["); },
       {"config.json"}},
      {"configuration missing",
       [](DataFolder& d) { fs::remove(d.dir / "config.json"); },
       {"config.json"}},
  };
  for (const DamageCase& c : cases) {
    DataFolder data;
    // The damage has to come before verify(), which turns the edited JSON members into files.
    c.damage(data);
    const auto report = data.verify();
    ASSERT_TRUE(report) << c.name << ": " << report.error().display();
    // Missing and unreadable files are counted too, so the number stays at four whatever the
    // damage.
    EXPECT_EQ(report->checked, 4U) << c.name;
    EXPECT_EQ(report->differing, c.differing) << c.name;
    // Only a configuration that does not load says why.
    EXPECT_EQ(report->config_error.has_value(), c.name.starts_with("configuration")) << c.name;
  }
}

TEST(VerifyInstall, ProfilePathsOutsideTheDiscFolderAreNeverOpened) {
  // Each record names a real file whose digest it carries: opening it would
  // find it equal.
  for (const std::string path : {"../catalog.json", "/absolute", "MPEG/../../catalog.json"}) {
    DataFolder data;
    // "/absolute" stands for a full path that is known only once the temporary folder exists.
    const std::string target = path == "/absolute" ? (data.dir / "catalog.json").string() : path;
    // verify() writes the catalog as exactly this dump, so size and digest match the file. The
    // path therefore differs only because it is refused, not because of its content.
    data.profile["files"][2] = disc_record(target, data.catalog.dump(), "copy");
    const auto report = data.verify();
    ASSERT_TRUE(report) << path << ": " << report.error().display();
    EXPECT_EQ(report->differing, std::vector<std::string>{"disc/" + target}) << path;
  }
}

TEST(VerifyInstall, OutputFilesOfAnotherFormAreBadManifestEntries) {
  // The third name begins with a valid one, so matching only the start would let it through. The
  // next two miss by an uppercase digit and by one digit too few, and the last two are not
  // strings.
  const std::vector<json> names = {"../catalog.json",
                                   "/etc/hostname",
                                   std::string(kWad1) + "/../../catalog.json",
                                   "000001-0000001F.dat",
                                   "00001-0000001f.dat",
                                   7,
                                   nullptr};
  for (const json& name : names) {
    DataFolder data;
    data.catalog["entries"][1]["decoded_sha256"] = sha256_hex(data.catalog.dump());
    data.manifest["entries"][1]["output_file"] = name;
    const auto report = data.verify();
    // A bad profile path is only listed as differing, but a bad output_file ends the whole check
    // with an error.
    ASSERT_FALSE(report) << name;
    EXPECT_EQ(report.error().display(), "manifest file") << name;
  }
}

struct FailureCase {
  std::string name;
  std::function<void(DataFolder&)> change;
  std::string message;  // empty: checked apart
};

TEST(VerifyInstall, Failures) {
  const std::vector<FailureCase> cases = {
      {"manifest entries not an array, catalog fine",
       [](DataFolder& d) { d.manifest["entries"] = json::object(); }, "manifest entries"},
      {"both entries bad",
       [](DataFolder& d) {
         // With both documents wrong, the message shows that the manifest's entries are looked at
         // before the catalog's.
         d.manifest["entries"] = 1;
         d.catalog["entries"] = 1;
       },
       "manifest entries"},
      {"catalog entries not an array", [](DataFolder& d) { d.catalog.erase("entries"); },
       "catalog entries"},
      {"negative index", [](DataFolder& d) { d.catalog["entries"][1]["index"] = -1; }, "index"},
      {"index as text", [](DataFolder& d) { d.catalog["entries"][1]["index"] = "1"; }, "index"},
      {"catalog entry not an object", [](DataFolder& d) { d.catalog["entries"][1] = 1; }, "index"},
      {"index beyond the manifest", [](DataFolder& d) { d.catalog["entries"][1]["index"] = 2; },
       "manifest file"},
      {"manifest element without output_file",
       [](DataFolder& d) { d.manifest["entries"][0].erase("output_file"); }, "manifest file"},
  };
  // Index 2 is the first position past a manifest of two elements, so it fails as "manifest file".
  // A negative or textual index is already refused as "index".
  for (const FailureCase& c : cases) {
    DataFolder data;
    c.change(data);
    const auto report = data.verify();
    ASSERT_FALSE(report) << c.name;
    EXPECT_EQ(report.error().display(), c.message) << c.name;
  }
}

TEST(VerifyInstall, UnreadableDocuments) {
  {
    DataFolder data;
    // This first call writes the documents and proves the folder good. The second goes straight to
    // install::verify_install, because data.verify() would put the removed file back.
    ASSERT_TRUE(data.verify());
    fs::remove(data.dir / "wad/manifest.json");
    EXPECT_EQ(install::verify_install(data.dir.path()).error().display(),
              (data.dir / "wad/manifest.json").string() + ": No such file or directory");
  }
  {
    DataFolder data;
    ASSERT_TRUE(data.verify());
    fs::remove(data.dir / "catalog.json");
    EXPECT_EQ(install::verify_install(data.dir.path()).error().display(),
              (data.dir / "catalog.json").string() + ": No such file or directory");
  }
  {
    DataFolder data;
    ASSERT_TRUE(data.verify());
    fs::remove(data.dir / "supported-disc.json");
    EXPECT_EQ(install::verify_install(data.dir.path()).error().display(),
              (data.dir / "supported-disc.json").string() + ": No such file or directory");
  }
  {
    DataFolder data;
    ASSERT_TRUE(data.verify());
    data.dir.write_text("wad/manifest.json", "{\"entries\": [");
    const std::string message = install::verify_install(data.dir.path()).error().display();
    EXPECT_NE(message.find("parse error"), std::string::npos) << message;
    // A missing document is reported with its path, but a parse error passes on the parser's text
    // without saying which document it came from.
    EXPECT_EQ(message.find("manifest"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace zef::install
