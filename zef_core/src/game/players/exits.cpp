// Level exits: waiting, the agreement on a destination and the exit.

#include "zef/core/game/players/exits.hpp"

#include <bit>
#include <string>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::core::players {

namespace {

namespace pf = player_field;
using collision::detail::Exact;

constexpr std::int32_t kWaiting = 4;
constexpr std::int32_t kExited = 5;
constexpr std::int32_t kExitKind = 9;
constexpr std::int32_t kNotAnExit = 50;      // subtype of kind 9 that leads nowhere
constexpr std::size_t kDestination = 240;    // i16 of the exit item
constexpr std::size_t kItemFlagBit = 244;    // u16 of a level item: its flag bit (low 4 bits)
constexpr std::size_t kFlagNumber = 64;      // i16 of a level item's definition
constexpr std::size_t kFloorAtStart = 2192;  // f32
constexpr std::int16_t kWaitNeeded = 6;      // vertical blanks
constexpr std::int16_t kRiseTime = 50;       // vertical blanks
constexpr std::int32_t kPortalOpen = 13;     // the exit-portal state above which exits count
constexpr std::int32_t kExitSound = 4;
constexpr std::int32_t kAnnouncerVolume = 224;
constexpr float kAnnouncerWait = 0.5F;
// The sign makes y shrink as the player leaves. At one blank per tick the countdown of 50 allows
// 49 moves, 5.88 units at most.
constexpr float kRisePerBlank = -0.12F;
constexpr float kSpinRate = std::bit_cast<float>(0x4116'CBE5U);  // 9.424779, one ulp above 3 pi
constexpr float kHeadroom = 1.0F;
constexpr std::int32_t kDebugStepNext = 1;
constexpr std::int32_t kSameLevel = 2;
constexpr std::int32_t kFirstWave = 3;
constexpr std::int32_t kLastWave = 11;
constexpr std::int32_t kBossWave = 12;
constexpr std::int32_t kFrontEndCode = 0xFFFF;
constexpr std::int32_t kExplicitCode = 0x10000;

// The definition of a level item, when the slot holds a live item.
const ItemDef* item_def(const Game& game, std::optional<std::size_t> slot) {
  // Null stands for no slot, a slot past the table, a dead item or a definition index out of
  // range, so callers need a single null test.
  if (!slot || *slot >= game.items.instances.size()) return nullptr;
  const ItemInstance& item = game.items.instances[*slot];
  const std::uint32_t def = items::instance_def_index(item);
  if (!items::instance_is_live(item) || def >= game.items.defs->size()) return nullptr;
  return &(*game.items.defs)[def];
}

bool is_def(const ItemDef* def, std::int32_t kind, std::int32_t subtype) {
  return def != nullptr && items::def_kind(*def) == kind && items::def_subtype(*def) == subtype;
}

// The line at a level item's cursor (-1 past its table); the cursor turns
// over after four lines.
std::int32_t next_line(const HandleTable& lines, std::uint64_t& cursor) {
  const std::int32_t id = sound::entry(lines, static_cast<std::int64_t>(cursor));
  cursor = (cursor + 1) & 3U;
  return id;
}

// The announcer's line when the stage's exit opens: about the level's
// legend or rune item while nobody holds it. The lines are in the sound
// tables.
std::optional<std::int32_t> announcer_line(Game& game) {
  if (!game.sound.tables) return std::nullopt;
  SoundTables& tables = *game.sound.tables;
  const std::optional<std::size_t> legend = game.items.legend_item;
  // The legend item settles the matter when it is live: if a player holds it there is no line at
  // all, and the rune below is not considered.
  if (is_def(item_def(game, legend), 1, 13)) {
    const std::uint32_t bit = game.items.instances[*legend].u16_at(kItemFlagBit) & 15U;
    for (const PlayerRecord& p : game.players) {
      if (p.i32_at(pf::kPlayState) == play_state::kAbsent) continue;
      const auto c = static_cast<std::size_t>(p.i32_at(pf::kCharacter));
      if (c >= pf::kCharacters) continue;
      // Each character has its own progress block with a 16 bit word 8 bytes in. The low 4 bits of
      // the item's field pick the bit: 0x23 gives bit 3.
      if (((p.u16_at(pf::kProgress + 8 + pf::kProgressSize * c) >> bit) & 1U) != 0) {
        return std::nullopt;
      }
    }
    return next_line(tables.item_lines_13, tables.item_cursor_13);
  }
  const ItemDef* rune = item_def(game, game.items.rune_item);
  if (!is_def(rune, 1, 10)) return std::nullopt;
  const auto flag = static_cast<std::uint32_t>(rune->i16_at(kFlagNumber));
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    if (pickups::player_level_bits(game, row, flag)) return std::nullopt;
  }
  return next_line(tables.item_lines_10, tables.item_cursor_10);
}

// Queues the exit sound at the player, then the announcer, and marks the stage as ended. do_exit
// calls this only while end_of_stage is 0, so players who leave later add no sounds. The mark is
// set even without sound tables, but not when the pan lookup fails.
StepError start_sounds(Game& game, std::size_t row) {
  const Vec3 at = record::read_vec3(game.players[row], pf::kTranslation);
  if (game.sound.tables) {
    const std::expected<std::int32_t, std::string> pan =
        sound::pan_for(game, sound::request_at(at));
    if (!pan) return pan.error();
    game.events.emplace_back(
        event::Sound{.id = kExitSound, .position = at, .volume = 127, .priority = 9, .pan = *pan});
  }
  const Globals& g = game.globals;
  if (g.cur_world != 5 && g.cur_world != 8) {
    if (const std::optional<std::int32_t> line = announcer_line(game)) {
      audio_queue::push_speech(game, kAnnouncerWait,
                               QueuedSound{.handle = *line,
                                           .volume = kAnnouncerVolume,
                                           .pan = sound::kCentrePan,
                                           .priority = 2});
    }
  }
  game.globals.end_of_stage = 1;
  return std::nullopt;
}

// Turns the agreed code into a destination word, which skip_wave can override. Zero and values
// below -1 keep the code; 3 to 11 give 0xC00 to 0xC08, so 7 gives 0xC04. Above 0xFFFF the offset
// is taken off, so 0x10302 gives 0x302.
std::expected<std::int32_t, std::string> destination(const Game& game, std::int32_t code) {
  const std::int32_t s = game.globals.skip_wave;
  if (s == 0 || s < -kDebugStepNext) return code;
  if (s == kDebugStepNext || s == -kDebugStepNext) {
    return std::unexpected(std::string("do_exit Next/PrevWorldLevel (debug menu)"));
  }
  if (s == kSameLevel) return code < 0 ? current_destination(game) : code;
  if (s <= kLastWave) return 0xC00 | (s - kFirstWave);
  if (s == kBossWave) return 0xD00;
  if (s <= kFrontEndCode) return game.player_state.flow.front_end_destination.value_or(0xD00);
  return s - kExplicitCode;
}

// One tick of the rise: up and around while above the floor where the exit began.
StepError rise(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const float vb = static_cast<float>(game.globals.vb_elapsed);
  Exact e;
  // Movement stops once y plus twice the reach plus 1 is no longer above the floor height that
  // do_exit stored. With a floor of 10 and a reach of 2, y must be above 5 to move. The countdown
  // runs on regardless.
  const float top =
      e.add(e.add(p.f32_at(pf::kTranslation + 4), e.mul(2.0F, p.f32_at(pf::kReach2))), kHeadroom);
  if (e.failed) return errors::numeric_domain();
  if (!(top > p.f32_at(kFloorAtStart))) return std::nullopt;
  const float x = e.add(p.f32_at(pf::kTranslation), e.mul(vb, 0.0F));
  const float y = e.add(p.f32_at(pf::kTranslation + 4), e.mul(vb, kRisePerBlank));
  const float z = e.add(p.f32_at(pf::kTranslation + 8), e.mul(vb, 0.0F));
  const float turn = e.mul(game.globals.spf, kSpinRate);
  if (e.failed) return errors::numeric_domain();
  record::write_vec3(p, pf::kTranslation, {x, y, z});
  Mat3 rows{};
  // Matrix rows are 16 bytes apart and three floats of each are used, so index 5 lies at offset
  // 24. The fourth float is skipped here and in the write back.
  for (std::size_t i = 0; i < 9; ++i) rows[i] = p.f32_at(pf::kMatrix + 16 * (i / 3) + 4 * (i % 3));
  if (!collision::rotate_about_y(rows, turn)) return errors::numeric_domain();
  for (std::size_t i = 0; i < 9; ++i) p.set_f32(pf::kMatrix + 16 * (i / 3) + 4 * (i % 3), rows[i]);
  p.set_u16(pf::kMotionBits,
            static_cast<std::uint16_t>(p.u16_at(pf::kMotionBits) | motion_bit::kReattach));
  return std::nullopt;
}

}  // namespace

