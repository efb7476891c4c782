// Help messages: a text in a bordered box, shown once to the player it
// concerns or to everybody, often with a spoken line. `show_help` decides
// whether message N may be shown (audience, priority, rate limit), places
// and sizes its box, lays out its text, marks it seen, speaks it and sets
// the pause and the interval before the next rate-limited message.
//
// The help state is the HUD's MessageBox; the players' update counts it
// down and calls `refresh_message_box` (the text layout) every tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/speech.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core::hud {

// The screen position of a world point through the game camera.
std::expected<Vec3, std::string> project_help_point(Game& game, const Vec3& point);

// What the help messages call of other modules; tests replace them.
struct HelpOps {
  std::expected<Vec3, std::string> (*project)(Game&, const Vec3&) = project_help_point;
  std::int32_t (*announce_level_sound)(Game&, std::size_t, std::int32_t,
                                       std::int32_t) = sound_cues::announce_level_sound;
  void (*queue_player_announcement)(Game&, float, std::int32_t, std::size_t, std::int32_t,
                                    std::int32_t) = sound::queue_player_announcement;
  float (*push_speech)(Game&, float, QueuedSound) = audio_queue::push_speech;
  void (*push)(Game&, std::size_t, const QueuedSound&, float) = audio_queue::push;
  std::int32_t (*player_pan)(const Game&, std::size_t) = sound::player_pan;
  std::optional<float> (*sound_length)(const Game&, std::int32_t) = sound::sound_length;
};

// Shows message `n`; `targeted` when it concerns `player` alone. Answers the
// projection's error, with nothing changed, when placing it fails.
StepError show_help(Game& game, std::uint32_t n, bool targeted, std::size_t player,
                    std::optional<Vec3> position, const HelpOps& ops = {});

// The seen state of message `n` over the target or all four players: bit
// 0x100 when every player in play has seen it, the low bits the union of
// their seen bytes.
std::uint32_t help_seen(std::uint32_t n, const Game& game, bool targeted, std::size_t player);

// Lays out the text of the message on show as text requests.
void help_text(Game& game);

// Speaks a help message's line for one player.
void player_help_speech(Game& game, std::size_t player, std::int32_t handle,
                        const HelpOps& ops = {});

}  // namespace zef::core::hud
