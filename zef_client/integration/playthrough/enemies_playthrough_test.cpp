// A4 played: the level's enemies, each of its own move logic, met by a
// player who stands, walks and strikes; what each enemy did is read from
// the game's dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_script.hpp"
#include "zef/testkit/sample_enemy_level.hpp"

namespace zef::play::playthrough {
namespace {

using nlohmann::json;
namespace c = testkit::campaign;

constexpr std::int32_t kRealmWorld = 1;
constexpr std::uint64_t kEnterAt = 130;
constexpr std::uint64_t kCap = 2400;
// The visits start after A4's stage start; each is a walk of a few steps
// from this far short of a post, and a stay.
constexpr std::uint64_t kVisitsFrom = 380;
constexpr float kPostApproach = 8.0F;
constexpr std::uint64_t kWalkSteps = 6;
constexpr std::uint64_t kStay = 100;
// The attack button is pressed for kPress steps every kBlowEvery steps
// while the ghost comes.
constexpr std::uint64_t kPress = 3;
constexpr std::uint64_t kBlowEvery = 8;
constexpr std::uint64_t kGhostStay = 300;
// Enemy actions: the attacks and their releases, dying.
constexpr std::int32_t kAttack1 = 12;
constexpr std::int32_t kAttack3Release = 17;
constexpr std::int32_t kDying = 8;
// The stages of the bomber's logic: winding up, charging.
constexpr std::int16_t kCharging = 2;

int a4_number() { return testkit::castle_level_number("A4"); }

std::vector<const json*> a4(const Seen& s) { return s.in(kRealmWorld, a4_number()); }

float distance_xz(const json& pos, const c::Spot& at) {
  return std::hypot(pos[0].get<float>() - at.x, pos[2].get<float>() - at.z);
}

// The first A4 dump with an enemy that `holds`.
std::optional<std::uint64_t> enemy_seen(const Seen& s,
                                        const std::function<bool(const json&)>& holds) {
  return first_dump(a4(s), [&](const json& d) {
    for (const json& e : d["enemies"]) {
      if (holds(e)) return true;
    }
    return false;
  });
}

// An enemy of its own move logic `own` that ran `ran` in the last tick and
// stands more than `off` units from its post.
Check moved_as(std::int32_t own, std::int32_t ran, const c::Spot& post, float off = 2.0F) {
  return [=](const Seen& s) {
    return enemy_seen(s, [&](const json& e) {
      return e["own_logic"] == own && e["logic"] == ran && distance_xz(e["pos"], post) > off;
    });
  };
}

bool attacking(const json& e) {
  const std::int32_t a = e["action"];
  return a >= kAttack1 && a <= kAttack3Release;
}

// After A4's stage start: a teleport short of each post and a walk up to
// it, which releases its enemy, then a stay while the enemies come on; the
// lookout walker's post first, so that the player is soon far from its
// ring. Last a ghost, which the harness spawns beside the player (a ghost's
// post opens only as a statue), and blows at it as it comes.
Script a4_script() {
  Script s;
  s.actions.push_back({{"at", kEnterAt}, {"enter", {kRealmWorld, a4_number()}}});
  std::uint64_t at = kVisitsFrom;
  for (const c::Spot& post : {c::kA4Walker, c::kA4Wanderer, c::kA4Reaimer, c::kA4ZigZag,
                              c::kA4Stander, c::kA4Burster, c::kA4Ambusher, c::kA4Bomber,
                              c::kA4Creeper}) {
    s.actions.push_back(teleport(at, {post.x, post.y, post.z - kPostApproach}));
    s.input.push_back({at + 1, at + kWalkSteps, {kUp}});
    at += kStay;
  }
  s.actions.push_back({{"at", at}, {"spawn", {testkit::kGhostType, 1, 0, 0.0, 5.0}}});
  for (std::uint64_t t = at; t + kPress < at + kGhostStay; t += kBlowEvery) {
    s.input.push_back({t, t + kPress, {kSquare}});
  }
  for (const json& d : dump_actions(kDumpEvery, kCap)) s.actions.push_back(d);
  return s;
}

TEST_F(Playthrough, TheEnemiesOfA4MoveAndFightEachInTheirOwnWay) {
  const std::vector<Milestone> milestones{
      {"A4 entered from the tower", kEnterAt + 100,
       [](const Seen& s) {
         return first_dump(a4(s), [](const json& d) { return d["players"][0]["state"] == 1; });
       }},
      {"the lookout walker follows its ring past its second lookout", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["own_logic"] == 15 && e["logic"] == 15 && e["logic_a"] == 4;
         });
       }},
      {"the wanderer wanders", kCap, moved_as(5, 5, c::kA4Wanderer)},
      {"the re-aiming chaser of the grunt's own logic comes on", kCap,
       moved_as(testkit::kGruntTableLogic, testkit::kGruntTableLogic, c::kA4Reaimer)},
      {"the stander, once it has a target, chases", kCap, moved_as(27, 0, c::kA4Stander)},
      {"the zig-zag walker turns on its way", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["own_logic"] == 14 && e["logic"] == 14 && e["stage"] >= 2 &&
                  distance_xz(e["pos"], c::kA4ZigZag) > 1.0F;
         });
       }},
      {"the burst chaser attacks in a burst", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["own_logic"] == 30 && e["logic"] == 30 && attacking(e);
         });
       }},
      {"the ambusher wakes and walks", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["own_logic"] == 19 && e["logic"] == 19 && e["logic_a"] == 1 &&
                  distance_xz(e["pos"], c::kA4Ambusher) > 2.0F;
         });
       }},
      {"the bomber charges", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["type"] == testkit::kBomberType && e["stage"] == kCharging &&
                  distance_xz(e["pos"], c::kA4Bomber) > 2.0F;
         });
       }},
      {"the bomber blows itself up", kCap,
       [](const Seen& s) -> std::optional<std::uint64_t> {
         const auto charged = enemy_seen(s, [](const json& e) {
           return e["type"] == testkit::kBomberType && e["stage"] == kCharging;
         });
         if (!charged) return std::nullopt;
         return first_dump(a4(s), [&](const json& d) {
           if (step_of(d) <= *charged) return false;
           return std::ranges::none_of(d["enemies"], [](const json& e) {
             return e["type"] == testkit::kBomberType && e["state"] != kDying;
           });
         });
       }},
      {"the creeper strikes as it creeps", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["type"] == testkit::kCreeperType && e["logic"] == 31 && attacking(e);
         });
       }},
      {"an enemy's blow hurts the player", kCap,
       [](const Seen& s) -> std::optional<std::uint64_t> {
         const auto dumps = a4(s);
         if (dumps.empty()) return std::nullopt;
         const float start = (*dumps.front())["health"];
         return first_dump(dumps, [&](const json& d) {
           return d["health"].get<float>() < start &&
                  std::ranges::any_of(d["enemies"], attacking);
         });
       }},
      {"the ghost leaves its flight to chase the player it sees", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["type"] == testkit::kGhostType && e["own_logic"] == 3 && e["logic"] == 0 &&
                  e["aware"] == 1;
         });
       }},
      // Each touch drains the player's health and the ghost's own; the ghost
      // fades once it is spent.
      {"the ghost drains the player until it is spent", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["type"] == testkit::kGhostType && e["state"] == kDying;
         });
       }},
  };
  play_script(dir_, config_, {}, a4_script(), milestones, kCap);
}

}  // namespace
}  // namespace zef::play::playthrough
