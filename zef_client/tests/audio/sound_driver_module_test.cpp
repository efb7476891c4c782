/*
 * Checks the sound driver's voice arithmetic and the reading of its pan table from a module image.
 * The image tests build a minimal ELF file, damage one property at a time and compare the error
 * text. The remaining tests work on plain voice tables, with no mixer or files: they allocate
 * slots, duck and release them, glide volume and pan, step the envelope and turn a slot into left
 * and right gains.
 */
#include "zef/client/audio/sound_driver_module.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zef/base/sha256.hpp"

namespace zef::client::zrq {
namespace {

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  // Lowest byte first, as the image's little-endian fields need.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A module image: ELF magic, one program header at 52 describing a loadable
// segment at file offset 0x100 with the pan table at its usual place.
struct Image {
  // 45448 + 512: the table's 256 two-byte entries end exactly where the segment does, so one byte
  // less is already too short.
  std::uint32_t file_size = 45960;
  std::uint32_t vaddr = 0;
  std::uint32_t type = 1;
  std::size_t trim = 0;  // bytes cut from the end

  std::vector<std::uint8_t> build() const {
    std::vector<std::uint8_t> b(0x100 + 45960 - trim, 0);
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F';
    // The ELF32 header keeps the program header offset at byte 28 and the number of program
    // headers at byte 44. The fields of the program header itself follow from 52: type, file
    // offset, address and, at 68, the size in the file.
    put32(b, 28, 52);
    b[44] = 1;
    put32(b, 52, type);
    put32(b, 56, 0x100);
    put32(b, 60, vaddr);
    put32(b, 68, file_size);
    // The second condition drops an entry that would cross the end of a trimmed image.
    for (std::size_t i = 0; i < 256 && 0x100 + 45448 + 2 * i + 1 < b.size(); ++i) {
      b[0x100 + 45448 + 2 * i] = static_cast<std::uint8_t>(i * 3);
      b[0x100 + 45448 + 2 * i + 1] = static_cast<std::uint8_t>(i / 7);
    }
    return b;
  }
};

std::string table_digest(const std::vector<std::uint8_t>& image) {
  // Needs an image that still holds the full table, so it is not used on a trimmed one.
  return sha256_hex(std::span(image).subspan(0x100 + 45448, 512));
}

TEST(ZrqPanTable, ReadsTheTableWhoseDigestMatches) {
  const auto image = Image{}.build();
  auto table = load_pan_table(image, table_digest(image));
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_EQ((*table)[0], 0);
  EXPECT_EQ((*table)[1], 3);
  // Low byte 600 & 0xFF = 88 and high byte 28, so entry 200 is 7256. Swapped bytes would show
  // here.
  EXPECT_EQ((*table)[200], (200 / 7) << 8 | ((200 * 3) & 0xFF));
}

TEST(ZrqPanTable, RefusesBrokenImagesWithTheirText) {
  std::vector<std::uint8_t> header45(45, 0);
  header45[0] = 0x7F, header45[1] = 'E', header45[2] = 'L', header45[3] = 'F';
  std::vector<std::uint8_t> header46 = header45;
  // The header count occupies bytes 44 and 45, so 46 bytes are the least that hold it. Here it is
  // zero, and the error changes from a short header to a missing segment.
  header46.push_back(0);
  const auto good = Image{}.build();
  const std::string digest = table_digest(good);
  struct Case {
    std::vector<std::uint8_t> image;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{0x7F, 'E', 'L'}, "ZRQ.IRX: not an ELF image"},
      {{0x7F, 'E', 'L', 'G', 0, 0}, "ZRQ.IRX: not an ELF image"},
      {header45, "ZRQ.IRX: header"},
      {header46, "ZRQ.IRX: no loadable segment"},
      {Image{.type = 2}.build(), "ZRQ.IRX: no loadable segment"},
      {Image{.file_size = 45959}.build(), "ZRQ.IRX: unexpected segment layout"},
      {Image{.vaddr = 0x1000}.build(), "ZRQ.IRX: unexpected segment layout"},
      {Image{.trim = 1}.build(), "ZRQ.IRX: short image"},
  };
  for (const Case& c : cases) {
    auto table = load_pan_table(c.image, digest);
    ASSERT_FALSE(table.has_value()) << c.error;
    EXPECT_EQ(table.error(), c.error);
  }
}

TEST(ZrqPanTable, ADifferentTableFailsItsIdentityCheck) {
  auto image = Image{}.build();
  const std::string digest = table_digest(image);
  // One flipped bit in the low byte of entry 5 is enough. The message carries the digest of the
  // changed table, not the expected one.
  image[0x100 + 45448 + 10] ^= 1;
  auto table = load_pan_table(image, digest);
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error(), "ZRQ.IRX: pan table identity differs (" + table_digest(image) + ")");
  // Without a digest from the build no table is accepted.
  if (expected_pan_table_digest().empty()) {
    EXPECT_FALSE(load_pan_table(image).has_value());
  }
}

