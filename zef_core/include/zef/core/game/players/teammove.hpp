// Player parenting and team movement: a player hangs on another player's rig
// node or rides a world object, and its world matrix follows the parent; two
// partners of a team move are linked, one attached to the other while the
// move lasts, and released afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zef/core/game/state/types.hpp"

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

// One tick of team movement for the player in `row` (the starter, when it
// has a partner): linking, attaching and releasing by its class kind.
StepError team_move(Game& game, std::size_t row);
void clear_partners(Game& game, std::size_t a, std::size_t b);
// Turns `turner` about the vertical axis to face `target`.
StepError face_player(Game& game, std::size_t turner, std::size_t target);
// One step of wrapping into (-pi, pi].
std::expected<float, std::string> wrap_angle(float x);

}  // namespace teammove

}  // namespace zef::core
