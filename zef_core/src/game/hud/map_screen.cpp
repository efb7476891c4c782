// The level map screen.

#include "zef/core/game/hud/map_screen.hpp"

#include <algorithm>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/transition.hpp"

namespace zef::core::hud {

namespace {

// Prepares the level map screen: it finds a level's map record, turns that into a layout of a glow
// point and dash points, files the map's pictures with the HUD once per name, and starts the
// transition screen. level_map_entry gives the record, or nothing, in the form that
// start_map_screen takes as its entry; map_layout then fills the layout.
constexpr std::size_t kMapIndex = 92;  // u16 of the LEVL record
constexpr std::uint16_t kNoMap = 0x8000;
constexpr std::int32_t kMapLayoutKind = 1;
constexpr std::int32_t kSpoken = 1;

}  // namespace

std::optional<formats::MapRecord> level_map_entry(const formats::WorldData& data,
                                                  std::size_t level) {
  if (level >= data.levels.size()) return std::nullopt;
  const auto& raw = data.levels[level].raw;
  // The index is stored low byte first: 05 01 reads as 0x0105 = 261. The top bit marks a level
  // without a map.
  const auto index = static_cast<std::uint16_t>(raw[kMapIndex] | (raw[kMapIndex + 1] << 8));
  if ((index & kNoMap) != 0 || index >= data.maps.size()) return std::nullopt;
  return data.maps[index];
}

MapLayout map_layout(const formats::MapRecord& entry) {
  MapLayout layout;
  layout.kind = kMapLayoutKind;
  layout.glow_x = entry[0];
  layout.glow_y = entry[1];
  for (std::size_t i = 0; i < layout.dashes.size(); ++i) {
    // The dash words come in pairs after the two glow words, so dash 3 reads entries 8 and 9.
    layout.dashes[i] = {entry[2 + 2 * i], entry[3 + 2 * i]};
  }
  return layout;
}

std::uint32_t register_map_package(Game& game, HudImage pictures) {
  const auto& images = game.hud.images;
  const auto filed =
      std::ranges::find_if(images, [&](const HudImage& i) { return i.name == pictures.name; });
  // The pictures handed in are dropped when their name is already filed, and the earlier image's
  // index is returned.
  if (filed != images.end()) return static_cast<std::uint32_t>(filed - images.begin());
  return add_image(game.hud, std::move(pictures));
}

TransitionScreen start_map_screen(Game& game, std::int32_t duration, bool no_map_entry,
                                  std::string level_name,
                                  const std::optional<formats::MapRecord>& entry,
                                  const MapSounds& sounds, std::int32_t world) {
  // Without an entry the layout keeps its default values.
  const MapLayout layout = entry ? map_layout(*entry) : MapLayout{};
  const TransitionSpeech speech =
      sounds ? TransitionSpeech{.kind = kSpoken, .first = sounds->first, .second = sounds->second}
             : TransitionSpeech{.kind = 0, .first = 0, .second = 0};
  const TransitionAudio audio{.speech = speech, .cue = world};
  return start_transition(game, duration, no_map_entry, std::move(level_name), layout, audio);
}

}  // namespace zef::core::hud
