// A7 played: a player's hard times. The player takes a key and eats a
// rotten meat, which poisons; then the level's grunts and brutes beat the
// player down to low health, the brutes' strong blows knock the player back
// and the player gets up again, and last a blow kills the player, who dies
// and leaves the level for the tower without the key. The first turbo move's blast kills
// the first enemies, so a fresh band of grunts comes for the last blow.
#include <gtest/gtest.h>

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
constexpr std::int32_t kTowerWorld = 13;
constexpr std::uint64_t kEnterAt = 130;
constexpr std::uint64_t kKeyAt = 380;
constexpr std::uint64_t kMeatAt = 420;
// The fight: the enemies come at kFightAt; the health is set just above a
// low-health line at each of these steps, so that the next blows cross it.
constexpr std::uint64_t kFightAt = 480;
constexpr std::uint64_t kLowAt = 900;
constexpr std::uint64_t kLastBlowAt = 1300;
constexpr std::uint64_t kCap = 3000;
constexpr std::uint64_t kStickFrom = 440;
constexpr std::uint64_t kStickSteps = 10;
constexpr std::uint64_t kDiveAt = 700;
constexpr std::uint64_t kTurboFrom = 1000;
constexpr std::uint64_t kTurboTo = 1200;
constexpr std::uint64_t kTurboEvery = 10;
// The grunts of the last blow come once the turbo moves are over.
constexpr std::uint64_t kLastBandAt = kTurboTo + 10;
// Pad buttons beyond the scripts' own: the left stick pushed up, L2 (the
// dive) and R1 (the turbo move).
constexpr std::uint64_t kLeftStickUp = 6;
constexpr std::uint64_t kL2 = 9;
constexpr std::uint64_t kR1 = 18;
constexpr float kAboveFirstLine = 151.2F;
constexpr float kAboveSecondLine = 51.2F;
constexpr float kLastHealth = 1.6F;
// The burst chaser's move logic; a brute of variant 2 or more winds up
// its strong blow.
constexpr std::int32_t kBurstLogic = 30;
constexpr std::int32_t kHeavyVariant = 2;
// Play states and motions.
constexpr std::int32_t kInPlay = 1;
constexpr std::int32_t kDying = 8;
constexpr std::int32_t kDeathMotion = 126;
constexpr std::int32_t kFirstKnockBack = 130;
constexpr std::int32_t kLastKnockBack = 135;
constexpr std::int32_t kFirstKnockDown = 119;
constexpr std::int32_t kLyingDown = 120;
constexpr std::int32_t kGettingUp = 121;
constexpr std::int32_t kTurboMove = 86;
constexpr std::int32_t kStrongTurboMove = 87;

int a7_number() {
  return testkit::castle_level_number("A7");
}
std::vector<const json*> a7(const Seen& s) {
  return s.in(kRealmWorld, a7_number());
}

const json& player(const json& d) {
  return d["players"][0];
}
float health(const json& d) {
  return player(d)["health"].get<float>();
}
std::int32_t motion(const json& d) {
  return player(d)["action"].get<std::int32_t>();
}

Script a7_script() {
  Script s;
  s.actions.push_back({{"at", kEnterAt}, {"enter", {kRealmWorld, a7_number()}}});
  s.actions.push_back(teleport(kKeyAt, c::kA7Key));
  s.actions.push_back(teleport(kMeatAt, c::kA7RottenMeat));
  s.actions.push_back({{"at", kFightAt}, {"health", kAboveFirstLine}});
  const auto grunts = [&s](std::uint64_t at) {
    for (int k = 0; k < 3; ++k) {
      s.actions.push_back({{"at", at + k}, {"spawn", {1, 1, kBurstLogic, 2.0 * k - 2.0, 3.0}}});
    }
  };
  grunts(kFightAt + 1);
  for (int k = 0; k < 2; ++k) {
    s.actions.push_back(
        {{"at", kFightAt + 4 + k},
         {"spawn", {testkit::kBruteType, kHeavyVariant, kBurstLogic, 3.0 * k - 1.5, -3.0}}});
  }
  // A push of the left stick walks on from the meat.
  s.input.push_back({kStickFrom, kStickFrom + kStickSteps, {kLeftStickUp}});
  // A dive to the ground in the fight; later, once the turbo has filled,
  // presses of R1 for turbo moves.
  s.input.push_back({kDiveAt, kDiveAt + 1, {kL2}});
  for (std::uint64_t t = kTurboFrom; t < kTurboTo; t += kTurboEvery) {
    s.input.push_back({t, t + 1, {kR1}});
  }
  s.actions.push_back({{"at", kLowAt}, {"health", kAboveSecondLine}});
  grunts(kLastBandAt);
  s.actions.push_back({{"at", kLastBlowAt}, {"health", kLastHealth}});
  for (const json& d : dump_actions(kDumpEvery, kCap)) s.actions.push_back(d);
  // Every step after the last blow: the dying lasts only the few steps
  // before the level's end.
  for (const json& d : dump_actions(1, kCap)) {
    const std::uint64_t at = d["at"];
    if (at > kLastBlowAt && at % kDumpEvery != 0) s.actions.push_back(d);
  }
  return s;
}

