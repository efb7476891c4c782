// The game played through on the sample disc's campaign: the game program
// runs headless on the installed data, driven only by its input and menu
// scripts and the harness's test actions (teleports where a player would
// walk a long way), and the milestones are read from the running game's
// dumps and UI trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <ranges>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_script.hpp"
#include "zef/base/png.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play::playthrough {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testkit::campaign::Spot;

constexpr std::int32_t kTowerWorld = 13;
constexpr std::int32_t kRealmWorld = 1;
// Level numbers in the realm's level list.
constexpr std::int32_t kLevelA1 = 0;
constexpr std::int32_t kLevelA2 = 1;
constexpr std::int32_t kLevelBoss = 2;
// Realm A's bit among a player's boss-beaten bits.
constexpr std::int64_t kRealmBossBit = 1;
// Play states of a player record.
constexpr std::int32_t kWaitingAtExit = 4;
constexpr std::int32_t kExited = 5;

// The texels of a picture's middle half, in rows `top` to `bottom` of the
// screen's 384: all of them, and those whose colour `picks` takes (red,
// green, blue).
struct Band {
  std::size_t all = 0;
  std::size_t picked = 0;
};
Band texels_in_band(const fs::path& shot, std::uint32_t top, std::uint32_t bottom,
                    const std::function<bool(const std::uint8_t*)>& picks) {
  const auto image = png::read_file(shot);
  Band band;
  if (!image) return band;
  for (std::uint32_t y = image->height * top / 384; y < image->height * bottom / 384; ++y) {
    for (std::uint32_t x = image->width / 4; x < image->width * 3 / 4; ++x) {
      ++band.all;
      if (picks(&image->pixels[(std::size_t{y} * image->width + x) * 4])) ++band.picked;
    }
  }
  return band;
}

// The save indicator's text lies in a band at 120 to 152 of the screen's
// 384 rows. Its pixels are near white; the tower's are far darker.
constexpr std::size_t kIndicatorTexels = 40;
std::size_t white_in_indicator_band(const fs::path& shot) {
  const auto white = [](const std::uint8_t* p) { return std::min({p[0], p[1], p[2]}) >= 224; };
  return texels_in_band(shot, 120, 152, white).picked;
}

// A message box's parchment fills the screen's middle band, 120 to 200 of
// its 384 rows, round its dark lines of text: a light, yellowish colour
// (near white while its ring opens or closes), where a level's floor is
// dark or grey.
bool box_in_middle_band(const fs::path& shot) {
  const Band band = texels_in_band(shot, 120, 200, [](const std::uint8_t* p) {
    const bool parchment = p[0] >= 160 && p[1] >= 140 && p[0] >= p[2] + 40;
    return parchment || std::min({p[0], p[1], p[2]}) >= 160;
  });
  return band.all > 0 && band.picked * 2 >= band.all;
}

// The tower's welcome holds the pads while its crystal camera shows the
// hub, and A1's stage start holds them again.
constexpr std::uint64_t kTowerFrom = 110;
constexpr std::uint64_t kA1From = 480;
// A2's part waits for A1's end, the shop and the tower's start, and the
// boss level's for A2's end, the shop and the tower's welcome (the boss
// level starts at about step 2135). The boss falls about 195 steps after
// kBossFrom; the good wizard comes among the players and writes his
// arrival's first line out about 230 steps later, his answer about 155
// steps after that, and his countdown ends the boss level about 505 steps
// after the boss falls, a few dozen steps later on a loaded machine; the
// shop is expected to have led back to the tower by kEnd.
constexpr std::uint64_t kA2From = 1300;
// A2's courtyard, after its stage start: across the hazard, the four
// things a player takes or sends off, then the plate, where the player
// stands while it rises; its food comes after the archers' arrows, on the
// way to the exit.
constexpr std::uint64_t kYardVisit = 16;
constexpr std::uint64_t kHazardVisit = 20;
constexpr std::uint64_t kPlateStand = 90;
constexpr std::uint64_t kCourtyard = kHazardVisit + 4 * kYardVisit + kPlateStand;
constexpr std::uint64_t kA2Extra = kCourtyard + kYardVisit;
// The archers' arrows are lobbed: they fly over a player close by. The
// player stands this far off, in their range, while their arrows come
// down: long enough for a few, as the aim's spread sends some astray.
constexpr float kArcherRange = 10.0F;
constexpr std::uint64_t kArcherStand = 100;
constexpr std::uint64_t kBossFrom = 2145 + kArcherStand + kA2Extra;
constexpr std::uint64_t kWizardSpeaks = kBossFrom + 440;
constexpr std::uint64_t kWizardAnswers = kBossFrom + 600;
constexpr std::uint64_t kEnd = 2930 + kArcherStand + kA2Extra;

