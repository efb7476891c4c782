/*
 * Turns a player's shot into running missile effects. aim_player_missile bends the wanted
 * direction towards what the player may hit and returns the range, while launch_missile takes a
 * direction and does the launch. The launch picks a missile row from the player and launch flags,
 * then tests for a wall and an item close to the launch point, which can end the shot before a
 * missile exists. Otherwise it starts one, three or five missiles, hangs trails on them and stores
 * their slots in the game's effect state. Failures travel back as error strings.
 */
#include "zef/core/game/effects/missile_launch.hpp"

#include <algorithm>
#include <bit>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/effects/missiles.hpp"
#include "zef/core/game/effects/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core::effects {

namespace ef = effect_field;
namespace lf = launch_flag;

namespace {

using Exact = collision::detail::Exact;

// Player record fields.
constexpr std::size_t kSlot = 0;
constexpr std::size_t kClass = 8;
constexpr std::size_t kRows = 32;  // three rows of 16 bytes
constexpr std::size_t kHand = 112;
constexpr std::size_t kDamage = 296;
constexpr std::size_t kSpeed = 300;
constexpr std::size_t kPlayerFlags = 312;
constexpr std::size_t kPitch = 2196;
constexpr std::size_t kPitchBits = 2200;
constexpr std::size_t kLevel = 10944;

constexpr std::uint32_t kFamiliarShot = 0x0400;
constexpr std::uint32_t kAcidShot = 0x4000;
constexpr std::uint32_t kElectricShot = 0x8000;
constexpr std::uint32_t kSpecialLook = 0x1'0000;
// Tested as a pair: a masked value equal to kStraight means a straight shot that is not enlarged.
constexpr std::uint32_t kArrowMask = lf::kEnlarged | lf::kStraight;

// Missile row words.
constexpr std::size_t kRowRadius = 3;
constexpr std::size_t kRowGravity = 8;

constexpr float kMaxPitch = 0.707F;
constexpr float kSideLimit = 0.866F;
constexpr std::int32_t kAllAttempted = 5;

// Effect header of an item hit by damage kind: destroyed (r = 0) or damaged.
constexpr std::array<std::int32_t, 5> kItemDamaged = {2, 11, 14, 17, 20};
constexpr std::array<std::int32_t, 5> kItemDestroyed = {3, 12, 15, 18, 21};

std::unexpected<std::string> domain(std::source_location where = std::source_location::current()) {
  return std::unexpected(errors::numeric_domain(where));
}

// The row holds raw 32-bit words, so the bits are reinterpreted as a float, not converted from an
// integer.
float row_f32(const MissileRow& row, std::size_t word) {
  return std::bit_cast<float>(row[word]);
}

// Each stored row takes 16 bytes but only its first three floats are used, so row 1, column 2 is
// read at 32 + 16 + 8 = 56.
Mat3 player_rows(const PlayerRecord& p) {
  Mat3 m{};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t k = 0; k < 3; ++k) m[3 * r + k] = p.f32_at(kRows + 16 * r + 4 * k);
  }
  return m;
}

// The launch point: the hand point plus the chosen offset turned into world axes.
std::expected<Vec3, std::string> launch_point(const Game& game, const PlayerRecord& p,
                                              std::size_t player, std::int32_t origin) {
  const Vec3 hand = record::read_vec3(p, kHand);
  const ClassData& cls = game.class_data[player];
  const Vec3* offset = nullptr;
  // A familiar shot uses its own offset whatever `origin` says.
  if ((p.u32_at(kPlayerFlags) & kFamiliarShot) != 0) {
    offset = &game.effects.tables.pojo_offset;
  } else if (origin == 1) {
    offset = &cls.missile_origin_5c;
  } else if (origin == 2) {
    offset = &cls.missile_origin_158;
  }
  // Any other origin launches straight from the hand point.
  if (offset == nullptr) return hand;
  const Mat3 rows = player_rows(p);
  Exact c;
  Vec3 point{};
  for (std::size_t k = 0; k < 3; ++k) {
    const psfx::FloatResult t = psfx::matrix_row_dot(rows, *offset, k);
    if (!t) return std::unexpected(t.error());
    point[k] = c.add(hand[k], *t);
  }
  if (c.failed) return domain();
  return point;
}

// What the missile looks like: the effect source and an extra flag word, both handed on to
// start_missile.
struct Look {
  EffectSourceRef source;
  std::uint32_t extra = 0;
};

