// The action request the move logics, touches and hit reactions share.
//
// An enemy asks for an action by raising its request: the new action wins
// only when its priority (`Game::e_actpri`, 0 past the table) is above the
// priority of the action already requested. While the attack cooldown runs,
// requests for the attacks ATTACK1 to ATTACK5 (12-20) and the throws (24-26)
// are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/core/game/enemies.hpp"

namespace zef::core::enemy_ai {

void request_action(Game& game, std::size_t slot, std::int32_t action);

}  // namespace zef::core::enemy_ai
