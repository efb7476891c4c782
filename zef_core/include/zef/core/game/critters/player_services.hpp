// STAND-IN DECLARATIONS: the players' damage step and the enemies' segment
// test that the critter hit code calls, declared here until the players
// module's `players/damage.hpp` and the enemies module's
// `enemies/segment_hit.hpp` land. Their bodies are stand-ins in
// src/game/standins/critters.cpp. When those headers land, delete this file
// and the stand-in bodies and include them instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/types.hpp"

namespace zef::core {

struct Game;

namespace damage {

// The armour and resistance step: `amount` and `flags` in and out.
StepError apply_damage_flags(float armour, float& amount, std::uint32_t& flags,
                             std::uint32_t resistance, std::int32_t boss_type);

// Whether the player can take damage now.
bool player_can_be_hit(const Game& game, std::size_t row);

}  // namespace damage

namespace enemies {

// The answer of `segment_hit_test`: the segment's point nearest to the centre.
struct SegmentHit {
  bool hit = false;
  Vec3 point{};
  bool operator==(const SegmentHit&) const = default;
};

// Whether segment a-b passes through the cylinder of `radius` around
// `centre`, reaching `half_height` above and below it.
std::expected<SegmentHit, std::string> segment_hit_test(const Vec3& centre, const Vec3& a,
                                                        const Vec3& b, float radius,
                                                        float half_height, bool facing);

}  // namespace enemies

}  // namespace zef::core
