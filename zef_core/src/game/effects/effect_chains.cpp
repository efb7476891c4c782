// A DAMG record's SFXX chain for one player: each record may start an
// effect (free, or attached to a player), give it a streak in a player's
// colour, play a sound, shake the camera and set off the boss object; the
// DAMG record's own values then go to the chain's first effect.

#include <algorithm>
#include <bit>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/critters/critter_hits.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/header_switch.hpp"
#include "zef/core/game/effects/player_fx.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/effects/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/tower/tower.hpp"

namespace zef::core::psfx {

namespace {

using Exact = collision::detail::Exact;
namespace ef = effect_field;

// SFXX record fields and flags.
constexpr std::size_t kSfxxFlags = 0;
// A negative value ends the chain.
constexpr std::size_t kSfxxNext = 4;    // i16
constexpr std::size_t kSfxxHeader = 8;  // i32; its low 16 bits for links
constexpr std::size_t kSfxxSound = 12;  // i32
constexpr std::size_t kSfxxPosition = 52;
constexpr std::size_t kSfxxLifetime = 64;

// The record's position is used without the chain's origin, and the rest of the chain turns local.
constexpr std::uint32_t kUnplaced = 0x1;
constexpr std::uint32_t kShake = 0x2;
constexpr std::uint32_t kSpin = 0x8;
constexpr std::uint32_t kFloor = 0x10;
constexpr std::uint32_t kBossObject = 0x20;
constexpr std::uint32_t kOwnerRotation = 0x40;
constexpr std::uint32_t kAtPlayer = 0x80;
// Any one of these bits keeps a record from starting an effect. The kDataRecord bits are part of
// this mask and also silence the sound, while a record with only the 0x300 bits still plays its
// sound.
constexpr std::uint32_t kNoEffect = 0x0F00'0300;
constexpr std::uint32_t kDataRecord = 0x0F00'0000;
constexpr std::uint32_t kOtherOwner = 0x2000;
constexpr std::uint32_t kStreak = 0x2'0000;
constexpr std::uint32_t kOnPrevious = 0x4'0000;

// Pairs an SFXX flag with the effect flag it switches on. SFXX flags 0x8010 match the first two
// rows and give 0x21'0000.
struct FlagMap {
  std::uint32_t sfxx;
  std::uint32_t effect;
};
constexpr FlagMap kFlagMap[] = {{0x10, 0x20'0000}, {0x8000, 0x1'0000}, {0x1'0000, 0x40'0000}};

// DAMG record fields and flags.
constexpr std::size_t kKind = 0;   // u16
constexpr std::size_t kFlags = 2;  // u16
constexpr std::size_t kEffectWord = 4;
constexpr std::size_t kBaseRadius = 8;
constexpr std::size_t kBlastRadius = 12;
constexpr std::size_t kBlastDelay = 20;
constexpr std::size_t kHold = 24;
constexpr std::size_t kSequenceDelay = 28;
constexpr std::size_t kYaw = 32;
constexpr std::size_t kConeLimit = 36;
constexpr std::size_t kPitch = 40;
constexpr std::size_t kOrigin = 44;  // f32 x3
// A negative value is a multiple of the player's size factor instead of an absolute amount.
constexpr std::size_t kSize = 56;
constexpr std::size_t kSpeed = 60;
constexpr std::size_t kSpeed2 = 64;
constexpr std::size_t kFall = 68;
constexpr std::size_t kHead = 72;      // i16
constexpr std::size_t kExtra = 74;     // i16
constexpr std::size_t kSequence = 76;  // i16

constexpr std::uint16_t kAlongForward = 0x0004;
constexpr std::uint16_t kPitched = 0x0008;
constexpr std::uint16_t kMaskedFlags = 0x0040;
constexpr std::uint16_t kSequenceFlag = 0x0800;

constexpr std::uint32_t kEffectWordFlag = 0x2'0000;
constexpr std::uint32_t kStreakFlag = 0x4'0000;
constexpr std::uint32_t kLinkFloorFlag = 0x20'0000;
constexpr std::uint32_t kSequenceEffectFlag = 0x8000;

// Player record fields.
constexpr std::size_t kSlot = 0;
constexpr std::size_t kColour = 4;
constexpr std::size_t kClass = 8;
// The rows start 16 bytes apart but only three floats of each are read.
constexpr std::size_t kRows = 32;  // rows at 32, 48, 64
constexpr std::size_t kPosition = 80;
constexpr std::size_t kSizeFactor = 280;
constexpr std::size_t kLaunchHeight = 2196;
constexpr std::size_t kLaunchBits = 2200;  // u8
constexpr std::uint8_t kCappedHeight = 0x08;

constexpr std::size_t kChainLimit = 64;
constexpr std::int32_t kSoundVolume = 224;
constexpr std::int32_t kSoundPriority = 1;
constexpr std::int32_t kPvpTeams = 2;
constexpr float kQuarterTurn = 1.5707964F;
constexpr std::uint8_t kStreakAlpha = 95;
constexpr std::int32_t kShakeLevel = 100;
constexpr std::int32_t kShakeFrames = 90;
constexpr float kShakeAmplitude = std::bit_cast<float>(0x3DCC'CCCDU);  // 0.1

constexpr Mat3 kIdentity = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};

// Bosses whose world object a record sets off.
constexpr std::int32_t kDirtBoss = 41;
constexpr std::int32_t kLaunchBoss = 42;
constexpr std::int32_t kPurpleBoss = 44;

// The default argument is evaluated at each call, so the error carries the place where the
// arithmetic failed and not this function.
std::string domain(std::source_location where = std::source_location::current()) {
  return errors::numeric_domain(where);
}

Vec3 read_vec(std::span<const std::uint8_t> r, std::size_t offset) {
  return {read_f32(r, offset), read_f32(r, offset + 4), read_f32(r, offset + 8)};
}

std::uint32_t added_flags(std::uint32_t f) {
  std::uint32_t out = 0;
  for (const FlagMap& m : kFlagMap) {
    if ((f & m.sfxx) != 0) out |= m.effect;
  }
  return out;
}

// Bits that apply_damg merges into the first effect's flags; kinds not listed add nothing.
std::uint32_t kind_flags(std::uint16_t kind) {
  switch (kind) {
    case 2:
      return 0x0E;
    case 3:
      return 0x3A;
    case 4:
    case 6:
    case 7:
    case 9:
      return 0x2A;
    default:
      return 0;
  }
}

// Colours exist for indexes 0 to 3, and anything above falls back to white.
std::uint32_t streak_colour(std::uint32_t index) {
  constexpr std::uint32_t kColours[] = {0xFFFF00, 0x0000FF, 0xFF0000, 0x00FF00};
  return index < 4 ? kColours[index] : 0xFFFFFF;
}

// Classes 0 to 7 share four lights, so class 5 gets the same one as class 1; from 8 up the light
// is a zero vector.
Vec3 class_light(std::uint32_t cls) {
  constexpr Vec3 kLights[] = {
      {2.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 2.0F}, {0.0F, 2.0F, 2.0F}, {0.0F, 2.0F, 0.0F}};
  return cls < 8 ? kLights[cls % 4] : Vec3{};
}

Mat3 rows_of(const PlayerRecord& p) {
  Mat3 m{};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t k = 0; k < 3; ++k) m[3 * r + k] = p.f32_at(kRows + 16 * r + 4 * k);
  }
  return m;
}

