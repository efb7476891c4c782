// Whether an item stands in a moving enemy's way.
//
// The enemy remembers the item that blocked it last. A standing enemy
// re-tests only that item; an enemy on the move searches for the nearest
// blocking candidate only when its item timer has run out, and sets the
// timer by how soon it can reach that item (at most 30 vertical blanks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemy_ai {

// The nearest item of `kind` (0: any kind but the excluded ones) whose
// status makes it a blocking candidate, and the smallest edge distance of
// all qualifying items; both distances start at 100000.
struct NearestItem {
  bool found = false;
  std::uint64_t item = 0;
  float best = 0.0F;
  float smallest = 0.0F;
  bool operator==(const NearestItem&) const = default;
};
std::expected<NearestItem, std::string> nearest_item(const Game& game, float radius,
                                                     const Vec3& point, std::int32_t kind);

// Whether an item blocks the enemy's move from `a` to `b`; keeps the item in
// `contact_item`.
std::expected<bool, std::string> check_item_contact(Game& game, std::size_t slot, const Vec3& a,
                                                    const Vec3& b, bool moved);

}  // namespace zef::core::enemy_ai
