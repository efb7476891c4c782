// The archive entries the game reads at start-up, for the sample disc:
//
//   PDATA/<TAG>.WAD     the 16 classes' player data (a PDAT record of 0x180
//                       bytes with its stat bases and caps, SFXX and DAMG
//                       records; the last class, HYE, has no DAMG)
//   TEXT/ENGLISH.ROM, TEXT/SCROLL_E.ROM, TEXT/HINTS_E.ROM (with the lists
//                       GENERAL_HINTS, BOSS_HINTS, LEGEND_HINTS, RUNE_HINTS;
//                       the English texts hold the good wizard's words
//                       for the boss level, the save indicator's at 169
//                       and the help messages' after it)
//   FONTS/<name>.FNT    every font of the executable's "font_desc", and CREDITS:
//                       every printable byte, as high as the number in the
//                       font's name says (CREDITS 16), drawn from a sheet of
//                       dot letters in SELECT named as the font
//   SHPDATA/SHOP.WAD    an ITEM chunk of shop items
//   TITLE, SELECT, SONY, GROUP1, CREDITS
//                       front-end packages whose frames carry the sprite
//                       names the screens look up (each full-screen picture
//                       as its four quarters; the title's is a picture of
//                       the game's name over a tower at dusk)
//
// The packages' members parse: an OBJECTS file with one bitmap per frame and
// a bitmap definition per sprite, an empty texture definition file, the
// textures and an ANIM file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/testkit/game_executable.hpp"
#include "zef/testkit/model_package.hpp"
#include "zef/testkit/sample_disc.hpp"

namespace zef::testkit {

// The class tags in class order.
inline constexpr std::array<std::string_view, 16> kClassTags = {
    "war", "val", "wiz", "arc", "dwf", "kni", "sor", "jes",
    "min", "fal", "jac", "tig", "ogr", "uni", "med", "hye"};

// A named sprite of a package: its first frame and how many follow it.
// With a picture (a square of texels, row by row) it is a 32-bit texture of
// that picture, drawn as it is (at twice its size when `doubled`); without
// one, 4-bit frames of one value.
struct PackageSprite {
  std::string name;
  std::uint16_t frames = 1;
  std::vector<Rgba> picture = {};
  bool doubled = false;
};

// The OBJECTS member: one 16x16 bitmap per frame, the sprites naming them.
std::vector<std::uint8_t> package_objects(std::span<const PackageSprite> sprites);

// An ANIM member: one tree of that name with one node.
std::vector<std::uint8_t> package_anim(std::string_view name);

// The package's members "<folder>/OBJECTS.PS2", "TEXDEF.PS2", "TEXTURES.PS2"
// and, with `with_anim`, "ANIM.PS2".
std::vector<SampleWadEntry> sample_package(std::string_view folder,
                                           std::span<const PackageSprite> sprites,
                                           bool with_anim = true);
// The same for members made by a model package builder, and an ANIM file.
std::vector<SampleWadEntry> package_entries(std::string_view folder, ModelPackage members,
                                            std::optional<std::vector<std::uint8_t>> anim);

// The sprites of the static package (shared with WEAPONS).
std::vector<PackageSprite> static_sprites();

// The members STATIC and WEAPONS share: the static sprites, then the
// textures the scene looks up in them: the particles' "PARTICLE2_A" and
// "PARTICLE2_XP", the torch's "P_TORCH", the looks' "CHROMESILVER" and
// "CHROMEGOLD", "WEP_STREAK", and the four-frame groups "DEATHLIGHT",
// "DEATHBLOOD", "DEATHFIRE", "DEATHELEC" and "DEATHACID".
ModelPackage shared_fixed_package();

// The four quarter sprites "<picture>00" to "<picture>03".
std::vector<PackageSprite> picture_quarters(std::string_view picture);

// A PDATA file; `with_damage` adds the DAMG record.
std::vector<std::uint8_t> class_pdata(std::size_t class_index, bool with_damage);

// The entries listed above, for the executable's fonts.
std::vector<SampleWadEntry> sample_front_end_entries(const GameExecutableFields& executable);

// The audio table of "AUDIO/AUDATPS2.ROM": the music bank and the level's sounds.
std::vector<std::uint8_t> sample_audio_table();

}  // namespace zef::testkit
