// The tower hub: shards, runes, portals and their messages.
//
// `TowerState` is this subsystem's part of the Game; its fields come with the
// tower module. The hub conditions that triggers test, their messages and
// the tower camera move are built (src/game/items/hub_conditions.cpp); the
// hub update, setup and the hub pickup fade-in are stand-ins
// (src/game/standins/tower.cpp) until the tower module is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zef/core/game/types.hpp"

namespace zef::core {

struct Game;

struct TowerState {
  std::array<float, 9> need_crystal_time{};  // next time a "NeedCrystals" message may go out
  std::array<float, 3> need_garg_time{};     // the same for "NeedGargItems"
  std::int32_t message_timer = 0;            // above 0 while a hub message runs
  bool operator==(const TowerState&) const = default;
};

namespace tower {

// One hub pass; the tick passes setup = false.
StepError do_tower(Game& game, bool setup);

// The tick's welcome step.
void hub_messages(Game& game);

// Level setup of the tower level.
StepError setup_tower(Game& game);

// 0 when player `player` has not completed crystal (or garg item) slot
// `slot`, 1 when the count equals the requirement, 2 when it is placed.
std::int32_t player_slot_state(const Game& game, std::size_t player, std::size_t slot, bool garg);

// Whether the players hold enough of crystal `n` / garg item `n`.
bool have_crystals(const Game& game, std::int32_t n);
bool have_garg_items(const Game& game, std::int32_t n);

// The hub's "NeedCrystals" (list 0) or "NeedGargItems" (list 1) message
// with line `index` for the players in `bits`, at most once per 10 s.
StepError need_items_message(Game& game, std::uint32_t bits, std::int32_t index, std::int32_t list);

// A camera move toward `position` seen at (yaw, pitch): held for `hold`
// (negative: until released; 0: 40 frames; else hold x 6 frames), then run
// for `run` frames; `node_present` and `node` may keep it held.
StepError start_tower_camera(Game& game, std::uint64_t node_present, std::uint64_t node,
                             const Vec3& position, float yaw, float pitch, std::int32_t hold,
                             std::int32_t value, std::int32_t run);

// One frame of a hub pickup's fade-in (item `index`, status 0x0800).
StepError fade_in_hub_item(Game& game, std::size_t index);

}  // namespace tower

}  // namespace zef::core
