// The level start of a player record.

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "profile_layout.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/frontend/level_start.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::profile {

namespace pf = player_field;

namespace {

using player_class::kClassTags;
using player_class::kColourTags;
constexpr std::size_t kModelTagSize = 8;

// Words of the first writes, before the class is checked.
constexpr std::size_t kActive = 144;
constexpr std::size_t kClassCopy = 16;
constexpr std::size_t kHeldObject = 1896;
constexpr std::size_t kAimBytes = 1812;  // 16 bytes
constexpr std::size_t kAimBytesSize = 16;
constexpr std::array<std::size_t, 3> kTargets = {1796, 1800, 1804};
constexpr std::size_t kTargetIndex = 1808;
constexpr std::size_t kGlowState = 2000;

// The per-level words cleared at every level start, in the order cleared.
constexpr std::array<std::size_t, 51> kLevelWords = {
    2008, 2012, 480,  484,  476,  2280, 1680, 1684, 2064, 2072, 2076, 2084, 2096,
    2100, 2104, 2120, 2124, 2128, 2144, 2148, 2152, 2160, 2164, 1972, 2252, 2256,
    2264, 2260, 2268, 2272, 2276, 2284, 2288, 2376, 2176, 2368, 2372, 2436, 2324,
    2328, 2184, 2420, 2424, 2300, 2312, 304,  308,  312,  316,  320,  2204};

// Inventory slots: a timed slot (type 9) with flag bit 3 loses its value.
constexpr std::size_t kInventorySlots = 8;
constexpr std::size_t kSlotSize = 16;
constexpr std::size_t kSlotType = 4;
constexpr std::size_t kSlotFlags = 12;
// Slot type whose first word is zeroed at level start when its flag bit 3 is set too.
constexpr std::uint32_t kTimedSlot = 9;
constexpr std::uint32_t kSlotClearedOnStart = 1U << 3;

// Two runs of eight words.
constexpr std::array<std::size_t, 2> kWordRuns = {2016, 2216};
// In words, so each run covers 32 bytes: 2016..2047 and 2216..2247.
constexpr std::size_t kWordRunLength = 8;

// Counters cleared after them, in order: (offset, bytes).
struct Cleared {
  // Byte offset in the record; the widths differ, so these are cleared as bytes rather than as
  // words.
  std::size_t at;
  std::size_t bytes;
};
constexpr std::array<Cleared, 11> kCountersCleared = {{{pf::kDamageSoundCooldown, 2},
                                                       {2348, 2},
                                                       {pf::kIdleCount2, 2},
                                                       {2352, 4},
                                                       {pf::kTeamCountdown, 8},
                                                       {2356, 2},
                                                       {pf::kExitWait, 4},
                                                       {2358, 2},
                                                       {2360, 2},
                                                       {2362, 2},
                                                       {2364, 2}}};

constexpr float kHalf = 0.5F;
constexpr std::size_t kScreenX = 2168;
constexpr std::size_t kScreenY = 2172;
constexpr float kScreenCentreX = 256.0F;
constexpr float kScreenCentreY = 192.0F;
constexpr std::uint16_t kStartDisplayFrames = 240;
constexpr std::array<std::size_t, 4> kScales = {2404, 2408, 2412, 2416};
constexpr std::size_t kStepPeriod = 2350;  // u16
constexpr std::uint16_t kStepPeriodStart = 16;
constexpr std::size_t kDisplayTime = 2308;
constexpr std::size_t kMilestoneCount = 5;

// Level 1 of worlds 5 and 6 keeps the earlier level-start copy.
bool keeps_level_start(std::int32_t world, std::int32_t level) {
  return (world == 5 || world == 6) && level == 1;
}

constexpr float kSpecialBaseHealth = 500.0F;
constexpr float kSpecialHealthPerLevel = 100.0F;
constexpr float kSpecialMaxHealth = 9999.0F;

}  // namespace

