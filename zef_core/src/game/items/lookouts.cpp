/*
 * Finds the lookout nearest to a point by a linear scan in ps2fpu arithmetic, where one failed
 * step ends the whole search with an error.
 */
#include "zef/core/game/items/lookouts.hpp"

#include <cmath>

#include "zef/core/errors.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::lookouts {

std::expected<std::optional<std::size_t>, std::string> nearest_lookout(
    std::span<const Lookout> list, float max_distance, const Vec3& point, bool all) {
  float best = max_distance;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Lookout& l = list[i];
    // Unless all is set, a lookout with a negative link or a link to itself is passed over.
    if (!all && (l.link < 0 || static_cast<std::size_t>(l.link) == i)) continue;
    float sum = 0.0F;
    for (std::size_t c = 0; c < 3; ++c) {
      const ps2fpu::Result d = ps2fpu::add(l.position[c], -point[c]);
      if (!d) return std::unexpected(errors::numeric_domain());
      const ps2fpu::Result sq = ps2fpu::mul(*d, *d);
      if (!sq) return std::unexpected(errors::numeric_domain());
      const ps2fpu::Result s = c == 0 ? ps2fpu::Result(*sq) : ps2fpu::add(sum, *sq);
      if (!s) return std::unexpected(errors::numeric_domain());
      sum = *s;
    }
    if (sum < 0.0F) return std::unexpected(errors::numeric_domain());
    const float d = std::sqrt(sum);
    // Strictly less: a lookout exactly at max_distance is not found, and on a tie the earlier one
    // wins.
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

}  // namespace zef::core::lookouts