// A player comes the last few steps to a target on foot (the contact with
// an item is the walk's): a teleport this far short of it, then up.
constexpr float kApproach = 1.0F;
// Items are touched only while the camera sees them: a target the camera
// has not come to yet is met from a few steps farther off.
constexpr float kFarApproach = 2.5F;
// An enemy is met from farther off, so that the walk ends facing it. The
// boss shoves a player who walks up to it: the player walks toward it from
// afar, is then put down in reach of it and strikes from there.
constexpr float kEnemyApproach = 5.0F;
constexpr float kBossWalk = 12.0F;
constexpr float kBossReach = 4.0F;
// The coins it throws lie round where it stood: walks across that spot,
// enough of them for four players' coins.
constexpr float kCoinWalk = 3.0F;
constexpr std::size_t kCoinWalks = 4;
constexpr std::uint64_t kCoinWalkSteps = 16;
// So is the generator, which the walk ends against, and the scroll and the
// gate, which the camera must see before the player reaches them.
constexpr float kGeneratorApproach = 4.0F;
constexpr float kInViewApproach = 3.0F;
constexpr std::uint64_t kWalkSteps = 15;
// The attack button is pressed for kPress steps every kBlowEvery steps.
constexpr std::uint64_t kPress = 3;
constexpr std::uint64_t kBlowEvery = 8;
// A level's stage start holds the pads while its camera moves in.
constexpr std::uint64_t kStageStart = 200;
// The test players stand, so that they take nothing: they come beside
// player 0 this far behind where it starts its walk, within the camera's
// frame of it, and into each exit once it stands there.
constexpr float kFollowBehind = 4.0F;
// With n players in play a blow takes 1/n of what it takes from the boss
// alone, and only player 0 strikes: each test player makes the fight this
// many steps longer, and the run's end with it.
constexpr std::uint64_t kBossShareSteps = 110;
// The harness saves the character to the first slot while the tower's
// welcome holds the pads. The save indicator writes its text from 34 steps
// on, one more character every 4 steps, until it ends at 80.
constexpr std::uint64_t kSaveAt = 20;
constexpr std::uint64_t kSaveTextFrom = kSaveAt + 34;
constexpr std::uint64_t kSaveEnds = kSaveAt + 80;

std::uint64_t boss_extra(std::size_t followers) {
  return followers * kBossShareSteps;
}

// The run's cap: this many steps past the realm's expected end, more than
// twice the campaign's steps, so that what the audio output paces in real
// time has all the steps it needs; the run ends as soon as every milestone
// is seen.
constexpr std::uint64_t kCapSlack = 6000;
std::uint64_t run_cap(std::size_t followers) {
  return kEnd + boss_extra(followers) + kCapSlack;
}

// The tower's portals and the levels' exits: a level ends when every
// player stands in its exit.
bool is_exit(const Spot& spot) {
  namespace c = testkit::campaign;
  return std::ranges::any_of(
      std::array{c::kTowerPortal, c::kTowerPortalA2, c::kTowerPortalAB, c::kA1Gate, c::kA2Exit,
                 c::kA2Exit50},
      [&](const Spot& e) { return e.x == spot.x && e.y == spot.y && e.z == spot.z; });
}

