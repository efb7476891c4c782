// Lookouts: the level's fixed points that cameras look from and that
// critters of kind 8 remember at their spawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

// One lookout of the level's list (the console's 28-byte record).
struct Lookout {
  Vec3 position{};
  Vec3 angles{};
  std::int16_t link = -1;   // the next lookout of its chain; negative: none
  std::int16_t column = 0;  // the lookout camera column
  bool operator==(const Lookout&) const = default;
};

namespace lookouts {

// The lookout nearest to `point` and strictly closer than `max_distance`;
// the earlier of equally near ones. Without `all`, lookouts whose link is
// negative or names themselves are skipped. Fails with the numeric-domain
// text.
std::expected<std::optional<std::size_t>, std::string> nearest_lookout(
    std::span<const Lookout> list, float max_distance, const Vec3& point, bool all);

}  // namespace lookouts

}  // namespace zef::core
