/*
 * Loads a pan table out of an ELF driver image and keeps the books for a fixed set of voice slots.
 * The slots share one VoiceTable, whose duck_level is already subtracted from the volumes of busy
 * slots, so a change to it goes through adjust_duck_level, which corrects both together.
 * allocate_voice fills a slot, the step functions move its volume and pan, and voice_gains turns
 * them into left and right gains with a pan table from load_pan_table or approximate_pan_table.
 * voice_envelope works apart from the slots, on the Envelope it is given.
 */
#include "zef/client/audio/sound_driver_module.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/base/sha256.hpp"

#ifndef ZEF_ZRQ_PAN_TABLE_SHA256
#define ZEF_ZRQ_PAN_TABLE_SHA256 ""
#endif

namespace zef::client::zrq {
namespace {

// Layout of the driver module image.
constexpr std::size_t kElfHeaderMin = 46;  // through the program header count
constexpr std::size_t kProgramHeaderOffset = 28;
constexpr std::size_t kProgramHeaderCount = 44;
constexpr std::size_t kProgramHeaderSize = 32;
constexpr std::size_t kProgramHeaderRead = 20;  // type, offset, vaddr, paddr, filesz
constexpr std::uint32_t kLoadable = 1;
// Equals kPanTableOffset + kPanTableBytes (45448 + 512), so a segment this long holds the whole
// pan table. Change the three together.
constexpr std::uint64_t kSegmentMin = 45960;
constexpr std::uint64_t kPanTableOffset = 45448;  // within the segment
constexpr std::size_t kPanTableBytes = 512;

// Does no bounds check: the caller must know that at + 3 lies inside the span.
std::uint32_t le32(std::span<const std::uint8_t> b, std::uint64_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t le16(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

VoiceSlot& slot_at(VoiceTable& table, std::size_t slot) {
  ZEF_ASSERT(slot < kSlotCount, "voice slot index out of range");
  return table.slots[slot];
}

// Bit i selects slot i, and bits from kSlotCount up are ignored. Idle slots are visited too if
// their bit is set. The shift requires kSlotCount to be at most 32.
template <class F>
void for_each_in_mask(VoiceTable& table, std::uint32_t mask, F&& f) {
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if ((mask >> i) & 1U) f(table.slots[i]);
  }
}

// Zeroing the share once it is returned makes a second call harmless, so stop_voice followed by
// release_voices lowers the duck level once.
void give_back_share(VoiceTable& table, VoiceSlot& slot) {
  if (slot.duck_share != 0) {
    adjust_duck_level(table, -std::int32_t{slot.duck_share});
    slot.duck_share = 0;
  }
}

// One side's gain from its multiplier and pan factor.
std::uint16_t side_gain(std::int32_t multiplier, std::int32_t factor) {
  // Multiplies in 64 bits and keeps the low 32, so a large product wraps instead of overflowing a
  // signed type.
  const auto product = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(multiplier) * factor));
  // Bit 28 serves as the sign. Multiplier 16383 with factor 16384 gives 16383 << 14, bit 28 clear,
  // result 16383; with factor -16384 the bit is set and the result is 0xC001, which is -16383 in
  // 16 bits.
  if ((product & (1 << 28)) == 0) {
    return static_cast<std::uint16_t>((product >> 14) & 0x3FFF);
  }
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(product) >> 14) | 0x8000U);
}

}  // namespace

std::string_view expected_pan_table_digest() {
  return ZEF_ZRQ_PAN_TABLE_SHA256;
}

std::expected<PanTable, std::string> load_pan_table(std::span<const std::uint8_t> image) {
  return load_pan_table(image, expected_pan_table_digest());
}

