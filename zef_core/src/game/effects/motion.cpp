// Effect placement and motion: the parent placement, the write-back of the
// transform relative to the parent, the facing along the velocity and the
// streak quad.
#include <algorithm>
#include <bit>
#include <cmath>

#include "../collision/exact.hpp"
#include "update_steps.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/animation/node_chain.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/effects/update.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::effects {

namespace ef = effect_field;

namespace {

using Exact = collision::detail::Exact;

constexpr std::uint64_t kFree = 2;
// Same number as kFree but for another field: this one is compared with critter_link_kind, the
// other with the node's kind.
constexpr std::uint64_t kNoLink = 2;
constexpr float kSlowSquared = std::bit_cast<float>(0x3A83'126FU);  // 0.001
constexpr float kFrame = std::bit_cast<float>(0x3D08'8889U);        // 0.0333333
constexpr float kMinSide = 0.25F;
// Both bits must be set to hold an effect in place; one alone does not stop it.
constexpr std::uint32_t kStill = 0xC000;  // flag bits 14 and 15
constexpr std::uint32_t kFaceVelocity = 0x2'0000;
constexpr std::uint32_t kHoming = 0x4000'0000;

std::unexpected<std::string> domain(std::source_location where = std::source_location::current()) {
  return std::unexpected(errors::numeric_domain(where));
}

// Covers an index past the table as well as an emptied entry, so a node may keep the index of a
// critter that is gone.
bool critter_live(const Game& game, std::uint64_t slot) {
  const auto& table = game.critters.table;
  return slot < table.size() && table[slot].has_value();
}

// Matrices are stored by rows, with the translation in elements 12 to 14, and a vector is
// multiplied from the left. The other helpers here index with the same layout.
Mat4 with_translation(const Mat3& r, const Vec3& p) {
  return {r[0], r[1], r[2], 0.0F, r[3], r[4], r[5], 0.0F,
          r[6], r[7], r[8], 0.0F, p[0], p[1], p[2], 1.0F};
}

Mat3 rotation_of(const Mat4& m) {
  return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

// The parent matrix of a player or enemy parent (parent kind bit 0: enemy).
Mat4 parent_matrix(const Game& game, const EffectNode& n) {
  // A parent_kind of 2 has bit 0 clear and would be read as a player here, so callers rule it out
  // first.
  if ((n.parent_kind & 1U) != 0) {
    ZEF_ASSERT(n.parent_enemy < game.enemies.records.size(), "effect parent enemy");
    return read_enemy_matrix(game.enemies.records[n.parent_enemy]);
  }
  ZEF_ASSERT(n.parent_player < game.players.size(), "effect parent player");
  return doplayers::player_matrix(game.players[n.parent_player]);
}

// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x), console-exact.
Vec3 cross(Exact& x, const Vec3& a, const Vec3& b) {
  return {x.sub(x.mul(a[1], b[2]), x.mul(a[2], b[1])), x.sub(x.mul(a[2], b[0]), x.mul(a[0], b[2])),
          x.sub(x.mul(a[0], b[1]), x.mul(a[1], b[0]))};
}

}  // namespace

// Gives one component of the product, the vector against column j. Callers loop j from 0 to 2 for
// a whole row: (0, 0, 2) against a matrix whose last row is (1, 0, 0) gives 2, 0, 0.
std::expected<float, std::string> vec_times_mat3(const Vec3& v, const Mat3& m, std::size_t j) {
  Exact x;
  const float r = x.add(x.add(x.mul(v[0], m[j]), x.mul(v[1], m[3 + j])), x.mul(v[2], m[6 + j]));
  if (x.failed) return domain();
  return r;
}

Mat4 read_enemy_matrix(const EnemyRecord& record) {
  // The matrix occupies bytes 16 to 79 of the enemy record, sixteen floats in row order.
  constexpr std::size_t kMatrix = 16;
  Mat4 m{};
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = record.f32_at(kMatrix + 4 * i);
  return m;
}

// An empty result covers a free node, no parent, no link and a critter that is no longer live.
// place_on_parent and write_back both ask here, so they agree on when the critter chain applies.
std::optional<CritterLink> critter_node_link(const Game& game, std::size_t slot) {
  const EffectNode& n = game.effects.nodes.at(slot);
  if (n.kind == kFree || n.parent_kind == 2 || n.critter_link_kind == kNoLink) return std::nullopt;
  if (!critter_live(game, n.parent_critter)) return std::nullopt;
  return CritterLink{.critter = n.parent_critter,
                     .kind = n.critter_link_kind,
                     .node = static_cast<std::size_t>(n.critter_node)};
}

// Takes a world transform back into the space of the linked node, which lets write_back store a
// local placement that place_on_parent can compose again. The chain is undone from its last entry
// to its first, because matrix products must be unwound in reverse.
std::expected<Mat4, std::string> local_from_critter_chain(const Game& game, const CritterLink& link,
                                                          Mat4 world) {
  const auto chain = critters::collect_node_chain(game, link.critter, link.kind != 0, link.node);
  if (!chain) return std::unexpected(chain.error());
  for (auto it = chain->rbegin(); it != chain->rend(); ++it) {
    // Such an entry contributes an offset but no rotation, so subtracting its translation is the
    // whole inverse and the rotation in world stays as it is.
    if ((it->flags & animation::kTranslationOnly) != 0) {
      Exact x;
      for (std::size_t k = 0; k < 3; ++k) world[12 + k] = x.sub(world[12 + k], it->matrix[12 + k]);
      if (x.failed)
        return std::unexpected("UnparentMatrix: " + std::string(collision::kNumericDomain));
      continue;
    }
    const collision::Outcome<Mat4> inv = collision::invert_rigid_matrix(it->matrix);
    if (!inv) return std::unexpected("UnparentMatrix: " + std::string(inv.error()));
    const collision::Outcome<Mat4> m = collision::multiply_matrices(*inv, world);
    if (!m) return std::unexpected("UnparentMatrix: " + std::string(m.error()));
    world = *m;
  }
  return world;
}

// Step 1: the world transform from the parent, all twelve values written at once.
StepError place_on_parent(Game& game, std::size_t slot) {
  EffectNode& n = game.effects.nodes.at(slot);
  if (n.kind == kFree) return std::nullopt;
  if (const std::optional<CritterLink> link = critter_node_link(game, slot)) {
    const auto chain =
        critters::collect_node_chain(game, link->critter, link->kind != 0, link->node);
    if (!chain) return chain.error();
    // The local placement is the starting entry, and the chain's matrices carry it into the world.
    const ChainEntry start{.matrix = with_translation(n.local_rotation, n.local_offset)};
    const std::optional<animation::Composed> w =
        animation::compose_chain(start, *chain, std::nullopt);
    if (!w) return std::string("effect GetWorldMat");
    n.world_rotation = rotation_of(w->matrix);
    n.world_position = {w->matrix[12], w->matrix[13], w->matrix[14]};
    return std::nullopt;
  }
  // A node whose critter has gone also ends here, since its link kind is still set. It keeps its
  // last world placement and is not taken for the child of a player or enemy.
  if (n.parent_kind == 2 || n.parent_kind == 3 || n.critter_link_kind != kNoLink) {
    return std::nullopt;
  }
  const Mat4 pm = parent_matrix(game, n);
  const Mat3 rp = rotation_of(pm);
  Vec3 position{};
  Mat3 rotation{};
  Exact x;
  for (std::size_t j = 0; j < 3; ++j) {
    const auto c = vec_times_mat3(n.local_offset, rp, j);
    if (!c) return c.error();
    // The offset is turned by the parent first and moved second. With a parent at (10, 0, 0) whose
    // last row is (1, 0, 0), offset (0, 0, 2) lands at (12, 0, 0).
    position[j] = x.add(*c, pm[12 + j]);
  }
  if (x.failed) return errors::numeric_domain();
  for (std::size_t i = 0; i < 3; ++i) {
    const Vec3 row = {n.local_rotation[3 * i], n.local_rotation[3 * i + 1],
                      n.local_rotation[3 * i + 2]};
    for (std::size_t j = 0; j < 3; ++j) {
      const auto c = vec_times_mat3(row, rp, j);
      if (!c) return c.error();
      rotation[3 * i + j] = *c;
    }
  }
  // An error above returns before this point, so the node never holds a mixture of old and new
  // values.
  n.world_rotation = rotation;
  n.world_position = position;
  return std::nullopt;
}

// Step 13: the node takes the new transform and, under a parent, the
// placement relative to it.
StepError write_back(Game& game, std::size_t slot, const Mat3& r, const Vec3& p) {
  const Mat4 w = with_translation(r, p);
  std::optional<Mat4> local;
  const EffectNode& n = game.effects.nodes.at(slot);
  if (const std::optional<CritterLink> link = critter_node_link(game, slot)) {
    auto l = local_from_critter_chain(game, *link, w);
    if (!l) return l.error();
    local = *l;
  } else if (n.parent_kind != 2 && n.critter_link_kind == kNoLink) {
    auto l = doplayers::relative_transform(w, parent_matrix(game, n));
    if (!l) return l.error();
    local = *l;
  }
  // The local placement is worked out before anything is stored. A failure there leaves the node's
  // world and local values as they were, still matching each other.
  EffectNode& out = game.effects.nodes[slot];
  out.world_rotation = r;
  out.world_position = p;
  if (local && out.parent_kind != 2) {
    out.local_offset = {(*local)[12], (*local)[13], (*local)[14]};
    out.local_rotation = rotation_of(*local);
  }
  return std::nullopt;
}

// Returns true when the effect fell out of the world and was killed, so the caller must stop
// working on that slot. The position changes only in the frame's working copy, while the velocity
// goes straight into the record.
std::expected<bool, std::string> move_effect(Game& game, EffectFrame& f) {
  EffectSlot& r = game.effects.records[f.slot];
  const std::uint32_t flags = r.u32_at(ef::kFlags);
  const float spf = game.globals.spf;
  Vec3 v = record::read_vec3(r, ef::kVelocity);
  Exact x;
  bool moved = false;
  const EffectNode& n = game.effects.nodes[f.slot];
  // A homing effect whose target is gone falls through to the ordinary branches and flies on with
  // its last velocity.
  if ((flags & kHoming) != 0 && n.kind == 1 && critter_live(game, n.homing_critter)) {
    const auto m =
        critter_hits::node_world_matrix(game, n.homing_critter, n.homing_node, std::nullopt);
    if (!m) return std::unexpected(m.error());
    Vec3 d = {x.sub((*m)[12], f.position[0]), x.sub((*m)[13], f.position[1]),
              x.sub((*m)[14], f.position[2])};
    if (x.failed) return domain();
    if (auto e = collision::normalize_vector(d); !e) {
      return std::unexpected("unsupported collision path: " + std::string(e.error()));
    }
    // For a homing effect kFall is the speed of approach and not a downward pull. At 12 with a
    // step of 1/30 second it moves 0.4 towards the target node.
    const float speed = r.f32_at(ef::kFall);
    for (std::size_t k = 0; k < 3; ++k) v[k] = x.mul(d[k], speed);
    if (x.failed) return domain();
    record::write_vec3(r, ef::kVelocity, v);
    for (std::size_t k = 0; k < 3; ++k) f.position[k] = x.add(x.mul(v[k], spf), f.position[k]);
    if (x.failed) return domain();
    moved = true;
  } else if ((flags & kStill) == kStill) {
    return false;
  } else {
    // Motion is judged and applied with the velocity from before this step, and the slowed one is
    // stored for the next. An effect at rest with kFall 30 stays put for a step of 1/30 second,
    // stores a y of -1 and starts falling on the following call.
    moved = v[0] != 0.0F || v[1] != 0.0F || v[2] != 0.0F;
    Vec3 slowed = {x.sub(v[0], x.mul(r.f32_at(ef::kSlowing), spf)),
                   x.sub(v[1], x.mul(r.f32_at(ef::kFall), spf)),
                   x.sub(v[2], x.mul(r.f32_at(ef::kSlowing + 4), spf))};
    if (x.failed) return domain();
    if (moved) {
      for (std::size_t k = 0; k < 3; ++k) f.position[k] = x.add(x.mul(v[k], spf), f.position[k]);
      if (x.failed) return domain();
    }
    record::write_vec3(r, ef::kVelocity, slowed);
  }
  if (!moved) return false;
  f.changed = true;
  // The limit lies 25 below the world's bottom, and twice the radius is allowed on top. With
  // bottom 0 and radius 1 the effect is killed once its y drops below -27.
  const float bottom = x.add(game.globals.world_bottom, -25.0F);
  const float low = x.add(x.mul(r.f32_at(ef::kBaseRadius), 2.0F), f.position[1]);
  if (x.failed) return domain();
  if (bottom > low) {
    // The header is cleared first, so kill_effect already sees 0 there.
    r.set_i32(ef::kHeader, 0);
    kill_effect(game, f.slot, true);
    return true;
  }
  return false;
}

StepError turn_effect(Game& game, EffectFrame& f) {
  const EffectSlot& r = game.effects.records[f.slot];
  // Facing the velocity replaces the whole rotation, so nothing accumulates from earlier frames
  // and spin has no say.
  if ((r.u32_at(ef::kFlags) & kFaceVelocity) != 0) {
    const auto m =
        orientation_from_velocity(record::read_vec3(r, ef::kVelocity), camera_forward(game));
    if (!m) return m.error();
    f.rotation = *m;
    f.changed = true;
    return std::nullopt;
  }
  const float spf = game.globals.spf;
  const Vec3 spin = record::read_vec3(r, ef::kSpin);
  Exact x;
  const auto turned = [&](collision::Outcome<void> o) -> StepError {
    if (!o) return "spin: " + std::string(o.error());
    f.changed = true;
    return std::nullopt;
  };
  // The three turns are applied one after the other to the same rotation, x, then y, then z.
  // Rotations do not commute, so another order would give another pose. A rate of 3 over 1/30
  // second turns by 0.1 radian.
  if (spin[0] != 0.0F || std::isnan(spin[0])) {
    // The x rate is negated, unlike y and z.
    const float a = x.mul(-spin[0], spf);
    if (x.failed) return errors::numeric_domain();
    if (auto e = turned(collision::rotate_rows(f.rotation, a, 1, 2))) return e;
  }
  if (spin[1] != 0.0F || std::isnan(spin[1])) {
    const float a = x.mul(spin[1], spf);
    if (x.failed) return errors::numeric_domain();
    if (auto e = turned(collision::rotate_about_y(f.rotation, a))) return e;
  }
  if (spin[2] != 0.0F || std::isnan(spin[2])) {
    const float a = x.mul(spin[2], spf);
    if (x.failed) return errors::numeric_domain();
    if (auto e = turned(collision::rotate_rows(f.rotation, a, 0, 1))) return e;
  }
  return std::nullopt;
}

// Without a camera the result is empty and each user has its own substitute:
// orientation_from_velocity builds from pitch and heading, update_streak_quad looks along +Z.
std::optional<Vec3> camera_forward(const Game& game) {
  if (!game.camera.state) return std::nullopt;
  return record::read_vec3(game.camera.state->cam, 32);
}

std::expected<Mat3, std::string> orientation_from_velocity(const Vec3& v,
                                                           const std::optional<Vec3>& camera) {
  Exact x;
  const float s = x.add(x.add(x.mul(v[0], v[0]), x.mul(v[1], v[1])), x.mul(v[2], v[2]));
  if (x.failed) return domain();
  // Below a speed of about 0.032 the direction means little, so the rotation is the identity.
  if (s < kSlowSquared) return collision::kIdentity3;
  if (camera) {
    Vec3 u = v;
    if (auto e = critter_ai::normalize_vec3(u); !e) return std::unexpected(e.error());
    // Row 2 follows the flight and row 1 is at right angles to both flight and view, so the shape
    // turns with the camera. Flying along +Z with the camera looking along +X gives side (0, 1,
    // 0), up (1, 0, 0) and so the identity.
    Vec3 side = cross(x, u, *camera);
    if (x.failed) return domain();
    if (auto e = critter_ai::normalize_vec3(side); !e) return std::unexpected(e.error());
    // No normalising is needed here, since side and u are unit vectors at right angles.
    const Vec3 up = cross(x, side, u);
    if (x.failed) return domain();
    return Mat3{up[0], up[1], up[2], side[0], side[1], side[2], u[0], u[1], u[2]};
  }
  const float h = x.hypot(v[0], v[2]);
  if (x.failed) return domain();
  const libm::Result elevation = libm::atan2f(v[1], h);
  if (!elevation) return domain();
  // Only half of the climb angle goes into the pitch: velocity (0, 1, 1) climbs at 0.785 radian
  // and is pitched by 0.393, with a heading of 0.
  const float pitch = x.mul(*elevation, 0.5F);
  const libm::Result heading = libm::atan2f(v[0], v[2]);
  if (x.failed || !heading) return domain();
  const auto m = enemy_ai::rotation_matrix(pitch, *heading, 0.0F);
  if (!m) return std::unexpected(m.error());
  return rotation_of(*m);
}

// Rebuilds the four corners of the streak from the record's velocity and the node's world
// position, so it should run after the node has its new position. It uses plain float arithmetic
// and reports no error.
void update_streak_quad(Game& game, std::size_t slot) {
  EffectNode& n = game.effects.nodes.at(slot);
  if (n.kind == kFree || (n.streak & 1U) == 0) return;
  n.streak = 1;
  const EffectSlot& r = game.effects.records[slot];
  const float w = r.f32_at(ef::kStreak + 4);
  const float lead = r.f32_at(ef::kStreak) * kFrame;
  // Time since the effect began: a duration of 3 ending at 13 gives 0.5 when the clock shows 10.5.
  const float elapsed = r.f32_at(ef::kDuration) - (r.f32_at(ef::kEndTime) - game.globals.atime);
  const float half = w * 0.5F;
  // The tail reaches back to where the missile was t seconds ago at its present velocity. Limiting
  // t to the elapsed time lets the tail grow from nothing at launch, and half the width value caps
  // it: width 1 at speed 20 stops at 10 units.
  const float t = half < elapsed ? half : elapsed;
  const Vec3 v = record::read_vec3(r, ef::kVelocity);
  const float len2 = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
  Vec3 u = v;
  // With no velocity u stays zero, which makes side and c zero too, and all four corners collapse
  // onto the node's position without a division by zero.
  if (len2 != 0.0F) {
    const float len = std::sqrt(len2);
    u = {v[0] / len, v[1] / len, v[2] / len};
  }
  const Vec3 f = camera_forward(game).value_or(Vec3{0.0F, 0.0F, 1.0F});
  const Vec3 side = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2],
                     u[0] * f[1] - u[1] * f[0]};
  const float k = (side[0] * side[0] + side[1] * side[1]) + side[2] * side[2];
  Vec3 c{};
  if (k != 0.0F) {
    const float l = std::sqrt(k);
    // With a unit view vector, side is shorter the closer the flight runs to the line of sight.
    // The floor of 0.25 keeps such a streak from thinning away: a length of 0.1 is widened to
    // 0.25.
    const float scale = std::max(l, kMinSide);
    c = {side[0] / l * scale, side[1] / l * scale, side[2] / l * scale};
  }
  const Vec3& p = n.world_position;
  Vec3 back{};
  Vec3 front{};
  for (std::size_t i = 0; i < 3; ++i) {
    back[i] = p[i] - t * v[i];
    front[i] = p[i] + lead * v[i];
  }
  // The offsets go to both sides, so the tail is 0.2 and the front 1.6 of the width across when c
  // has length 1. The corners run back, front, front, back, which goes round the quad without
  // crossing.
  const float near_w = 0.1F * w;
  const float far_w = 0.8F * w;
  for (std::size_t i = 0; i < 3; ++i) {
    n.streak_corners[i] = back[i] + near_w * c[i];
    n.streak_corners[3 + i] = front[i] + far_w * c[i];
    n.streak_corners[6 + i] = front[i] - far_w * c[i];
    n.streak_corners[9 + i] = back[i] - near_w * c[i];
  }
}

}  // namespace zef::core::effects