// `followers`: the test players' slots, which follow player 0.
Script campaign_script(const std::vector<std::uint64_t>& followers = {}) {
  namespace c = testkit::campaign;
  Script s;
  s.actions.push_back({{"at", kSaveAt}, {"save", 0}});
  std::uint64_t at = kTowerFrom;
  // Each target in turn: a teleport short of it, the walk onto it, an
  // attack where there is something to hit, then a stay.
  const auto visit = [&](const Spot& spot, std::uint64_t stay, bool attack,
                         float approach = kApproach, bool walk = true) {
    if (!followers.empty()) {
      json behind = teleport(at, {spot.x, spot.y, spot.z - approach - kFollowBehind});
      behind["gather"] = followers;
      s.actions.push_back(behind);
    }
    s.actions.push_back(teleport(at, {spot.x, spot.y, spot.z - approach}));
    if (walk) s.input.push_back({at + 1, at + kWalkSteps, {kUp}});
    if (!followers.empty() && is_exit(spot)) {
      s.actions.push_back({{"at", at + kWalkSteps + 2}, {"gather", followers}});
    }
    // Each press of the attack button is one blow.
    for (std::uint64_t t = at + kWalkSteps + 2; attack && t + kPress < at + stay; t += kBlowEvery) {
      s.input.push_back({t, t + kPress, {kSquare}});
    }
    at += stay;
  };
  // The tower: onto the portal, and stand.
  visit(c::kTowerPortal, 60, false);
  // A1.
  at = kA1From;
  visit(c::kA1Grunt, 60, true, kEnemyApproach);
  // Each chest: blows until it breaks open, then a walk into the open chest
  // takes what it holds.
  for (const Spot& chest : {c::kA1Chest, c::kA1GoldChest}) {
    visit(chest, 28, true);
    visit(chest, 15, false);
  }
  // Things far apart: the walk starts far enough off that the camera, which
  // follows the teleport, sees the thing before the player reaches it.
  for (const Spot& coin : c::kA1Coins) visit(coin, 12, false, kFarApproach);
  visit(c::kA1Key, 14, false, kFarApproach);
  visit(c::kA1Door, 30, false, kFarApproach);
  visit(c::kA1Breakable, 24, true);
  visit(c::kA1Generator, 150, true, kGeneratorApproach);
  visit(c::kA1Scroll, 30, false, kInViewApproach);
  visit(c::kA1Gate, 80, false, kInViewApproach);
  // A2, from the tower's portal that A1's end opened: the archers, the
  // ambush, then its exit gate; back in the tower (after the shop), the
  // portal into the boss level that A2's end opened.
  at = kA2From;
  visit(c::kTowerPortalA2, 60, false);
  at += kStageStart;
  // The courtyard: across the hazard, onto each thing in turn, then onto
  // the plate, which rises under the player.
  visit(c::kA2Hazard, kHazardVisit, false, kFarApproach);
  for (const Spot& thing : {c::kA2PowerUp, c::kA2Crystal, c::kA2Garg, c::kA2Plant}) {
    visit(thing, kYardVisit, false, kFarApproach);
  }
  visit(c::kA2Plate, kPlateStand, false, kFarApproach);
  visit(c::kA2Archers, kArcherStand, false, kArcherRange, false);
  visit(c::kA2Ambush, 90, true, kEnemyApproach);
  // The food, once the arrows have hurt the player.
  visit(c::kA2Food, kYardVisit, false, kFarApproach);
  visit(c::kA2Exit, 80, false, kInViewApproach);
  at += kStageStart;  // the shop, then the tower's start
  visit(c::kTowerPortalAB, 60, false);
  // The boss level: attack the boss, take the coins it threw where it
  // fell, then go to its key.
  at = kBossFrom;
  visit(c::kBossArena, 30, false, kBossWalk);
  visit(c::kBossArena, 270 + boss_extra(followers.size()), true, kBossReach, false);
  for (std::size_t walk = 0; walk < kCoinWalks; ++walk) {
    visit(c::kBossArena, kCoinWalkSteps, false, kCoinWalk);
  }
  visit(c::kBossKey, 60, false);
  for (const json& d : dump_actions(kDumpEvery, run_cap(followers.size()))) {
    s.actions.push_back(d);
  }
  return s;
}

// Whether the HUD's texts of a dump hold the first line of the good
// wizard's message `entry`, written out whole.
bool shows_line(const json& d, std::uint32_t entry) {
  const std::string line = testkit::campaign::wizard_lines(entry).at(0);
  return std::ranges::any_of(d.value("texts", json::array()),
                             [&](const json& t) { return t.get<std::string>() == line; });
}