std::expected<PanTable, std::string> load_pan_table(std::span<const std::uint8_t> image,
                                                    std::string_view expected_digest) {
  if (image.size() < 4 || image[0] != 0x7F || image[1] != 'E' || image[2] != 'L' ||
      image[3] != 'F') {
    return std::unexpected("ZRQ.IRX: not an ELF image");
  }
  if (image.size() < kElfHeaderMin) return std::unexpected("ZRQ.IRX: header");

  // Offsets from the image are widened to 64 bits, so the sums below cannot wrap around and pass
  // the size checks.
  const std::uint64_t table_offset = le32(image, kProgramHeaderOffset);
  const std::uint16_t count = le16(image, kProgramHeaderCount);
  std::optional<std::uint64_t> segment;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t entry = table_offset + k * kProgramHeaderSize;
    // An entry that runs past the image is skipped, not fatal; if no other entry is loadable, the
    // check after the loop reports it.
    if (entry + kProgramHeaderRead > image.size()) continue;
    if (le32(image, entry) == kLoadable) {
      segment = entry;
      break;
    }
  }
  if (!segment) return std::unexpected("ZRQ.IRX: no loadable segment");

  // The segment must start at virtual address 0 and its file size must reach the end of the pan
  // table.
  if (le32(image, *segment + 8) != 0 || le32(image, *segment + 16) < kSegmentMin) {
    return std::unexpected("ZRQ.IRX: unexpected segment layout");
  }
  const std::uint64_t offset = le32(image, *segment + 4);
  if (offset + kSegmentMin > image.size()) return std::unexpected("ZRQ.IRX: short image");

  const auto bytes = image.subspan(offset + kPanTableOffset, kPanTableBytes);
  const std::string digest = zef::sha256_hex(bytes);
  // The digest is compared before any entry is decoded, and the error carries the computed one so
  // that the two can be compared.
  if (digest != expected_digest) {
    return std::unexpected(fmt::format("ZRQ.IRX: pan table identity differs ({})", digest));
  }
  PanTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = le16(bytes, 2 * i);
  return table;
}

PanTable approximate_pan_table() {
  PanTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    // A quarter sine wave scaled to 16384: entry 0 is 0 and entry 128 is 11585. The cast drops the
    // fraction.
    const double g = 16384.0 * std::sin(static_cast<double>(i) * (std::numbers::pi / 2) / 256.0);
    table[i] = static_cast<std::uint16_t>(std::clamp(g, 0.0, 65535.0));
  }
  return table;
}

// Takes the first free slot, scanning from rotating_start, or else evicts a candidate chosen by
// priority. On success in a free slot rotating_start stays on that slot; after a full circle it is
// back where it began. With no candidate the table is left unchanged and the result is false.
Allocation allocate_voice(VoiceTable& table, std::int32_t volume_and_pan, std::int32_t priority,
                          std::uint16_t base_volume, std::uint16_t share,
                          std::uint16_t sub_priority) {
  ZEF_ASSERT(table.rotating_start < kSlotCount, "rotating start out of range");
  const std::size_t begin = table.rotating_start;
  std::int64_t best = -1;
  std::optional<std::size_t> candidate;
  std::optional<std::size_t> taken;
  for (;;) {
    const std::size_t i = table.rotating_start;
    const VoiceSlot& s = table.slots[i];
    if (!s.busy()) {
      taken = i;
      break;
    }
    // The candidate can change only at a slot that raises the highest priority word seen so far,
    // so on a tie the first one met stays.
    if (s.priority_word > best) {
      if (s.priority_word <= priority) candidate = i;
      best = s.priority_word;
    }
    table.rotating_start = (i + 1) % kSlotCount;
    if (table.rotating_start == begin) break;
  }
  if (!taken) {
    if (!candidate) return Allocation{false, 0};
    taken = candidate;
    // The evicted voice's share must be returned before duck_share is overwritten below, or the
    // duck level would keep it for good.
    give_back_share(table, table.slots[*taken]);
  }

  VoiceSlot& s = table.slots[*taken];
  s.priority_word =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(priority) * 65536U + sub_priority);
  // The high half of volume_and_pan scales the base in 127ths: base 100 with 0x00400020 gives 100
  // * 64 / 127 = 50 and pan word 0x20. At duck level 10 the stored volume is 40.
  const std::int64_t volume = std::int64_t{base_volume} * (volume_and_pan >> 16) / 127;
  s.volume = static_cast<std::int16_t>(volume - table.duck_level);
  s.pan_word = static_cast<std::uint16_t>(volume_and_pan & 0xFFFF);
  s.duck_share = share;
  // Both flags are set before the new share is applied, because adjust_duck_level lowers busy
  // slots only.
  s.key_on = 1;
  s.in_use = 1;
  if (share != 0) adjust_duck_level(table, share);
  return Allocation{true, *taken};
}

