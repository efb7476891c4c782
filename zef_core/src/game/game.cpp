/*
 * Defines the defaulted special members and comparison of Game, and chooses the default enemy name
 * from the level's texts.
 */
#include "zef/core/game/game.hpp"

namespace zef::core {

Game::Game() = default;
Game::Game(const Game&) = default;
Game::Game(Game&&) noexcept = default;
Game& Game::operator=(const Game&) = default;
Game& Game::operator=(Game&&) noexcept = default;
Game::~Game() = default;
bool Game::operator==(const Game&) const = default;

// The first non-empty text of kind 32 wins; empty ones are passed over.
std::string default_enemy_name(const Game& game) {
  constexpr std::int32_t kSpecialText = 32;
  for (const auto& [kind, text] : game.level_texts) {
    if (kind == kSpecialText && !text.empty()) return text;
  }
  return game.level_fallback_text;
}

}  // namespace zef::core