std::vector<Milestone> campaign_milestones() {
  std::vector<Milestone> m;
  m.push_back({"1.1 the test start's new character in the tower", kTowerFrom, [](const Seen& s) {
                 return first_dump(s.trace, [](const json& d) {
                   return d["world"] == kTowerWorld && d["players"][0]["name"] == "TEST" &&
                          d["state"] == 1;
                 });
               }});
  // The last picture while the indicator writes shows its text in white
  // over the tower's grey floor, where the picture at the save has none.
  m.push_back({"1.1a the save shows the save indicator", kTowerFrom, [](const Seen& s) {
                 const Trace& t = s.trace;
                 std::optional<std::pair<std::uint64_t, fs::path>> last;
                 for (const auto& [frame, path] : t.shots) {
                   const auto at = t.frame_steps.find(frame);
                   if (at != t.frame_steps.end() && at->second >= kSaveTextFrom &&
                       at->second < kSaveEnds) {
                     last = {at->second, path};
                   }
                 }
                 const auto before = t.shot_at(kSaveAt);
                 if (t.last_step() < kSaveEnds || !last || !before ||
                     white_in_indicator_band(*before) > 0 ||
                     white_in_indicator_band(last->second) < kIndicatorTexels) {
                   return std::optional<std::uint64_t>();
                 }
                 return std::optional(last->first);
               }});
  m.push_back({"1.2 the tower's portal starts A1", kA1From, [](const Seen& s) {
                 const auto a1 = s.in(kRealmWorld, kLevelA1);
                 return a1.empty() ? std::nullopt : std::optional(step_of(*a1.front()));
               }});
  m.push_back({"2.1 an enemy killed by a player's attack", kA1From + 60,
               [](const Seen& s) { return rose(s.in(kRealmWorld, kLevelA1), "exp"); }});
  // The chests' contents come into the level when they open: the gold is
  // taken once it has been seen and is gone again (the dump's gold is the
  // stored gold, which the level's end writes).
  m.push_back({"2.2 gold and the potion taken from the chest", kA1From + 150, [](const Seen& s) {
                 const auto a1 = s.in(kRealmWorld, kLevelA1);
                 const auto gold =
                     first_dump(a1, [](const json& d) { return count_items(d, "GOLD") > 0; });
                 if (!gold) return gold;
                 return first_dump(a1, [&](const json& d) {
                   return step_of(d) > *gold && count_items(d, "GOLD") == 0 &&
                          d["potions"].get<std::int64_t>() > 0;
                 });
               }});
  // A coin is taken once the player touches it, a few steps into each walk.
  m.push_back({"2.3 coins collected", kA1From + 152 + 12 * testkit::campaign::kA1Coins.size(),
               [](const Seen& s) {
                 const auto a1 = s.in(kRealmWorld, kLevelA1);
                 if (a1.empty() || count_items(*a1.front(), "COIN") == 0) {
                   return std::optional<std::uint64_t>();
                 }
                 return first_dump(a1, [](const json& d) { return count_items(d, "COIN") == 0; });
               }});
  m.push_back({"2.4 the key opens the door",
               kA1From + 190 + 12 * testkit::campaign::kA1Coins.size(), [](const Seen& s) {
                 const auto a1 = s.in(kRealmWorld, kLevelA1);
                 const auto key = first_dump(a1, [](const json& d) { return d["keys"] > 0; });
                 if (!key) return std::optional<std::uint64_t>();
                 return first_dump(a1, [&](const json& d) {
                   const json* door = item_named(d, "DOOR");
                   return step_of(d) > *key && d["keys"] == 0 && door != nullptr &&
                          (*door)["state"] != 0;
                 });
               }});
  // Its last blow breaks it: the game says so only when it had its model
  // for each stage before (a stage without one takes it away unbroken).
  m.push_back({"2.5 the generator destroyed through its stages", kA1From + 500, [](const Seen& s) {
                 const auto a1 = s.in(kRealmWorld, kLevelA1);
                 const auto gone = fewer(a1, "ENEMY2");
                 const auto broken = first_dump(
                     a1, [](const json& d) { return d["last_event"] == "generator destroyed"; });
                 return gone && broken ? std::optional(std::max(*gone, *broken)) : std::nullopt;
               }});
  m.push_back({"2.6 the scroll's message box drawn and confirmed", kA1From + 560,
               [](const Seen& s) {
                 const auto box = std::ranges::find_if(s.trace.ui, [](const UiLine& line) {
                   return line.step >= kA1From &&
                          line.text.find("message_box") != std::string::npos;
                 });
                 if (box == s.trace.ui.end()) return std::optional<std::uint64_t>();
                 const auto closed = std::find_if(box, s.trace.ui.end(), [](const UiLine& line) {
                   return line.text.find("message_box") == std::string::npos;
                 });
                 if (closed == s.trace.ui.end()) return std::optional<std::uint64_t>();
                 // A picture while it stands shows the box (each frame it
                 // shows is shot, as a loaded machine draws it a few frames
                 // only; the trace's line may come
                 // a frame after its first; the steps stand still under it),
                 // the last picture of a step before it opened none.
                 bool drawn = false;
                 std::optional<fs::path> before;
                 for (const auto& [frame, path] : s.trace.shots) {
                   const auto at = s.trace.frame_steps.find(frame);
                   if (at == s.trace.frame_steps.end()) continue;
                   if (at->second < box->step) before = path;
                   if (at->second >= box->step && frame < closed->frame && !drawn) {
                     drawn = box_in_middle_band(path);
                   }
                 }
                 if (!drawn || !before || box_in_middle_band(*before)) {
                   return std::optional<std::uint64_t>();
                 }
                 return std::optional(closed->step);
               },
               "", "message_box"});
  // The player waits in the gate until every player is in it; then all go.
  m.push_back({"3.1 the team gate opens with all players in it", kA1From + 620, [](const Seen& s) {
                 const auto a1 = s.in(kRealmWorld, kLevelA1);
                 const auto waits = first_dump(
                     a1, [](const json& d) { return d["players"][0]["state"] == kWaitingAtExit; });
                 if (!waits) return waits;
                 return first_dump(a1, [&](const json& d) {
                   return step_of(d) > *waits && d["players"][0]["state"] == kExited;
                 });
               }});
  // A realm's level leads back to the tower through the screen between
  // levels: the level-load system leaves A1 for it (or for a level map).
  m.push_back(
      {"3.2 the exit rule ends A1", kA2From, [](const Seen& s) {
         const auto a1 = s.in(kRealmWorld, kLevelA1);
         if (a1.empty()) return std::optional<std::uint64_t>();
         const auto screen = ui_shows(s.trace, "shop world 1 level 0", step_of(*a1.front()));
         return screen ? screen : ui_shows(s.trace, "map world 1 level 0", step_of(*a1.front()));
       }});
  // Its end-of-level form: the tally, then the shop.
  m.push_back({"3.3 the between-level screen shows", kA2From,
               [](const Seen& s) {
                 const auto a1 = s.in(kRealmWorld, kLevelA1);
                 if (a1.empty()) return std::optional<std::uint64_t>();
                 return ui_shows(s.trace, "shop world 1 level 0", step_of(*a1.front()));
               },
               "", "shop world 1 level 0"});
  // A2's part: the tower's portal into A2, its stage start, the courtyard,
  // then the archers', the ambush's and the exit's visits.
  constexpr std::uint64_t kYard = kA2From + 60 + kStageStart;
  constexpr std::uint64_t kA2Play = kYard + kCourtyard;
  // Each thing taken leaves the level.
  m.push_back({"4.0d the power-up, the crystal and the garg item taken",
               kYard + kHazardVisit + 3 * kYardVisit, [](const Seen& s) {
                 const auto a2 = s.in(kRealmWorld, kLevelA2);
                 std::optional<std::uint64_t> last;
                 for (const char* name : {"SPEED", "CRYSTAL_G", "GARG_ITEM"}) {
                   const auto gone = fewer(a2, name);
                   if (!gone) return gone;
                   last = std::max(last.value_or(0), *gone);
                 }
                 return last;
               }});
  // The bush a player walks into spins off and falls out of the level.
  m.push_back(
      {"4.0e the bush sent spinning off", kYard + kHazardVisit + 4 * kYardVisit, [](const Seen& s) {
         const auto a2 = s.in(kRealmWorld, kLevelA2);
         const json* bush = a2.empty() ? nullptr : item_named(*a2.front(), "BUSH");
         if (bush == nullptr) return std::optional<std::uint64_t>();
         const json start = (*bush)["pos"];
         return first_dump(a2, [&](const json& d) {
           const json* b = item_named(d, "BUSH");
           return b == nullptr || (*b)["pos"] != start;
         });
       }});
  // The trigger is on while the player stands on a half of the plate (a
  // child of its node); it opens the node, which rises with the player on
  // it.
  m.push_back({"4.0f the plate's trigger lifts the player", kA2Play, [](const Seen& s) {
                 namespace c = testkit::campaign;
                 return first_dump(s.in(kRealmWorld, kLevelA2), [](const json& d) {
                   const bool risen = std::ranges::any_of(d["nodes"], [](const json& n) {
                     return n["node"] == c::kA2PlateNode &&
                            n["y"].get<double>() > c::kA2PlateRise - 0.1;
                   });
                   return risen && d["players"][0]["pos"][1].get<double>() > c::kA2PlateRise - 0.5;
                 });
               }});
  // The rotator turns its wheel while it is in view.
  m.push_back({"4.0g the courtyard's wheel turns", kA2Play, [](const Seen& s) {
                 namespace c = testkit::campaign;
                 return first_dump(s.in(kRealmWorld, kLevelA2), [](const json& d) {
                   return std::ranges::any_of(d["nodes"], [](const json& n) {
                     return n["node"] == c::kA2WheelNode && n["axis"][0].get<double>() < 0.9;
                   });
                 });
               }});
  m.push_back(
      {"4.0a an A2 archer's arrow hurts the player", kA2Play + kArcherStand, [](const Seen& s) {
         const auto a2 = s.in(kRealmWorld, kLevelA2);
         const auto shot = first_dump(a2, [](const json& d) {
           return std::ranges::any_of(d.value("effects", json::array()), [](const json& e) {
             return e["visual"].contains("EnemyMissile");
           });
         });
         if (!shot) return shot;
         const double health = (*a2.front())["health"].get<double>();
         return first_dump(a2, [&](const json& d) {
           return step_of(d) >= *shot && d["health"].get<double>() < health;
         });
       }});
  m.push_back({"4.0b A2's ambush opens as the player comes near", kA2Play + kArcherStand + 40,
               [](const Seen& s) { return fewer(s.in(kRealmWorld, kLevelA2), "ENEMY2"); }});
  m.push_back({"4.0c an A2 enemy killed by a player's attack", kA2Play + kArcherStand + 90,
               [](const Seen& s) { return rose(s.in(kRealmWorld, kLevelA2), "exp"); }});
  // The food heals a player the arrows hurt.
  m.push_back({"4.0h the food taken heals the player", kA2Play + kArcherStand + 90 + kYardVisit,
               [](const Seen& s) {
                 const auto a2 = s.in(kRealmWorld, kLevelA2);
                 double lowest = 1e9;
                 for (const json* d : a2) {
                   if (count_items(*d, "MEAT") > 0) {
                     lowest = std::min(lowest, (*d)["health"].get<double>());
                     continue;
                   }
                   if (lowest < 1e9 && (*d)["health"].get<double>() > lowest) {
                     return std::optional(step_of(*d));
                   }
                 }
                 return std::optional<std::uint64_t>();
               }});
  // Its exit gate takes the player out the way A1's did, to the tower
  // through the shop.
  m.push_back(
      {"4.1 A2 played to its exit", kA2Play + kArcherStand + 210 + kYardVisit, [](const Seen& s) {
         const auto a2 = s.in(kRealmWorld, kLevelA2);
         if (a2.empty()) return std::optional<std::uint64_t>();
         return first_dump(s.trace, [&](const json& d) {
           return step_of(d) > step_of(*a2.back()) && d["world"] == kTowerWorld;
         });
       }});
  m.push_back({"4.1b the tower's portal starts the boss level", kBossFrom, [](const Seen& s) {
                 const auto boss = s.in(kRealmWorld, kLevelBoss);
                 return boss.empty() ? std::nullopt : std::optional(step_of(*boss.front()));
               }});
  m.push_back({"4.2 the boss beaten by attacks", kBossFrom + 300, [](const Seen& s) {
                 const auto boss = s.in(kRealmWorld, kLevelBoss);
                 if (boss.empty() || (*boss.front())["critters"].empty())
                   return std::optional<std::uint64_t>();
                 return first_dump(boss, [](const json& d) { return d["critters"].empty(); });
               }});
  // The boss's end shows the key as an effect at its point and gives each
  // player in play the realm's boss bit; the player then walks up to the
  // key, so the picture shows both.
  m.push_back({"4.3 the boss key appears and is taken", kBossFrom + 390, [](const Seen& s) {
                 const Spot& key = testkit::campaign::kBossKey;
                 const auto near_key = [&](const json& at, float within) {
                   return at.is_array() && std::abs(at[0].get<float>() - key.x) < within &&
                          std::abs(at[2].get<float>() - key.z) < within;
                 };
                 return first_dump(s.in(kRealmWorld, kLevelBoss), [&](const json& d) {
                   const bool shown = std::ranges::any_of(
                       d["effects"], [&](const json& e) { return near_key(e["pos"], 1.0F); });
                   return shown && (d["shards"].get<std::int64_t>() & kRealmBossBit) != 0 &&
                          near_key(d["players"][0]["pos"], 4.0F);
                 });
               }});
  // Once the general has fallen the good wizard comes among the players:
  // the HUD writes his arrival's first line out, then his answer to the
  // party's standing.
  m.push_back({"4.3a the good wizard speaks", kWizardSpeaks, [](const Seen& s) {
                 return first_dump(s.in(kRealmWorld, kLevelBoss), [](const json& d) {
                   return shows_line(d, testkit::campaign::kWizardArrival);
                 });
               }});
  m.push_back(
      {"4.3b the good wizard answers", kWizardAnswers, [](const Seen& s) {
         const auto boss = s.in(kRealmWorld, kLevelBoss);
         const auto arrived = first_dump(
             boss, [](const json& d) { return shows_line(d, testkit::campaign::kWizardArrival); });
         if (!arrived) return arrived;
         return first_dump(boss, [&](const json& d) {
           return step_of(d) > *arrived &&
                  std::ranges::any_of(std::views::iota(0U, 4U), [&](std::uint32_t standing) {
                    return shows_line(d, testkit::campaign::kWizardAnswer + standing);
                  });
         });
       }});
  m.push_back({"4.4 the level ends and the realm's end follows", kEnd, [](const Seen& s) {
                 // The boss level's own shop, after it began: the steps stand
                 // still while the shop shows, so its line may carry the step of
                 // the level's last dump or one before.
                 const auto boss = s.in(kRealmWorld, kLevelBoss);
                 if (boss.empty()) return std::optional<std::uint64_t>();
                 return ui_shows(s.trace, "shop world 1 level 2", step_of(*boss.front()));
               }});
  // A purchase spends the player's gold and gives the goods: the tower
  // after the boss level holds more keys or potions than the player had
  // in play there (the dump's gold is the stored gold, which the level's
  // end writes, with what was picked up since; the step that leaves the
  // level may already hold what the shop sold).
  m.push_back({"4.5 an item bought in the shop, and the tower", kEnd, [](const Seen& s) {
                 const auto boss = s.in(kRealmWorld, kLevelBoss);
                 const auto in_play =
                     std::ranges::find_if(boss.rbegin(), boss.rend(),
                                          [](const json* d) { return (*d)["state"] != kExited; });
                 if (in_play == boss.rend()) return std::optional<std::uint64_t>();
                 const json& last = **in_play;
                 return first_dump(s.trace, [&](const json& d) {
                   return step_of(d) > step_of(last) && d["world"] == kTowerWorld &&
                          (d["keys"] > last["keys"] || d["potions"] > last["potions"]);
                 });
               }});
  return m;
}

