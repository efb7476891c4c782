// Level setup's links from critter ambush spawners to the pickup they hide in.

#include <cmath>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"

namespace zef::core::item_runtime {

namespace {

// Rebuilds the item grid, then finds the nearest usable pickup for each live spawner with a hiding
// creature code and stores its index in the spawner's linked word. The rebuild has to come first
// because the radius query reads the grid. update_ambush later hands the link on to the creature
// it releases.
constexpr std::size_t kCreature = 240;  // i16
constexpr std::size_t kLinked = 258;    // i16, -1 none
constexpr std::int16_t kHidingCodes[] = {29, 32, 33};
constexpr std::uint16_t kUnusable = 0x8100;
constexpr std::uint8_t kTakenByAmbush = 10;
constexpr float kQueryRadius = -1.0F;
constexpr float kBestStart = 2.0F;
constexpr float kMaxHeight = 3.0F;

}  // namespace

StepError link_ambush_items(Game& game) {
  if (std::expected<void, std::string> r =
          item_collision::rebuild_item_grid(game.enemies.grid, game.items);
      !r) {
    return std::move(r.error());
  }
  ItemState& s = game.items;
  for (std::size_t i = 0; i < s.instances.size(); ++i) {
    const ItemInstance& it = s.instances[i];
    if (!items::instance_is_live(it)) continue;
    if (items::def_kind(items::instance_def(s, i)) != item_kind::kPost) continue;
    if (std::ranges::find(kHidingCodes, it.i16_at(kCreature)) == std::end(kHidingCodes)) continue;
    const Vec3 at = items::instance_position(it);
    std::expected<std::vector<std::uint64_t>, std::string> near =
        item_collision::items_in_radius(game.enemies.grid, game, kQueryRadius, at);
    if (!near) return std::move(near.error());
    std::int32_t winner = -1;
    float best = kBestStart;
    for (const std::uint64_t c : *near) {
      const ItemInstance& cand = s.instances.at(c);
      if ((cand.u16_at(item_field::kStatus) & kUnusable) != 0) continue;
      if (cand.u8_at(item_field::kAbsent) != 0) continue;
      if (items::def_kind(items::instance_def(s, c)) != item_kind::kPickup) continue;
      const Vec3 p = items::instance_position(cand);
      collision::detail::Exact x;
      const float h = x.hypot(x.sub(p[0], at[0]), x.sub(p[2], at[2]));
      const float dy = x.sub(p[1], at[1]);
      if (x.failed) return errors::numeric_domain();
      // The horizontal distance must be under 2 and the height difference under 3. Candidates at
      // 1.5 and then 0.8 leave the second as winner; on a tie the one found first stays.
      if (h < best && std::fabs(dy) < kMaxHeight) {
        best = h;
        winner = static_cast<std::int32_t>(c);
      }
    }
    // Marking the pickup absent also makes the absent check above reject it for later spawners, so
    // two of them can't share one.
    if (winner >= 0)
      s.instances[static_cast<std::size_t>(winner)].set_u8(item_field::kAbsent, kTakenByAmbush);
    // Written even without a winner, so that -1 replaces whatever link was there before.
    s.instances[i].set_i16(kLinked, static_cast<std::int16_t>(winner));
  }
  return std::nullopt;
}

StepError setup_enemy_pickup_items(Game& game) {
  return link_ambush_items(game);
}

}  // namespace zef::core::item_runtime
