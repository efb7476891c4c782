// The level map screen shown before a level: the map entry that the level's
// record selects, the map package's pictures filed with the HUD, and the
// start of the transition screen that shows the route to the level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/transition_record.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::core {

struct Game;

namespace hud {

inline constexpr std::int32_t kMapScreenDuration = 120;

// The MAPS entry of LEVL record `level`: the record's u16 at byte 92 when its
// top bit is clear and it is below the MAPS count; none otherwise, and for a
// level outside the LEVL table.
std::optional<formats::MapRecord> level_map_entry(const formats::WorldData& data,
                                                  std::size_t level);

// A map entry as the screen's layout: the glow corner, then the eight dash
// corners.
MapLayout map_layout(const formats::MapRecord& entry);

// Files the map package's pictures (`pictures.name` is the package name) for
// drawing; a package already filed is not filed again. Answers its image index.
std::uint32_t register_map_package(Game& game, HudImage pictures);

// The two sounds of the map screen: the level's enemy-entry sound and its
// spoken name, spoken when both are known.
using MapSounds = std::optional<std::pair<std::int32_t, std::int32_t>>;

// Starts the map screen toward the level named `level_name` in `world`:
// the transition screen (mode 0x400F, the HUD reset) with the map entry's
// layout, plain without an entry or with `no_map_entry`, the two sounds as
// its speech and the world's dash sound. Answers the screen's record.
TransitionScreen start_map_screen(Game& game, std::int32_t duration, bool no_map_entry,
                                  std::string level_name,
                                  const std::optional<formats::MapRecord>& entry,
                                  const MapSounds& sounds, std::int32_t world);

}  // namespace hud
}  // namespace zef::core
