// A critter's SFXX chains: per record an effect (free, at a node, at every
// hit zone) or a skin flash, a sound, a camera shake and the arena trigger,
// then the next record of the chain.

#include "hits_common.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::critter_hits {

using namespace detail;

namespace {

// play_sfxx_chain fails once depth passes 64, so a chain entered at depth 0 may run 65 records.
// The links are plain data and can lead back to an earlier record, which the limit turns into an
// error instead of endless recursion.
constexpr std::int32_t kMostDepth = 64;
constexpr std::uint32_t kAuxNoSfxx = 0x80;  // of `aux_levels`
constexpr std::int32_t kFrameworkWorld = 8;

// Skin flash of a record without a kind: by the element of the last hit.
constexpr std::uint32_t kElementMask = 0xF;
// Elements 0 to 4 have a flash kind of their own, 10 to 14. The values 5 to 15 that the mask still
// lets through fall back to the plain flash.
constexpr std::uint32_t kLastElement = 5;
constexpr std::int32_t kElementFlash = 10;
constexpr std::int32_t kPlainFlash = 4;
constexpr std::int32_t kElementFlashFrames = 10;
constexpr float kElementFlashRate = 0.5F;
constexpr float kFramesPerSecond = 30.0F;

constexpr std::int32_t kSoundVolume = 224;
constexpr std::int32_t kSoundPriority = 80;

// The shake a record asks for, unless a stronger one runs.
constexpr Shake kSfxxShake{.active = 1,
                           .mode = 0,
                           .level = 100,
                           .delay = 0,
                           .frames_left = 90,
                           .amplitude = std::bit_cast<float>(0x3DCC'CCCDU)};  // 0.1

// Effect flags carried over from SFXX flags.
struct FlagMap {
  std::uint32_t sfxx;
  std::uint32_t effect;
};
// A record with 0x10 and 0x10000 set gives 0x200000 | 0x400000 = 0x600000.
constexpr FlagMap kFlagMap[] = {{0x10, 0x200000},
                                {0x10000, 0x400000},
                                {0x20000, 0x2000000},
                                {0x400000, 0x4000000},
                                {0x800000, 0x20000000}};
constexpr std::uint32_t kWorldFlag = 0x8000;  // effect 0x10000, in world 8 0x8000000

// The result is built up from zero, so an SFXX flag without a mapping here does not reach the
// effect.
std::uint32_t effect_flags(const Game& game, std::uint32_t flags) {
  std::uint32_t out = 0;
  for (const FlagMap& f : kFlagMap) {
    if ((flags & f.sfxx) != 0) out |= f.effect;
  }
  if ((flags & kWorldFlag) != 0) {
    out |= game.globals.cur_world == kFrameworkWorld ? 0x8000000U : 0x10000U;
  }
  return out;
}

// The flash goes into the critter's own record and takes no effect slot, so the chain's result
// stays -1 for such a record.
void skin_flash(Game& game, std::size_t slot, const ByteRecord& s) {
  CritterRecord& r = critters::live_record(game, slot);
  std::int32_t kind = s.i32_at(sf::kEffect);
  std::int32_t frames = kElementFlashFrames;
  float rate = kElementFlashRate;
  std::int32_t repeats = 0;
  if (kind < 0) {
    // Element 3 gives kind 10 + 3 = 13, element 7 gives kind 4. The frames, rate and repeats set
    // above apply to this case; a record with a kind brings its own.
    const std::uint32_t e = r.u32_at(cf::kReactionFlags) & kElementMask;
    kind = e < kLastElement ? kElementFlash + static_cast<std::int32_t>(e) : kPlainFlash;
  } else {
    Exact x;
    // A duration of 1.5 becomes 45 frames.
    frames = collision::detail::sat(x.mul(s.f32_at(sf::kDuration), kFramesPerSecond));
    rate = s.f32_at(sf::kRate);
    repeats = s.i16_at(sf::kRepeats);
  }
  skin::set_effect_raw(r, cf::kSkin, rate, kind, frames, repeats);
}

}  // namespace

// Plays record k and then, by recursion, the records linked behind it. The returned value is the
// effect of record k itself, or -1 if it started none; from the later records just an error is
// passed back.
std::expected<std::int32_t, std::string> play_sfxx_chain(Game& game, std::size_t slot,
                                                         std::int64_t k,
                                                         const std::optional<Vec3>& position,
                                                         bool attached, std::int32_t depth,
                                                         const AttackOps& ops) {
  if (depth > kMostDepth) return std::unexpected(std::string("critter SFXX chain cycle"));
  ZEF_ASSERT(k >= 0, "critter SFXX record " + std::to_string(k));
  const ByteRecord s = critters::sfxx_record(game, slot, static_cast<std::size_t>(k));
  const std::uint32_t flags = s.u32_at(sf::kFlags);
  // This return comes before the link is read, so the records behind this one are dropped as well.
  if ((flags & sf::kNotInAuxLevels) != 0 && (game.globals.aux_levels & kAuxNoSfxx) != 0) {
    return -1;
  }
  Exact x;
  // The offset grows with the critter: (0, 2, 0) at a scale of 1.5 becomes (0, 3, 0). The same x
  // serves the additions further down, and its failed flag is tested before their result is used.
  const Vec3 offset =
      scale(x, record::read_vec3(s, sf::kOffset), critters::get_live_critter(game, slot).scales[0]);
  if (x.failed) return std::unexpected(errors::numeric_domain());

  std::int32_t result = -1;
  // Holds the attachment this record really ends up with, which may differ from the one asked for.
  // The next record of the chain inherits it.
  bool used_attached = attached;
  // One visual at most is chosen, in this order: skin flash, every zone, single effect. Sound,
  // shake, trigger and chain link below run whichever branch was taken, also with kNoVisual set.
  if ((flags & sf::kNoVisual) == 0 && (flags & sf::kSkinFlash) != 0) {
    skin_flash(game, slot, s);
  } else if ((flags & sf::kNoVisual) == 0 && (flags & sf::kEveryZone) != 0) {
    used_attached = false;
    const std::size_t links = critters::get_live_critter(game, slot).node_list.size();
    for (std::size_t z = 0; z < links; ++z) {
      // A zone whose lowest node flag is set gets no effect.
      if ((zone_node(game, slot, z).u16_at(kNodeFlags) & 0x1) != 0) continue;
      const Vec3 at = add(x, zone_position(critters::live_record(game, slot), z), offset);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      const std::expected<std::int32_t, std::string> e =
          start_sfxx_effect(game, slot, s, at, false, flags, ops);
      if (!e) return e;
      // The last zone started decides the result. Without a zone to start at it stays -1.
      result = *e;
    }
  } else if ((flags & sf::kNoVisual) == 0 && s.i32_at(sf::kEffect) >= 0) {
    // For an attached effect this stays the bare local offset, because start_sfxx_effect runs it
    // through the node or root matrix. Converting it here would apply that matrix twice.
    Vec3 at = offset;
    if ((flags & (sf::kAttachOwn | sf::kAttachParent)) != 0) {
      used_attached = true;
    } else if ((flags & sf::kAtBasePoint) != 0) {
      // The home position is the one stored at spawn, not where the critter stands now, and the
      // caller's position plays no part.
      at = add(x, record::read_vec3(critters::live_record(game, slot), cf::kHomePosition), offset);
      used_attached = false;
    } else if ((flags & sf::kAtActiveNode) != 0) {
      const std::optional<std::size_t> node = critters::get_live_critter(game, slot).base_node;
      if (node) {
        // The offset goes in as a point local to the node, and the translation of the resulting
        // matrix is that point in the world.
        const std::expected<Mat4, std::string> w = node_world_matrix(game, slot, *node, offset);
        if (!w) return std::unexpected(w.error());
        at = translation(*w);
      } else {
        at = record::read_vec3(critters::live_record(game, slot), cf::kPosition);
      }
      if (position) at = add(x, at, *position);
      // The point is in world space by now, so it must not be taken for a local offset when the
      // effect starts.
      used_attached = false;
    } else if (position) {
      at = add(x, offset, *position);
    }
    if (x.failed) return std::unexpected(errors::numeric_domain());
    const std::expected<std::int32_t, std::string> e =
        start_sfxx_effect(game, slot, s, at, used_attached, flags, ops);
    if (!e) return e;
    result = *e;
  }

  // A negative index means no sound. The sound comes from the critter's position, even if the
  // effect was placed elsewhere.
  if (const std::int32_t sound = s.i32_at(sf::kSound); sound >= 0) {
    const Vec3 at = record::read_vec3(critters::live_record(game, slot), cf::kPosition);
    if (StepError e =
            sound::play_panned(game, sound, sound::request_at(at), kSoundVolume, kSoundPriority)) {
      return std::unexpected(std::move(*e));
    }
  }
  if ((flags & sf::kShake) != 0 && game.camera.state) {
    Shake& shake = game.camera.state->shake;
    // An equal level counts as weaker: a running shake of level 100 is replaced and starts again
    // with 90 frames, one of level 120 runs on.
    if (shake.active == 0 || shake.level <= kSfxxShake.level) shake = kSfxxShake;
  }
  if ((flags & sf::kArenaTrigger) != 0) {
    if (StepError e = ops.arena_trigger(game)) return std::unexpected(std::move(*e));
  }
  if ((flags & sf::kMoveEffect) != 0) {
    CritterRecord& r = critters::live_record(game, slot);
    // The first effect stored is kept, since a later record finds the slot taken. A result of -1
    // leaves it free for a later record.
    if (r.i16_at(cf::kEffectSlot) < 0)
      r.set_i16(cf::kEffectSlot, static_cast<std::int16_t>(result));
  }
  if (const std::int32_t next = s.i32_at(sf::kNext); next >= 0) {
    const std::expected<std::int32_t, std::string> n =
        play_sfxx_chain(game, slot, next, position, used_attached, depth + 1, ops);
    if (!n) return n;
  }
  return result;
}

// With `attached` set, position is an offset local to the node or root it hangs from; otherwise it
// is a world point. A negative return means that no effect runs and is not an error.
std::expected<std::int32_t, std::string> start_sfxx_effect(Game& game, std::size_t slot,
                                                           const ByteRecord& sfxx,
                                                           const Vec3& position, bool attached,
                                                           std::uint32_t flags,
                                                           const AttackOps& ops) {
  const std::int32_t h = sfxx.i32_at(sf::kEffect);
  const std::vector<std::optional<EffectHeader>>& headers = game.effects.tables.headers;
  // An effect index without a header is passed over quietly, so the rest of the chain still plays.
  if (h < 0 || static_cast<std::size_t>(h) >= headers.size() ||
      !headers[static_cast<std::size_t>(h)]) {
    return -1;
  }
  const EffectHeader header = *headers[static_cast<std::size_t>(h)];

  // Where the effect hangs: critter, kind (0 root, 1 node) and node.
  struct Hang {
    std::size_t critter = 0;
    std::int32_t kind = 0;
    std::size_t node = 0;
  };
  // Stays empty for a free effect, and for an attached one without an attach flag when the critter
  // has no base node. The position is then used as it came.
  std::optional<Hang> hang;
  Vec3 at = position;
  if (attached) {
    const CritterInstance& c = critters::get_live_critter(game, slot);
    if ((flags & sf::kAttachParent) != 0) {
      const std::size_t owner = c.parent.value_or(slot);
      const std::vector<std::int32_t>& parents =
          critters::get_live_critter(game, owner).parent_nodes;
      ZEF_ASSERT(c.attach_node < parents.size(),
                 "critter effect node " + std::to_string(c.attach_node));
      // attach_node counts in the owner's tree, and the effect hangs from the parent of that node:
      // with attach_node 5 and parents[5] = 2 it hangs from node 2.
      const std::int32_t node = parents[c.attach_node];
      if (node < 0) {
        const Mat4 root = critters::root_matrix(game.critters.table, owner);
        // A negative parent means the attach node is at the top of the tree, so the root matrix
        // takes the node's place: rotate by its three rows, then add its translation.
        const std::expected<Vec3, std::string> r =
            critters::rotate_offset(position, {root[0], root[1], root[2]},
                                    {root[4], root[5], root[6]}, {root[8], root[9], root[10]});
        if (!r) return std::unexpected(r.error());
        Exact x;
        at = add(x, *r, translation(root));
        if (x.failed) return std::unexpected(errors::numeric_domain());
        hang = Hang{owner, 0, 0};
      } else {
        hang = Hang{owner, 1, static_cast<std::size_t>(node)};
      }
    } else if ((flags & sf::kAttachOwn) != 0) {
      hang = Hang{slot, 1, static_cast<std::size_t>(c.attach_node)};
    } else if (c.base_node) {
      hang = Hang{slot, 1, *c.base_node};
    }
    // A root hang has its world point from the branch above; node hangs get theirs here.
    if (hang && hang->kind == 1) {
      const std::expected<Mat4, std::string> w =
          node_world_matrix(game, hang->critter, hang->node, position);
      if (!w) return std::unexpected(w.error());
      at = translation(*w);
    }
  }
  const std::expected<std::int32_t, std::string> e =
      ops.alloc_effect(game, sfxx.f32_at(sf::kDuration),
                       effect_source::Header{.header = static_cast<std::uint64_t>(h)},
                       static_cast<std::int16_t>(header.frames),
                       static_cast<std::int16_t>(header.timing), at, effect_flags(game, flags));
  if (!e) return e;
  if (*e < 0) return *e;
  if (EffectNode* side = side_entry(game, *e); hang && side) {
    side->parent_critter = hang->critter;
    side->critter_link_kind = static_cast<std::uint64_t>(hang->kind);
    side->critter_node = hang->node;
    // The link keeps the local offset, while the allocation above was given the world point.
    side->local_offset = position;
    side->local_rotation = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
  }
  EffectSlot& rec = effect_record(game, *e);
  rec.set_i32(effect_field::kHeader, h);
  constexpr std::size_t kOwner = 188;
  constexpr std::uint16_t kCritterOwned = 0x1000;
  // The owner is named by serial and not by slot, as a slot can be taken over by another critter.
  // Serial 5 is stored as 0x1005.
  rec.set_u16(kOwner, critters::live_record(game, slot).u16_at(cf::kSerial) | kCritterOwned);
  return *e;
}

}  // namespace zef::core::critter_hits
