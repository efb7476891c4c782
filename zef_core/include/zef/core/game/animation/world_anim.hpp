// World object animation: the level's animated scenery objects, each a world
// node of the collision world driven by a key track of the level's animation
// data.
//
// The "world_animation" tick step (`world_anim::world_animation`, declared
// with the set's types in collision.hpp) advances every enabled entry by one
// tick through `world_anim::animate_object`: the node's state word selects
// loop, once forward, once in reverse or stop, and the posed local matrix
// (and scale) is written into the collision world's node overrides. The
// other operations here serve the critters, the characters and the client.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/collision/collision.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/animation.hpp"

namespace zef::core::world_anim {

// Bits of a node's state word.
inline constexpr std::uint32_t kRequestReverse = 0x0010'0000;
inline constexpr std::uint32_t kRequestForward = 0x0020'0000;
inline constexpr std::uint32_t kReachedStart = 0x0040'0000;
inline constexpr std::uint32_t kReachedEnd = 0x0080'0000;
inline constexpr std::uint32_t kAdvancing = 0x0800'0000;
inline constexpr std::uint32_t kStartMarker = 0x1000'0000;

// Bits of an entry's play flags.
inline constexpr std::uint16_t kPlaying = 0x0001;
inline constexpr std::uint16_t kReverse = 0x0002;
inline constexpr std::uint16_t kLoop = 0x0100;

// The pose of `entry` at time t (frames) over `base`, with no state change.
std::expected<Mat4, std::string> object_matrix_at(const WorldAnimSet& set, const WorldAnim& entry,
                                                  float t, const Vec3& base);

// The orientations of three angles with the rotation order flag set and clear.
std::expected<Mat3, std::string> rotation_order1(const Vec3& angles);
std::expected<Mat3, std::string> rotation_order0(const Vec3& angles);

// (pitch, yaw, roll) of a matrix. Errors: "atan2f", "cosf", "ExtractPYR div",
// numeric-domain texts.
std::expected<Vec3, std::string> extract_pyr(const Mat4& m);

// A sequence found by name: its index (-1 when none) and frame count.
struct SequenceRef {
  std::int32_t index = -1;
  std::uint16_t frame_count = 0;
  bool operator==(const SequenceRef&) const = default;
};

// Per name, the first sequence of `tree` with exactly that name; an empty
// list without a tree.
std::vector<SequenceRef> sequence_indices(std::span<const std::string> names,
                                          const formats::AnimTree* tree);

// The nodes of the enabled entries, in entry order.
std::vector<std::uint64_t> animated_nodes(const WorldAnimSet& set);

}  // namespace zef::core::world_anim
