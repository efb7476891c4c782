// The front-end sounds: the menus' sound events and the directly queued
// requests of the front end, played once per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "zef/client/app/front_end.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The request of one menu sound event (handle, volume, priority); `pair` is
// the alternating pair of kind 7.
SoundCue front_end_cue(const client::menu::MenuEvent& event, std::array<std::int32_t, 2> pair);

// Takes both lists out of the front end: the queued requests first, then one
// request per sound event, in order.
std::vector<SoundCue> take_front_end_sounds(FrontEnd& front);

// The system: plays the requests through the audio output when there is
// one, else drops them.
void play_front_end_sounds(engine::World& world);

}  // namespace zef::play
