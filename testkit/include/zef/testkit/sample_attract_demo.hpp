// The sample disc's attract demo: the level the idle title shows through
// the fly-by camera (A2, the executable's default demo), its camera record
// that lets the fly-by start, and the fly-by's transmitters in its world.
#pragma once

#include <cstdint>
#include <vector>

#include "zef/testkit/world_builder.hpp"

namespace zef::testkit::attract_demo {

// The level record's word at byte 4 of a level the attract may show.
inline constexpr std::uint16_t kDemoLevelFlag = 0x2;
// The demo level's camera record among the castle's: after the synthetic one.
inline constexpr std::int16_t kCameraIndex = 1;

// The synthetic camera record with the attract camera mode -1 (bytes 38-39).
std::vector<std::uint8_t> camera_record();

// The fly-by's start (kind 3) and the places it flies to (kind 4), above
// the demo level's floor.
std::vector<WorldTransmitterFields> transmitters();

}  // namespace zef::testkit::attract_demo