// The campaign's run in `dir`, with the switches of `env` and the test
// players of `followers` following player 0; the milestones checked on it.
void play_campaign(const fs::path& dir, const fs::path& config, const Env& env,
                   const std::vector<Milestone>& milestones,
                   const std::vector<std::uint64_t>& followers = {}) {
  play_script(dir, config, env, campaign_script(followers), milestones, run_cap(followers.size()));
}

// The run reads the game's logs while the game appends to them: a line
// still being written is left for the next read (a frame's half-written
// step would move that frame's picture to an early step).
TEST(PlaythroughTrace, AHalfWrittenLineOfTheGamesLogsIsLeftForTheNextRead) {
  const testkit::TempDir dir;
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  write("frames.log", "10 16.6 5 2520 0\n11 16.6 5 25");
  write("ui.txt", "10 playing | shop\n11 play");
  Trace t = read_trace(dir.path());
  EXPECT_EQ(t.frame_steps, (std::map<std::uint64_t, std::uint64_t>{{10, 2520}}));
  ASSERT_EQ(t.ui.size(), 1U);
  EXPECT_EQ(t.ui[0].text, "playing | shop");
  write("frames.log", "10 16.6 5 2520 0\n11 16.6 5 2524 0\n");
  write("ui.txt", "10 playing | shop\n11 playing | map\n");
  t = read_trace(dir.path());
  EXPECT_EQ(t.frame_steps, (std::map<std::uint64_t, std::uint64_t>{{10, 2520}, {11, 2524}}));
  ASSERT_EQ(t.ui.size(), 2U);
  EXPECT_EQ(t.ui[1].step, 2524U);
}

