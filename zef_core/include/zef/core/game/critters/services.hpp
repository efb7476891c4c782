// Operations of the critter behaviours and hit reactions that the critter
// table, the update, spawning and hit tests call. Their bodies are stand-ins
// (src/game/standins/critters.cpp) until those modules are built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/record.hpp"
#include "zef/core/game/types.hpp"

namespace zef::core {

struct Game;

namespace critter_ai {

// The move steps of the critter update: following the move's target, its hit
// frames, its locomotion (false: the caller turns the critter to its goal)
// and the aiming of its look-at nodes.
StepError track_move_target(Game& game, std::size_t slot, std::int16_t move);
StepError run_move_frames(Game& game, std::size_t slot, std::int16_t move, std::int16_t frame);
std::expected<bool, std::string> step_move(Game& game, std::size_t slot, std::int16_t move);
StepError aim_joints(Game& game, std::size_t slot, bool tracking, std::int16_t move);

// The end of a death move: the carried item drops, then the critter (and its
// chain) leaves the table.
StepError drop_carried_item(Game& game, std::size_t slot);
StepError remove_dead_critter(Game& game, std::size_t slot);

// Ends the effect a move started (effect slot `effect`), forced.
void kill_move_effect(Game& game, std::int32_t effect);

// A boss's move selection for the tick; false when the boss was removed.
std::expected<bool, std::string> CritterGetNextMove(Game& game, std::size_t slot);

}  // namespace critter_ai

namespace critter_hits {

// Whether the critter, its parent or one of its linked children remembers
// the attacker.
bool tree_recently_hit_by(const Game& game, std::size_t slot, std::int16_t attacker);

// The segment A-B of squared horizontal length `h2` and squared height `y2`
// against the critter's active collision spheres or its body.
std::expected<enemies::SegmentHit, std::string> sphere_segment_test(Game& game, std::size_t slot,
                                                                    float radius, float h2,
                                                                    float y2, const Vec3& a,
                                                                    const Vec3& b,
                                                                    std::int32_t mode);
std::expected<enemies::SegmentHit, std::string> body_segment_test(Game& game, std::size_t slot,
                                                                  float radius, float h2, float y2,
                                                                  const Vec3& a, const Vec3& b,
                                                                  std::int32_t mode);

// Hurts player `row` with the critter's attack record.
StepError attack_hurts_player(Game& game, std::size_t slot, std::size_t row,
                              const ByteRecord& attack, std::size_t length, std::int32_t flag,
                              const Vec3& knock_back, std::int32_t mode);

}  // namespace critter_hits

}  // namespace zef::core
