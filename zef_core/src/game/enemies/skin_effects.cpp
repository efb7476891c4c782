/*
 * Advances the skin draw state of enemies and critters by one update. Both run update_effect on
 * their record; critters then apply the node flash, whole-body flash, blink and fade counters held
 * in the record. The order matters, because a later counter overwrites what an earlier one put
 * into the same draw state.
 */
#include "zef/core/game/enemies/skin_effects.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/skin.hpp"

namespace zef::core::skin {

namespace {

constexpr std::size_t kEnemySkin = 504;
constexpr std::size_t kCritterSkin = 236;
constexpr std::size_t kNodeBlocks = 280;  // TYPE i16
constexpr std::size_t kNodeFlash = 1428;  // i32 per 96-byte node block
constexpr std::size_t kNodeBlockSize = 96;
constexpr std::size_t kFlash = 2884;  // i16
constexpr std::size_t kFade = 2886;   // i16
constexpr std::size_t kBlink = 2892;  // i16
constexpr std::int16_t kAllFlags = -1;
constexpr std::int16_t kLitFlags = static_cast<std::int16_t>(0xFFFC);
constexpr std::int32_t kBlinkSlow = 180;
constexpr std::int16_t kFadeStep = 16;

}  // namespace

std::expected<bool, std::string> update_enemy_effect(Game& game, std::size_t enemy) {
  ZEF_ASSERT(enemy < game.enemies.records.size(), "enemy " + std::to_string(enemy));
  std::vector<SkinDrawEntry>& entries = game.enemies.skins;
  // Works on a copy, so the stored entry changes only when update_effect reports true.
  SkinDrawEntry entry = enemy < entries.size() ? entries[enemy] : kNoEffect;
  const std::expected<bool, std::string> produced =
      update_effect(game.enemies.records[enemy], kEnemySkin, game.globals.vb_elapsed, entry);
  if (produced && *produced && enemy < entries.size()) entries[enemy] = entry;
  return produced;
}

StepError update_critter_skin(Game& game, std::size_t slot) {
  // The count is signed in the type record; a negative one becomes 0 rather than a huge size.
  const auto blocks = static_cast<std::size_t>(std::max<std::int16_t>(
      static_cast<std::int16_t>(critters::read_type_u16(game, slot, kNodeBlocks)), 0));
  CritterSkin skin;
  if (auto found = game.critters.skins.extract(slot)) skin = std::move(found.mapped());
  // Flags already held are kept, and added blocks start at 0.
  skin.node_flags.resize(blocks, 0);
  CritterRecord& r = critters::live_record(game, slot);
  const std::int32_t vb = game.globals.vb_elapsed;
  const std::expected<bool, std::string> produced = update_effect(r, kCritterSkin, vb, skin.state);
  if (!produced) return produced.error();
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::size_t at = kNodeFlash + kNodeBlockSize * k;
    // Counts calls, not blanks. A counter of 2 lights the node for two calls, the third clears it
    // and stores -1, and after that the flag is left alone.
    const std::int32_t counter = r.i32_at(at);
    if (counter > 0) {
      skin.node_flags[k] = 1;
      r.set_i32(at, counter - 1);
    } else if (counter == 0) {
      skin.node_flags[k] = 0;
      r.set_i32(at, -1);
    }
  }
  const std::int16_t flash = r.i16_at(kFlash);
  if (flash > 0) {
    skin.state = SkinDrawEntry{.kind = 1, .time = 0, .value = 255, .flags = kLitFlags};
    r.set_i16(kFlash, static_cast<std::int16_t>(flash - 1));
  } else if (flash == 0) {
    skin.state = kNoEffect;
    r.set_i16(kFlash, -1);
  }
  const std::int16_t blink = r.i16_at(kBlink);
  if (blink > 0) {
    const std::int32_t left = blink - vb;
    if (left <= 0) {
      skin.state.flags = kAllFlags;
      r.set_i16(kBlink, 0);
    } else {
      r.set_i16(kBlink, static_cast<std::int16_t>(left));
      // In the last 180 blanks, bit 3 swaps the flags every 8 blanks: 170 has it set and takes
      // kAllFlags, 179 does not and takes kLitFlags.
      if (left < kBlinkSlow && (left & 8) != 0) {
        skin.state.flags = kAllFlags;
      } else {
        skin.state.flags = kLitFlags;
        skin.state.kind = 0;
      }
    }
  }
  const std::int16_t fade = r.i16_at(kFade);
  if (fade > 0) {
    if (fade < kFadeStep) {
      r.set_i16(kFade, 0);
      skin.state.value = 0;
    } else {
      r.set_i16(kFade, static_cast<std::int16_t>(fade - kFadeStep));
      // Shows the value from before the step. A fade of 40 gives 40, then 24, then 0, since the
      // remaining 8 is below one step.
      skin.state.value = fade;
    }
  }
  game.critters.skins[slot] = std::move(skin);
  return std::nullopt;
}

}  // namespace zef::core::skin
