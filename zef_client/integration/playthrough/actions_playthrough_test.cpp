// What a player does beyond the plain blow, played with the pad in A1: a
// throw at an enemy out of reach, the potion, the turbo move, the power
// magic and the great magic of the two magic power-ups. Each action's
// milestone is read from the dumps: the player's move, what it starts and
// what it does to the enemy or the player.
#include <gtest/gtest.h>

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
constexpr std::int32_t kLevelA1 = 0;

// Pad buttons of the actions: L1 throws while moving, R1 is the turbo move,
// the circle drinks a potion.
constexpr std::uint64_t kL1 = 8;
constexpr std::uint64_t kCircle = 11;
constexpr std::uint64_t kR1 = 18;

// Motion codes of the player's moves.
constexpr std::int64_t kThrowFirst = 71;
constexpr std::int64_t kThrowLast = 78;
constexpr std::int64_t kFarSwing = 92;
constexpr std::int64_t kThrowFollow = 96;
constexpr std::int64_t kTurboMove = 86;
constexpr std::int64_t kTurboMoveFull = 87;
constexpr std::int64_t kPowerMagic = 110;
constexpr std::int64_t kPowerMagicEnd = 111;
constexpr std::int64_t kGreatMagicStart = 112;
constexpr std::int64_t kGreatMagic = 113;
constexpr std::int64_t kPotionHold = 115;
constexpr std::int64_t kPotionDrink = 116;

// The enter action comes after the tower's welcome; A1's stage start holds
// the pads for a while after it.
constexpr std::uint64_t kEnterAt = 130;
constexpr std::uint64_t kA1From = 450;
constexpr std::uint64_t kCap = 6000;

// The potion's chest and an enemy far enough off to be out of reach.
constexpr float kThrowDistance = 9.0F;
constexpr float kApproach = 1.0F;
constexpr std::uint64_t kWalkSteps = 15;
constexpr float kPowerUpApproach = 2.5F;
constexpr std::uint64_t kCameraWait = 60;
// The player's health before the potion.
constexpr double kHurt = 100.0;

bool acting(const json& d, std::int64_t first, std::int64_t last) {
  const std::int64_t a = d["players"][0].value("action", -1);
  return a >= first && a <= last;
}

// The first enemy health of the level's dumps, by slot.
std::optional<double> enemy_health(const json& d, std::int64_t slot) {
  for (const json& e : d["enemies"]) {
    if (e.value("slot", -1) == slot && e["health"].is_number()) return e["health"].get<double>();
  }
  return std::nullopt;
}

Script actions_script() {
  namespace c = testkit::campaign;
  Script s;
  s.actions.push_back({{"at", kEnterAt}, {"enter", {kRealmWorld, kLevelA1}}});
  ScriptCursor cursor{s, kA1From, kWalkSteps};
  std::uint64_t& at = cursor.at;
  const auto walk_to = [&](const Spot& spot, float approach, std::uint64_t wait = 0) {
    cursor.walk_to(spot, approach, wait);
  };
  const auto presses = [&](const std::vector<std::uint64_t>& buttons, std::uint64_t hold,
                           std::uint64_t every, std::uint64_t times) {
    cursor.presses(buttons, hold, every, times);
  };
  // The potion: the chest opens to a blow, a walk into it takes the potion.
  walk_to(c::kA1Chest, kApproach);
  presses({kSquare}, 3, 8, 3);
  walk_to(c::kA1Chest, kApproach);
  at += 10;
  // The power magic: the magic shots' power-up, then the attack, until its
  // charges are spent.
  walk_to(c::kA1MagicPowerUp, kPowerUpApproach, kCameraWait);
  at += 10;
  presses({kSquare}, 3, 30, 6);
  // The great magic: its power-up, then the attack, until its charges are
  // spent.
  walk_to(c::kA1GreatMagicPowerUp, kPowerUpApproach, kCameraWait);
  at += 10;
  presses({kSquare}, 3, 30, 4);
  // Throws at the grunt from out of its reach: the attack held with L1
  // and the stick toward it.
  s.actions.push_back(teleport(at, {c::kA1Grunt.x, c::kA1Grunt.y, c::kA1Grunt.z - kThrowDistance}));
  at += 10;
  presses({kUp, kL1, kSquare}, 4, 20, 8);
  // Away from the grunt.
  s.actions.push_back(teleport(at, c::kA1Chest));
  at += 10;
  // Hurt, the player drinks the potion: the circle held a few steps, then
  // let go.
  s.actions.push_back({{"at", at}, {"health", kHurt}});
  presses({kCircle}, 6, 40, 3);
  // The turbo move, as soon as the meter holds enough.
  presses({kR1}, 3, 30, 20);
  for (const json& d : dump_actions(kDumpEvery, kCap)) s.actions.push_back(d);
  return s;
}

