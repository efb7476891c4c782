// The effects a player's moves set off in A1, played with the pad: the two
// turbo moves' damage chains (blasts before the player that strike the
// grunt and open a chest, a world-placed throw, missiles), the three
// potions' blast, shield and bolt, the two magic power-ups' effects and the
// blast of an explosive keg broken by a blow. Each milestone is read from
// the dumps: the move, the effect it starts (its header, owner, damage and
// blast radius) and what it does to an enemy, an item or the player.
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
using testkit::campaign::Spot;

constexpr std::int32_t kRealmWorld = 1;
constexpr std::int32_t kLevelA1 = 0;

// Pad buttons: the circle drinks a potion, R2 with its cue (the shield),
// Select the strong potion; R1 is the turbo move.
constexpr std::uint64_t kCircle = 11;
constexpr std::uint64_t kR1 = 18;
constexpr std::uint64_t kR2 = 19;
constexpr std::uint64_t kSelect = 21;

// Motion codes of the player's moves.
constexpr std::int64_t kTurboMove = 86;
constexpr std::int64_t kTurboMoveFull = 87;
constexpr std::int64_t kPowerMagic = 110;
constexpr std::int64_t kPowerMagicEnd = 111;
constexpr std::int64_t kGreatMagicStart = 112;
constexpr std::int64_t kGreatMagic = 113;

// Effect headers: the class effects' dynamic headers come after the fixed
// ones; the potion's area blasts, the great magic, the power magic.
constexpr std::int64_t kFirstDynamicHeader = 97;
constexpr std::int64_t kPotionBlastFirst = 10;
constexpr std::int64_t kPotionBlastLast = 14;
constexpr std::int64_t kShieldFirst = 15;
constexpr std::int64_t kShieldLast = 19;
constexpr std::int64_t kBoltFirst = 20;
constexpr std::int64_t kBoltLast = 24;
constexpr std::int64_t kGreatMagicHeader = 28;
constexpr std::int64_t kPowerMagicFirst = 52;
constexpr std::int64_t kPowerMagicLast = 56;
// The blast of an explosive keg.
constexpr std::int64_t kKegBlast = 24;
// The blast radii of the turbo moves' chains.
constexpr double kTurboBlast = 5.0;
constexpr double kFullTurboBlast = 6.0;

constexpr std::uint64_t kEnterAt = 130;
constexpr std::uint64_t kA1From = 450;
constexpr std::uint64_t kCap = 6000;

constexpr float kApproach = 1.0F;
constexpr std::uint64_t kWalkSteps = 15;
constexpr float kPowerUpApproach = 2.5F;
constexpr std::uint64_t kCameraWait = 60;
// Where the player stands to strike the grunt: in front of it, facing it.
constexpr float kGruntGap = 3.0F;
// And before the gold's chest and the keg.
constexpr float kChestGap = 2.5F;
constexpr float kKegGap = 2.0F;
constexpr double kHurt = 100.0;

bool acting(const json& d, std::int64_t first, std::int64_t last) {
  const std::int64_t a = d["players"][0].value("action", -1);
  return a >= first && a <= last;
}

bool any_effect(const json& d, const std::function<bool(const json&)>& holds) {
  for (const json& e : d["effects"]) {
    if (holds(e)) return true;
  }
  return false;
}

bool header_in(const json& e, std::int64_t first, std::int64_t last) {
  const std::int64_t k = e.value("kind", -1);
  return k >= first && k <= last;
}

// A class effect of player 0 that hurts: a dynamic header, owned by the
// player, with damage and the blast radius.
bool class_blast(const json& e, double blast) {
  return e.value("kind", -1) >= kFirstDynamicHeader && e.value("owner", 0) == 1 &&
         e.value("damage", 0.0) > 0.0 && e.value("blast", 0.0) == blast;
}

std::optional<double> enemy_health(const json& d, std::int64_t slot) {
  for (const json& e : d["enemies"]) {
    if (e.value("slot", -1) == slot && e["health"].is_number()) return e["health"].get<double>();
  }
  return std::nullopt;
}

