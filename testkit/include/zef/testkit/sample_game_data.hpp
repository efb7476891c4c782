// The game data of the sample disc that the importer's configuration and
// the game's start read: archive entries for one realm with levels, the
// tower, and the executable's monster type table. The entries are appended
// to the sample archive after its own.
//
// Realm A ("CASTLE") has the levels A1 (its first: the tower's open portal
// leads there), A2, AB (a boss level), A10 and A3 (the critter level), in
// this order, each with a
// world entry, a
// geometry package (A1's with animation), a map entry and a map package
// ("MAPS/level<name>": the map's quarters, two dashes and the glow), A9
// without a world entry or map, and A5 (after A9) with them; the items level
// A6 (timed) comes last. Their enemy slots bring the monster types
// GRUNT, ARCHER (variant 4: "ARCHERAUX") and SHAMAN (variant 3: "SHAMAN")
// (each monster package holds its type's model trees, "GR1", "ARA" and
// "SH1" to "SH3": a skinned mesh per rig node and the clips the enemy code
// plays; the shaman's also the models of its generator's three stages,
// "GEN_SH1" to "GEN_SH3", named after its ENMY entry's object name "SH"),
// and the critters GENERAL (AB's boss: a kind-4 set whose model package
// has a monster's rig and clips), GAR_STONE (a kind-7 description naming
// the gargoyle folder), GOLEM (a kind-3 golem, its model in the world's
// folder "GOLEM/KEEP") and GAR_A3 (A3's gargoyle and scout). Item packages exist for
// the realm ("ITEMS/LEVELA"), for A1, for A2 and for AB (the boss key's two
// item objects); their animations give each gate five clips, its levels 0
// to 4.
//
// The campaign: the tower (realm L, world 13, one level L1; its WDATA file
// is the archive's first entry) is a walled floor with the portals into A1,
// A2 and AB and the place ("L1RUNEPLACE") where a rune brought there is set.
// A1 is the synthetic level's world (a kind-7 player start numbered 0 among
// a transmitter of every kind, and its chest) with a walled floor
// (collision and drawn, textured and lightmapped), a camera-facing banner,
// a crystal that fades with distance and a torch's particle system, and the
// campaign's items: two enemy posts (a grunt of level 1, an archer of
// level 4), two breakable chests (one holds a potion, the other gold),
// coins, a key and its door, a breakable, an explosive keg, a generator of
// shamans in three stages, a scroll and the team exit gate into A2.
// A2 has archers' posts, the ambush post of a shaman, the exit gate into
// AB and, in a corner, an exit of subtype 50 (its exit number leads into
// world 12, which the sample disc does not hold), and a courtyard: a
// hazard, food, a power-up, a crystal, a garg item, a plant, a trigger that
// lifts the plate a player stands on (a moving node whose two halves are
// its children), a rotator's wheel and a sound emitter; AB (boss kind 40:
// the good wizard speaks after the fight), a walled floor, has the boss's
// locator and keeps the definitions of the coins the boss throws as it
// dies. A5, a walled floor, has a row of the
// things a player meets one at a time: a hazard, food, a power-up, a
// crystal, a garg item, a bush, a rune, a legend item and a condition
// trigger. Every item
// is drawn from
// a model of its level's package (crossed quads in its own colour) and
// collides as an upright cylinder; `campaign` gives where they stand. The
// realm's level data holds the synthetic level's sound, audio, camera and
// boss camera records. Every other realm's WDATA file is one empty chunk
// file. Every other package's members parse (one sprite named after its
// folder). Besides: the fixed packages' remaining parts (POWERUPS with the
// white texture, the splash and the see-through frame and key ring, and the
// effect trees of sample_player_effects.hpp; the
// textures STATIC and WEAPONS share), a character of every playable class
// in every colour at the first tier (a mesh per rig node, "WEAP_HOLD",
// "SHADOWL1", clips whose walk and run move the body; the sorceress's
// first) and one audio bank.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zef/testkit/monster_data.hpp"
#include "zef/testkit/sample_disc.hpp"

