/*
 * Collects the front end's pending sound requests and plays them. Cues queued directly come first,
 * followed by one cue for each menu event, and each cue is a handle, a volume and a priority.
 */
#include "zef/client/present/front_end_sounds.hpp"

#include <utility>

#include "zef/client/audio/output.hpp"

namespace zef::play {
namespace {

constexpr std::int32_t kCentrePan = 127;
constexpr std::uint64_t kAlternatingKind = 7;

// Handle, volume, priority of cue kinds 0 to 6; any other kind but 7 plays
// the second entry.
constexpr std::array<SoundCue, 7> kCueTable{{
    {13, 127, 3},
    {14, 127, 3},
    {17, 127, 3},
    {16, 127, 3},
    {10, 127, 48},
    {12, 224, 4},
    {20, 127, 1},
}};

}  // namespace

SoundCue front_end_cue(const client::menu::MenuEvent& event, std::array<std::int32_t, 2> pair) {
  // The lowest bit of the value picks the sound: 4 takes the first of the pair, 5 the second.
  if (event.kind == kAlternatingKind) return {pair[event.value & 1U], 127, 1};
  if (event.kind < kCueTable.size()) return kCueTable[event.kind];
  return kCueTable[1];
}

std::vector<SoundCue> take_front_end_sounds(FrontEnd& front) {
  // Both queues are emptied as they are read, so no request plays twice.
  std::vector<SoundCue> requests = std::exchange(front.cues, {});
  for (const client::menu::MenuEvent& event : std::exchange(front.menu.events, {})) {
    requests.push_back(front_end_cue(event, front.sound_pair));
  }
  return requests;
}

void play_front_end_sounds(engine::World& world) {
  // Requests are taken before the audio check, so without an output they are dropped instead of
  // piling up.
  const std::vector<SoundCue> requests = take_front_end_sounds(world.resource_mut<FrontEnd>());
  auto* audio = world.get_resource_mut<client::audio::AudioOutput>();
  if (audio == nullptr) return;
  for (const SoundCue& cue : requests) {
    client::audio::play_sound(*audio, cue[0], cue[1], kCentrePan, cue[2]);
  }
}

}  // namespace zef::play
