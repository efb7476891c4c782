// A4 heard: a player who stands and strikes while grunts of the stand-off
// logics come on, a bomber charges and ghosts drain him; his falling health
// raises the help and the spoken warnings, read from the game's dumps (the
// speech queue and the help box), until the last ghost drains his life.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_script.hpp"
#include "zef/testkit/sample_enemy_level.hpp"
#include "zef/testkit/sample_sound_level.hpp"

namespace zef::play::playthrough {
namespace {

using nlohmann::json;

constexpr std::int32_t kRealmWorld = 1;
constexpr std::uint64_t kEnterAt = 130;
constexpr std::uint64_t kCap = 2600;
constexpr std::int32_t kGrunt = 1;
// The stand-off logics: backing off between throws, attacking within
// reach, keeping a middle distance, running from a charging bomber.
constexpr std::int32_t kBackOff = 16;
constexpr std::int32_t kInReach = 28;
constexpr std::int32_t kMiddle = 29;
constexpr std::int32_t kAwayFromBomber = 24;
constexpr std::int32_t kBomberLogic = 18;
constexpr std::int32_t kChaser = 1;
constexpr std::int32_t kGhostFlight = 3;
// The ambusher that waits unseen, the grunt that runs from the player: both
// beyond the player's sight.
constexpr std::int32_t kAmbusher = 19;
constexpr std::int32_t kFlee = 3;
constexpr double kFarAway = 46.0;
constexpr std::int32_t kFirstWander = 5;
constexpr std::int32_t kSecondWander = 6;
// Health just above the low-health warnings' marks, 150 and 50.
constexpr double kAboveFirstMark = 151.0;
constexpr double kAboveSecondMark = 51.0;
// Last, once the second ghost is spent and before the grunts have beaten
// him, a ghost drains what health is left.
constexpr std::uint64_t kLastGhostAt = 1450;
constexpr double kLastHealth = 8.0;
constexpr std::int32_t kDying = 8;

int a4_number() {
  return testkit::castle_level_number("A4");
}

std::vector<const json*> a4(const Seen& s) {
  return s.in(kRealmWorld, a4_number());
}

std::optional<std::uint64_t> enemy_seen(const Seen& s,
                                        const std::function<bool(const json&)>& holds) {
  return first_dump(a4(s), [&](const json& d) {
    for (const json& e : d["enemies"]) {
      if (holds(e)) return true;
    }
    return false;
  });
}

// A grunt of its own logic `own` that ran `ran` with its mode word `mode`.
Check grunt_ran(std::int32_t own, std::int32_t ran, std::optional<std::int32_t> mode = {}) {
  return [=](const Seen& s) {
    return enemy_seen(s, [&](const json& e) {
      return e["type"] == kGrunt && e["own_logic"] == own && e["logic"] == ran &&
             (!mode || e["logic_a"] == *mode);
    });
  };
}

json spawn(std::uint64_t at, std::int32_t type, std::int32_t logic, double dx, double dz) {
  return {{"at", at}, {"spawn", {type, 1, logic, dx, dz}}};
}

json health(std::uint64_t at, double value) {
  return {{"at", at}, {"health", value}};
}

// The player stays at A4's start and strikes every few steps. Three grunts
// of the stand-off logics come first, with two more far beyond his sight;
// then a bomber with grunts beside it; then ghosts right in front of him,
// each after his health is set just above a warning's mark, the last when
// little is left.
Script sound_script() {
  Script s;
  s.actions.push_back({{"at", kEnterAt}, {"enter", {kRealmWorld, a4_number()}}});
  s.actions.push_back(spawn(380, kGrunt, kMiddle, 0.0, 9.0));
  s.actions.push_back(spawn(382, kGrunt, kBackOff, 5.0, 10.0));
  s.actions.push_back(spawn(384, kGrunt, kInReach, -5.0, 10.0));
  s.actions.push_back(spawn(386, kGrunt, kAmbusher, -20.0, kFarAway));
  s.actions.push_back(spawn(388, kGrunt, kFlee, 20.0, kFarAway));
  s.actions.push_back(spawn(700, testkit::kBomberType, kBomberLogic, 0.0, 14.0));
  s.actions.push_back(spawn(702, kGrunt, kChaser, 3.0, 14.0));
  s.actions.push_back(spawn(704, kGrunt, kBackOff, -3.0, 14.0));
  s.actions.push_back(health(1000, kAboveFirstMark));
  s.actions.push_back(spawn(1000, testkit::kGhostType, kGhostFlight, 0.0, 1.5));
  s.actions.push_back(health(1300, kAboveSecondMark));
  s.actions.push_back(spawn(1300, testkit::kGhostType, kGhostFlight, 0.0, 1.5));
  s.actions.push_back(health(kLastGhostAt, kLastHealth));
  s.actions.push_back(spawn(kLastGhostAt, testkit::kGhostType, kGhostFlight, 0.0, 1.5));
  for (std::uint64_t t = 400; t + 3 < kCap; t += 8) s.input.push_back({t, t + 3, {kSquare}});
  for (const json& d : dump_actions(kDumpEvery, kCap)) s.actions.push_back(d);
  return s;
}

TEST_F(Playthrough, TheVoicesAndHelpOfA4FollowTheFight) {
  const std::vector<Milestone> milestones{
      {"A4 entered from the tower with the disc's audio table", kEnterAt + 100,
       [](const Seen& s) {
         return first_dump(a4(s), [](const json& d) {
           return d["players"][0]["state"] == 1 && d["sound"]["audio"] == true;
         });
       }},
      {"the middle-distance grunt keeps its distance", kCap, grunt_ran(kMiddle, kMiddle)},
      {"the backing-off grunt backs off", kCap, grunt_ran(kBackOff, kBackOff, 1)},
      {"the grunt that attacks within reach comes on", kCap, grunt_ran(kInReach, kInReach)},
      {"the far ambusher waits without a target", kCap,
       [](const Seen& s) -> std::optional<std::uint64_t> {
         const auto spawned = grunt_ran(kAmbusher, kAmbusher, 0)(s);
         if (!spawned) return std::nullopt;
         // Still waiting a while after it came.
         return first_dump(a4(s), [&](const json& d) {
           if (step_of(d) < *spawned + 50) return false;
           for (const json& e : d["enemies"]) {
             if (e["own_logic"] == kAmbusher && e["logic_a"] == 0) return true;
           }
           return false;
         });
       }},
      {"the far grunt that flees wanders while it sees nobody", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["type"] == kGrunt && e["own_logic"] == kFlee &&
                  (e["logic"] == kFirstWander || e["logic"] == kSecondWander);
         });
       }},
      {"the low-health help shows for the player", kCap,
       [](const Seen& s) {
         return first_dump(a4(s), [](const json& d) {
           return d["help"]["active"] == 1 && d["help"]["id"] == testkit::kLowHealthHelp;
         });
       }},
      {"the warning waits in the speech queue", kCap,
       [](const Seen& s) {
         return first_dump(a4(s), [](const json& d) { return d["sound"]["queued"] > 0; });
       }},
      {"a spoken line was heard", kCap,
       [](const Seen& s) {
         return first_dump(a4(s), [](const json& d) { return d["sound"]["heard"] > 0; });
       }},
      {"the health falls under the second warning's mark", kCap,
       [](const Seen& s) {
         return first_dump(a4(s), [](const json& d) {
           return d["health"].get<float>() < 50.5F && d["health"].get<float>() > 0.0F;
         });
       }},
      {"a grunt runs from the charging bomber", kCap,
       [](const Seen& s) {
         return enemy_seen(
             s, [](const json& e) { return e["type"] == kGrunt && e["logic"] == kAwayFromBomber; });
       }},
      {"the ghost is spent", kCap,
       [](const Seen& s) {
         return enemy_seen(s, [](const json& e) {
           return e["type"] == testkit::kGhostType && e["state"] == kDying;
         });
       }},
      {"the last ghost drains the player's life", kCap,
       [](const Seen& s) {
         return first_dump(a4(s), [](const json& d) {
           return step_of(d) > kLastGhostAt && d["players"][0]["health"].get<float>() <= 0.0F;
         });
       }},
  };
  play_script(dir_, config_, {}, sound_script(), milestones, kCap);
}

}  // namespace
}  // namespace zef::play::playthrough
