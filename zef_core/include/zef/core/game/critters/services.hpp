// Operations of the critter behaviours, hit reactions and health meters that
// the critter table, spawning and hit tests call. Their bodies are stand-ins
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

// The critters' part of the "do_enemies" step: every live critter's tick.
StepError update_critters(Game& game);

// Evaluates the critter's animation tree into its node matrices, its
// chained children included.
StepError pose_critter(Game& game, std::size_t slot);

// Turns a model node of the critter toward its target by two record words
// and two TYPE values; no node: nothing.
StepError look_at(Game& game, std::size_t slot, std::optional<std::size_t> node,
                  const std::array<std::int32_t, 2>& words, const std::array<float, 2>& limits);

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

namespace healthmeter {

// Gives the critter a health meter when its TYPE asks for one; writes the
// meter's index (or -1) into the record's health-meter word.
void add_critter(Game& game, std::size_t slot);

}  // namespace healthmeter

}  // namespace zef::core
