// A5 played with the pad after the harness's "enter": the player walks
// onto each thing in turn (the food, a power-up, a crystal, a garg item, a
// bush, a rune, a legend item and a condition trigger), into a wall and
// onto a hazard, then enters the tower, which takes the rune in with its
// message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ranges>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_script.hpp"
#include "zef/testkit/sample_game_data.hpp"

namespace zef::play::playthrough {
namespace {

using nlohmann::json;
using testkit::campaign::Spot;

constexpr std::int32_t kTowerWorld = 13;
constexpr std::int32_t kRealmWorld = 1;
// A5's number in realm A's level list.
constexpr std::int32_t kLevelA5 = 5;
// The tower's hub message of rune n's arrival.
constexpr std::int32_t kRuneMessage = 100;

// The level starts a few dozen steps after the "enter"; its stage start
// holds the pads while its camera moves in.
constexpr std::uint64_t kEnterAt = 130;
constexpr std::uint64_t kPlayFrom = kEnterAt + 300;
// Each visit: a teleport this far short of the thing, a walk onto it, and
// a stay.
constexpr float kApproach = 2.5F;
constexpr std::uint64_t kWalkSteps = 15;
constexpr std::uint64_t kVisit = 24;
// Then a walk north into the floor's north wall, from this far off it.
constexpr float kWallApproach = 4.0F;
constexpr std::uint64_t kWallFrom = kPlayFrom + 8 * kVisit;
constexpr std::uint64_t kWallWalk = 40;
constexpr std::uint64_t kHazardFrom = kWallFrom + kWallWalk + 10;
constexpr std::uint64_t kTowerAt = kHazardFrom + kVisit + 30;
// The health the harness leaves the player with before the food.
constexpr double kHurtHealth = 300.0;
constexpr std::uint64_t kCap = 6000;

Script a5_script() {
  namespace c = testkit::campaign;
  Script s;
  s.actions.push_back({{"at", kEnterAt}, {"enter", {kRealmWorld, kLevelA5}}});
  // The food heals only a hurt player.
  s.actions.push_back({{"at", kPlayFrom - 5}, {"health", kHurtHealth}});
  std::uint64_t at = kPlayFrom;
  const auto visit = [&](const Spot& thing) {
    s.actions.push_back(teleport(at, {thing.x, thing.y, thing.z - kApproach}));
    s.input.push_back({at + 1, at + kWalkSteps, {kUp}});
    at += kVisit;
  };
  for (const Spot& thing : {c::kA5Food, c::kA5PowerUp, c::kA5Crystal, c::kA5Garg, c::kA5Plant,
                            c::kA5Rune, c::kA5Legend, c::kA5Trigger}) {
    visit(thing);
  }
  s.actions.push_back(teleport(kWallFrom, {0.0F, 0.0F, c::kA5NorthWall - kWallApproach}));
  s.input.push_back({kWallFrom + 1, kWallFrom + kWallWalk, {kUp}});
  // The hazard last: its blows knock the player down.
  at = kHazardFrom;
  visit(c::kA5Hazard);
  s.actions.push_back({{"at", kTowerAt}, {"enter", {kTowerWorld, 0}}});
  for (const json& d : dump_actions(kDumpEvery, kCap)) s.actions.push_back(d);
  return s;
}

// The first A5 dump at which `name` is gone from the level.
std::optional<std::uint64_t> taken(const Seen& s, const char* name) {
  return fewer(s.in(kRealmWorld, kLevelA5), name);
}

// The tower's dumps after A5's.
std::vector<const json*> tower_after_a5(const Seen& s) {
  const auto a5 = s.in(kRealmWorld, kLevelA5);
  std::vector<const json*> out;
  if (a5.empty()) return out;
  for (const json& d : s.trace.dumps) {
    if (d.value("world", -1) == kTowerWorld && step_of(d) > step_of(*a5.back())) out.push_back(&d);
  }
  return out;
}

std::vector<Milestone> a5_milestones() {
  std::vector<Milestone> m;
  m.push_back({"A5 entered from the tower", kEnterAt + 100, [](const Seen& s) {
                 return first_dump(s.in(kRealmWorld, kLevelA5),
                                   [](const json& d) { return d["players"][0]["state"] == 1; });
               }});
  // The food, taken, heals the hurt player.
  m.push_back({"the food heals the hurt player", kPlayFrom + kVisit, [](const Seen& s) {
                 const auto a5 = s.in(kRealmWorld, kLevelA5);
                 double lowest = 1e9;
                 for (const json* d : a5) {
                   const double h = (*d)["health"].get<double>();
                   if (count_items(*d, "MEAT") > 0) {
                     lowest = std::min(lowest, h);
                   } else if (lowest < 1e9 && h > lowest) {
                     return std::optional(step_of(*d));
                   }
                 }
                 return std::optional<std::uint64_t>();
               }});
  m.push_back({"the power-up, the crystal and the garg item taken", kPlayFrom + 4 * kVisit,
               [](const Seen& s) {
                 std::optional<std::uint64_t> last;
                 for (const char* name : {"SPEED", "CRYSTAL_G", "GARG_ITEM"}) {
                   const auto gone = taken(s, name);
                   if (!gone) return gone;
                   last = std::max(last.value_or(0), *gone);
                 }
                 return last;
               }});
  m.push_back({"the bush sent spinning off", kPlayFrom + 5 * kVisit, [](const Seen& s) {
                 const auto a5 = s.in(kRealmWorld, kLevelA5);
                 const json* bush = a5.empty() ? nullptr : item_named(*a5.front(), "BUSH");
                 if (bush == nullptr) return std::optional<std::uint64_t>();
                 const json start = (*bush)["pos"];
                 return first_dump(a5, [&](const json& d) {
                   const json* b = item_named(d, "BUSH");
                   return b == nullptr || (*b)["pos"] != start;
                 });
               }});
  m.push_back({"the rune taken gives the players its bit", kPlayFrom + 6 * kVisit,
               [](const Seen& s) {
                 const auto gone = taken(s, "RUNE");
                 if (!gone) return gone;
                 return first_dump(s.in(kRealmWorld, kLevelA5), [](const json& d) {
                   return (d["runes"].get<std::int64_t>() >> testkit::campaign::kA5RuneBit & 1) != 0;
                 });
               }});
  m.push_back({"the legend item taken", kPlayFrom + 7 * kVisit,
               [](const Seen& s) { return taken(s, "LEGEND"); }});
  // The condition trigger, touched without the crystals of its slot, says
  // the players need them.
  m.push_back({"the condition trigger asks for the crystals", kPlayFrom + 8 * kVisit,
               [](const Seen& s) {
                 return first_dump(s.in(kRealmWorld, kLevelA5), [](const json& d) {
                   const json& t = d["tower"]["need_crystal_time"];
                   const json& at = t[static_cast<std::size_t>(testkit::campaign::kA5TriggerCrystals)];
                   return at.is_number() && at.get<double>() > 0.0;
                 });
               }});
  // The wall stops the player walking into it: it comes up to the wall
  // and no farther.
  m.push_back({"the north wall stops the player", kWallFrom + kWallWalk, [](const Seen& s) {
                 const auto a5 = s.in(kRealmWorld, kLevelA5);
                 const auto z = [](const json& d) {
                   return d["players"][0]["pos"][2].get<double>();
                 };
                 constexpr double kWall = testkit::campaign::kA5NorthWall;
                 if (std::ranges::any_of(a5, [&](const json* d) { return z(*d) >= kWall; })) {
                   return std::optional<std::uint64_t>();
                 }
                 const auto near = first_dump(a5, [&](const json& d) { return z(d) > kWall - 2.0; });
                 if (!near) return near;
                 // Still there, held against it, a while later.
                 return first_dump(a5, [&](const json& d) {
                   return step_of(d) >= *near + 15 && z(d) > kWall - 2.0;
                 });
               }});
  // The hazard hurts the player who walks onto it.
  m.push_back({"the hazard hurts the player", kHazardFrom + kVisit, [](const Seen& s) {
                 const auto a5 = s.in(kRealmWorld, kLevelA5);
                 // The health it had when the walk onto it began.
                 const auto before = first_dump(a5, [](const json& d) { return step_of(d) >= kHazardFrom; });
                 if (!before) return before;
                 double health = 0.0;
                 for (const json* d : a5) {
                   if (step_of(*d) == *before) health = (*d)["health"].get<double>();
                 }
                 return first_dump(a5, [&](const json& d) {
                   return step_of(d) > *before && d["health"].get<double>() < health;
                 });
               }});
  // Back in the tower, the rune's arrival runs the hub's message of it.
  m.push_back({"the tower takes the rune in with its message", kTowerAt + 300, [](const Seen& s) {
                 return first_dump(tower_after_a5(s), [](const json& d) {
                   const json& t = d["tower"];
                   return t["message_kind"] ==
                              kRuneMessage + static_cast<std::int32_t>(testkit::campaign::kA5RuneBit) &&
                          t["message_timer"].is_number() && t["message_timer"].get<double>() > 0.0;
                 });
               }});
  m.push_back({"the rune's message ends and the hub moves on", kTowerAt + 900, [](const Seen& s) {
                 const auto tower = tower_after_a5(s);
                 const auto shown = first_dump(tower, [](const json& d) {
                   return d["tower"]["message_kind"] == kRuneMessage;
                 });
                 if (!shown) return shown;
                 return first_dump(tower, [&](const json& d) {
                   return step_of(d) > *shown && d["tower"]["message_timer"].get<double>() <= 0.0;
                 });
               }});
  return m;
}

TEST_F(Playthrough, LevelA5ItemsAndTheRuneBroughtToTheTower) {
  play_script(dir_, config_, {}, a5_script(), a5_milestones(), kCap);
}

}  // namespace
}  // namespace zef::play::playthrough