TEST_F(Playthrough, APlayerThrowsDrinksAndCastsMagic) {
  const auto a1 = [](const Seen& s) { return s.in(kRealmWorld, kLevelA1); };
  const std::vector<Milestone> milestones{
      {"A1 entered", kEnterAt + 200,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) { return d["players"][0]["state"] == 1; });
       }},
      {"the potion taken from its chest", 600,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) { return d["players"][0]["potions"] >= 1; });
       }},
      {"the power magic", 1000,
       [a1](const Seen& s) {
         return first_dump(a1(s),
                           [](const json& d) { return acting(d, kPowerMagic, kPowerMagicEnd); });
       }},
      {"the great magic", 1300,
       [a1](const Seen& s) {
         return first_dump(a1(s),
                           [](const json& d) { return acting(d, kGreatMagicStart, kGreatMagic); });
       }},
      {"the potion drunk: the circle held, then the count falls", 1500,
       [a1](const Seen& s) -> std::optional<std::uint64_t> {
         const auto dumps = a1(s);
         const auto held = first_dump(dumps, [](const json& d) {
           return acting(d, kPotionHold, kPotionDrink);
         });
         if (!held) return std::nullopt;
         bool had = false;
         for (const json* d : dumps) {
           const std::int64_t n = (*d)["players"][0].value("potions", 0);
           if (n >= 1) had = true;
           if (had && n == 0 && step_of(*d) >= *held) return step_of(*d);
         }
         return std::nullopt;
       }},
      {"the turbo move", 1700,
       [a1](const Seen& s) {
         return first_dump(a1(s),
                           [](const json& d) { return acting(d, kTurboMove, kTurboMoveFull); });
       }},
      {"a throw: the player's throwing move", 1300,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) {
           return acting(d, kThrowFirst, kThrowLast) || acting(d, kFarSwing, kThrowFollow);
         });
       }},
      {"a thrown missile flies", 1300,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) {
           for (const json& e : d["effects"]) {
             if (e.value("missile", false)) return true;
           }
           return false;
         });
       }},
      {"an enemy hurt while the missile flies", 1400,
       [a1](const Seen& s) -> std::optional<std::uint64_t> {
         const auto dumps = a1(s);
         for (std::size_t k = 1; k < dumps.size(); ++k) {
           const json& d = *dumps[k];
           bool flying = false;
           for (const json& e : d["effects"]) flying = flying || e.value("missile", false);
           if (!flying) continue;
           for (const json& e : (*dumps[k - 1])["enemies"]) {
             const std::optional<double> before = enemy_health(*dumps[k - 1], e.value("slot", -1));
             const std::optional<double> now = enemy_health(d, e.value("slot", -1));
             if (before && (!now || *now < *before)) return step_of(d);
           }
         }
         return std::nullopt;
       }},
  };
  play_script(dir_, config_, {}, actions_script(), milestones, kCap);
}

}  // namespace
}  // namespace zef::play::playthrough