namespace zef::testkit {

// The hand nodes of the sample character's rig, which the executable's
// "player_lhand" and "player_rhand" name for every class.
inline constexpr char kSampleLeftHand[] = "L_HAND";
inline constexpr char kSampleRightHand[] = "R_HAND";

// The playable realm level and the tower's level.
inline constexpr std::string_view kPlayableCastleLevel = "A1";
inline constexpr std::string_view kTowerLevel = "L1";

std::vector<SampleWadEntry> sample_game_entries();

// A castle level's number in realm A's level list.
int castle_level_number(std::string_view name);

// Where the campaign's things stand, for scripts that play it.
namespace campaign {
struct Spot {
  float x, y, z;
};
// The tower's portals into realm A: into A1, and beside it into A2 and
// into the boss level, each open once the level before it is done.
inline constexpr Spot kTowerPortal{0.0F, 0.0F, 12.0F};
inline constexpr Spot kTowerPortalA2{-12.0F, 0.0F, 12.0F};
inline constexpr Spot kTowerPortalAB{12.0F, 0.0F, 12.0F};
// A1: the placed enemies, the chest of the potion and the chest of the
// gold, the coins, the key and its door, the breakable, the explosive keg
// in the far corner, the generator, the scroll and the team exit gate.
inline constexpr Spot kA1Grunt{-30.0F, 0.0F, -30.0F};
inline constexpr Spot kA1Chest{2.0F, 0.0F, 4.0F};
inline constexpr Spot kA1GoldChest{-4.0F, 0.0F, 4.0F};
inline constexpr std::array<Spot, 3> kA1Coins{
    {{20.0F, 0.0F, -10.0F}, {24.0F, 0.0F, -10.0F}, {28.0F, 0.0F, -10.0F}}};
inline constexpr Spot kA1Key{-10.0F, 0.0F, 20.0F};
inline constexpr Spot kA1Door{-40.0F, 0.0F, 40.0F};
inline constexpr Spot kA1Breakable{40.0F, 0.0F, 30.0F};
inline constexpr Spot kA1Keg{-50.0F, 0.0F, -50.0F};
inline constexpr Spot kA1Generator{30.0F, 0.0F, -40.0F};
inline constexpr Spot kA1Scroll{-40.0F, 0.0F, -10.0F};
inline constexpr Spot kA1Gate{0.0F, 0.0F, 50.0F};
// A1's two magic power-ups, off the campaign's way and far from its
// enemies: the power magic (magic shots) and the great magic.
inline constexpr Spot kA1MagicPowerUp{20.0F, 0.0F, 36.0F};
inline constexpr Spot kA1GreatMagicPowerUp{10.0F, 0.0F, 36.0F};
// A2: the archers, the ambush, the exit gate into AB and the exit of
// subtype 50.
inline constexpr Spot kA2Archers{-20.0F, 0.0F, -20.0F};
inline constexpr Spot kA2Ambush{20.0F, 0.0F, 20.0F};
inline constexpr Spot kA2Exit{0.0F, 0.0F, 50.0F};
inline constexpr Spot kA2Exit50{-50.0F, 0.0F, 50.0F};
// A2's courtyard, east of the start, each thing in its own column so that a
// walk north onto one meets no other: a hazard, food, a power-up, a
// crystal, a garg item and a plant in a row; behind them the trigger on the
// plate that it lifts (its two halves are the children of the plate's
// node), a turning wheel and a sound emitter beside it.
inline constexpr Spot kA2Hazard{30.0F, 0.0F, -30.0F};
inline constexpr Spot kA2Food{34.0F, 0.0F, -30.0F};
inline constexpr Spot kA2PowerUp{38.0F, 0.0F, -30.0F};
inline constexpr Spot kA2Crystal{42.0F, 0.0F, -30.0F};
inline constexpr Spot kA2Garg{46.0F, 0.0F, -30.0F};
inline constexpr Spot kA2Plant{50.0F, 0.0F, -30.0F};
inline constexpr Spot kA2Plate{40.0F, 0.0F, -10.0F};
inline constexpr Spot kA2Wheel{48.0F, 0.0F, -10.0F};
inline constexpr Spot kA2Emitter{32.0F, 0.0F, -10.0F};
// The world nodes of the plate (the trigger's object) and of the wheel.
inline constexpr std::size_t kA2PlateNode = 8;
inline constexpr std::size_t kA2WheelNode = 11;
// How high the open plate stands.
inline constexpr float kA2PlateRise = 3.0F;
// A5 (realm A's level 5): in a row east of the start, each in its own
// column, a hazard, food, a power-up, a crystal, a garg item, a bush and a
// rune (its bit among the rune flags); north of the rune a legend item.
inline constexpr Spot kA5Hazard{10.0F, 0.0F, -10.0F};
inline constexpr Spot kA5Food{15.0F, 0.0F, -10.0F};
inline constexpr Spot kA5PowerUp{20.0F, 0.0F, -10.0F};
inline constexpr Spot kA5Crystal{25.0F, 0.0F, -10.0F};
inline constexpr Spot kA5Garg{30.0F, 0.0F, -10.0F};
inline constexpr Spot kA5Plant{35.0F, 0.0F, -10.0F};
inline constexpr Spot kA5Rune{40.0F, 0.0F, -10.0F};
inline constexpr std::uint32_t kA5RuneBit = 0;
inline constexpr Spot kA5Legend{40.0F, 0.0F, 5.0F};
// Beyond them a trigger on only while the players hold the crystals of
// slot kA5TriggerCrystals (none in the sample disc's level).
inline constexpr Spot kA5Trigger{45.0F, 0.0F, -10.0F};
inline constexpr std::int32_t kA5TriggerCrystals = 4;
// A7 (realm A's level of a player's hard times): a key and a rotten meat
// (food of a negative value, which poisons) east of the start.
inline constexpr Spot kA7Key{20.0F, 0.0F, -6.0F};
inline constexpr Spot kA7RottenMeat{25.0F, 0.0F, -6.0F};
// The north wall of A5's floor, which stops a player walking north.
inline constexpr float kA5NorthWall = 60.0F;
// The boss level: the arena (where the boss stands, on the floor under the
// synthetic level's boss locator) and the boss key's point.
inline constexpr Spot kBossArena{30.0F, 0.0F, 30.0F};
inline constexpr Spot kBossKey{30.0F, 0.0F, 50.0F};
// The critter level A3: the scout's post, and the golem's and the
// gargoyle's statues, each with the plate in front of it that wakes it.
inline constexpr Spot kA3Scout{0.0F, 0.0F, 20.0F};
inline constexpr Spot kA3Golem{-20.0F, 0.0F, 20.0F};
inline constexpr Spot kA3GolemPlate{-20.0F, 0.0F, 12.0F};
inline constexpr Spot kA3Garg{20.0F, 0.0F, 20.0F};
inline constexpr Spot kA3GargPlate{20.0F, 0.0F, 12.0F};
// The items level A6: north of the start a row of things to break (an
// explosive barrel, a poison barrel, an urn, a keg, a box that holds a
// ghost) and a rock; south of it a gear its rotator turns, the triggers of
// a node they fade, a trigger on only while the players hold a garg item,
// a banner a world animation sways and a plinth it holds at the world's
// origin; west a random
// pick and a chest of a random content, east spikes of random periods and
// an archers' post, and far north three generators of grunts. The level is
// timed.
inline constexpr Spot kA6ExplosiveBarrel{-24.0F, 0.0F, 10.0F};
inline constexpr Spot kA6PoisonBarrel{-14.0F, 0.0F, 10.0F};
inline constexpr Spot kA6Urn{-4.0F, 0.0F, 10.0F};
inline constexpr Spot kA6Keg{6.0F, 0.0F, 10.0F};
inline constexpr Spot kA6AppleBox{16.0F, 0.0F, 10.0F};
inline constexpr Spot kA6Rock{26.0F, 0.0F, 10.0F};
inline constexpr Spot kA6Gear{-20.0F, 0.0F, -20.0F};
inline constexpr Spot kA6Fader{0.0F, 0.0F, -20.0F};
inline constexpr Spot kA6Banner{20.0F, 0.0F, -20.0F};
inline constexpr Spot kA6Random{-30.0F, 0.0F, -10.0F};
inline constexpr Spot kA6RandomChest{-30.0F, 0.0F, 0.0F};
inline constexpr Spot kA6Hazard{30.0F, 0.0F, -10.0F};
inline constexpr Spot kA6Post{34.0F, 0.0F, 24.0F};
inline constexpr Spot kA6GargTrigger{-10.0F, 0.0F, -20.0F};
inline constexpr Spot kA6PairGenerator{-24.0F, 0.0F, 32.0F};
inline constexpr Spot kA6ChainGenerator{-8.0F, 0.0F, 32.0F};
inline constexpr Spot kA6TurnGenerator{6.0F, 0.0F, 32.0F};
// The world nodes of the gear, of the faded veil, of the banner and of the
// plinth.
inline constexpr std::size_t kA6GearNode = 2;
inline constexpr std::size_t kA6FadeNode = 3;
inline constexpr std::size_t kA6BannerNode = 4;
inline constexpr std::size_t kA6PlinthNode = 5;

// The boss level's kind: the general's fight, after which the good wizard
// comes among the players and speaks. His words are messages of the English
// text file: his arrival, then his answer to the party's standing (0-3,
// how much of the realm's item set it holds) at kWizardAnswer + standing.
inline constexpr std::int32_t kBossKind = 40;
inline constexpr std::uint32_t kWizardArrival = 154;
inline constexpr std::uint32_t kWizardAnswer = 155;
// The lines of message `entry` when it is one of the good wizard's; none
// for another.
std::vector<std::string> wizard_lines(std::uint32_t entry);
}  // namespace campaign

// The items level A6 (its world and package), and the item slot a placed
// item of A6 takes (its place among the placed items).
std::vector<SampleWadEntry> a6_level_entries();
std::size_t a6_item_slot(std::string_view name);

// The critter level A3 (realm A's level 5): its world and level package
// (with a barrel in the golem's way, a cask in the gargoyle's and the gem a
// fallen gargoyle leaves), and the critter sets its posts release (GAR_A3:
// a kind-7 gargoyle and a kind-8 scout; GOLEM: a kind-3 golem), fighters
// that walk up to a player, strike and throw bolts, with a hit zone that
// breaks, and their models. The golem also has a crown chained to its
// head, a life bar, an aimed head, colliding zone spheres, a beam, a hold
// that throws the player off and a pattern.
std::vector<SampleWadEntry> a3_level_entries();
std::vector<SampleWadEntry> a3_critter_entries();

// "WDATA/TOWER.WAD": the level L1 with the synthetic level's records.
std::vector<std::uint8_t> tower_wdata();

// A compressed entry named by its label, with a hash made from the label.
SampleWadEntry sample_entry(std::string label, std::vector<std::uint8_t> content);

std::vector<MonsterTypeRow> sample_monster_types();

}  // namespace zef::testkit
