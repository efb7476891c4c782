// The per-player power-up step and the see-through view into a nearby
// container.

#include "zef/core/game/effects/seethru.hpp"

#include <array>
#include <cmath>
#include <string>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/header_effect.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::seethru {

namespace {

using collision::detail::Exact;
namespace pf = player_field;

// Byte offsets into the player record, except where the note names the effect record or the
// container; kSlotSize and kSlotCount describe the inventory slots that run_slots walks.
constexpr std::size_t kClassByte = 8;       // u8
constexpr std::size_t kShieldGate = 128;    // i32
constexpr std::size_t kSoundPoint = 96;     // f32 x3
constexpr std::size_t kMagic = 288;         // f32
constexpr std::size_t kSpeed = 292;         // f32
constexpr std::size_t kPowerWord = 304;     // u32
constexpr std::size_t kGlowFlags = 308;     // u32
constexpr std::size_t kShieldNow = 316;     // u32
constexpr std::size_t kShieldBefore = 320;  // u32
constexpr std::size_t kSlotSize = 16;
constexpr std::size_t kSlotCount = 8;
constexpr std::size_t kShieldSlot = 1808;    // i32
constexpr std::size_t kHighLevel = 1824;     // u32
constexpr std::size_t kEventBits = 2264;     // u32
constexpr std::size_t kIndicator = 2358;     // u16
constexpr std::size_t kIndicator2 = 2360;    // u16
constexpr std::size_t kEffectHold = 112;     // f32 of the effect record
constexpr std::size_t kContent = 240;        // i16 of the container
constexpr std::size_t kContentAmount = 256;  // i16
constexpr std::int32_t kShieldLoop = 102;
constexpr std::uint32_t kSeeThrough = 0x2;
constexpr std::uint32_t kMotionTracking = 0x400;
constexpr std::uint32_t kUsedAtOnce = 0x80000;
constexpr std::uint32_t kGlow = 0x10000;
constexpr std::uint32_t kStrongGlow = 0x100000;
constexpr float kViewRange = 10.0F;
// Upper bound on the random definitions that shown_content follows.
constexpr std::size_t kContentChain = 16;

struct Cue {
  std::int16_t category;
  std::uint8_t strong;
};

// Maps a motion number to the category and strength that shield stores in the player's cue; a
// motion not listed gives category 0 and not strong.
Cue motion_cue(std::int32_t motion) {
  switch (motion) {
    case 8:
    case 17:
    case 18:
    case 19:
    case 20:
    case 22:
    case 25:
    case 26:
      return {1, 0};
    case 110:
      return {3, 1};
    case 27:
    case 127:
    case 128:
    case 129:
    case 130:
    case 131:
    case 133:
    case 135:
    case 148:
      return {4, 1};
    case 126:
      return {5, 1};
    default:
      return {0, 0};
  }
}

SoundRequest request_at(const Vec3& v) {
  return SoundRequest{.positional = 1, .x = v[0], .y = v[1], .z = v[2]};
}

// Queues a one-shot sound at the player's sound point. Without sound tables it does nothing and
// still reports success, so callers need no check of their own.
StepError point_sound(Game& game, std::size_t row, std::int32_t id, std::int32_t volume,
                      std::int32_t priority) {
  if (!game.sound.tables) return std::nullopt;
  const Vec3 at = record::read_vec3(game.players[row], kSoundPoint);
  const std::expected<std::int32_t, std::string> pan = sound::pan_for(game, request_at(at));
  if (!pan) return pan.error();
  game.events.emplace_back(
      event::Sound{.id = id, .position = at, .volume = volume, .priority = priority, .pan = *pan});
  return std::nullopt;
}

// Runs the slots down and folds their powers in; answers the glow time.
std::expected<float, std::string> run_slots(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const Globals& g = game.globals;
  // Only the countdown stops in the tower world, under a trigger camera or at the start of a
  // stage; the powers in the slots are still applied below.
  const bool run = g.cur_world != kTowerWorld && g.trig_cam_active == 0 && g.start_of_stage == 0;
  Exact x;
  float glow = 0.0F;
  std::optional<float> nibble_time;
  for (std::size_t k = 0; k < kSlotCount; ++k) {
    const std::size_t s = pf::kInventory + kSlotSize * k;
    float t = p.f32_at(s);
    // Zero marks an empty or spent slot. A negative time is never counted down, so such a slot
    // stays in force.
    if (t == 0.0F) continue;
    if (run && t > 0.0F) {
      // Without a boss type the time falls by one frame's worth, with an active boss by three: at
      // spf 0.05, 10 becomes 9.85. A boss type whose boss is not active leaves the time as it is.
      if (g.boss_type < 0) {
        t = x.sub(t, g.spf);
      } else if (g.boss_active != 0) {
        t = x.sub(t, x.mul(3.0F, g.spf));
      }
      if (x.failed) return std::unexpected(errors::numeric_domain());
      // Clamped so that a spent slot cannot turn negative and be taken for a lasting one. The
      // power still applies in this step and is skipped from the next.
      if (t < 0.0F) t = 0.0F;
      p.set_f32(s, t);
    }
    // A slot holds its time at +0, subtype at +4, level at +8 and flag bits at +12.
    const std::int32_t subtype = p.i32_at(s + 4);
    const float level = p.f32_at(s + 8);
    const std::uint32_t f = p.u32_at(s + 12);
    switch (subtype) {
      case 5: {
        std::uint32_t w = p.u32_at(kPowerWord);
        if ((f & 0xFU) == 0) {
          w |= f;
        } else {
          // The low four bits hold one value and cannot be merged, so a running slot with more
          // time left replaces them, while the higher bits add up. Flags 0x12 with time 5, then
          // 0x21 with time 8, give 0x31. A slot with negative time sets the low bits only if no
          // earlier slot has.
          if (!nibble_time || (t > 0.0F && t > *nibble_time)) {
            w = (w & ~0xFU) | f;
            nibble_time = t;
          }
          w |= f & ~0xFU;
        }
        p.set_u32(kPowerWord, w);
        break;
      }
      case 6:
        p.set_u32(kGlowFlags, p.u32_at(kGlowFlags) | f);
        // The answer starts at 0 and moves only for slots with kGlow, so blink sees 0 when no such
        // slot is running.
        if ((f & kGlow) != 0 && (t < 0.0F || t > glow)) glow = t;
        break;
      case 7:
        p.set_f32(kSpeed, x.add(p.f32_at(kSpeed), level));
        p.set_u32(pf::kFlags, p.u32_at(pf::kFlags) | 0x10000U);
        break;
      case 8:
        p.set_f32(kMagic, x.add(p.f32_at(kMagic), level));
        break;
      case 9:
        p.set_u32(pf::kFlags, p.u32_at(pf::kFlags) | f);
        if ((f & kUsedAtOnce) != 0) {
          // Adds 100 and caps at 100, so 30 ends at 100, not 130. Zeroing the time makes this
          // happen once; a slot with negative time is kept and fills the turbo again in each step.
          p.set_f32(pf::kTurbo, std::min(x.add(p.f32_at(pf::kTurbo), 100.0F), 100.0F));
          if (p.f32_at(s) >= 0.0F) p.set_f32(s, 0.0F);
        }
        break;
      default:
        break;
    }
    if (x.failed) return std::unexpected(errors::numeric_domain());
  }
  return glow;
}

// Puts the glow on the player's skin, steadily while the time is negative or above 3 and
// flickering at the end. It reads the flags that run_slots gathers, so it must run after it.
StepError blink(Game& game, std::size_t row, float glow) {
  PlayerRecord& p = game.players[row];
  Exact x;
  const float eighths = x.mul(glow, 8.0F);
  if (x.failed) return errors::numeric_domain();
  // In the last 3 units of time the even eighths are left out: 2.5 * 8 = 20 shows nothing, 2.4 * 8
  // = 19.2 truncates to 19 and shows. A glow of 0 is even too, so nothing shows without a timed or
  // lasting glow slot.
  const bool skip = glow >= 0.0F && glow <= 3.0F && saturating_cast<std::int32_t>(eighths) % 2 == 0;
  const std::uint32_t flags = p.u32_at(kGlowFlags);
  if (skip) return std::nullopt;
  // The strong glow is tested first and wins when both bits are set.
  if ((flags & kStrongGlow) != 0) {
    skin::set_effect(p, pf::kSkinBlock, 1.0F, 3, 1, 1.0F);
  } else if ((flags & kGlow) != 0) {
    skin::set_effect(p, pf::kSkinBlock, 1.0F, 2, 1, 1.0F);
  }
  return std::nullopt;
}

// Keeps the shield's effect and looping sound in step with bit 0 of kShieldNow, and updates the
// player's cue counters on the way. It compares with kShieldBefore, so it must run before
// update_player_powerups moves the one word into the other.
StepError shield(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  PowerupCue& cue = game.powerup_cues[row];
  const std::uint32_t events = p.u32_at(kEventBits);
  if ((events & 0x10000000U) != 0) ++cue.count_a;
  if ((p.u32_at(pf::kFlags) & kMotionTracking) != 0) {
    const Cue c = motion_cue(p.i32_at(pf::kMotion));
    cue.motion_category = c.category;
    cue.strong = c.strong;
    if ((events & 0x20000000U) != 0) ++cue.count_b;
    // The second event bit is consumed only while motion tracking is on; otherwise it stays set
    // and is counted when tracking starts. The first event bit is counted above but not cleared
    // here.
    p.set_u32(kEventBits, events & ~0x20000000U);
  }
  const std::uint32_t now = p.u32_at(kShieldNow);
  if ((now & 1U) == 0) {
    const std::int32_t slot = p.i32_at(kShieldSlot);
    if (slot >= 0) {
      const auto s = static_cast<std::size_t>(slot);
      // Read before the kill, so the test below uses the record as it stood. A slot beyond the
      // records counts as hold 0 and is forgotten at once.
      const float hold =
          s < game.effects.records.size() ? game.effects.records[s].f32_at(kEffectHold) : 0.0F;
      effects::kill_effect(game, s, false);
      // While the hold lies ahead of atime the slot number is kept, and the kill is repeated in
      // the next step: hold 12 keeps it at atime 10 and releases it at 12.
      if (hold <= game.globals.atime || hold <= 0.0F) game.players[row].set_i32(kShieldSlot, -1);
    }
    // True only in the step where the shield goes off, so the stop event is sent once and not in
    // each step without a shield.
    if ((game.players[row].u32_at(kShieldBefore) & 1U) != 0) {
      if (game.sound.tables) game.sound.tables->active_loops.erase(kShieldLoop);
      game.events.emplace_back(event::StopSound{.id = kShieldLoop});
    }
    return std::nullopt;
  }
  // The variant is chosen only when an effect starts; a change of bit 1 while one is held does not
  // restart it.
  if (p.i32_at(kShieldSlot) < 0) {
    const std::uint16_t variant = (now & 2U) != 0 ? 2 : 1;
    const std::expected<std::int32_t, std::string> s = effects::start_header_effect(game, variant);
    if (!s) return s.error();
    if (*s >= 0) {
      pmotion::pin_effect_entry(game.effects.nodes, static_cast<std::size_t>(*s),
                                static_cast<std::int32_t>(row), Vec3{});
    }
    // A negative answer is stored as -1, so the start is tried again in the next step.
    game.players[row].set_i32(kShieldSlot, *s >= 0 ? *s : -1);
  }
  const Vec3 at = record::read_vec3(game.players[row], pf::kTranslation);
  // The loop starts only when it is not already listed as active, because this point is reached in
  // each step with the shield on.
  if (game.sound.tables && !game.sound.tables->active_loops.contains(kShieldLoop)) {
    return sound::start_loop(game, kShieldLoop, request_at(at), 127, 111);
  }
  return std::nullopt;
}

// The definition a container shows, or none when the view is cleared.
std::optional<std::size_t> shown_content(const Game& game, std::size_t slot) {
  const std::vector<ItemDef>& defs = *game.items.defs;
  std::int32_t c = game.items.instances[slot].i16_at(kContent);
  // A random definition points to others, which may be random too. The bound ends the walk even if
  // they refer to each other in a circle.
  for (std::size_t step = 0; step < kContentChain; ++step) {
    if (c < 0 || static_cast<std::size_t>(c) >= defs.size()) return std::nullopt;
    const ItemDef& d = defs[static_cast<std::size_t>(c)];
    if (items::def_kind(d) != item_kind::kRandom) break;
    const std::int32_t n = items::def_subtype(d);
    // With no alternatives counted the first entry is taken, and the pick function is not asked to
    // choose among zero.
    const std::uint32_t pick =
        n == 0 ? 0
               : items::peek_random_pick(game.items, static_cast<std::uint32_t>(slot),
                                         static_cast<std::uint32_t>(n));
    if (pick >= def_field::kMaxAlternatives) return std::nullopt;
    // Alternatives are 16-bit values side by side, so pick 3 is read 6 bytes past the first.
    c = d.i16_at(def_field::kAlternatives + 2 * pick);
  }
  // Needed for the case where the steps run out, since c has then just been replaced and not yet
  // checked; after the break it is known to be valid.
  if (c < 0 || static_cast<std::size_t>(c) >= defs.size()) return std::nullopt;
  return static_cast<std::size_t>(c);
}

// Scans all item instances for the closest container whose direct content is a random, pickup or
// post definition. No match answers nothing.
std::optional<std::size_t> nearest_container(const Game& game, const Vec3& at) {
  const std::vector<ItemDef>& defs = *game.items.defs;
  std::optional<std::size_t> best;
  // Starting at the view range makes it the limit as well: a container at exactly 10 is not taken,
  // and of two at equal distance the lower index stays.
  float best_d = kViewRange;
  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    const ItemInstance& it = game.items.instances[i];
    if (!items::instance_is_live(it) || it.u8_at(item_field::kAbsent) != 0 ||
        it.u8_at(item_field::kStateNow) != 0) {
      continue;
    }
    if (items::def_kind(items::instance_def(game.items, i)) != item_kind::kContainer) continue;
    const std::int16_t c = it.i16_at(kContent);
    if (c < 0 || static_cast<std::size_t>(c) >= defs.size()) continue;
    const std::int32_t kind = items::def_kind(defs[static_cast<std::size_t>(c)]);
    if (kind != item_kind::kRandom && kind != item_kind::kPickup && kind != item_kind::kPost) {
      continue;
    }
    const Vec3 pos = items::instance_position(it);
    const float dx = pos[0] - at[0];
    const float dy = pos[1] - at[1];
    const float dz = pos[2] - at[2];
    // Float addition depends on its grouping, so reordering the three squares can change the last
    // bits and with them a close choice.
    const float d = std::sqrt(dz * dz + (dy * dy + dx * dx));
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// The container and shown_def fields keep their old values; see_through looks at container only
// while active is set, so the old one has no effect.
void clear_view(SeeThruRecord& v) {
  v.active = 0;
  v.view_kind = kViewNone;
  v.content = -1;
}

// Decides what this player sees inside the nearest container and plays a sound when that view
// opens or changes. Each test that fails clears the view, so a container that is out of range,
// outside the camera's volume or without showable content never leaves an old view active.
StepError see_through(Game& game, std::size_t row, std::uint32_t old_flags) {
  SeeThruRecord& v = game.seethru[row];
  const PlayerRecord& p = game.players[row];
  if ((p.u32_at(pf::kFlags) & kSeeThrough) == 0) {
    // The view is closed once, in the step where the power ends; after that the record is left
    // alone.
    if ((old_flags & kSeeThrough) != 0) {
      v.view_kind = kViewNone;
      v.active = 0;
    }
    return std::nullopt;
  }
  const std::optional<std::size_t> slot =
      nearest_container(game, record::read_vec3(p, pf::kTranslation));
  if (!slot) {
    clear_view(v);
    return std::nullopt;
  }
  const ItemInstance& box = game.items.instances[*slot];
  const ItemDef& box_def = items::instance_def(game.items, *slot);
  // Without a valid camera snapshot the test is skipped and the container counts as visible. The
  // radius is doubled, so a container of radius 3 is tested as 6.
  if (game.camera.snapshot.valid != 0) {
    const std::expected<std::int32_t, std::string> side = item_runtime::view_volume_test(
        game.camera.snapshot.volume, 2.0F * box_def.f32_at(def_field::kRadius),
        record::read_vec3(box, item_field::kCentre));
    if (!side) return side.error();
    if (*side != 0) {
      clear_view(v);
      return std::nullopt;
    }
  }
  const std::optional<std::size_t> content = shown_content(game, *slot);
  if (!content) {
    clear_view(v);
    return std::nullopt;
  }
  const ItemDef& c = (*game.items.defs)[*content];
  std::uint64_t kind = kViewModel;
  // A pickup of subtype 2 shows as a key ring from an amount of 2 upward; a single one goes on to
  // the model check. Key rings and posts need no entry in tree_words, while the plain model view
  // does.
  if (items::def_kind(c) == item_kind::kPickup && items::def_subtype(c) == 2 &&
      box.i16_at(kContentAmount) > 1) {
    kind = kViewKeyRing;
  } else if (items::def_kind(c) == item_kind::kPost) {
    kind = kViewPost;
  } else if (!game.tree_words.contains(items::def_name(c))) {
    clear_view(v);
    return std::nullopt;
  }
  // One container serves one viewer: whoever already has it active keeps it, and this player's
  // view is cleared instead.
  for (std::size_t other = 0; other < game.seethru.size(); ++other) {
    if (other == row) continue;
    if (game.seethru[other].active != 0 && game.seethru[other].container == *slot) {
      clear_view(v);
      return std::nullopt;
    }
  }
  const auto content_word = static_cast<std::int32_t>(*content);
  const bool same_box = v.active != 0 && v.container == *slot;
  // Nothing changed since the last step, so the sound below is not repeated.
  if (same_box && v.content == content_word) return std::nullopt;
  // Skipped only when an open view moves to another container with the same content; then just the
  // container changes and the shown definition stays.
  if (same_box || v.view_kind == kViewNone || v.content != content_word) {
    v.content = content_word;
    v.view_kind = kind;
    v.shown_def = *content;
  }
  v.active = 1;
  v.container = *slot;
  return point_sound(game, row, 81, 127, 60);
}

}  // namespace

// Rebuilds one player's derived values and power flags from the stats and inventory slots, then
// acts on what changed since the last step. The order matters: old flags are saved before they are
// cleared, slots are folded in before blink, shield and see_through use them, and clamping comes
// last. An error ends the step at once and keeps what was already written.
StepError update_player_powerups(Game& game, std::size_t row) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  PlayerRecord& p = game.players[row];
  std::array<float, 4> levels{};
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = p.f32_at(pf::kStats + 4 * i);
  const PlayerClassTables& tables = game.player_state.class_tables;
  const std::optional<std::array<float, 6>> stats =
      profile::derive_stats(levels, p.u8_at(kClassByte), tables);
  if (!stats) return errors::numeric_domain();
  // Written anew from the stats in each step, so the clamping at the end does not build on its own
  // earlier results.
  for (std::size_t k = 0; k < stats->size(); ++k) p.set_f32(pf::kDerived + 4 * k, (*stats)[k]);
  // The flags are rebuilt from the slots alone, so a power whose slot ran out simply fails to
  // reappear. This copy is what lets the tests below see that it ended.
  const std::uint32_t old_flags = p.u32_at(pf::kFlags);
  p.set_u32(kPowerWord, 0);
  p.set_u32(kGlowFlags, 0);
  p.set_u32(pf::kFlags, 0);

