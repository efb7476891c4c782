// The sound driver's voice table: twelve voice slots shared among the sound
// requests, with priorities, ducking, volume and pan glides, the left and
// right gains from a pan table, and the sound processor's ADSR envelope.
//
// It holds no samples and mixes nothing: the audio commands allocate, glide
// and release slots, and the mixer asks for gains and envelope levels and
// frees the slots of finished voices. Every operation runs under the mixer's
// lock, is constant-time over the twelve slots and never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zef::client::zrq {

inline constexpr std::size_t kSlotCount = 12;

// One voice slot. The volume is stored relative to the duck level (nominal
// volume = volume + duck level). The pan word is a position on a circle of
// 1024 steps kept as a signed 16-bit value: bits 0-7 the pan 0..255 (0 left,
// 127 centre, 255 right), bits 8-9 the quadrant.
struct VoiceSlot {
  std::int32_t priority_word = 0;  // priority << 16 plus the sub-priority
  std::int16_t volume = 0;
  std::uint16_t pan_word = 0;
  std::uint16_t duck_share = 0;  // how much this sound lowers the others
  std::uint8_t key_on = 0;
  std::uint8_t in_use = 0;  // until the mixer has retired the slot's voice

  bool busy() const { return key_on != 0 || duck_share != 0 || in_use != 0; }
  bool operator==(const VoiceSlot&) const = default;
};

struct VoiceTable {
  std::array<VoiceSlot, kSlotCount> slots{};
  std::size_t rotating_start = 0;  // where the next allocation scan begins
  std::int32_t duck_level = 0;     // sum of the active duck shares, scaled
  std::int32_t duck_factor = 256;  // a share lowers the others by share * factor / 256
  bool operator==(const VoiceTable&) const = default;
};

// Envelope phases.
inline constexpr std::uint8_t kPhaseOff = 0;
inline constexpr std::uint8_t kPhaseAttack = 1;
inline constexpr std::uint8_t kPhaseDecay = 2;
inline constexpr std::uint8_t kPhaseSustain = 3;
inline constexpr std::uint8_t kPhaseRelease = 4;

// An ADSR envelope; the two words have the layout of the sound processor's
// ADSR registers.
struct Envelope {
  std::int32_t counter = 0;
  std::int32_t level = 0;  // 0..32767
  std::uint16_t attack_decay = 0;
  std::uint16_t sustain_release = 0;
  std::uint8_t phase = kPhaseOff;
  bool operator==(const Envelope&) const = default;
};

// The envelope every voice and stream starts each sample with: linear attack
// at the fastest rate, decay to full level, slow linear sustain rise.
inline constexpr Envelope kVoiceEnvelope{0, 0, 0x000F, 0x1FC0, kPhaseAttack};

// 256 gains, 16384 = unity; in quadrant 0 the right side's gain at pan p is
// entry p and the left side's entry 255 - p.
using PanTable = std::array<std::uint16_t, 256>;

// The digest of the one supported driver version's pan table, from the build
// (ZEF_ZRQ_PAN_TABLE_SHA256); empty when it was not given, and then every
// table fails its identity check.
std::string_view expected_pan_table_digest();

// Reads and checks the pan table of a driver module image (ELF32).
std::expected<PanTable, std::string> load_pan_table(std::span<const std::uint8_t> image);
// The same against a given digest (64 lower-case hexadecimal digits).
std::expected<PanTable, std::string> load_pan_table(std::span<const std::uint8_t> image,
                                                    std::string_view expected_digest);

// The fallback curve: entry i = 16384 * sin(i * (pi/2) / 256), truncated.
PanTable approximate_pan_table();

struct Allocation {
  bool taken = false;
  std::size_t slot = 0;
  bool operator==(const Allocation&) const = default;
};

// Takes a slot for a sound: the first free one from the rotating start, else
// a busy one whose priority word is the highest not above `priority`.
// `volume_and_pan` holds the request volume in bits 16-31 and the pan word in
// bits 0-15.
Allocation allocate_voice(VoiceTable& table, std::int32_t volume_and_pan, std::int32_t priority,
                          std::uint16_t base_volume, std::uint16_t share,
                          std::uint16_t sub_priority);

// Left gain in the low 16 bits, right gain in the high 16 bits (signed, 16384 = unity).
std::uint32_t voice_gains(const VoiceTable& table, std::size_t slot, const PanTable& pan_table);

// Glides the volume (at most 8 steps) of every slot in the mask toward `target`.
void step_voice_volume(VoiceTable& table, std::uint32_t mask, std::uint16_t target);
// Glides the pan word (at most 8 steps, the shorter way round) toward `target`.
void step_voice_pan(VoiceTable& table, std::uint32_t mask, std::uint16_t target);

// Stops the slots in the mask at once, giving back their duck shares.
void release_voices(VoiceTable& table, std::uint32_t mask);

// The mixer's two calls when it retires a finished voice.
void stop_voice(VoiceTable& table, std::size_t slot);
void clear_voice_flag(VoiceTable& table, std::size_t slot);

// Changes the duck level by delta * factor / 256 and moves every busy slot's
// volume the other way.
void adjust_duck_level(VoiceTable& table, std::int32_t delta);

// Advances an envelope by one 48 kHz tick and returns its level.
std::int32_t voice_envelope(Envelope& envelope);

}  // namespace zef::client::zrq
