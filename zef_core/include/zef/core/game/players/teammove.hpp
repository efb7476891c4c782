// Player parenting: a player hangs on another player's rig node or rides a
// world object, and its world matrix follows the parent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zef/core/game/types.hpp"

namespace zef::core {

struct Game;

namespace teammove {

// Most nodes of a rig chain.
inline constexpr std::size_t kMaxRigChain = 129;

StepError set_parent(Game& game, std::size_t child, std::size_t parent_row);
void detach(Game& game, std::size_t row, bool restore);
// Writes the world matrix of the row from its parent and attachment matrix.
StepError team_parent(Game& game, std::size_t row);
// The world matrix of node `node` of the row's rig.
std::expected<Mat4, std::string> pose_player_rig(const Game& game, std::size_t row,
                                                 std::size_t node);
bool in_chain(std::span<const std::size_t> chain, std::size_t node);

}  // namespace teammove

}  // namespace zef::core
