/*
 * Turns encoded key tracks into node matrices at a given time. Sampling replays the key rows up to
 * the wanted frame, blends the two surrounding poses and wraps the angles; the channel step then
 * builds a rotation and adds the node's base translation. The tree functions run this for the
 * nodes of one tree and return matrices local to each node, not yet combined with their parents.
 * Arithmetic goes through console steps, and an Exact object collects failures in a flag that must
 * be checked before its results are used.
 */
#include "zef/core/game/animation/skeletal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include "rotation.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/base/text.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {

namespace {

std::string parse_error_debug(const formats::ParseError& e) {
  return "ParseError { entry_index: " + debug_option(e.entry_index) +
         ", byte_offset: " + std::to_string(e.byte_offset) + ", reason: " + debug_quoted(e.reason) +
         " }";
}

}  // namespace

// Which fields count depends on the kind: a numeric error uses key and axis, a missing key uses
// only key, as the frame number, and a format error uses only the parser's own record.
std::string SampleError::display() const {
  switch (kind) {
    case Kind::Format:
      return format.display();
    case Kind::Numeric:
      return "key " + std::to_string(key) + ", axis " + std::to_string(axis) + ": " +
             UnsupportedNumericDomain{}.display();
    case Kind::MissingKey:
      return "frame " + std::to_string(key) + " is not an encoded key";
    case Kind::UnsupportedSample:
      break;
  }
  return "unsupported animation frame or interpolation gap";
}

std::string SampleError::debug() const {
  switch (kind) {
    case Kind::Format:
      return "Format(" + parse_error_debug(format) + ")";
    case Kind::Numeric:
      return "Numeric { key: " + std::to_string(key) + ", axis: " + std::to_string(axis) +
             ", source: " + UnsupportedNumericDomain{}.debug() + " }";
    case Kind::MissingKey:
      return "MissingKey(" + std::to_string(key) + ")";
    case Kind::UnsupportedSample:
      break;
  }
  return "UnsupportedSample";
}

