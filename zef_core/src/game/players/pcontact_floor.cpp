// The floor under a player and hazardous surfaces.

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"

namespace zef::core::pcontact {

namespace {

namespace pf = player_field;
namespace cf = contact_field;
namespace ob = object_bit;
using collision::detail::abs;
using collision::detail::Exact;

constexpr float kSlopeMotion = 0.01F;
constexpr std::int32_t kHazardRequestLimit = 30;
constexpr float kHazardPeriod = 1.0F;
constexpr std::int32_t kNormalReaction = 1;
constexpr std::int32_t kWorldHitSound = 2;

struct Hazard {
  float amount;
  std::uint32_t flags;
  bool knock_back;
};
constexpr Hazard kLava{15.0F, 0x20, true};    // classes 3-5, with the world-hit sound
constexpr Hazard kSpikes{10.0F, 0x10, true};  // class 2
constexpr Hazard kMild{5.0F, 0, false};       // every other class

std::uint32_t attributes(const Game& game, std::uint64_t object) {
  const std::vector<std::uint32_t>& words = game.collision.world.node_flags;
  ZEF_ASSERT(object < words.size(), "collision object " + std::to_string(object));
  return words[object];
}

// Either holding bit will do, but neither has an effect until kHoldingSet is on as well.
bool holding(std::uint32_t word) {
  return (word & (ob::kHolding | ob::kHolding2)) != 0 && (word & ob::kHoldingSet) != 0;
}

// Another player in play stands on an object other than `floor` whose riders
// keep others off.
bool riding_refused(const Game& game, std::size_t row, std::uint64_t floor) {
  for (std::size_t j = 0; j < game.players.size(); ++j) {
    const PlayerRecord& other = game.players[j];
    if (j == row || other.i32_at(pf::kPlayState) != 1) continue;
    // Stored as index + 1 so that 0 can mean no floor: a value of 8 stands for object 7.
    const std::int32_t on = other.i32_at(pf::kFloorObject);
    if (on == 0) continue;
    const auto g = static_cast<std::uint64_t>(on - 1);
    if (g != floor && (attributes(game, g) & ob::kRidersExclusive) != 0) return true;
  }
  return false;
}

// The slope value: the rise of the motion on a slide surface, else the height
// component of the forward vector on the floor plane.
StepError track_slope(PlayerRecord& p, bool has_floor, std::uint32_t floor_word, const Vec3& normal,
                      const Vec3& d) {
  Exact e;
  if (has_floor && (floor_word & ob::kSlide) != 0) {
    const float s1 = e.hypot(d[0], d[2]);
    if (e.failed) return errors::numeric_domain();
    // A horizontal motion too small to give a direction keeps the previous slope instead of
    // replacing it.
    if (!(s1 > kSlopeMotion)) return std::nullopt;
    const float s2 = e.hypot(s1, d[1]);
    if (e.failed) return errors::numeric_domain();
    // kFloorAttributes still holds the word of the previous pass here, because track_floor stores
    // the new one after this call. A nearly level step that continues on a slide therefore keeps
    // the slope found earlier.
    const bool still_sliding =
        abs(d[1]) <= kSlopeMotion && (p.u32_at(pf::kFloorAttributes) & ob::kSlide) != 0;
    if (s2 > kSlopeMotion && !still_sliding) {
      // A motion of (3, -4, 0) gives s1 = 3 and s2 = 5, so the rise is -0.8; downhill is negative.
      const float rise = e.div(d[1], s2);
      if (e.failed) return errors::numeric_domain();
      p.set_f32(cf::kSlope, rise);
    }
    return std::nullopt;
  }
  const Vec3 w = record::read_vec3(p, pf::kForward);
  // The zero normal makes the slope come out as 0 when there is no floor.
  const Vec3 n = has_floor ? normal : Vec3{};
  const float a = e.sub(e.mul(w[1], n[0]), e.mul(w[0], n[1]));
  const float b = e.sub(e.mul(w[2], n[1]), e.mul(w[1], n[2]));
  // Height part of n x (w x n), the forward vector with its share along the normal removed. For n
  // = (0.6, 0.8, 0) and w = (1, 0, 0), a is -0.8, b is 0 and the slope is -0.48.
  const float slope = e.sub(e.mul(n[0], a), e.mul(n[2], b));
  if (e.failed) return errors::numeric_domain();
  p.set_f32(cf::kSlope, slope);
  return std::nullopt;
}

}  // namespace

// Answers 1 when riding is refused and 0 otherwise; the motion d may be cut down on the way, so
// callers must use d as it is after the call.
std::expected<std::int32_t, std::string> track_floor(Game& game, std::size_t row,
                                                     const FloorRecord& floor, Vec3& d) {
  PlayerRecord& p = game.players.at(row);
  const bool has_floor = floor.kind != FloorRecord::kNoFloor;
  const std::int32_t old = p.i32_at(pf::kFloorObject);
  const bool had_floor = old != 0;
  const auto old_floor = static_cast<std::uint64_t>(old - 1);  // read only with had_floor
  // Leaving a holding floor cancels the whole motion. The return comes before any field is
  // written, so the player stays linked to the old floor and the same test applies on the next
  // call.
  if (had_floor && holding(attributes(game, old_floor)) &&
      (!has_floor || floor.object != old_floor)) {
    d = {0.0F, 0.0F, 0.0F};
    return 0;
  }

  ObjectParent& parent = game.player_state.object_parents[row];
  const auto mark_changed = [&p] {
    p.set_u16(pf::kMotionBits,
              static_cast<std::uint16_t>(p.u16_at(pf::kMotionBits) | cf::kFloorChanged));
  };
  std::uint32_t floor_word = 0;
  bool refused = false;
  if (!has_floor) {
    parent = ObjectParent{};
    if (had_floor) {
      mark_changed();
      p.set_i32(pf::kFloorObject, 0);
    }
  } else {
    floor_word = attributes(game, floor.object);
    if ((floor_word & ob::kMoving) != 0) {
      refused = riding_refused(game, row, floor.object);
      if (!refused) {
        parent = ObjectParent{.riding = 1, .object = static_cast<std::uint32_t>(floor.object)};
      } else if (!(had_floor && (attributes(game, old_floor) & ob::kMoving) != 0)) {
        // A refused player who was not on a moving floor before loses the parent; one who was
        // keeps the parent already set.
        parent = ObjectParent{};
      }
    } else {
      parent = ObjectParent{};
    }
    // The floor link is updated even when riding is refused; the parent alone tells whether the
    // player is carried.
    if (!had_floor || old_floor != floor.object) {
      mark_changed();
      p.set_i32(pf::kFloorObject, static_cast<std::int32_t>(floor.object + 1));
    }
    // Height motion is kept, so a refused player can still rise or fall.
    if (refused) d[0] = d[2] = 0.0F;
  }
  // Must run after d has been cut and before the new attributes are stored, since it compares
  // against the old ones.
  if (StepError err = track_slope(p, has_floor, floor_word, floor.normal, d)) {
    return std::unexpected(*err);
  }
  p.set_u32(pf::kFloorAttributes, floor_word);
  return refused ? 1 : 0;
}

StepError hazard_damage(Game& game, std::size_t row, std::uint64_t object, float x1, float z1,
                        float x2, float z2, const ContactOps& ops) {
  const std::vector<CollisionNode>& nodes = *game.collision.world.nodes;
  std::uint32_t word = attributes(game, object);
  std::uint64_t at = object;
  // Attributes of all ancestors are merged in, so a hazard set on a parent also covers its
  // children. Counting the links ends the climb even if the parents form a loop.
  for (std::size_t links = 0; links < nodes.size() && at < nodes.size() && nodes[at].parent;
       ++links) {
    at = *nodes[at].parent;
    word |= attributes(game, at);
  }
  PlayerRecord& p = game.players.at(row);
  const float now = game.globals.time;
  // kHarmless cancels the hazard unless kHolding2 is set too. The time test lets a hit through at
  // the exact moment: one at 12.0 blocks until 13.0.
  if ((word & ob::kHazardClass) == 0 || (word & (ob::kHarmless | ob::kHolding2)) == ob::kHarmless ||
      p.i32_at(pf::kRequestCode) > kHazardRequestLimit || now < p.f32_at(cf::kHazardTime)) {
    return std::nullopt;
  }
  Exact e;
  Vec3 direction{e.sub(x1, x2), 0.0F, e.sub(z1, z2)};
  const float next = e.add(now, kHazardPeriod);
  if (e.failed) return errors::numeric_domain();
  const std::expected<float, std::string> length = item_collision::normalize_xz(direction);
  if (!length) return length.error();

  // The class sits in bits 16 to 19: a word of 0x00040000 gives class 4, which uses kLava.
  const std::uint32_t hazard_class = (word >> 16) & 0xFU;
  const bool lava = hazard_class >= 3 && hazard_class <= 5;
  const Hazard& h = lava ? kLava : (hazard_class == 2 ? kSpikes : kMild);
  const HitVector push =
      h.knock_back
          ? HitVector{.present = 1, .x = direction[0], .y = direction[1], .z = direction[2]}
          : HitVector{};
  // Class 2 sets its timer after the damage call instead, so an error from that call leaves its
  // timer as it was.
  if (hazard_class != 2) p.set_f32(cf::kHazardTime, next);
  const std::expected<bool, std::string> hurt =
      ops.damage_player(game, h.amount, row, kNormalReaction, h.flags, push);
  if (!hurt) return hurt.error();
  if (hazard_class == 2) game.players[row].set_f32(cf::kHazardTime, next);
  if (lava) {
    return ops.play_world_contact(game, kWorldHitSound,
                                  record::read_vec3(game.players[row], pf::kCentre));
  }
  return std::nullopt;
}

}  // namespace zef::core::pcontact
