// Stand-ins for the parts of the collision and animation module that are not
// built yet: the dynamic object grid and the sweep's dynamic pass and item
// collision. Every operation succeeds with empty or default results and does
// none of the work (no moving object is hit, no item is touched).

#include "zef/core/game/collision.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace collision {

StepError update_dyn_grid(CollisionWorld&) {
  return std::nullopt;
}

Outcome<void> sweep_dyn_objects(CollisionWorld&, const SweepState&, const SweepLine&,
                                std::array<SweepHit, 2>&) {
  return {};
}

}  // namespace collision

namespace item_collision {

std::expected<EnemyGrid, std::string> new_grid(const Vec3&, const Vec3&, float, float) {
  return EnemyGrid{};
}

std::expected<std::vector<std::uint64_t>, std::string> items_in_radius(const EnemyGrid&,
                                                                       const Game&, float,
                                                                       const Vec3&) {
  return std::vector<std::uint64_t>{};
}

ItemContact collide_item(Game&, CollisionWorld&, const ItemContext&, std::uint64_t, Vec3&,
                         const Vec3&, Vec3*, float, float) {
  return -1.0F;  // no contact
}

}  // namespace item_collision

}  // namespace zef::core
