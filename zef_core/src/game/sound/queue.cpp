// The speech queue's rows, their step and the list of playing lines.

#include "zef/core/game/sound/queue.hpp"

#include "zef/base/fault.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/formats/audio_table.hpp"

namespace zef::core::audio_queue {

namespace {

// Keeps rows of speech lines that play one after another, timed in ticks of the game's counter. A
// push adds a line if its row has room and the wait is short enough; take_due then starts or
// retires the head of each row, and emit_due turns started lines into sound events. Started
// handles pass through queue.started to track_started, which gives them an end time for
// is_playing. A row_end of zero means that the row's head has not started yet.
constexpr float kTicksPerSecond = 60.0F;
constexpr std::uint32_t kFrontEndModes = 0x8000;
constexpr std::int32_t kLastSpeakingPhase = 2;

float clock_of(const Game& game) {
  return static_cast<float>(game.extra.vb_counter);
}

}  // namespace

// Returns the line's length, or zero when the row is full or the wait too long. At clock 100 with
// row_end 160 and one 120-tick line behind the head, the wait is 180 ticks: a max_wait of 3
// seconds accepts it, 2 refuses it.
float push(AudioQueue& queue, float now, float max_wait, std::size_t row, const QueuedSound& line) {
  ZEF_ASSERT(row < queue.rows.size(), "speech row " + std::to_string(row));
  std::vector<QueuedSound>& lines = queue.rows[row];
  if (lines.size() >= kRowCapacity) return 0.0F;
  if (!lines.empty()) {
    float end = queue.row_end[row] != 0.0F ? queue.row_end[row] : now + lines.front().length;
    for (std::size_t i = 1; i < lines.size(); ++i) end += lines[i].length;
    // A negative max_wait turns the limit off, and an empty row is not tested at all.
    if (max_wait >= 0.0F && end - now > max_wait * kTicksPerSecond) return 0.0F;
  }
  lines.push_back(line);
  return line.length;
}

void push(Game& game, std::size_t row, const QueuedSound& line, float max_wait) {
  push(game.sound.queue, clock_of(game), max_wait, row, line);
}

float push_speech(Game& game, float max_wait, QueuedSound line) {
  const formats::AudioTable* table = sound::audio_table(game);
  const Globals& g = game.globals;
  if (g.good_wizard > kLastSpeakingPhase || table == nullptr || (g.game_mode & kFrontEndModes) != 0)
    return 0.0F;
  line.length = sound::sound_length(*table, line.handle);
  return push(game.sound.queue, clock_of(game), max_wait, kSpeechRow, line);
}

// Each row makes at most one change per call, so after a line is removed its successor starts on a
// later call.
DueLines take_due(AudioQueue& queue, float now) {
  DueLines due;
  for (std::size_t row = 0; row < queue.rows.size(); ++row) {
    std::vector<QueuedSound>& lines = queue.rows[row];
    if (lines.empty()) continue;
    due.queued = true;
    float& end = queue.row_end[row];
    if (end == 0.0F) {
      const QueuedSound& head = lines.front();
      // A negative handle makes no sound but still holds the row for its length, acting as a
      // pause.
      if (head.handle >= 0) {
        due.lines.push_back(head);
        queue.started.push_back(head.handle);
      }
      end = now + head.length;
    } else if (now >= end) {
      lines.erase(lines.begin());
      end = 0.0F;
    }
  }
  return due;
}

bool emit_due(Game& game) {
  if (sound::audio_table(game) == nullptr) return false;
  DueLines due = take_due(game.sound.queue, clock_of(game));
  for (const QueuedSound& line : due.lines) {
    std::optional<Vec3> at;
    if (line.positional == 1) at = Vec3{line.x, line.y, line.z};
    game.events.emplace_back(event::Sound{.id = line.handle,
                                          .position = at,
                                          .volume = line.volume,
                                          .priority = line.priority,
                                          .pan = line.pan});
  }
  // True means that some row held a line when the call began, even if none started.
  return due.queued;
}

// Taking the started list empties it, so each handle is tracked once. Expired entries go first,
// and if the list is still full the oldest is dropped. An unknown length counts as zero, so
// is_playing never reports that entry.
void track_started(AudioQueue& queue, float now, const formats::AudioTable* audio_table) {
  for (const std::int32_t handle : std::exchange(queue.started, {})) {
    const float length =
        audio_table != nullptr ? sound::resolved_length(*audio_table, handle).value_or(0.0F) : 0.0F;
    std::erase_if(queue.playing, [now](const auto& p) { return !(p.second > now); });
    if (queue.playing.size() >= kPlayingCapacity) queue.playing.erase(queue.playing.begin());
    queue.playing.emplace_back(handle, now + length);
  }
}

void advance(Game& game, std::int32_t elapsed) {
  if (elapsed >= 1) game.extra.vb_counter += static_cast<std::uint32_t>(elapsed);
  // This runs before emit_due, so lines started now enter the playing list on the next advance.
  track_started(game.sound.queue, clock_of(game), sound::audio_table(game));
  emit_due(game);
}

bool is_playing(const Game& game, std::int32_t handle) {
  const float now = clock_of(game);
  for (const auto& [h, end] : game.sound.queue.playing) {
    if (h == handle && end > now) return true;
  }
  return false;
}

void clear(Game& game) {
  AudioQueue& q = game.sound.queue;
  // Swapping with an empty vector also releases the row's storage, which clear() need not do.
  for (std::vector<QueuedSound>& row : q.rows) std::vector<QueuedSound>().swap(row);
  q.started.clear();
  q.playing.clear();
  q.row_end.fill(0.0F);
}

QueueStatus status(const Game& game) {
  const AudioQueue& q = game.sound.queue;
  return {.row_end = q.row_end,
          .clock = game.extra.vb_counter,
          .lines = q.rows[0].size() + q.rows[1].size()};
}

}  // namespace zef::core::audio_queue
