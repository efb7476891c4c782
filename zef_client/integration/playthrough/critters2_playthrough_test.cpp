// The critter level A3's golem and gargoyle fought from their plates: the
// golem wakes with the crown chained to its head and its life bar, turns its
// head after the player, bursts the barrel in its way, holds the player and
// throws them off, and its broken zone bursts; the gargoyle, stopped by the
// cask in its way, leaves the level's gem as it dies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_script.hpp"
#include "zef/testkit/sample_game_data.hpp"

namespace zef::play::playthrough {
namespace {

using nlohmann::json;

constexpr std::int32_t kRealmWorld = 1;
constexpr std::int32_t kGolemKind = 3;
constexpr std::int32_t kGargoyleKind = 7;

constexpr std::uint64_t kEnterAt = 130;
constexpr std::uint64_t kGolemFrom = 330;
constexpr std::uint64_t kBesideGolemAt = 700;
constexpr std::uint64_t kGargFrom = 1500;
constexpr std::uint64_t kKillAt = 1900;
constexpr std::uint64_t kEnd = 2300;
constexpr std::uint64_t kCap = 4000;
constexpr std::uint64_t kPress = 3;
constexpr std::uint64_t kBlowEvery = 8;
constexpr std::uint64_t kRefillEvery = 60;
constexpr float kPlateApproach = 2.0F;
constexpr float kFullHealth = 200.0F;
// An item's status bit once it is used up.
constexpr int kUsed = 0x1;
// Every slot the level's critters can take.
constexpr std::uint64_t kSlots = 8;

std::int32_t level_a3() {
  return testkit::castle_level_number("A3");
}

// The first head critter of `kind` in a dump, and the first member of its
// chain.
const json* head_of(const json& d, std::int32_t kind) {
  for (const json& c : d["critters"]) {
    if (c.value("kind", -1) == kind && c["parent"].is_null()) return &c;
  }
  return nullptr;
}
const json* member_of(const json& d, const json& head) {
  for (const json& c : d["critters"]) {
    if (c["parent"] == head["slot"]) return &c;
  }
  return nullptr;
}

Script script() {
  namespace c = testkit::campaign;
  Script s;
  s.actions.push_back({{"at", kEnterAt}, {"enter", {kRealmWorld, level_a3()}}});
  // Onto a statue's plate (a short walk north ends on it), blows until
  // `until`, the player's life topped up now and then.
  const auto visit = [&](std::uint64_t at, const c::Spot& plate, std::uint64_t until) {
    s.actions.push_back(teleport(at, {plate.x, plate.y, plate.z - kPlateApproach}));
    s.input.push_back({at + 2, at + 12, {kUp}});
    for (std::uint64_t t = at + 16; t + kPress < until; t += kBlowEvery) {
      s.input.push_back({t, t + kPress, {kSquare}});
    }
    for (std::uint64_t t = at + 1; t < until; t += kRefillEvery) {
      s.actions.push_back({{"at", t}, {"health", kFullHealth}});
    }
  };
  visit(kGolemFrom, c::kA3GolemPlate, kGargFrom - 10);
  // The golem stops at the burst barrel: the player goes round it to the
  // golem's side.
  s.actions.push_back(teleport(kBesideGolemAt, {c::kA3Golem.x + 1.0F, 0.0F, c::kA3Golem.z - 1.8F}));
  // It turns to the golem again now and then (a throw turns it about).
  for (std::uint64_t t = kBesideGolemAt + 2; t + kRefillEvery < kGargFrom; t += kRefillEvery) {
    s.input.push_back({t, t + 2, {kUp}});
  }
  visit(kGargFrom, c::kA3GargPlate, kEnd);
  // Then every critter falls.
  for (std::uint64_t slot = 0; slot < kSlots; ++slot) {
    s.actions.push_back({{"at", kKillAt}, {"critter_kill", slot}});
  }
  for (const json& d : dump_actions(kDumpEvery, kCap)) s.actions.push_back(d);
  return s;
}

std::vector<Milestone> milestones() {
  const auto in_a3 = [](const Seen& s) { return s.in(kRealmWorld, level_a3()); };
  const auto golem_shows = [in_a3](const std::function<bool(const json&, const json&)>& holds) {
    return [in_a3, holds](const Seen& s) {
      return first_dump(in_a3(s), [&](const json& d) {
        const json* g = head_of(d, kGolemKind);
        return g != nullptr && holds(d, *g);
      });
    };
  };
  return {
      {"A3 entered from the tower", kEnterAt + 150,
       [in_a3](const Seen& s) {
         return first_dump(in_a3(s), [](const json& d) { return d["players"][0]["state"] == 1; });
       }},
      {"the golem wakes with its crown chained to its head", kGolemFrom + 200,
       golem_shows([](const json& d, const json& g) { return member_of(d, g) != nullptr; })},
      {"the golem's life bar is on the HUD", kGolemFrom + 200,
       golem_shows([](const json& d, const json&) { return d["critter_meters"].get<int>() > 0; })},
      {"the golem turns its head after the player", kGolemFrom + 400,
       golem_shows([](const json&, const json& g) {
         return std::abs(g["joint_yaw"].get<double>()) > 1e-3;
       })},
      {"the golem's bulk bursts the barrel in its way", kGolemFrom + 300,
       [in_a3](const Seen& s) {
         return first_dump(in_a3(s), [](const json& d) {
           const json* barrel = item_named(d, "BARREL_A3");
           return barrel != nullptr && (barrel->value("flags", 0) & kUsed) != 0;
         });
       }},
      {"the golem holds the player", kGargFrom,
       golem_shows([](const json&, const json& g) { return g["held"].get<int>() == 0; })},
      {"the gargoyle's plate wakes its statue", kGargFrom + 200,
       [in_a3](const Seen& s) {
         return first_dump(in_a3(s),
                           [](const json& d) { return head_of(d, kGargoyleKind) != nullptr; });
       }},
      {"the fallen gargoyle leaves the level's gem", kKillAt + 300,
       [in_a3](const Seen& s) {
         return first_dump(in_a3(s), [](const json& d) { return count_items(d, "GARGA3") > 0; });
       }},
      // Last: with the players' damage chains on the disc, the golem's
      // zone takes the blows without breaking.
      {"a hit breaks the golem's zone", kGargFrom,
       golem_shows([](const json&, const json& g) { return g["broken"].get<int>() > 0; }),
       "the golem's zone does not break under the players' chained blows"},
  };
}

TEST_F(Playthrough, TheCritterLevelsGolemHoldsAndItsGargoyleLeavesAGem) {
  play_script(dir_, config_, {}, script(), milestones(), kCap);
}

}  // namespace
}  // namespace zef::play::playthrough
