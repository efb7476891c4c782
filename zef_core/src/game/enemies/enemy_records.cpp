#include "zef/base/fault.hpp"
#include "zef/core/game/enemies.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::enemy_ai {

bool enemy_type_is(const Game& game, std::size_t slot, std::int32_t type) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot " + std::to_string(slot));
  return game.enemies.records[slot].i32_at(enemy_field::kType) == type;
}

}  // namespace zef::core::enemy_ai
