// The level's transmitters: lookup by table index, the choice of the start
// transmitter, the tower's camera slots and trigger links, and the camera
// orientation built from a pair of angles.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera {

inline constexpr std::string_view kPastTable = "transmitter index past the Transmitters table";
inline constexpr std::string_view kTooManyTransmitters =
    "AddTransmitter: more than 0x100 transmitters (FatalErrorC)";
inline constexpr std::string_view kStartIdOutside =
    "start transmitter id outside StartTransmitterList";

// The world number of the tower hub.
inline constexpr std::int32_t kTowerWorld = 13;

// The transmitter for index -1.
Transmitter default_transmitter();

// Table entry `index` (-1 the default transmitter): the level's, else the
// rest of the table, else all zeros; past index 255 an error.
std::expected<Transmitter, std::string> get_transmitter(const CameraState& state,
                                                        std::int64_t index);

// Makes the start list's entry for `start_id` (entry 0 when it is unset or
// out of range) the current transmitter; answers the choice.
std::optional<std::uint64_t> select_transmitter(CameraState& state, std::uint64_t start_id);

// Rows 0-2 (columns 0-2) of the camera basis looking along (pitch, yaw).
std::expected<std::array<float, 9>, std::string> pose_from_angles(float pitch, float yaw);

}  // namespace zef::core::camera
