/*
 * Tests how a player's appearance becomes package paths, a missile and a loaded model, from the
 * small helpers up to a full install. CharacterArchive builds a level in memory, and its load()
 * takes the catalog afresh before it runs the loader, so files added or replaced beforehand are
 * seen. The helper tests pin the naming, string and scoring rules with tables of cases. The later
 * tests check how the loader applies those rules, which error wins when several could occur, and
 * that installs share packages between player slots.
 */
#include "zef/client/scene/character_model.hpp"

#include <gtest/gtest.h>

#include "scene_fixture.hpp"
#include "zef/testkit/elf_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using scene_test::anim_of;
using scene_test::Archive;
using scene_test::Stores;
using scene_test::tree_of;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

const std::vector<std::string> kClipNodes = {"ROOT", "HIPS", "HEAD"};

// A level whose archive holds class 0 ("war"), colour 0, tier 0 and the
// effects and clip packages, with a missile entry per class.
struct CharacterArchive {
  Archive archive;
  LevelData level;
  // Model trees and clip trees are set apart, so a test can make them match in part or leave one
  // side empty.
  explicit CharacterArchive(
      std::vector<testkit::AnimTreeFields> model_trees = {tree_of("rig", kClipNodes)},
      std::vector<testkit::AnimTreeFields> clip_trees = {tree_of("clips", kClipNodes)}) {
    archive.add_package("PLAYERS/war/YEL00", {"WEAP_HOLD"}, anim_of(std::move(model_trees)));
    archive.add_package("PLAYERS/war/SFXYEL", {"WAR_THROW1"}, anim_of({tree_of("fx", {"A"})}));
    archive.add("PLAYERS/war/ANIM/ANIM.PS2", anim_of(std::move(clip_trees)));
    // The explicit length keeps the bytes behind the embedded NUL: three letters, the NUL and ten
    // digits make 14. With every digit a 1, tiers 0 to 9 all lead to WAR_THROW1, the object the
    // effects package holds.
    level.missile_descs.assign(kLastClass + 1, bytes_of(std::string_view("WAR\0"
                                                                         "1111111111",
                                                                         14)));
  }
  // The catalog is taken from the archive as it stands now. A test that goes round load() has to
  // call this itself, or the level has no entries to look up.
  void refresh() { level.catalog = archive.catalog(); }
  std::expected<LoadedCharacter, std::string> load(Appearance a = {}) {
    refresh();
    return load_character_rig(level, a);
  }
};

