/*
 * Prepares a player class's effect records and plays its damage records over a span of animation
 * frames. init_player_fx runs first and writes header and sound handles into the class's SFXX
 * bytes, which sfxx_record then hands out as copies. play_damage_chain follows linked DAMG records
 * from t to u, raising flashes and help on the way, and passes those whose window is open to
 * launch_missiles or play_effect_chain. Records are raw bytes with the low byte first, read
 * through the small read functions.
 */
#include "zef/core/game/effects/player_fx.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/dynamic_headers.hpp"
#include "zef/core/game/effects/missile_launch.hpp"
#include "zef/core/game/effects/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/state/record.hpp"

namespace zef::core::psfx {

namespace {

using Exact = collision::detail::Exact;

// SFXX record fields.
constexpr std::size_t kSfxxFlags = 0;
constexpr std::size_t kSfxxHeader = 8;  // i32
constexpr std::size_t kSfxxSound = 12;  // i32
constexpr std::size_t kSfxxTree = 16;   // 16 bytes of text
constexpr std::size_t kSfxxSoundName = 32;
constexpr std::size_t kNameSize = 16;
constexpr std::size_t kSfxxWord0 = 48;  // i16 x2
// A mask of four bits; a record with any of them set is skipped when handles are resolved.
constexpr std::uint32_t kDataRecord = 0x0F00'0000;
constexpr std::uint32_t kNoTree = 0x100;

// DAMG record fields.
constexpr std::size_t kKind = 0;   // u16
constexpr std::size_t kFlags = 2;  // u16
constexpr std::size_t kPeriod = 20;
constexpr std::size_t kTurn = 32;
constexpr std::size_t kVelocityX = 44;
constexpr std::size_t kVelocityY = 48;
constexpr std::size_t kVelocityZ = 52;
constexpr std::size_t kSize = 56;
constexpr std::size_t kFallFactor = 68;
constexpr std::size_t kNext = 78;   // i16
constexpr std::size_t kStart = 80;  // i16
constexpr std::size_t kEnd = 82;    // i16
constexpr std::size_t kHelp = 84;   // i16

constexpr std::uint16_t kFlash04 = 0x0010;
constexpr std::uint16_t kFlash06 = 0x0020;
constexpr std::uint16_t kSingleFrame = 0x0080;
constexpr std::uint16_t kTurnGrows = 0x0100;
constexpr std::uint16_t kTurnShrinks = 0x0200;
constexpr std::uint16_t kFlash08 = 0x2000;

// Player record fields.
constexpr std::size_t kSlot = 0;
constexpr std::size_t kForward = 64;  // rotation row 2
constexpr std::size_t kHelpPoint = 96;
constexpr std::size_t kLaunchFlags = 304;
constexpr std::size_t kChargeBits = 306;
constexpr std::size_t kMarked = 2004;
constexpr std::size_t kDrain = 2048;
constexpr std::size_t kDrainStore = 2280;

constexpr std::size_t kChainLimit = 64;
constexpr std::size_t kSpreadLimit = 64;
constexpr float kFlashTime = 0.033333335F;
constexpr float kSpreadSide = std::bit_cast<float>(0x3E99'999AU);  // 0.3

std::string domain(std::source_location where = std::source_location::current()) {
  return errors::numeric_domain(where);
}

// Writes byte by byte with the low byte first, which matches read_u32 whatever the byte order of
// the machine.
void write_i32(std::span<std::uint8_t> r, std::size_t offset, std::int32_t v) {
  ZEF_ASSERT(offset + 4 <= r.size(), "record field past its end");
  const auto u = static_cast<std::uint32_t>(v);
  for (std::size_t k = 0; k < 4; ++k) r[offset + k] = static_cast<std::uint8_t>(u >> (8 * k));
}

// The text of a 16-byte name up to its first NUL, invalid bytes replaced.
std::string name_at(std::span<const std::uint8_t> r, std::size_t offset) {
  const auto bytes = r.subspan(offset, kNameSize);
  // When there is no NUL, end is the end of the field and all 16 bytes form the name.
  const auto end = std::ranges::find(bytes, std::uint8_t{0});
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<std::size_t>(end - bytes.begin())));
}

// Gives the index of a dynamic header for the record's tree, or -1 for an empty name, an unknown
// tree or a failed allocation. The class's own trees are searched first, so they take precedence
// over a shared tree of the same name.
std::int32_t resolve_header(Game& game, std::size_t player, std::span<std::uint8_t> r) {
  const std::string name = name_at(r, kSfxxTree);
  if (name.empty()) return -1;
  std::optional<EffectHeader> found;
  const auto& own = game.class_data[player].sfx_trees;
  if (const auto it = std::ranges::find(own, name, &SfxTree::name); it != own.end()) {
    // The tree number is a position in this player's own list, so source must say whose list it
    // is: player 2 is stored as 0x42.
    found = EffectHeader{.tree = static_cast<std::uint64_t>(it - own.begin()),
                         .frames = static_cast<std::uint16_t>(it->frames),
                         .timing = static_cast<std::uint16_t>(it->timing),
                         .repeat = it->repeat,
                         .source = static_cast<std::uint8_t>(0x40 + player)};
  } else {
    found = effects::find_tree(game.effects.tables, name);
  }
  if (!found) return -1;
  const std::int32_t h = effects::alloc_dynamic_header(game.effects, *found);
  if (h < 0) return -1;
  auto& words = game.effects.tables.header_words;
  if (static_cast<std::size_t>(h) < words.size()) {
    words[static_cast<std::size_t>(h)] = {read_i16(r, kSfxxWord0), read_i16(r, kSfxxWord0 + 2)};
  }
  return h;
}

std::int32_t resolve_sound(const Game& game, std::span<const std::uint8_t> r) {
  const auto bytes = r.subspan(kSfxxSoundName, kNameSize);
  const auto n =
      static_cast<std::size_t>(std::ranges::find(bytes, std::uint8_t{0}) - bytes.begin());
  // Names count up to 15 characters on both sides. Two longer names match when their first 15
  // agree, while a shorter one must match in full length: "boom" does not find "boomer".
  const std::size_t m = std::min<std::size_t>(n, 15);
  const std::string_view name(reinterpret_cast<const char*>(bytes.data()), m);
  for (const auto& [sound, handle] : game.items.setup.sounds) {
    if (std::min<std::size_t>(sound.size(), 15) == m && sound.compare(0, m, name) == 0) {
      return handle;
    }
  }
  return -1;
}

Vec3 player_forward(const PlayerRecord& p) {
  return record::read_vec3(p, kForward);
}

// One launch of a kind-10 record: the missiles attempted.
std::expected<std::int32_t, std::string> launch(Game& game, std::size_t player, float lob,
                                                Vec3 direction, std::uint32_t flags) {
  return effects::launch_missile(game, lob, 2.0F, player, direction, flags, 0);
}

// Kind 10: missiles, in one launch, a spread, or each frame of a window.
StepError launch_missiles(Game& game, std::size_t player, const DamgRecord& d, float t, float u,
                          float start, float e) {
  // An empty span launches nothing, so a step in which the animation stands still does not fire
  // again.
  if (t == u) return std::nullopt;
  const PlayerRecord& p = game.players[player];
  const std::uint32_t flags = p.u32_at(kLaunchFlags) & ~0x0048'0000U;
  const float period = read_f32(d, kPeriod);
  float angle = read_f32(d, kTurn);
  const Vec3 forward = player_forward(p);
  Exact c;
  std::int32_t n = 0;
  // Equal start and e mean a single moment, which holds one launch or, with a period, a spread.
  // Otherwise the record has a window and this code may run on several steps of it.
  if (e == start && period == 0.0F) {
    const auto dir = rotate_vector_b(angle, forward);
    if (!dir) return dir.error();
    const auto r = launch(game, player, -1.0F, *dir, flags);
    if (!r) return r.error();
    n = *r;
  } else if (e == start) {
    // A spread of 1 / period steps across the turn angle; no launch for a
    // period of 0 or below, and no more than 64 launches.
    if (!(period > 0.0F)) return std::nullopt;
    // The period is the number of launches here. A period of 4 with a turn of 1.0 launches at 0,
    // 0.25, 0.5 and 0.75 and stops as s reaches 1, so the full angle is not used.
    const float step = c.recip(period);
    if (c.failed) return domain();
    float s = 0.0F;
    for (std::size_t launches = 0;; ++launches) {
      // The error comes after 64 launches have already been made. A period of exactly 64 still
      // finishes normally, because s reaches 1 first.
      if (launches == kSpreadLimit) return std::string("player DAMG spread limit");
      const float a = c.mul(angle, s);
      if (c.failed) return domain();
      auto dir = rotate_vector_b(a, forward);
      if (!dir) return dir.error();
      // Shrinking x and z and stretching y tilts each shot steeply: a level forward of length 1
      // keeps 0.3 of it.
      const Vec3 v = {c.mul((*dir)[0], kSpreadSide), c.mul((*dir)[1], 1.5F),
                      c.mul((*dir)[2], kSpreadSide)};
      if (c.failed) return domain();
      const auto r = launch(game, player, 5.0F, v, flags);
      if (!r) return r.error();
      n += *r;
      s = c.add(s, step);
      if (c.failed) return domain();
      if (!(s < 1.0F)) break;
    }
  } else {
    const float since = c.sub(u, start);
    if (c.failed) return domain();
    if (period > 0.0F) {
      // The launch goes ahead on steps where the time since start is at a multiple of the period.
      // With start 10 and period 5, u = 15 leaves 0 and launches, while u = 13 leaves 3 and does
      // not.
      const float r = std::fmod(since, period);
      if (!std::isfinite(r) || collision::detail::sat(r) != 0) return std::nullopt;
    }
    const auto fl = read_u16(d, kFlags);
    if ((fl & (kTurnGrows | kTurnShrinks)) != 0) {
      // The fraction of the window that has passed scales the turn. With start 10, e 20 and u 12
      // it is 0.2, so a turn of 1.2 grows to 0.24 or, when shrinking, stands at 0.96. With both
      // flags set, shrinking wins.
      float q = start < e ? c.div(since, c.sub(e, start)) : 1.0F;
      if ((fl & kTurnShrinks) != 0) q = c.sub(1.0F, q);
      angle = c.mul(q, angle);
      if (c.failed) return domain();
    }
    const auto dir = rotate_vector_b(angle, forward);
    if (!dir) return dir.error();
    // The record's y velocity replaces the height of the direction, while x and z are multiplied
    // by theirs.
    const Vec3 v = {c.mul((*dir)[0], read_f32(d, kVelocityX)), read_f32(d, kVelocityY),
                    c.mul((*dir)[2], read_f32(d, kVelocityZ))};
    if (c.failed) return domain();
    const auto r = launch(game, player, -1.0F, v, flags);
    if (!r) return r.error();
    n = *r;
    const float fall = read_f32(d, kFallFactor);
    // The count is of missiles attempted, so a listed slot may be negative and is passed over. A
    // factor of 0 or below leaves the fall as launched.
    if (n > 0 && fall > 0.0F) {
      for (std::size_t i = 0; i < std::min<std::size_t>(static_cast<std::size_t>(n), 5); ++i) {
        const std::int32_t slot = game.effects.launched_missiles[i];
        if (slot < 0) continue;
        EffectSlot& m = game.effects.records[static_cast<std::size_t>(slot)];
        m.set_f32(effect_field::kFall, c.mul(m.f32_at(effect_field::kFall), fall));
        if (c.failed) return domain();
      }
    }
    const float after = c.add(start, 1.0F);
    if (c.failed) return domain();
    // A window can launch on many steps, but the charge below is considered only up to one frame
    // after start. With start 10 it is at u = 11 and no longer at u = 12.
    if (u > after) return std::nullopt;
  }
  // Byte 306 is the third byte of the launch word at 304, so with the low byte first its 0x10 is
  // bit 20, the same bit as the 0x0010'0000 passed on.
  if (n >= 1 && (p.u8_at(kChargeBits) & 0x10) != 0) {
    pmotion::use_power_charge(game, player, 5, 0x0010'0000);
  }
  return std::nullopt;
}

}  // namespace

float read_f32(std::span<const std::uint8_t> record, std::size_t offset) {
  return std::bit_cast<float>(read_u32(record, offset));
}

std::uint16_t read_u16(std::span<const std::uint8_t> record, std::size_t offset) {
  ZEF_ASSERT(offset + 2 <= record.size(), "record field past its end");
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

// The sign matters to the chain: 0xFFFF becomes -1, which ends it as a next number and means no
// end frame or no help in those fields.
std::int16_t read_i16(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int16_t>(read_u16(record, offset));
}

std::uint32_t read_u32(std::span<const std::uint8_t> record, std::size_t offset) {
  ZEF_ASSERT(offset + 4 <= record.size(), "record field past its end");
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k)
    v |= static_cast<std::uint32_t>(record[offset + k]) << (8 * k);
  return v;
}

// Works on a copy and moves it back at the end, so the class never holds half-resolved records.
// Bytes after the last whole record are left alone.
void init_player_fx(Game& game, std::size_t player) {
  ZEF_ASSERT(player < game.class_data.size(), "player slot");
  std::vector<std::uint8_t> bytes = game.class_data[player].sfxx;
  const std::size_t count = bytes.size() / kSfxxSize;
  for (std::size_t n = 0; n < count; ++n) {
    const std::span<std::uint8_t> r(bytes.data() + n * kSfxxSize, kSfxxSize);
    // Handles are set to -1 first, so a record that is skipped below, or names no sound, ends up
    // with none and not with whatever the loaded bytes held.
    write_i32(r, kSfxxHeader, -1);
    write_i32(r, kSfxxSound, -1);
  }
  for (std::size_t n = 0; n < count; ++n) {
    const std::span<std::uint8_t> r(bytes.data() + n * kSfxxSize, kSfxxSize);
    const std::uint32_t f = read_u32(r, kSfxxFlags);
    if ((f & kDataRecord) != 0) continue;
    if ((f & kNoTree) == 0) write_i32(r, kSfxxHeader, resolve_header(game, player, r));
    if (r[kSfxxSoundName] != 0) write_i32(r, kSfxxSound, resolve_sound(game, r));
  }
  game.class_data[player].sfxx = std::move(bytes);
}

// Returns a copy, which stays valid if the class's bytes are replaced later. A number past the
// data is an error, while a bad player index is an assertion.
std::expected<SfxxRecord, std::string> sfxx_record(const Game& game, std::size_t player,
                                                   std::size_t n) {
  ZEF_ASSERT(player < game.class_data.size(), "player slot");
  const std::vector<std::uint8_t>& bytes = game.class_data[player].sfxx;
  if (bytes.size() < kSfxxSize * n + kSfxxSize) {
    return std::unexpected("class SFXX entry " + std::to_string(n) + " not loaded");
  }
  SfxxRecord r{};
  std::memcpy(r.data(), bytes.data() + kSfxxSize * n, kSfxxSize);
  return r;
}

StepError play_damage_chain(Game& game, std::int32_t head, float t, float u, std::size_t player,
                            std::int32_t with_other, std::size_t other, const Vec3& point) {
  ZEF_ASSERT(player < game.players.size(), "player slot");
  const bool w = (with_other & 1) != 0;
  ChainPoint at{.given = true, .at = point};
  std::int32_t n = head;
  for (std::size_t handled = 0; n >= 0; ++handled) {
    // A chain that links back to itself would never end, so the 65th record is an error. What the
    // first 64 did has already taken effect.
    if (handled == kChainLimit) return std::string("player DAMG chain cycle");
    // The class data is picked by the slot number in the player's record, not by the player index
    // passed in.
    const std::uint32_t slot = game.players[player].u32_at(kSlot);
    ZEF_ASSERT(slot < game.class_data.size(), "player slot number above 3");
    const std::vector<std::uint8_t>& bytes = game.class_data[slot].damg;
    const auto number = static_cast<std::size_t>(n);
    if (bytes.size() < kDamgSize * number + kDamgSize) {
      return "class DAMG entry " + std::to_string(n) + " not loaded";
    }
    DamgRecord d{};
    std::memcpy(d.data(), bytes.data() + kDamgSize * number, kDamgSize);
    // The link is followed before any of the continue statements below; otherwise skipping a
    // record would repeat it.
    n = read_i16(d, kNext);

    const auto start = static_cast<float>(read_i16(d, kStart));
    const std::int16_t end_frame = read_i16(d, kEnd);
    const auto end = static_cast<float>(end_frame);
    const std::uint16_t f = read_u16(d, kFlags);
    // A flash treats a negative end as open and lasts from start onwards, unlike the playback
    // window below. The strongest of the three bits decides.
    if (u >= start && (end_frame < 0 || t < end) && (f & (kFlash08 | kFlash06 | kFlash04)) != 0) {
      const float intensity = (f & kFlash08) != 0 ? -0.8F : ((f & kFlash06) != 0 ? -0.6F : -0.4F);
      if (StepError e = lighting::request_flash(game, kFlashTime, intensity)) return e;
      game.players[player].set_f32(kMarked, 2.0F);
      if (w) {
        ZEF_ASSERT(other < game.players.size(), "other player above 3");
        game.players[other].set_f32(kMarked, 2.0F);
      }
    }
    Exact c;
    float e = start;
    // The end frame is inclusive: end 12 gives e = 13, so a step from 12.5 still counts.
    if (end_frame >= 0) e = c.add(end, 1.0F);
    if (c.failed) return domain();
    const std::int16_t help = read_i16(d, kHelp);
    // Help appears on the step that crosses frame 1, whatever the record's own window is.
    if (t < 1.0F && 1.0F <= u && help >= 0) {
      mod::new_help(game, static_cast<std::uint32_t>(help), player,
                    record::read_vec3(game.players[player], kHelpPoint));
    }
    if ((f & kSingleFrame) != 0) e = start;
    // With no end frame e equals start, so the record plays just on the step that crosses it:
    // start 10 plays for 9.5 to 10.5 and not for 10.5 to 11.5.
    if (!(start <= u && t < e)) continue;

    const float size = read_f32(d, kSize);
    if (size != 0.0F) {
      PlayerRecord& p = game.players[player];
      // What was stored is taken off once and then cleared: size 10 with 3 stored sets 7, and the
      // next record sets its full size.
      p.set_f32(kDrain, c.add(size, -p.f32_at(kDrainStore)));
      if (c.failed) return domain();
      p.set_f32(kDrainStore, 0.0F);
    }
    // These are set before the dispatch, so the launch and effect code called below can read them.
    game.effects.chain_with_other = w ? 1 : 0;
    game.effects.chain_other = static_cast<std::uint32_t>(other);
    const std::uint16_t kind = read_u16(d, kKind);
    // Kinds 0 and 5 play nothing themselves; their flash, help and drain have been handled by now.
    if (kind == 0 || kind == 5) continue;
    if (kind == 10) {
      if (StepError err = launch_missiles(game, player, d, t, u, start, e)) return err;
      continue;
    }
    const auto played = play_effect_chain(game, player, d, kind == 2, at);
    if (!played) return played.error();
  }
  return std::nullopt;
}

}  // namespace zef::core::psfx
