// The critter level A3 played from the tower: the scout that its post
// releases walks up to the player, throws bolts and strikes; the player's
// blows break its hit zone; each statue wakes into its critter when the
// player steps onto the plate before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_script.hpp"
#include "zef/testkit/sample_game_data.hpp"

namespace zef::play::playthrough {
namespace {

using nlohmann::json;
using testkit::campaign::Spot;

constexpr std::int32_t kRealmWorld = 1;
constexpr std::int32_t kLevelA3 = 6;
constexpr std::int32_t kScoutKind = 8;
constexpr std::int32_t kGolemKind = 3;
constexpr std::int32_t kGargoyleKind = 7;
// The dynamic effect headers, which a critter's SFXX effects take.
constexpr std::uint32_t kFirstDynamicHeader = 97;
constexpr std::uint32_t kLastDynamicHeader = 217;

constexpr std::uint64_t kEnterAt = 130;
constexpr std::uint64_t kScoutFrom = 330;
constexpr std::uint64_t kGolemFrom = 760;
constexpr std::uint64_t kGargFrom = 1000;
constexpr std::uint64_t kEnd = 1250;
constexpr std::uint64_t kCap = 4000;
// A press of the attack button, one blow, every so many steps.
constexpr std::uint64_t kPress = 3;
constexpr std::uint64_t kBlowEvery = 8;
// Where the player stands, this far south of the thing it walks to.
constexpr float kApproach = 9.0F;
constexpr float kPlateApproach = 2.0F;
constexpr float kFullHealth = 200.0F;

// The first critter of `kind` in a dump.
const json* critter_of(const json& d, std::int32_t kind) {
  for (const json& c : d["critters"]) {
    if (c.value("kind", -1) == kind) return &c;
  }
  return nullptr;
}

double flat_distance(const json& a, const json& b) {
  return std::hypot(a[0].get<double>() - b[0].get<double>(),
                    a[2].get<double>() - b[2].get<double>());
}

Script a3_script() {
  namespace c = testkit::campaign;
  Script s;
  s.actions.push_back({{"at", kEnterAt}, {"enter", {kRealmWorld, kLevelA3}}});
  // South of a thing, a short walk north towards it (the player then faces
  // it), and blows until `until`.
  const auto visit = [&](std::uint64_t at, const Spot& spot, float approach, std::uint64_t walk,
                         std::uint64_t until) {
    s.actions.push_back(teleport(at, {spot.x, spot.y, spot.z - approach}));
    s.actions.push_back({{"at", at + 1}, {"health", kFullHealth}});
    s.input.push_back({at + 2, at + 2 + walk, {kUp}});
    for (std::uint64_t t = at + walk + 4; t + kPress < until; t += kBlowEvery) {
      s.input.push_back({t, t + kPress, {kSquare}});
    }
  };
  // The scout comes to the player; the player turns about to meet it if it
  // came round the side.
  visit(kScoutFrom, c::kA3Scout, kApproach, 4, kGolemFrom - 10);
  s.input.push_back({kScoutFrom + 200, kScoutFrom + 203, {kLeft}});
  s.input.push_back({kScoutFrom + 260, kScoutFrom + 263, {kRight}});
  s.input.push_back({kScoutFrom + 320, kScoutFrom + 323, {kDown}});
  s.input.push_back({kScoutFrom + 360, kScoutFrom + 364, {kUp}});
  s.actions.push_back({{"at", kScoutFrom + 200}, {"health", kFullHealth}});
  // Onto each statue's plate (the walk ends on it).
  visit(kGolemFrom, c::kA3GolemPlate, kPlateApproach, 10, kGargFrom - 10);
  visit(kGargFrom, c::kA3GargPlate, kPlateApproach, 10, kEnd);
  for (const json& d : dump_actions(kDumpEvery, kCap)) s.actions.push_back(d);
  return s;
}

std::vector<Milestone> a3_milestones() {
  const auto in_a3 = [](const Seen& s) { return s.in(kRealmWorld, kLevelA3); };
  const auto appears = [in_a3](std::int32_t kind) {
    return [in_a3, kind](const Seen& s) {
      return first_dump(in_a3(s), [kind](const json& d) { return critter_of(d, kind) != nullptr; });
    };
  };
  return {
      {"A3 entered from the tower", kEnterAt + 150,
       [in_a3](const Seen& s) {
         return first_dump(in_a3(s), [](const json& d) { return d["players"][0]["state"] == 1; });
       }},
      {"the scout's post releases it", kScoutFrom + 60, appears(kScoutKind)},
      {"the scout walks towards the player", kScoutFrom + 200,
       [in_a3](const Seen& s) -> std::optional<std::uint64_t> {
         const std::vector<const json*> dumps = in_a3(s);
         const json* first = nullptr;
         for (const json* d : dumps) {
           const json* scout = critter_of(*d, kScoutKind);
           if (scout == nullptr) continue;
           if (first == nullptr) first = scout;
           if (flat_distance((*first)["pos"], (*scout)["pos"]) > 2.0) return step_of(*d);
         }
         return std::nullopt;
       }},
      {"a critter's SFXX effect is in play", kScoutFrom + 250,
       [in_a3](const Seen& s) {
         return first_dump(in_a3(s), [](const json& d) {
           for (const json& e : d["effects"]) {
             const auto kind = e.value("kind", 0U);
             if (kind >= kFirstDynamicHeader && kind <= kLastDynamicHeader) return true;
           }
           return false;
         });
       }},
      {"the critter's attacks hurt the player", kScoutFrom + 300,
       [in_a3](const Seen& s) -> std::optional<std::uint64_t> {
         const std::vector<const json*> dumps = in_a3(s);
         // Past the refill of the player's health at the scout's start.
         for (std::size_t k = 1; k < dumps.size(); ++k) {
           const json& d = *dumps[k];
           if (d["critters"].empty() || step_of(*dumps[k - 1]) < kScoutFrom + 2) continue;
           if (d["health"].get<double>() < (*dumps[k - 1])["health"].get<double>()) {
             return step_of(d);
           }
         }
         return std::nullopt;
       }},
      {"the player's blows break the scout's hit zone", kGolemFrom,
       [in_a3](const Seen& s) {
         return first_dump(in_a3(s), [](const json& d) {
           const json* scout = critter_of(d, kScoutKind);
           return scout != nullptr && (*scout)["broken"].get<int>() > 0;
         });
       }},
      {"the golem's plate wakes its statue", kGolemFrom + 200, appears(kGolemKind)},
      {"the gargoyle's plate wakes its statue", kGargFrom + 200, appears(kGargoyleKind)},
  };
}

TEST_F(Playthrough, TheCritterLevelsFightersWalkStrikeAndBreak) {
  play_script(dir_, config_, {}, a3_script(), a3_milestones(), kCap);
}

}  // namespace
}  // namespace zef::play::playthrough
