// Operations of other modules that the players' update calls; each has its
// body in the module that owns it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/critters/attack_sweeps.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/sound/sound.hpp"
#include "zef/core/game/state/types.hpp"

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

namespace weaptrail {
StepError update_weapon_trail(Game& game, std::size_t row);
}  // namespace weaptrail

namespace pickups {
// Gives power `kind` at `level` for `seconds` (times the class's factor).
StepError give_power_up(Game& game, float level, float seconds, std::size_t row, std::int32_t kind,
                        std::uint32_t flags, const ClassData& class_data);
}  // namespace pickups

namespace players {
// The exit destination code every waiting player agrees on, 0 when none.
std::int32_t common_exit_code(const Game& game);
StepError do_exit(Game& game, std::size_t row, std::int32_t code);
StepError finish_dying(Game& game, std::size_t row);
void remove_player(Game& game, std::size_t row);
}  // namespace players

namespace effects {
// Starts EffectHeader `header`: its slot, -1 when the header is absent.
std::expected<std::int32_t, std::string> start_effect(Game& game, float start_time,
                                                      std::int32_t header,
                                                      const std::optional<Vec3>& position,
                                                      std::uint32_t flags);
// Where player `row`'s attack from `point` along `facing` aims: the
// distance to the chosen target (the search range when none). Writes the
// unit `aim`; `target` (enemy, 0x10000 | critter slot, -1 none) and `item`
// (an item instance, -1 none) are kept by the caller between calls.
std::expected<float, std::string> apply_player_attack(Game& game, std::size_t row,
                                                      const Vec3& point, const Vec3& facing,
                                                      Vec3& aim, std::int32_t& target,
                                                      std::int32_t& item);
// A magic attack of `strength` cast by player `owner` (negative: none) at
// `position`; `flags` hold the magic type (0: the next in turn); `mode` 0 an
// area blast, 1 a shield on the player, 2 and above a thrown bolt.
StepError magic_blast(Game& game, float strength, std::int32_t owner, const Vec3& position,
                      std::int32_t flags, std::int32_t mode);
// The steering of started effects by a signed slot (effect_table.cpp); the
// shots are in effects/missile_launch.hpp.
void set_effect_params(Game& game, std::int32_t slot, const std::array<float, 3>& values,
                       std::int32_t fourth, std::int32_t owner);
void set_effect_sequence(Game& game, std::int32_t slot, float value, std::uint16_t sequence,
                         std::uint16_t next);
void kill_effect(Game& game, std::int32_t slot, bool forced);
// The side entry's tint (0xRRGGBB), its two draw words, and the critter
// node it homes on (node kind 1).
void tint_side_entry(Game& game, std::int32_t slot, std::uint32_t rgb);
void mark_side_entry(Game& game, std::int32_t slot, std::int32_t first, std::int32_t second);
void attach_side_entry(Game& game, std::int32_t slot, std::size_t critter, std::size_t node);
}  // namespace effects

namespace psfx {
// Plays damage chain `chain` of a player at `position`.
StepError play_damage_chain(Game& game, std::int32_t chain, float a, float b, std::size_t source,
                            std::int32_t mode, std::size_t row, const Vec3& position);
// Puts a started effect on the floor below its node (none found: upright).
StepError snap_effect_to_floor(Game& game, std::int32_t slot);
}  // namespace psfx

namespace boss {
// The camera's trial of player `row`'s move d (its y may change): 1 when
// the move keeps in view, 5 when it leaves; `slide` lets it slide along
// the view's side.
std::expected<std::int32_t, std::string> trial_camera(Game& game, std::size_t row, Vec3& d,
                                                      bool slide);
}  // namespace boss

namespace enemies {
// The enemies of the grid cells around `point`, in list order.
std::expected<std::vector<std::size_t>, std::string> find_enemies_near(const Game& game,
                                                                       float radius,
                                                                       const Vec3& point);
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
// A player's blow on a critter: negative when it did not land.
std::expected<std::int32_t, std::string> player_hits_critter(Game& game, float amount, float hold,
                                                             std::size_t row, std::size_t critter,
                                                             std::uint32_t flags,
                                                             const std::optional<Vec3>& point);
// Places a started effect: parameters A and B, velocity and spin.
void place_effect(Game& game, std::int32_t slot, float a, float b,
                  const std::optional<Vec3>& velocity, const std::optional<Vec3>& spin);
// Where the critter holding player `row` keeps it, if one does.
std::optional<Vec3> linked_critter_position(const Game& game, std::size_t row);
}  // namespace critter_hits

}  // namespace zef::core
