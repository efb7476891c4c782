/*
 * Checks how the packages for a level or menu are chosen, ordered and handed to the HUD.
 * bound_package_names makes the ordered list of names, resolve_package_names turns names into
 * package pointers, and bind_level_packages does this on the world's resources, resets the
 * LevelPackageSet and runs a HUD set-up. The order matters beyond the list itself, because a
 * sprite reference stores the index of its image and that index must be the position of the bound
 * name. Missing fonts and panels are reported as text lines and do not stop the work.
 */
#include "zef/client/present/level_packages.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "zef/client/app/front_end.hpp"
#include "zef/client/present/hud_quads.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/testkit/fnt_file.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::play {
namespace {

using Names = std::vector<std::string>;

// Players 0 and 2 with characters; "POWERUPS", "STATIC" and "ROCKS" loaded.
PackageStore store_of_two_players() {
  PackageStore store;
  // Slots 1 and 3 stay empty, so the player names have a gap and must come from the slot index,
  // not from a running count.
  store.characters[0].emplace();
  store.characters[2].emplace();
  for (const char* name : {"POWERUPS", "STATIC", "ROCKS"}) store.packages[name] = {};
  return store;
}

// A package of one 2 x 2 bitmap named `sprite`.
client::LoadedPackage sprite_package(const std::string& sprite) {
  testkit::ObjectsFileBuilder objects;
  testkit::TexturesBuilder textures;
  // The texture bytes are added while the bitmap is described, since the bitmap has to record the
  // offset at which they were stored. The definition then ties the sprite name to bitmap 0, the
  // only one in the package.
  objects.bitmap(
      {.format = 130, .data_offset = textures.add({1, 1, 1, 1}), .size_a = 2, .size_b = 2});
  objects.bitmap_definition(sprite, 0);
  return {*formats::objects::parse(objects.build().bytes),
          *formats::texdef::parse(testkit::TexDefFileBuilder{}.build()),
          textures.bytes(),
          {},
          {}};
}

TEST(BoundPackageNames, StaticPlayersLoadedLevelPackagesSelect) {
  const PackageStore store = store_of_two_players();
  EXPECT_EQ(player_package_names(store), (Names{"#0", "#2"}));
  // STATIC moves to the front although it is third in the input, the players follow, then the
  // loaded names in input order, and SELECT closes the list.
  EXPECT_EQ(bound_package_names(Names{"POWERUPS", "WEAPONS", "STATIC", "ROCKS", "STATIC"}, store),
            (Names{"STATIC", "#0", "#2", "POWERUPS", "ROCKS", "SELECT"}))
      << "no second STATIC; WEAPONS is not loaded";
  EXPECT_EQ(bound_package_names({}, PackageStore{}), (Names{"SELECT"})) << "STATIC not loaded";
}

TEST(ResolvePackageNames, SlotsSelectAndLoadedPackages) {
  const PackageStore store = store_of_two_players();
  const client::LoadedPackage select;
  // "#2" and "#+2" parse to the same slot number. The checks compare addresses, so the result
  // points into the store and into select, and both must outlive it.
  const auto bound =
      resolve_package_names(Names{"STATIC", "#2", "#+2", "#0", "SELECT"}, store, select);
  ASSERT_EQ(bound.size(), 5u);
  EXPECT_EQ(bound[0].package, &store.packages.at("STATIC"));
  EXPECT_EQ(bound[1].package, &store.characters[2]->package);
  EXPECT_EQ(bound[2].package, &store.characters[2]->package);
  EXPECT_EQ(bound[3].package, &store.characters[0]->package);
  EXPECT_EQ(bound[4].package, &select);
  EXPECT_EQ(bound[4].name, "SELECT");
}

TEST(LoadHudFonts, AMissingOrBrokenFontIsLoggedAndAbsent) {
  const std::vector<std::uint8_t> good = testkit::FntFileBuilder(12).glyph('A', 8, 0, 0).build();
  std::vector<std::string> asked;
  const PackageReader read =
      [&](std::string_view label) -> std::expected<std::vector<std::uint8_t>, std::string> {
    asked.emplace_back(label);
    if (label == "FONTS/GOOD.FNT") return good;
    // Two bytes can be read but not parsed as a font, so this covers the failure after a
    // successful read, while GONE covers the failed read.
    if (label == "FONTS/BROKEN.FNT") return std::vector<std::uint8_t>{1, 2};
    return std::unexpected("no such file");
  };
  std::ostringstream err;
  const auto fonts = load_hud_fonts(Names{"GOOD", "GONE", "BROKEN"}, read, err);
  EXPECT_EQ(asked, (Names{"FONTS/GOOD.FNT", "FONTS/GONE.FNT", "FONTS/BROKEN.FNT"}));
  // A failed font keeps its place as an empty entry, so the position of a font in the result still
  // matches its position in the list of names.
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_TRUE(fonts[0]);
  EXPECT_FALSE(fonts[1]);
  EXPECT_FALSE(fonts[2]);
  std::istringstream lines(err.str());
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "font GONE: no such file");
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_TRUE(line.starts_with("font BROKEN: ")) << line;
  // The parser's message is not fixed here, but some reason must follow the prefix.
  EXPECT_GT(line.size(), std::string("font BROKEN: ").size());
  EXPECT_FALSE(std::getline(lines, line));
}

TEST(MissingPanelsLine, QuotedListOrNothing) {
  EXPECT_EQ(missing_panels_line(Names{"A", "B"}), "panel textures not found: [\"A\", \"B\"]");
  // No value, as opposed to an empty string, lets the caller leave out the line altogether.
  EXPECT_EQ(missing_panels_line({}), std::nullopt);
}