  const std::expected<float, std::string> glow = run_slots(game, row);
  if (!glow) return glow.error();
  if (StepError e = blink(game, row, *glow)) return e;
  if (game.players[row].i32_at(kShieldGate) != 0) {
    if (StepError e = shield(game, row)) return e;
  }

  PlayerRecord& q = game.players[row];
  const std::int32_t level = q.i32_at(pf::kLevel);
  q.set_u32(kHighLevel, level > 29 ? 1 : 0);
  // The handover must follow shield, which needs both words. Zeroing means the shield bits have to
  // be set again before the next step for the shield to stay up.
  q.set_u32(kShieldBefore, q.u32_at(kShieldNow));
  q.set_u32(kShieldNow, 0);
  const std::uint32_t flags = q.u32_at(pf::kFlags);
  if ((q.u32_at(kGlowFlags) & 0x80000U) == 0) q.set_u16(kIndicator, 0);
  // Moves bit 3 down to a plain 0 or 1: flags 0x8 gives 1.
  q.set_u16(kIndicator2, static_cast<std::uint16_t>((flags >> 3) & 1U));

  if (StepError e = see_through(game, row, old_flags)) return e;

  // Each of these three sounds plays only when a flag was set in the last step and is gone now,
  // thus once per ending.
  if ((old_flags & kMotionTracking) != 0 && (flags & kMotionTracking) == 0) {
    if (StepError e = point_sound(game, row, 99, 224, 40)) return e;
  }
  // Character 12 and levels from 99 up stay silent when this flag ends.
  if ((flags & 0x100U) == 0 && game.players[row].i32_at(pf::kCharacter) != 12 &&
      (old_flags & 0x100U) != 0 && level <= 98) {
    if (StepError e = point_sound(game, row, 87, 224, 40)) return e;
  }
  if ((old_flags & 1U) != 0 && (flags & 1U) == 0) {
    if (StepError e = point_sound(game, row, 89, 224, 40)) return e;
  }

  PlayerRecord& r = game.players[row];
  // Limits each derived value to its class table range, after the powers have been folded in: with
  // a range of 1 to 10, 12 becomes 10 and 0.5 becomes 1.
  for (std::size_t k = 0; k < tables.ranges.size(); ++k) {
    const auto [lo, hi] = tables.ranges[k];
    const float s = r.f32_at(pf::kDerived + 4 * k);
    if (s < lo) {
      r.set_f32(pf::kDerived + 4 * k, lo);
    } else if (s > hi) {
      r.set_f32(pf::kDerived + 4 * k, hi);
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::seethru
