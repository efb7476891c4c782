// A small synthetic level that level setup runs through from start to end.
//
// The level is made of test-kit builders, so a test changes one thing (a
// transmitter, a symbol, a start-state word) before taking the input:
//
//   SyntheticLevel level;
//   level.start.globals.check_num = 200;
//   level.world.transmitter({.kind = 5, .first_vector = {1, 2, 3}});
//   level.symbols.erase("WorldOrder");
//   auto game = core::setup::build_game(level.input());
//
// The world has a root node with two children, one item definition and one
// placed item, a transmitter of each kind 1-10 (kind 7 the player start, 5 a
// milestone, 6 a boss locator, 8 and 10 markers) and a second ordinary camera
// (kind 2) after them, and bounds from
// (-100, 0, -100) to (100, 50, 100). The level data holds one level (no boss,
// no enemy slots) with a camera entry, a boss camera entry, two sounds, an
// audio entry with its music and the world's name. The executable holds
// every table that level setup reads itself, by symbol name (`symbols`) and
// at its two fixed addresses (`addressed`), and the 40 HUD tables of
// HudTableFields' defaults with their text pool; the modules' own tables
// come with the modules. The start state is make_start_state()'s (four absent
// players) with an enemy load that matches the level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/wdata_file.hpp"
#include "zef/testkit/world_builder.hpp"

namespace zef::testkit {

// The player start transmitter of the synthetic world.
inline constexpr Float3 kSyntheticStartPosition{10.0F, 2.0F, -6.0F};
inline constexpr float kSyntheticStartYaw = 1.5F;

// The kind-5 and kind-6 transmitters of the synthetic world.
inline constexpr Float3 kSyntheticMilestone{-20.0F, 3.0F, 8.0F};
inline constexpr Float3 kSyntheticBossLocator{30.0F, 1.0F, 30.0F};

// The root's two children and the world bounds.
inline constexpr Float3 kSyntheticDoor{0.0F, 1.0F, 0.0F};
inline constexpr Float3 kSyntheticLift{4.0F, 0.0F, 0.0F};
inline constexpr Float3 kSyntheticBoundsMin{-100.0F, 0.0F, -100.0F};
inline constexpr Float3 kSyntheticBoundsMax{100.0F, 50.0F, 100.0F};

// The target music volume at its fixed address.
inline constexpr std::int32_t kSyntheticMusicVolume = 180;

// The executable's block of sound handle tables (`addressed`): silent (-1)
// but for centred player pans.
inline constexpr std::uint32_t kSoundTablesAddress = 0x0023'CCC0;

struct SyntheticLevel {
  SyntheticLevel();

  WorldBuilder world;
  WdataBuilder level_data;
  std::map<std::string, std::vector<std::uint8_t>> symbols;      // data objects by name
  std::map<std::uint32_t, std::vector<std::uint8_t>> addressed;  // bytes without a symbol
  core::StartState start;
  std::size_t level = 0;

  // The executable made of `symbols` and `addressed`.
  ElfBuilder executable() const;

  // Parses the files into a setup input; the input owns the executable's
  // bytes. A file that does not parse is a fault of the test.
  core::SetupInput input() const;
};

// The synthetic world's transmitters (its cameras, milestone, boss locator
// unless `boss_locator` is false, start, and the rest), in their order.
void add_synthetic_transmitters(WorldBuilder& world, float camera_pitch, bool boss_locator);

// The synthetic world's item definition, placed item, transmitters and
// bounds, added to a world of other nodes. `camera_pitch` is the pitch of
// its start and ordinary cameras (kinds 1 and 2).
void add_synthetic_world_records(WorldBuilder& world, float camera_pitch = 0.0F);

// The synthetic level's records of its level data that a level record's
// indexes 0 name: two sounds, the audio entry with its music, the camera and
// the boss camera entries.
void add_synthetic_level_records(WdataBuilder& level_data);

// The synthetic level's camera record (108 bytes).
std::vector<std::uint8_t> synthetic_camera_record();

// A player record as the start state holds it: hexadecimal text.
std::string player_hex(const core::PlayerRecord& record);

}  // namespace zef::testkit