// Moves duck_level and the busy volumes by equal and opposite amounts, so volume + duck_level
// stays the same for those slots. A delta of 64 with factor 128 raises the level by 32 and lowers
// the volumes by 32.
void adjust_duck_level(VoiceTable& table, std::int32_t delta) {
  const std::int32_t e = (delta * table.duck_factor) >> 8;
  table.duck_level += e;
  for (VoiceSlot& s : table.slots) {
    if (s.busy()) s.volume = static_cast<std::int16_t>(s.volume - e);
  }
}

std::uint32_t voice_gains(const VoiceTable& table, std::size_t slot, const PanTable& pan_table) {
  ZEF_ASSERT(slot < kSlotCount, "voice slot index out of range");
  const VoiceSlot& s = table.slots[slot];
  const std::int32_t v = s.volume > 0 ? s.volume : 0;
  // Volume 255 maps to 16383, the largest value with bits 14 and 15 clear; a negative volume was
  // already raised to 0.
  const std::int32_t m = v * 16383 / 255;
  std::int32_t right_multiplier = m;
  std::int32_t left_multiplier = m;
  if ((m & 0xC000) != 0) {
    right_multiplier = 16383;
    left_multiplier = (2 * m - 16383) & 0xFFFF;
  }
  const std::size_t p = s.pan_word & 0xFF;
  const std::int32_t a = pan_table[p];
  const std::int32_t b = pan_table[255 - p];
  std::int32_t right = 0;
  std::int32_t left = 0;
  // Bits 8 and 9 of the pan word pick the quarter turn and the low byte the place within it, so
  // 1024 steps make a full circle. The mirrored index 255 - p supplies the other side's factor.
  switch ((s.pan_word >> 8) & 3) {
    case 0:
      right = a, left = b;
      break;
    case 1:
      right = b, left = -a;
      break;
    case 2:
      right = -a, left = -b;
      break;
    default:
      right = -b, left = a;
      break;
  }
  // Left goes in the low half and right in the high half. With the approximate table, volume 255
  // and pan 0 give left 16382 and right 0.
  return std::uint32_t{side_gain(left_multiplier, left)} |
         std::uint32_t{side_gain(right_multiplier, right)} << 16;
}

void step_voice_volume(VoiceTable& table, std::uint32_t mask, std::uint16_t target) {
  const std::int32_t duck = table.duck_level;
  for_each_in_mask(table, mask, [&](VoiceSlot& s) {
    // The target is a volume before ducking, so the duck level is added back before comparing.
    // Target 100, duck 20 and volume 60 differ by 20, so successive calls store 68, 76 and 80.
    const std::int32_t diff = std::int32_t{target} - (duck + s.volume);
    if (diff != 0) s.volume = static_cast<std::int16_t>(s.volume + std::clamp(diff, -8, 8));
  });
}

void step_voice_pan(VoiceTable& table, std::uint32_t mask, std::uint16_t target) {
  for_each_in_mask(table, mask, [&](VoiceSlot& s) {
    const auto cur = static_cast<std::int16_t>(s.pan_word);
    std::int32_t d = static_cast<std::int16_t>(static_cast<std::uint16_t>(target - s.pan_word));
    if (d == 0) return;
    if (d >= 257) d -= 512;
    if (d < -256) d += 512;
    if (d == 0) return;
    d = std::clamp(d, -8, 8);
    // The result is kept within -512 to 511. Going from 508 by 8 gives 516, stored as -508, whose
    // low ten bits are the same, so voice_gains reads the same position.
    std::int32_t n = static_cast<std::int16_t>(static_cast<std::uint16_t>(cur + d));
    if (n >= 512) n -= 1024;
    if (n < -512) n += 1024;
    s.pan_word = static_cast<std::uint16_t>(n);
  });
}

