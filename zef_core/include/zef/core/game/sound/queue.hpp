// The speech queue: spoken lines in two rows that each play one line after
// another on the audio clock (Game::extra.vb_counter, 1/60 s units).
//
// Row 0 carries the players' voice lines (positional, pan 127), row 1 the
// speech and announcer lines. Once per tick the idle rows start their head
// lines as Sound events; a finished head line is removed one step later, so
// two lines of a row are one tick apart. A line that would wait longer than
// its limit is refused when it is offered; a negative handle is a silent
// placeholder that still takes its row for its length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zef::formats {
struct AudioTable;
}  // namespace zef::formats

namespace zef::core {

struct Game;

// One queued line; its length is in audio-clock units, -1 when the handle
// does not resolve.
struct QueuedSound {
  std::int32_t positional = 0;
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
  std::int32_t handle = 0;
  std::int32_t volume = 0;
  std::int32_t pan = 0;
  std::int32_t priority = 0;
  float length = 0.0F;
  bool operator==(const QueuedSound&) const = default;
};

inline constexpr std::size_t kVoiceRow = 0;
inline constexpr std::size_t kSpeechRow = 1;
inline constexpr std::size_t kRowCapacity = 16;
inline constexpr std::size_t kPlayingCapacity = 12;

// The two rows of speech lines. A row_end of 0.0 means the row's head line
// has not started; `playing` holds {handle, end time} of recent lines.
struct AudioQueue {
  std::array<std::vector<QueuedSound>, 2> rows;
  std::array<float, 2> row_end{};
  std::vector<std::int32_t> started;
  std::vector<std::pair<std::int32_t, float>> playing;
  bool operator==(const AudioQueue&) const = default;
};

// What a row step started: whether any row held a line, and the lines
// started (row 0 first).
struct DueLines {
  bool queued = false;
  std::vector<QueuedSound> lines;
  bool operator==(const DueLines&) const = default;
};

// The queue's state for diagnostics.
struct QueueStatus {
  std::array<float, 2> row_end{};
  std::uint32_t clock = 0;
  std::size_t lines = 0;
  bool operator==(const QueueStatus&) const = default;
};

namespace audio_queue {

// Appends the line to `row` (0 or 1) unless the row is full or the line
// would start more than `max_wait` seconds (negative: no limit) after `now`;
// the line's length, 0.0 when refused. The caller fills the length.
float push(AudioQueue& queue, float now, float max_wait, std::size_t row, const QueuedSound& line);

// The same on the game's queue at the audio clock.
void push(Game& game, std::size_t row, const QueuedSound& line, float max_wait);

// Looks the line's length up and offers it to row 1; refused (0.0) while
// good_wizard is above 2, without an audio table or in a front-end mode.
float push_speech(Game& game, float max_wait, QueuedSound line);

// The per-tick row step.
DueLines take_due(AudioQueue& queue, float now);

// Turns the due lines into Sound events; true while a line is still queued.
// Without an audio table nothing starts and the result is false.
bool emit_due(Game& game);

// Moves the lines started since the last call into the playing list.
void track_started(AudioQueue& queue, float now, const formats::AudioTable* audio_table);

// Advances the audio clock by `elapsed` (when at least 1), then tracks and
// emits; for the front-end steps that run instead of the tick.
void advance(Game& game, std::int32_t elapsed);

// Whether a line of this handle is still playing.
bool is_playing(const Game& game, std::int32_t handle);

// Empties both rows (releasing their storage) and the started and playing lists.
void clear(Game& game);

QueueStatus status(const Game& game);

}  // namespace audio_queue
}  // namespace zef::core
