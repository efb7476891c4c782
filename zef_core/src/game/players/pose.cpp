// A player's pose, floor and derived world points.

#include "zef/core/game/players/pose.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/frontend/record_fields.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {

namespace {

namespace pf = player_field;

constexpr std::string_view kCollisionPath = "unsupported collision path: ";
constexpr std::string_view kIdleOutsideTree = "player idle sequence outside the class tree";
// The idle sequence is the sequence of motion code 0.
constexpr std::size_t kIdleSequence = pf::kMotionTable;
// The idle start's sequence word: one tick per frame, not looping.
constexpr std::int16_t kIdleTicksPerFrame = 1;
constexpr std::uint32_t kFloorTag = 1;

std::string collision_path(std::string_view text) {
  return std::string(kCollisionPath) + std::string(text);
}

// The record keeps rows of four floats, 16 bytes apart, so the fourth of each row is skipped: row
// 2, column 1 is read from byte 36 and lands in m[7].
Mat3 orientation(const PlayerRecord& p) {
  Mat3 m{};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) m[3 * r + c] = p.f32_at(pf::kMatrix + 16 * r + 4 * c);
  }
  return m;
}

}  // namespace

namespace pcontact {

// Probes for a floor while the game is in play and stores the answer; in other modes it reports
// the floor object already stored. If the depth sum or the probe fails, the record is left
// unchanged.
std::expected<bool, std::string> find_floor(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  if (game.globals.game_mode == game_mode::kInPlay) {
    // The probe reaches 3.0 further down than kReach2, so a kReach2 of 2.0 gives a lower bound of
    // -5.0.
    ps2fpu::Result depth = ps2fpu::add(p.f32_at(pf::kReach2), 3.0F);
    if (!depth) return std::unexpected(errors::numeric_domain());
    collision::Outcome<SweepResult> r =
        collision::probe_vertical(game.collision.world, p.f32_at(pf::kReach), 0.0F, -*depth,
                                  record::read_vec3(p, pf::kTranslation), 0, kFloorTag);
    if (!r) return std::unexpected(collision_path(r.error()));
    const SweepHit& hit = r->hits[0];
    // The node is stored plus one so that 0 can mean no floor; node 0 is kept as 1. Code that uses
    // the field as a node index has to subtract one.
    p.set_i32(pf::kFloorObject,
              hit.kind == SweepHit::kNoHit ? 0 : static_cast<std::int32_t>(hit.node + 1));
    // Set after each successful probe, whether or not a floor was found or the floor changed.
    p.set_u16(pf::kMotionBits, p.u16_at(pf::kMotionBits) | motion_bit::kReattach);
  }
  return p.i32_at(pf::kFloorObject) != 0;
}

}  // namespace pcontact