TEST(ZrqPanTable, FallbackCurve) {
  const PanTable t = approximate_pan_table();
  // The expected values are 16384 x sin(i x pi / 512), rounded down: entry 128 is 16384 x 0.7071 =
  // 11585.
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 100);
  EXPECT_EQ(t[64], 6269);
  EXPECT_EQ(t[127], 11513);
  EXPECT_EQ(t[128], 11585);
  EXPECT_EQ(t[192], 15136);
  EXPECT_EQ(t[255], 16383);
}

VoiceTable busy_table(std::int32_t word) {
  VoiceTable t;
  // The priority is in the high half of the word and the sub-priority in the low half, so 65536
  // means priority 1.
  for (VoiceSlot& s : t.slots) s = VoiceSlot{.priority_word = word, .key_on = 1, .in_use = 1};
  return t;
}

TEST(ZrqAllocate, RefusesWhenEverySlotHasAPriority) {
  VoiceTable t = busy_table(65536);
  t.rotating_start = 4;
  const VoiceTable before = t;
  // Priority 5 does not push out priority 1, and a refusal must leave the rotating start where it
  // was.
  EXPECT_EQ(allocate_voice(t, 127 << 16 | 127, 5, 127, 0, 0), (Allocation{false, 0}));
  EXPECT_EQ(t, before);
}

TEST(ZrqAllocate, TakesTheFirstFreeSlotFromTheRotatingStart) {
  VoiceTable t;
  // Slots 3, 4 and 5 are each busy for a different reason: key on, a duck share, in use. The start
  // moves to the slot taken, 6, not to the one after it.
  t.slots[3] = VoiceSlot{.priority_word = 5, .key_on = 1};
  t.slots[4] = VoiceSlot{.priority_word = 9, .duck_share = 1};
  t.slots[5] = VoiceSlot{.priority_word = 7, .in_use = 1};
  t.rotating_start = 3;
  EXPECT_EQ(allocate_voice(t, 100 << 16 | 200, 2, 127, 0, 3), (Allocation{true, 6}));
  EXPECT_EQ(t.rotating_start, 6U);
  EXPECT_EQ(
      t.slots[6],
      (VoiceSlot{
          .priority_word = 2 << 16 | 3, .volume = 100, .pan_word = 200, .key_on = 1, .in_use = 1}));
}

TEST(ZrqAllocate, TakesOverOnlyPriorityZeroSlots) {
  // Both words are below 65536, so both slots have priority zero. With 4 in slot 1 that slot is
  // taken; with 6 there, slot 0 with its 2 is.
  for (const auto& [word1, expected] : {std::pair{4, 1U}, std::pair{6, 0U}}) {
    VoiceTable t = busy_table(65536);
    t.slots[0].priority_word = 2;
    t.slots[1].priority_word = word1;
    t.slots[1].duck_share = 20;
    t.duck_level = 20;
    const Allocation a = allocate_voice(t, 127 << 16 | 127, 5, 127, 0, 0);
    EXPECT_EQ(a, (Allocation{true, expected})) << word1;
    EXPECT_EQ(t.rotating_start, 0U);
    EXPECT_EQ(t.slots[expected].priority_word, 5 << 16);
    // Taking slot 1 gives its duck share back first.
    EXPECT_EQ(t.duck_level, expected == 1 ? 0 : 20);
  }
}

TEST(ZrqAllocate, DuckShareLowersEveryBusySlotUntilReleased) {
  VoiceTable t;
  const Allocation first = allocate_voice(t, 127 << 16 | 127, 1, 127, 0, 0);
  const Allocation ducking = allocate_voice(t, 127 << 16 | 127, 1, 127, 40, 0);
  ASSERT_TRUE(first.taken && ducking.taken);
  EXPECT_EQ(t.duck_level, 40);
  EXPECT_EQ(t.slots[first.slot].volume, 127 - 40);
  // The ducking voice is lowered by its own share too.
  EXPECT_EQ(t.slots[ducking.slot].volume, 127 - 40);
  release_voices(t, 1U << ducking.slot);
  EXPECT_EQ(t.duck_level, 0);
  EXPECT_EQ(t.slots[first.slot].volume, 127);
  EXPECT_FALSE(t.slots[ducking.slot].busy());
  // The mixer's retiring gives a share back the same way.
  const Allocation again = allocate_voice(t, 127 << 16 | 127, 1, 127, 40, 0);
  stop_voice(t, again.slot);
  // Stopping alone does not free the slot; it stays busy until its flag is cleared, and the share
  // is returned by then.
  EXPECT_TRUE(t.slots[again.slot].busy());
  clear_voice_flag(t, again.slot);
  EXPECT_FALSE(t.slots[again.slot].busy());
  EXPECT_EQ(t.duck_level, 0);
  EXPECT_EQ(t.slots[first.slot].volume, 127);
}

