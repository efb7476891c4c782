// Who an attack reaches: a player's attack against one critter (its
// collision spheres or its body, inside a cone that narrows to the reach),
// the first critter a swept segment touches, and the players a critter's
// attack reaches (hurting them when it does damage).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/critters.hpp"

namespace zef::core::critter_hits {

// The result of a miss; every search for a minimum starts from it.
inline constexpr float kMiss = 2e21F;  // 0x62D8D727

// The distance at which the attack from `point` in ground direction
// (c, d) reaches the critter, or kMiss; `out_dir` gets the unit direction
// of a hit. `cone` is the cosine at the point, `reach` (0 or less:
// unlimited) where the cone closes.
std::expected<float, std::string> test_attack_hit(const Game& game, float cone, float reach,
                                                  std::size_t slot, const Vec3& point, float c,
                                                  float d, Vec3& out_dir);

struct CritterHit {
  std::size_t slot = 0;
  Vec3 point{};
  bool operator==(const CritterHit&) const = default;
};

struct SegmentAttack {
  float radius = 0.0F;
  Vec3 a{};
  Vec3 b{};
  bool check_attacker = false;
  std::int16_t attacker = 0;
  std::int32_t mode = 0;  // 0 no facing test, 1 facing, 2 facing and sphere-flagged nodes only
  std::optional<std::size_t> exclude;
};

// The first critter, in table order, that the segment touches.
std::expected<std::optional<CritterHit>, std::string> attack_critters(Game& game,
                                                                      const SegmentAttack& attack);

// The player nearest the critter's centre among those its attack record
// reaches, or -1; a `scaled` attack with damage above 0 hurts every player
// it reaches.
std::expected<std::int32_t, std::string> attack_players(Game& game, std::size_t slot,
                                                        const ByteRecord& attack,
                                                        std::size_t length, bool scaled);

}  // namespace zef::core::critter_hits