// Sets up the record for a level in a fixed order of writes. Errors come part way through: a bad
// class, a wrong action map size or a failed data table read leaves the earlier writes in place,
// so the record is not ready for use after a failure.
Result<void> init_player(PlayerRecord& record, PlayerDataTable pdat,
                         std::span<const ActionEntry> action_map, std::int32_t world_code,
                         std::uint8_t heart_rate) {
  const std::uint32_t n = record.u32_at(pf::kCharacter);
  record.set_i32(pf::kExitWord, world_code);
  record.set_i32(pf::kQuitRequest, 1);
  record.set_i32(kActive, 0);
  record.set_u32(pf::kPresence, 1);
  record.set_u32(pf::kPresence + 4, 0);
  record.set_i32(pf::kPlayState, 1);
  record.set_u32(kClassCopy, n);
  record.set_i32(kHeldObject, 0);
  std::ranges::fill(record.range_mut(kAimBytes, kAimBytesSize), std::uint8_t{0});
  for (std::size_t at : kTargets) record.set_i32(at, 0);
  record.set_i32(kTargetIndex, -1);
  record.set_i32(kGlowState, -1);
  record.set_i32(pf::kGlow, 0);

  // Must come before the tag lookup, which indexes by class. The class number has already been
  // copied to kClassCopy by then.
  if (n >= kClassTags.size()) return std::unexpected(SetupError{std::string("class tag")});
  const std::uint32_t colour = record.u32_at(pf::kColourSlot);
  std::string tag;
  // The shift to upper case holds for the letters a to z only, so class tags must contain nothing
  // else.
  for (char c : kClassTags[n]) tag += static_cast<char>(c - 'a' + 'A');
  tag += '_';
  // An out-of-range colour uses the first colour's tag instead of failing.
  tag += kColourTags[colour < kColourTags.size() ? colour : 0];
  const auto field = record.range_mut(pf::kModelTag, kModelTagSize);
  std::ranges::fill(field, std::uint8_t{0});
  // The field is zeroed first, so a short tag is padded with zeros. A longer one is cut at 8 bytes
  // and then has no zero after it: a six-letter class leaves room for the underscore and one
  // colour letter.
  std::ranges::copy(tag.substr(0, kModelTagSize), field.begin());

  // Checked before the copy so that a table of the wrong length is not written part way into the
  // record.
  if (action_map.size() != kActionEntries) {
    return std::unexpected(SetupError{fmt::format("action map has {} entries", action_map.size())});
  }
  for (std::size_t k = 0; k < action_map.size(); ++k) {
    // Each entry takes two words, so entry 3 lands 24 and 28 bytes into the table.
    record.set_i32(pf::kMotionTable + 8 * k, action_map[k].first);
    record.set_i32(pf::kMotionTable + 8 * k + 4, action_map[k].second);
  }

  for (std::size_t at : kLevelWords) record.set_i32(at, 0);
  for (std::size_t j = 0; j < kInventorySlots; ++j) {
    const std::size_t slot = pf::kInventory + kSlotSize * j;
    if (record.u32_at(slot + kSlotType) == kTimedSlot &&
        (record.u32_at(slot + kSlotFlags) & kSlotClearedOnStart) != 0) {
      // Just the slot's first word is cleared; type and flags stay, so the slot is still
      // recognised as a timed one.
      record.set_u32(slot, 0);
    }
  }
  for (std::size_t run : kWordRuns) {
    for (std::size_t i = 0; i < kWordRunLength; ++i) record.set_i32(run + 4 * i, 0);
  }

  for (const Cleared& c : kCountersCleared) {
    std::ranges::fill(record.range_mut(c.at, c.bytes), std::uint8_t{0});
  }

  const auto klass = static_cast<std::int32_t>(n);
  // Copied as raw words, so the bits from the data table reach the record without passing through
  // float arithmetic.
  for (const auto& [to, from] :
       {std::pair{pf::kLocalPoint + 4, kPdatLocalPointY},
        std::pair{pf::kLocalCentre + 4, kPdatLocalCentreY}, std::pair{pf::kReach, kPdatReach}}) {
    const auto word = pdat_word(pdat, klass, from);
    if (!word) return std::unexpected(word.error());
    record.set_u32(to, *word);
  }
  const auto reach2 = pdat_word(pdat, klass, kPdatReach2);
  if (!reach2) return std::unexpected(reach2.error());
  // Unlike the three words above, this one is stored at half its table value, so it has to be read
  // as a float and multiplied by the ps2fpu rules, which can fail.
  const ps2fpu::Result half = ps2fpu::mul(std::bit_cast<float>(*reach2), kHalf);
  if (!half) return std::unexpected(SetupError{half.error()});
  record.set_f32(pf::kReach2, *half);

  record.set_f32(kScreenX, kScreenCentreX);
  record.set_f32(kScreenY, kScreenCentreY);
  record.set_u16(pf::kStartDisplay, kStartDisplayFrames);
  for (std::size_t at : kScales) record.set_f32(at, 1.0F);
  record.set_u16(kStepPeriod, kStepPeriodStart);
  record.set_i32(pf::kCyclePeriod, heart_rate);
  // Takes its start value from a word already in the record, so kDyingRepeats must be set before
  // this call.
  record.set_i32(pf::kCountdown2292, record.i32_at(pf::kDyingRepeats));
  record.set_f32(kDisplayTime, -1.0F);
  // Five consecutive words, each set to -1 rather than 0.
  for (std::size_t i = 0; i < kMilestoneCount; ++i) record.set_i32(pf::kMilestones + 4 * i, -1);
  return {};
}

