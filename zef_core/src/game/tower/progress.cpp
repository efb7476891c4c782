// What the tower reads of the players' progress: shard, rune and world words,
// open worlds, portal items and the nearest open point.

#include <algorithm>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/pickup_words.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/tick/stage.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/tower/progress.hpp"

namespace zef::core::tower {

namespace {

// Answers questions about player progress from the player records, item list and world order,
// without changing the game state. class_progress turns a player's character into a record offset,
// team_has_progress joins the words found there, and is_unlocked builds on that to decide whether
// a world is open. nearest_open_section collects start locators and passes them to
// nearest_open_point, which weighs the open worlds by distance from the players' mean position.
constexpr std::size_t kPortalCode = 240;  // i16: world << 8 | level
// A point whose y is at or below this height counts as not placed.
constexpr float kAbsentPoint = -100000.0F;
constexpr std::size_t kOpenPoints = 13;
constexpr std::uint8_t kStartLocatorKind = 7;

}  // namespace

// Every nonzero play state counts here, whereas players_in_play_positions accepts only state 1.
bool in_game(const PlayerRecord& p) {
  return p.i32_at(player_field::kPlayState) != 0;
}

bool is_special(const PlayerRecord& p) {
  return p.i32_at(player_field::kVariant) == player_field::kSpecialVariant;
}

std::size_t class_progress(const PlayerRecord& p, bool second) {
  // A negative character number falls back to class 0 instead of turning into a huge offset.
  const auto cls = static_cast<std::size_t>(std::max(p.i32_at(player_field::kCharacter), 0));
  return (second ? progress::kSecondCopy : progress::kFirstCopy) + progress::kSize * cls;
}

// The bits may be spread over the team: mask 6 is met when one player has 2 and another has 4. A
// mask of 0 is met even with nobody in the game.
bool team_has_progress(const Game& game, std::uint32_t mask) {
  std::uint32_t word = 0;
  for (const PlayerRecord& p : game.players) {
    if (!in_game(p)) continue;
    // kFirstFlags is joined in as well, so bits that arrive_shards_and_runes has yet to merge into
    // the class words already count.
    word |= p.u16_at(class_progress(p, false) + progress::kShards) |
            p.u16_at(player_field::kFirstFlags);
  }
  return (word & mask) == mask;
}

bool is_unlocked(const Game& game, std::uint32_t world) {
  switch (world) {
    case 5:
      // 510 covers bits 1 to 8; the masks for worlds 6 and 8 extend that run to bit 9 and bit 10.
      return team_has_progress(game, 510);
    case 6:
      return team_has_progress(game, 1022) && pickups::players_have_flag(game, -1, 4095);
    case 8:
      return team_has_progress(game, 2046);
    case 13:
      return true;
    default:
      break;
  }
  const std::vector<std::int32_t>& order = game.world_order;
  // Worlds beyond the table or with a negative entry stay closed; for the others the entry, not
  // the world number, goes to the crystal check.
  if (world >= order.size() || order[world] < 0) return false;
  return have_crystals(game, order[world]);
}

std::optional<std::size_t> find_portal_item(const Game& game, std::int16_t code) {
  const std::vector<ItemInstance>& items = game.items.instances;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (is_portal(game, i) && items[i].i16_at(kPortalCode) == code) return i;
  }
  return std::nullopt;
}

// The index must be valid, since at() throws on one past the end.
bool is_portal(const Game& game, std::size_t index) {
  const ItemInstance& it = game.items.instances.at(index);
  return it.u16_at(item_field::kStatus) != item_field::kFree &&
         stage::item_kind(it, *game.items.defs) == item_kind::kExitGate;
}

std::int16_t portal_code(const Game& game, std::size_t index) {
  return game.items.instances.at(index).i16_at(kPortalCode);
}

std::vector<Vec3> players_in_play_positions(const Game& game) {
  std::vector<Vec3> out;
  for (const PlayerRecord& p : game.players) {
    if (p.i32_at(player_field::kPlayState) != 1) continue;
    out.push_back({p.f32_at(player_field::kTranslation), p.f32_at(player_field::kTranslation + 4),
                   p.f32_at(player_field::kTranslation + 8)});
  }
  return out;
}

Vec3 mean_player_position(const Game& game) {
  const std::vector<Vec3> at = players_in_play_positions(game);
  Vec3 sum{};
  for (const Vec3& p : at) {
    for (std::size_t k = 0; k < 3; ++k) sum[k] += p[k];
  }
  // With nobody in play the divisor is 1, so the mean is the origin and not a division by zero.
  const auto n = static_cast<float>(std::max<std::size_t>(at.size(), 1));
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// Returns 0 both when point 0 is nearest and when no point qualifies, so callers cannot tell the
// two apart.
std::size_t nearest_open_point(const Game& game, std::span<const OpenPoint> points,
                               std::span<const std::int32_t> worlds) {
  const Vec3 m = mean_player_position(game);
  std::size_t best = 0;
  std::optional<float> best_d;
  for (std::size_t i = 0; i < kOpenPoints; ++i) {
    // Walking by index rather than by list order means the lowest index wins a tie, whatever the
    // order of the points.
    const auto it = std::ranges::find_if(
        points, [i](const OpenPoint& p) { return p.index == static_cast<std::int16_t>(i); });
    if (it == points.end() || it->position[1] <= kAbsentPoint || i >= worlds.size()) continue;
    // The sign is tested before the cast, which would turn a negative world into a large unsigned
    // one.
    if (worlds[i] < 0 || !is_unlocked(game, static_cast<std::uint32_t>(worlds[i]))) continue;
    const float dx = it->position[0] - m[0];
    const float dy = it->position[1] - m[1];
    const float dz = it->position[2] - m[2];
    // Squared distance is enough for comparing: an offset of (3, 0, 4) gives 25.
    const float d = (dx * dx + dy * dy) + dz * dz;
    if (!best_d || d < *best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

std::int32_t nearest_open_section(const Game& game,
                                  std::span<const formats::WorldTransmitter> records,
                                  std::span<const std::int32_t> world_order) {
  std::vector<OpenPoint> points;
  for (const formats::WorldTransmitter& t : records) {
    if (t.kind != kStartLocatorKind) continue;
    points.push_back({.index = static_cast<std::int16_t>(t.number), .position = t.first_vector});
  }
  return static_cast<std::int32_t>(nearest_open_point(game, points, world_order));
}

}  // namespace zef::core::tower
