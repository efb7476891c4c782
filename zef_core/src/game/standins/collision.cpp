// Stand-ins for the collision and animation module until it is built: every
// operation succeeds with empty or default results and does none of the
// module's work (no world is built, nothing is hit, nothing moves).

#include "zef/core/game/collision.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace collision {

std::expected<CollisionWorld, std::string> build_world(std::shared_ptr<const formats::World>) {
  return CollisionWorld{};
}

std::expected<FloorHit, std::string> floor_below(CollisionWorld&, float default_height, float,
                                                 const Vec3&, std::uint32_t) {
  FloorHit hit;
  hit.height = default_height;
  hit.kind = FloorHit::kNoHit;
  return hit;
}

StepError update_dyn_grid(CollisionWorld&) {
  return std::nullopt;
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