// The order of the tests is the priority: electric, acid, familiar, then the straight shot, and
// last the player's own missile. A named tree that is not in the tables makes the launch fail.
std::expected<Look, std::string> missile_look(const Game& game, std::uint32_t player_flags,
                                              std::uint32_t launch_flags, std::size_t slot) {
  const std::vector<EffectTree>& trees = game.effects.tables.trees;
  auto tree = [&](std::string_view name, std::uint32_t extra) -> std::expected<Look, std::string> {
    auto found = find_weapon_anim_tree(trees, name);
    if (!found) return std::unexpected(found.error());
    return Look{.source = *found, .extra = extra};
  };
  if ((player_flags & kElectricShot) != 0) return tree("BOSSG_ELEC", kSpecialLook);
  if ((player_flags & kAcidShot) != 0) return tree("BOSSG_ACID", kSpecialLook);
  if ((player_flags & kFamiliarShot) != 0) {
    return Look{.source = effect_source::Familiar{.player = slot, .phoenix = true},
                .extra = kSpecialLook};
  }
  if ((launch_flags & kArrowMask) == lf::kStraight) return tree("SUPERARROW", 0);
  return Look{.source = effect_source::Missile{.player = slot}, .extra = 0};
}

// The shot hit item `hit` right in front: damage it and show the hit.
StepError hit_item_in_front(Game& game, const ItemHit& hit, float damage,
                            std::uint32_t launch_flags, std::size_t player) {
  // The result steers the rest: negative shows the plain wall hit and gives no reward, 0 means the
  // item was destroyed, and a positive value means it was damaged.
  const std::expected<std::int32_t, std::string> r =
      damage_item(game, damage, hit.item, launch_flags, static_cast<std::int32_t>(player));
  if (!r) return r.error();
  if (*r < 0) {
    const auto wall = start_wall_hit_effect(game, hit.point, launch_flags);
    if (!wall) return wall.error();
    return std::nullopt;
  }
  if (StepError e = reward_item_hit(game, player, hit.item, *r == 0)) return e;
  const std::size_t kind = launch_flags & 0xFU;
  std::int32_t header = 0;
  // For kind 1 a destroyed item shows header 12 and a damaged one header 11. Kinds of 5 and above
  // lie outside the tables and use header 0.
  if (kind < kItemDamaged.size()) header = *r == 0 ? kItemDestroyed[kind] : kItemDamaged[kind];
  const auto started = start_effect(game, 0.0F, header, hit.point, 0);
  if (!started) return started.error();
  return std::nullopt;
}

// Hangs trail effect `trail` on missile `slot`; the missile's slot, or -1
// when the trail took the missile's slot or the missile has already ended.
std::expected<std::int32_t, std::string> attach_trail(Game& game, std::int32_t slot,
                                                      std::int32_t trail) {
  // The trail is started first, and that may disturb the missile's own slot, so the missile is
  // checked again before the two are linked.
  const auto e = start_effect(game, 0.0F, trail, std::nullopt, 0);
  if (!e) return e;
  // There is no missile to follow, so a trail that did start is ended at once.
  if (slot < 0) {
    if (*e >= 0) kill_effect(game, static_cast<std::size_t>(*e), true);
    return slot;
  }
  const auto s = static_cast<std::size_t>(slot);
  if (*e == slot) {
    kill_effect(game, s, true);
    return -1;
  }
  // An end time that is not above zero marks a missile that has ended; its trail must not outlive
  // it, so both are killed.
  if (!(game.effects.records[s].f32_at(ef::kEndTime) > 0.0F)) {
    kill_effect(game, s, true);
    if (*e >= 0) kill_effect(game, static_cast<std::size_t>(*e), true);
    return -1;
  }
  // The link is written both ways, as child in the missile's record and as parent in the trail's
  // node. Without a trail the missile simply flies on alone.
  if (*e >= 0) {
    game.effects.records[s].set_i16(ef::kChild, static_cast<std::int16_t>(*e));
    EffectNode& n = game.effects.nodes[static_cast<std::size_t>(*e)];
    n.parent_effect_present = 1;
    n.parent_effect = s;
  }
  return slot;
}

}  // namespace

