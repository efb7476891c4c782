// The display settings: copies the window choices (sync, full screen,
// frame queue) and the multisample count of the settings onto the window
// and camera entities whenever the settings change.
#pragma once

#include <cstdint>

#include "zef/engine/world.hpp"

namespace zef::client {
struct Settings;
}

namespace zef::play {

// The cameras' sample count: 1 with ambient occlusion or SMAA, else `msaa`
// brought down to the largest of 1, 2, 4 and 8 not above it (0 gives 1).
std::uint32_t camera_samples(const client::Settings& settings);

// The system (main update chain, after the settings page); it does nothing
// while the settings resource is unchanged since its previous run.
void apply_display_settings(engine::World& world);

}  // namespace zef::play