// The first dump where an enemy has less health than in the dump before,
// while an effect that `holds` lives in one of the two.
std::optional<std::uint64_t> enemy_hurt_while(const std::vector<const json*>& dumps,
                                              const std::function<bool(const json&)>& holds) {
  for (std::size_t k = 1; k < dumps.size(); ++k) {
    const json& before = *dumps[k - 1];
    if (!any_effect(before, holds) && !any_effect(*dumps[k], holds)) continue;
    for (const json& e : before["enemies"]) {
      const std::int64_t slot = e.value("slot", -1);
      const std::optional<double> was = enemy_health(before, slot);
      const std::optional<double> now = enemy_health(*dumps[k], slot);
      if (was && *was > 0.0 && (!now || *now < *was)) return step_of(*dumps[k]);
    }
  }
  return std::nullopt;
}

// The first dump with an effect that `holds`, at most `within` steps after
// a dump where the player does move `code`.
std::optional<std::uint64_t> after_move(const std::vector<const json*>& dumps, std::int64_t code,
                                        const std::function<bool(const json&)>& holds) {
  constexpr std::uint64_t kWithin = 60;
  std::optional<std::uint64_t> moved;
  for (const json* d : dumps) {
    if (acting(*d, code, code)) moved = step_of(*d);
    if (moved && step_of(*d) <= *moved + kWithin && any_effect(*d, holds)) return step_of(*d);
  }
  return std::nullopt;
}

// The gold's chest of a dump's items.
const json* gold_chest(const json& d) {
  namespace c = testkit::campaign;
  for (const json& i : d["items"]) {
    if (i.value("name", "") != "CHEST_A") continue;
    const json& p = i["pos"];
    if (std::abs(p[0].get<double>() - c::kA1GoldChest.x) < 1.0 &&
        std::abs(p[2].get<double>() - c::kA1GoldChest.z) < 1.0) {
      return &i;
    }
  }
  return nullptr;
}

bool player_missile(const json& e) {
  return e.value("missile", false) && e.value("owner", 0) == 1;
}

Script effects_script() {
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
  // Short of a spot, turned toward it by a step of the stick.
  const auto stand_before = [&](const Spot& spot, float gap) {
    s.actions.push_back(teleport(at, {spot.x, spot.y, spot.z - gap}));
    at += 10;
    s.input.push_back({at, at + 2, {kUp}});
    at += 8;
  };
  const auto face_grunt = [&] { stand_before(c::kA1Grunt, kGruntGap + 0.5F); };
  // The potion: the chest opens to a blow, a walk into it takes the potion.
  walk_to(c::kA1Chest, kApproach);
  presses({kSquare}, 3, 8, 3);
  walk_to(c::kA1Chest, kApproach);
  at += 10;
  // The full turbo move before the grunt, then the turbo move before the
  // gold's chest, the meter filled for each.
  face_grunt();
  s.actions.push_back({{"at", at}, {"turbo", 100.0}});
  presses({kR1}, 3, 60, 2);
  stand_before(c::kA1GoldChest, kChestGap);
  s.actions.push_back({{"at", at}, {"turbo", 50.0}});
  presses({kR1}, 3, 60, 2);
  // Hurt, the player drinks the potion.
  face_grunt();
  s.actions.push_back({{"at", at}, {"health", kHurt}});
  presses({kCircle}, 6, 40, 3);
  // Two more: the shield (R2) and the strong potion's bolt (Select).
  s.actions.push_back({{"at", at}, {"potions", 2}});
  presses({kR2}, 6, 60, 1);
  presses({kSelect}, 6, 60, 1);
  // The power magic: its power-up, then the attack before the grunt.
  walk_to(c::kA1MagicPowerUp, kPowerUpApproach, kCameraWait);
  at += 10;
  face_grunt();
  presses({kSquare}, 3, 30, 6);
  // The great magic, the same way.
  walk_to(c::kA1GreatMagicPowerUp, kPowerUpApproach, kCameraWait);
  at += 10;
  face_grunt();
  presses({kSquare}, 3, 30, 4);
  // The keg: a blow breaks it into a blast that hurts the player beside it.
  stand_before(c::kA1Keg, kKegGap);
  presses({kSquare}, 3, 20, 4);
  for (const json& d : dump_actions(kDumpEvery, kCap)) s.actions.push_back(d);
  return s;
}

