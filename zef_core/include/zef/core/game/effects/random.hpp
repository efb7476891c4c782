// The game's random generator and the item object names.
//
// The generator's state is one word of the Game (`rand_seed`), stepped as
// seed x 1103515245 + 12345 by every module, so the order of the draws in a
// tick decides every later value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace zef::core {

struct Game;

namespace effects {

// One step of the game's generator.
std::uint32_t next_seed(Game& game);

// One generator step, then a value between 0 and x: x times the seed's low
// 15 bits (console multiply, truncated), divided by 32767 and rounded to
// nearest. The seed advances even when the value fails.
std::expected<float, std::string> rand_float(Game& game, float x);

// "GEN_" and the name of the item's object key (instance i16 at 240) and its
// number (u8 at 246); "GEN_SPECIAL" and the number for keys below -1.
std::string item_object_name(const Game& game, std::size_t index);

// Stores a copy of `name` for item `index`, replacing an earlier one.
void set_item_name(Game& game, std::size_t index, std::string name);

}  // namespace effects
}  // namespace zef::core
