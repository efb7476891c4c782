// Skeletal animation: key tracks sampled into node poses, poses turned into
// local matrices, and whole trees posed at a time.
//
// Everything is console-exact and recomputed on every call: a delta track is
// summed from its first row up to the key that is needed, in row order, since
// the order of the truncating additions decides the bits of the pose. Nothing
// is cached and no input is changed.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/state/types.hpp"
#include "zef/formats/animation.hpp"
#include "zef/formats/animation_keys.hpp"

namespace zef::core {

// Nine channel values: rotation x, y, z (radians), translation x, y, z, scale x, y, z.
using Pose = std::array<float, 9>;

// Why a track could not be sampled.
struct SampleError {
  enum class Kind : std::uint8_t { Format, Numeric, MissingKey, UnsupportedSample };

  Kind kind = Kind::UnsupportedSample;
  formats::ParseError format;  // Format: the row's read error
  std::uint16_t key = 0;       // Numeric: the key frame being formed; MissingKey: the frame
  std::uint8_t axis = 0;       // Numeric: the channel

  static SampleError numeric(std::uint16_t key, std::uint8_t axis) {
    return {.kind = Kind::Numeric, .format = {}, .key = key, .axis = axis};
  }
  // "key 4, axis 2: reference arithmetic: ..." and the like.
  std::string display() const;
  // "Numeric { key: 4, axis: 2, source: UnsupportedNumericDomain }" and the like.
  std::string debug() const;
  bool operator==(const SampleError&) const = default;
};

// A node's local matrix and its scale, which the matrix does not carry.
struct NodeTransform {
  Mat4 matrix{};
  Vec3 scale{};
  bool operator==(const NodeTransform&) const = default;
};

namespace animation {

// Channel bits of a track's flags word and the flag of the rotation order.
inline constexpr std::uint16_t kChannelBits = 0x0777;
inline constexpr std::uint16_t kRotationBits = 0x0007;
inline constexpr std::uint16_t kTranslationBits = 0x0070;
inline constexpr std::uint16_t kScaleBits = 0x0700;
inline constexpr std::uint16_t kRotationOrderFlag = 0x8000;

// The console's angles.
inline constexpr float kHalfPi = std::bit_cast<float>(0x3FC9'0FDBU);  // 1.5707964
inline constexpr float kPi = std::bit_cast<float>(0x4049'0FDBU);      // 3.1415927
inline constexpr float kTwoPi = std::bit_cast<float>(0x40C9'0FDBU);   // 6.2831855

// The pose at time t (in frames). Gaps between keys above 255 frames fail
// unless `allow_long_gaps`.
std::expected<Pose, SampleError> sample_track(const formats::KeyTrack& track, float t,
                                              bool allow_long_gaps);
std::expected<Pose, SampleError> sample_pose(const formats::KeyTrack& track, float t);
std::expected<Pose, SampleError> sample_pose_any_gap(const formats::KeyTrack& track, float t);

// The pose of key frame `frame`, which must be one of the track's keys.
std::expected<Pose, SampleError> key_pose(const formats::KeyTrack& track, std::uint16_t frame);

// Console sine and cosine for |x| <= 32 pi; nothing on failure.
std::optional<float> sin_angle(float x);
std::optional<float> cos_angle(float x);

// The orientation of three angles; `order` is the track's rotation order flag.
std::optional<Mat4> rotation_from_angles(const Vec3& angles, bool order);

// The local matrix of a node at `pose` over its base position.
std::optional<NodeTransform> apply_channels(const Pose& pose, const Vec3& base, std::uint16_t mask);

// One entry per node of tree `tree` at time t of `sequence`: nothing where
// `filter` rejects the node (asked once per node, in order), else its local
// matrix. Error texts: "tree index", "key track: ...", "sample: ...",
// "numeric domain".
std::expected<std::vector<std::optional<Mat4>>, std::string> pose_tree(
    const formats::AnimFile& file, formats::Bytes bytes, std::size_t tree, std::uint32_t sequence,
    float t, const std::function<bool(std::size_t node)>& filter);

// pose_tree with every node accepted.
std::expected<std::vector<Mat4>, std::string> pose_tree_all(const formats::AnimFile& file,
                                                            formats::Bytes bytes, std::size_t tree,
                                                            std::uint32_t sequence, float t);

}  // namespace animation
}  // namespace zef::core