// Packs the world above the low byte and the level into it: world 3, level 2 gives 0x302. The mask
// keeps a negative or large level out of the world part.
std::int32_t current_destination(const Game& game) {
  const Globals& g = game.globals;
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(g.cur_world) << 8) |
                                   (static_cast<std::uint32_t>(g.cur_level) & 0xFFU));
}

// Reads the destination from the exit item the player touches. The record stores the slot plus 1,
// so 0 means none. Without a usable exit the result is 0, or -1 under skip_wave: nonzero, so that
// do_exit can still begin, and resolved by destination to the current level for kSameLevel.
std::int32_t exit_code(const Game& game, std::size_t row) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  const std::int32_t touched = game.players[row].i32_at(pf::kTouchedExit);
  if (touched > 0) {
    const auto slot = static_cast<std::size_t>(touched - 1);
    const ItemDef* def = item_def(game, slot);
    if (def != nullptr && items::def_kind(*def) == kExitKind &&
        items::def_subtype(*def) != kNotAnExit) {
      return game.items.instances[slot].i16_at(kDestination);
    }
  }
  return game.globals.skip_wave != 0 ? -1 : 0;
}

// Moves one player between in play and waiting by counting blanks spent at an exit. From 0, at 2
// blanks per tick, the count goes 2, 4, 6 and the third tick starts the wait. common_exit_code
// reads the state set here.
void wait_at_exit(Game& game, std::size_t row, float stick) {
  const Globals& g = game.globals;
  PlayerRecord& p = game.players[row];
  const auto wait_now = [&p] {
    p.set_i32(pf::kPlayState, kWaiting);
    // do_exit takes a zero countdown as not yet begun, so entering the wait clears it.
    p.set_i16(pf::kExitCountdown, 0);
  };
  if (g.skip_wave != 0 && (g.auto_exit_flag != 0 || g.someone_wants_to_exit != 0)) {
    wait_now();
    return;
  }
  if (g.trig_cam_active != 0) return;
  bool counting = true;
  if (g.auto_exit_flag == 0) {
    if (exit_code(game, row) == 0) {
      p.set_i16(pf::kExitWait, 0);
      if (p.i32_at(pf::kPlayState) == kWaiting) p.set_i32(pf::kPlayState, play_state::kInPlay);
      return;
    }
    // A moved stick pauses the count without clearing it, unless someone wants to exit. With
    // auto_exit_flag set this block is skipped, and the count runs without an exit and at any
    // stick position.
    counting = stick == 0.0F || g.someone_wants_to_exit != 0;
  }
  if (counting) {
    p.set_i16(pf::kExitWait, static_cast<std::int16_t>(p.i16_at(pf::kExitWait) + g.vb_elapsed));
  }
  if (p.i16_at(pf::kExitWait) < kWaitNeeded) {
    if (p.i32_at(pf::kPlayState) == kWaiting) p.set_i32(pf::kPlayState, play_state::kInPlay);
  } else {
    wait_now();
  }
}

