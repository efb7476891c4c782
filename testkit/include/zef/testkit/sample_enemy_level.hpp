// A4, the sample realm's level of enemies that move in every way the
// enemy code knows: posts that release grunts of a move logic each, a
// creeper, and the ring of lookouts that the lookout walker follows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/world_builder.hpp"

namespace zef::testkit {


// The enemy type codes A4 holds beyond the grunt: the creeper, which
// attacks while it creeps forward, the bomber and the ghost.
inline constexpr std::int32_t kCreeperType = 27;
inline constexpr std::int32_t kBomberType = 13;
inline constexpr std::int32_t kGhostType = 30;
// A7's brute: taller than a player, it lands strong blows.
inline constexpr std::int32_t kBruteType = 4;
inline constexpr float kBruteHeight = 5.0F;

// The post byte that asks for a logic above the move logics: the enemy
// takes its type's own logic from the executable's table, which gives the
// grunt the re-aiming chaser's.
inline constexpr std::uint8_t kTypeLogic = 0x40;
inline constexpr std::int32_t kGruntTableLogic = 1;

// An enemy post of A4: the post's name (its enemy type), where it stands,
// the variant and the move logic of the enemy it releases.
struct EnemyPost {
  const char* name;
  campaign::Spot at;
  std::uint8_t variant;
  std::uint8_t logic;
};

namespace campaign {
// A4: the player's start is the synthetic level's; the enemies stand in
// front of it, the lookout walker's ring to its left.
inline constexpr Spot kA4Start{10.0F, 0.0F, -6.0F};
inline constexpr Spot kA4Reaimer{30.0F, 0.0F, 20.0F};
inline constexpr Spot kA4Wanderer{40.0F, 0.0F, 10.0F};
inline constexpr Spot kA4ZigZag{-10.0F, 0.0F, 40.0F};
inline constexpr Spot kA4Ambusher{0.0F, 0.0F, 30.0F};
inline constexpr Spot kA4Stander{20.0F, 0.0F, 25.0F};
inline constexpr Spot kA4Burster{10.0F, 0.0F, 40.0F};
inline constexpr Spot kA4Bomber{-5.0F, 0.0F, 20.0F};
inline constexpr Spot kA4Creeper{10.0F, 0.0F, 12.0F};
inline constexpr Spot kA4Walker{-30.0F, 0.0F, 10.0F};
}  // namespace campaign

std::span<const EnemyPost> a4_posts();

// The lookouts of A4's ring, each linked to the next (the last to the
// first), after the synthetic level's two.
std::vector<WorldTransmitterFields> a4_lookouts();

}  // namespace zef::testkit
