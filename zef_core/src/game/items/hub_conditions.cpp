// The hub's conditions that triggers test (crystals and garg items held),
// their "need items" messages, and the tower camera move a trigger starts.

#include <algorithm>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/transmitters.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/tower.hpp"

namespace zef::core::tower {

namespace {

constexpr std::size_t kClassProgress = 3312;  // first copy; 180 bytes per class
constexpr std::size_t kClassProgressSize = 180;
constexpr std::size_t kGargCounts = 20;     // i16 x 3
constexpr std::size_t kCrystalCounts = 26;  // i16 x 9
constexpr std::size_t kCrystalLines = 9;
constexpr std::size_t kGargLines = 3;
constexpr float kMessageInterval = 10.0F;
constexpr std::int32_t kHeldUntilReleased = 1000000;
constexpr std::int32_t kDefaultHold = 40;
constexpr std::int32_t kHoldUnit = 6;
constexpr std::int32_t kTowerMove = 2;

std::int16_t slot_count(const PlayerRecord& p, std::size_t slot, bool garg) {
  const auto cls = static_cast<std::size_t>(std::max(p.i32_at(player_field::kCharacter), 0));
  return p.i16_at(kClassProgress + kClassProgressSize * cls +
                  (garg ? kGargCounts : kCrystalCounts) + 2 * slot);
}

bool have_items(const Game& game, std::size_t n, bool garg) {
  std::int32_t best = 0;
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    if (game.players[p].i32_at(player_field::kPlayState) == 0) continue;
    if (player_slot_state(game, p, n, garg) != 0) return true;
    best = std::max<std::int32_t>(best, slot_count(game.players[p], n, garg));
  }
  const std::vector<std::int32_t>& table =
      garg ? game.items.world_tables.max_garg_items : game.items.world_tables.max_crystals;
  return n < table.size() && best >= table[n];
}

}  // namespace

std::int32_t player_slot_state(const Game& game, std::size_t player, std::size_t slot, bool garg) {
  const PlayerRecord& p = game.players.at(player);
  if (p.i32_at(player_field::kPlayState) == 0) return 0;
  if (p.i32_at(player_field::kVariant) == player_field::kSpecialVariant) return 2;
  const std::int16_t count = slot_count(p, slot, garg);
  if (count < 0) return 2;
  const std::vector<std::int32_t>& table =
      garg ? game.items.world_tables.max_garg_items : game.items.world_tables.max_crystals;
  return slot < table.size() && count == table[slot] ? 1 : 0;
}

bool have_crystals(const Game& game, std::int32_t n) {
  if (n < 0) return false;
  return have_items(game, static_cast<std::size_t>(n), false);
}

bool have_garg_items(const Game& game, std::int32_t n) {
  return have_items(game, static_cast<std::size_t>(std::clamp(n, 0, 2)), true);
}

StepError need_items_message(Game& game, std::uint32_t bits, std::int32_t index,
                             std::int32_t list) {
  const bool garg = list == 1;
  if (list != 0 && !garg) return std::nullopt;
  if (index < 0 || static_cast<std::size_t>(index) >= (garg ? kGargLines : kCrystalLines)) {
    return std::nullopt;
  }
  float& next = garg ? game.tower.need_garg_time[static_cast<std::size_t>(index)]
                     : game.tower.need_crystal_time[static_cast<std::size_t>(index)];
  const float now = game.globals.time;
  if (!(now > next)) return std::nullopt;
  ps2fpu::Result t = ps2fpu::add(now, kMessageInterval);
  if (!t) return errors::numeric_domain();
  next = *t;
  game.events.emplace_back(event::ScrollNamed{.player_mask = bits,
                                              .audio = -1,
                                              .name = garg ? "NeedGargItems" : "NeedCrystals",
                                              .line = static_cast<std::uint64_t>(index)});
  return std::nullopt;
}

StepError start_tower_camera(Game& game, std::uint64_t node_present, std::uint64_t node,
                             const Vec3& position, float yaw, float pitch, std::int32_t hold,
                             std::int32_t value, std::int32_t run) {
  Globals& g = game.globals;
  g.trig_cam_delay = hold < 0 ? kHeldUntilReleased : (hold > 0 ? hold * kHoldUnit : kDefaultHold);
  g.trig_cam_active = kTowerMove;
  std::expected<std::array<float, 9>, std::string> pose = camera::pose_from_angles(pitch, yaw);
  if (!pose) return std::move(pose.error());
  const std::array<float, 9>& r = *pose;
  game.trigger_cam = TriggerCamRequest{.node_present = node_present,
                                       .node = node,
                                       .right = {r[0], r[1], r[2]},
                                       .up = {r[3], r[4], r[5]},
                                       .forward = {r[6], r[7], r[8]},
                                       .eye = position,
                                       .start_delay = value,
                                       .hold_time = run};
  for (std::size_t p = 0; p < game.vibrations.size(); ++p) {
    if (game.vibrations[p].active == 0) continue;
    game.vibrations[p] = Vibration{};
    game.vibration_queue.push_back(
        {.port = game.player_state.pads.player_port[p], .on = 0, .strength = 0.0F});
  }
  return std::nullopt;
}

}  // namespace zef::core::tower
