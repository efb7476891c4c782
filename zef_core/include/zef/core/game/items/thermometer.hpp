// The rune thermometer: in a level that hides a rune the players have not
// found, a HUD column shows how close the camera is to the rune, and two
// speech lines tell the players to get closer and that the rune is near.
// Level setup decides whether the hunt is on; a tick step updates the
// reading; the HUD draws it. The distance is plain single precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// The thermometer's part of the Game.
struct ThermometerState {
  float scale = 0.0F;              // 1 / (0.7 x setup distance), 0 when it is 0
  std::int32_t column_top = 0;     // y of the column sprite
  std::int32_t column_height = 0;  // height of the column sprite
  float texture_top = 0.0F;        // upper texture v of the column
  std::uint8_t active = 0;         // the hunt is on
  std::uint8_t near_said = 0;      // "AudioRuneIsNear" was offered
  std::uint8_t closer_said = 0;    // "AudioRuneGetCloser" was offered
  bool operator==(const ThermometerState&) const = default;
};

namespace thermometer {

// Decides the hunt and the distance scale from two points of the level.
void setup_thermometer(Game& game, const Vec3& a, const Vec3& b);
// The tick step: the reading and the speech lines.
void rune_audio(Game& game);
// The base and column quads; none unless the hunt is on.
std::vector<HudItem> draw_thermometer(const Game& game);
// Whether the player in play holds every bit of `n` (1 << n for n below
// 15, else n itself, within 16 bits) in its own and the game-wide shard words.
bool player_holds_bits(const Game& game, std::size_t row, std::uint32_t n);

}  // namespace thermometer
}  // namespace zef::core