Vec3 row(const Mat3& m, std::size_t r) {
  return {m[3 * r], m[3 * r + 1], m[3 * r + 2]};
}

// The chain's origin; in local mode a given point is turned into p's axes
// and handed on.
std::expected<Vec3, std::string> chain_origin(const PlayerRecord& p, const DamgRecord& d,
                                              bool world, ChainPoint& point) {
  // World mode returns a world position, with a given point standing in for the player's position.
  // Local mode returns an offset in the player's axes: with the player at (10, 0, 0), unturned, a
  // point at (12, 0, 0) and a record origin of (0, 1, 0), the point becomes (2, 0, 0) and the
  // result is (2, 1, 0).
  const Vec3 o = read_vec(d, kOrigin);
  const Mat3 rows = rows_of(p);
  const Vec3 t = record::read_vec3(p, kPosition);
  Exact c;
  if (!world) {
    if (!point.given) return o;
    Vec3 d3{};
    // Subtract the position first, then project on each row: this undoes the player's placement,
    // and the order cannot be swapped.
    for (std::size_t k = 0; k < 3; ++k) d3[k] = c.sub(point.at[k], t[k]);
    if (c.failed) return std::unexpected(domain());
    Vec3 local{};
    for (std::size_t k = 0; k < 3; ++k) {
      const FloatResult v = dot3(d3, row(rows, k));
      if (!v) return std::unexpected(v.error());
      local[k] = *v;
    }
    // The caller's object is overwritten while given stays true, so whoever uses it next must read
    // it as an offset in the player's axes and no longer as a world position.
    point = ChainPoint{.given = true, .at = local};
    Vec3 origin{};
    for (std::size_t k = 0; k < 3; ++k) origin[k] = c.add(local[k], o[k]);
    if (c.failed) return std::unexpected(domain());
    return origin;
  }
  if (!point.given) return transform_point(o, rows, t);
  Vec3 origin{};
  for (std::size_t k = 0; k < 3; ++k) {
    const FloatResult v = matrix_row_dot(rows, o, k);
    if (!v) return std::unexpected(v.error());
    origin[k] = c.add(*v, point.at[k]);
  }
  if (c.failed) return std::unexpected(domain());
  return origin;
}

