/*
 * Plays the level's keyed object animations and writes the resulting matrices and scale vectors as
 * node overrides in the collision world. build_set turns table records into entries;
 * world_animation then runs the enabled ones each tick through animate_object, which poses a node
 * at its current frame and afterwards steps that frame. The low half of the node's word carries
 * play requests in and progress bits out, so it is state shared with the rest of the game. When a
 * forward loop wraps, the node index may come back, and world_animation breaks the object at its
 * world position. The matrix helpers at the end work without changing the world.
 */
#include "zef/core/game/animation/world_anim.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "rotation.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/animation/skeletal.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/formats/animation_keys.hpp"

namespace zef::core::world_anim {

namespace {

using animation::detail::Exact;

using animation::kHalfPi;
// Width of the band around |at(0, 2)| = 1 in which extract_pyr takes the yaw as a quarter turn.
constexpr float kGimbalLimit = bits_float(0x38D1'B717U);  // 0.0001
constexpr float kFloatMax = bits_float(0x7F7F'FFFFU);     // 3.4028235e38
constexpr float kFramesPerSecond = 30.0F;
// The value of state bits 16-19 whose loop wrap asks for a refresh (bit 28 clear).
constexpr std::uint32_t kRefreshMask = 0x100F'0000;
// The word 0x0005'0000 matches and 0x1005'0000 does not, because bit 28 is part of the mask.
constexpr std::uint32_t kRefreshValue = 0x0005'0000;
constexpr std::uint16_t kEnabledPlayFlags = kPlaying | kLoop;
// trig_cam_delay values, taken unsigned, during which the step rests.
constexpr std::uint32_t kCameraDelayFirst = 11;
constexpr std::uint32_t kCameraDelayLast = 99'999;
constexpr std::uint32_t kModeAnimatesWithoutPlayers = 0x8000;

// A set without data gives empty Bytes, so the key parser decides the outcome and no null pointer
// is followed.
formats::Bytes data_of(const WorldAnimSet& set) {
  return set.data ? formats::Bytes(*set.data) : formats::Bytes();
}

// The entry's keys sampled at t (negative and NaN frames read as 0).
std::expected<Pose, std::string> sample_entry(const WorldAnimSet& set, const WorldAnim& entry,
                                              float t) {
  const std::array<std::uint64_t, 3> deltas = {set.delta_offsets[0], set.delta_offsets[1],
                                               set.delta_offsets[2]};
  // A negative frame_count is raised to 0 before the cast; -1 taken as 16 unsigned bits would mean
  // 65'535 frames.
  const formats::ParseResult<formats::KeyTrack> keys = formats::animation_keys::parse_world_keys(
      data_of(set), entry.key_offset, entry.channel_mask, entry.channel_count,
      static_cast<std::uint16_t>(std::max<std::int16_t>(entry.frame_count, 0)), deltas);
  if (!keys) return std::unexpected("world animation keys: " + keys.error().display());
  // NaN needs its own test, since std::max(t, 0.0F) compares false for a NaN t and would return it
  // unchanged.
  const float at = std::isnan(t) ? 0.0F : std::max(t, 0.0F);
  std::expected<Pose, SampleError> pose = animation::sample_track(*keys, at, true);
  if (!pose) return std::unexpected("world animation sample: " + pose.error().debug());
  return *pose;
}

// Fills the cosine and sine slots in pairs, so angle 1 writes out[2] and out[3], which are cy and
// sy. A failed cosine or sine returns at once, while failures inside rotation_entries gather in
// `e` and are tested once at the end.
std::expected<Mat3, std::string> rotation(const Vec3& a, bool order) {
  animation::detail::AngleTrig trig{};
  float* out[6] = {&trig.cx, &trig.sx, &trig.cy, &trig.sy, &trig.cz, &trig.sz};
  for (std::size_t i = 0; i < 3; ++i) {
    std::expected<float, std::string> c = enemy_ai::ffcos(a[i]);
    if (!c) return std::unexpected(std::move(c.error()));
    std::expected<float, std::string> s = enemy_ai::ffsin(a[i]);
    if (!s) return std::unexpected(std::move(s.error()));
    *out[2 * i] = *c;
    *out[2 * i + 1] = *s;
  }
  Exact e;
  const Mat3 m = animation::detail::rotation_entries(e, trig, order);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return m;
}

// The pose's orientation over `m` when the mask has rotation channels.
std::expected<void, std::string> orient(Mat4& m, const Pose& pose, std::uint16_t mask) {
  // Without rotation channels m keeps the orientation it came with, which in pose_node may be the
  // one stored on an earlier tick.
  if ((mask & animation::kRotationBits) == 0) return {};
  const Vec3 angles = {pose[0], pose[1], pose[2]};
  std::expected<Mat3, std::string> r = (mask & animation::kRotationOrderFlag) != 0
                                           ? rotation_order1(angles)
                                           : rotation_order0(angles);
  if (!r) return std::unexpected(std::move(r.error()));
  animation::detail::set_orientation(m, *r);
  return {};
}

// base + the pose's translation, when the mask has translation channels.
std::expected<void, std::string> translate(Mat4& m, const Pose& pose, std::uint16_t mask,
                                           const Vec3& base) {
  if ((mask & animation::kTranslationBits) == 0) return {};
  for (std::size_t c = 0; c < 3; ++c) {
    // Keys hold offsets from base: a base of 10 and a keyed 2.5 give 12.5. A failure can leave m
    // half written, so callers pass a local matrix and drop it on error.
    const ps2fpu::Result v = ps2fpu::add(base[c], pose[3 + c]);
    if (!v) return std::unexpected(errors::numeric_domain());
    m[12 + c] = *v;
  }
  m[15] = 1.0F;
  return {};
}

// The result for an entry with no channels: no rotation, and the origin instead of the node's
// centre.
Mat4 at_origin() {
  Mat4 m = kIdentity4;
  m[12] = m[13] = m[14] = 0.0F;
  return m;
}

// The play flags that the node's request bits select.
std::uint16_t requested_play(std::uint16_t flags, std::uint32_t word) {
  // Both request bits together mean stop, and only kPlaying is cleared then. A single bit plays
  // once in its direction, and neither bit plays forward in a loop.
  const bool reverse = (word & kRequestReverse) != 0;
  const bool forward = (word & kRequestForward) != 0;
  if (reverse && forward) return flags & ~kPlaying;
  if (reverse) return (flags | kPlaying | kReverse) & ~kLoop;
  if (forward) return (flags | kPlaying) & ~(kReverse | kLoop);
  return (flags | kPlaying | kLoop) & ~kReverse;
}

// f truncated toward zero, saturated, then taken as 16 bits.
std::int16_t frame_index(float f) {
  // 12.9 gives 12 and -0.5 gives 0.
  return static_cast<std::int16_t>(saturating_cast<std::int32_t>(f));
}

// Poses the entry and writes its node's overrides; nothing is written on failure.
std::expected<void, std::string> pose_node(const WorldAnimSet& set, const WorldAnim& entry,
                                           CollisionWorld& world) {
  const std::size_t n = entry.node;
  const std::uint16_t mask = entry.channel_mask;
  if ((mask & animation::kChannelBits) == 0) {
    world.node_matrices.slot_mut(n) = at_origin();
    return {};
  }
  ZEF_ASSERT(n < world.nodes->size(), "world animation node " + std::to_string(n) + " of " +
                                          std::to_string(world.nodes->size()));
  std::expected<Pose, std::string> pose = sample_entry(set, entry, entry.frame);
  if (!pose) return std::unexpected(std::move(pose.error()));
  const Vec3& centre = (*world.nodes)[n].centre;
  Mat4 m = kIdentity4;
  // A matrix from an earlier tick is the starting point, so channels outside the mask keep what
  // was stored; only a node without one starts at its centre. Changes go to the copy `m`, which
  // keeps the stored matrix intact if a later step fails.
  if (const std::optional<Mat4>& stored = world.node_matrices.get(n)) {
    m = *stored;
  } else {
    m[12] = centre[0];
    m[13] = centre[1];
    m[14] = centre[2];
    m[15] = 1.0F;
  }
  if (auto r = orient(m, *pose, mask); !r) return r;
  if (auto r = translate(m, *pose, mask, centre); !r) return r;
  // Scale goes to a vector of its own and not into the matrix. It is written after the last step
  // that can fail, so both overrides change together or not at all.
  if ((mask & animation::kScaleBits) != 0) {
    world.node_vectors.slot_mut(n) = Vec3{(*pose)[6], (*pose)[7], (*pose)[8]};
  }
  world.node_matrices.slot_mut(n) = m;
  return {};
}

}  // namespace

StepError world_animation(Game& game) {
  WorldAnimSet& set = game.collision.world_anims;
  if (set.entries.empty()) return std::nullopt;
  const Globals& g = game.globals;
  if (g.num_in_game_players <= 0 && (g.game_mode & kModeAnimatesWithoutPlayers) == 0) {
    return std::nullopt;
  }
  // Taken unsigned, a negative delay turns into a very large number, above the last resting value,
  // so the animations run.
  const auto delay = static_cast<std::uint32_t>(g.trig_cam_delay);
  if (delay >= kCameraDelayFirst && delay <= kCameraDelayLast) return std::nullopt;

  CollisionWorld& world = game.collision.world;
  for (std::size_t i = 0; i < set.entries.size(); ++i) {
    if (!set.entries[i].enabled) continue;
    std::expected<std::optional<std::uint64_t>, std::string> r =
        animate_object(set, i, game.items.object_words, world, g.spf, game.extra.stop_time != 0);
    // The first error ends the tick: entries before i have already advanced, and those after it
    // have not.
    if (!r) return std::move(r.error());
    if (!r->has_value()) continue;
    const std::size_t n = **r;
    ZEF_ASSERT(n < world.nodes->size(), "world animation node " + std::to_string(n) + " of " +
                                            std::to_string(world.nodes->size()));
    // animate_object poses before it wraps the frame, so the world still holds the pose from
    // before the wrap, and the effect is placed there.
    const Mat4 local = collision::node_matrix(world, n);
    const std::optional<std::uint32_t> parent = (*world.nodes)[n].parent;
    const collision::Outcome<Mat4> placed = collision::object_world_matrix(
        world, local, parent ? std::optional<std::size_t>(*parent) : std::nullopt);
    if (!placed) return std::string(placed.error());
    // The loop's wrap sets the node off again, as an effect breaks it.
    const Vec3 at{(*placed)[12], (*placed)[13], (*placed)[14]};
    if (StepError e = effects::break_world_object(game, n, at)) return e;
  }
  return std::nullopt;
}

// Runs one entry for one tick: the word selects the play flags, the node is posed at entry.frame,
// then the frame steps. The order means that a new frame is first seen on the next tick. An error
// leaves the frame and the word as they were, but the play flags, and after a step error the pose
// too, are already updated.
std::expected<std::optional<std::uint64_t>, std::string> animate_object(
    WorldAnimSet& set, std::size_t index, std::span<std::uint64_t> node_words,
    CollisionWorld& world, float spf, bool stop) {
  ZEF_ASSERT(index < set.entries.size(), "world animation " + std::to_string(index) + " of " +
                                             std::to_string(set.entries.size()));
  WorldAnim& entry = set.entries[index];
  // An entry whose node has no word is skipped before its flags or pose change.
  if (entry.node >= node_words.size()) return std::nullopt;
  std::uint64_t& slot = node_words[entry.node];
  const auto w = static_cast<std::uint32_t>(slot);
  const auto store_word = [&slot](std::uint32_t word) {
    // The upper 32 bits of the slot are carried over unchanged.
    slot = (slot & 0xFFFF'FFFF'0000'0000ULL) | word;
  };

  entry.play_flags = requested_play(entry.play_flags, w);
  if ((entry.play_flags & kPlaying) == 0) {
    // A stopped entry keeps its frame and last pose. The reached-end and reached-start bits of an
    // earlier run stay set.
    store_word(w & ~kAdvancing);
    return std::nullopt;
  }

  // Posing comes before the hold test below, so a held loop still has its node written on each
  // tick.
  if (auto posed = pose_node(set, entry, world); !posed) return std::unexpected(posed.error());

  // `stop` holds looping entries only; a run that plays once carries on. A held entry returns
  // without touching the word, so kAdvancing keeps its last value.
  if ((stop && (entry.play_flags & kLoop) != 0) || spf <= 0.0F) return std::nullopt;
  // The progress bits are formed anew on each step. `rest` has none of them, which lets the
  // branches that end a run leave kAdvancing clear.
  const std::uint32_t rest = w & ~(kAdvancing | kReachedEnd | kReachedStart);
  std::uint32_t word = rest | kAdvancing;
  // Frames advance at 30 a second: an spf of 1/60 moves half a frame.
  const ps2fpu::Result step = ps2fpu::mul(spf, kFramesPerSecond);
  if (!step) return std::unexpected(errors::numeric_domain());
  const int count = entry.frame_count;
  const int last = count - 1;
  std::optional<std::uint64_t> refresh;
  float frame = entry.frame;

  if ((entry.play_flags & kReverse) == 0) {
    const ps2fpu::Result f = ps2fpu::add(*step, entry.frame);
    if (!f) return std::unexpected(errors::numeric_domain());
    const std::int16_t k = frame_index(*f);
    // With 10 frames, last is 9: a sum of 8.9 truncates to 8 and is kept, while 9.0 counts as the
    // end.
    if (k < last) {
      // The marker clears only when the step lands on frame 0 or 1; a step that lands on 2 or
      // later leaves it set.
      if ((w & kStartMarker) != 0 && k <= 1) word &= ~kStartMarker;
      frame = *f;
    } else if ((entry.play_flags & kLoop) != 0) {
      word |= kReachedEnd;
      // The overshoot is dropped, so a loop restarts at exactly 0. kAdvancing stays set beside
      // kReachedEnd.
      frame = 0.0F;
      if ((w & kRefreshMask) == kRefreshValue) refresh = entry.node;
    } else {
      // The end of a single run holds the last frame with kAdvancing clear. While the request bit
      // stays set, each later step ends here again.
      word = rest | kReachedEnd;
      frame = static_cast<float>(last);
    }
  } else {
    const ps2fpu::Result f = ps2fpu::add(entry.frame, -*step);
    if (!f) return std::unexpected(errors::numeric_domain());
    // The start marker test reads k as the forward branch forms it, from this sum.
    const std::int16_t k = frame_index(*f);
    // The sum is tested and not k, because -0.5 truncates to 0 and would pass for a valid frame.
    if (*f >= 0.0F) {
      // The mirror of the forward test: with 10 frames the marker clears when k is 8 or more.
      if ((w & kStartMarker) != 0 && k >= count - 2) word &= ~kStartMarker;
      frame = *f;
    } else {
      // Reverse needs no loop case, as requested_play clears kLoop when it selects kReverse.
      word = rest | kReachedStart;
      frame = 0.0F;
    }
  }
  // Frame and word are stored after the last error return, so they stay in step with each other.
  entry.frame = frame;
  store_word(word);
  return refresh;
}

// Starts from identity at `base` on each call, so unlike pose_node it ignores a stored override.
// Scale channels have no effect on the result.
std::expected<Mat4, std::string> object_matrix_at(const WorldAnimSet& set, const WorldAnim& entry,
                                                  float t, const Vec3& base) {
  const std::uint16_t mask = entry.channel_mask;
  if ((mask & animation::kChannelBits) == 0) return at_origin();
  std::expected<Pose, std::string> pose = sample_entry(set, entry, t);
  if (!pose) return std::unexpected(std::move(pose.error()));
  Mat4 m = kIdentity4;
  m[12] = base[0];
  m[13] = base[1];
  m[14] = base[2];
  if (auto r = orient(m, *pose, mask); !r) return std::unexpected(std::move(r.error()));
  if (auto r = translate(m, *pose, mask, base); !r) return std::unexpected(std::move(r.error()));
  return m;
}

std::expected<Mat3, std::string> rotation_order1(const Vec3& angles) {
  return rotation(angles, true);
}

std::expected<Mat3, std::string> rotation_order0(const Vec3& angles) {
  return rotation(angles, false);
}

// Reads m as rows of four, so at(1, 2) is m[6], and returns pitch, yaw and roll in that order. Yaw
// near a quarter turn, a pitch cosine of exactly zero and the general case each take their own
// path.
std::expected<Vec3, std::string> extract_pyr(const Mat4& m) {
  const auto at = [&m](int r, int c) { return m[static_cast<std::size_t>(r * 4 + c)]; };
  const auto atan2 = [](float y, float x) -> std::expected<float, std::string> {
    const libm::Result r = libm::atan2f(y, x);
    if (!r) return std::unexpected(std::string("atan2f"));
    return *r;
  };
  const auto divide = [](float a, float b) -> std::expected<float, std::string> {
    const ps2fpu::Result r = ps2fpu::div(a, b);
    if (!r) return std::unexpected(std::string("ExtractPYR div"));
    return *r;
  };
  const ps2fpu::Result d = ps2fpu::add(-collision::detail::abs(at(0, 2)), 1.0F);
  if (!d) return std::unexpected(errors::numeric_domain());

  // Here pitch and roll turn about the same axis and cannot be told apart, so the whole turn goes
  // to pitch and roll is set to 0.
  if (collision::detail::abs(*d) < kGimbalLimit) {
    const auto pitch = atan2(at(2, 1), at(1, 1));
    if (!pitch) return std::unexpected(pitch.error());
    return Vec3{*pitch, at(0, 2) > 0.0F ? -kHalfPi : kHalfPi, 0.0F};
  }

  const auto pitch = atan2(-at(1, 2), at(2, 2));
  if (!pitch) return std::unexpected(pitch.error());
  const libm::Result c = libm::cosf(*pitch);
  if (!c) return std::unexpected(std::string("cosf"));
  std::expected<float, std::string> yaw;
  // The sine-like and cosine-like arguments of the roll's atan2 at the end; each branch fills them
  // from elements it can use.
  float p = 0.0F;
  float q = 0.0F;
  // at(2, 2) cannot be divided by a zero cosine, so row 1 supplies the yaw's second argument, with
  // its sign chosen by the sign of the pitch.
  if (*c == 0.0F) {
    if (*pitch > 0.0F) {
      yaw = atan2(-at(0, 2), -at(1, 2));
      p = -at(2, 0);
      q = -at(2, 1);
    } else {
      yaw = atan2(-at(0, 2), at(1, 2));
      p = at(2, 0);
      q = at(2, 1);
    }
    if (!yaw) return std::unexpected(yaw.error());
  } else {
    const auto signed_max = [](bool negative) { return negative ? -kFloatMax : kFloatMax; };
    float big_c = 0.0F;
    // A subnormal divisor is handled like zero: the quotient becomes the largest float, signed as
    // a division would sign it. An at(2, 2) of -0.5 over a tiny positive cosine gives -kFloatMax.
    if (std::fpclassify(*c) == FP_SUBNORMAL) {
      big_c = signed_max(std::signbit(at(2, 2)) != std::signbit(*c));
    } else {
      const auto v = divide(at(2, 2), *c);
      if (!v) return std::unexpected(v.error());
      big_c = *v;
    }
    yaw = atan2(-at(0, 2), big_c);
    if (!yaw) return std::unexpected(yaw.error());
    if (big_c == 0.0F || std::fpclassify(big_c) == FP_SUBNORMAL) {
      // The numerator is -at(0, 1), so equal signs here mean a negative quotient; that is why this
      // test uses == and the one above !=.
      p = signed_max(std::signbit(big_c) == std::signbit(at(0, 1)));
    } else {
      const auto v = divide(-at(0, 1), big_c);
      if (!v) return std::unexpected(v.error());
      p = *v;
    }
    const ps2fpu::Result qv = ps2fpu::div_or_max(at(0, 0), big_c);
    if (!qv) return std::unexpected(std::string("ExtractPYR div"));
    q = *qv;
  }
  const auto roll = atan2(p, q);
  if (!roll) return std::unexpected(roll.error());
  return Vec3{*pitch, *yaw, *roll};
}

// Disabled records are kept too, so an entry's index equals its record's index in the table.
WorldAnimSet build_set(SharedBytes data, const WorldAnimTable& table) {
  WorldAnimSet set;
  set.data = std::move(data);
  set.delta_offsets = table.delta_offsets;
  set.entries.reserve(table.records.size());
  for (const WorldAnimRecord& r : table.records) {
    // A negative node is stored as 0, so `enabled` must be tested before `node` is used: a record
    // for node -1 looks like node 0 but is disabled. `enabled` depends on the record's `frames`,
    // while stepping uses `frame_count`.
    set.entries.push_back(WorldAnim{
        .node = static_cast<std::uint64_t>(std::max<std::int16_t>(r.node, 0)),
        .key_offset = std::uint64_t{r.key_offset} + table.key_base_offset,
        .frame = 0.0F,
        .frame_count = r.frame_count,
        .play_flags = kEnabledPlayFlags,
        .channel_mask = r.channel_mask,
        .channel_count = r.channel_count,
        .enabled = r.node >= 0 && r.frames > 0,
    });
  }
  return set;
}

std::vector<SequenceRef> sequence_indices(std::span<const std::string> names,
                                          const formats::AnimTree* tree) {
  std::vector<SequenceRef> out;
  // A null tree gives an empty list, not one blank per name, so check the size before indexing by
  // name position.
  if (tree == nullptr) return out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    // The first sequence wins when a name occurs twice.
    const auto it = std::ranges::find(tree->sequences, name, &formats::AnimSequence::name);
    if (it == tree->sequences.end()) {
      // An unknown name still takes a place, which keeps later results lined up with their names.
      out.push_back({});
    } else {
      out.push_back({static_cast<std::int32_t>(it - tree->sequences.begin()),
                     static_cast<std::uint16_t>(it->frame_count)});
    }
  }
  return out;
}

// Nodes come in table order and are not made unique: two enabled entries on one node list it
// twice.
std::vector<std::uint64_t> animated_nodes(const WorldAnimSet& set) {
  std::vector<std::uint64_t> nodes;
  for (const WorldAnim& a : set.entries) {
    if (a.enabled) nodes.push_back(a.node);
  }
  return nodes;
}

}  // namespace zef::core::world_anim
