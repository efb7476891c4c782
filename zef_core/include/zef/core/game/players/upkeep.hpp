// The per-player update's small bookkeeping steps: counters, the decay of
// the pending push, the time played, the light on dark levels, the legend
// glow, milestones, the hit-streak line, the cycle counter, the heartbeat
// and the message box countdown.
#pragma once

#include <cstddef>

#include "zef/core/game/sound/sound.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace hud {
// The message box's countdowns; cannot fail.
void tick_message_box(Game& game);
}  // namespace hud

namespace doplayers {

void tick_player_timers(Game& game, std::size_t row);
StepError decay_push(Game& game, std::size_t row);
StepError add_level_time(Game& game, std::size_t row);
StepError add_player_light(Game& game, std::size_t row);
void update_quest_glow(Game& game, std::size_t row);
// The start display countdown.
void tick_start_display(Game& game, std::size_t row);
StepError track_milestones(Game& game, std::size_t row);
StepError announce_hit_streak(Game& game, std::size_t row);
void tick_cycle_counter(Game& game, std::size_t row);
void play_heartbeat(Game& game, std::size_t row);
// The same with the heartbeat sound given.
void play_heartbeat(Game& game, std::size_t row, void (*beat)(Game&, std::size_t));

}  // namespace doplayers

}  // namespace zef::core
