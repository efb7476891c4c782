// Health meters: the life bars of the critters whose TYPE asks for one (at
// most three in a level), and the gauge part some critter models carry.
#pragma once

#include <cstddef>

namespace zef::core {

struct Game;

namespace healthmeter {

// Gives a newly spawned critter its meter (its record's meter word is the
// entry's index, or -1) and starts its gauge part's clip.
void attach_meter(Game& game, std::size_t slot);

// Moves the critter's bar toward its life by three units per vertical blank.
void update_meter(Game& game, std::size_t slot);

}  // namespace healthmeter

}  // namespace zef::core