// Rewrites `aim` in place as a normalised direction and returns the range, 15 + 200 * strength, so
// a strength of 0.5 reaches 115.
std::expected<float, std::string> aim_player_missile(Game& game, float strength, std::size_t player,
                                                     const Vec3& facing, Vec3& aim,
                                                     std::uint32_t launch_flags,
                                                     std::int32_t target, std::int32_t locked) {
  ZEF_ASSERT(player < game.players.size(), "player slot");
  const PlayerRecord& p = game.players[player];
  Exact c;
  const auto across = dot_xz(facing, aim);
  if (!across) return std::unexpected(across.error());
  const float length = c.hypot(aim[0], aim[2]);
  float pitch = std::min(kMaxPitch, p.f32_at(kPitch));
  // With this bit set a slight upward pitch is raised to 0.5; zero and downward pitches are left
  // alone.
  if ((p.u8_at(kPitchBits) & 0x08) != 0 && pitch > 0.0F && pitch < 0.5F) pitch = 0.5F;
  // Added after the cap, so class 4 can reach a pitch of 0.907.
  if (p.u32_at(kClass) == 4) pitch = c.add(pitch, 0.2F);
  if (c.failed) return domain();
  float h = pitch;
  // An aim too far to the side falls back to the facing. With a level facing of length 1 the limit
  // is a cosine of 0.866, about 30 degrees. Straight shots use the facing regardless.
  if ((launch_flags & lf::kStraight) != 0 || c.mul(length, kSideLimit) > *across) {
    aim[0] = facing[0];
    aim[2] = facing[2];
  } else if (target < 0 && locked == 0) {
    // Shortens the horizontal part to make room for the pitch: a pitch of 0.6 scales x and z by
    // about 0.8, which keeps a unit aim near length 1.
    const auto scale = approx_sqrt(c.sub(1.0F, c.mul(pitch, pitch)));
    if (!scale) return std::unexpected(scale.error());
    aim[0] = c.mul(aim[0], *scale);
    aim[2] = c.mul(aim[2], *scale);
  } else {
    // With a target or a lock the aim's own height counts. An upward 0.2 becomes 0.24, and a
    // steeper pitch of 0.5 then pulls it to the mean, 0.37.
    h = aim[1];
    if (h > 0.0F) {
      h = c.mul(h, 1.2F);
      aim[1] = h;
    }
    if (collision::detail::abs(pitch) > collision::detail::abs(h)) h = c.mul(c.add(pitch, h), 0.5F);
  }
  // Downward aims are halved, so -0.4 becomes -0.2 before the vector is normalised.
  aim[1] = h < 0.0F ? c.mul(h, 0.5F) : h;
  if (c.failed) return domain();
  if (auto n = collision::normalize_vector(aim); !n) {
    return std::unexpected("unsupported collision path: " + std::string(n.error()));
  }
  // An aim that still points too steeply upwards is dropped for the plain facing.
  if (aim[1] > kSideLimit) aim = facing;
  const float range = c.add(15.0F, c.mul(200.0F, strength));
  if (c.failed) return domain();
  return range;
}

