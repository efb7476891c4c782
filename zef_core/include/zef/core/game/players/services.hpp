// Operations of other modules that the players' update calls. The HUD's are
// built (src/game/hud/); the others' bodies are stand-ins
// (src/game/standins/players.cpp) that succeed and change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/sound.hpp"
#include "zef/core/game/types.hpp"

namespace zef::core {

struct Game;
struct ClassData;

namespace hud {
// The panels' contents of every player (`row` is -1); never fails (contents.hpp).
StepError update_panels(Game& game, std::int32_t row);
// Refreshes the status block of a player's panel (panels.hpp).
void player_panel(Game& game, std::size_t row);
// Advances the pick-up notices (notices.hpp).
void inventory_icons(Game& game);
// Lays out the help message's text again while it is shown (help.hpp).
void refresh_message_box(Game& game);
}  // namespace hud

namespace powerups {
// Derived stats, timed powers and the see-through state of player `row`.
StepError update_player_powers(Game& game, std::size_t row);
}  // namespace powerups

namespace weaptrail {
StepError update_weapon_trail(Game& game, std::size_t row);
}  // namespace weaptrail

namespace pickups {
// Gives power `kind` at `level` for `seconds` (times the class's factor).
StepError give_power_up(Game& game, float level, float seconds, std::size_t row, std::int32_t kind,
                        std::uint32_t flags, const ClassData& class_data);
}  // namespace pickups

namespace pmotion {
StepError move_player(Game& game, std::size_t row);
}  // namespace pmotion

namespace paction {
StepError do_player_action(Game& game, std::size_t row);
}  // namespace paction

namespace players {
// The exit destination code every waiting player agrees on, 0 when none.
std::int32_t common_exit_code(const Game& game);
StepError do_exit(Game& game, std::size_t row, std::int32_t code);
StepError finish_dying(Game& game, std::size_t row);
void remove_player(Game& game, std::size_t row);
}  // namespace players

}  // namespace zef::core
