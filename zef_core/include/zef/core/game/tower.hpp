// The tower hub: shards, runes, portals and their messages.
//
// `TowerState` is this subsystem's part of the Game; its fields come with the
// tower module. The operations are stand-ins (src/game/standins/tower.cpp)
// until the tower module is built.
#pragma once

#include "zef/core/game/types.hpp"

namespace zef::core {

struct Game;

struct TowerState {
  bool operator==(const TowerState&) const = default;
};

namespace tower {

// One hub pass; the tick passes setup = false.
StepError do_tower(Game& game, bool setup);

// The tick's welcome step.
void hub_messages(Game& game);

// Level setup of the tower level.
StepError setup_tower(Game& game);

}  // namespace tower

}  // namespace zef::core
