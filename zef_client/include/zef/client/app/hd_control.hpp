// The HD texture control as an update system: the setting `hd_textures`
// drives hd::generate::control each frame; its status goes to the settings
// page's `hd_status`.
#pragma once

#include "zef/client/hd/control.hpp"
#include "zef/engine/system_params.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Reads Settings and ConfigPath; writes SettingsPage when the status is set.
void control_hd_generator(engine::World& world,
                          engine::Local<client::hd::generate::HdGenerator> state);

}  // namespace zef::play