namespace animation {

namespace {

using detail::Exact;

constexpr float kThreeHalfPi = bits_float(0x4096'CBE4U);  // 4.712389
constexpr float kMaxAngle = bits_float(0x42C9'0FDBU);     // 100.53097, 32 pi
// Nearer than this to the next key, a sample takes that key's pose.
constexpr float kSnapToKey = 0.125F;
constexpr int kMaxShortGap = 255;

SampleError unsupported() {
  return {.kind = SampleError::Kind::UnsupportedSample, .format = {}, .key = 0, .axis = 0};
}

// Walks the rows of keys up to and including frame `last`, keeping the
// running pose in `acc`; `visit(key, acc)` sees it after each row.
template <class Visit>
std::expected<void, SampleError> walk_rows(const formats::KeyTrack& track, std::uint16_t last,
                                           Pose& acc, Visit&& visit) {
  const std::vector<std::uint16_t>& keys = track.key_frames;
  const std::uint16_t channels = track.flags & kChannelBits;
  // The first key has no row because the track's initial pose stands for it, so row r belongs to
  // key r + 1. With keys 0, 4, 10 and last 4, only row 0 is read.
  for (std::size_t r = 0; r + 1 < keys.size() && keys[r + 1] <= last; ++r) {
    const std::uint16_t key = keys[r + 1];
    const formats::ParseResult<formats::KeyRow> row =
        formats::animation_keys::read_key_row(track, r);
    if (!row) {
      return std::unexpected(SampleError{
          .kind = SampleError::Kind::Format, .format = row.error(), .key = 0, .axis = 0});
    }
    // Byte rows hold differences from the previous key, which is why every earlier row must be
    // replayed in order; other rows hold the complete pose and replace it.
    if (track.byte_rows) {
      for (std::uint8_t c = 0; c < 9; ++c) {
        // A channel the track does not animate keeps its running value.
        if ((channels & formats::kAxisFlagBits[c]) == 0) continue;
        const ps2fpu::Result sum = ps2fpu::add(acc[c], row->values[c]);
        if (!sum) return std::unexpected(SampleError::numeric(key, c));
        acc[c] = *sum;
      }
    } else {
      acc = row->values;
    }
    visit(key, acc);
  }
  return {};
}

// S(x) for x in [0, pi/2]: the enemies' sine polynomial.
float sin_kernel(Exact& e, float x) {
  // A failure is recorded in the flag instead of returned, so callers can finish the expression
  // and test once at the end.
  const std::expected<float, std::string> s = enemy_ai::sin_kernel(x);
  if (!s) {
    e.failed = true;
    return 0.0F;
  }
  return *s;
}

}  // namespace

std::expected<Pose, SampleError> sample_track(const formats::KeyTrack& track, float t,
                                              bool allow_long_gaps) {
  if (!std::isfinite(t) || t < 0.0F) return std::unexpected(unsupported());
  const Pose& rest = track.initial;
  if (t == 0.0F || track.constant) return rest;

  const std::vector<std::uint16_t>& keys = track.key_frames;
  ZEF_ASSERT(!keys.empty(), "a key track without key frames");
  // Finds the first key at or after t. With keys 0, 10, 20, t = 12 lies between 10 and 20, while t
  // = 10 selects key 10 itself. This needs ascending keys.
  const auto below = static_cast<std::size_t>(
      std::ranges::partition_point(keys,
                                   [t](std::uint16_t k) { return static_cast<float>(k) < t; }) -
      keys.begin());
  // Past the last key the index is clamped to it; the remaining time is then negative, so no
  // blending happens and the last pose is held.
  const std::size_t i = std::min(below, keys.size() - 1);
  const std::uint16_t next_key = keys[i];
  const std::uint16_t prev_key = i == 0 ? keys[0] : keys[i - 1];

  // Both poses start as the initial one because the walk never visits the first key; a sample
  // before the second key therefore blends from the initial pose.
  Pose prev = rest;
  Pose next = rest;
  Pose acc = rest;
  if (auto walked = walk_rows(track, next_key, acc,
                              [&](std::uint16_t key, const Pose& p) {
                                if (key == prev_key) prev = p;
                                if (key == next_key) next = p;
                              });
      !walked) {
    return std::unexpected(walked.error());
  }

  Exact e;
  const float remaining = e.sub(static_cast<float>(next_key), t);
  if (e.failed) return std::unexpected(SampleError::numeric(next_key, 0));

  Pose out = next;
  if (prev_key < next_key && remaining > kSnapToKey) {
    const int gap = next_key - prev_key;
    if (!allow_long_gaps && gap > kMaxShortGap) return std::unexpected(unsupported());
    const float u = e.sub(t, static_cast<float>(prev_key));
    // The reciprocal is rounded to float before the multiplication, which can differ in the last
    // bit from dividing u by the gap directly.
    const auto w = static_cast<float>(1.0 / static_cast<double>(gap));
    const float f = e.mul(u, w);
    if (e.failed) return std::unexpected(SampleError::numeric(next_key, 0));
    for (std::uint8_t c = 0; c < 9; ++c) {
      const float diff = e.sub(next[c], prev[c]);
      // An angle that changes by a quarter turn or more between keys is not blended but held until
      // the next key's pose is taken. From 3.0 to -3.0 the difference is -6.0, and blending would
      // sweep almost a full turn the long way round.
      if (c < 3 && collision::detail::abs(diff) >= kHalfPi) {
        out[c] = prev[c];
      } else {
        out[c] = e.add(prev[c], e.mul(f, diff));
      }
      if (e.failed) return std::unexpected(SampleError::numeric(next_key, c));
    }
  }

  // Brings each angle into the range above -pi up to pi with at most one turn: 3.5 becomes about
  // -2.78, and -pi becomes pi. An angle more than one turn outside stays outside.
  for (std::uint8_t c = 0; c < 3; ++c) {
    if (out[c] > kPi) {
      out[c] = e.add(out[c], -kTwoPi);
    } else if (out[c] <= -kPi) {
      out[c] = e.add(out[c], kTwoPi);
    }
    if (e.failed) return std::unexpected(SampleError::numeric(next_key, c));
  }
  return out;
}

std::expected<Pose, SampleError> sample_pose(const formats::KeyTrack& track, float t) {
  return sample_track(track, t, false);
}

std::expected<Pose, SampleError> sample_pose_any_gap(const formats::KeyTrack& track, float t) {
  return sample_track(track, t, true);
}

// Gives the pose stored at an exact key, without blending and without wrapping the angles as
// sampling does. The binary search needs ascending key frames.
std::expected<Pose, SampleError> key_pose(const formats::KeyTrack& track, std::uint16_t frame) {
  if (!std::ranges::binary_search(track.key_frames, frame)) {
    return std::unexpected(
        SampleError{.kind = SampleError::Kind::MissingKey, .format = {}, .key = frame, .axis = 0});
  }
  Pose acc = track.initial;
  if (frame == 0) return acc;
  if (auto walked = walk_rows(track, frame, acc, [](std::uint16_t, const Pose&) {}); !walked) {
    return std::unexpected(walked.error());
  }
  return acc;
}

std::optional<float> sin_angle(float x) {
  // The magnitude limit also bounds the reduction loops below to about 16 turns.
  if (!std::isfinite(x) || collision::detail::abs(x) > kMaxAngle) return std::nullopt;
  Exact e;
  while (x < 0.0F && !e.failed) x = e.add(x, kTwoPi);
  while (x >= kTwoPi && !e.failed) x = e.add(x, -kTwoPi);
  float s = 0.0F;
  // Folds the angle into the first quarter, the only range the polynomial covers, and restores the
  // sign. For x = 4 the third quarter applies: -S(4 - pi) = -S(0.858), about -0.757.
  if (x < kHalfPi) {
    s = sin_kernel(e, x);
  } else if (x < kPi) {
    s = sin_kernel(e, e.sub(kPi, x));
  } else if (x < kThreeHalfPi) {
    s = -sin_kernel(e, e.sub(x, kPi));
  } else {
    s = -sin_kernel(e, e.sub(kTwoPi, x));
  }
  if (e.failed) return std::nullopt;
  return s;
}

std::optional<float> cos_angle(float x) {
  if (!std::isfinite(x)) return std::nullopt;
  // The cosine is the sine a quarter turn later, so its upper limit is lower by that amount: an
  // angle of 100 has a sine here, but its shifted value of about 101.57 exceeds the limit and
  // gives nothing.
  const ps2fpu::Result shifted = ps2fpu::add(x, kHalfPi);
  if (!shifted) return std::nullopt;
  return sin_angle(*shifted);
}

std::optional<Mat4> rotation_from_angles(const Vec3& angles, bool order) {
  detail::AngleTrig trig{};
  // The order must match the index arithmetic of the loop: the cosine of angle a goes to entry 2a,
  // its sine to 2a + 1.
  float* out[6] = {&trig.cx, &trig.sx, &trig.cy, &trig.sy, &trig.cz, &trig.sz};
  for (std::size_t a = 0; a < 3; ++a) {
    const std::optional<float> c = cos_angle(angles[a]);
    if (!c) return std::nullopt;
    const std::optional<float> s = sin_angle(angles[a]);
    if (!s) return std::nullopt;
    *out[2 * a] = *c;
    *out[2 * a + 1] = *s;
  }
  Exact e;
  const Mat3 r = detail::rotation_entries(e, trig, order);
  if (e.failed) return std::nullopt;
  // Only the orientation rows are overwritten afterwards, so the zero translation and the final 1
  // come from the identity.
  Mat4 m = kIdentity4;
  detail::set_orientation(m, r);
  return m;
}

std::optional<NodeTransform> apply_channels(const Pose& pose, const Vec3& base,
                                            std::uint16_t mask) {
  NodeTransform out;
  // The scale is handed back beside the matrix and not multiplied into it.
  out.scale = {pose[6], pose[7], pose[8]};
  // Without channel bits the pose's angles and translation are ignored and the node rests at its
  // base position.
  if ((mask & kChannelBits) == 0) {
    for (std::size_t a = 0; a < 3; ++a) {
      if (!std::isfinite(base[a]) || !std::isfinite(out.scale[a])) return std::nullopt;
    }
    out.matrix = kIdentity4;
    for (std::size_t a = 0; a < 3; ++a) out.matrix[12 + a] = base[a];
    return out;
  }
  const std::optional<Mat4> rotation =
      rotation_from_angles({pose[0], pose[1], pose[2]}, (mask & kRotationOrderFlag) != 0);
  if (!rotation) return std::nullopt;
  out.matrix = *rotation;
  for (std::size_t a = 0; a < 3; ++a) {
    if (!std::isfinite(base[a]) || !std::isfinite(out.scale[a])) return std::nullopt;
    // The animated translation is relative to the base, so a base of 5 and a pose value of 2 place
    // the node at 7.
    const ps2fpu::Result v = ps2fpu::add(base[a], pose[3 + a]);
    if (!v) return std::nullopt;
    out.matrix[12 + a] = *v;
  }
  out.matrix[15] = 1.0F;
  return out;
}

std::expected<std::vector<std::optional<Mat4>>, std::string> pose_tree(
    const formats::AnimFile& file, formats::Bytes bytes, std::size_t tree, std::uint32_t sequence,
    float t, const std::function<bool(std::size_t node)>& filter) {
  if (tree >= file.trees.size()) return std::unexpected(std::string("tree index"));
  const formats::AnimTree& anim_tree = file.trees[tree];
  std::vector<std::optional<Mat4>> out;
  out.reserve(anim_tree.nodes.size());
  for (std::size_t n = 0; n < anim_tree.nodes.size(); ++n) {
    const formats::AnimNode& node = anim_tree.nodes[n];
    // A rejected node still takes an empty entry, which keeps result indices equal to node
    // indices.
    if (!filter(n)) {
      out.emplace_back();
      continue;
    }
    // Nodes of other kinds have no track read for them and contribute their fixed translation
    // alone.
    if (node.kind != formats::kSkeletalNode) {
      Mat4 m = kIdentity4;
      for (std::size_t a = 0; a < 3; ++a) m[12 + a] = node.translation[a];
      out.emplace_back(m);
      continue;
    }
    const formats::ParseResult<formats::KeyTrack> track = formats::animation_keys::parse(
        anim_tree, bytes, static_cast<std::int32_t>(node.index), sequence);
    if (!track) return std::unexpected("key track: " + track.error().display());
    // Long key gaps are allowed here, unlike in sample_pose. Any node that fails discards the
    // whole tree's result.
    const std::expected<Pose, SampleError> pose = sample_track(*track, t, true);
    if (!pose) return std::unexpected("sample: " + pose.error().display());
    const std::optional<NodeTransform> local =
        apply_channels(*pose, node.translation, track->flags);
    if (!local) return std::unexpected(std::string("numeric domain"));
    out.emplace_back(local->matrix);
  }
  return out;
}

std::expected<std::vector<Mat4>, std::string> pose_tree_all(const formats::AnimFile& file,
                                                            formats::Bytes bytes, std::size_t tree,
                                                            std::uint32_t sequence, float t) {
  auto posed = pose_tree(file, bytes, tree, sequence, t, [](std::size_t) { return true; });
  if (!posed) return std::unexpected(std::move(posed.error()));
  std::vector<Mat4> out;
  out.reserve(posed->size());
  // The filter above accepts every node, so each entry holds a matrix; a filter that skips nodes
  // would make this dereference invalid.
  for (const std::optional<Mat4>& m : *posed) out.push_back(*m);
  return out;
}

}  // namespace animation
}  // namespace zef::core