// Where one record's effect goes and how it hangs.
struct Placement {
  Vec3 at{};
  Mat3 rotation = kIdentity;
  std::uint64_t parent_kind = 2;  // 0 attached to the owner, 2 free
  // Read only when parent_kind is 0.
  Vec3 local_offset{};
};

std::expected<Placement, std::string> place(const Game& game, std::size_t p, std::size_t o,
                                            std::uint32_t f, Vec3 at, bool local,
                                            std::int32_t previous) {
  // The cases are tried in order and the first match wins, so kAtPlayer overrides kOwnerRotation,
  // and both override the local case. Here p is the player the chain runs for and o the owner, who
  // may be another player.
  const PlayerRecord& pr = game.players[p];
  const PlayerRecord& owner = game.players[o];
  const Mat3 ro = rows_of(owner);
  const Vec3 to = record::read_vec3(owner, kPosition);
  Placement out;
  if ((f & kAtPlayer) != 0) {
    out.rotation = rows_of(pr);
    // The record's own position and the chain's origin are both dropped here, and the player is p
    // even when the owner is someone else.
    out.at = record::read_vec3(pr, kPosition);
  } else if ((f & kOwnerRotation) != 0) {
    out.rotation = ro;
    out.at = at;
    if (local) {
      // A local position is still in the owner's axes and must become a world position, because
      // this effect stays free and only borrows the owner's rotation.
      const VecResult v = transform_point(at, ro, to);
      if (!v) return std::unexpected(v.error());
      out.at = *v;
    }
  } else if ((f & kOnPrevious) != 0 && previous >= 0) {
    // The error ends the whole chain. With previous at -1 the flag has no effect and the cases
    // below decide.
    return std::unexpected(std::string("player effect parented to another effect"));
  } else if (local) {
    // An attached effect needs both forms: the unturned offset for its node, and the world
    // position that start_effect is given.
    out.local_offset = at;
    const VecResult v = transform_vector(at, ro);
    if (!v) return std::unexpected(v.error());
    Exact c;
    for (std::size_t k = 0; k < 3; ++k) out.at[k] = c.add((*v)[k], to[k]);
    if (c.failed) return std::unexpected(domain());
    out.rotation = ro;
    out.parent_kind = 0;
  } else {
    out.at = at;
  }
  return out;
}