// The harness's way into a level: every player leaves the tower as through
// an exit, and the level flow loads A2.
TEST_F(Playthrough, TheTestEnterActionLeadsIntoALevel) {
  constexpr std::uint64_t kEnterAt = 130;
  Script s;
  s.actions.push_back({{"at", kEnterAt}, {"enter", {kRealmWorld, kLevelA2}}});
  for (const json& d : dump_actions(kDumpEvery, 2000)) s.actions.push_back(d);
  const std::vector<Milestone> milestones{
      {"A2 entered from the tower", kEnterAt + 100, [](const Seen& s) {
         return first_dump(s.in(kRealmWorld, kLevelA2),
                           [](const json& d) { return d["players"][0]["state"] == 1; });
       }}};
  play_script(dir_, config_, {}, s, milestones, 2000);
}

// A scripted run takes the same steps at any frame rate: the level entered
// from the tower, dumped every few steps, uncapped and at a few frames a
// second (where the steady clock would give each frame several steps).
TEST_F(Playthrough, AScriptedRunTakesTheSameStepsAtAnyFrameRate) {
  constexpr std::uint64_t kEnterAt = 130;
  constexpr std::uint64_t kLast = 200;
  json actions = json::array({{{"at", kEnterAt}, {"enter", {kRealmWorld, kLevelA2}}}});
  for (const json& d : dump_actions(kDumpEvery, kLast)) actions.push_back(d);
  using Steps = std::vector<std::tuple<std::uint64_t, std::int32_t, std::int32_t, std::string>>;
  std::vector<Steps> runs;
  for (const char* fps : {"0", "5"}) {
    const fs::path dir = dir_ / (std::string("fps-") + fps);
    fs::create_directories(dir);
    write_json(dir / "actions.json", actions);
    GameRun run(dir, config_,
                {{"ZEF_TEST_AUTOSTART", "1"},
                 {"ZEF_TEST_ACTIONS", (dir / "actions.json").string()},
                 {"ZEF_RENDER_FPS", fps},
                 {"ZEF_EXIT_AFTER", std::to_string(kLast + 1)}});
    ASSERT_EQ(run.wait(kRunLimit, 120s, [](const Trace&) { return false; }), 0)
        << run.trace().err;
    Steps steps;
    for (const json& d : run.trace().dumps) {
      steps.emplace_back(step_of(d), d.value("world", -1), d.value("level", -1),
                         d.value("region_sha256", std::string()));
    }
    runs.push_back(std::move(steps));
  }
  ASSERT_GT(runs[0].size(), kLast / kDumpEvery / 2);
  EXPECT_EQ(std::get<1>(runs[0].back()), kRealmWorld);
  EXPECT_EQ(std::get<2>(runs[0].back()), kLevelA2);
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(Playthrough, TheCampaignFromTheTitleToTheRealmsEnd) {
  play_campaign(dir_, config_, {}, campaign_milestones());
}

// The test start's character saved by the harness to the front end's first
// slot (the store's slot 1), then
// the campaign from that slot in a new run on the same per-user folder.
TEST_F(Playthrough, TheCampaignFromASaveSlotReload) {
  const fs::path first = dir_ / "first";
  fs::create_directories(first);
  write_json(first / "actions.json", json::array({{{"at", 5}, {"save", 0}}}));
  GameRun save(first, config_,
               {{"ZEF_TEST_AUTOSTART", "1"},
                {"ZEF_TEST_ACTIONS", (first / "actions.json").string()},
                {"ZEF_EXIT_AFTER", "20"}});
  ASSERT_EQ(save.wait(120s, 60s, [](const Trace&) { return false; }), 0) << save.trace().err;
  ASSERT_TRUE(fs::exists(first / "user" / "zef-native" / "SLUS-39158" / "saves"));
  fs::create_directories(dir_ / "run");
  fs::copy(first / "user", dir_ / "run" / "user", fs::copy_options::recursive);
  std::vector<Milestone> milestones = campaign_milestones();
  play_campaign(dir_, config_,
                {{"ZEF_TEST_LOAD_SLOT", "1"}, {"XDG_DATA_HOME", (dir_ / "run" / "user").string()}},
                milestones);
}

// Four local players: the test players join as copies of the first.
TEST_F(Playthrough, TheCampaignWithFourLocalPlayers) {
  std::vector<Milestone> milestones = campaign_milestones();
  milestones.insert(milestones.begin() + 1,
                    {"1.1b four players in the tower", kTowerFrom + 10, [](const Seen& s) {
                       return first_dump(s.trace, [](const json& d) {
                         return d["world"] == kTowerWorld &&
                                std::ranges::all_of(d["players"],
                                                    [](const json& p) { return p["state"] == 1; });
                       });
                     }});
  // The boss fight and what follows it take longer.
  for (Milestone& m : milestones) {
    if (m.budget > kBossFrom) m.budget += boss_extra(3);
  }
  // Only player slot 0 takes the input script; the harness brings the test
  // players after each of its teleports, so the camera that frames all four
  // sees what player 0 walks to, and into each exit, where the level waits
  // for every player.
  play_campaign(dir_, config_, {{"ZEF_TEST_PLAYERS", "4"}}, milestones, {1, 2, 3});
}

// The same campaign's input over a network game of `machines` processes on
// 127.0.0.1: every machine's state lines are the same to the end. The
// network game takes no test actions but dumps, so the players walk.
void play_networked(const fs::path& dir, const fs::path& config, std::size_t machines) {
  constexpr std::uint64_t kSteps = 600;
  fs::create_directories(dir);
  json script = json::array();
  // Cross every 20 steps takes each player through the select screen, then
  // the pad walks and attacks.
  for (std::uint64_t at = 10; at <= 130; at += 20) script.push_back({at, at, {kCross}});
  script.push_back({200, 320, {kUp}});
  script.push_back({330, 420, {kSquare}});
  script.push_back({430, 560, {kUp, kSquare}});
  write_json(dir / "script.json", script);
  const auto machine_env = [&](const fs::path& d, std::uint64_t steps) {
    fs::create_directories(d);
    write_json(d / "actions.json", dump_actions(50, kSteps));
    // A tiny window: every machine draws on the CPU.
    return Env{{"ZEF_NET_MACHINES", std::to_string(machines)},
               {"ZEF_WINDOW", "64x48"},
               {"ZEF_NET_SCRIPT", (dir / "script.json").string()},
               {"ZEF_TEST_ACTIONS", (d / "actions.json").string()},
               {"ZEF_SHOT_FRAMES", shot_frames(20, 3000)},
               {"ZEF_EXIT_AFTER", std::to_string(steps)}};
  };
  // The host runs on past the others' end, so that every step they take
  // is served.
  std::string error;
  const auto runs = start_network_game(
      dir, config, machines,
      [&](const fs::path& d, bool host) { return machine_env(d, host ? kSteps + 200 : kSteps); },
      error);
  ASSERT_FALSE(runs.empty()) << error;
  const auto never = [](const Trace&) { return false; };
  for (std::size_t m = 1; m < machines; ++m) {
    EXPECT_EQ(runs[m]->wait(300s, 120s, never), 0) << runs[m]->trace().err;
  }
  EXPECT_EQ(runs[0]->wait(120s, 60s, never), 0) << runs[0]->trace().err;
  const std::vector<std::string> host = runs[0]->trace().fingerprints;
  ASSERT_EQ(host.size(), kSteps + 200);
  for (std::size_t m = 1; m < machines; ++m) {
    const std::vector<std::string> other = runs[m]->trace().fingerprints;
    ASSERT_EQ(other.size(), kSteps) << "machine " << m + 1;
    for (std::size_t k = 0; k < kSteps; ++k) {
      ASSERT_EQ(other[k], host[k]) << "machine " << m + 1 << " differs from the host at step " << k;
    }
  }
  // The players' walk is seen in the dumps of every machine.
  const Trace t = runs[1]->trace();
  ASSERT_FALSE(t.dumps.empty());
  EXPECT_NE(t.dumps.front()["players"][0]["pos"], t.dumps.back()["players"][0]["pos"]);
  fs::create_directories(dir / "pictures");
  if (const auto shot = t.shot_at(kSteps)) {
    fs::copy_file(*shot, dir / "pictures" / "end.png", fs::copy_options::overwrite_existing);
  }
}

TEST_F(Playthrough, TwoMachinesInLockstep) {
  play_networked(dir_, config_, 2);
}

TEST_F(Playthrough, FourMachinesInLockstep) {
  play_networked(dir_, config_, 4);
}

}  // namespace
}  // namespace zef::play::playthrough
