// Stand-ins for the part of the collision and animation module that is not
// built yet: the world object animation. Every operation succeeds with empty
// or default results and does none of the work (nothing moves).

#include "zef/core/game/collision.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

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