// Starts one record's effect; the slot.
std::expected<std::int32_t, std::string> start_record_effect(Game& game, const SfxxRecord& r,
                                                             std::int32_t h, std::size_t o,
                                                             const Placement& where) {
  const std::uint32_t f = read_u32(r, kSfxxFlags);
  const std::expected<std::int32_t, std::string> slot =
      effects::start_effect(game, read_f32(r, kSfxxLifetime), h, where.at, added_flags(f));
  // A negative slot is passed on as a plain value, not as an error, so the chain goes on without
  // this effect. It must be caught before the cast to an index below.
  if (!slot || *slot < 0) return slot;
  const auto s = static_cast<std::size_t>(*slot);
  EffectNode& node = game.effects.nodes[s];
  // Nodes of kind 2 keep the placement they have after start_effect; the streak below applies to
  // them as well.
  if (node.kind != 2) {
    node.world_rotation = where.rotation;
    node.parent_kind = where.parent_kind;
    node.critter_link_kind = 2;
    node.parent_player = o;
    if (where.parent_kind == 0) node.local_offset = where.local_offset;
    node.local_rotation = kIdentity;
  }
  if ((f & kStreak) != 0) {
    EffectSlot& e = game.effects.records[s];
    e.set_u32(ef::kFlags, e.u32_at(ef::kFlags) | kStreakFlag);
    e.set_f32(ef::kStreak, 1.0F);
    e.set_f32(ef::kStreak + 4, 2.0F);
    node.streak = 1;
    node.streak_corners = {};
    // The colour follows the owner o, which differs from the chain's player when kOtherOwner took
    // effect.
    node.streak_colour = streak_colour(game.players[o].u32_at(kColour));
    node.streak_alpha = kStreakAlpha;
  }
  return slot;
}

void add_flags(EffectSlot& e, std::uint32_t bits) {
  e.set_u32(ef::kFlags, e.u32_at(ef::kFlags) | bits);
}

// The extra SFXX link of a DAMG record: the follow-up header and sounds.
std::expected<SfxxRecord, std::string> link_extra(Game& game, std::size_t p, const DamgRecord& d,
                                                  std::size_t first) {
  // The caller must have checked that kExtra is not negative, since the cast would turn -1 into a
  // huge index.
  const std::expected<SfxxRecord, std::string> x =
      sfxx_record(game, p, static_cast<std::size_t>(read_i16(d, kExtra)));
  if (!x) return x;
  const auto sound = static_cast<std::int32_t>(read_u32(*x, kSfxxSound));
  // Only the low 16 bits of the header are linked, read as signed, so 0xFFFF becomes -1. The one
  // sound fills both sound arguments.
  effects::set_effect_chain(game.effects.records, first,
                            static_cast<std::int16_t>(read_u16(*x, kSfxxHeader)), sound, sound);
  return x;
}