// Stores the player's progress and, when `copy` is set, keeps the working profile as the snapshot
// that restore_level_start goes back to. Special characters have no part in this and their record
// is left untouched.
void store_level_start(PlayerRecord& record, bool copy, std::int32_t world, std::int32_t level,
                       const ControlOptions& options) {
  if (is_special(record)) return;
  // Runs before the copy, so that what it puts in the working profile also reaches the snapshot.
  store_progress(record, record.i32_at(pf::kCharacter), options);
  // For the levels keeps_level_start names, the older snapshot survives, so a later restore
  // returns to the start of an earlier level.
  if (copy && !keeps_level_start(world, level)) {
    std::ranges::copy(record.range(pf::kWorkingProfile, ProfileRecord::kSize),
                      record.range_mut(pf::kSnapshotProfile, ProfileRecord::kSize).begin());
  }
  // Cleared after the copy, so the snapshot keeps the byte as it was; this happens even when no
  // copy is made.
  record.set_u8(pf::kWorkingProfile + kSaveState, 0);
}

// Puts the player back to the last stored level start and returns the control options. A special
// character has no snapshot to go back to: its health is worked out anew from its level, and its
// options are read from the working profile.
Result<ControlOptions> restore_level_start(PlayerRecord& record, PlayerDataTable pdat,
                                           const PlayerClassTables& tables) {
  if (is_special(record)) {
    // Level 1 gives 500 and level 10 gives 900 + 500 = 1400. From level 96 on, where the sum
    // reaches 10000, the cap of 9999 applies. The wrapping subtraction keeps the lowest possible
    // level value from overflowing.
    const auto above_first = static_cast<float>(wrapping_sub(record.i32_at(pf::kLevel), 1));
    const float health = above_first * kSpecialHealthPerLevel + kSpecialBaseHealth;
    record.set_f32(pf::kHealth, std::min(health, kSpecialMaxHealth));
    return profile_options(record, pf::kWorkingProfile);
  }
  // The working profile is overwritten whole, so progress made since the snapshot is lost. It must
  // precede apply_profile, which is then run on the restored record.
  std::ranges::copy(record.range(pf::kSnapshotProfile, ProfileRecord::kSize),
                    record.range_mut(pf::kWorkingProfile, ProfileRecord::kSize).begin());
  return apply_profile(record, false, 0, pdat, tables);
}

}  // namespace zef::core::profile
