/*
 * Runs packages through three loaders: one takes a JSON entry of file paths, one turns catalog
 * labels into such an entry, and the census one reads the catalog directly. The tests write member
 * files through a PackageArchive, then drop, replace or spoil one and look at the result or error.
 * Errors are told apart by their display text or by the alternative the error variant holds.
 * Objects, texdef and textures must be present, while a spoiled animation need not stop a load
 * that asks for it by path.
 */
#include "zef/client/hd/packages.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "package_fixture.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::client {
namespace {

using hd_test::PackageArchive;

// Bytes the parsers reject. Used as a texdef or a world they give a ParseError; used as an
// animation they load with no parsed value.
const std::vector<std::uint8_t> kNotAnim(32, 0xEE);

std::string message(const PackageError& error) { return display(error); }

// The entry holds only path strings to files in the archive, so both are kept together: a test
// adds a file to the archive and points a key at it.
struct ConfigFiles {
  PackageArchive archive;
  nlohmann::json entry;
  ConfigFiles() {
    archive.add_empty_package("P");
    entry = {{"objects", archive.catalog().labels.at("P/OBJECTS.PS2").path.string()},
             {"texdef", archive.catalog().labels.at("P/TEXDEF.PS2").path.string()},
             {"textures", archive.catalog().labels.at("P/TEXTURES.PS2").path.string()}};
  }
};

TEST(LoadConfigPackage, RequiredMembersInOrder) {
  // With several members gone, the error names the first one in the order objects, texdef,
  // textures.
  const struct {
    std::vector<const char*> removed;
    nlohmann::json replacement;
    const char* error;
  } cases[] = {
      {{"objects"}, nullptr, "package objects path"},
      {{"objects", "texdef"}, nullptr, "package objects path"},
      {{"texdef", "textures"}, nullptr, "package texdef path"},
      {{"textures"}, 3, "package textures path"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so keys erased by one case are present again in the next.
    ConfigFiles files;
    for (const char* key : c.removed) {
      // A null replacement erases the key; anything else is stored as a value of the wrong type.
      // The number 3 for textures therefore gives the same error as a missing key.
      if (c.replacement.is_null()) {
        files.entry.erase(key);
      } else {
        files.entry[key] = c.replacement;
      }
    }
    const auto loaded = load_config_package(files.entry);
    ASSERT_FALSE(loaded) << c.error;
    EXPECT_EQ(message(loaded.error()), c.error);
  }
}

TEST(LoadConfigPackage, ReadAndFormatErrorsPassUnchanged) {
  ConfigFiles files;
  // The value is a well-formed path, so the entry check passes and the failure comes from reading
  // the file. The system error code must survive unchanged.
  files.entry["texdef"] = (files.archive.dir() / "none").string();
  auto loaded = load_config_package(files.entry);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(std::get<FileError>(loaded.error()).code, ENOENT);

  files.entry["texdef"] = files.archive.add("junk", kNotAnim).string();
  loaded = load_config_package(files.entry);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(std::holds_alternative<formats::ParseError>(loaded.error()));
}

TEST(LoadConfigPackage, OptionalAnim) {
  ConfigFiles files;
  // A number or null here means no animation, whereas a number for a required member is an error.
  for (const nlohmann::json& value : {nlohmann::json(7), nlohmann::json(nullptr)}) {
    files.entry["anim"] = value;
    const auto loaded = load_config_package(files.entry);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->anim);
    EXPECT_TRUE(loaded->anim_bytes.empty());
  }

  // Once the value is a string the file has to be readable: a missing one fails the whole load
  // although the member is optional.
  files.entry["anim"] = (files.archive.dir() / "missing").string();
  const auto missing = load_config_package(files.entry);
  ASSERT_FALSE(missing);
  EXPECT_EQ(std::get<FileError>(missing.error()).code, ENOENT);

  // A file that reads but does not parse is not an error. The parsed animation stays empty and the
  // raw bytes are still handed on.
  files.entry["anim"] = files.archive.add("bad", kNotAnim).string();
  const auto bad = load_config_package(files.entry);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->anim);
  EXPECT_EQ(bad->anim_bytes, kNotAnim);