TEST(BindLevelPackages, PublishesTheNamesEmptiesTheCachesAndLogsMissingPanels) {
  engine::World world;
  world.insert_resource(store_of_two_players());
  LevelSession session;
  LevelEntry level;
  // Neither POWERUPS nor WEAPONS is listed here; bind_level_packages adds them itself, which is
  // why POWERUPS appears in the expected names.
  level.items = {"ROCKS", "TREES"};
  // Level 0 is left empty, so ROCKS can only be bound if session.level is used as the index.
  session.levels = {LevelEntry{}, level};
  session.level = 1;
  world.insert_resource(std::move(session));
  FrontEnd front;
  // SELECT is taken from index 2 of the front packages, so three entries are needed even though
  // they are empty.
  front.front_packages.resize(3);
  world.insert_resource(std::move(front));
  LevelPackageSet old{.names = {"STATIC", "OLD"}};
  // Entries cached under the old names would be stale under the new ones. Even an empty optional
  // counts as an entry, so the three maps start with size 1 and must end with size 0.
  old.plain[5] = std::nullopt;
  old.masks[5] = std::nullopt;
  old.restyled[5] = std::nullopt;
  world.insert_resource(std::move(old));

  std::ostringstream err;
  bool saw_in_level = false;
  std::vector<std::string> handed;
  // Stands in for the core HUD set-up: it records what it is handed and reports two panels as
  // missing, which must end up in the log line.
  const HudSetup setup = [&](engine::World&, const HudSetupInput& input) {
    saw_in_level = input.in_level;
    for (const BoundPackage& p : input.packages) handed.push_back(p.name);
    return Names{"panel_a", "panel_b"};
  };
  const PackageReader no_files = [](std::string_view) {
    return std::expected<std::vector<std::uint8_t>, std::string>(std::unexpected("none"));
  };
  bind_level_packages(world, true, no_files, err, setup);

  const Names expected{"STATIC", "#0", "#2", "POWERUPS", "ROCKS", "SELECT"};
  const auto& set = world.resource<LevelPackageSet>();
  EXPECT_EQ(set.names, expected);
  EXPECT_TRUE(set.plain.empty() && set.masks.empty() && set.restyled.empty());
  EXPECT_EQ(handed, expected);
  EXPECT_TRUE(saw_in_level);
  EXPECT_EQ(err.str(), "panel textures not found: [\"panel_a\", \"panel_b\"]\n")
      << "no line for the unloaded TREES and WEAPONS";
}

TEST(BindLevelPackages, TheCoreSetUpNumbersTheHudImagesAsTheBoundNames) {
  // Runs the default set-up once for a menu and once for a level. The numbering of images must be
  // the same in both, while panels are built only for the level.
  for (const bool in_level : {false, true}) {
    engine::World world;
    PackageStore store;
    store.packages["STATIC"] = sprite_package("WHITE");
    store.packages["ROCKS"] = sprite_package("ROCK");
    world.insert_resource(std::move(store));
    LevelSession session;
    session.levels.emplace_back().items = {"ROCKS"};
    world.insert_resource(std::move(session));
    FrontEnd front;
    // The panel sprite sits in the third front package, so finding PANEL at image 2 below proves
    // that SELECT is bound to that package.
    front.front_packages = {{}, {}, sprite_package("PANEL")};
    front.hud.text.emplace().fonts = {"F"};
    world.insert_resource(std::move(front));
    PlayState play;
    play.game = testkit::make_game();
    play.game.hud = core::hud::new_hud(core::HudTables{});
    // A sprite recorded as missing under earlier packages may exist in the new ones, so the old
    // record has to be dropped.
    play.game.hud.missing_sprites = {"OLD"};
    world.insert_resource(std::move(play));
    const PackageReader no_files = [](std::string_view) {
      return std::expected<std::vector<std::uint8_t>, std::string>(std::unexpected("none"));
    };
    std::ostringstream err;
    bind_level_packages(world, in_level, no_files, err);

    const core::HudState& hud = world.resource<PlayState>().game.hud;
    const Names bound = world.resource<LevelPackageSet>().names;
    EXPECT_EQ(bound, (Names{"STATIC", "ROCKS", "SELECT"}));
    Names images;
    for (const core::HudImage& image : hud.images) images.push_back(image.name);
    EXPECT_EQ(images, bound) << "HUD image i is bound name i";
    for (const auto& [sprite, image] :
         {std::pair{"WHITE", 0}, std::pair{"ROCK", 1}, std::pair{"PANEL", 2}}) {
      // The middle field is the image index: WHITE comes from STATIC at 0, ROCK from ROCKS at 1
      // and PANEL from SELECT at 2.
      EXPECT_EQ(core::hud::find_sprite(hud, sprite),
                (core::SpriteRef{1, static_cast<std::uint16_t>(image), 0}))
          << sprite;
    }
    EXPECT_EQ(hud.text, world.resource<FrontEnd>().hud.text);
    EXPECT_FALSE(hud.missing_sprites.contains("OLD"));
    if (in_level) {
      EXPECT_EQ(hud.player_panels.size(), 4u) << "a level builds its panels";
      // None of the three small packages holds this icon, so the level's panels must record it as
      // missing and also name it in the log.
      ASSERT_TRUE(hud.missing_sprites.contains("KEY_ICON"));
      EXPECT_TRUE(err.str().starts_with("panel textures not found: [")) << err.str();
      EXPECT_NE(err.str().find("\"KEY_ICON\""), std::string::npos) << err.str();
    } else {
      EXPECT_TRUE(hud.player_panels.empty());
      EXPECT_EQ(err.str(), "");
    }
  }
}

}  // namespace
}  // namespace zef::play
