// The saver: the game-state side of what the client drives around a level.
// Switching to a movie or to the transition screen, the save indicator
// shown while a save is written, and the screen saver: after a long time
// without input four flyers cross the camera's view, turning back at the
// edges of the view volume, until any pad changes.
//
// None of this runs inside the game tick: the client's frame step (and its
// network prediction, for the idle count) calls it. The flyers' arithmetic
// is plain single precision in the written order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zef/core/game/players/players.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// One marker of the screen saver.
struct SaverFlyer {
  Vec3 position{};         // x, y in the view plane, z depth
  Vec3 velocity{};         // unit direction
  std::int32_t steer = 0;  // 0 free, 1 steering, negative cooling down, above 1 frames of a steer
  std::int32_t age = 0;    // frames alive
  std::int32_t clock = 0;  // frames since the last reset
  std::int32_t appear_at = 0;  // clock value at which the flyer (re)appears; 0 while it flies
  std::int32_t life = 0;       // frames before the flyer is re-seeded
  std::array<float, 2> speed{};
  float angle = 0.0F;  // roll, kept in (-pi, pi]
  std::uint8_t started = 0;
  Mat3 transform{};  // orientation from the velocity and the roll, read by the client
  bool operator==(const SaverFlyer&) const = default;
};

// The screen saver's part of the Game.
struct SaverState {
  std::int32_t idle = 0;                // counts of unchanged pad button words
  std::array<std::uint32_t, 4> pads{};  // the button words last seen
  std::uint8_t active = 0;
  std::array<SaverFlyer, 4> flyers{};
  std::uint8_t select_sound_played = 0;  // the player-select greeting after a saver, once per game
  bool operator==(const SaverState&) const = default;
};

// A movie the client is asked to play.
struct MovieRequest {
  std::optional<std::string> name;  // none: nothing to play
  std::string folder = "MPEG";
  std::uint8_t kind = 1;  // 1 a level movie (skippable), 2 a special movie
  bool done = false;      // the players asked to skip it
  bool operator==(const MovieRequest&) const = default;
};

// The save indicator's counters, owned by the caller.
struct SaveIndicator {
  std::int32_t countdown = 0;
  std::int32_t frames = 0;
  bool operator==(const SaveIndicator&) const = default;
};

namespace saver {

inline constexpr std::int32_t kGarmMovieCode = 43;
inline constexpr std::int32_t kVictoryMovieCode = 44;
inline constexpr std::int32_t kSaverIdleCounts = 36'000;

// Stops the music and the speech queue and asks for the movie of level
// code `code` (`name` for a level movie). A name that is not a plain file
// stem (letters, digits, '_' and '-') gives no movie.
MovieRequest start_movie(Game& game, std::int32_t code, std::string_view name);

// Whether a pending movie request is finished; a skip button press marks a
// level movie done, and a finished request loses its name.
bool clear_pending_request(Game& game, MovieRequest& request, bool still_playing);

// Whether a player in the game has newly pressed any button of `mask`.
bool any_player_pressed(const Game& game, std::uint32_t mask);

// Enters the transition screen: stops music and speech and removes the players.
void begin_transition(Game& game);

// One frame of the save indicator: its sound once past frame 59, its text
// one character more every 8 frames from 68; true when the countdown ran out.
bool tick_save_indicator(Game& game, SaveIndicator& indicator);

// The button words of the four given pads.
std::array<std::uint32_t, 4> pad_words(const Game& game, std::array<std::size_t, 4> pads);

// Counts the idle time; true when the saver started on this call.
std::expected<bool, std::string> update_timers(Game& game, std::int32_t elapsed);

// Puts flyer `n` back at its start point with a new wait and life.
StepError reset_flyer(Game& game, std::size_t n);

// One frame of the running saver: moves and steers the flyers, reads the
// pads; false once a pad changed and the saver ended.
std::expected<bool, std::string> run_saver_frame(Game& game, std::int32_t elapsed,
                                                 std::span<const PadStatus, kPorts> input);

}  // namespace saver
}  // namespace zef::core
