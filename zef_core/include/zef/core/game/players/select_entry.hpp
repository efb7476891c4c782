// Opening the player-select screen between levels: the game enters the
// select mode, each player's play state is settled for the coming level
// (players no longer joined are dropped, exited players come back), health
// is refilled on type 1, and the screen's display items are laid out.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/frontend/pselect.hpp"

namespace zef::core {

struct Game;

// What the select screen starts from: its type (0, 1 or 2) and the screen's
// state with every player's eleven display items placed; a screen of type 1
// or 2 opens with its "Loading..." frames.
struct SelectEntry {
  std::int32_t type = 0;
  SelectState screen;
};

namespace pad {

// Opens the select screen of `type`; `pdat` is the player-data table the
// dropped players are reset with. A player in play has its profile
// committed, and takes the profile's control options when they came from
// it. A drop or profile error ends it, the players visited before keeping
// their new states.
std::expected<SelectEntry, std::string> enter_select(Game& game, std::int32_t type,
                                                     profile::PlayerDataTable pdat);

}  // namespace pad

}  // namespace zef::core
