// Stand-ins for the players module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no tables are read, no input is mapped, no player changes).

#include "zef/core/game/players.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/upkeep.hpp"

namespace zef::core {


namespace players {

StepError quit_level(Game&, std::size_t) {
  return std::nullopt;
}

}  // namespace players

// Operations the per-player update calls that later work builds: power-ups,
// weapon trails, pick-up power-ups, the motion step, actions, exits, dying
// and removal, and the idle sequence restart.

namespace powerups {
StepError update_player_powers(Game&, std::size_t) {
  return std::nullopt;
}
}  // namespace powerups

namespace weaptrail {
StepError update_weapon_trail(Game&, std::size_t) {
  return std::nullopt;
}
}  // namespace weaptrail

namespace pickups {
StepError give_power_up(Game&, float, float, std::size_t, std::int32_t, std::uint32_t,
                        const ClassData&) {
  return std::nullopt;
}
}  // namespace pickups

namespace pmotion {
StepError move_player(Game&, std::size_t) {
  return std::nullopt;
}
}  // namespace pmotion

namespace paction {
StepError do_player_action(Game&, std::size_t) {
  return std::nullopt;
}
}  // namespace paction

namespace players {
std::int32_t common_exit_code(const Game&) {
  return 0;
}
StepError do_exit(Game&, std::size_t, std::int32_t) {
  return std::nullopt;
}
StepError finish_dying(Game&, std::size_t) {
  return std::nullopt;
}
void remove_player(Game&, std::size_t) {}
}  // namespace players

namespace doplayers {
StepError start_idle_sequence(Game&, std::size_t) {
  return std::nullopt;
}
}  // namespace doplayers

}  // namespace zef::core

// The items' award step, until the items module builds it.
namespace zef::core::progress {
std::expected<std::int32_t, std::string> grant_experience(Game&, std::size_t, std::int32_t, std::int32_t) {
  return 0;
}
}  // namespace zef::core::progress
