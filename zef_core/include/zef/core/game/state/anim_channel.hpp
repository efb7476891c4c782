// Animation clocks of animated game objects.
//
// Every animated object (enemy, critter, item, player, boss, health meter)
// carries an AnimChannel that tells which frame of which sequence of its
// animation tree it shows; a tree's sequences are described by one
// SequenceWord each. The clock runs on the globals' `atime`.
#pragma once

#include <cstdint>

namespace zef::core {

// The four 16-bit words of one sequence of an animation tree.
struct SequenceWord {
  std::int16_t frame_count = 0;
  std::int16_t ticks_per_frame = 0;
  std::int16_t looping = 0;
  std::int16_t flags = 0;
  bool operator==(const SequenceWord&) const = default;
};

// The animation clock of one object. A default-made channel is a fresh one.
struct AnimChannel {
  float frame = 0.0F;
  float blend = 0.0F;
  float start_time = 0.0F;
  float blend_end = 0.0F;
  float frame_time = 1.0F;
  float clock = 0.0F;
  std::int16_t sequence = 0;
  std::int16_t running_sequence = 0;
  std::int16_t active = 0;
  std::int16_t looping = 0;
  std::uint16_t flags = 0;
  std::uint8_t state = 1;
  std::uint8_t mode = 0;
  bool operator==(const AnimChannel&) const = default;
};

}  // namespace zef::core
