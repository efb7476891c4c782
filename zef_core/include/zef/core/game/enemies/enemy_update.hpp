// The "do_enemies" step: the critters, the boss slot, the pause and
// stage-start gates, the per-type step lengths, the bomber search, the
// visibility pass, and one pass over the enemy table in which every slot does
// the work of its state word and ends its frame.
//
// The step reaches every behaviour through `EnemyOps`, whose defaults are the
// real operations, so tests can watch the order and make a slot fail. The
// first error ends the step; the slots after it keep their state this tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/skin_effects.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::core {

namespace enemies {

// Frees the slot (with what the enemy carried) and unlinks it.
StepError remove_enemy(Game& game, std::size_t slot);

}  // namespace enemies

namespace enemy_ai {

// The behaviours the step runs per enemy.
StepError select_target(Game& game, std::size_t slot);
StepError resolve_attacks(Game& game, std::size_t slot);
StepError hit_reaction(Game& game, std::size_t slot);
// The think step with the move logic and the mover; true: skip the rest of
// the slot's tick.
std::expected<bool, std::string> think_enemy(Game& game, std::size_t slot);
// The action state machine: the action now current.
std::expected<std::int32_t, std::string> update_action(Game& game, std::size_t slot);
// The facing turned toward `heading` by the slot's turn rate.
std::expected<float, std::string> turn_facing(Game& game, float heading, std::size_t slot);
StepError move_enemy(Game& game, std::size_t slot);
// The slot's step against the world at `speed`: the wall contact kind.
std::expected<std::int32_t, std::string> collide_world(Game& game, float speed, std::size_t slot);

// The operations "do_enemies" calls, in a table whose defaults are the real ones.
struct EnemyOps {
  StepError (*update_critters)(Game&) = critter_ai::update_critters;
  StepError (*follow_ground)(Game&, std::size_t) = enemies::follow_ground;
  StepError (*attach_ground)(Game&, std::size_t) = enemies::attach_ground;
  StepError (*select_target)(Game&, std::size_t) = enemy_ai::select_target;
  StepError (*resolve_attacks)(Game&, std::size_t) = enemy_ai::resolve_attacks;
  StepError (*hit_reaction)(Game&, std::size_t) = enemy_ai::hit_reaction;
  std::expected<bool, std::string> (*think_enemy)(Game&, std::size_t) = enemy_ai::think_enemy;
  std::expected<std::int32_t, std::string> (*update_action)(Game&,
                                                            std::size_t) = enemy_ai::update_action;
  std::expected<float, std::string> (*turn_facing)(Game&, float,
                                                   std::size_t) = enemy_ai::turn_facing;
  StepError (*move_enemy)(Game&, std::size_t) = enemy_ai::move_enemy;
  std::expected<std::int32_t, std::string> (*collide_world)(Game&, float,
                                                            std::size_t) = enemy_ai::collide_world;
  std::expected<bool, std::string> (*update_enemy_effect)(Game&,
                                                          std::size_t) = skin::update_enemy_effect;
  StepError (*remove_enemy)(Game&, std::size_t) = enemies::remove_enemy;
  void (*kill_effect)(Game&, std::size_t, bool) = effects::kill_effect;
  void (*new_help_at_player)(Game&, std::uint32_t, std::uint64_t) = mod::new_help_at_player;
  void (*queue_bank1_line)(Game&, bool, std::size_t) = sound_cues::queue_bank1_line;
};

// The step with the operations of `ops`.
StepError do_enemies(Game& game, const EnemyVisibilityTest* visibility, const EnemyOps& ops);

// The end of slot `slot`'s frame: the logic change takes effect, the re-aim
// count wraps, the knock-back decays (y also falls by 100 x spf).
StepError end_enemy_frame(Game& game, std::size_t slot);

}  // namespace enemy_ai

}  // namespace zef::core