  const auto anim = testkit::AnimBuilder().tree({.name = "T", .nodes = {{.name = "N"}}}).build();
  files.entry["anim"] = files.archive.add("good", anim).string();
  const auto good = load_config_package(files.entry);
  ASSERT_TRUE(good);
  ASSERT_TRUE(good->anim);
  EXPECT_EQ(good->anim_bytes, anim);
}

TEST(LoadCatalogPackage, BuildsTheEntry) {
  PackageArchive archive;
  archive.add_empty_package("P");
  const auto entry = load_catalog_package(archive.catalog(), "P", false);
  ASSERT_TRUE(entry);
  // No anim key is written when the flag is false, so the three required paths make up the whole
  // entry, and load_config_package accepts it as it stands.
  EXPECT_EQ(entry->size(), 3u);
  EXPECT_EQ((*entry)["texdef"], archive.catalog().labels.at("P/TEXDEF.PS2").path.string());
  EXPECT_TRUE(load_config_package(*entry));

  // The archive has no animation label. Asking for one fails on the label lookup.
  const auto with_anim = load_catalog_package(archive.catalog(), "P", true);
  ASSERT_FALSE(with_anim);
  EXPECT_EQ(message(with_anim.error()), "unknown/ambiguous package label: P/ANIM.PS2");
}

TEST(LoadCatalogPackage, WithoutAnimNeverTouchesIt) {
  PackageArchive archive;
  archive.add_empty_package("P");
  archive.add("P/ANIM.PS2", kNotAnim);
  // The recorded digest no longer fits the file, so reading this label through the catalog fails
  // the identity check. The load without the animation can succeed only by skipping the label.
  archive.catalog().labels.at("P/ANIM.PS2").decoded_sha256 = std::string(64, '0');
  EXPECT_TRUE(load_catalog_package(archive.catalog(), "P", false));
  const auto with_anim = load_catalog_package(archive.catalog(), "P", true);
  ASSERT_FALSE(with_anim);
  EXPECT_EQ(message(with_anim.error()), "decoded source identity differs: P/ANIM.PS2");
}

TEST(CensusLoadPackage, OptionalMembers) {
  PackageArchive archive;
  archive.add_empty_package("P");
  auto package = hd::census::load_package(archive.catalog(), "P");
  ASSERT_TRUE(package);
  EXPECT_FALSE(package->anim);
  EXPECT_FALSE(package->world);

  // The animation does not parse and is dropped without an error, while the valid world beside it
  // is kept with its exact bytes.
  archive.add("P/ANIM.PS2", kNotAnim);
  const auto world = testkit::WorldBuilder().node({.name = "root"}).build();
  archive.add("P/WORLDS.PS2", world);
  package = hd::census::load_package(archive.catalog(), "P");
  ASSERT_TRUE(package);
  EXPECT_FALSE(package->anim);
  ASSERT_TRUE(package->world);
  EXPECT_EQ(package->world->bytes, world);

  // The same bytes that were tolerated as an animation fail the load as a world.
  archive.add("P/WORLDS.PS2", kNotAnim);
  package = hd::census::load_package(archive.catalog(), "P");
  ASSERT_FALSE(package);
  EXPECT_TRUE(std::holds_alternative<formats::ParseError>(package.error()));

  // The unparsable world is still in the archive, so this also shows that a missing required label
  // is reported ahead of it.
  archive.catalog().labels.erase("P/TEXTURES.PS2");
  package = hd::census::load_package(archive.catalog(), "P");
  ASSERT_FALSE(package);
  EXPECT_EQ(message(package.error()), "unknown/ambiguous package label: P/TEXTURES.PS2");
}

TEST(PackageNames, ByLabelBytes) {
  PackageArchive archive;
  // A name is what stands before an exact "/OBJECTS.PS2" ending. "/OBJECTS.PS2" itself gives the
  // empty name; the lower-case label, the one without a slash and the TEXDEF one give none.
  for (const char* label : {"MAPS/A2/OBJECTS.PS2", "MAPS/A10/OBJECTS.PS2", "/OBJECTS.PS2",
                            "LOW/objects.ps2", "OBJECTS.PS2", "STATIC/TEXDEF.PS2"}) {
    archive.add(label, kNotAnim);
  }
  // Byte order puts A10 before A2, because '1' sorts below '2'.
  EXPECT_EQ(hd::census::package_names(archive.catalog()),
            (std::vector<std::string>{"", "MAPS/A10", "MAPS/A2"}));
}

}  // namespace
}  // namespace zef::client
