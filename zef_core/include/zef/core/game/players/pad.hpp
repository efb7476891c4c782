// Pad input: the eight ports' snapshots turned into button words, the
// binding of ports to players, and the per-tick fill of the pad records with
// the special-move sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "zef/core/game/players/players.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::pad {

// The 22 button slots of a port's snapshot.
enum class PadButton : std::uint8_t {
  kLeft,
  kRight,
  kUp,
  kDown,
  kLeftStickLeft,
  kLeftStickRight,
  kLeftStickUp,
  kLeftStickDown,
  kL1,
  kL2,
  kSquare,
  kCircle,
  kTriangle,
  kCross,
  kRightStickLeft,
  kRightStickRight,
  kRightStickUp,
  kRightStickDown,
  kR1,
  kR2,
  kStart,
  kSelect,
};
inline constexpr std::size_t kPadButtons = 22;

// The slot numbered `n`, or none for 22 and above.
std::optional<PadButton> pad_button(std::uint32_t n);

// Marks the slot as a pressed digital slot.
void press_button(PadStatus& status, PadButton button);

// Button word bits.
namespace button_bit {
inline constexpr std::uint32_t kStart = 1U << 18;
inline constexpr std::uint32_t kSelect = 1U << 19;
}  // namespace button_bit

inline constexpr std::int32_t kReleaseReads = 60;
inline constexpr std::int32_t kLongPressReads = 120;

struct StickVector {
  float angle = 0.0F;
  float magnitude = 0.0F;
  bool operator==(const StickVector&) const = default;
};

// The vector of a stick from its half-axis values (0-255): down is angle 0, left +pi/2.
std::expected<StickVector, UnsupportedNumericDomain> analog_direction(std::uint32_t left,
                                                                      std::uint32_t right,
                                                                      std::uint32_t up,
                                                                      std::uint32_t down);

// Consumes the last read: the current, newly-pressed, repeat and menu words.
void update_button_words(PadState& pads, const Controls& controls, std::int32_t vb);

// Binds player `player` (< 4) to port `port` (< 8).
void assign_pad(PadState& pads, std::size_t player, std::size_t port);

// Unbinds a player; returns its old port or -1.
std::int32_t unbind_player(PadState& pads, std::size_t player);

// Word 0 = hold and words 1-10 = 0 in one pad record.
void reset_player_pad(PadState& pads, std::size_t player, std::int32_t hold);

// True when start and select have been held together on a port for over 120 reads.
bool any_long_press(const PadState& pads);

// One player's special-move check with its input word: the result code or 0.
std::expected<std::int32_t, std::string> check_specials(
    const Controls& controls, std::span<SpecialMoveState, kSpecialMoves> states,
    std::uint32_t input);

}  // namespace zef::core::pad