TEST_F(Playthrough, APlayersMovesSetOffTheirEffects) {
  const auto a1 = [](const Seen& s) { return s.in(kRealmWorld, kLevelA1); };
  const auto blast_of = [](double radius) {
    return [radius](const json& e) { return class_blast(e, radius); };
  };
  const std::vector<Milestone> milestones{
      {"A1 entered", kEnterAt + 200,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) { return d["players"][0]["state"] == 1; });
       }},
      {"the potion taken from its chest", 600,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) { return d["players"][0]["potions"] >= 1; });
       }},
      {"the full turbo move's blast ahead of the player", 900,
       [a1, blast_of](const Seen& s) {
         return after_move(a1(s), kTurboMoveFull, blast_of(kFullTurboBlast));
       }},
      {"the full turbo move's missiles", 900,
       [a1](const Seen& s) { return after_move(a1(s), kTurboMoveFull, player_missile); }},
      {"the turbo move's blast", 1000,
       [a1, blast_of](const Seen& s) {
         return after_move(a1(s), kTurboMove, blast_of(kTurboBlast));
       }},
      {"the turbo move's missiles", 1000,
       [a1](const Seen& s) { return after_move(a1(s), kTurboMove, player_missile); }},
      {"the grunt hurt by a turbo blast", 1000,
       [a1](const Seen& s) {
         return enemy_hurt_while(a1(s), [](const json& e) {
           return class_blast(e, kTurboBlast) || class_blast(e, kFullTurboBlast);
         });
       }},
      {"the potion drunk: its blast", 1200,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) {
           return d["players"][0].value("potions", 0) == 0 && any_effect(d, [](const json& e) {
                    return header_in(e, kPotionBlastFirst, kPotionBlastLast) &&
                           e.value("owner", 0) == 1 && e.value("damage", 0.0) > 0.0;
                  });
         });
       }},
      {"the shield potion: the shield about the player", 1300,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) {
           return any_effect(d, [](const json& e) {
             return header_in(e, kShieldFirst, kShieldLast) && e.value("owner", 0) == 1;
           });
         });
       }},
      {"the strong potion: its bolt thrown", 1400,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) {
           return any_effect(d, [](const json& e) {
             return header_in(e, kBoltFirst, kBoltLast) && e.value("owner", 0) == 1;
           });
         });
       }},
      {"the gold's chest, closed till then, opened by the turbo move's blast", 1000,
       [a1](const Seen& s) -> std::optional<std::uint64_t> {
         const auto dumps = a1(s);
         const auto from =
             first_dump(dumps, [](const json& d) { return acting(d, kTurboMove, kTurboMove); });
         if (!from) return std::nullopt;
         for (const json* d : dumps) {
           const json* chest = gold_chest(*d);
           const bool open = chest != nullptr && chest->value("state", 0) != 0;
           if (open) return step_of(*d) >= *from ? std::optional(step_of(*d)) : std::nullopt;
         }
         return std::nullopt;
       }},
      {"the power magic's effect", 1600,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) {
           return acting(d, kPowerMagic, kPowerMagicEnd) && any_effect(d, [](const json& e) {
                    return header_in(e, kPowerMagicFirst, kPowerMagicLast);
                  });
         });
       }},
      {"the great magic's effect", 1900,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) {
           return acting(d, kGreatMagicStart, kGreatMagic) && any_effect(d, [](const json& e) {
                    return header_in(e, kGreatMagicHeader, kGreatMagicHeader);
                  });
         });
       }},
      {"the keg's blast", 2300,
       [a1](const Seen& s) {
         return first_dump(a1(s), [](const json& d) {
           return any_effect(d, [](const json& e) {
             return header_in(e, kKegBlast, kKegBlast) && e.value("owner", -1) == 0 &&
                    e.value("blast", 0.0) > 0.0;
           });
         });
       }},
      {"the player hurt by the keg's blast", 2300,
       [a1](const Seen& s) -> std::optional<std::uint64_t> {
         const auto dumps = a1(s);
         const auto blast = [](const json& e) { return header_in(e, kKegBlast, kKegBlast); };
         for (std::size_t k = 1; k < dumps.size(); ++k) {
           if (!any_effect(*dumps[k - 1], blast) && !any_effect(*dumps[k], blast)) continue;
           if ((*dumps[k])["health"].get<double>() < (*dumps[k - 1])["health"].get<double>()) {
             return step_of(*dumps[k]);
           }
         }
         return std::nullopt;
       }},
  };
  play_script(dir_, config_, {}, effects_script(), milestones, kCap);
}

}  // namespace
}  // namespace zef::play::playthrough
