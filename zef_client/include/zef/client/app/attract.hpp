// The attract and title sequence while no level runs, and the movies the
// game asks for during play.
//
// The attract system shows each step of the core's attract script (the
// memory-card check's logo card, the group shot with its blinking prompt, a
// movie, the credits with their music, a demo fly-by, the title), times it
// on 30 Hz ticks of the frame time and asks `advance_attract` for the next
// one. The title step is the front end without a running step, or the step
// the core's title answer sets: its timer runs while the menu rests on the
// press-start screen. Movie pictures go to one 640 x 480 picture image on one
// `MovieQuad`, shared by the attract and the game's movies. The backdrop
// system keeps the front end's backdrop sprites and page text in step with
// the title screen.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zef/client/app/driver_utils.hpp"
#include "zef/client/app/front_end.hpp"
#include "zef/client/movie/movie.hpp"
#include "zef/core/game/frontend/attract.hpp"
#include "zef/engine/world.hpp"

namespace zef::client::audio {
class AudioOutput;
}  // namespace zef::client::audio

namespace zef::play {

// The movie sound and credits music calls.
struct MovieAudio {
  std::function<void(std::string_view name, std::uint8_t loop, std::int32_t volume)> play_stream;
  std::function<void()> stop_stream;
  std::function<void(client::movie::Sound sound, std::int32_t volume)> play_pcm;
};

// The calls over an audio output.
MovieAudio movie_audio(client::audio::AudioOutput& out);

// The operations tests replace.
struct AttractCalls {
  std::function<std::expected<client::movie::Movie, std::string>(const std::filesystem::path&)>
      open_movie = client::movie::start;
  core::CardProbe card_probe = memory_card_probe_answer;
};

// One frame's inputs of the movie systems.
struct AttractFrame {
  float seconds = 0.0f;
  const MovieAudio* audio = nullptr;            // none: no audio output
  std::function<void(std::string_view)> trace;  // set with ZEF_DEBUG_ATTRACT
};

// The attract system's memory: the step of the previous frame was a movie,
// was the credits.
struct AttractFlags {
  bool movie_showing = false;
  bool credits_music = false;
};

// Whether the step is the title screen (none runs, or the title step).
bool title_step(const FrontEnd& front);

// One frame of the attract sequence (nothing while a level runs).
void run_attract(engine::World& world, AttractFlags& flags, const AttractFrame& frame,
                 const AttractCalls& calls = {});

// Puts a picture (when given) on the picture image and shows the movie quad,
// spawning it and the image on first use.
void show_movie_picture(engine::World& world, std::optional<client::movie::Picture> picture,
                        const std::function<void(std::string_view)>& trace);

// One frame of the game's movie request; `showing` is the system's memory.
void run_game_movie(engine::World& world, bool& showing, const AttractFrame& frame,
                    const AttractCalls& calls = {});

// The backdrop sprites' visibility and the front-end text.
void update_front_end_backdrop(engine::World& world);

// "HudItem { mask: None, flags: 0, ... }".
std::string hud_item_debug(const core::HudItem& item);

}  // namespace zef::play
