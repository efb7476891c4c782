// Stand-ins for the parts of the collision and animation module that are not
// built yet: the dynamic object grid and the sweep's dynamic pass, item
// collision and the world object animation. Every operation succeeds with
// empty or default results and does none of the work (no moving object is
// hit, no item is touched, nothing moves).

#include "zef/core/game/collision.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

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

namespace world_anim {

StepError world_animation(Game&) {
  return std::nullopt;
}

std::expected<std::optional<std::uint64_t>, std::string> animate_object(WorldAnimSet&, std::size_t,
                                                                        std::span<std::uint64_t>,
                                                                        CollisionWorld&, float,
                                                                        bool) {
  return std::optional<std::uint64_t>{};
}

WorldAnimSet build_set(SharedBytes data, const WorldAnimTable& table) {
  WorldAnimSet set;
  set.data = std::move(data);
  set.delta_offsets = table.delta_offsets;
  return set;
}

}  // namespace world_anim

}  // namespace zef::core
