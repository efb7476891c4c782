// The good wizard: its table in the console executable, its turning toward
// the players, and the coin and critter helpers of the scripted tests.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/animation/world_anim.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core::goodwiz {

std::optional<GoodWizardEntry> read_wizard_entry(const formats::ElfFile& exe, std::size_t index) {
  // Records past the 32-bit address space cannot be read.
  if (index > (UINT32_MAX - kWizardTable) / kWizardRecordSize) return std::nullopt;
  const auto address = static_cast<std::uint32_t>(kWizardTable + kWizardRecordSize * index);
  const auto bytes = formats::elf::read_at(exe, address, kWizardRecordSize);
  if (!bytes) return std::nullopt;
  const ByteRecord rec(*bytes);
  return GoodWizardEntry{.world = rec.u32_at(kWizardWorld),
                         .item_mask = rec.u32_at(kWizardItemMask),
                         .item_count = rec.i32_at(kWizardItemCount)};
}

// Unreadable records are dropped, so a position in the result may differ from the record's index;
// look entries up by their world, as standing_of does.
std::vector<GoodWizardEntry> read_entries(const formats::ElfFile& exe) {
  std::vector<GoodWizardEntry> entries;
  for (std::size_t i = 0; i < kWizardRecords; ++i) {
    if (std::optional<GoodWizardEntry> e = read_wizard_entry(exe, i)) entries.push_back(*e);
  }
  return entries;
}

namespace {

namespace pf = player_field;
using collision::detail::Exact;

constexpr float kQuarterTurn = std::bit_cast<float>(0x3FC9'0FDBU);  // 1.5707964, per second
constexpr std::size_t kSequenceByte = 224;                          // i8 of a coin item
constexpr std::int8_t kExactStep = 11;  // sequence bytes from here: step (value - 10) exactly
constexpr float kKillAmount = 1000000.0F;

// The row is checked before it is used as an index, so any target value may be passed in.
bool in_play(const Game& game, std::int32_t row) {
  return row >= 0 && row < 4 &&
         game.players[static_cast<std::size_t>(row)].i32_at(pf::kPlayState) == play_state::kInPlay;
}

// A positive override replaces the step and must be met exactly: 3 matches bytes 3 and 13. Without
// one, step 2 matches every byte up to 2, and 12, but not 11 or 13.
bool coin_matches(std::int32_t f, std::int32_t step, std::int32_t override_step) {
  if (override_step > 0) {
    return f < kExactStep ? f == override_step : f - 10 == override_step;
  }
  return f <= 10 ? f <= step : f - 10 == step;
}

}  // namespace

// Picks a target, turns the yaw toward it and rebuilds the rotation in the matrix. With advance
// the next player in play is taken even if the present target is still playing; with unlimited the
// whole turn is made at once.
StepError calc_good_wiz_attn(Game& game, bool unlimited, bool advance) {
  GoodWizard& wiz = game.player_state.good_wizard;
  if (wiz.present != 1) return std::nullopt;
  if (advance || !in_play(game, wiz.target)) {
    bool found = false;
    // Goes round the four rows and ends on the starting one, so a lone player is found again. If
    // nobody is in play the yaw and matrix stay as they are.
    for (int i = 0; i < 4 && !found; ++i) {
      wiz.target = wiz.target + 1 == 4 ? 0 : wiz.target + 1;
      found = in_play(game, wiz.target);
    }
    if (!found) return std::nullopt;
  }
  const PlayerRecord& p = game.players[static_cast<std::size_t>(wiz.target)];
  Exact e;
  const float dx = e.sub(p.f32_at(pf::kTranslation), wiz.matrix[12]);
  const float dz = e.sub(p.f32_at(pf::kTranslation + 8), wiz.matrix[14]);
  if (e.failed) return errors::numeric_domain();
  // With x first and z second, yaw 0 looks along +z and a quarter turn along +x.
  const ps2fpu::Result a = libm::atan2f(dx, dz);
  if (!a) return "calc_good_wiz_attn atan2f: " + SetupError{a.error()}.display();
  float d = e.sub(*a, wiz.yaw);
  if (!unlimited) {
    // At 60 updates a second this allows about 0.026 radians per update.
    const float limit = e.mul(game.globals.spf, kQuarterTurn);
    d = std::clamp(d, -limit, limit);
  }
  const float yaw = e.add(d, wiz.yaw);
  if (e.failed) return errors::numeric_domain();
  wiz.yaw = yaw;
  const std::expected<Mat3, std::string> r = world_anim::rotation_order1({0.0F, yaw, 0.0F});
  if (!r) return r.error();
  for (std::size_t row = 0; row < 3; ++row) {
    // The 3x3 rotation is packed three to a row and the matrix four, hence the two strides.
    // Elements 12-15 are not written, which keeps his position.
    for (std::size_t c = 0; c < 3; ++c) wiz.matrix[4 * row + c] = (*r)[3 * row + c];
    wiz.matrix[4 * row + 3] = 0.0F;
  }
  wiz.present = 1;
  return std::nullopt;
}

std::optional<Vec3> next_coin_pos(const Game& game) {
  const ItemState& items = game.items;
  // With all steps on, step 2 is used whatever the current one is.
  const std::int32_t step = items.coin_all_steps != 0 ? 2 : items.coin_step;
  for (const ItemInstance& item : items.instances) {
    if (item.i16_at(item_field::kStatus) == -1) continue;
    // A live item of the level data may name a definition past the table.
    const std::uint32_t def = items::instance_def_index(item);
    if (def >= items.defs->size()) continue;
    const ItemDef& d = (*items.defs)[def];
    if (d.i32_at(0) != 1 || d.i32_at(4) != 1) continue;
    // The byte is read as signed, so 0xFF counts as -1 and passes for any step from 0 up when
    // there is no override. The first match in instance order wins.
    if (coin_matches(static_cast<std::int8_t>(item.u8_at(kSequenceByte)), step,
                     items.coin_override)) {
      return items::instance_position(item);
    }
  }
  return std::nullopt;
}

// A slot out of range or empty gives -1. Otherwise the critter goes through the ordinary damage
// path with an amount of one million.
std::expected<std::int32_t, std::string> kill_critter(Game& game, std::size_t slot) {
  if (slot >= game.critters.table.size() || !game.critters.table[slot]) return -1;
  return critter_hits::damage_critter(game, kKillAmount, slot, 0, 0, std::nullopt, std::nullopt, 0);
}

}  // namespace zef::core::goodwiz