TEST(ZrqGlide, VolumeMovesAtMostEightSteps) {
  VoiceTable t;
  t.slots[2].volume = 100;
  t.duck_level = 10;  // nominal 110
  step_voice_volume(t, 1U << 2, 200);
  // The step works on the volume before ducking: 110 moves to 118, and 118 - 10 is stored.
  EXPECT_EQ(t.slots[2].volume, 108);
  step_voice_volume(t, 1U << 2, 113);
  // The target 113 is only five away, so the glide lands on it: 113 - 10 = 103.
  EXPECT_EQ(t.slots[2].volume, 103);
  step_voice_volume(t, 1U << 3, 0);
  // An untouched slot counts as 0 + 10; one step down gives 2, stored as -8. Negative volumes are
  // therefore valid in a slot.
  EXPECT_EQ(t.slots[3].volume, -8);
}

std::vector<std::int16_t> pan_glide(std::int16_t from, std::uint16_t target, int steps) {
  VoiceTable t;
  t.slots[0].pan_word = static_cast<std::uint16_t>(from);
  std::vector<std::int16_t> seen;
  for (int i = 0; i < steps; ++i) {
    step_voice_pan(t, 1, target);
    seen.push_back(static_cast<std::int16_t>(t.slots[0].pan_word));
  }
  return seen;
}

TEST(ZrqGlide, PanTakesTheShorterWayRound) {
  EXPECT_EQ(pan_glide(250, 10, 3), (std::vector<std::int16_t>{242, 234, 226}));
  // Pans repeat every 512, so 500 is the same place as -12, only 22 below 10. The glide stops
  // there and stays.
  EXPECT_EQ(pan_glide(10, 500, 4), (std::vector<std::int16_t>{2, -6, -12, -12}));
  // 508 + 8 passes the end of the circle and is stored as -508; -502 is the same place as 10.
  EXPECT_EQ(pan_glide(508, 10, 3), (std::vector<std::int16_t>{-508, -502, -502}));
  // A negative pan from the game's positional cues is a rear position.
  EXPECT_EQ(pan_glide(-100, 0xFFFF & -90, 2), (std::vector<std::int16_t>{-92, -90}));
}

TEST(ZrqEnvelope, StandardVoiceEnvelope) {
  Envelope e = kVoiceEnvelope;
  EXPECT_EQ(voice_envelope(e), 14336);
  EXPECT_EQ(voice_envelope(e), 28672);
  EXPECT_EQ(voice_envelope(e), 32767);
  EXPECT_EQ(e.phase, kPhaseDecay);
  EXPECT_EQ(voice_envelope(e), 16383);
  EXPECT_EQ(e.phase, kPhaseSustain);
  // While sustaining, the level rises by 4 only on every 32768th call, so the first 32767 calls
  // change nothing.
  for (int i = 0; i < 32767; ++i) ASSERT_EQ(voice_envelope(e), 16383);
  EXPECT_EQ(voice_envelope(e), 16387);
  for (int i = 0; i < 32768; ++i) voice_envelope(e);
  EXPECT_EQ(e.level, 16391);
}

TEST(ZrqEnvelope, ReleaseEndsOffAndOffStaysSilent) {
  Envelope e{0, 1000, 0x000F, 0x1FC0 | 0x0000, kPhaseRelease};  // linear, fastest
  EXPECT_EQ(voice_envelope(e), 0);
  EXPECT_EQ(e.phase, kPhaseOff);
  e.level = 500;
  EXPECT_EQ(voice_envelope(e), 0);
  // Once off, the envelope returns 0 without touching the stored level.
  EXPECT_EQ(e.level, 500);
}

TEST(ZrqGains, CentreAtFullVolumeWithTheFallbackCurve) {
  VoiceTable t;
  t.slots[0].volume = 255;
  t.slots[0].pan_word = 127;
  const PanTable curve = approximate_pan_table();
  const std::uint32_t g = voice_gains(t, 0, curve);
  // The left gain is in the low half and the right in the high half. Pan 127 reads entry 128 for
  // the left and 127 for the right, and volume 255 scales by 16383/16384, so 11585 becomes 11584.
  EXPECT_EQ(g & 0xFFFF, 11584U);
  EXPECT_EQ(g >> 16, 11512U);
  // Hard right: no left gain; a rear quadrant inverts the left side.
  t.slots[0].pan_word = 255;
  EXPECT_EQ(voice_gains(t, 0, curve), 16382U << 16);
  t.slots[0].pan_word = 256 + 127;
  const std::uint32_t rear = voice_gains(t, 0, curve);
  EXPECT_EQ(static_cast<std::int16_t>(rear >> 16), 11584);
  EXPECT_LT(static_cast<std::int16_t>(rear & 0xFFFF), 0);
  // No volume, no gain.
  t.slots[0].volume = -5;
  // Ducking can push a slot's volume below zero; the result must be silence, not an inverted
  // signal.
  EXPECT_EQ(voice_gains(t, 0, curve), 0U);
}

}  // namespace
}  // namespace zef::client::zrq