// The DAMG record's values on the chain's first effect.
std::expected<std::int32_t, std::string> apply_damg(Game& game, std::size_t p, const DamgRecord& d,
                                                    std::size_t first) {
  // The head index is known to be non-negative here, because play_effect_chain returns early
  // otherwise.
  const std::expected<SfxxRecord, std::string> head =
      sfxx_record(game, p, static_cast<std::size_t>(read_i16(d, kHead)));
  if (!head) return std::unexpected(head.error());
  const std::uint32_t hf = read_u32(*head, kSfxxFlags);
  const PlayerRecord& pr = game.players[p];
  const std::uint16_t df = read_u16(d, kFlags);
  const std::uint16_t kind = read_u16(d, kKind);

  std::uint32_t v = game.globals.pvp_mode == kPvpTeams ? 0x101U : 0x300U;
  v |= kind_flags(kind);
  // Of the bits gathered above, the mask can only clear 0x04, which kind 2 alone sets: outside
  // team mode its 0x30E becomes 0x30A, while kind 3 keeps 0x33A.
  if ((df & kMaskedFlags) != 0) v &= 0x33BU;
  // Just one bit of the effect word reaches the effect's flags; the full word is stored in
  // kDamageFlags further down, if the size is positive.
  add_flags(game.effects.records[first], v | (read_u32(d, kEffectWord) & kEffectWordFlag));

  const bool extra = read_i16(d, kExtra) >= 0;
  // A record with an extra link is not snapped now; the link's own floor flag is passed on as
  // kLinkFloorFlag instead.
  if ((hf & kFloor) != 0 && !extra) {
    if (StepError e = snap_effect_to_floor(game, static_cast<std::int32_t>(first))) {
      return std::unexpected(std::move(*e));
    }
  }
  EffectNode& node = game.effects.nodes[first];
  if (node.kind != 2) {
    // A free effect is turned in world space. An attached one is turned through its local
    // rotation, which start_record_effect set to identity, leaving the owner's rotation in
    // world_rotation alone.
    Mat3& m = node.parent_kind == 2 ? node.world_rotation : node.local_rotation;
    if (const float yaw = read_f32(d, kYaw); yaw != 0.0F) {
      if (auto r = collision::rotate_about_y(m, yaw); !r) {
        return std::unexpected("unsupported collision path: " + std::string(r.error()));
      }
    }
    // Pitch comes after yaw, and swapping the two would give a different orientation.
    if (const float pitch = read_f32(d, kPitch); pitch != 0.0F) {
      if (auto r = rotate_rows(m, pitch); !r) return std::unexpected(r.error());
    }
  }

  Exact c;
  float s = read_f32(d, kSize);
  // A stored size of -1.5 with a size factor of 2 gives 3.
  if (s < 0.0F) s = c.mul(-s, pr.f32_at(kSizeFactor));
  if (c.failed) return std::unexpected(domain());
  // Without a positive size there is no damage to carry: the extra link is still made, but owner,
  // sequence, light and movement are all skipped.
  if (s <= 0.0F) {
    if (extra) {
      if (auto x = link_extra(game, p, d, first); !x) return std::unexpected(x.error());
    }
    return static_cast<std::int32_t>(first);
  }

  EffectSlot& e = game.effects.records[first];
  e.set_f32(ef::kDamage, s);
  e.set_f32(ef::kConeLimit, read_f32(d, kConeLimit));
  e.set_f32(ef::kBlastRadius, read_f32(d, kBlastRadius));
  e.set_u32(ef::kDamageFlags, read_u32(d, kEffectWord));
  e.set_f32(ef::kBlastDelay, read_f32(d, kBlastDelay));
  if (const float hold = read_f32(d, kHold); hold > 0.0F) {
    // Stored as a point in time, not a duration: a hold of 2 at time 30 gives 32. A hold of zero
    // or less leaves the field untouched.
    e.set_f32(ef::kHoldUntil, c.add(game.globals.atime, hold));
    if (c.failed) return std::unexpected(domain());
  }
  // The owner is stored one higher than the slot, so slot 0 is written as 1.
  e.set_u16(ef::kOwner, static_cast<std::uint16_t>(pr.u32_at(kSlot) + 1));

  if (extra) {
    const auto x = link_extra(game, p, d, first);
    if (!x) return std::unexpected(x.error());
    if ((read_u32(*x, kSfxxFlags) & kFloor) != 0) add_flags(e, kLinkFloorFlag);
  }
  if (const std::int16_t seq = read_i16(d, kSequence); seq >= 0) {
    const auto y = sfxx_record(game, p, static_cast<std::size_t>(seq));
    if (!y) return std::unexpected(y.error());
    effects::set_effect_sequence(game.effects.records, first, read_f32(d, kSequenceDelay),
                                 static_cast<std::int16_t>(read_u16(*y, kSfxxHeader)), 0);
    if ((df & kSequenceFlag) != 0) add_flags(e, kSequenceEffectFlag);
  }

  // The blast radius takes precedence and the base radius fills in when it is zero. The light gets
  // twice that value, so a blast of 0 and a base of 3 give 6; if both are zero no light is set.
  const float blast = read_f32(d, kBlastRadius);
  const float l = blast != 0.0F ? blast : read_f32(d, kBaseRadius);
  if (l != 0.0F)
    effects::set_effect_light(game.effects.records, first, l + l, class_light(pr.u32_at(kClass)));

  const float radius = read_f32(d, kBaseRadius);
  const float fall = read_f32(d, kFall);
  const float speed = read_f32(d, kSpeed);
  const auto slot = static_cast<std::int32_t>(first);
  // An effect without speed is placed with neither velocity nor spin, so kSpin on the head record
  // matters only for moving effects.
  if (speed <= 0.0F) {
    critter_hits::place_effect(game, slot, fall, radius, std::nullopt, std::nullopt);
    return slot;
  }
  Vec3 velocity{};
  if ((df & kAlongForward) != 0) {
    // The third row is taken as it stands; the speed fields decide that the effect moves but do
    // not scale this vector.
    velocity = record::read_vec3(pr, kRows + 32);
  } else {
    // Halfway between the two speeds: 10 and 20 give (20 - 10) * 0.5 + 10 = 15.
    const float m = c.add(c.mul(c.add(read_f32(d, kSpeed2), -speed), 0.5F), speed);
    if (c.failed) return std::unexpected(domain());
    const VecResult f = forward_launch_vector(game, m, p);
    if (!f) return std::unexpected(f.error());
    velocity = *f;
  }
  // Only kind 2 turns its velocity by the record's angles, yaw first as for the node. Pitch also
  // needs kPitched here, a condition the node's rotation above does not have.
  if (kind == 2) {
    if (const float yaw = read_f32(d, kYaw); yaw != 0.0F) {
      const VecResult r = rotate_vector_b(yaw, velocity);
      if (!r) return std::unexpected(r.error());
      velocity = *r;
    }
    if (const float pitch = read_f32(d, kPitch); (df & kPitched) != 0 && pitch != 0.0F) {
      const VecResult r = rotate_vector(pitch, velocity);
      if (!r) return std::unexpected(r.error());
      velocity = *r;
    }
  }
  std::optional<Vec3> spin;
  if ((hf & kSpin) != 0) {
    // The x value is drawn before z, and changing the order would change which random number each
    // one gets.
    const auto x = effects::rand_float(game, kQuarterTurn);
    if (!x) return std::unexpected(x.error());
    const auto z = effects::rand_float(game, kQuarterTurn);
    if (!z) return std::unexpected(z.error());
    spin = Vec3{*x, 0.0F, *z};
  }
  critter_hits::place_effect(game, slot, fall, radius, velocity, spin);
  return slot;
}

}  // namespace

