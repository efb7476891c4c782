// Player special effects: the SFXX and DAMG records of a player slot's class
// data, resolved at level start and played by the player's animations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zef/core/game/state/types.hpp"

namespace zef::core {
struct Game;
}

namespace zef::core::psfx {

inline constexpr std::size_t kSfxxSize = 80;
inline constexpr std::size_t kDamgSize = 88;
using SfxxRecord = std::array<std::uint8_t, kSfxxSize>;
using DamgRecord = std::array<std::uint8_t, kDamgSize>;

// A point handed down a damage chain: given or not.
struct ChainPoint {
  bool given = false;
  Vec3 at{};
};

// Resolves player `player`'s SFXX records: each effect tree name becomes a
// dynamic effect header (record word 8) and each sound name a level sound
// handle (word 12), -1 for none.
void init_player_fx(Game& game, std::size_t player);

// A copy of SFXX record `n` of the player's slot.
std::expected<SfxxRecord, std::string> sfxx_record(const Game& game, std::size_t player,
                                                   std::size_t n);

// Plays DAMG chain `head` of `player` for the animation step from `t` to
// `u`: each record acts within its frame window. `with_other` (bit 0) names
// `other` as the struck player; `point` is where the hit landed.
StepError play_damage_chain(Game& game, std::int32_t head, float t, float u, std::size_t player,
                            std::int32_t with_other, std::size_t other, const Vec3& point);

// Plays the SFXX chain a DAMG record names, in world or local placement;
// the first effect's slot, or -1 when the chain started none.
std::expected<std::int32_t, std::string> play_effect_chain(Game& game, std::size_t player,
                                                           const DamgRecord& damg, bool world,
                                                           ChainPoint& point);

// A launch velocity of speed `s` along the player's forward row, its height
// from the player's launch-height word (capped to 0.5..0.707 while the
// player's capped-height bit is set).
std::expected<Vec3, std::string> forward_launch_vector(const Game& game, float s,
                                                       std::size_t player);

// Sets off the current boss's world object: bit 0x1 of the boss node's set
// mask (bosses 41 and 44), or one more launch of the launch word (boss 42).
void flag_boss_object(Game& game);

// Record fields; an offset past the record's end is a program fault.
float read_f32(std::span<const std::uint8_t> record, std::size_t offset);
std::uint16_t read_u16(std::span<const std::uint8_t> record, std::size_t offset);
std::int16_t read_i16(std::span<const std::uint8_t> record, std::size_t offset);
std::uint32_t read_u32(std::span<const std::uint8_t> record, std::size_t offset);

}  // namespace zef::core::psfx
