// The per-player update: once per tick it walks the four player records and
// runs for each the work its play state calls for (the "do_players" step).
//
// The operations it calls are a table (`PlayerOps`) whose default is the
// real modules, so tests can watch the order and make any call fail. The
// first error ends the update; what was written before it stays written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zef/core/game/effects/seethru.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/game/players/teammove.hpp"
#include "zef/core/game/players/upkeep.hpp"

namespace zef::core {

namespace pselect {
// The exit code a joining player takes: the exit word of the first other
// player, in row order, in state 1, 4 or 5; else its own.
std::int32_t joining_exit_code(const Game& game, std::size_t row);
}  // namespace pselect

namespace doplayers {

// Game modes the update tests.
namespace mode {
inline constexpr std::uint32_t kSelect = game_mode::kPlayerSelect;
inline constexpr std::uint32_t k400D = 0x400D;
inline constexpr std::uint32_t k400F = 0x400F;
inline constexpr std::uint32_t kPlay = game_mode::kInPlay;
inline constexpr std::uint32_t k4012 = 0x4012;
inline constexpr std::uint32_t k4013 = 0x4013;
inline constexpr std::uint32_t k4016 = 0x4016;
inline constexpr std::uint32_t k4017 = 0x4017;
}  // namespace mode

// The operations the update calls, in the order of their first use.
struct PlayerOps {
  void (*tick_message_box)(Game&) = hud::tick_message_box;
  StepError (*team_parent)(Game&, std::size_t) = teammove::team_parent;
  StepError (*update_panels)(Game&, std::int32_t) = hud::update_panels;
  void (*player_panel)(Game&, std::size_t) = hud::player_panel;
  void (*inventory_icons)(Game&) = hud::inventory_icons;
  StepError (*decay_push)(Game&, std::size_t) = doplayers::decay_push;
  void (*tick_player_timers)(Game&, std::size_t) = doplayers::tick_player_timers;
  StepError (*add_level_time)(Game&, std::size_t) = doplayers::add_level_time;
  StepError (*add_player_light)(Game&, std::size_t) = doplayers::add_player_light;
  void (*update_quest_glow)(Game&, std::size_t) = doplayers::update_quest_glow;
  void (*tick_start_display)(Game&, std::size_t) = doplayers::tick_start_display;
  StepError (*track_milestones)(Game&, std::size_t) = doplayers::track_milestones;
  StepError (*announce_hit_streak)(Game&, std::size_t) = doplayers::announce_hit_streak;
  void (*tick_cycle_counter)(Game&, std::size_t) = doplayers::tick_cycle_counter;
  void (*play_heartbeat)(Game&, std::size_t) = doplayers::play_heartbeat;
  StepError (*update_player_powers)(Game&, std::size_t) = seethru::update_player_powerups;
  std::expected<bool, std::string> (*find_floor)(Game&, std::size_t) = pcontact::find_floor;
  StepError (*move_player)(Game&, std::size_t) = pmotion::move_player;
  StepError (*do_player_action)(Game&, std::size_t) = paction::do_player_action;
  StepError (*update_player_skin)(Game&, std::size_t) = skin::update_player_skin;
  StepError (*update_weapon_trail)(Game&, std::size_t) = weaptrail::update_weapon_trail;
  StepError (*attach_to_floor_object)(Game&, std::size_t,
                                      std::int32_t) = doplayers::attach_to_floor_object;
  StepError (*give_power_up)(Game&, float, float, std::size_t, std::int32_t, std::uint32_t,
                             const ClassData&) = pickups::give_power_up;
  StepError (*pick_up_item)(Game&, std::size_t, std::size_t,
                            const ClassData&) = pickups::pick_up_item;
  std::int32_t (*common_exit_code)(const Game&) = players::common_exit_code;
  StepError (*do_exit)(Game&, std::size_t, std::int32_t) = players::do_exit;
  StepError (*finish_dying)(Game&, std::size_t) = players::finish_dying;
  void (*remove_player)(Game&, std::size_t) = players::remove_player;
  std::int32_t (*joining_exit_code)(const Game&, std::size_t) = pselect::joining_exit_code;
  void (*queue_player_announcement)(Game&, float, std::int32_t, std::size_t, std::int32_t,
                                    std::int32_t) = sound::queue_player_announcement;
};

// Clears `players_done`, runs the update and stores its flag; an error
// leaves the flag clear.
StepError update_players(Game& game, const PlayerOps& ops = PlayerOps{});

// The update itself: the players-done flag, or the first error.
std::expected<bool, std::string> update_each_player(Game& game, const PlayerOps& ops = PlayerOps{});

// The client's players step: the pad step, then the update; the first error.
StepError players_step(Game& game, std::span<const PadStatus, kPorts> input,
                       const PlayerOps& ops = PlayerOps{});

}  // namespace doplayers

}  // namespace zef::core
