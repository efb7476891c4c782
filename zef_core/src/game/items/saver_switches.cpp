// The saver's switches: a movie request, the transition screen and the
// save indicator.

#include <algorithm>
#include <cctype>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::core::saver {

namespace {

constexpr std::int32_t kNoMovies = 0x10;  // `options` bit
constexpr std::uint32_t kSkipButton = 0x2000000;
constexpr std::size_t kRows = 4;

constexpr std::int32_t kIndicatorSoundAfter = 59;
constexpr std::int32_t kIndicatorSound = 0x1005A;
constexpr std::int32_t kIndicatorVolume = 224;
constexpr std::int32_t kIndicatorPriority = 20;
constexpr std::int32_t kTextFrom = 68;
constexpr std::int32_t kTextBase = 60;
constexpr std::int32_t kFramesPerCharacter = 8;
constexpr std::int32_t kMostCharacters = 9;
constexpr std::int32_t kSavingText = 169;
constexpr std::int32_t kCentredOn = -256;
constexpr std::int32_t kTextY = 120;
constexpr std::int32_t kTextFont = 6;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr float kTextScale = 2.0F;

// Stops the music stream and empties the speech queue.
void stop_music_and_speech(Game& game) {
  // Both the music fields and the event are needed: the fields change the game's own state, and
  // the event is queued for whoever handles the game's events.
  game.music_enabled = 0;
  game.music_track = -1;
  game.events.emplace_back(event::MusicStop{});
  audio_queue::clear(game);
}

// A name the client can join to its movie folder: letters, digits, '_' and '-'.
bool plain_stem(std::string_view name) {
  // The cast matters because std::isalnum is undefined for negative char values. Dots and slashes
  // fail the test, so a name cannot carry a path or an extension.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
  });
}

}  // namespace

// The mode changes and the sound stops even when no movie will play. The caller sees that case as
// a request without a name.
MovieRequest start_movie(Game& game, std::int32_t code, std::string_view name) {
  game.globals.game_mode = game_mode::kMovie;
  stop_music_and_speech(game);
  MovieRequest request;
  if ((game.globals.options & kNoMovies) != 0 || game.globals.skip_wave != 0) return request;
  // These two codes take precedence over `name`, which is then ignored.
  if (code == kGarmMovieCode || code == kVictoryMovieCode) {
    request.name = code == kGarmMovieCode ? "garm" : "victory";
    request.kind = 2;
  } else if (plain_stem(name)) {
    request.name = std::string(name);
  }
  return request;
}

// Returns true when nothing is pending any more. Only a request of kind 1 can be skipped by
// button; one of kind 2 stays until it has stopped playing or is marked done.
bool clear_pending_request(Game& game, MovieRequest& request, bool still_playing) {
  if (!request.name) return true;
  if (any_player_pressed(game, kSkipButton) && request.kind == 1) {
    request.done = true;
  } else if (still_playing && !request.done) {
    return false;
  }
  request.name.reset();
  return true;
}

// The row indexes players and pads alike, and the pad of an absent player is ignored.
bool any_player_pressed(const Game& game, std::uint32_t mask) {
  for (std::size_t row = 0; row < kRows; ++row) {
    if (game.players[row].i32_at(player_field::kPlayState) == play_state::kAbsent) continue;
    if ((game.player_state.pads.records[row].u32_at(pad_word::kNewlyPressed) & mask) != 0) {
      return true;
    }
  }
  return false;
}

void begin_transition(Game& game) {
  Globals& g = game.globals;
  g.game_mode = game_mode::kTransition;
  g.paused = 0;
  stop_music_and_speech(game);
  // Players are removed before the count is zeroed below, so the count ends at 0 whatever the
  // removals do to it.
  for (std::size_t row = 0; row < kRows; ++row) players::remove_player(game, row);
  g.active_players = 0;
  g.trig_cam_active = 0;
  g.trig_cam_delay = 0;
  g.tower_counter = 0;
}

bool tick_save_indicator(Game& game, SaveIndicator& indicator) {
  const Globals& g = game.globals;
  const std::int32_t before = indicator.frames;
  indicator.frames += g.vb_elapsed;
  // Tests for crossing the mark, not for hitting it, because frames can advance by more than 1.
  // Going from 58 to 61 plays the sound; the next call starts at 61 and does not.
  if (before <= kIndicatorSoundAfter && indicator.frames > kIndicatorSoundAfter) {
    sound::play_centered(game, kIndicatorSound, kIndicatorVolume, kIndicatorPriority);
  }
  // The text is typed out one character per 8 frames: 1 at frame 68, 2 at frame 76, and 9 from
  // frame 132 on.
  const std::int32_t shown =
      indicator.frames >= kTextFrom
          ? std::min((indicator.frames - kTextBase) / kFramesPerCharacter, kMostCharacters)
          : 0;
  const std::vector<HudItem> text =
      hud::layout_line_limited(game.hud, kCentredOn, kTextY, kTextFont, kWhite, kSavingText, 0,
                               kTextScale, static_cast<std::size_t>(shown));
  game.hud.overlay.insert(game.hud.overlay.end(), text.begin(), text.end());
  // A pause holds only the countdown; the frame count and the text above carry on.
  if (g.paused != 0) return false;
  indicator.countdown -= g.vb_elapsed;
  return indicator.countdown < 1;
}

}  // namespace zef::core::saver