void release_voices(VoiceTable& table, std::uint32_t mask) {
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (((mask >> i) & 1U) == 0) continue;
    VoiceSlot& s = table.slots[i];
    give_back_share(table, s);
    s.key_on = 0;
    s.in_use = 0;
  }
}

// Leaves in_use set; clear_voice_flag or release_voices clears it later.
void stop_voice(VoiceTable& table, std::size_t slot) {
  VoiceSlot& s = slot_at(table, slot);
  s.key_on = 0;
  give_back_share(table, s);
}

void clear_voice_flag(VoiceTable& table, std::size_t slot) {
  slot_at(table, slot).in_use = 0;
}

// Advances the envelope by one tick and returns the level after it. Attack, decay and sustain must
// be consecutive phase numbers, since moving on adds one.
std::int32_t voice_envelope(Envelope& env) {
  if (env.phase == kPhaseOff || env.phase > kPhaseRelease) return 0;
  const std::uint16_t ad = env.attack_decay;
  const std::uint16_t sr = env.sustain_release;
  bool exponential = false;
  bool up = false;
  std::int32_t shift = 0;
  std::int32_t step = 0;
  std::optional<std::int32_t> target;
  switch (env.phase) {
    case kPhaseAttack:
      exponential = (ad >> 15) != 0, up = true, shift = (ad >> 10) & 0x1F;
      step = 7 - ((ad >> 8) & 3), target = 32767;
      break;
    case kPhaseDecay:
      // The low four bits set the level where decay ends: 7 gives 16384. With 15 the target is
      // 32768, above any level, so decay ends on its first tick.
      exponential = true, shift = (ad >> 4) & 0xF, step = -8, target = ((ad & 0xF) + 1) * 2048;
      break;
    case kPhaseSustain:
      // Sustain sets no target, so this function never leaves it; the phase has to be changed from
      // outside.
      exponential = (sr >> 15) != 0, up = ((sr >> 14) & 1) == 0, shift = (sr >> 8) & 0x1F;
      step = up ? 7 - ((sr >> 6) & 3) : ((sr >> 6) & 3) - 8;
      break;
    default:
      exponential = ((sr >> 5) & 1) != 0, shift = sr & 0x1F, step = -8, target = 0;
      break;
  }
  // Shifts above 11 slow the counter and shifts below 11 enlarge the step. Shift 13 adds 8192 per
  // tick, so the level moves on every fourth; shift 5 moves every tick with the step times 64.
  std::int32_t increment = 0x8000 >> std::max(shift - 11, 0);
  step <<= std::max(11 - shift, 0);
  // An exponential rise runs at a quarter of the speed from level 24577 up.
  if (exponential && up && env.level >= 24577) increment = 0x2000 >> std::max(shift - 11, 0);
  // A falling step shrinks with the level, but the right shift rounds down: level 100 with step -8
  // gives -1, not 0, so the fall still reaches the target.
  if (exponential && !up) step = static_cast<std::int16_t>((env.level * step) >> 15);
  // At least 1 is added, because large shifts reduce the increment to 0 and the envelope would
  // stand still.
  env.counter += std::max(increment, 1);
  if (env.counter > 32767) {
    env.counter = 0;
    env.level = std::clamp(env.level + step, 0, 32767);
  }
  if (target && (up ? env.level >= *target : env.level <= *target)) {
    env.phase = env.phase == kPhaseRelease ? kPhaseOff : static_cast<std::uint8_t>(env.phase + 1);
  }
  return env.level;
}

}  // namespace zef::client::zrq