// The first A7 dump after `from` that holds.
std::optional<std::uint64_t> after(const Seen& s, std::uint64_t from,
                                   const std::function<bool(const json&)>& holds) {
  return first_dump(a7(s), [&](const json& d) { return step_of(d) > from && holds(d); });
}

TEST_F(Playthrough, APlayerIsPoisonedBeatenDownKnockedBackAndKilled) {
  const std::vector<Milestone> milestones{
      {"A7 entered from the tower", kEnterAt + 100,
       [](const Seen& s) {
         return first_dump(a7(s), [](const json& d) { return player(d)["state"] == kInPlay; });
       }},
      {"the player takes the key", kCap,
       [](const Seen& s) {
         return first_dump(a7(s), [](const json& d) { return d["keys"] == 1; });
       }},
      // The meat takes 20 at once where the level's drain takes one a second.
      {"the rotten meat poisons the player", kCap,
       [](const Seen& s) -> std::optional<std::uint64_t> {
         std::optional<float> before;
         return first_dump(a7(s), [&](const json& d) {
           const float h = health(d);
           const bool fell =
               before && step_of(d) > kMeatAt && step_of(d) < kFightAt && *before - h >= 15.0F;
           before = h;
           return fell;
         });
       }},
      {"a push of the left stick walks the player on", kCap,
       [](const Seen& s) {
         return after(s, kStickFrom, [](const json& d) {
           return player(d)["pos"][2].get<float>() > c::kA7RottenMeat.z + 1.0F;
         });
       }},
      {"the enemies' blows take the player below the first low-health line", kCap,
       [](const Seen& s) {
         return after(s, kFightAt, [](const json& d) { return health(d) < 150.5F; });
       }},
      {"a brute's strong blow knocks the player back", kCap,
       [](const Seen& s) {
         return after(s, kFightAt, [](const json& d) {
           return motion(d) >= kFirstKnockBack && motion(d) <= kLastKnockBack;
         });
       }},
      {"the knocked-back player finds its feet again", kCap,
       [](const Seen& s) -> std::optional<std::uint64_t> {
         const auto back = after(s, kFightAt, [](const json& d) {
           return motion(d) >= kFirstKnockBack && motion(d) <= kLastKnockBack;
         });
         if (!back) return std::nullopt;
         return after(s, *back, [](const json& d) {
           return player(d)["state"] == kInPlay && motion(d) < kFirstKnockDown;
         });
       }},
      {"the player dives to the ground, lies there and gets up", kCap,
       [](const Seen& s) -> std::optional<std::uint64_t> {
         const auto down = after(s, kDiveAt, [](const json& d) {
           return motion(d) == kLyingDown || motion(d) == kGettingUp;
         });
         if (!down) return std::nullopt;
         return after(s, *down, [](const json& d) { return motion(d) < kFirstKnockDown; });
       }},
      {"the filled turbo lets the player make a turbo move", kCap,
       [](const Seen& s) {
         return after(s, kTurboFrom, [](const json& d) {
           return motion(d) == kTurboMove || motion(d) == kStrongTurboMove;
         });
       }},
      {"the blows take the player below the second low-health line", kCap,
       [](const Seen& s) {
         return after(s, kLowAt, [](const json& d) { return health(d) < 50.5F; });
       }},
      {"a last blow kills the player, who dies", kCap,
       [](const Seen& s) {
         return after(s, kLastBlowAt, [](const json& d) {
           return player(d)["state"] == kDying && motion(d) == kDeathMotion;
         });
       }},
      // The level ends in the frame its last player leaves, before the next
      // step's dump: the next dump is the tower's, the key left behind.
      {"the dead player leaves the level for the tower without the key", kCap,
       [](const Seen& s) -> std::optional<std::uint64_t> {
         const auto died = after(s, kLastBlowAt, [](const json& d) {
           return player(d)["state"] == kDying && motion(d) == kDeathMotion;
         });
         if (!died) return std::nullopt;
         for (const json& d : s.trace.dumps) {
           if (step_of(d) <= *died || d.value("world", -1) == kRealmWorld) continue;
           if (d.value("world", -1) == kTowerWorld && player(d)["state"] == kInPlay &&
               d["keys"] == 0) {
             return step_of(d);
           }
           return std::nullopt;
         }
         return std::nullopt;
       }},
  };
  play_script(dir_, config_, {}, a7_script(), milestones, kCap);
}

}  // namespace
}  // namespace zef::play::playthrough