namespace doplayers {

// Reads all sixteen floats in storage order, the counterpart of set_player_matrix. Together they
// keep the byte layout out of the transform code.
Mat4 player_matrix(const PlayerRecord& record) {
  Mat4 m{};
  for (std::size_t k = 0; k < 16; ++k) m[k] = record.f32_at(pf::kMatrix + 4 * k);
  return m;
}

void set_player_matrix(PlayerRecord& record, const Mat4& m) {
  for (std::size_t k = 0; k < 16; ++k) record.set_f32(pf::kMatrix + 4 * k, m[k]);
}

// Turns the empty result of the collision product into the numeric error text that callers here
// pass on.
std::expected<Mat4, std::string> matrix_product(const Mat4& a, const Mat4& b) {
  std::optional<Mat4> m = collision::matrix_product(a, b);
  if (!m) return std::unexpected(errors::numeric_domain());
  return *m;
}

// Expresses m in the parent's space, or returns it unchanged in meaning when there is no parent. A
// parent without rotation takes a short path that just subtracts translations; any other is
// inverted and multiplied in.
std::expected<Mat4, std::string> relative_transform(const Mat4& m,
                                                    const std::optional<Mat4>& parent) {
  Mat4 out{};
  for (std::size_t k = 0; k < 16; ++k) {
    // Adding zero sends every element through ps2fpu, so a value it cannot handle ends in an error
    // here, even when there is no parent.
    ps2fpu::Result v = ps2fpu::add(m[k], 0.0F);
    if (!v) return std::unexpected(errors::numeric_domain());
    out[k] = *v;
  }
  if (!parent) return out;
  const Mat4& q = *parent;
  // Compares the nine rotation elements exactly, so a parent turned by the slightest amount takes
  // the inverse path.
  const bool plain = q[0] == 1.0F && q[5] == 1.0F && q[10] == 1.0F && q[1] == 0.0F &&
                     q[2] == 0.0F && q[4] == 0.0F && q[6] == 0.0F && q[8] == 0.0F && q[9] == 0.0F;
  if (plain) {
    // Elements 12 to 14 are the translation: a matrix at (5, 0, 2) under a parent at (3, 0, 2)
    // comes out at (2, 0, 0), with its rotation untouched.
    for (std::size_t k = 12; k < 15; ++k) {
      ps2fpu::Result v = ps2fpu::add(out[k], -q[k]);
      if (!v) return std::unexpected(errors::numeric_domain());
      out[k] = *v;
    }
    return out;
  }
  collision::Outcome<Mat4> inverse = collision::invert_rigid_matrix(q);
  if (!inverse) return std::unexpected(std::string(inverse.error()));
  // The inverse has to be the first factor; matrix products do not commute, and swapping them
  // would give a different pose.
  return matrix_product(*inverse, out);
}

// Derives the world centre and position from the local points, the translation and the
// orientation, so it has to run after a pose change for them to match. Both results are computed
// before either is written, and a failure leaves the old pair intact.
StepError update_world_points(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const Vec3 at = record::read_vec3(p, pf::kTranslation);
  const Mat3 m = orientation(p);
  const std::uint32_t flags = p.u32_at(pf::kPointFlags);
  std::expected<Vec3, std::string> centre =
      player_collision::offset_point(at, record::read_vec3(p, pf::kLocalCentre), flags, m);
  if (!centre) return std::move(centre.error());
  std::expected<Vec3, std::string> point =
      player_collision::offset_point(at, record::read_vec3(p, pf::kLocalPoint), flags, m);
  if (!point) return std::move(point.error());
  record::write_vec3(p, pf::kCentre, *centre);
  record::write_vec3(p, pf::kPosition, *point);
  return std::nullopt;
}

// Records the player's matrix in the space of the object it rides, or in world space when it rides
// none. A player whose attached bit is already set keeps the existing attachment, and its world
// points are not refreshed either.
StepError attach_to_floor_object(Game& game, std::size_t row, std::int32_t update_points) {
  PlayerRecord& p = game.players[row];
  if ((p.u16_at(pf::kMotionBits) & motion_bit::kAttached) != 0) return std::nullopt;
  PlayersState& ps = game.player_state;
  const ObjectParent& parent = ps.object_parents[row];
  Mat4 local{};
  if (parent.riding != 0) {
    collision::Outcome<Mat4> l =
        collision::to_object_local(game.collision.world, player_matrix(p), parent.object);
    if (!l) return std::string(l.error());
    local = *l;
  } else {
    std::expected<Mat4, std::string> l = relative_transform(player_matrix(p), std::nullopt);
    if (!l) return std::move(l.error());
    local = *l;
  }
  // Stored before the optional point update, so if that update fails the new attachment remains.
  ps.attachments[row] = Attachment{.valid = 1, .matrix = local};
  if (update_points != 0) return update_world_points(game, row);
  return std::nullopt;
}

// Three rows copy the orientation and leave the target's fourth row, and so its place, alone; four
// rows copy the place too. The angles go along in both cases so that they agree with the copied
// orientation.
void copy_player_pose(Game& game, std::size_t from, std::size_t to, std::size_t rows) {
  ZEF_ASSERT(rows == 3 || rows == 4, "pose copy of other than 3 or 4 rows");
  // Taken by value, so the source stays constant while the target is written, even if both rows
  // are the same.
  const PlayerRecord source = game.players[from];
  PlayerRecord& target = game.players[to];
  for (std::size_t k = 0; k < 4 * rows; ++k) {
    target.set_f32(pf::kMatrix + 4 * k, source.f32_at(pf::kMatrix + 4 * k));
  }
  record::write_vec3(target, pf::kAngles, record::read_vec3(source, pf::kAngles));
}

// Replaces the orientation by a pure turn about the y axis, discarding any earlier tilt. It writes
// neither kAngles nor the points that update_world_points derives.
StepError set_pose_yaw(Game& game, std::size_t row, float yaw,
                       const std::optional<Vec3>& position) {
  Mat3 m = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
  // The turn is worked out on a local matrix first, so a failure returns before the record is
  // touched.
  if (collision::Outcome<void> r = collision::rotate_about_y(m, yaw); !r) {
    return collision_path(r.error());
  }
  PlayerRecord& p = game.players[row];
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) p.set_f32(pf::kMatrix + 16 * r + 4 * c, m[3 * r + c]);
    p.set_f32(pf::kMatrix + 16 * r + 12, 0.0F);
  }
  // Without a position the fourth row stays as it was; with one, its last element is set to 1 to
  // keep the matrix a valid transform.
  if (position) {
    record::write_vec3(p, pf::kTranslation, *position);
    p.set_f32(pf::kMatrix + 60, 1.0F);
  }
  return std::nullopt;
}

