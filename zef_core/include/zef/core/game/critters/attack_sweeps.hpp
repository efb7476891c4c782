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

#include "zef/core/game/critters/critters.hpp"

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

// The critter a segment struck, and the test's hit point.
struct CritterStrike {
  std::size_t critter = 0;
  Vec3 point{};
  bool operator==(const CritterStrike&) const = default;
};

// The first critter, in table order, that segment a-b of `radius` touches.
// `mode` 0 tests without the facing test, 1 with it, 2 also only on nodes
// flagged as spheres; critters that remember `attacker` (in their tree) and
// the `exclude`d one are passed over.
std::expected<std::optional<CritterStrike>, std::string> attack_critters(
    Game& game, float radius, const Vec3& a, const Vec3& b, std::int32_t mode,
    std::optional<std::int16_t> attacker, std::optional<std::size_t> exclude);

// The player nearest the critter's centre among those its attack record
// reaches, or -1; a `scaled` attack with damage above 0 hurts every player
// it reaches.
std::expected<std::int32_t, std::string> attack_players(Game& game, std::size_t slot,
                                                        const ByteRecord& attack,
                                                        std::size_t length, bool scaled);

}  // namespace zef::core::critter_hits
