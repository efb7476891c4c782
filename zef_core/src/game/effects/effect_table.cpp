// The 64-slot effect table: choosing, starting and clearing slots, the
// starters from effect headers and the setters of a started effect.

#include <algorithm>
#include <string>

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/header_switch.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::effects {

namespace ef = effect_field;

namespace {

// The mask is applied to the upper half of the flag word, which is why it has 16 bits: bit 19
// shows there as 0x0008 and bit 31 as 0x8000.
constexpr std::uint32_t kKeepWhileLive = 0x8008;  // flag bits 19 and 31, in the u16 at 102
constexpr std::uint32_t kStartUnmarked = 0x2000'0000;
constexpr std::uint32_t kSequencePending = 0x4000;
constexpr std::uint32_t kKeepRotation = 0x2'0000;  // flag bit 17
constexpr std::int16_t kDefaultFrames = 30;
// Serials wrap back to 256 when the next would be 0x7F00, so after a wrap they run from 256 to
// 0x7EFF and stay positive in the record's signed 16-bit field.
constexpr std::uint32_t kSerialStart = 256;
constexpr std::uint32_t kSerialWrap = 0x7F00;
constexpr std::uint32_t kHelpMissedShot = 18;
constexpr std::size_t kPlayerPosition = 96;  // f32 x3 of the player record
constexpr Mat3 kIdentity3 = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
constexpr std::uint64_t kHomingNode = 1;  // node kind: homes on a critter node

// The slot a new effect takes, and whether it raises the used-slot count.
std::size_t choose_slot(EffectState& state) {
  // The search takes the first free slot below the used count, then grows the count, and gives up
  // a running effect when all 64 slots are taken.
  const std::size_t n = state.used_slots;
  std::size_t candidate = 0;
  bool have_candidate = false;
  float earliest = 0.0F;
  for (std::size_t i = 0; i < n && i < kEffectSlots; ++i) {
    const EffectSlot& r = state.records[i];
    const float end = r.f32_at(ef::kEndTime);
    // An end time of zero or less marks a free slot. An effect whose end time has merely passed
    // still holds a positive value, so it counts as taken until something kills it.
    if (end <= 0.0F) return i;
    // The strict comparison lets the lower index win a tie: unprotected slots ending at 12.0, 9.5
    // and 9.5 give slot 1. Effects with a keep flag are passed over here.
    if ((r.u16_at(ef::kFlags + 2) & kKeepWhileLive) == 0 && (!have_candidate || end < earliest)) {
      candidate = i;
      earliest = end;
      have_candidate = true;
    }
  }
  // Growing comes before evicting, so the candidate found above is dropped while the table still
  // has untouched slots.
  if (n < kEffectSlots) {
    state.used_slots = n + 1;
    return n;
  }
  // With 64 live effects that all carry a keep flag there is no candidate, and slot 0 is given up
  // in spite of its flag.
  return have_candidate ? candidate : 0;
}

// A null result covers a negative index, one past the list and an entry that was never filled, so
// callers need one test. The pointer refers into the tables and lasts as long as they stay
// unchanged.
const EffectHeader* header_of(const EffectTables& tables, std::int32_t h) {
  if (h < 0 || static_cast<std::size_t>(h) >= tables.headers.size()) return nullptr;
  const std::optional<EffectHeader>& e = tables.headers[static_cast<std::size_t>(h)];
  return e ? &*e : nullptr;
}

std::expected<std::int32_t, std::string> alloc_from_header(Game& game, float duration,
                                                           std::int32_t h,
                                                           std::optional<Vec3> position,
                                                           std::uint32_t flags) {
  const EffectHeader* header = header_of(game.effects.tables, h);
  // The starters below test the header first and return quietly when it is absent, so a null here
  // is a broken precondition and not an ordinary miss.
  ZEF_ASSERT(header != nullptr, "effect header " + std::to_string(h));
  const EffectHeader copy = *header;
  std::expected<std::int32_t, std::string> slot =
      alloc_effect(game, duration, effect_source::Header{static_cast<std::uint64_t>(h)},
                   static_cast<std::int16_t>(copy.frames), static_cast<std::int16_t>(copy.timing),
                   position, flags);
  // alloc_effect leaves the header field at 0 even for a header source, so the index has to be
  // written after it has succeeded.
  if (slot) game.effects.records[static_cast<std::size_t>(*slot)].set_i32(ef::kHeader, h);
  return slot;
}

// The draw level and alpha a node takes from header h's words.
struct HeaderLook {
  std::uint16_t draw_level = 0;
  std::optional<std::int32_t> alpha;
};

// Word 0 gives the draw level from its low 16 bits, and word 1 gives an alpha when it is positive.
// Words {0x10003, 0} yield level 3 and no alpha; an index past the list yields level 0 and no
// alpha.
HeaderLook look_of(const EffectTables& tables, std::uint64_t h) {
  HeaderLook look;
  if (h < tables.header_words.size()) {
    look.draw_level = static_cast<std::uint16_t>(tables.header_words[h][0] & 0xFFFF);
    if (tables.header_words[h][1] > 0) look.alpha = tables.header_words[h][1];
  }
  return look;
}

// Help 18 for a missed shot of headers 35-38 owned by a player.
void missed_shot_help(Game& game, const EffectSlot& r) {
  // This reads fields that clear_slot zeroes, so it must run before the slot is cleared. Owners
  // count from 1 while player rows count from 0: owner 3 reads row 2, and owner 0 stands for no
  // player.
  const std::int32_t header = r.i32_at(ef::kHeader);
  const std::uint16_t owner = r.u16_at(ef::kOwner);
  if (r.i16_at(ef::kHits) != 0 || header < 35 || header > 38 || owner < 1 || owner > 4) return;
  const std::uint64_t row = owner - 1U;
  const PlayerRecord& p = game.players[row];
  mod::new_help(game, kHelpMissedShot, row,
                Vec3{p.f32_at(kPlayerPosition), p.f32_at(kPlayerPosition + 4),
                     p.f32_at(kPlayerPosition + 8)});
}

// Clears one slot's record and node (its children are handled by the caller).
void clear_slot(Game& game, std::size_t slot) {
  EffectState& s = game.effects;
  EffectSlot& r = s.records[slot];
  // Kind 2 marks the node as unused. It is set before reset_effect_motion runs, which then leaves
  // the node's rotation alone.
  s.nodes[slot].kind = 2;
  r.set_i32(ef::kHeader, 0);
  r.set_i16(ef::kHits, 0);
  r.set_i32(ef::kActive, 0);
  r.set_f32(ef::kLightRadius, 0.0F);
  r.set_i16(ef::kChild, -1);
  for (const std::size_t f : {ef::kEndTime, ef::kFadeOut, ef::kNextDuration, ef::kAreaDuration,
                              ef::kDuration, ef::kDamage, ef::kBlastRadius}) {
    r.set_f32(f, 0.0F);
  }
  r.set_u32(ef::kFlags, 0);
  r.set_u32(ef::kDamageFlags, 0);
  r.set_f32(ef::kChainScale, 1.0F);
  r.set_f32(ef::kConeLimit, -1.0F);
  r.set_u16(ef::kOwner, 0);
  r.set_u32(224, 0);
  r.set_u32(228, 0);
  r.set_i32(ef::kCarriedItem, 0);
  // Each clearing stamps the slot with the current serial and moves the counter on, so two uses of
  // the same slot carry different serials until the counter wraps.
  r.set_i16(ef::kSerial, static_cast<std::int16_t>(s.serial & 0xFFFFU));
  s.serial = s.serial + 1 == kSerialWrap ? kSerialStart : s.serial + 1;
  reset_effect_motion(game, slot);
}

}  // namespace

// Records and nodes get their full length here because alloc_effect and kill_effect assert it. The
// lists are filled with -1 for "none", since 0 is a valid index.
EffectState new_effect_state(EffectTables tables) {
  EffectState state;
  state.records.resize(kEffectSlots);
  state.nodes.resize(kEffectSlots);
  state.tables = std::move(tables);
  for (auto& row : state.trail_headers) row.fill(-1);
  state.launched_missiles.fill(-1);
  state.hit_headers.fill(-1);
  state.death_headers.fill(-1);
  return state;
}

// Picks a slot, clears its old occupant, works out the end time and then writes node and record
// afresh. Setters such as set_effect_params must come after this call, because the clearing wipes
// what they write.
std::expected<std::int32_t, std::string> alloc_effect(Game& game, float duration,
                                                      const EffectSourceRef& source,
                                                      std::int16_t frames, std::int16_t timing,
                                                      std::optional<Vec3> position,
                                                      std::uint32_t flags) {
  EffectState& s = game.effects;
  ZEF_ASSERT(s.records.size() == kEffectSlots && s.nodes.size() == kEffectSlots,
             "effect table of " + std::to_string(s.records.size()) + " slots");
  const std::size_t slot = choose_slot(s);
  // Zeroing the header first keeps missed_shot_help from firing for the effect being pushed out,
  // since its test needs a header from 35 to 38. Children of that effect keep their headers and
  // can still raise the help.
  s.records[slot].set_i32(ef::kHeader, 0);
  kill_effect(game, slot, true);

  // The 64-bit index is compared with the limit before it is narrowed, so a huge value can't wrap
  // into a valid one. A source without a loaded header is accepted and merely gets a repeat of 0.
  const auto* tagged = std::get_if<effect_source::Header>(&source);
  const EffectHeader* header = tagged != nullptr && tagged->header < kEffectHeaders
                                   ? header_of(s.tables, static_cast<std::int32_t>(tagged->header))
                                   : nullptr;
  const std::int16_t repeat = header != nullptr ? static_cast<std::int16_t>(header->repeat) : 0;

  const float t = game.globals.atime;
  float end = 0.0F;
  std::int16_t mark = 1;
  // A positive duration is used as given and sets the mark to 1. Otherwise the length is frames x
  // timing x kHeaderDuration and the mark is the header's repeat; with 0 frames, 30 are assumed
  // and the mark is 1, so timing 2 gives 60 x kHeaderDuration.
  if (duration > 0.0F) {
    const ps2fpu::Result e = ps2fpu::add(t, duration);
    if (!e) return std::unexpected(errors::numeric_domain());
    end = *e;
  } else {
    const float f = frames != 0 ? frames : kDefaultFrames;
    const ps2fpu::Result ft = ps2fpu::mul(f, static_cast<float>(timing));
    // A failed step is handed on through the chain, so the single test below covers all three.
    // Returning at that point leaves the slot cleared with end time 0, free for the next search.
    const ps2fpu::Result secs = ft ? ps2fpu::mul(*ft, kHeaderDuration) : ft;
    const ps2fpu::Result e = secs ? ps2fpu::add(t, *secs) : secs;
    if (!e) return std::unexpected(errors::numeric_domain());
    end = *e;
    mark = frames != 0 ? repeat : 1;
  }

  const HeaderLook look = tagged != nullptr ? look_of(s.tables, tagged->header) : HeaderLook{};

  EffectNode& node = s.nodes[slot];
  node.kind = 0;
  node.parent_effect_present = 0;
  // The low bit of 2 is clear, so kill_owned_effects won't take the new effect for an enemy's
  // until a parent is set.
  node.parent_kind = 2;
  node.tint_present = 0;
  node.tint = 0;
  node.alpha_present = look.alpha ? 1 : 0;
  node.alpha = look.alpha.value_or(0);
  node.option_present = 0;
  node.option = 0;
  node.source = source;
  node.streak = 0;
  node.world_rotation = kIdentity3;
  node.world_position = position.value_or(Vec3{});
  node.scale = 1.0F;
  node.axis_scales = {1.0F, 1.0F, 1.0F};
  node.start_time = t;
  node.draw_level = look.draw_level;

  EffectSlot& r = s.records[slot];
  r.set_i32(ef::kActive, 1);
  r.set_f32(ef::kEndTime, end);
  // The start flag overrides the mark chosen above, whichever way the duration was found.
  r.set_i16(ef::kRestartMark, (flags & kStartUnmarked) != 0 ? std::int16_t{0} : mark);
  // The length is taken back from the rounded end time instead of the argument, so the stored
  // duration agrees with the stored end even where the addition lost precision.
  const ps2fpu::Result length = ps2fpu::add(end, -t);
  if (!length) return std::unexpected(errors::numeric_domain());
  r.set_f32(ef::kDuration, *length);
  r.set_u32(ef::kFlags, flags);
  return static_cast<std::int32_t>(slot);
}

// Ends an effect together with the children linked to it. A slot past the table is ignored, and an
// unforced call does nothing while the slot's hold time lies ahead; the holds of children are not
// consulted.
void kill_effect(Game& game, std::size_t slot, bool forced) {
  if (slot >= kEffectSlots) return;
  EffectState& s = game.effects;
  ZEF_ASSERT(s.records.size() == kEffectSlots && s.nodes.size() == kEffectSlots,
             "effect table of " + std::to_string(s.records.size()) + " slots");
  const EffectSlot& first = s.records[slot];
  const float hold = first.f32_at(ef::kHoldUntil);
  if (!forced && hold > 0.0F && hold > game.globals.atime) return;

  // The child links, followed as the console's recursion would (each slot's
  // help first, then its child, cleared deepest first), on at most 64 slots
  // so that stale links that close a cycle end.
  std::array<std::size_t, kEffectSlots> chain{};
  std::size_t length = 0;
  std::array<bool, kEffectSlots> seen{};
  std::size_t at = slot;
  while (length < kEffectSlots && !seen[at]) {
    seen[at] = true;
    chain[length++] = at;
    const EffectSlot& r = s.records[at];
    missed_shot_help(game, r);
    const std::int16_t child = r.i16_at(ef::kChild);
    // The link of a slot that has already ended is not followed, as it may point at a slot since
    // given to another effect.
    if (r.f32_at(ef::kEndTime) <= 0.0F || child < 0 ||
        static_cast<std::size_t>(child) >= kEffectSlots) {
      break;
    }
    at = static_cast<std::size_t>(child);
  }
  // Clearing runs backwards: a chain 5, 9, 12 is cleared as 12, 9, 5. The order shows in the
  // serials, where 12 gets the lowest of the three unless the counter wraps.
  for (std::size_t i = length; i-- > 0;) {
    if (i + 1 < length) s.records[chain[i]].set_i16(ef::kChild, -1);
    clear_slot(game, chain[i]);
  }
}

// Returns the motion, sound and sequence fields to rest without ending the effect. The child link
// is cut but the child is not killed, so a caller that wants it gone must kill it first.
void reset_effect_motion(Game& game, std::size_t slot) {
  EffectState& s = game.effects;
  ZEF_ASSERT(slot < s.records.size() && slot < s.nodes.size(),
             "effect slot " + std::to_string(slot));
  EffectSlot& r = s.records[slot];
  for (const std::size_t f :
       {ef::kHoldUntil, ef::kBlastDelay, ef::kVelocity, ef::kVelocity + 4, ef::kVelocity + 8,
        ef::kSpin, ef::kSpin + 4, ef::kSpin + 8, ef::kFall, ef::kSlowing, ef::kSlowing + 4,
        ef::kHitSound, ef::kDeathSound, ef::kMotionWord}) {
    // Zero bits mean 0 for floats and integers alike, so one loop can clear fields of both types.
    r.set_u32(f, 0);
  }
  r.set_f32(ef::kBaseRadius, 1.0F);
  r.set_i16(ef::kFollowUp, 0);
  r.set_i16(ef::kSequence, 0);
  r.set_i16(ef::kSequence + 2, 0);
  r.set_i16(ef::kChild, -1);
  // The rotation goes back to identity unless flag bit 17 asks to keep it or the node is unused.
  // The flags must therefore still be in place when this is called on a live effect.
  if ((r.u32_at(ef::kFlags) & kKeepRotation) == 0 && s.nodes[slot].kind != 2) {
    s.nodes[slot].world_rotation = kIdentity3;
  }
}

// Unlike alloc_effect this has no 30-frame default, so a header with 0 frames has a duration of 0.
// A missing header is an error here, not a quiet miss.
std::expected<float, std::string> header_duration(const EffectTables& tables, std::int32_t h) {
  const EffectHeader* header = header_of(tables, h);
  if (header == nullptr)
    return std::unexpected("effect header " + std::to_string(h) + " not loaded");
  const ps2fpu::Result ft =
      ps2fpu::mul(static_cast<float>(static_cast<std::int16_t>(header->timing)),
                  static_cast<float>(static_cast<std::int16_t>(header->frames)));
  const ps2fpu::Result secs = ft ? ps2fpu::mul(*ft, kHeaderDuration) : ft;
  if (!secs) return std::unexpected(errors::numeric_domain());
  return *secs;
}

bool header_exists(const EffectTables& tables, std::int32_t h) {
  return header_of(tables, h) != nullptr;
}

// Changes what a running effect shows and restarts its animation clock. Its end time, damage and
// other record fields stay, apart from the child link, and an unknown header changes nothing.
void switch_effect_header(Game& game, std::size_t slot, std::int32_t h) {
  EffectState& s = game.effects;
  if (header_of(s.tables, h) == nullptr) return;
  EffectSlot& r = s.records.at(slot);
  const std::int16_t child = r.i16_at(ef::kChild);
  if (child >= 0) {
    kill_effect(game, static_cast<std::size_t>(child), true);
    r.set_i16(ef::kChild, -1);
  }
  EffectNode& n = s.nodes.at(slot);
  // The kind is tested after the child is killed because a link that closes a cycle can clear this
  // very slot as well.
  if (n.kind == 2) return;
  n.source = effect_source::Header{static_cast<std::uint64_t>(h)};
  n.start_time = game.globals.atime;
  const HeaderLook look = look_of(s.tables, static_cast<std::uint64_t>(h));
  n.draw_level = look.draw_level;
  n.alpha_present = look.alpha ? 1 : 0;
  if (look.alpha) n.alpha = *look.alpha;
}

// A missing header gives -1, which the signed kill_effect ignores; an error is kept for failed
// arithmetic.
std::expected<std::int32_t, std::string> start_effect(Game& game, float duration, std::int32_t h,
                                                      const std::optional<Vec3>& position,
                                                      std::uint32_t flags) {
  if (header_of(game.effects.tables, h) == nullptr) return -1;
  return alloc_from_header(game, duration, h, position, flags);
}

StepError start_effect_at(Game& game, std::int32_t h, const Vec3& position) {
  if (header_of(game.effects.tables, h) == nullptr) return std::nullopt;
  // A duration of 0 leaves the length to the header's frames and timing. The slot number is
  // dropped, so the caller can't adjust or kill this effect later.
  std::expected<std::int32_t, std::string> slot = alloc_from_header(game, 0.0F, h, position, 0);
  if (!slot) return std::move(slot.error());
  return std::nullopt;
}

// An empty optional means the header isn't loaded, which keeps that case apart from an error. The
// motion fields are written after allocation because allocation resets them.
std::expected<std::optional<std::int32_t>, std::string> start_effect_moving(
    Game& game, float duration, std::int32_t h, const Vec3& position, const Vec3& velocity,
    std::uint32_t flags, std::int32_t word) {
  if (header_of(game.effects.tables, h) == nullptr) return std::nullopt;
  std::expected<std::int32_t, std::string> slot =
      alloc_from_header(game, duration, h, position, flags);
  if (!slot) return std::unexpected(std::move(slot.error()));
  EffectSlot& r = game.effects.records[static_cast<std::size_t>(*slot)];
  r.set_f32(ef::kFall, 0.0F);
  // Allocation has just set the base radius to 1, so this 0 is a real change and not a repeated
  // default.
  r.set_f32(ef::kBaseRadius, 0.0F);
  for (std::size_t k = 0; k < 3; ++k) r.set_f32(ef::kVelocity + 4 * k, velocity[k]);
  r.set_i16(ef::kFollowUp, 0);
  r.set_i32(ef::kHitSound, word);
  r.set_i32(ef::kDeathSound, 0);
  return std::optional<std::int32_t>(*slot);
}

void set_effect_light(std::span<EffectSlot> records, std::size_t slot, float radius,
                      const Vec3& colour) {
  ZEF_ASSERT(slot < records.size(), "effect slot " + std::to_string(slot));
  EffectSlot& r = records[slot];
  r.set_f32(ef::kLightRadius, radius);
  // The colour takes the first three floats of the record, at offsets 0, 4 and 8.
  for (std::size_t k = 0; k < 3; ++k) r.set_f32(4 * k, colour[k]);
}

void set_effect_params(std::span<EffectSlot> records, std::size_t slot, float damage,
                       float blast_radius, float blast_delay, std::uint32_t damage_flags,
                       std::uint16_t owner) {
  ZEF_ASSERT(slot < records.size(), "effect slot " + std::to_string(slot));
  EffectSlot& r = records[slot];
  r.set_f32(ef::kDamage, damage);
  // When the low four bits hold 5 or more, bits 2 and 3 are dropped, so the low part ends up
  // between 0 and 4: 0x16 becomes 0x12, while 0x14 stays as it is. The higher bits are untouched.
  r.set_u32(ef::kDamageFlags, (damage_flags & 0xFU) >= 5 ? damage_flags & ~0xCU : damage_flags);
  r.set_f32(ef::kBlastRadius, blast_radius);
  r.set_f32(ef::kBlastDelay, blast_delay);
  r.set_u16(ef::kOwner, owner);
}

void set_effect_sequence(std::span<EffectSlot> records, std::size_t slot, float next_duration,
                         std::int16_t current, std::int16_t next) {
  ZEF_ASSERT(slot < records.size(), "effect slot " + std::to_string(slot));
  EffectSlot& r = records[slot];
  r.set_i16(ef::kSequence, current);
  r.set_i16(ef::kSequence + 2, next);
  // The pending bit is added to the flags already there. Starting an effect overwrites the whole
  // flag word, so the sequence has to be set afterwards.
  r.set_u32(ef::kFlags, r.u32_at(ef::kFlags) | kSequencePending);
  r.set_f32(ef::kNextDuration, next_duration);
}

// reset_effect_motion zeroes these three fields, so a chain set before a reset or a new start is
// lost.
void set_effect_chain(std::span<EffectSlot> records, std::size_t slot, std::int16_t follow_up,
                      std::int32_t hit_sound, std::int32_t death_sound) {
  ZEF_ASSERT(slot < records.size(), "effect slot " + std::to_string(slot));
  EffectSlot& r = records[slot];
  r.set_i16(ef::kFollowUp, follow_up);
  r.set_i32(ef::kHitSound, hit_sound);
  r.set_i32(ef::kDeathSound, death_sound);
}

// The players' forms, by a signed slot of the game's table.
void kill_effect(Game& game, std::int32_t slot, bool forced) {
  // The -1 that start_effect returns for a missing header can be passed straight in and does
  // nothing.
  if (slot >= 0) kill_effect(game, static_cast<std::size_t>(slot), forced);
}

void set_effect_params(Game& game, std::int32_t slot, const std::array<float, 3>& values,
                       std::int32_t damage_flags, std::int32_t owner) {
  // A negative slot becomes a huge index in this cast and fails the range assertion, so -1 must be
  // filtered out by the caller, unlike with kill_effect.
  set_effect_params(game.effects.records, static_cast<std::size_t>(slot), values[0], values[1],
                    values[2], static_cast<std::uint32_t>(damage_flags),
                    static_cast<std::uint16_t>(owner));
}

void set_effect_sequence(Game& game, std::int32_t slot, float next_duration, std::uint16_t current,
                         std::uint16_t next) {
  set_effect_sequence(game.effects.records, static_cast<std::size_t>(slot), next_duration,
                      static_cast<std::int16_t>(current), static_cast<std::int16_t>(next));
}

void tint_side_entry(Game& game, std::int32_t slot, std::uint32_t rgb) {
  EffectNode& n = game.effects.nodes.at(static_cast<std::size_t>(slot));
  n.tint_present = 1;
  n.tint = rgb;
}

void mark_side_entry(Game& game, std::int32_t slot, std::int32_t first, std::int32_t second) {
  EffectNode& n = game.effects.nodes.at(static_cast<std::size_t>(slot));
  n.option_present = static_cast<std::uint32_t>(first);
  n.option = static_cast<std::uint32_t>(second);
}

void attach_side_entry(Game& game, std::int32_t slot, std::size_t critter, std::size_t node) {
  EffectNode& n = game.effects.nodes.at(static_cast<std::size_t>(slot));
  // The kind changes from 0 to 1, which still counts as live because 2 alone marks an unused node.
  n.kind = kHomingNode;
  n.homing_critter = critter;
  n.homing_node = node;
}

// Ends the live effects whose parent is the given enemy, recognised by the low bit of the parent
// kind. A kill may also clear children further up the table; their nodes then have kind 2 and are
// skipped when the loop gets there.
void kill_owned_effects(Game& game, std::size_t enemy) {
  EffectState& s = game.effects;
  for (std::size_t i = 0; i < s.used_slots && i < kEffectSlots; ++i) {
    const EffectNode& n = s.nodes[i];
    if (n.kind != 2 && (n.parent_kind & 1U) != 0 && n.parent_enemy == enemy &&
        s.records[i].f32_at(ef::kEndTime) > 0.0F) {
      kill_effect(game, i, true);
    }
  }
}

}  // namespace zef::core::effects