// Returns how many missiles were attempted, or -1 when a wall or an item stopped the shot before
// any was started. `direction` belongs to the caller and is changed by a lobbed shot.
std::expected<std::int32_t, std::string> launch_missile(Game& game, float lob, float factor,
                                                        std::size_t player, Vec3& direction,
                                                        std::uint32_t launch_flags,
                                                        std::int32_t origin) {
  ZEF_ASSERT(player < game.players.size(), "player slot");
  // This is a copy, so the launch keeps working with the values from its start even if the item
  // hit changes the player's record.
  const PlayerRecord p = game.players[player];
  const EffectTables& tables = game.effects.tables;
  const std::uint32_t cls = p.u32_at(kClass);
  const std::uint32_t player_flags = p.u32_at(kPlayerFlags);
  const std::uint32_t slot_number = p.u32_at(kSlot);

  MissileRow row{};
  // Stays true for the boss and ballista rows, which rules out a trail further down.
  bool special = true;
  if ((player_flags & kElectricShot) != 0) {
    row = tables.boss_elec;
  } else if ((launch_flags & kArrowMask) == lf::kStraight) {
    row = (player_flags & kAcidShot) != 0 ? tables.boss_acid : tables.ballista;
  } else if ((player_flags & kAcidShot) != 0) {
    row = tables.boss_acid;
  } else {
    if (cls >= tables.player_missiles.size()) {
      return std::unexpected("missile class " + std::to_string(cls));
    }
    row = tables.player_missiles[cls];
    special = false;
  }

  Exact c;
  const float damage = c.mul(p.f32_at(kDamage), factor);
  if (c.failed) return domain();
  const auto point = launch_point(game, p, player, origin);
  if (!point) return std::unexpected(point.error());
  Vec3 back{};
  Vec3 front{};
  for (std::size_t k = 0; k < 3; ++k) {
    // The tests cover a stretch from three direction lengths behind the launch point to two ahead,
    // so something the player stands right against is found too.
    back[k] = c.add((*point)[k], c.mul(-3.0F, direction[k]));
    front[k] = c.add((*point)[k], c.add(direction[k], direction[k]));
  }
  if (c.failed) return domain();

  // Straight shots skip the wall test, and an item in front does not end them.
  const bool straight = (launch_flags & lf::kStraight) != 0;
  const float radius = row_f32(row, kRowRadius);
  if (!straight) {
    const auto wall = missile_wall_test(game, radius, back, front);
    if (!wall) return std::unexpected(wall.error());
    if (*wall) {
      if ((launch_flags & lf::kThroughWall) == 0) {
        const auto hit = start_wall_hit_effect(game, **wall, launch_flags);
        if (!hit) return std::unexpected(hit.error());
        return -1;
      }
      // A shot that may pass the wall starts from the rear point instead, and the item test below
      // then has no length to sweep.
      front = back;
    }
  }
  const auto item =
      missile_item_test(game, radius, back, front, false, static_cast<std::int32_t>(player));
  if (!item) return std::unexpected(item.error());
  if (*item) {
    if (StepError e = hit_item_in_front(game, **item, damage, launch_flags, player)) {
      return std::unexpected(*e);
    }
    if (!straight) return -1;
  }

  const float stored_speed = p.f32_at(kSpeed);
  // The speed is held between 1 and 100, which also keeps the reciprocal below away from zero.
  const float speed = stored_speed >= 1.0F ? std::min(stored_speed, 100.0F) : 1.0F;
  if (!straight && lob > 0.0F) {
    for (float& v : direction) v = c.mul(v, lob);
    const float inverse = c.recip(speed);
    if (c.failed) return domain();
    const auto up = aim_ballistic(direction, speed, inverse, row_f32(row, kRowGravity), -0.5F);
    if (!up) return std::unexpected(up.error());
  }
  if (c.failed) return domain();

  const auto look = missile_look(game, player_flags, launch_flags, slot_number);
  if (!look) return std::unexpected(look.error());
  const std::uint32_t kind = launch_flags & 0xFU;
  std::int32_t trail = -1;
  // Both indexes are checked because the kind can reach 15; outside the table there is no trail.
  if (slot_number < 4 && kind < 5) trail = game.effects.trail_headers[slot_number][kind];
  const bool with_trail = trail >= 0 && !special;

  // A factor below 1 lowers the damage but does not shrink the missile. A factor of 1.5 at level
  // 99 gives a scale of 1.8.
  float scale = factor > 1.0F ? factor : 1.0F;
  if (p.u32_at(kLevel) >= 99) scale = c.mul(scale, 1.2F);
  if (c.failed) return domain();

  const std::array<float, 12>& volley = tables.missile_tuning;
  // The exits at the top of the loop set the volley size: one missile without a volley flag, three
  // with kVolley3, five with kVolley5, which wins if both are set.
  for (std::int32_t i = 0;; ++i) {
    if (i > 0 && (launch_flags & (lf::kVolley3 | lf::kVolley5)) == 0) return i;
    if (i >= 3 && (launch_flags & lf::kVolley5) == 0) return i;
    if (i >= kAllAttempted) return kAllAttempted;
    const auto vi = static_cast<std::size_t>(i);
    // Entry i and entry 5 + i act as cosine and sine of a turn about the vertical axis. With 0.966
    // and 0.259 a direction of (0, 0, 1) becomes (0.259, 0, 0.966), and the height stays.
    const float cs = volley[vi];
    const float sn = volley[5 + vi];
    const Vec3 d = {c.add(c.mul(direction[0], cs), c.mul(direction[2], sn)), direction[1],
                    c.add(c.mul(-direction[0], sn), c.mul(direction[2], cs))};
    if (c.failed) return domain();
    EffectSourceRef source = look->source;
    // For these two classes a missile with a trail takes its look from effect header 0, so that
    // header has to exist.
    if ((cls == 2 || cls == 6) && with_trail) {
      if (tables.headers.empty() || !tables.headers[0]) {
        return std::unexpected(std::string("effect header 0 as a missile tree"));
      }
      const EffectHeader& h = *tables.headers[0];
      source = effect_source::Tree{h.tree, h.frames, h.timing, h.repeat, h.source};
    }
    auto slot = start_missile(game, speed, damage, static_cast<std::int32_t>(slot_number) + 1,
                              front, d, launch_flags, row, i, look->extra, source);
    if (!slot) return slot;
    if (with_trail) {
      // The trail can cost the missile its slot; the -1 that comes back then skips the scaling and
      // is what gets stored.
      slot = attach_trail(game, *slot, trail);
      if (!slot) return slot;
    }
    if (*slot >= 0 && scale != 1.0F) {
      EffectNode& n = game.effects.nodes[static_cast<std::size_t>(*slot)];
      n.scale = c.mul(n.scale, scale);
      if (c.failed) return domain();
    }
    // Only the entries of this volley are written, and a negative value there marks a missile that
    // is not running.
    game.effects.launched_missiles[vi] = *slot;
  }
}

std::expected<EffectSourceRef, std::string> find_weapon_anim_tree(std::span<const EffectTree> trees,
                                                                  std::string_view name) {
  for (const EffectTree& t : trees) {
    // Only trees with source 0 qualify, and the first one with the name is taken.
    if (t.name == name && t.source == 0) {
      return effect_source::Tree{t.tree, t.frames, t.timing, t.repeat, t.source};
    }
  }
  return std::unexpected("weapon_anim tree " + std::string(name));
}

}  // namespace zef::core::effects
