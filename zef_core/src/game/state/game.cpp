/*
 * Defines Game's special members and equality as defaulted, so copies, moves and comparisons go
 * member by member.
 */
#include "zef/core/game/state/game.hpp"

namespace zef::core {

Game::Game() = default;
Game::Game(const Game&) = default;
Game::Game(Game&&) noexcept = default;
Game& Game::operator=(const Game&) = default;
Game& Game::operator=(Game&&) noexcept = default;
Game::~Game() = default;
bool Game::operator==(const Game&) const = default;

}  // namespace zef::core
