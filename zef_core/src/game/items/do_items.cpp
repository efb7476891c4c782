// The "do_items" step: the start-of-step words, the item pass (view flag,
// player-count activation, state timer and animation), the matrix pass with
// the kind behaviours, and the end-of-step music zone, node sounds and
// launch word.

#include <algorithm>
#include <cstring>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/init.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::item_runtime {

namespace {

using collision::detail::Exact;

namespace status {
constexpr std::uint16_t kAnimated = 0x0001;
// At the last state the item stays there instead of going back to 0.
constexpr std::uint16_t kHoldLast = 0x0002;
constexpr std::uint16_t kToggling = 0x0004;
constexpr std::uint16_t kAlwaysUpdate = 0x0040;
// Clears kAnimated once the timer has run out, so the item makes one change and then stops
// cycling.
constexpr std::uint16_t kOnePass = 0x0080;
constexpr std::uint16_t kRemoveOnTimer = 0x0100;
constexpr std::uint16_t kKeepTimer = 0x0400;
constexpr std::uint16_t kHubFade = 0x0800;
// Written by the item pass and read by the matrix pass to decide whether the kind's behaviour
// runs.
constexpr std::uint16_t kInView = 0x4000;
constexpr std::uint16_t kHidden = 0x8000;
}  // namespace status

// Activation byte values.
constexpr std::uint8_t kActive = 0;
// Waiting out of sight: the item may return as soon as its player requirement is met.
constexpr std::uint8_t kHeldBack = 1;
// The item's place came into view while it was held back. It then stays away until a forced
// change, so that it does not appear in front of the players. Pickups of subtype 2 are exempt.
constexpr std::uint8_t kHeldInView = 2;

constexpr std::size_t kPreviousState = 221;
constexpr std::size_t kOffDuration = 72;  // i16 (definition), units of two ticks
constexpr std::size_t kOnDuration = 74;
constexpr std::size_t kCarrying = 248;   // kind 1: i32
constexpr std::size_t kCountdown = 256;  // kind 1: i16
constexpr std::size_t kGeneratorType = 247;
constexpr std::size_t kHazardScale = 216;  // level record f32
constexpr std::int32_t kHazardSoundSubtype = 4;
constexpr std::int32_t kHazardSound = 0x250001;
constexpr float kHazardSoundRange = 40.0F;
constexpr std::int16_t kHazardResetTimer = 30;
constexpr std::uint8_t kForcedTwoBit = 0x80;

// In play, items are frozen just at the start of a stage. Attract mode is never frozen, and the
// remaining modes are.
bool frozen_flag(const Globals& g) {
  if (g.game_mode == game_mode::kInPlay) return g.start_of_stage != 0;
  if (g.game_mode == game_mode::kAttract) return false;
  return true;
}

// n / 2 + (seed & 0x7FFFFFFF) mod n after one step of the game's seed.
std::int32_t random_duration(Game& game, std::int32_t n) {
  game.rand_seed = game.rand_seed * 1103515245U + 12345U;
  // Needs n above 0 because of the modulo, which timer_of ensures by calling it for negative
  // durations alone. For n = 40 the result lies between 20 and 59.
  return n / 2 +
         static_cast<std::int32_t>((game.rand_seed & 0x7FFF'FFFFU) % static_cast<std::uint32_t>(n));
}

// The doubled duration of the definition, the off one scaled for kind 8.
std::expected<std::int32_t, std::string> doubled_duration(const Game& game, const ItemDef& def,
                                                          bool off) {
  const std::int32_t d = 2 * def.i16_at(off ? kOffDuration : kOnDuration);
  // The level's scale applies to the off time of hazards. On times and other kinds use the doubled
  // value as it is.
  if (!off || items::def_kind(def) != item_kind::kHazard) return d;
  const ps2fpu::Result scaled =
      ps2fpu::mul(static_cast<float>(d), game.level_record.f32_at(kHazardScale));
  if (!scaled) return std::unexpected(errors::numeric_domain());
  return collision::detail::sat(*scaled);
}

// A negative duration asks for a random one around its size: a definition value of -20 is doubled
// to -40 and gives 20 to 59 ticks.
std::int16_t timer_of(Game& game, std::int32_t d) {
  return static_cast<std::int16_t>(d < 0 ? random_duration(game, -d) : d);
}

struct ItemPassContext {
  bool frozen = true;
  bool view_valid = false;
  Vec3 eye{};
};

// The in-view flag d of item `it`.
std::expected<bool, std::string> view_flag(const Game& game, const ItemInstance& it) {
  const CameraSnapshot& snap = game.camera.snapshot;
  // Without a valid camera snapshot each item counts as in view, so items keep running.
  if (snap.valid != 1) return true;
  const Vec3 centre = items::instance_vec3(it, item_field::kCentre);
  std::expected<std::int32_t, std::string> side =
      view_volume_test(snap.volume, it.f32_at(item_field::kReach), centre);
  if (!side) return std::unexpected(std::move(side.error()));
  if (*side != view_side::kInside) return false;
  // Modes 1 and 2 add a distance limit to the view volume test. In other modes being inside the
  // volume is enough.
  if (snap.mode != 1 && snap.mode != 2) return true;
  Exact x;
  const float dx = x.sub(snap.volume[15], centre[0]);
  const float dy = x.sub(snap.volume[16], centre[1]);
  const float dz = x.sub(snap.volume[17], centre[2]);
  const float s = x.add(x.add(x.mul(dx, dx), x.mul(dy, dy)), x.mul(dz, dz));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // No root is taken, so item_active_dist is compared with a squared distance: an item 30 units
  // away gives 900. A distance equal to the limit still counts as in view.
  return !(s > game.extra.item_active_dist);
}

// Needs up to 10 are a minimum and higher ones an exact count: with three players a need of 2 is
// met, but 12, meaning exactly two, is not. When global_958 is 1 or more it replaces the player
// count, and even the low needs must then match it exactly.
bool requirement_met(const Game& game, std::int8_t r) {
  const Globals& g = game.globals;
  const std::int32_t p =
      (game.items.runtime.force_two_players & kForcedTwoBit) != 0 ? 2 : g.num_virtual_players;
  if (r <= 10) return (g.global_958 >= 1 && g.global_958 == r) || (g.global_958 < 1 && p >= r);
  return (g.global_958 >= 1 ? g.global_958 : p) == r - 10;
}

// Steps 3-4 of the item pass: whether the item goes on.
bool activation(Game& game, std::size_t i, std::int32_t kind, std::int32_t subtype, bool d,
                bool frozen) {
  ItemInstance& it = game.items.instances[i];
  const bool met = requirement_met(game, it.i8_at(item_field::kPlayerNeed));
  const bool forced = game.globals.global_958 != 0 || game.extra.globals_954 != 0;
  // Pickups of this subtype may reappear in plain view, unlike other held-back items.
  const bool keep = kind == item_kind::kPickup && subtype == 2;
  const std::uint8_t a = it.u8_at(item_field::kAbsent);
  if (a == kActive) {
    if (met) return true;
    // An item in view is not taken away before the players' eyes. The byte stays active until the
    // item is out of view or a change is forced, though the rest of the item pass is skipped
    // meanwhile.
    if (forced || !d) it.set_u8(item_field::kAbsent, kHeldBack);
    return false;
  }
  if (a == kHeldBack) {
    if (!keep && !forced && d) {
      // While items are frozen the byte stays at kHeldBack, so a view seen during the freeze does
      // not count against the item.
      if (!frozen) it.set_u8(item_field::kAbsent, kHeldInView);
      return false;
    }
  } else if (a != kHeldInView || !(keep || forced)) {
    return false;
  }
  // Reached by items held back out of view, by the exempt pickups and by forced changes. The
  // player requirement still has to be met.
  if (!met) return false;
  it.set_u8(item_field::kAbsent, kActive);
  return true;
}

// Steps 7-8 of the item pass.
StepError animate(Game& game, std::size_t i, const ItemDef& def, std::int32_t kind, bool ran_out) {
  // Splits into three cases: animated items without an animation entry switch between states 0 and
  // 1 on the timer alone, those with one step through their sequences, and the rest just play
  // towards the target state set elsewhere.
  ItemInstance& it = game.items.instances[i];
  std::uint16_t st = it.u16_at(item_field::kStatus);
  const bool has_entry = i < game.items.anims.size() && game.items.anims[i].has_value();
  std::uint8_t current = it.u8_at(item_field::kStateNow);
  std::uint8_t target = it.u8_at(item_field::kStateTarget);

  if ((st & status::kAnimated) != 0 && !has_entry) {
    if (ran_out && (st & status::kToggling) != 0 &&
        ((st & status::kHoldLast) == 0 || current == 0)) {
      it.set_u8(item_field::kStateNow, current == 0 ? 1 : 0);
      // The second argument asks for the off time when the item is leaving a nonzero state,
      // because its new state is then 0.
      const std::expected<std::int32_t, std::string> d = doubled_duration(game, def, current != 0);
      if (!d) return d.error();
      it.set_i16(item_field::kTimer, timer_of(game, *d));
    }
    if (ran_out && (st & status::kOnePass) != 0) {
      it.set_u16(item_field::kStatus, static_cast<std::uint16_t>(st & ~status::kAnimated));
    }
    return std::nullopt;
  }
  if ((st & status::kAnimated) != 0) {
    if (ran_out && (st & status::kToggling) != 0) {
      const std::int32_t count = it.i16_at(item_field::kSequenceCount);
      // With three sequences the target runs 0, 1, 2 and back to 0. With kHoldLast it stays at 2.
      if (target + 1 < count) {
        target = static_cast<std::uint8_t>(target + 1);
      } else if ((st & status::kHoldLast) == 0) {
        target = 0;
      }
      it.set_u8(item_field::kStateTarget, target);
      if ((st & status::kOnePass) != 0) {
        // The local copy is updated along with the record, and later steps then take the branch
        // for items that are not animated.
        st = static_cast<std::uint16_t>(st & ~status::kAnimated);
        it.set_u16(item_field::kStatus, st);
      }
    }
    std::expected<std::uint32_t, std::string> flags =
        play_item_anim(game, i, target, current == target ? 0 : 2);
    if (!flags) return std::move(flags.error());
    // Without one of the two low bits in the result, the change of state has not been taken up:
    // kStateNow and the timer are left alone, and the target is tried again next step.
    if ((*flags & 3U) == 0) return std::nullopt;
    ItemInstance& item = game.items.instances[i];
    // Starts the timer for the new state, unless the status asks for the existing timer to be
    // kept.
    if ((st & status::kKeepTimer) == 0) {
      const bool off = target == 0;
      const std::expected<std::int32_t, std::string> duration = doubled_duration(game, def, off);
      if (!duration) return duration.error();
      const std::int32_t d = *duration;
      std::int16_t timer = 0;
      // A hazard with more than four sequences gets no random wait: a negative duration becomes 0,
      // so it counts as run out at once.
      if (kind == item_kind::kHazard && item.i16_at(item_field::kSequenceCount) > 4 && d < 0) {
        timer = 0;
      } else if (d != 0) {
        timer = timer_of(game, d);
      } else {
        Exact x;
        const float speed = game.items.anims[i] ? game.items.anims[i]->speed : 1.0F;
        const float frames = static_cast<float>(item.i16_at(item_field::kFrameCount));
        const float t = x.add(x.mul(speed, frames), 0.5F);
        if (x.failed) return errors::numeric_domain();
        // A duration of 0 means as long as the animation. At speed 1 with 30 frames, the sum of
        // 30.5 becomes 30 and the timer 60 ticks.
        timer = static_cast<std::int16_t>(2 * (collision::detail::sat(t) & 0x7FFF));
      }
      item.set_i16(item_field::kTimer, timer);
    }
    item.set_u8(item_field::kStateNow, target);
    return std::nullopt;
  }
  if (!has_entry) return std::nullopt;
  std::int32_t mode = current == target ? 0 : 2;
  // A trigger does not jump between its end states 0 and 2: going up it passes through 1 and going
  // down through 3, so each direction has its own sequence.
  if (kind == item_kind::kTrigger) {
    mode = 1;
    if (current == 2 && target == 0) target = 3;
    if (current == 0 && target == 2) target = 1;
    it.set_u8(item_field::kStateTarget, target);
  }
  std::expected<std::uint32_t, std::string> flags = play_item_anim(game, i, target, mode);
  if (!flags) return std::move(flags.error());
  if ((*flags & 3U) != 0) game.items.instances[i].set_u8(item_field::kStateNow, target);
  return std::nullopt;
}

// The order matters here: the view flag feeds the activation, and the timer decides between
// removal and animation. An item that is held back or not running keeps its timer unchanged.
StepError item_pass(Game& game, std::size_t i, bool frozen) {
  ItemInstance& it = game.items.instances[i];
  const std::uint16_t st = it.u16_at(item_field::kStatus);
  if (st == item_field::kFree) return std::nullopt;
  const ItemDef& def = items::instance_def(game.items, i);
  const std::int32_t kind = items::def_kind(def);
  if (kind == item_kind::kRandom) return std::nullopt;

  std::expected<bool, std::string> d = view_flag(game, it);
  if (!d) return std::move(d.error());
  // While frozen, the stored view bit keeps its last value except for debris. The fresh flag is
  // still used in the rest of this pass.
  if (kind == item_kind::kDebris || !frozen) {
    it.set_u16(item_field::kStatus, *d ? static_cast<std::uint16_t>(st | status::kInView)
                                       : static_cast<std::uint16_t>(st & ~status::kInView));
  }
  if (!activation(game, i, kind, items::def_subtype(def), *d, frozen)) return std::nullopt;

  // Read again because the view bit may just have changed.
  const std::uint16_t now = it.u16_at(item_field::kStatus);
  // Containers and toggling items that have left state 0 go on out of view, so that a movement
  // once begun can finish unseen.
  const bool runs = (now & status::kAlwaysUpdate) != 0 || *d ||
                    ((kind == item_kind::kContainer || (now & status::kToggling) != 0) &&
                     it.u8_at(item_field::kStateNow) > 0);
  if (!runs) return std::nullopt;

  // A timer at 0 or below counts as run out on each step, not just at the moment it expires. A
  // timer of 3 with 4 ticks elapsed is stored as -1.
  bool ran_out = true;
  const std::int16_t timer = it.i16_at(item_field::kTimer);
  if (timer > 0) {
    const std::int16_t left =
        static_cast<std::int16_t>(timer - static_cast<std::uint16_t>(game.globals.vb_elapsed));
    it.set_i16(item_field::kTimer, left);
    ran_out = left <= 0;
  }
  if (ran_out && (now & status::kRemoveOnTimer) != 0) {
    remove_item(game, i, false);
    return std::nullopt;
  }
  return animate(game, i, def, kind, ran_out);
}

// The world matrix of the frame for item `i` (pass 2, step 1).
std::expected<Mat4, std::string> frame_matrix(const Game& game, std::size_t i, std::int32_t kind) {
  const ItemState& s = game.items;
  const ItemInstance& it = s.instances[i];
  if (kind == item_kind::kPickup) {
    const std::int32_t link = it.i32_at(item_field::kChildLink);
    if (link != 0) {
      // Links hold the index plus one. A negative link turns into a huge index here, but the link
      // > 0 test stops it before the lookup.
      const auto l = static_cast<std::size_t>(link - 1);
      // The pickup takes the carrier's matrix only if the carrier is live, is carrying, and links
      // back to this very item. A stale link on one side therefore has no effect.
      if (link > 0 && l < s.instances.size() && items::instance_is_live(s.instances[l]) &&
          s.instances[l].i32_at(kCarrying) != 0 &&
          s.instances[l].i32_at(item_field::kChildLink) == static_cast<std::int32_t>(i + 1)) {
        return items::instance_matrix(s.instances[l]);
      }
    }
  }
  if (i < s.parents.size() && s.parents[i].present) {
    collision::Outcome<Mat4> m = collision::object_world_matrix(
        game.collision.world, s.parents[i].matrix, std::size_t{s.parents[i].node});
    if (!m) return std::unexpected("item world: " + std::string(m.error()));
    return *m;
  }
  // An item without a parent uses its anchor matrix if bit 0 of the anchor is set, and otherwise
  // the matrix it already has.
  Mat4 m = i < s.anchors.size() && (s.anchors[i].set & 1) != 0 ? s.anchors[i].matrix
                                                               : items::instance_matrix(it);
  // Applied to the translation alone, and just on this path: matrices taken from a carrier or a
  // parent have returned earlier.
  for (std::size_t c = 0; c < 3; ++c) {
    std::expected<float, std::string> v = console_value(m[12 + c]);
    if (!v) return std::unexpected(std::move(v.error()));
    m[12 + c] = *v;
  }
  return m;
}

StepError update_pickup(Game& game, std::size_t i, std::int32_t subtype) {
  ItemInstance& it = game.items.instances[i];
  const std::int16_t count = it.i16_at(kCountdown);
  if (count > 0) {
    // Can end below zero when more ticks elapsed than were left. The test above then stops the
    // countdown, so readers should treat any value up to 0 as finished.
    it.set_i16(kCountdown, static_cast<std::int16_t>(count - game.globals.vb_elapsed));
  }
  if (subtype == 15 && (it.u16_at(item_field::kStatus) & status::kHubFade) != 0) {
    return tower::fade_in_hub_item(game, i);
  }
  return std::nullopt;
}

// During stopped time the hazard is held in state 0. The timer is refilled at each update, so it
// still has its wait ahead when time runs again.
StepError update_hazard(Game& game, std::size_t i, std::int32_t subtype) {
  ItemInstance& it = game.items.instances[i];
  if (game.extra.stop_time != 0) {
    it.set_u8(item_field::kStateNow, 0);
    it.set_u8(item_field::kStateTarget, 0);
    it.set_i16(item_field::kSequence, 0);
    it.set_i16(item_field::kTimer, kHazardResetTimer);
  } else if (it.u8_at(item_field::kStateNow) == 1 && it.u8_at(kPreviousState) == 0 &&
             subtype == kHazardSoundSubtype && game.camera.snapshot.valid == 1) {
    // Reached on the change from state 0 to 1, so the sound starts once per cycle rather than at
    // each step. The distance is measured from the camera, not from a player.
    const Vec3 pos = items::instance_position(it);
    const ViewVolume& v = game.camera.snapshot.volume;
    std::expected<float, std::string> dist = distance3({v[15], v[16], v[17]}, pos);
    if (!dist) return std::move(dist.error());
    if (*dist < kHazardSoundRange) {
      if (StepError e = sound::play_at(game, kHazardSound, pos, 224, 50)) return e;
    }
  }
  ItemInstance& item = game.items.instances[i];
  // Must come after the sound test. Stored earlier, the previous state would equal the present one
  // and the change would never be seen.
  item.set_u8(kPreviousState, item.u8_at(item_field::kStateNow));
  return std::nullopt;
}

// Hands the item to its kind's update. The zone is passed on to sound emitters alone, and it
// gathers their result over the whole pass.
StepError run_kind(Game& game, std::size_t i, std::int32_t kind, std::int32_t subtype,
                   std::array<std::int32_t, 2>& zone) {
  switch (kind) {
    case item_kind::kPickup:
      return update_pickup(game, i, subtype);
    case item_kind::kContainer:
      return update_breakable(game, i);
    case item_kind::kGenerator:
      return update_generator(game, i);
    case item_kind::kPost:
      return update_ambush(game, i);
    case item_kind::kTrigger:
      return update_trigger(game, i);
    case item_kind::kHazard:
      return update_hazard(game, i, subtype);
    case item_kind::kExitGate:
      return update_gate(game, i);
    case item_kind::kDebris:
      return update_debris(game, i);
    case item_kind::kRotator:
      return update_rotator(game, i);
    case item_kind::kEmitter:
      return update_sound_emitter(game, i, zone);
    default:
      return std::nullopt;
  }
}

// items::collision_center of item `i` through the step's cache.
std::expected<Vec3, std::string> cached_centre(ItemCentreCache& cache, std::size_t i,
                                               const ItemInstance& it, const Mat4& m) {
  // The key is twenty words: sixteen of the matrix, three of the centre offset and one of the
  // mode. If collision_center came to depend on another field, that field would have to be added
  // or old centres would be returned.
  std::array<std::uint32_t, 20> from;
  std::memcpy(from.data(), m.data(), sizeof m);
  const Vec3 offset = items::instance_vec3(it, item_field::kCentreOffset);
  std::memcpy(from.data() + 16, offset.data(), sizeof offset);
  from[19] = it.u32_at(item_field::kCentreMode);
  // Grows on demand, so the cache needs no setup when items are added.
  if (cache.entries.size() <= i) cache.entries.resize(i + 1);
  ItemCentreCache::Entry& entry = cache.entries[i];
  // The words compared in vector registers, without a call to memcmp.
  std::uint32_t differ = 0;
  // Compares bits, not numbers: 0.0 and -0.0 count as different, which costs a recalculation but
  // never gives a wrong hit.
  for (std::size_t k = 0; k < from.size(); ++k) differ |= entry.from[k] ^ from[k];
  if (entry.valid && differ == 0) return entry.centre;
  std::expected<Vec3, std::string> centre = items::collision_center(it, m);
  // Failures are not cached, so the next call calculates again.
  if (centre) entry = {.from = from, .centre = *centre, .valid = true};
  return centre;
}

// Places one item for the frame and then runs its behaviour. It relies on the item pass having
// updated the view bit and the activation byte of this item.
StepError matrix_pass(Game& game, std::size_t i, std::array<std::int32_t, 2>& zone) {
  ItemState& s = game.items;
  const std::uint16_t st = s.instances[i].u16_at(item_field::kStatus);
  // Items waiting for removal by timer get neither a new matrix nor a behaviour, just like hidden
  // ones.
  if ((st & (status::kRemoveOnTimer | status::kHidden)) != 0) return std::nullopt;
  const ItemDef& def = items::instance_def(s, i);
  const std::int32_t kind = items::def_kind(def);
  std::expected<Mat4, std::string> m = frame_matrix(game, i, kind);
  if (!m) return std::move(m.error());
  // Restores the fixed fourth column of the matrix. The mark is set below, so the first active
  // pass of an item still uses the column as it was stored.
  if (i < s.matrix_reset.size() && s.matrix_reset[i] == 1) {
    for (const std::size_t e : {3U, 7U, 11U}) (*m)[e] = 0.0F;
    (*m)[15] = 1.0F;
  }
  ItemInstance& it = s.instances[i];
  const std::uint8_t active = it.u8_at(item_field::kAbsent);
  if (active == kActive) {
    if (s.matrix_reset.size() <= i) s.matrix_reset.resize(i + 1, 0);
    s.matrix_reset[i] = 1;
  }
  // The matrix and its collision centre are written together or not at all.
  std::expected<Vec3, std::string> centre = cached_centre(s.centre_cache, i, it, *m);
  if (!centre) return std::move(centre.error());
  items::set_instance_matrix(it, *m);
  items::set_collision_center(it, *centre);

  // Held-back items have their matrix and centre kept up to date by this point, but they do not
  // act.
  if (kind == item_kind::kRandom || active != kActive) return std::nullopt;
  const std::int32_t subtype = items::def_subtype(def);
  // These two cases run even out of view and without kAlwaysUpdate.
  const bool always = (kind == item_kind::kRotator && subtype == 2) ||
                      (kind == item_kind::kGenerator && it.i8_at(kGeneratorType) == 15);
  if (!always && (st & (status::kInView | status::kAlwaysUpdate)) == 0) return std::nullopt;
  return run_kind(game, i, kind, subtype, zone);
}

}  // namespace

// Runs the passes in a fixed order: the item pass for the whole list, then the matrix pass, which
// uses the view bits and states left by the first. An error ends the step at once, leaving later
// items and the closing work undone.
StepError do_items(Game& game) {
  Globals& g = game.globals;
  const bool frozen = frozen_flag(g);
  game.items.setup.random_counter += 1;
  {
    const std::size_t n = enemies::processed_slots(game);
    // Stays true when there are no slots to look at, so the table then counts as full.
    bool none_free = true;
    for (std::size_t e = 0; e < n; ++e) {
      if (game.enemies.records[e].i32_at(enemy_field::kState) == 0) none_free = false;
    }
    game.enemies.table_full = none_free ? 1 : 0;
  }
  if (g.end_of_stage == 0) game.items.exit_portal_state = 0;
  if (g.num_in_game_players == 0) mod::update_time_scale(game);

  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    if (StepError e = item_pass(game, i, frozen)) return e;
  }
  // A first entry of -1 means that no emitter has claimed a zone in this step.
  std::array<std::int32_t, 2> zone{-1, 0};
  // The size is read again on each turn, so items appended by a behaviour are still visited in
  // this pass.
  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    if (StepError e = matrix_pass(game, i, zone)) return e;
  }

  ItemRuntimeState& rt = game.items.runtime;
  // With no zone claimed, the previous one stays, so the music does not change just because the
  // players left an emitter's reach.
  if (zone[0] >= 0 && zone[0] != rt.music_zone[0]) rt.music_zone = zone;
  if (StepError e = world_node_sounds(game)) return e;
  // Must follow the matrix pass, where launch compares the two words. Copied earlier, a new launch
  // word would already look old and no debris would start.
  rt.launch[1] = rt.launch[0];
  return std::nullopt;
}

}  // namespace zef::core::item_runtime
