// The game's sound cues: one function per happening that makes a sound (a
// door, a barrel, a player's cry, an enemy's attack, a rotating platform).
//
// Each cue picks a handle from the level's sound tables, a volume and a
// priority, and delivers it attenuated at a point, panned at a point, with
// the player's pan, as a voice line (speech row 0) or as an announcement
// (speech row 1). Cues are silent without an audio table, for a negative
// handle and for an index past a table's end; the attenuated and panned
// ones return the pan and distance arithmetic's step error, and then push
// nothing. Players are indexes 0..3, enemies indexes of existing records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace sound {

StepError play_door(Game& game, const Vec3& position, std::int32_t n);
StepError play_effect_kind(Game& game, std::int32_t kind, const Vec3& position);
void play_purchase(Game& game, std::size_t player);
StepError play_potion(Game& game, std::int32_t n, const Vec3& position, std::int32_t kind);
// State 0 (or a stage start or end) starts the world's platform loop; other
// states stop it, and states 2 and up play its stop sound.
StepError play_rotator(Game& game, std::int32_t state, const Vec3& position);
StepError play_leaf(Game& game, const Vec3& position);
// Kind 1 at health 150, kinds 2 and 3 at 50, other kinds the general line.
void announce_low_health(Game& game, std::int32_t kind, std::size_t player);
StepError play_rock(Game& game, const Vec3& position);
// Queues up to four spoken parts on row 1: the prefix, the player's name,
// `phrase` and `second` (negative parts are left out, prefix -1 is none). The
// first part waits at most `max_wait` seconds (negative: no limit).
void queue_player_announcement(Game& game, float max_wait, std::int32_t prefix, std::size_t player,
                               std::int32_t phrase, std::int32_t second);
StepError play_enemy_attack(Game& game, std::size_t enemy);
// Range 1 is close, any other value far.
StepError play_enemy_death(Game& game, std::size_t enemy, std::int32_t range);
StepError play_enemy_hurt(Game& game, std::size_t enemy, std::int32_t range);
StepError play_enemy_special(Game& game, std::size_t enemy);
StepError play_world_special(Game& game, const Vec3& position);
StepError play_player_damage(Game& game, std::size_t player, std::int32_t kind);
StepError play_table_sound(Game& game, std::int32_t n, const Vec3& position);
StepError play_tile(Game& game, const Vec3& position, std::int32_t kind);
void play_tally_sound(Game& game, std::size_t player, std::int32_t amount);
StepError play_player_death(Game& game, std::size_t player);
void queue_player_pain(Game& game, std::size_t player);
StepError play_barrel(Game& game, const Vec3& position);
StepError play_chest_sound(Game& game, const Vec3& position, std::int32_t count);
StepError play_player_throw(Game& game, std::size_t player);
void queue_player_poisoned(Game& game, std::size_t player);
void queue_player_stolen(Game& game, std::size_t player);
StepError play_poison_barrel(Game& game, const Vec3& position);
StepError play_barrel_explode(Game& game, const Vec3& position);
StepError play_generator_die(Game& game, const Vec3& position, std::int32_t kind);
void play_pickup(Game& game, std::size_t player, std::int32_t item_type, std::uint32_t flags);
void queue_player_eat(Game& game, std::size_t player, std::int32_t kind);
StepError play_generator_hit(Game& game, const Vec3& position, std::int32_t kind);
StepError play_player_severe(Game& game, std::size_t player);
// A voice line on row 0 at the player's position, waiting at most 1 s; a
// negative handle is queued as a silent placeholder.
void queue_player_voice(Game& game, std::size_t player, std::int32_t handle, std::int32_t volume,
                        std::int32_t priority);

}  // namespace sound
}  // namespace zef::core
