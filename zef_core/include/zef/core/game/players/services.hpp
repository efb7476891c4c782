// Operations of other modules that the players' update calls. The HUD's are
// built (src/game/hud/); the others' bodies are stand-ins
// (src/game/standins/players.cpp) that succeed and change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/camera.hpp"
#include "zef/core/game/critters/attack_sweeps.hpp"
#include "zef/core/game/players/damage.hpp"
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

namespace effects {
// The guard effect (EffectHeader 66) of a player at a strength of 0.333-1.0.
StepError start_header66_effect(Game& game, std::size_t row, float strength);
// Starts EffectHeader `header`: its slot, -1 when the header is absent.
std::expected<std::int32_t, std::string> start_effect(Game& game, float start_time,
                                                      std::int32_t header,
                                                      const std::optional<Vec3>& position,
                                                      std::uint32_t flags);
}  // namespace effects

namespace enemies {
// The enemies of the grid cells around `point`, in list order.
std::expected<std::vector<std::size_t>, std::string> find_enemies_near(const Game& game,
                                                                       float radius,
                                                                       const Vec3& point);
// The item instance a body of `radius` at `point` touches.
std::optional<std::size_t> collide_with_objects(Game& game, float radius, const Vec3& point);
// One hit on an enemy: negative when no damage was done.
std::expected<std::int32_t, std::string> damage_enemy(Game& game, float amount, std::size_t enemy,
                                                      std::int32_t attacker, std::uint32_t flags,
                                                      std::uint32_t attack, const HitVector& push,
                                                      std::int32_t source);
}  // namespace enemies

namespace critter_hits {
// One hit on a critter: -1 not alive, 0 taken, 1 killed.
std::expected<std::int32_t, std::string> damage_critter(
    Game& game, float amount, std::size_t critter, std::int32_t attacker, std::uint32_t flags,
    const std::optional<Vec3>& point, const std::optional<Vec3>& push, std::int32_t source);
}  // namespace critter_hits

namespace item_runtime {
// The side of the view, widened by `margin`, that `point` lies beyond (0 inside).
std::expected<std::int32_t, std::string> point_in_item_box(const CameraView& view, float margin,
                                                           const Vec3& point);
}  // namespace item_runtime

}  // namespace zef::core
