// Distances from the items' points to the players.

#include <cmath>

#include "../collision/exact.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::item_runtime {

namespace {

// Serves as both default and ceiling: the result is 1000 when nobody is in play and also when the
// closest player is 1500 away.
constexpr float kFarthest = 1000.0F;
constexpr std::int32_t kInPlay = 1;

}  // namespace

std::expected<float, std::string> distance3(const Vec3& a, const Vec3& b) {
  collision::detail::Exact x;
  const float dx = x.add(b[0], -a[0]);
  const float dy = x.add(b[1], -a[1]);
  const float dz = x.add(b[2], -a[2]);
  const float s = x.add(x.add(x.mul(dx, dx), x.mul(dy, dy)), x.mul(dz, dz));
  // Written as a negated comparison so that a NaN sum is rejected too, which s < 0 would let
  // through to the square root.
  if (x.failed || !(s >= 0.0F)) return std::unexpected(errors::numeric_domain());
  return std::sqrt(s);
}

std::expected<float, std::string> nearest_player_distance(const Game& game, const Vec3& point) {
  float nearest = kFarthest;
  for (const PlayerRecord& p : game.players) {
    // Players who are not in play are passed over, wherever their records place them.
    if (p.i32_at(player_field::kPlayState) != kInPlay) continue;
    std::expected<float, std::string> d =
        distance3(record::read_vec3(p, player_field::kTranslation), point);
    if (!d) return d;
    if (*d < nearest) nearest = *d;
  }
  return nearest;
}

}  // namespace zef::core::item_runtime
