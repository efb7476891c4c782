// The sample disc's player and magic effects:
//
//   the class record's damage-chain heads: the turbo move (code 86, byte 22)
//     and the full turbo move (code 87, bytes 24 and 26) name DAMG chains;
//     every other head is -1
//   the SFXX records (80 bytes) and DAMG records (88 bytes) of every class's
//     PDATA file: area blasts in front of the player with a streak, a camera
//     shake, sounds, an extra and a sequence link; a world-placed throw; a
//     single missile, a spread and a window of missiles
//   the POWERUPS animation set: its own tree, "GLOW" (EffectInfo's record 1,
//     what a wall hit of most damage types turns into), the trees of those
//     effects and of the potions' and magic power-ups' effects, each a timed sequence
//   the executable's "EffectInfo": records 0 and 1 as the synthetic level's,
//     records 10-24 (the potions' area, shield and bolt: the synthetic
//     level's "MagicEffects", "ShieldEffects" and "ThrowMagicEffects"), 28
//     (the great magic), 51 (the high-level aura) and 52-56 (the power
//     magic) naming those POWERUPS trees
//   the executable's "remap": the synthetic level's, with R2 as virtual
//     button 7 (the potion with its cue: the shield) and Select, which
//     nothing else in play reads (L2 is the dive), as virtual button 8
//     (the strong potion: the thrown bolt)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zef::testkit {

// The first byte of the class record's damage-chain heads, and their bytes.
inline constexpr std::size_t kMoveChainHeads = 12;
std::vector<std::uint8_t> move_chain_heads();

std::vector<std::uint8_t> player_sfxx_records();
std::vector<std::uint8_t> player_damg_records();

std::vector<std::uint8_t> powerups_anim();
std::vector<std::uint8_t> sample_effect_info();
// The synthetic level's "remap" with the two potion buttons added.
std::vector<std::uint8_t> with_potion_buttons(std::vector<std::uint8_t> remap);

}  // namespace zef::testkit