// One player still in play blocks the exit for everybody, while those neither in play nor waiting,
// such as players already exited, have no say. Two waiting players with 0x302 give 0x302; 0x302
// and 0x303 give 0.
std::int32_t common_exit_code(const Game& game) {
  if (game.items.exit_portal_state <= kPortalOpen && game.globals.skip_wave == 0) return 0;
  std::int32_t result = 0;
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    const std::int32_t state = game.players[row].i32_at(pf::kPlayState);
    if (state == play_state::kInPlay) return 0;
    if (state != kWaiting) continue;
    const std::int32_t code = exit_code(game, row);
    if (result == 0) {
      result = code;
    } else if (code != result) {
      return 0;
    }
  }
  return result;
}

// Runs one tick of a player's exit: set up, count down, then post the request. A nonzero code with
// a zero countdown begins it, and the same call already counts. A zero code skips the set up, so a
// zero countdown then ends at once with the exit word already in the record.
StepError do_exit(Game& game, std::size_t row, std::int32_t code) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  PlayerRecord& p = game.players[row];
  if (code != 0 && p.i16_at(pf::kExitCountdown) == 0) {
    // Under skip_wave the countdown starts at 0, so the subtraction below leaves nothing and the
    // player exits in this call without rising.
    p.set_i16(pf::kExitCountdown, game.globals.skip_wave != 0 ? 0 : kRiseTime);
    if (game.globals.end_of_stage == 0) {
      if (StepError e = start_sounds(game, row)) return e;
    }
    p.set_f32(kFloorAtStart, p.f32_at(pf::kFloorHeight));
    const std::expected<std::int32_t, std::string> dest = destination(game, code);
    if (!dest) return dest.error();
    // Kept in the record because the request goes out when the countdown ends, whatever code later
    // calls pass.
    p.set_i32(pf::kExitWord, *dest);
    skin::set_effect(p, pf::kSkinBlock, 0.4F, 4, 10, 1.0F);
  }
  const auto left =
      static_cast<std::int16_t>(p.i16_at(pf::kExitCountdown) - game.globals.vb_elapsed);
  p.set_i16(pf::kExitCountdown, left);
  if (left > 0) return rise(game, row);
  p.set_i16(pf::kExitCountdown, 0);
  if (p.i32_at(pf::kPlayState) != kExited) {
    p.set_i32(pf::kPlayState, kExited);
    game.player_state.flow.request = LevelExitRequest{.flag = 1, .code = p.i32_at(pf::kExitWord)};
  }
  return std::nullopt;
}

}  // namespace zef::core::players