// Acts when the channel's sequence lies outside the class tree, and leaves a valid running
// sequence alone. With a tree of 12 entries, sequence 11 is kept and 12 is replaced by the idle
// one.
StepError start_idle_sequence(Game& game, std::size_t row) {
  const std::vector<ClassTreeEntry>& tree = game.player_state.class_trees[row];
  PlayerRecord& p = game.players[row];
  if (tree.empty() || p.u16_at(pf::kChannelSequence) < tree.size()) return std::nullopt;
  // A negative table entry becomes sequence 0 before the narrowing cast, which would otherwise
  // turn -1 into 65535.
  const auto idle = static_cast<std::uint16_t>(std::max(p.i32_at(kIdleSequence), 0));
  if (idle >= tree.size()) return std::string(kIdleOutsideTree);
  AnimChannel channel;
  const AnimStart start{.base_frame_time = 1.0F,
                        .clock = game.globals.atime,
                        .speed = game.globals.anim_time_scale,
                        .sequence = static_cast<std::int16_t>(idle),
                        .frame_count = static_cast<std::int16_t>(tree[idle].length),
                        .ticks_per_frame = kIdleTicksPerFrame,
                        .active = 1};
  if (!setup::init_anim(channel, start)) return errors::numeric_domain();
  // Stored after init_anim has succeeded, so a failed start leaves both the channel and the record
  // as they were.
  game.player_state.anims[row].channel = channel;
  // The record's animation block takes the channel's sequence and time.
  static_assert(pf::kChannelSequence == record::kPlayerAnimBlock &&
                pf::kChannelTime == record::kPlayerAnimBlock + 10);
  // The block is read, changed in two fields and written back, which preserves its other fields.
  AnimBlock block = record::read_anim_block(p, record::kPlayerAnimBlock);
  block.sequence = static_cast<std::uint16_t>(channel.sequence);
  // The frame is stored as its float bit pattern; a numeric conversion would put a different word
  // in the record.
  block.word_b = std::bit_cast<std::uint32_t>(channel.frame);
  record::write_anim_block(p, record::kPlayerAnimBlock, block);
  p.set_f32(pf::kChannelSpeed, 1.0F);
  return std::nullopt;
}

}  // namespace doplayers

}  // namespace zef::core