// The appearance lists colour, class and tier first: {1, 2, 3, 0} is BLU, wiz, tier 3, hence
// BLU30. Classes 10, 12 and 16 get no tier digits and take effects and clips from another class's
// directory, as jac does from wiz. A skin name replaces only the last part of the model path, even
// when it is empty, while the effects path keeps the colour.
TEST(CharacterModel, PackagePaths) {
  const struct {
    Appearance a;
    std::optional<std::string> skin;
    CharacterPaths paths;
  } cases[] = {
      {{1, 2, 3, 0}, {}, {"PLAYERS/wiz/BLU30", "PLAYERS/wiz/SFXBLU", "PLAYERS/wiz/ANIM/ANIM.PS2"}},
      {{0, 10, 0, 0}, {}, {"PLAYERS/jac/YEL", "PLAYERS/wiz/SFXYEL", "PLAYERS/wiz/ANIM/ANIM.PS2"}},
      {{3, 16, 0, 0}, {}, {"PLAYERS/sum/GRE", "PLAYERS/min/SFXGRE", "PLAYERS/min/ANIM/ANIM.PS2"}},
      {{2, 0, 9, 5}, "ABC", {"PLAYERS/war/ABC", "PLAYERS/war/SFXRED", "PLAYERS/war/ANIM/ANIM.PS2"}},
      {{2, 12, 0, 5}, "", {"PLAYERS/ogr/", "PLAYERS/dwf/SFXRED", "PLAYERS/dwf/ANIM/ANIM.PS2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(character_paths(c.a, c.skin), c.paths) << c.paths.model;
  }
}

// A name ends at the first NUL or after eight characters, so ten letters are cut to ABCDEFGH. An
// address that lands on a NUL gives an empty name, which differs from the nullopt for an address
// outside the image's data.
TEST(CharacterModel, SkinNameFromTheExecutable) {
  constexpr std::uint32_t kAt = 0x0050'0000;
  const auto image = testkit::ElfBuilder()
                         .data(kAt, bytes_of(std::string_view("ABC\0\0\0\0\0", 8)))
                         .data(kAt + 0x100, bytes_of("ABCDEFGHIJ"))
                         .data(kAt + 0x200, {'x', 0xE9, 0})
                         .build();
  const struct {
    std::uint32_t address;
    std::optional<std::string> name;
  } cases[] = {
      {kAt, "ABC"},
      {kAt + 0x100, "ABCDEFGH"},
      {kAt + 4, ""},
      {0x10, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(skin_name(image.bytes, c.address), c.name) << c.address;
  // Bytes that are no ELF image give nullopt as well, not a failure of their own.
  EXPECT_EQ(skin_name(bytes_of("not an executable"), kAt), std::nullopt);
}

// The suffix is the byte at index 4 + tier: tier 2 of the digits row reads index 6, a 2, and
// WIZARD at tier 0 reads the R. An entry too short for that index falls back to 1. It is the
// suffix 0, not tier 0, that moves the missile to the model package, since tier 0 with R stays in
// the effects. Byte 0xE9 comes out as a two-byte UTF-8 character, and fewer than three letters is
// an error.
TEST(CharacterModel, MissileFromTheDescriptionTable) {
  const CharacterPaths paths{"MODEL", "EFFECTS", "CLIPS"};
  const auto entry = [](std::string_view text) { return bytes_of(text); };
  const struct {
    std::vector<std::uint8_t> desc;
    std::uint32_t tier;
    std::expected<Missile, std::string> missile;
  } cases[] = {
      {entry(std::string_view("WAR\0"
                              "0123456789",
                              14)),
       2, Missile{"EFFECTS", "WAR_THROW2"}},
      {entry(std::string_view("WAR\0"
                              "0123456789",
                              14)),
       0, Missile{"MODEL", "WAR_THROW0"}},
      {entry(std::string_view("WAR\0", 4)), 2, Missile{"EFFECTS", "WAR_THROW1"}},
      {entry("WIZARD"), 0, Missile{"EFFECTS", "WIZ_THROWR"}},
      {entry("WIZ"), 0, Missile{"EFFECTS", "WIZ_THROW1"}},
      {{'A', 'B', 'C', 0, 0xE9}, 0, Missile{"EFFECTS", "ABC_THROW\u00e9"}},
      {entry("WI"), 0, std::unexpected("missile desc")},
      {{}, 0, std::unexpected("missile desc")},
  };
  for (const auto& c : cases) {
    // The table has a single row, which the appearance below selects with class 0.
    const std::vector<std::vector<std::uint8_t>> descs = {c.desc};
    EXPECT_EQ(missile_of(descs, {0, 0, c.tier, 0}, paths), c.missile)
        << std::string(c.desc.begin(), c.desc.end());
  }
  // A class without a row in the table gives the same error as a row that is too short.
  EXPECT_EQ(missile_of({}, {}, paths), std::unexpected("missile desc"));
}

// The score is the number of a tree's node names found in the set. X and Y are not in it, so the
// trees score 2, 3 and 0.
TEST(CharacterModel, RigTreeScore) {
  const std::set<std::string> names = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  const auto tree = [&](std::string name, std::vector<std::string> nodes) {
    formats::AnimTree t;
    t.name = std::move(name);
    for (auto& n : nodes) t.nodes.push_back(formats::AnimNode{.name = std::move(n)});
    return t;
  };
  const std::vector<formats::AnimTree> trees = {
      tree("first", {"A", "B", "X"}), tree("second", {"C", "D", "A"}), tree("third", {"Y"})};
  EXPECT_EQ(count_names_in_set(trees[0], names), 2u);
  const auto best = best_rig_tree(trees, names);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->tree, 1u);  // equal scores: the later tree
  EXPECT_EQ(best->score, 3u);
  EXPECT_FALSE(best_rig_tree({}, names));
}

// The trees score 0, 3, 3 and 1 against the clip nodes. The tie between rig and same goes to the
// later one, and same lists its nodes in reverse, so their order does not count.
TEST(CharacterModel, LoadsTheRigTreeAndPackages) {
  CharacterArchive files({tree_of("other", {"X"}), tree_of("rig", kClipNodes),
                          tree_of("same", {"HEAD", "HIPS", "ROOT"}), tree_of("less", {"ROOT"})});
  const auto loaded = files.load();
  ASSERT_TRUE(loaded) << loaded.error();
  const CharacterModel& model = loaded->model;
  // The chosen tree is the only one of the four kept in the rig.
  ASSERT_EQ(model.rig.trees.size(), 1u);
  EXPECT_EQ(model.rig.trees[0].name, "same");
  EXPECT_EQ(model.clips.trees[0].name, "clips");
  EXPECT_FALSE(model.clip_bytes.empty());
  EXPECT_EQ(model.model_package, "PLAYERS/war/YEL00");
  EXPECT_EQ(model.effects_package, "PLAYERS/war/SFXYEL");
  EXPECT_EQ(model.missile, (Missile{"PLAYERS/war/SFXYEL", "WAR_THROW1"}));
  EXPECT_EQ(model.package.objects.definitions.at(0).name, "WEAP_HOLD");
  EXPECT_EQ(loaded->model_copy.objects, model.package.objects);
  EXPECT_EQ(loaded->effects.objects.definitions.at(0).name, "WAR_THROW1");
}

// The empty level would fail any lookup, so getting the class and colour errors shows that both
// are checked first. A valid appearance then gets as far as the catalog, where the clips file is
// the first label missed.
TEST(CharacterModel, ChecksComeBeforeAnyRead) {
  const LevelData empty;  // no catalog entries, no missile table
  const struct {
    Appearance a;
    std::string error;
  } cases[] = {
      {{0, 17, 0, 0}, "class"},
      {{4, 0, 0, 0}, "colour"},
      {{0, 0, 0, 0}, "unknown/ambiguous package label: PLAYERS/war/ANIM/ANIM.PS2"},
  };
  for (const auto& c : cases) {
    const auto loaded = load_character_rig(empty, c.a);
    ASSERT_FALSE(loaded) << c.error;
    EXPECT_EQ(loaded.error(), c.error);
  }
  // Here all the files exist, which leaves the cleared missile table as the only cause of failure.
  CharacterArchive files;
  files.level.missile_descs.clear();
  const auto loaded = files.load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "missile desc");
}

// Half of the clip names must be found: five of ten loads, four does not. The share is taken of
// the clip tree's ten names, not the model tree's six, or four of six would pass. The limit
// belongs to the loader, as best_rig_tree above returns a tree with three of ten.
TEST(CharacterModel, RigTreeErrorsAndThreshold) {
  const std::vector<std::string> ten = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  const struct {
    const char* what;
    std::vector<testkit::AnimTreeFields> model;
    std::vector<testkit::AnimTreeFields> clips;
    std::string error;  // empty: loads
  } cases[] = {
      {"clips", {tree_of("rig", kClipNodes)}, {}, "class clips without a tree"},
      {"model", {}, {tree_of("c", kClipNodes)}, "model without trees"},
      {"five of ten", {tree_of("rig", {"A", "B", "C", "D", "E", "Z"})}, {tree_of("c", ten)}, ""},
      {"four of ten",
       {tree_of("rig", {"A", "B", "C", "D", "Y", "Z"})},
       {tree_of("c", ten)},
       "PLAYERS/war/YEL00: no rig tree matching the class clips"},
  };
  for (const auto& c : cases) {
    CharacterArchive files(c.model, c.clips);
    const auto loaded = files.load();
    if (c.error.empty()) {
      // The streamed message is evaluated only when the expectation fails, so error() is not read
      // on a loaded value.
      EXPECT_TRUE(loaded) << c.what << ": " << loaded.error();
    } else {
      ASSERT_FALSE(loaded) << c.what;
      EXPECT_EQ(loaded.error(), c.error) << c.what;
    }
  }
}

TEST(CharacterModel, AnimErrorsPassThrough) {
  CharacterArchive files;
  files.archive.add("PLAYERS/war/ANIM/ANIM.PS2", bytes_of("not an animation file"));
  const auto loaded = files.load();
  ASSERT_FALSE(loaded);
  // The expected text comes from the parser itself, so the test pins that the error is passed on
  // unchanged and not how it is worded.
  EXPECT_EQ(loaded.error(),
            formats::animation::parse(bytes_of("not an animation file")).error().display());
}

TEST(CharacterModel, InstallReusesPackagesAlreadyPresent) {
  CharacterArchive files;
  // The install gets the level directly, without load(), so the catalog has to be filled first.
  files.refresh();
  Stores stores;
  AssetStores view = stores.view();
  PlayerCharacters characters;
  PackageStore store;
  PackageAssetMap assets;
  ASSERT_TRUE(install_character_model(files.level, characters, store, assets, view, 2, {}));
  ASSERT_TRUE(characters.slots[2]);
  EXPECT_FALSE(characters.slots[0]);
  // The model and effects packages are stored; the clips file is not counted as one.
  EXPECT_EQ(store.packages.size(), 2u);
  ASSERT_EQ(assets.packages.size(), 2u);
  EXPECT_EQ(assets.packages.at("PLAYERS/war/YEL00").meshes.count("WEAP_HOLD"), 1u);
  // The sizes after the first install are the baseline: the same appearance in slot 3 must add no
  // material and no mesh.
  const std::size_t materials = stores.materials.size();
  const std::size_t meshes = stores.meshes.size();
  ASSERT_TRUE(install_character_model(files.level, characters, store, assets, view, 3, {}));
  EXPECT_EQ(stores.materials.size(), materials);
  EXPECT_EQ(stores.meshes.size(), meshes);
  EXPECT_EQ(store.packages.size(), 2u);
  EXPECT_TRUE(characters.slots[3]);

  // A failed install changes nothing.
  const auto failed =
      install_character_model(files.level, characters, store, assets, view, 2, {4, 0, 0, 0});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "colour");
  EXPECT_TRUE(characters.slots[2]);
  EXPECT_EQ(assets.packages.size(), 2u);
}

}  // namespace
}  // namespace zef::play