// Walks the chain from the DAMG record's head and returns the slot of the first record's effect,
// or -1 if there is none. Errors stop the walk at once, and effects, sounds and shakes that
// earlier records started are not undone.
std::expected<std::int32_t, std::string> play_effect_chain(Game& game, std::size_t player,
                                                           const DamgRecord& damg, bool world,
                                                           ChainPoint& point) {
  ZEF_ASSERT(player < game.players.size(), "player slot");
  // This runs before the test for an empty chain, so in local mode a given point is converted even
  // when the result is -1.
  const std::expected<Vec3, std::string> origin =
      chain_origin(game.players[player], damg, world, point);
  if (!origin) return std::unexpected(origin.error());
  std::int16_t n = read_i16(damg, kHead);
  if (n < 0) return -1;

  bool local = !world;
  std::int32_t previous = -1;
  std::int32_t first = -1;
  for (std::size_t handled = 0; n >= 0; ++handled) {
    // Guards against records that link back to each other. A chain of exactly 64 records passes,
    // because its negative next index ends the loop before this test.
    if (handled == kChainLimit) return std::unexpected(std::string("player SFXX chain cycle"));
    const std::expected<SfxxRecord, std::string> r =
        sfxx_record(game, player, static_cast<std::size_t>(n));
    if (!r) return std::unexpected(r.error());
    const std::uint32_t f = read_u32(*r, kSfxxFlags);
    const std::int32_t h = static_cast<std::int32_t>(read_u32(*r, kSfxxHeader));

    if ((f & kNoEffect) != 0) {
      // Clearing previous means that kOnPrevious on the next record finds no effect to refer to.
      previous = -1;
    } else {
      Vec3 at = read_vec(*r, kSfxxPosition);
      if (!local) {
        // In world mode the offset is turned out of the player's axes before the world origin is
        // added; in local mode it stays unturned, as place does the turning.
        const VecResult turned = rotate_by_matrix(at, rows_of(game.players[player]));
        if (!turned) return std::unexpected(turned.error());
        at = *turned;
      }
      if ((f & kUnplaced) == 0) {
        Exact c;
        for (std::size_t k = 0; k < 3; ++k) at[k] = c.add(at[k], (*origin)[k]);
        if (c.failed) return std::unexpected(domain());
      } else {
        // This is not reset, so every later record of the chain is handled as local too.
        local = true;
      }
      // A missing header is no error: the record starts no effect, but its sound, shake and boss
      // flag still count.
      if (h < 0 || !effects::header_exists(game.effects.tables, h)) {
        previous = -1;
      } else {
        // Both the record's flag and the game's chain_with_other must be set; otherwise the
        // chain's player owns the effect.
        const bool other = (f & kOtherOwner) != 0 && game.effects.chain_with_other != 0;
        const std::size_t o = other ? game.effects.chain_other : player;
        ZEF_ASSERT(o < game.players.size(), "chain owner above 3");
        const std::expected<Placement, std::string> where =
            place(game, player, o, f, at, local, previous);
        if (!where) return std::unexpected(where.error());
        const std::expected<std::int32_t, std::string> slot =
            start_record_effect(game, *r, h, o, *where);
        if (!slot) return slot;
        previous = *slot;
      }
    }

    if (const auto sound = static_cast<std::int32_t>(read_u32(*r, kSfxxSound));
        sound >= 0 && (f & kDataRecord) == 0) {
      // The sound comes from the player's position, not the effect's, and does not depend on an
      // effect having started.
      const Vec3 at = record::read_vec3(game.players[player], kPosition);
      if (StepError e = sound::play_panned(game, sound, sound::request_at(at), kSoundVolume,
                                           kSoundPriority)) {
        return std::unexpected(std::move(*e));
      }
    }
    if ((f & kShake) != 0 && game.camera.state) {
      Shake& shake = game.camera.state->shake;
      // A stronger shake that is still active is left alone: level 120 carries on, while level 100
      // or lower starts again with the full frame count.
      if (!(shake.active != 0 && shake.level > kShakeLevel)) {
        shake.active = 1;
        shake.level = kShakeLevel;
        shake.frames_left = kShakeFrames;
        shake.amplitude = kShakeAmplitude;
      }
    }
    if ((f & kBossObject) != 0) flag_boss_object(game);
    // Only the first record counts. If it starts no effect, first stays -1 and the DAMG values are
    // not applied, even when later records start effects.
    if (handled == 0) first = previous;
    n = read_i16(*r, kSfxxNext);
  }
  if (first < 0) return -1;
  return apply_damg(game, player, damg, static_cast<std::size_t>(first));
}

// The x and z parts come from the player's third row, but y comes from the launch height. With a
// row of (0.6, 0.2, 0.8), a height of 0.5 and s at 10 the result is (6, 5, 8).
VecResult forward_launch_vector(const Game& game, float s, std::size_t player) {
  ZEF_ASSERT(player < game.players.size(), "player slot");
  const PlayerRecord& p = game.players[player];
  float h = p.f32_at(kLaunchHeight);
  if ((p.u8_at(kLaunchBits) & kCappedHeight) != 0) {
    h = std::min(0.707F, h);
    // Capped heights that are positive end up between 0.5 and 0.707, so 0.3 becomes 0.5 and 0.9
    // becomes 0.707. Zero and negative heights pass through unchanged.
    if (0.0F < h && h < 0.5F) h = 0.5F;
  }
  const Vec3 forward = record::read_vec3(p, kRows + 32);
  Exact c;
  const Vec3 v = {c.mul(forward[0], s), c.mul(h, s), c.mul(forward[2], s)};
  if (c.failed) return std::unexpected(domain());
  return v;
}

// Called once for each record with kBossObject; boss types not listed are ignored.
void flag_boss_object(Game& game) {
  switch (game.globals.boss_type) {
    case kDirtBoss:
      tower::set_node_flag(game, "G5BIGDIRT", 0x1);
      break;
    case kPurpleBoss:
      tower::set_node_flag(game, "H4NSFFXL_PURPLE", 0x1);
      break;
    case kLaunchBoss:
      // This is a count, so two flagged records in one chain raise it by two.
      ++game.items.runtime.launch[0];
      break;
    default:
      break;
  }
}

}  // namespace zef::core::psfx
